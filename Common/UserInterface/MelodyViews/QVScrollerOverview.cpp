// The scroller overviews: their picture of the melody, when it is rebuilt,
// how the knob is drawn over it and how its ends zoom the melody view.
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Draws a small picture of the melody inside a scroller, paints the knob over it, and zooms the
// melody view when one end of the knob is dragged. The base class keeps the cached image, the
// cursors, the observer that reacts to invalid representations, and the event loop for dragging.
// The two subclasses supply the picture, the test for an outdated picture and the zones at the
// knob's ends, one for time and one for pitch. Drawing first adopts the view's current melody,
// then renews the image if the view's geometry has changed. The melody view is found anew through
// the enclosing scroll view at each use and may be absent.
KT_IMPLEMENT_CLASS(QVScrollerOverview, TZRepresentationView)
KT_IMPLEMENT_CLASS(QVHorizScrollerOverview, QVScrollerOverview)
KT_IMPLEMENT_CLASS(QVVertiScrollerOverview, QVScrollerOverview)

namespace {

constexpr int kZoomCursorImage = 1117;
constexpr int kNormalCursorImage = 1101;
// Zoom flags of the melody views: the axis, then which edge stays.
constexpr int kHorizontalKeepRight = 0x22;
constexpr int kHorizontalKeepLeft = 0x12;
constexpr int kVerticalKeepBottom = 0x81;
constexpr int kVerticalKeepTop = 0x41;
// Border styles of the appearances around the miniature and the knob.
constexpr int kContentBorderStyle = 13;
constexpr int kKnobBorderStyle = 14;
constexpr int kWindowsKnobBorderStyle = 4;
constexpr int kScrollerControlType = 9;

// The right and bottom edges do not belong to the rectangle, so rectangles that merely touch do
// not share a point.
bool contains(_KTRect r, _KTPoint p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

_KTRect rectFromScroller(KTView* view, KTScroller* scroller, _KTRect r)
{
    // Only the origin is converted and the size is taken as it is, which fits as long as the
    // scroller and the view have the same scale.
    const _KTPoint origin = view->transformPointFromView(KTMakePoint(r.x, r.y), scroller);
    return KTMakeRect(origin.x, origin.y, r.width, r.height);
}

KTImage* newTransparentImage(float width, float height)
{
    // No bitmap is made for a size below one pixel. Otherwise the caller gets a reference of its
    // own and has to release it, as releaseContentImage does for the stored picture.
    if (width < 1 || height < 1)
        return nullptr;
    KTImage* image = KTImage::createOffscreenBitmapWithSize(KTMakeSize(width, height));
    if (image)
        image->retain();
    return image;
}

} // namespace

// The size has to follow the scroller, set in tile(), and not the representations.
QVScrollerOverview::QVScrollerOverview() { _autosizeToRepresentations = false; }

void QVScrollerOverview::initObject()
{
    TZRepresentationView::initObject();
    _runLoopObserver = KTNewObject<KTRunLoopObserver>();
    // The observer calls back before the loop checks for redisplay, so an image rebuilt there can
    // still be drawn in the same pass.
    _runLoopObserver->setObservedState(KTRunLoopStateWillCheckRedisplay);
    _runLoopObserver->setDelegate(this);
    _runLoopObserver->registerWithCurrentEventLoop();
}

void QVScrollerOverview::releaseObjects()
{
    // The teardown of the responder hierarchy may already have cleared the observer; the test
    // makes the second pass harmless. Unregistering and clearing the delegate come before the
    // release, so no callback reaches an overview that is going away.
    if (_runLoopObserver) {
        _runLoopObserver->unregisterFromCurrentEventLoop();
        _runLoopObserver->setDelegate(nullptr);
        KTReleaseAndClear(_runLoopObserver);
    }
    KTReleaseAndClear(_contentImage);
    KTReleaseAndClear(_zoomCursor);
    KTReleaseAndClear(_normalCursor);
    TZRepresentationView::releaseObjects();
}

void QVScrollerOverview::responderHierarchyWillBeReleased()
{
    KTList* roots = getObjectRepresentations();
    // The loop counts on each disposal taking the representation out of this list; it ends when
    // the list is empty.
    while (roots && roots->getCount() > 0)
        static_cast<TZDisplayRep*>(roots->getLastObject())->disposeRepresentation();
    // The observer retains this overview as its delegate: the cycle ends here.
    if (_runLoopObserver) {
        _runLoopObserver->unregisterFromCurrentEventLoop();
        _runLoopObserver->setDelegate(nullptr);
        KTReleaseAndClear(_runLoopObserver);
    }
    TZRepresentationView::responderHierarchyWillBeReleased();
}

void QVScrollerOverview::runLoopSwitchesState(KTRunLoopObserver*, KTRunLoopState state)
{
    // Skipped while a mouse-moved event is current, so a drag does not rebuild the picture at each
    // move. The invalid representations stay listed and are dealt with at a later check.
    if (state == KTRunLoopStateWillCheckRedisplay && KTEvent::getCurrentEventType() != KTMouseMovedEvent)
        updateInvalidDisplayRectsFromInvalidReps();
}

void QVScrollerOverview::updateInvalidDisplayRectsFromInvalidReps()
{
    KTList* invalid = getInvalidRepresentations();
    if (!invalid || invalid->getCount() == 0)
        return;
    makeContentImage();
    // The list has to be emptied here. Otherwise the next check would find the same entries,
    // rebuild the image and ask for display again.
    invalid->removeAllObjects();
    setNeedsDisplay();
}

//==============================================================================
// Structure

KTScroller* QVScrollerOverview::getScroller() { return dynamic_cast<KTScroller*>(getSuperview()); }

QVHrmvView* QVScrollerOverview::getHrmvView()
{
    auto* scrollView = dynamic_cast<KTScrollView*>(getEnclosingScrollView());
    // Null when the overview is not inside a scroll view or the document is some other view.
    return scrollView ? dynamic_cast<QVHrmvView*>(scrollView->getDocumentView()) : nullptr;
}

_KTRect QVScrollerOverview::getKnobRect()
{
    KTScroller* scroller = getScroller();
    return scroller ? rectFromScroller(this, scroller, scroller->getKnobRect()) : KTZeroRect;
}

_KTRect QVScrollerOverview::getContentRect()
{
    KTScroller* scroller = getScroller();
    return scroller ? rectFromScroller(this, scroller, scroller->getContentRect()) : KTZeroRect;
}

void QVScrollerOverview::tile()
{
    KTScroller* scroller = getScroller();
    if (!scroller)
        return;
    // The overview covers exactly the scroller's content rectangle, which is why the picture can
    // be drawn at its own origin.
    setFrame(scroller->getContentRect());
    scroller->setAutoresizesSubviews(true);
}

void QVScrollerOverview::setCurrentMelody(QVMelody* melody)
{
    KTList* roots = getObjectRepresentations();
    while (roots && roots->getCount() > 0)
        static_cast<TZDisplayRep*>(roots->getLastObject())->disposeRepresentation();
    if (melody) {
        // The representation is how the overview learns of changes to the melody. The picture
        // itself is drawn from the melody view's current melody, not from this argument.
        KTRef<TZDisplayRep> rep = KTRef<TZDisplayRep>::adopt(KTNewObject<TZDisplayRep>());
        melody->addRepresentation(rep.get());
        addRepresentation(rep.get());
        setSelectedRepresentation(rep.get());
        rep->invalidate(-1, 3);
    }
    makeContentImage();
}

QVMelody* QVScrollerOverview::getShownMelody()
{
    // The shown melody is not stored separately; it is whatever the first root representation
    // displays.
    KTList* roots = getObjectRepresentations();
    auto* first = roots && roots->getCount() ? static_cast<TZDisplayRep*>(roots->getObjectAtIndex(0)) : nullptr;
    return first ? dynamic_cast<QVMelody*>(first->getDisplayedItem()) : nullptr;
}

void QVScrollerOverview::takeMelodyFromHrmvView()
{
    QVHrmvView* view = getHrmvView();
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    // Does nothing for an unchanged melody, so calling it at each drawing is cheap. If the view
    // has none, the present representation stays.
    if (melody && melody != getShownMelody())
        setCurrentMelody(melody);
}

KTCursor* QVScrollerOverview::getNormalCursor()
{
    // Made at first use and kept until releaseObjects. If the image resource is missing the result
    // is null, and the next call tries again.
    if (!_normalCursor)
        if (KTImage* image = KTImage::imageWithResourceId(kNormalCursorImage))
            KTAssign(_normalCursor, KTCursor::createWithImageAndHotSpot(image, KTMakePoint(2, 2)));
    return _normalCursor;
}

KTCursor* QVScrollerOverview::getZoomCursor()
{
    if (!_zoomCursor)
        if (KTImage* image = KTImage::imageWithResourceId(kZoomCursorImage))
            KTAssign(_zoomCursor, KTCursor::createWithImageAndHotSpot(image, KTMakePoint(6, 6)));
    return _zoomCursor;
}

void QVScrollerOverview::releaseContentImage()
{
    KTReleaseAndClear(_contentImage);
}

//==============================================================================
// Drawing

void QVScrollerOverview::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTString* kind = appearance ? appearance->getClassDescription()->getClassname() : nullptr;
    // The melody has to be adopted before the image is checked, so that the picture drawn below
    // belongs to it. Both calls come before the focus on the context, since they may draw into an
    // offscreen image.
    takeMelodyFromHrmvView();
    updateContentImageIfNeeded();
    KTScroller* scroller = getScroller();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!scroller || !context)
        return;
    const bool windows = kind && kind->isEqualToCString("KTWindowsAppearance");
    const bool vector = kind && kind->isEqualToCString("KTVectorAppearance");
    const bool carbon = kind && kind->isEqualToCString("KTCarbonAppearance");
    // Also true when there is no appearance at all, hence the extra tests of the pointer before it
    // is used.
    const bool other = !windows && !vector && !carbon;

    context->saveState();
    context->addClipRect(getBounds());
    if (other && appearance) {
        context->setColor(KTColor::createWithRGBValues(1, 1, 1));
        context->openPath();
        appearance->addBorderPath(context, kContentBorderStyle, getContentRect());
        context->fillCurrentPath();
    }
    // A missing picture is no error: the background and the knob are drawn without it.
    if (_contentImage)
        _contentImage->drawAtPoint(KTMakePoint(0, 0));
    const _KTRect knob = getKnobRect();
    // The knob is painted after the picture and must let it show through: a tint of 10 percent, a
    // control drawn by the appearance, or just an outline. The Carbon appearance gets no knob from
    // this method.
    if (appearance && windows) {
        KTColor* dark = appearance->getDarkGrayColor();
        context->setColor(KTColor::createWithRGBAValues(dark->getRedValue(), dark->getGreenValue(), dark->getBlueValue(), 0.1f));
        context->fillRect(knob);
        appearance->drawBorder(context, kWindowsKnobBorderStyle, knob);
    } else if (appearance && vector) {
        // The vector appearance works out the knob itself from value and proportion, so it gets
        // the scroller's whole bounds and not the knob's rectangle.
        const _KTRect track = rectFromScroller(this, scroller, scroller->getBounds());
        appearance->drawControlKnob(context, kScrollerControlType, track, scroller->getFloatValue(), scroller->getKnobProportion(),
            scroller->isEnabled(), scroller->isPressed(), false);
    } else if (appearance && other) {
        context->setColor(appearance->getDarkGrayColor());
        context->setLineWidth(3);
        context->openPath();
        appearance->addBorderPath(context, kKnobBorderStyle, knob);
        context->strokeCurrentPath();
    }
    context->restoreState();
}

