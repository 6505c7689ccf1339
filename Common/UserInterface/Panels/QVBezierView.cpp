// The Bezier time-curve view and its envelope rulers.
#include "Common/UserInterface/Panels/QVBezierView.h"

#include "Common/Model/Curves/QVBezierTimeModifier.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <algorithm>
#include <vector>

// Plots how a melody's external time, running along x, maps to time in its source waves, running
// up from the bottom, and draws the notes' envelopes in two rulers beside the plot. The view holds
// the melody. The rulers store none and reach it through their clip view's document view whenever
// they draw, so a change of melody or size has to invalidate all three. Every scale comes from the
// current bounds: half the view's height is one second on both axes, while each ruler shows two
// seconds along its own length. Without a melody or wave segments, only backgrounds, the view's
// diagonal and the ruler frames appear.
KT_IMPLEMENT_CLASS(QVBezierView, KTView)
KT_IMPLEMENT_CLASS(QVBezierHorizRulerView, KTRulerView)
KT_IMPLEMENT_CLASS(QVBezierVertiRulerView, KTRulerView)

namespace {
// Passes a missing melody on as a null list, so the drawing methods need a single null test to
// cover both cases.
KTList* waveSegmentsOf(QVMelody* melody) { return melody ? melody->getWaveSegments() : nullptr; }

QVMelody* melodyOfRuler(KTRulerView* ruler)
{
    // The clip view is tested before the document view is asked for. A document view of another
    // class fails the cast and gives null, which leaves the ruler with just its frame.
    auto* view = dynamic_cast<QVBezierView*>(ruler->getClipView() ? ruler->getDocumentView() : nullptr);
    return view ? view->getMelody() : nullptr;
}

// The frame of a ruler: light grey, outlined one pixel inside on the side
// that meets the document.
void drawRulerFrame(KTRulerView* ruler, bool horizontal)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const _KTRect bounds = ruler->getBounds();
    context->setColor(KTColor::createWithRGBValues(0.9f, 0.9f, 0.9f));
    context->fillRect(bounds);
    context->setColor(KTColor::createWithRGBValues(0.2f, 0.2f, 0.2f));
    context->setLineWidth(1);
    context->strokeRect(horizontal ? KTMakeRect(bounds.x, bounds.y, bounds.width, bounds.height - 1)
                                   : KTMakeRect(bounds.x, bounds.y, bounds.width - 1, bounds.height));
}
} // namespace

//==============================================================================
// The view

void QVBezierView::setMelody(QVMelody* melody)
{
    _melody = melody;
    // The rulers draw from the same melody, so redrawing this view alone would leave their old
    // envelopes on screen.
    invalidateAll();
}

KTRulerView* QVBezierView::getHorizontalRulerView()
{
    // The result is null while the view sits in no KTClipView, so callers must test it, as
    // invalidateAll does.
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    return clip ? clip->getHorizontalRulerView() : nullptr;
}

KTRulerView* QVBezierView::getVerticalRulerView()
{
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    return clip ? clip->getVerticalRulerView() : nullptr;
}

void QVBezierView::invalidateAll()
{
    setNeedsDisplay();
    if (KTRulerView* ruler = getHorizontalRulerView())
        ruler->setNeedsDisplay();
    if (KTRulerView* ruler = getVerticalRulerView())
        ruler->setNeedsDisplay();
}

// Zooming only resizes the frame. The drawing code derives its pixels per second from the bounds,
// so a height of 400 scaled by 1.4142137 becomes about 566 and one second grows from 200 to about
// 283 pixels.
void QVBezierView::_doZoom(float xFactor, float yFactor, int)
{
    const _KTRect frame = getFrame();
    setFrameSize(KTMakeSize(frame.width * xFactor, frame.height * yFactor));
    invalidateAll();
}

// All four zoom methods scale width and height by the same factor, which keeps the frame's
// proportions. The factors are the square root of two and its inverse: two steps in double the
// size, and one step out undoes one step in up to rounding.
void QVBezierView::zoomInVertically() { _doZoom(1.4142137f, 1.4142137f, 1); }
void QVBezierView::zoomOutVertically() { _doZoom(0.707107f, 0.707107f, 1); }
void QVBezierView::zoomInHorizontally() { _doZoom(1.4142137f, 1.4142137f, 0); }
void QVBezierView::zoomOutHorizontally() { _doZoom(0.707107f, 0.707107f, 0); }

