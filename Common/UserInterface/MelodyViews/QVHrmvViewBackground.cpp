// The melody view's time background (beat tiles, grid line pairs, tempo
// marks) and the rubber band that selects notes by dragging a rectangle.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <cmath>
#include <vector>

namespace {


// A beat map that does not move forward (a zero-length beat of a corrupt
// time map) would never reach the rectangle's end.
constexpr int kMaximumColumns = 1 << 20;

} // namespace

// The value fills red and green while blue stays at full, so a larger number gives a paler colour:
// 0 is pure blue, 0.5 mid-blue and 1 white.
void QVHrmvView::_setColorWithSaturation(KTGraphicsContext* context, float saturation)
{
    if (context)
        context->setColor(KTColor::createWithRGBValues(saturation, saturation, 1.0f));
}

// Paints the rectangle white, then walks columns from the one holding its left edge to its right
// edge, one column per beat or per second. Each column gets its tile first and its grid lines on
// top. Without two tiles, a time track and a positive scale, the area stays white.
void QVHrmvView::drawBackgroundForRect(_KTRect rect, KTList* tiles)
{
    int grid = 0;
    if (isBeatSnapDefaultActive() || visibleGridAndBeatSnapAreIndependent())
        grid = getDisplayGridQuanta();
    // Stored before the context check, so the field is current even when nothing can be drawn.
    _showsSecondsBackground = shouldShowSecondsBackground();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc)
        return;
    gc->setColor(KTColor::createWithRGBValues(1, 1, 1));
    gc->fillRect(rect);
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!tiles || tiles->getCount() < 2 || !timeTrack || !(_pixPerSecond > 0))
        return;

    const _KTPoint anchor = getContentAnchor();
    // The last pixel column inside the rectangle, not the edge after it: x 100 with width 50 gives
    // 149, and a column starting at 150 ends the walk.
    const float right = rect.x + rect.width - 1;
    const float bottom = rect.y + rect.height;
    // A stroked line lies half a pixel on from the points it is given: from
    // rect.y it covered half of the rectangle's first row only, and where a
    // partial redraw began, every line of the grid showed a pale gap.
    const float lineTop = rect.y - 0.5f, lineBottom = bottom - 0.5f;
    const double t0 = (rect.x - anchor.x) / _pixPerSecond;
    const bool seconds = _showsSecondsBackground;
    // The client holds the walk's position and has to be handed back below, so the code up to
    // deleteTimeTrackClient must not return early.
    QVTimeTrackClient* client = timeTrack->createTimeTrackClient();

    double start = 0, next = 0;
    int beatInBar = 1, beatIndex = 0, quanta = 3072, nextBeatInBar = 1, nextQuanta = 3072;
    if (seconds) {
        // Second columns are counted from the beat origin, not from time zero. With origin 0.25
        // and t0 3.1, floor(2.85) is 2, so the first column runs from 2.25 to 3.25. floor also
        // rounds down left of the origin, so the column still covers t0.
        const double origin = client->getSongTimeForBeatOrigin();
        start = origin + std::floor(t0 - origin);
        next = start + 1;
    } else {
        client->getBeatStartTimeForExternalTime(t0, &start, &beatInBar, &beatIndex, &quanta);
        // The walk reads one beat ahead, since a column's width depends on the next start.
        // Separate next variables keep that call from overwriting the number and length of the
        // beat being drawn.
        next = start;
        nextBeatInBar = beatInBar;
        nextQuanta = quanta;
        client->getNextBeatStartTime(&next, &nextBeatInBar, &beatIndex, &nextQuanta);
    }

    const float tileWidth = _backgroundTileSize.width, tileHeight = _backgroundTileSize.height;
    // Tile rows are anchored to the content, so a partial redraw continues the same pattern. With
    // a start of 10, tiles 32 high and rect.y 100, the row moves through 42 to 74, the row that
    // covers y 100.
    float firstRow = float(int64_t(anchor.y + _tileOffset.y));
    if (tileHeight > 0) {
        while (firstRow > rect.y)
            firstRow -= tileHeight;
        while (firstRow + tileHeight <= rect.y)
            firstRow += tileHeight;
    }

    std::vector<float> lines;
    for (int column = 0; column < kMaximumColumns; ++column) {
        // Each position is computed from its time and rounded to a whole pixel, so rounding errors
        // don't add up across columns. At 100 pixels per second with anchor 10, time 1.234 gives
        // 133.9, cut to 133.
        const float x = float(int64_t(_pixPerSecond * start + anchor.x + 0.5));
        if (x > right)
            break;
        const float nextX = float(int64_t(_pixPerSecond * next + anchor.x + 0.5));
        // Beats count from zero within the bar. Second columns have no bars and use the second
        // tile throughout.
        const bool barStart = !seconds && beatInBar == 0;
        if (tileWidth > 0 && tileHeight > 0) {
            auto* tile = static_cast<KTImage*>(tiles->getObjectAtIndex(barStart ? 0 : 1));
            for (float top = firstRow; top <= rect.y + rect.height - 1; top += tileHeight) {
                // A tile is cut to the rectangle but not to nextX. Where it is wider than its
                // column, the next column paints over the excess, so columns must be drawn left to
                // right.
                const _KTRect part = KTIntersectionRect(KTMakeRect(x, top, tileWidth, tileHeight), rect);
                if (part.width > 0 && part.height > 0 && tile)
                    tile->drawRectAtPoint(KTMakeRect(part.x - x, part.y - top, part.width, part.height), KTMakePoint(part.x, part.y));
            }
        }
        if (grid != 0 && !seconds) {
            lines.clear();
            const int beatStart = client->getQuantaForTime(start, 96);
            // A negative grid has no step of its own to count in, so the beat start in units of 96
            // serves as the grid point too.
            const int gridPoint = grid > 0 ? client->getQuantaForTime(start, grid) : beatStart;
            appendBeatDivisionLines(lines, grid, x, nextX - x, quanta, beatStart, gridPoint, barStart);
            gc->setLineWidth(1);
            // Each division is a pair: a pale blue line with a white one directly to its right.
            for (float lx : lines) {
                _setColorWithSaturation(gc, 0.85f);
                gc->strokeLine(lx, lineTop, lx, lineBottom);
                _setColorWithSaturation(gc, 1.0f);
                gc->strokeLine(lx + 1, lineTop, lx + 1, lineBottom);
            }
        }
        // The next column must start after this one.
        if (!(next > start))
            break;
        start = next;
        if (seconds) {
            next = start + 1;
        } else {
            beatInBar = nextBeatInBar;
            quanta = nextQuanta;
            client->getNextBeatStartTime(&next, &nextBeatInBar, &beatIndex, &nextQuanta);
        }
    }
    timeTrack->deleteTimeTrackClient(client);

    if (_tempoEditingByMovingBackgroundEnabled || _toolMode == QVEditScoreTimeTool || _toolMode == QVDefineScoreTimeTool)
        drawTempoMarkers(rect, timeTrack, gc);
}