//==============================================================================
// Zooming with the knob's ends

double QVScrollerOverview::interpolatedVisibleFraction(double e, double e0, double e1, double p0, double p1)
{
    // A range that cannot move would divide by zero: the fraction stays.
    if (e1 == e0)
        return p0;
    // A straight line through (e0, p0) and (e1, p1). With e0 40, e1 0, p0 0.3 and p1 0.5, the edge
    // at 20 gives 0.4. Positions beyond e0 on the other side continue the line: 60 gives 0.2.
    return (e - e0) / (e1 - e0) * (p1 - p0) + p0;
}

void QVScrollerOverview::trackHandle(KTEvent* event, bool horizontal, double e0, double low, double high, double e1, double p1, int flags)
{
    QVHrmvView* view = getHrmvView();
    if (!view)
        return;
    // The loop below handles events for as long as the button is held, and zooming may change the
    // views around it; this reference keeps the overview alive until the method returns.
    KTRef<QVScrollerOverview> keep = KTRef<QVScrollerOverview>::retain(this);
    const _KTRect visible = view->getVisibleRect();
    const _KTRect bounds = view->getBounds();
    const double visibleLength = horizontal ? visible.width : visible.height;
    const double total = horizontal ? bounds.width : bounds.height;
    if (!(total > 0) || !(visibleLength > 0))
        return;
    // The visible share at the start of the drag. It stays fixed, so each move is computed from
    // the starting state and rounding errors do not pile up.
    const double p0 = visibleLength / total;
    const _KTPoint down = transformPointFromScreen(event->getMouseLocation());
    // Distance from the pointer to the knob's edge, added back to each move so that the edge does
    // not jump at the first one. An edge at 40 pressed at 43 gives -3.
    const double offset = e0 - (horizontal ? down.x : down.y);
    // The loop keeps control until the button is released or no event comes; other kinds of event
    // fetched here are dropped.
    for (;;) {
        KTEvent* next = getNextEvent();
        if (!next || next->getEventType() == KTMouseUpEvent)
            return;
        if (next->getEventType() != KTMouseMovedEvent)
            continue;
        // An empty range (a knob one thickness and a pixel long) leaves nothing to interpolate.
        if (!(high > low) || e1 == e0)
            continue;
        const _KTPoint point = transformPointFromScreen(next->getMouseLocation());
        const double e = std::clamp((horizontal ? point.x : point.y) + offset, low, high);
        const double fraction = interpolatedVisibleFraction(e, e0, e1, p0, p1);
        // The continued line can fall to zero or below, which would give an infinite or negative
        // length.
        if (!(fraction > 0))
            continue;
        // The document length at which the visible part has the wanted share. With 200 visible and
        // a fraction of 0.25 it is 800; a frame of 1000 is then zoomed by 0.8.
        const double wanted = visibleLength / fraction;
        // Read again at each move, because the previous zoom has changed the frame and _doZoom
        // takes a factor relative to the present size.
        const _KTRect frame = view->getFrame();
        const double current = horizontal ? frame.width : frame.height;
        if (current > 0 && wanted != current) {
            if (horizontal)
                view->_doZoom(float(wanted / current), 1, flags);
            else
                view->_doZoom(1, float(wanted / current), flags);
        }
    }
}

