// PlatformGraphicsContext: drawing over cairo for images, windows and handed-in
// cairo contexts.
#include "Platform/Graphics/PlatformGraphicsContext.h"

#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Graphics/PlatformWindowBacking.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// A context in an error state draws nothing ever again, so values that would
// put it there are refused before they reach it.
bool isUsable(double value) { return std::isfinite(value); }

// The negated comparison also catches NaN, which compares false with everything and so becomes 0.
// Otherwise -0.2 gives 0, 1.5 gives 1, and values in between pass unchanged.
float clampComponent(float value)
{
    if (!(value >= 0))
        return 0;
    return value > 1 ? 1 : value;
}

// The desktop platform's start: black, line width 1 (cairo's own is 2),
// antialiasing on.
void setPlatformDefaults(cairo_t* cairo)
{
    cairo_set_source_rgba(cairo, 0, 0, 0, 1);
    cairo_set_line_width(cairo, 1);
    cairo_set_antialias(cairo, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
}

// Runs a rectangle operation without disturbing a path under construction,
// as the desktop platform's rectangle calls leave it alone.
template <class Body>
void withOwnPath(cairo_t* cairo, Body&& body)
{
    // Without a current point there is no path to keep. The copy is in user coordinates and is
    // appended under the matrix in force afterwards, so a body that changes the transformation has
    // to put it back, or the path would come back moved.
    cairo_path_t* kept = cairo_has_current_point(cairo) ? cairo_copy_path(cairo) : nullptr;
    cairo_new_path(cairo);
    body();
    cairo_new_path(cairo);
    if (kept) {
        cairo_append_path(cairo, kept);
        cairo_path_destroy(kept);
    }
}

} // namespace

// Takes over one reference to the cairo context, which the destructor gives back. The creators
// therefore pass either a context they just made or a reference taken for this purpose.
PlatformGraphicsContext::PlatformGraphicsContext(TargetKind kind, cairo_t* cairo, void* window)
    : _kind(kind), _cairo(cairo), _window(window)
{
}

PlatformGraphicsContext::~PlatformGraphicsContext() { cairo_destroy(_cairo); }

PlatformGraphicsContext* PlatformGraphicsContext::createForImageSurface(PlatformImageSurface* surface)
{
    if (!surface)
        return nullptr;
    cairo_t* cairo = cairo_create(surface->getBackendSurface());
    // cairo_create reports failure through the status of the context it returns, not through null.
    // Even a failed context has to be destroyed.
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        return nullptr;
    }
    setPlatformDefaults(cairo);
    return new PlatformGraphicsContext(TargetKind::ImageSurface, cairo, nullptr);
}

PlatformGraphicsContext* PlatformGraphicsContext::createForWindow(void* platformWindow)
{
    cairo_surface_t* backing = PlatformGetWindowBacking(platformWindow);
    if (!backing)
        return nullptr;
    cairo_t* cairo = cairo_create(backing);
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo);
        return nullptr;
    }
    setPlatformDefaults(cairo);
    // The window pointer is stored without taking a reference and is used again by flush, so the
    // window has to be alive whenever flush runs.
    return new PlatformGraphicsContext(TargetKind::Window, cairo, platformWindow);
}

PlatformGraphicsContext* PlatformGraphicsContext::createWithCairoContext(cairo_t* cairoContext)
{
    if (!cairoContext)
        return nullptr;
    // The platform defaults are not applied here: colour, line width, antialiasing and operator
    // stay as the caller left them. The added reference balances the destructor's cairo_destroy,
    // so the caller still owns its own.
    return new PlatformGraphicsContext(TargetKind::HandedIn, cairo_reference(cairoContext), nullptr);
}