// Walks the beats with its own client, independent of whether the background shows seconds. It
// divides by _pixPerSecond, so the caller must have checked that this is positive.
void QVHrmvView::drawTempoMarkers(_KTRect rect, QVTimeTrack* timeTrack, KTGraphicsContext* gc)
{
    const _KTPoint anchor = getContentAnchor();
    const float right = rect.x + rect.width - 1;
    const double t0 = (rect.x - anchor.x) / _pixPerSecond;
    // Three pixels expressed as time, 0.03 at 100 pixels per second. A section starting just left
    // of the rectangle still has to draw those of its three columns that reach inside.
    const double slack = 3 / _pixPerSecond;
    const double t1 = (rect.x + rect.width - anchor.x) / _pixPerSecond;
    // Same rounding as the background's columns, so a marker lands exactly on the beat it belongs
    // to.
    auto columnOf = [&](double time) { return float(int64_t(_pixPerSecond * time + anchor.x + 0.5)); };
    // From the rectangle's first row to its last, as the grid lines.
    const float lineTop = rect.y - 0.5f, lineBottom = rect.y + rect.height - 0.5f;
    gc->setLineWidth(1);

    // Individually timed beats: a mid-blue line at each.
    QVTimeTrackClient* client = timeTrack->createTimeTrackClient();
    const double origin = client->getSongTimeForBeatOrigin();
    double start = 0;
    int beatInBar = 0, beatIndex = 0, quanta = 3072;
    client->getBeatStartTimeForExternalTime(t0, &start, &beatInBar, &beatIndex, &quanta);
    _setColorWithSaturation(gc, 0.5f);
    for (int column = 0; column < kMaximumColumns; ++column) {
        const float x = columnOf(start);
        if (x > right)
            break;
        QVBarTimeDefinition* section = client->getBarTimeDefinitionForSongTime(start);
        // The beat at the origin gets no line, nor does anything before it. The section is looked
        // up for each beat because the walk can cross from one into another.
        if (start > origin && section && section->hasIndividualBeats())
            gc->strokeLine(x, lineTop, x, lineBottom);
        // Starting from the current time means that a call which leaves next unchanged ends the
        // loop.
        double next = start;
        client->getNextBeatStartTime(&next, &beatInBar, &beatIndex, &quanta);
        if (!(next > start))
            break;
        start = next;
    }
    timeTrack->deleteTimeTrackClient(client);

    // Section starts: a dark edge fading over three columns.
    KTList* sections = timeTrack->getBarPositions();
    // Drawn after the beat lines, so a section's edge covers a beat line in the same column.
    for (int i = 0; sections && i < sections->getCount(); ++i) {
        auto* section = dynamic_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(i));
        const double time = section ? section->getExternalTime() : 0;
        if (!section || time < t0 - slack || time > t1 + slack)
            continue;
        const float x = columnOf(time);
        const float saturations[3] = {0, 0.2f, 0.4f};
        for (int k = 0; k < 3; ++k) {
            _setColorWithSaturation(gc, saturations[k]);
            gc->strokeLine(x + k, lineTop, x + k, lineBottom);
        }
    }
}