void QVBezierView::drawRect(_KTRect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const _KTRect bounds = getBounds();
    const float h = bounds.height, w = bounds.width, s = h * 0.5f;
    context->setColor(KTColor::createWithRGBValues(1, 1, 1));
    context->fillRect(bounds);
    context->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f));
    context->setLineWidth(1);
    // Marks equal external and source time when the view is square, because both axes use the
    // scale s and time zero lies at the bottom left corner.
    context->strokeLine(0, h, w, 0);
    KTList* segments = waveSegmentsOf(_melody);
    if (!segments)
        return;
    KTColor* red = KTColor::createWithRGBValues(1, 0, 0);
    KTColor* blue = KTColor::createWithRGBValues(0, 0, 1);
    KTColor* lightGrey = KTColor::createWithRGBValues(0.94f, 0.94f, 0.94f);
    for (int k = 0; k < segments->getCount(); ++k) {
        auto* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(k));
        KTList* notes = wave->getNotes();
        if (!notes || notes->getCount() == 0)
            continue;
        auto* first = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0));
        // Shifts the segment's curves up by the distance between its first note's external start
        // and its start in the source wave. With h = 400, s is 200, so a note at 1.5 s externally
        // and 0.5 s in the source gives o = 200.
        const float o = float((first->externalTimeStart() - first->startInSourceWave()) * s);
        // Subtracting from h turns the y axis over, so that later source times lie higher up.
        auto mapped = [&](_TZBezierPoint p) { return KTMakePoint(float(s * p.x), float(h - (s * p.y + o))); };
        // A segment without a time modifier has no curves to draw, but its green line below is
        // still drawn.
        KTList* curves = wave->getNoteTimeModifier() ? wave->getNoteTimeModifier()->bezierSegments() : nullptr;
        for (int c = 0; curves && c < curves->getCount(); ++c) {
            auto* curve = static_cast<TZBezierSegment*>(curves->getObjectAtIndex(c));
            context->setLineWidth(1);
            context->setColor(red);
            context->openPath();
            // Samples the curve parameter from 0 to 1 in steps of 0.05, giving 21 points joined by
            // 20 straight pieces.
            for (int i = 0; i <= 20; ++i) {
                _TZBezierPoint p;
                curve->getCurvePoint_for(&p, i * 0.05);
                const _KTPoint at = mapped(p);
                if (i == 0)
                    context->moveTo(at.x, at.y);
                else
                    context->lineTo(at.x, at.y);
            }
            context->closePath();
            context->strokeCurrentPath();
            context->disposePath();
            const _KTPoint sp = mapped(curve->startPoint()), sc = mapped(curve->startControlPoint());
            const _KTPoint ep = mapped(curve->endPoint()), ec = mapped(curve->endControlPoint());
            context->setColor(lightGrey);
            context->strokeLine(0, sp.y, sp.x, sp.y);
            context->strokeLine(sp.x, 0, sp.x, sp.y);
            context->setColor(blue);
            context->strokeLine(sp.x, sp.y, sc.x, sc.y);
            context->strokeLine(ep.x, ep.y, ec.x, ec.y);
            context->setColor(red);
            context->strokeRect(KTMakeRect(sp.x - 2, sp.y - 2, 4, 4));
            context->strokeRect(KTMakeRect(ep.x - 2, ep.y - 2, 3, 3));
            context->setColor(blue);
            context->fillRect(KTMakeRect(sc.x - 1, sc.y - 1, 2, 2));
            context->fillRect(KTMakeRect(ec.x - 1, ec.y - 1, 2, 2));
        }
        context->setColor(KTColor::createWithRGBValues(0, 1, 0));
        context->setLineWidth(1);
        context->openPath();
        // Takes one sample per pixel column and converts x back to seconds. With h = 400, column
        // 100 stands for 0.5 s, and a source time of 0.8 s there gives y = 400 - 160 = 240.
        for (int x = 0; x < w; ++x) {
            const float y = float(h - s * wave->sourceTimeForExternalTime(x / s));
            if (x == 0)
                context->moveTo(float(x), y);
            else
                context->lineTo(float(x), y);
        }
        context->closePath();
        context->strokeCurrentPath();
        context->disposePath();
    }
}

//==============================================================================
// The rulers