//==============================================================================
// Horizontal: loudness over time

void QVHorizScrollerOverview::initObject()
{
    QVScrollerOverview::initObject();
    setAutoresizingMask(KTViewWidthSizable);
}

_KTRect QVHorizScrollerOverview::getLeftZoomRect()
{
    const _KTRect k = getKnobRect();
    // A knob at least twice as long as it is thick gets square end zones; a shorter one gets a
    // quarter of the thickness, which leaves room between them. At 60 by 15 the zone is 15 wide,
    // at 25 by 15 it is 3.75.
    const float hw = k.width >= 2 * k.height ? k.height : 0.25f * k.height;
    return KTMakeRect(k.x, k.y, hw, k.height);
}

_KTRect QVHorizScrollerOverview::getRightZoomRect()
{
    const _KTRect k = getKnobRect();
    const float hw = k.width >= 2 * k.height ? k.height : 0.25f * k.height;
    return KTMakeRect(k.x + k.width - hw, k.y, hw, k.height);
}

KTCursor* QVHorizScrollerOverview::getCursorAtPoint(_KTPoint point)
{
    return contains(getLeftZoomRect(), point) || contains(getRightZoomRect(), point) ? getZoomCursor() : getNormalCursor();
}

bool QVHorizScrollerOverview::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent)
        return QVScrollerOverview::handleEvent(event);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    // The left zone is tested first, so it wins if both zones cover the point. Presses between the
    // zones go to the base class.
    const bool left = contains(getLeftZoomRect(), point);
    if (!left && !contains(getRightZoomRect(), point))
        return QVScrollerOverview::handleEvent(event);
    const _KTRect k = getKnobRect();
    const _KTRect c = getContentRect();
    const double h = k.height;
    const double r = k.x + k.width - 1;
    // An empty content rectangle has no fraction to compute; the press is used up all the same.
    if (!(c.width > 0))
        return true;
    if (left) {
        // The second point of the line is the knob stretched to the content's start. A knob that
        // already touches it cannot grow that way, so the shortest knob, one thickness long,
        // serves instead. With content 200 wide and r 100 the first case aims at 100 / 200 = 0.5;
        // with thickness 10 the second aims at 0.05. The flag holds the opposite edge still.
        const bool atStart = k.x == c.x;
        trackHandle(event, true, k.x, c.x, std::max<double>(k.x, r - h), atStart ? r - h : c.x, atStart ? h / c.width : r / c.width,
            kHorizontalKeepRight);
    } else {
        // Mirror image of the left end: ce is the content's last pixel, and the knob may shrink
        // until one thickness remains after k.x.
        const double ce = c.x + c.width - 1;
        const bool atEnd = r == ce;
        trackHandle(event, true, r, std::min(r, k.x + h), ce, atEnd ? k.x + h : ce, atEnd ? h / c.width : (ce - k.x) / c.width,
            kHorizontalKeepLeft);
    }
    return true;
}