//==============================================================================
// Rubber band

void QVHrmvView::setSelectionRect(_KTRect rect)
{
    if (KTEqualRects(rect, _selectionRect))
        return;
    if (!KTIsZeroRect(_selectionRect))
        setNeedsDisplaySelectionRect(_selectionRect);
    _selectionRect = rect;
    if (!KTIsZeroRect(rect))
        setNeedsDisplaySelectionRect(rect);
}

void QVHrmvView::setNeedsDisplaySelectionRect(_KTRect rect)
{
    // Only the outline changes: four strips three pixels thick.
    const _KTRect r = KTNormalizedRect(rect);
    // Each strip reaches one pixel outside the edge. For x 10 the left strip covers 9 to 12.
    const _KTRect strips[4] = {
        KTMakeRect(r.x - 1, r.y - 1, 3, r.height + 1),
        KTMakeRect(r.x + r.width - 3, r.y - 1, 3, r.height + 1),
        KTMakeRect(r.x - 1, r.y - 1, r.width + 1, 3),
        KTMakeRect(r.x - 1, r.y + r.height - 3, r.width + 1, 3),
    };
    for (const _KTRect& strip : strips)
        setNeedsDisplayRect(KTNormalizedRect(strip));
}

// The timer takes a plain function, so the view arrives as an untyped pointer. Passing true arms a
// new timer, which repeats the check until someone calls checkSelectionRect with false.
void QVHrmvViewCheckSelectionRectFunc(void* view)
{
    auto* self = static_cast<QVHrmvView*>(view);
    // A one-shot timer is gone after its fire.
    KTReleaseAndClear(self->_selectionCheckTimer);
    self->checkSelectionRect(true);
}

// Brings the selection up to date with the band, at most once per timer interval while dragging:
// three band changes between two fires cost one selection pass. A call with false applies the last
// state and stops the timer.
void QVHrmvView::checkSelectionRect(bool restartTimer)
{
    if (!KTEqualRects(_selectionRect, _appliedSelectionRect)) {
        // The band keeps its drag direction and may have negative extents, so it is normalized
        // before hit testing.
        if (_currentMelodyRep)
            _currentMelodyRep->selectSubRepresentationsInRect(KTNormalizedRect(_selectionRect), _hitSubrepTypes, _rubberBandBaseSelection);
        if (!KTIsZeroRect(_selectionRect))
            setNeedsDisplaySelectionRect(_selectionRect);
    }
    // Also set when there is no melody representation, so the same band isn't tried again on the
    // next fire.
    _appliedSelectionRect = _selectionRect;
    // A pending timer is cancelled before another is made, so two never run side by side.
    if (_selectionCheckTimer) {
        _selectionCheckTimer->invalidate();
        KTReleaseAndClear(_selectionCheckTimer);
    }
    if (restartTimer)
        KTAssign(_selectionCheckTimer, KTTimer::createWithFunction(&QVHrmvViewCheckSelectionRectFunc, this, _selectionCheckInterval, false));
}

// A missing context raises an assertion here, while drawRect simply skips the drag highlight.
void QVHrmvView::drawSelectionRect(_KTRect rect)
{
    KTGraphicsContext* gc = getGraphicsContext();
    if (!gc)
        _KTRaiseAssertion(__LINE__, __FILE__, "gc");
    gc->setLineWidth(1);
    gc->setColor(KTAppearance::getCurrentAppearance()->getBlackColor());
    const _KTRect r = KTNormalizedRect(rect);
    gc->strokeRect(r);
}

// The inherited drawing comes first, so the band and the drag highlight lie on top of the notes.
void QVHrmvView::drawRect(_KTRect rect)
{
    TZRepresentationView::drawRect(rect);
    if (!KTIsZeroRect(_selectionRect))
        drawSelectionRect(_selectionRect);
    if (KTIsZeroRect(_dragHighlightRect))
        return;
    KTGraphicsContext* gc = getGraphicsContext();
    if (!gc)
        return;
    // The clip and colour set below apply to the highlight only; restoreState has to be reached to
    // undo them.
    gc->saveState();
    gc->addClipRect(rect);
    // The image is optional; the outline is drawn with or without it.
    if (_dragHighlightImage)
        _dragHighlightImage->compositeAtPoint(KTMakePoint(_dragHighlightRect.x, _dragHighlightRect.y), 2);
    gc->setLineWidth(1);
    gc->setColor(KTAppearance::getCurrentAppearance()->getBlackColor());
    gc->strokeRect(_dragHighlightRect);
    gc->restoreState();
}