void PlatformGraphicsContext::release() noexcept
{
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // The acquire and release ordering makes what other threads did before their own release
    // visible to the one that deletes.
    if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

//==============================================================================
// State

void PlatformGraphicsContext::saveState() { cairo_save(_cairo); }

// Each call needs an earlier saveState that is still open. cairo answers an unmatched restore with
// an error state that the context never leaves.
void PlatformGraphicsContext::restoreState() { cairo_restore(_cairo); }

void PlatformGraphicsContext::setColor(float red, float green, float blue, float alpha)
{
    cairo_set_source_rgba(_cairo, clampComponent(red), clampComponent(green), clampComponent(blue), clampComponent(alpha));
}

void PlatformGraphicsContext::setLineWidth(float width)
{
    // NaN, infinite and negative widths become 0, with which cairo strokes nothing. The colour and
    // the path are not affected.
    cairo_set_line_width(_cairo, isUsable(width) && width > 0 ? width : 0);
}

void PlatformGraphicsContext::setAntialiasingEnabled(bool enabled)
{
    cairo_set_antialias(_cairo, enabled ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

//==============================================================================
// Transformation

void PlatformGraphicsContext::translate(double dx, double dy)
{
    if (isUsable(dx) && isUsable(dy))
        cairo_translate(_cairo, dx, dy);
}

// Goes through concatenate for its determinant check, so a factor of 0 or NaN leaves the
// transformation as it was.
void PlatformGraphicsContext::scale(double sx, double sy) { concatenate(sx, 0, 0, sy, 0, 0); }

void PlatformGraphicsContext::rotate(double radians)
{
    if (isUsable(radians))
        cairo_rotate(_cairo, radians);
}

void PlatformGraphicsContext::concatenate(double a, double b, double c, double d, double tx, double ty)
{
    // A singular matrix would end all drawing of the context; the desktop
    // platform merely draws nothing under it, which skipping comes closest to.
    cairo_matrix_t matrix;
    // cairo takes the members in the order xx, yx, xy, yy, x0, y0, which is the order a, b, c, d,
    // tx, ty of the parameters.
    cairo_matrix_init(&matrix, a, b, c, d, tx, ty);
    cairo_matrix_t combined;
    cairo_get_matrix(_cairo, &combined);
    // A trial of what cairo_transform would produce: the new matrix applies first, then the
    // current one. With a current scale of 2, the matrix (3, 0, 0, 0.5, 10, 0) gives xx 6, yy 1
    // and x0 20, so the determinant is 6 and the change goes ahead. cairo allows the result to be
    // one of the operands.
    cairo_matrix_multiply(&combined, &matrix, &combined);
    const double det = combined.xx * combined.yy - combined.xy * combined.yx;
    if (!isUsable(det) || det == 0 || !isUsable(combined.x0) || !isUsable(combined.y0))
        return;
    cairo_transform(_cairo, &matrix);
}

//==============================================================================
// Paths

void PlatformGraphicsContext::beginPath() { cairo_new_path(_cairo); }

void PlatformGraphicsContext::moveTo(double x, double y) { cairo_move_to(_cairo, x, y); }

void PlatformGraphicsContext::lineTo(double x, double y) { cairo_line_to(_cairo, x, y); }

void PlatformGraphicsContext::curveTo(double x1, double y1, double x2, double y2, double x, double y)
{
    cairo_curve_to(_cairo, x1, y1, x2, y2, x, y);
}

void PlatformGraphicsContext::arc(double cx, double cy, double radius, double a1, double a2, bool clockwise)
{
    // The same curves as a stored outline, so that both draw alike.
    PlatformPath path;
    // With a current point the outline is seeded with it, so that PlatformPath::arc adds the
    // joining line itself.
    if (cairo_has_current_point(_cairo)) {
        double x, y;
        cairo_get_current_point(_cairo, &x, &y);
        path.moveTo(x, y);
        path.arc(cx, cy, radius, a1, a2, clockwise);
        // Starts at 1 because element 0 is the seeding MoveTo, which the cairo path already has.
        // Replaying it would begin a new subpath and cut the arc off from what came before. What
        // is not a LineTo is taken as a curve with three points.
        for (int i = 1; i < path.getElementCount(); ++i) {
            const PlatformPath::Element& e = path.getElement(i);
            if (e.type == PlatformPath::ElementType::LineTo)
                cairo_line_to(_cairo, e.x[0], e.y[0]);
            else
                cairo_curve_to(_cairo, e.x[0], e.y[0], e.x[1], e.y[1], e.x[2], e.y[2]);
        }
        return;
    }
    // With nothing to join to, the elements go in exactly as addPath replays them.
    path.arc(cx, cy, radius, a1, a2, clockwise);
    addPath(path, 0, 0);
}

void PlatformGraphicsContext::closePath() { cairo_close_path(_cairo); }

// Appends to the current path and does not start a new one, so several outlines can be filled or
// clipped together. The offset is in current units and so is transformed like the coordinates
// themselves.
void PlatformGraphicsContext::addPath(const PlatformPath& path, double dx, double dy)
{
    for (int i = 0; i < path.getElementCount(); ++i) {
        const PlatformPath::Element& e = path.getElement(i);
        switch (e.type) {
        case PlatformPath::ElementType::MoveTo:
            cairo_move_to(_cairo, e.x[0] + dx, e.y[0] + dy);
            break;
        case PlatformPath::ElementType::LineTo:
            cairo_line_to(_cairo, e.x[0] + dx, e.y[0] + dy);
            break;
        case PlatformPath::ElementType::CurveTo:
            cairo_curve_to(_cairo, e.x[0] + dx, e.y[0] + dy, e.x[1] + dx, e.y[1] + dy, e.x[2] + dx, e.y[2] + dy);
            break;
        case PlatformPath::ElementType::Close:
            cairo_close_path(_cairo);
            break;
        }
    }
}

void PlatformGraphicsContext::fillPath()
{
    // Set again before each fill because a handed-in context never got the defaults, and code
    // holding the pointer from getCairoContext can change the rule. It stays at winding
    // afterwards.
    cairo_set_fill_rule(_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(_cairo);
}

void PlatformGraphicsContext::strokePath() { cairo_stroke(_cairo); }

//==============================================================================
// Gradients and compositing

namespace {

// Fills the path with the pattern and its stops, the source put back after.
void fillWithPattern(cairo_t* cairo, cairo_pattern_t* pattern, const PlatformGraphicsContext::GradientStop* stops, int count)
{
    // Owns the pattern from here on and destroys it whether or not it was usable. A pattern in an
    // error state must not become the source, since its error would pass to the context.
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < count; ++i) {
            const PlatformGraphicsContext::GradientStop& stop = stops[i];
            // Offsets outside the range move to its ends, so -0.2 becomes 0 and 1.3 becomes 1.
            // Stops that share an offset keep the order in which they are added, which is what
            // makes a hard edge work.
            cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.offset, 0.0, 1.0), stop.red, stop.green, stop.blue, stop.alpha);
        }
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_save(cairo);
        // cairo fixes a source to the transformation in force when it is set, so the gradient's
        // coordinates are in the same units as the path's at this moment.
        cairo_set_source(cairo, pattern);
        cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cairo);
        cairo_restore(cairo);
    }
    // Stands outside the check so that the path is used up even when the pattern failed, just as
    // after a successful fill.
    cairo_new_path(cairo);
    cairo_pattern_destroy(pattern);
}

} // namespace