// The times at the frame's left and right edges, as start and length. A frame 1000 wide with its
// anchor at 100 and 50 pixels per second starts at -2 and is 20 seconds long. A scale of 0 or less
// gives 0 for both, which callers treat as nothing to draw.
void QVHorizScrollerOverview::timeSpanOfView(float frameWidth, float anchorX, float pixPerSecond, double* start, double* length)
{
    *start = pixPerSecond > 0 ? (0 - anchorX) / pixPerSecond : 0;
    *length = pixPerSecond > 0 ? (frameWidth - anchorX) / pixPerSecond - *start : 0;
}

// The cast matters as much as the flag: makeContentImage relies on it when it casts the view
// statically to an editor.
bool QVHorizScrollerOverview::usesPitchSplit() { return _showsVisiblePitchRange && dynamic_cast<QVEditorView*>(getHrmvView()); }

void QVHorizScrollerOverview::makeContentImage()
{
    // The old picture goes first, so the early returns below leave none instead of an outdated
    // one.
    releaseContentImage();
    QVHrmvView* view = getHrmvView();
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    if (!melody)
        return;
    const _KTRect content = getContentRect();
    const _KTRect frame = view->getFrame();
    const float p = view->getPixPerSecond();
    const _KTPoint anchor = view->getContentAnchor();
    double t0 = 0, duration = 0;
    timeSpanOfView(frame.width, anchor.x, p, &t0, &duration);
    const int width = int(content.width);
    const float height = content.height;
    if (!(duration > 0) || width < 1 || height < 1)
        return;
    const double columnsPerSecond = width / duration;
    const _KTRect visible = view->getVisibleRect();
    // These four values describe the geometry this picture was made for;
    // updateContentImageIfNeeded compares them with the view's present state.
    _imageContentSize = KTMakeSize(content.width, content.height);
    _imageVisibleRect = visible;
    _imageRangeStart = t0;
    _imageRangeLength = duration;

    const bool split = usesPitchSplit();
    float top = 0, bottom = 0;
    if (split) {
        const float c = static_cast<QVEditorView*>(view)->getCentHeight();
        if (c > 0) {
            // Pitch grows upwards and y downwards, so the top edge gives the higher pitch. With
            // the anchor at 1000, the visible top at 400 and 0.1 pixels per cent, top is 6000.
            top = (anchor.y - visible.y) / c;
            bottom = (anchor.y - (visible.y + visible.height - 1)) / c;
        }
    }
    // One height per pixel column. Without the split, the second list is empty and the notes go
    // into the first.
    std::vector<float> inside(size_t(width), 0.0f), outside(split ? size_t(width) : 0, 0.0f);
    float loudest = 0;
    KTList* notes = melody->melodyNotes();
    const double columnDuration = 1 / columnsPerSecond;
    for (int n = 0; notes && n < notes->getCount(); ++n) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(n));
        QVWaveSegment* segment = note->containingWaveSegment();
        if (!segment)
            continue;
        const double ts = segment->displayExternalTimeForSourceTime(note->startInSourceWave());
        const double te = segment->displayExternalTimeForSourceTime(note->endInSourceWave());
        // Times become columns relative to the picture's start: at 10 columns per second a note
        // from 1.5 to 2.0 seconds after it covers columns 15 to 19. The end is limited to the
        // width, which keeps the loop below inside the vectors.
        const long long i0 = (long long)((ts - t0) * columnsPerSecond);
        const long long i1 = std::min<long long>((long long)((te - t0) * columnsPerSecond), width);
        // A note that begins before the picture starts drawing at column 0, since a negative index
        // would be outside the vector.
        long long first = i0 < 0 ? 0 : i0;
        // A note that starts at or past the picture's right edge has no column.
        if (first >= width)
            continue;
        const float pitch = note->displayPitchCenter();
        // The note's centre pitch alone decides, so a note is drawn wholly as inside or wholly as
        // outside the visible range.
        std::vector<float>& columns = split && (pitch < bottom || pitch > top) ? outside : inside;
        columns[size_t(first)] = segment->displayEnvelopeForExternalTimeRange(ts, ts + columnDuration, false, true);
        double end = ts + columnDuration;
        for (long long i = first + 1; i < i1; ++i) {
            end += columnDuration;
            const float value = segment->displayEnvelopeForExternalTimeRange(ts, end, true, true);
            columns[size_t(i)] = value;
            loudest = std::max(loudest, value);
        }
    }

    const float half = height / 2;
    // Scales a column of the value loudest to 80 percent of the half height. With height 20 and
    // loudest 0.5, k is 16 and the line reaches 8 up and 8 down. A loudest of 0 skips the
    // division.
    float k = half * 0.8f;
    if (loudest > 0)
        k /= loudest;
    _contentImage = newTransparentImage(float(width), height);
    if (!_contentImage)
        return;
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // From here until unlockFocus the current context draws into the image, so the context has to
    // be fetched after the focus is locked.
    _contentImage->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setLineWidth(1);
    auto drawColumns = [&](const std::vector<float>& columns, KTColor* colour) {
        context->setColor(colour);
        for (size_t x = 0; x < columns.size(); ++x)
            if (columns[x] > 0)
                context->strokeLine(float(x), half - k * columns[x], float(x), half + k * columns[x]);
    };
    // The notes outside the visible pitches are drawn first in grey, so that the black ones lie on
    // top where columns coincide.
    if (split)
        drawColumns(outside, appearance ? appearance->getDarkGrayColor() : KTColor::createWithRGBValues(0.33f, 0.33f, 0.33f));
    drawColumns(inside, appearance ? appearance->getBlackColor() : KTColor::createWithRGBValues(0, 0, 0));
    _contentImage->unlockFocus();
}

