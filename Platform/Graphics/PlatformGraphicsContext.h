// PlatformGraphicsContext: one drawing context over cairo, the only place where
// the framework's drawing meets the backend. It draws into one of three kinds
// of target: an image surface (offscreen, and read back by tests), a window
// (through the window's backing pixels, shown on flush), or a cairo context
// that the caller made and hands in.
//
//     PlatformImageSurface surface(20, 20, 0);
//     PlatformGraphicsContext* gc = PlatformGraphicsContext::createForImageSurface(&surface);
//     gc->setColor(1, 0, 0, 1);
//     gc->fillRect(2, 2, 5, 5);
//     gc->release();
//
// Coordinates are the target's: origin at the top-left corner, y growing
// downward, one unit per pixel. Colours are straight (not premultiplied) red,
// green, blue and alpha from 0 to 1; fill and stroke share one colour.
//
// Threads: a context and its target belong to one thread at a time; windows
// only to the main thread.
#pragma once

#include "Platform/Graphics/PlatformPath.h"

#include <atomic>
#include <cstdint>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class PlatformImageSurface;

class PlatformGraphicsContext {
public:
    enum class TargetKind { ImageSurface, Window, HandedIn };

    //==============================================================================
    // Creation: each answers a context with a count of 1, or nil when the
    // target cannot be drawn into.

    // The surface must outlive the context.
    static PlatformGraphicsContext* createForImageSurface(PlatformImageSurface* surface);
    // platformWindow is the window's GdkWindow. Drawing goes into pixels kept
    // with the window (sized to it, kept across contexts so that what is not
    // redrawn stays), which flush puts on the screen. Nil without a usable window.
    static PlatformGraphicsContext* createForWindow(void* platformWindow);
    // Draws into the caller's cairo context, which the new context references.
    static PlatformGraphicsContext* createWithCairoContext(cairo_t* cairoContext);

    void retain() noexcept { _count.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;

    TargetKind getTargetKind() const noexcept { return _kind; }
    cairo_t* getCairoContext() const noexcept { return _cairo; }

    //==============================================================================
    // State: the backend's own stack of states (transformation, clip, colour,
    // line width, antialiasing, path).

    void saveState();
    void restoreState();
    void setColor(float red, float green, float blue, float alpha);
    void setLineWidth(float width);
    void setAntialiasingEnabled(bool enabled);

    //==============================================================================
    // Transformation, applied before the current one (in current units)

    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    // The matrix maps (x, y) to (x a + y c + tx, x b + y d + ty).
    void concatenate(double a, double b, double c, double d, double tx, double ty);

    //==============================================================================
    // The current path: begun by moveTo, consumed by fill, stroke and clip.

    void beginPath();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x, double y);
    // As PlatformPath::arc: a line from the current point to the arc's start first.
    void arc(double cx, double cy, double radius, double a1, double a2, bool clockwise);
    void closePath();
    // Adds the outline moved by (dx, dy).
    void addPath(const PlatformPath& path, double dx, double dy);
    // Non-zero winding; both empty the current path.
    void fillPath();
    void strokePath();

    //==============================================================================
    // Rectangles and clipping

    void fillRect(double x, double y, double width, double height);
    void strokeRect(double x, double y, double width, double height);
    // Sets the pixels of the rectangle to transparent.
    void clearRect(double x, double y, double width, double height);
    // Intersects the clip with the rectangle, or with the current path (which
    // is then emptied).
    void clipToRect(double x, double y, double width, double height);
    void clipToPath();

    //==============================================================================
    // Pixels

    // Moves the pixels inside the rectangle (target pixels, untransformed) by
    // (dx, dy): what would leave the rectangle or the target is dropped, and
    // the pixels that nothing moved onto keep their old values. Source and
    // destination overlap safely.
    void copyRectByOffset(int x, int y, int width, int height, int dx, int dy);
    // Finishes pending drawing; a window shows what was drawn.
    void flush();
    // The whole image drawn into the rectangle (current coordinates), scaled
    // to it, blended over what is there at the given opacity (0 to 1).
    void drawImageSurface(const PlatformImageSurface& image, double x, double y, double width, double height, double opacity);
    // The part (sx, sy, sw, sh) of the image, in its pixels from the top
    // left, stretched over the rectangle by repeating the nearest source
    // pixel, so a one-pixel part fills the rectangle with copies of itself.
    // Blended over what is there at full opacity.
    void drawImageSurfacePart(const PlatformImageSurface& image, double sx, double sy, double sw, double sh, double x, double y,
        double width, double height);
    // The target's pixels in the rectangle (target pixels, untransformed) as
    // straight red, green, blue and alpha rows from the top; pixels outside
    // the target read as 0. False when the target's pixels cannot be read.
    bool readPixels(int x, int y, int width, int height, uint8_t* rgba);

    //==============================================================================
    // Gradients and compositing

    // One colour of a gradient at its offset along it (0 to 1), straight
    // red, green, blue and alpha. Two stops at one offset make a hard edge.
    struct GradientStop {
        double offset;
        float red, green, blue, alpha;
    };
    // Fill the current path (which is then emptied) with a gradient, the
    // stops in order of offset: a linear one from (x0, y0) at offset 0 to
    // (x1, y1) at 1, or a radial one over the circles around (cx, cy) from
    // radius r0 at offset 0 to r1 at 1. Beyond the first and the last stop
    // their colours continue. The context's colour is kept for what is drawn
    // next. Nothing without stops.
    void fillPathWithLinearGradient(double x0, double y0, double x1, double y1, const GradientStop* stops, int count);
    void fillPathWithRadialGradient(double cx, double cy, double r0, double r1, const GradientStop* stops, int count);

    // How what is drawn next combines with the target's pixels; part of the
    // saved state. SourceOver (blending over) at creation.
    enum class CompositeOperator { SourceOver, Copy, Clear, SourceIn, SourceAtop, DestinationOver, DestinationOut, Multiply, Screen, Add };
    void setCompositeOperator(CompositeOperator op);
    CompositeOperator getCompositeOperator() const;

    PlatformGraphicsContext(const PlatformGraphicsContext&) = delete;
    PlatformGraphicsContext& operator=(const PlatformGraphicsContext&) = delete;

private:
    PlatformGraphicsContext(TargetKind kind, cairo_t* cairo, void* window);
    ~PlatformGraphicsContext();

    TargetKind _kind;
    cairo_t* _cairo;
    void* _window;
    std::atomic<int> _count{1};
};