void PlatformGraphicsContext::fillPathWithLinearGradient(double x0, double y0, double x1, double y1, const GradientStop* stops, int count)
{
    // Bad input still empties the path. Otherwise its outline would be left over and join the next
    // one drawn.
    if (!stops || count <= 0 || !isUsable(x0) || !isUsable(y0) || !isUsable(x1) || !isUsable(y1)) {
        cairo_new_path(_cairo);
        return;
    }
    fillWithPattern(_cairo, cairo_pattern_create_linear(x0, y0, x1, y1), stops, count);
}

void PlatformGraphicsContext::fillPathWithRadialGradient(double cx, double cy, double r0, double r1, const GradientStop* stops, int count)
{
    // Negative radii are refused along with non-finite values. Both circles get the same centre,
    // so the colours change evenly in all directions.
    if (!stops || count <= 0 || !isUsable(cx) || !isUsable(cy) || !isUsable(r0) || !isUsable(r1) || r0 < 0 || r1 < 0) {
        cairo_new_path(_cairo);
        return;
    }
    fillWithPattern(_cairo, cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1), stops, count);
}

namespace {

// Indexed by the value of CompositeOperator, so the order has to match that enum entry for entry:
// DestinationOut is 6 and finds CAIRO_OPERATOR_DEST_OUT at index 6. A new operator goes into both
// at the same place.
constexpr cairo_operator_t kOperators[] = {CAIRO_OPERATOR_OVER, CAIRO_OPERATOR_SOURCE, CAIRO_OPERATOR_CLEAR, CAIRO_OPERATOR_IN,
    CAIRO_OPERATOR_ATOP, CAIRO_OPERATOR_DEST_OVER, CAIRO_OPERATOR_DEST_OUT, CAIRO_OPERATOR_MULTIPLY, CAIRO_OPERATOR_SCREEN,
    CAIRO_OPERATOR_ADD};

} // namespace