void QVHorizScrollerOverview::updateContentImageIfNeeded()
{
    QVHrmvView* view = getHrmvView();
    if (!view)
        return;
    double t0 = 0, duration = 0;
    timeSpanOfView(view->getFrame().width, view->getContentAnchor().x, view->getPixPerSecond(), &t0, &duration);
    const _KTRect content = getContentRect();
    // Small differences are tolerated, 0.01 seconds and one pixel, so that rounding does not cause
    // a rebuild at each drawing.
    bool rebuild = std::fabs(_imageRangeStart - t0) > 0.01 || std::fabs(_imageRangeLength - duration) > 0.01
        || std::fabs(content.width - _imageContentSize.width) > 1;
    // Vertical scrolling matters only with the split, because just then the colours depend on the
    // visible pitches. Both edges are compared, so a vertical zoom is noticed too.
    if (!rebuild && usesPitchSplit()) {
        const _KTRect v = view->getVisibleRect();
        const _KTRect old = _imageVisibleRect;
        rebuild = std::fabs(v.y - old.y) > 1 || std::fabs((v.y + v.height - 1) - (old.y + old.height - 1)) > 1;
    }
    if (rebuild)
        makeContentImage();
}

//==============================================================================
// Vertical: the notes' pitches

void QVVertiScrollerOverview::initObject()
{
    QVScrollerOverview::initObject();
    setAutoresizingMask(KTViewHeightSizable);
}