void QVBezierHorizRulerView::drawRect(_KTRect)
{
    drawRulerFrame(this, true);
    KTList* segments = waveSegmentsOf(melodyOfRuler(this));
    if (!segments)
        return;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(0, 0, 0));
    context->setLineWidth(1);
    const float w = getBounds().width, m = getBounds().height * 0.5f;
    const double p = w * 0.5;
    // The extra element makes the pixel at int(w) a valid index, matching the range test below,
    // which lets that value through. Notes share the buffer safely because each one fills i0 to i1
    // before reading them.
    std::vector<float> v(size_t(w) + 1);
    for (int k = 0; k < segments->getCount(); ++k) {
        auto* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(k));
        KTList* notes = wave->getNotes();
        for (int n = 0; notes && n < notes->getCount(); ++n) {
            auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(n));
            // A note that begins before time zero is drawn from zero on, which also keeps i0 from
            // being negative.
            const double start = std::max(0.0, note->externalTimeStart()), end = note->externalTimeEnd();
            // With w = 400, p is 200 pixels per second, so a note from 0.5 s to 1.25 s covers
            // columns 100 to 250. A note whose end lies past the right edge is left out whole, not
            // cut off.
            const int i0 = int(p * start), i1 = int(p * end);
            // A note beyond the ruler ends this segment's notes.
            if (i0 < 0 || i1 < 0 || i0 > int(w) || i1 > int(w))
                break;
            // The first column is handled apart from the loop because it passes false as the third
            // argument and the following columns pass true. Each column covers 1 / p seconds and
            // starts where the one before ended, so no part of the envelope is skipped between
            // columns.
            v[size_t(i0)] = float(m * wave->displayEnvelopeForExternalTimeRange(start, start + 1 / p, false, false));
            for (int i = i0 + 1; i <= i1; ++i)
                v[size_t(i)] = float(m * wave->displayEnvelopeForExternalTimeRange(start + (i - i0) / p, start + (i - i0 + 1) / p, true, false));
            context->openPath();
            context->moveTo(float(i0), m);
            // The outline runs forward on one side of the centre line and back on the other, using
            // the same values, so the shape is symmetrical. An envelope value of 1 reaches the
            // ruler's edge, since m is half its height.
            for (int i = i0; i <= i1; ++i)
                context->lineTo(float(i), m + v[size_t(i)]);
            for (int i = i1; i >= i0; --i)
                context->lineTo(float(i), m - v[size_t(i)]);
            context->lineTo(float(i0), m);
            context->closePath();
            context->strokeCurrentPath();
            context->disposePath();
        }
    }
}

void QVBezierVertiRulerView::drawRect(_KTRect)
{
    drawRulerFrame(this, false);
    KTList* segments = waveSegmentsOf(melodyOfRuler(this));
    if (!segments)
        return;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(0, 0, 0));
    context->setLineWidth(1);
    const float h = getBounds().height, m = getBounds().width * 0.5f;
    const double p = h * 0.5;
    std::vector<float> v(size_t(h) + 1);
    for (int k = 0; k < segments->getCount(); ++k) {
        auto* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(k));
        KTList* notes = wave->getNotes();
        if (!notes || notes->getCount() == 0)
            continue;
        auto* first = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0));
        // The same shift as for the view's curves, here at the ruler's own scale. It is taken from
        // the segment's first note and applies to all of its notes.
        const float o = float(p * (first->externalTimeStart() - first->startInSourceWave()));
        for (int n = 0; n < notes->getCount(); ++n) {
            auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(n));
            const double start = note->startInSourceWave(), end = note->endInSourceWave();
            const int l = int(p * start), last = int(p * end);
            // The test guards the indices into v, which are source positions without the shift o.
            // A note that fails it ends this segment's notes, and the next segment still gets its
            // turn.
            if (l < 0 || last < 0 || l > int(h) || last > int(h))
                break;
            for (int j = 0; l + j <= last; ++j)
                v[size_t(l + j)] = float(m * wave->displayEnvelopeForSourceTimeRange(start + j / p, start + (j + 1) / p, j > 0));
            context->openPath();
            // The shift enters only here, when positions become y values. With h = 400, a source
            // start of 0.5 s gives l = 100, and o = 200 puts it at y = 100, the height of 1.5 s.
            context->moveTo(m, h - (o + l));
            for (int j = 0; l + j <= last; ++j)
                context->lineTo(m + v[size_t(l + j)], h - (o + l + j));
            for (int j = last - l; j >= 0; --j)
                context->lineTo(m - v[size_t(l + j)], h - (o + l + j));
            context->lineTo(m, h - (o + l));
            context->closePath();
            context->strokeCurrentPath();
            context->disposePath();
        }
    }
}