void PlatformGraphicsContext::setCompositeOperator(CompositeOperator op)
{
    // The conversion to an unsigned index turns a negative value into a huge one, so a single
    // comparison rejects everything outside the table. The operator in force then stays.
    const auto index = size_t(op);
    if (index < std::size(kOperators))
        cairo_set_operator(_cairo, kOperators[index]);
}

PlatformGraphicsContext::CompositeOperator PlatformGraphicsContext::getCompositeOperator() const
{
    // Looks the table up backwards. An operator with no entry, such as XOR set directly on the
    // cairo context, is reported as SourceOver, so setting the answer again would not bring that
    // operator back.
    const cairo_operator_t current = cairo_get_operator(_cairo);
    for (size_t i = 0; i < std::size(kOperators); ++i)
        if (kOperators[i] == current)
            return CompositeOperator(i);
    return CompositeOperator::SourceOver;
}

//==============================================================================
// Rectangles and clipping

void PlatformGraphicsContext::fillRect(double x, double y, double width, double height)
{
    withOwnPath(_cairo, [&] {
        cairo_rectangle(_cairo, x, y, width, height);
        cairo_fill(_cairo);
    });
}

void PlatformGraphicsContext::strokeRect(double x, double y, double width, double height)
{
    withOwnPath(_cairo, [&] {
        cairo_rectangle(_cairo, x, y, width, height);
        cairo_stroke(_cairo);
    });
}