_KTRect QVVertiScrollerOverview::getTopZoomRect()
{
    const _KTRect k = getKnobRect();
    // The same rule as for the horizontal knob with the axes exchanged: the thickness is the width
    // here.
    const float hh = k.height >= 2 * k.width ? k.width : 0.25f * k.width;
    return KTMakeRect(k.x, k.y, k.width, hh);
}

_KTRect QVVertiScrollerOverview::getBottomZoomRect()
{
    const _KTRect k = getKnobRect();
    const float hh = k.height >= 2 * k.width ? k.width : 0.25f * k.width;
    return KTMakeRect(k.x, k.y + k.height - hh, k.width, hh);
}

KTCursor* QVVertiScrollerOverview::getCursorAtPoint(_KTPoint point)
{
    return contains(getTopZoomRect(), point) || contains(getBottomZoomRect(), point) ? getZoomCursor() : getNormalCursor();
}

bool QVVertiScrollerOverview::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent)
        return QVScrollerOverview::handleEvent(event);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    // The top zone wins if both cover the point; presses outside the two zones are left to the
    // base class.
    const bool top = contains(getTopZoomRect(), point);
    if (!top && !contains(getBottomZoomRect(), point))
        return QVScrollerOverview::handleEvent(event);
    const _KTRect k = getKnobRect();
    const _KTRect c = getContentRect();
    const double h = k.width;
    const double r = k.y + k.height - 1;
    if (!(c.height > 0))
        return true;
    if (top) {
        // As for the left end of the horizontal knob: the line aims at the content's top, or at
        // the shortest knob when the top is already reached. The bottom edge is held.
        const bool atStart = k.y == c.y;
        trackHandle(event, false, k.y, c.y, std::max<double>(k.y, r - h), atStart ? r - h : c.y, atStart ? h / c.height : r / c.height,
            kVerticalKeepBottom);
    } else {
        const double ce = c.y + c.height - 1;
        // The exact comparison works with the last pixel on both sides, so r and ce are equal when
        // the knob sits at the very end.
        const bool atEnd = r == ce;
        trackHandle(event, false, r, std::min(r, k.y + h), ce, atEnd ? k.y + h : ce, atEnd ? h / c.height : (ce - k.y) / c.height,
            kVerticalKeepTop);
    }
    return true;
}

void QVVertiScrollerOverview::makeContentImage()
{
    releaseContentImage();
    // Unlike the horizontal picture this one needs an editor view, whose cent height turns pitches
    // into positions. With another kind of view there is no picture.
    auto* view = dynamic_cast<QVEditorView*>(getHrmvView());
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    if (!melody)
        return;
    const _KTRect c = getContentRect();
    const _KTRect frame = view->getFrame();
    const _KTRect visible = view->getVisibleRect();
    const float p = view->getPixPerSecond();
    const _KTPoint a = view->getContentAnchor();
    const float cents = view->getCentHeight();
    if (!(frame.height > 0) || !(p > 0) || !(cents > 0) || c.width < 1 || c.height < 1)
        return;
    // Shrinks the whole frame to the content's height, so the picture shows the full pitch range
    // and not just the visible part.
    const float ys = c.height / frame.height;
    const float x0 = c.x + 3;
    const float x1 = c.x + c.width - 1 - 3;
    // The visible time span, used below to tell the notes in view from the others.
    const double tv0 = (visible.x - a.x) / p;
    const double tv1 = (visible.x + visible.width - 1 - a.x) / p;
    _imageContentSize = KTMakeSize(c.width, c.height);
    _imageVisibleRect = visible;
    // Here the range is in cents: the pitch at the frame's bottom edge and the span up to its top.
    // With the anchor at 1000, a frame 1200 high and 0.1 pixels per cent, they are -2000 and
    // 12000.
    _imageRangeStart = (a.y - frame.height) / cents;
    _imageRangeLength = frame.height / cents;

    _contentImage = newTransparentImage(c.width, c.height);
    if (!_contentImage)
        return;
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    _contentImage->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setLineWidth(2);
    context->setColor(appearance ? appearance->getDarkGrayColor() : KTColor::createWithRGBValues(0.33f, 0.33f, 0.33f));
    std::vector<float> visibleNotes;
    KTList* notes = melody->melodyNotes();
    for (int n = 0; notes && n < notes->getCount(); ++n) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(n));
        QVWaveSegment* segment = note->containingWaveSegment();
        // A note without a wave segment is still shown, with its own external times; the
        // horizontal picture leaves such notes out.
        const double ts = segment ? segment->displayExternalTimeForSourceTime(note->startInSourceWave()) : note->externalTimeStart();
        const double te = segment ? segment->displayExternalTimeForSourceTime(note->endInSourceWave()) : note->externalTimeEnd();
        // Position in the frame, then shrunk. With the anchor at 1000, 0.1 pixels per cent and a
        // scale of 0.1, pitch 6000 lies at 400 in the frame and at 40 in the picture.
        const float y = (a.y - note->displayPitchCenter() * cents) * ys;
        // Any overlap with the visible time counts. These notes are put aside and drawn after the
        // loop, so that grey lines do not cover the black ones.
        if (tv1 > ts && te > tv0)
            visibleNotes.push_back(y);
        else
            context->strokeLine(x0, y, x1, y);
    }
    context->setColor(appearance ? appearance->getBlackColor() : KTColor::createWithRGBValues(0, 0, 0));
    for (float y : visibleNotes)
        context->strokeLine(x0, y, x1, y);
    _contentImage->unlockFocus();
}

void QVVertiScrollerOverview::updateContentImageIfNeeded()
{
    auto* view = dynamic_cast<QVEditorView*>(getHrmvView());
    if (!view)
        return;
    const float cents = view->getCentHeight();
    if (!(cents > 0))
        return;
    const _KTRect frame = view->getFrame();
    const _KTRect v = view->getVisibleRect();
    const _KTRect old = _imageVisibleRect;
    // Has to be the same formula as in makeContentImage; if one changes alone, the comparison
    // below no longer tells whether the picture fits.
    const double start = (view->getContentAnchor().y - frame.height) / cents;
    const double length = frame.height / cents;
    // The tolerance is one cent for the pitch range and one pixel for the sizes. The horizontal
    // edges are included because scrolling in time changes which notes are drawn black.
    const bool rebuild = std::fabs(_imageRangeStart - start) > 1 || std::fabs(_imageRangeLength - length) > 1
        || std::fabs(getContentRect().height - _imageContentSize.height) > 1 || std::fabs(v.x - old.x) > 1
        || std::fabs((v.x + v.width - 1) - (old.x + old.width - 1)) > 1;
    if (rebuild)
        makeContentImage();
}