void PlatformGraphicsContext::clearRect(double x, double y, double width, double height)
{
    withOwnPath(_cairo, [&] {
        // The inner save confines the CLEAR operator to this one fill. The clip still applies, so
        // pixels outside it are not cleared.
        cairo_save(_cairo);
        cairo_set_operator(_cairo, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(_cairo, x, y, width, height);
        cairo_fill(_cairo);
        cairo_restore(_cairo);
    });
}

void PlatformGraphicsContext::clipToRect(double x, double y, double width, double height)
{
    // Clipping can only shrink the drawable area. To widen it again, call saveState before this
    // and restoreState after.
    withOwnPath(_cairo, [&] {
        cairo_rectangle(_cairo, x, y, width, height);
        cairo_clip(_cairo);
    });
}

void PlatformGraphicsContext::clipToPath()
{
    // Unlike clipToRect this uses up the path under construction. With an empty path the clip
    // becomes empty, and nothing shows until the state is restored.
    cairo_set_fill_rule(_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_clip(_cairo);
}

//==============================================================================
// Pixels

namespace {

// Moves the pixels inside the rectangle by (dx, dy), keeping to the rectangle
// and the block; the order of the rows and memmove within each row make the
// overlapping move safe.
void moveRows(uint8_t* data, int stride, int64_t blockWidth, int64_t blockHeight, int64_t x, int64_t y, int64_t width,
    int64_t height, int64_t dx, int64_t dy)
{
    // Destination columns and rows: inside the rectangle, inside the block,
    // and with their source inside the block too.
    const int64_t x0 = std::max<int64_t>({x, x + dx, 0, dx});
    // The destination has to lie in the rectangle and also in the rectangle moved by dx. With x
    // 10, width 20 and dx 5 in a block 100 wide, the columns run from 15 to 30 and are read from
    // 10 to 25.
    const int64_t x1 = std::min<int64_t>({x + width, x + width + dx, blockWidth, blockWidth + dx});
    const int64_t y0 = std::max<int64_t>({y, y + dy, 0, dy});
    // Rows work the same way: y 0, height 10 and dy -3 in a block of 50 rows give destination rows
    // 0 to 6, read from rows 3 to 9.
    const int64_t y1 = std::min<int64_t>({y + height, y + height + dy, blockHeight, blockHeight + dy});
    // Also the end for a move farther than the rectangle's own size, which leaves no pixel inside
    // it.
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t bytes = size_t(x1 - x0) * 4;
    auto copyRow = [&](int64_t row) {
        std::memmove(data + size_t(row) * size_t(stride) + size_t(x0) * 4,
            data + size_t(row - dy) * size_t(stride) + size_t(x0 - dx) * 4, bytes);
    };
    // Moving down, the bottom row goes first, since each row's source lies above it and must be
    // read before it is overwritten. Moving up needs the opposite order. With dy 0 each row is its
    // own source and memmove handles the overlap.
    if (dy > 0)
        for (int64_t row = y1 - 1; row >= y0; --row)
            copyRow(row);
    else
        for (int64_t row = y0; row < y1; ++row)
            copyRow(row);
}

bool hasFourBytePixels(cairo_surface_t* image)
{
    // moveRows counts 4 bytes to a pixel, so formats with another pixel size would be addressed
    // wrongly and are turned away.
    const cairo_format_t format = cairo_image_surface_get_format(image);
    return format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_RGB30;
}

} // namespace

void PlatformGraphicsContext::copyRectByOffset(int x, int y, int width, int height, int dx, int dy)
{
    if (width <= 0 || height <= 0 || (dx == 0 && dy == 0))
        return;
    cairo_surface_t* target = cairo_get_target(_cairo);
    // Callers count from the surface's logical origin, while the pixel block starts at its first
    // stored pixel. With a device offset of 8, column 2 is column 10 of the block.
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    x += int(offsetX);
    y += int(offsetY);
    // Drawing that cairo still holds back has to reach the memory before it is touched directly.
    // The matching mark_dirty below tells cairo that the pixels changed behind its back.
    cairo_surface_flush(target);
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
        if (!hasFourBytePixels(target))
            return;
        moveRows(cairo_image_surface_get_data(target), cairo_image_surface_get_stride(target),
            cairo_image_surface_get_width(target), cairo_image_surface_get_height(target), x, y, width, height, dx, dy);
        cairo_surface_mark_dirty(target);
        return;
    }
    // Any other surface lends its pixels as an image for the move.
    cairo_surface_t* image = cairo_surface_map_to_image(target, nullptr);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && hasFourBytePixels(image))
        moveRows(cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image),
            cairo_image_surface_get_width(image), cairo_image_surface_get_height(image), x, y, width, height, dx, dy);
    // Unmapping writes the moved pixels back and frees the image, so it runs even if the move was
    // skipped.
    cairo_surface_unmap_image(target, image);
}

void PlatformGraphicsContext::flush()
{
    cairo_surface_flush(cairo_get_target(_cairo));
    // Only a window has a second step, copying its backing to the screen. For the other kinds,
    // flushing the target is all that happens.
    if (_kind == TargetKind::Window)
        PlatformPresentWindowBacking(_window);
}

void PlatformGraphicsContext::drawImageSurface(const PlatformImageSurface& image, double x, double y, double width, double height,
    double opacity)
{
    // The form !(width > 0) rejects NaN as well as zero and negative sizes. A zero size would give
    // a scale of 0, which puts the context into an error state.
    if (!isUsable(x) || !isUsable(y) || !(width > 0) || !(height > 0) || !isUsable(width) || !isUsable(height))
        return;
    cairo_save(_cairo);
    cairo_translate(_cairo, x, y);
    // After this one unit is one image pixel: a 20 × 10 image drawn into 40 × 40 gets the factors
    // 2 and 4. The source is set afterwards so that it takes on this scale.
    cairo_scale(_cairo, width / image.getWidth(), height / image.getHeight());
    cairo_set_source_surface(_cairo, image.getBackendSurface(), 0, 0);
    // Whole pixels stay whole when the image is not scaled.
    if (width == image.getWidth() && height == image.getHeight())
        cairo_pattern_set_filter(cairo_get_source(_cairo), CAIRO_FILTER_NEAREST);
    // Smoothing at the border of a scaled image would otherwise mix in the transparency outside it
    // and fade the edges. Padding continues the picture without end, so the clip below is needed
    // to stop it.
    cairo_pattern_set_extend(cairo_get_source(_cairo), CAIRO_EXTEND_PAD);
    cairo_rectangle(_cairo, 0, 0, image.getWidth(), image.getHeight());
    cairo_clip(_cairo);
    // The second test sends negative and NaN opacities to 0.
    if (opacity >= 1)
        cairo_paint(_cairo);
    else
        cairo_paint_with_alpha(_cairo, opacity > 0 ? opacity : 0);
    cairo_restore(_cairo);
}

void PlatformGraphicsContext::drawImageSurfacePart(const PlatformImageSurface& image, double sx, double sy, double sw,
    double sh, double x, double y, double width, double height)
{
    if (!isUsable(x) || !isUsable(y) || !isUsable(sx) || !isUsable(sy) || !(sw > 0) || !(sh > 0) || !(width > 0) || !(height > 0)
        || !isUsable(sw) || !isUsable(sh) || !isUsable(width) || !isUsable(height))
        return;
    cairo_save(_cairo);
    // The clip is set in the caller's units before the scale changes them. The paint below has no
    // bounds of its own and relies on it.
    cairo_rectangle(_cairo, x, y, width, height);
    cairo_clip(_cairo);
    cairo_translate(_cairo, x, y);
    cairo_scale(_cairo, width / sw, height / sh);
    // Shifts the image so that the part's corner falls on the rectangle's corner. With sx 4, sw 1,
    // x 100 and width 30, the scale is 30 and image column 4 covers 100 to 130.
    cairo_set_source_surface(_cairo, image.getBackendSurface(), -sx, -sy);
    // Nearest: stretching repeats pixels and never blends neighbours in.
    cairo_pattern_set_filter(cairo_get_source(_cairo), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(_cairo), CAIRO_EXTEND_PAD);
    cairo_paint(_cairo);
    cairo_restore(_cairo);
}

bool PlatformGraphicsContext::readPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (width <= 0 || height <= 0)
        return false;
    cairo_surface_t* target = cairo_get_target(_cairo);
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    x += int(offsetX);
    y += int(offsetY);
    cairo_surface_flush(target);
    cairo_surface_t* image = target;
    const bool mapped = cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE;
    if (mapped)
        image = cairo_surface_map_to_image(target, nullptr);
    // A failed mapping still returns a surface, one in an error state, so the status is tested
    // before the format.
    const bool readable = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && hasFourBytePixels(image);
    if (readable) {
        // Copied through a surface of the rectangle's size, so that the
        // conversion to straight alpha is the surface's one.
        PlatformImageSurface copy(width, height, 0);
        cairo_t* cairo = cairo_create(copy.getBackendSurface());
        // SOURCE replaces colour and alpha together, so the copy holds the target's values and not
        // a blend with what it started with.
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        // The negative shift brings the wanted corner to the copy's origin: without a device
        // offset, x 3 and y 2 put target pixel (3, 2) at (0, 0).
        cairo_set_source_surface(cairo, image, -x, -y);
        cairo_paint(cairo);
        cairo_destroy(cairo);
        copy.getStraightRGBA(rgba);
    }
    // The mapped image has to last until the copy above is painted, so it is given back only here,
    // on success and failure alike.
    if (mapped)
        cairo_surface_unmap_image(target, image);
    return readable;
}
