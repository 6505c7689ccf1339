// The note editor's zoom on both axes, the fit of its scales to the melodies
// it first shows, its frame around the content and its pitch-grid
// background: rows per scale step (black-key rows set apart) cut into beat
// columns (bar starts set apart), overlaid with the beat-division lines.
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Scale limits: pixels per second under zoom, and pixels per cent.
constexpr float kMaxPixPerSecond = 750;
// _doZoom limits the resulting scale, not the factor it is given, so the smallest allowed factor
// depends on the current scale.
constexpr float kMinPixPerSecond = 10;
constexpr float kMaxPixPerCent = 1.5f;
constexpr float kMinPixPerCent = 0.07f;
// When the expected marker coordinate equals this value, _doZoom does not centre the view on it.
constexpr float kNoPositionMarker = 999998;

// Scrolls the view so that (x, y) is the visible origin.
void scrollViewTo(KTView* view, float x, float y, _KTRect visible)
{
    // A missing clip view, or one of another class, makes the cast null and leads to the fallback.
    // The fallback takes just the width and height from visible; its origin is not used.
    if (auto* clip = dynamic_cast<KTClipView*>(view->getEnclosingClipView()))
        clip->setDocumentViewOffset(KTMakePoint(x, y));
    else
        view->scrollRectToVisible(KTMakeRect(x, y, visible.width, visible.height));
}

bool showsScoreNotes()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    return preferences && preferences->getBoolValueForKey(KTSTR("QVHrmvViewShowsScoreNotes"));
}

} // namespace

//==============================================================================
// Zoom

void QVEditorView::_doZoom(float h, float v, int flags)
{
    // h and v are factors on the current scales. The method notes which time and pitch sit at the
    // fixed edge or middle of the visible area, changes the scales, the anchor and the frame, and
    // then scrolls so that the same time and pitch are there again. The old scales and visible
    // rectangle are therefore read before anything changes.
    const float pps = _pixPerSecond;
    const float ppc = _pixPerCent;
    const _KTRect visible = visibleRect();
    // The factor is cut so that the product lands on the limit: at 600 pixels per second a factor
    // of 2 would give 1200, so h becomes 750 / 600 = 1.25. The lower limits work the same way: at
    // 20, a factor of 0.25 becomes 0.5.
    if (h * pps > kMaxPixPerSecond)
        h = kMaxPixPerSecond / pps;
    if (v * ppc > kMaxPixPerCent)
        v = kMaxPixPerCent / ppc;
    if (h * pps < kMinPixPerSecond)
        h = kMinPixPerSecond / pps;
    if (v * ppc < kMinPixPerCent)
        v = kMinPixPerCent / ppc;
    _KTPoint anchor = getContentAnchor();
    // This is the space left of time zero, in seconds at the old scale. When the left or right
    // edge is held, that space grows with the zoom; otherwise it is set to getWidthBeforeZero()
    // again.
    const float before = anchor.x / pps;
    QVHrmvView::_doZoom(h, v, flags);
    // The marker's coordinate and its distance from the left edge are taken at the old scale.
    // Further down, a marker that was visible is put back at the same distance.
    const float marker = getExpectedPositionMarkerCoord();
    const bool markerVisible = visible.x <= marker && marker <= visible.x + visible.width - 1;
    const float markerOffset = marker - visible.x;
    // The high bits name the edge that stays fixed. Of the low bits, 1 invalidates the vertical
    // ruler, 2 the horizontal ruler and the score notes, and 4 holds the middle of the time axis
    // instead of the left edge.
    const bool keepsLeft = flags & 0x10, keepsRight = flags & 0x20, keepsTop = flags & 0x40, keepsBottom = flags & 0x80;
    // t is the held time in seconds from the anchor. With anchor.x 100, 100 pixels per second and
    // 300 to 700 visible, it is 6 for the right edge, 2 for the left and 4 for the middle.
    float t;
    if (keepsRight)
        t = (visible.x + visible.width - anchor.x) / pps;
    else if (keepsLeft || !(flags & 4))
        t = (visible.x - anchor.x) / pps;
    else
        t = (visible.x + 0.5f * visible.width - anchor.x) / pps;
    // c is the held pitch in cents above the anchor. View coordinates grow downwards, so the y
    // coordinate is subtracted from the anchor's.
    float c;
    if (keepsTop)
        c = (anchor.y - visible.y) / ppc;
    else if (keepsBottom)
        c = (anchor.y - visible.y - visible.height) / ppc;
    else
        c = (anchor.y - visible.y - 0.5f * visible.height) / ppc;
    if (flags & 1)
        invalidateVerticalRulerTiles();
    if (flags & 2) {
        invalidateHorizontalRulerTiles();
        invalidateScoreNoteView();
    }

    // The scales being left are remembered for _zoomToPreviousSize, which is why calling that
    // twice returns to the starting point.
    _previousPixPerSecond = pps;
    _previousVerticalScale = ppc;
    _pixPerSecond = pps * h;
    _pixPerCent = ppc * v;
    _calcScalesAndSizes();
    // The ratios come from the scales as they stand after _calcScalesAndSizes rather than from h
    // and v, so the anchor and frame follow the values in use.
    const float rh = _pixPerSecond / _previousPixPerSecond;
    const float rv = _pixPerCent / _previousVerticalScale;
    anchor.y *= rv;
    anchor.x = keepsLeft || keepsRight ? _pixPerSecond * before : getWidthBeforeZero();
    setContentAnchor(anchor);
    const _KTRect frame = getFrame();
    setFrameSize(KTMakeSize(frame.width * rh, frame.height * rv));
    // With an edge held, the frame is just scaled. Otherwise it is fitted to the content, which
    // can move the anchor, so the anchor is read again before the scroll position is worked out.
    if (!(flags & 0xF0))
        _adaptSizeToContent();
    anchor = getContentAnchor();
    invalidateRoots(TZInvalidAll, 2);
    _needsFullDisplay = true;

    // A held edge comes first, then a marker that was visible, then the held time. For the marker,
    // an offset of 200 and a new coordinate of 900 give x = 700.
    float x;
    if (keepsRight)
        x = float(int(t * _pixPerSecond + anchor.x)) - visible.width;
    else if (keepsLeft || !markerVisible)
        x = float(int(t * _pixPerSecond + anchor.x)) - ((flags & 4) && !keepsLeft ? 0.5f * visible.width : 0);
    else
        x = getExpectedPositionMarkerCoord() - markerOffset;
    const float y0 = anchor.y - c * _pixPerCent;
    float y = keepsBottom ? y0 - visible.height : keepsTop ? y0 : float(int(y0 - 0.5f * visible.height));
    // Scrolling stops at the top of the view, so near the top the held pitch can shift on screen.
    y = std::max(0.0f, y);
    const float newMarker = getExpectedPositionMarkerCoord();
    // A view that follows its marker in this mode overrides the x found above and puts the marker
    // in the middle, even when it was out of sight before the zoom. Holding the left or right edge
    // prevents that.
    if (_showsPositionMarker && getFollowFactor() == 0.5f && !isFollowingDisabled() && visibleRectShouldFollowPositionMarker()
        && getFollowMode() == 1 && !keepsLeft && !keepsRight && newMarker != kNoPositionMarker)
        x = newMarker - 0.5f * visibleRect().width;
    // The scroll comes after the frame has its new size, because the target position is in the new
    // coordinates.
    scrollViewTo(this, x, y, visible);
    _displayIsCurrent = false;
    _backImageIsValid = false;
    _needsFullDisplay = true;
}

// Zooms the time axis so that the rectangle's width fills the visible width; the rectangle's y and
// height are ignored and the pitch in the middle is held. With 800 pixels visible, a rectangle 200
// wide gives a factor of 4. At 300 pixels per second that would be 1200, so the factor is cut to
// 2.5. Depending on centred, the rectangle's middle or its left edge decides the scroll position.
void QVEditorView::_zoomToRect(_KTRect rect, bool centred)
{
    // Written this way, the test also turns away a width that is not a number, along with zero and
    // negative ones, before the division below.
    if (!(rect.width > 0))
        return;
    const _KTRect visible = visibleRect();
    const float pps = _pixPerSecond;
    float h = visible.width / rect.width;
    if (h * pps > kMaxPixPerSecond)
        h = kMaxPixPerSecond / pps;
    QVHrmvView::_doZoom(h, 1, 0);
    _KTPoint anchor = getContentAnchor();
    const float t = centred ? (rect.x + 0.5f * rect.width - anchor.x) / pps : (rect.x - anchor.x) / pps;
    const float c = (anchor.y - visible.y - 0.5f * visible.height) / _pixPerCent;
    invalidateHorizontalRulerTiles();
    invalidateScoreNoteView();
    _previousPixPerSecond = pps;
    _previousVerticalScale = _pixPerCent;
    _pixPerSecond = pps * h;
    _calcScalesAndSizes();
    const float rh = _pixPerSecond / _previousPixPerSecond;
    const float rv = _pixPerCent / _previousVerticalScale;
    anchor.y *= rv;
    anchor.x = getWidthBeforeZero();
    setContentAnchor(anchor);
    const _KTRect frame = getFrame();
    setFrameSize(KTMakeSize(frame.width * rh, frame.height * rv));
    _adaptSizeToContent();
    anchor = getContentAnchor();
    invalidateRoots(TZInvalidAll, 2);
    _needsFullDisplay = true;
    const float x = float(int(t * _pixPerSecond + anchor.x - (centred ? 0.5f * visible.width : 0)));
    const float y = std::max(0.0f, float(int(anchor.y - c * _pixPerCent - 0.5f * visible.height)));
    scrollViewTo(this, x, y, visible);
    _displayIsCurrent = false;
    _backImageIsValid = false;
}

void QVEditorView::_zoomToPreviousSize()
{
    // The scales must be positive because they are divided by and because no earlier zoom may have
    // been stored. Flags 7 refresh both rulers and hold the middle of the time axis.
    if (_pixPerSecond > 0 && _pixPerCent > 0 && _previousPixPerSecond > 0 && _previousVerticalScale > 0)
        _doZoom(_previousPixPerSecond / _pixPerSecond, _previousVerticalScale / _pixPerCent, 7);
}

//==============================================================================
// Fitting and sizing

void QVEditorView::_adaptScalesToSize()
{
    // Putting the anchor at 0 lets the content be measured from the pitch origin. If the rectangle
    // then runs from -300 to -100 at 0.5 pixels per cent, its middle is -200 and centre becomes
    // 400 cents, a value that survives the change of scale.
    _KTPoint anchor = getContentAnchor();
    anchor.y = 0;
    setContentAnchor(anchor);
    _calcRepresentationsRect();
    _KTRect r = getRepresentationsRect();
    const float centre = (anchor.y - (r.y + 0.5f * r.height)) / _pixPerCent;
    // Content less than a pixel high counts as 200 pixels, so an empty view still gets a usable
    // scale.
    float height = std::fabs(r.height) < 1 ? 200 : r.height;
    float available = getFrame().height;
    float margin = 0;
    if (showsScoreNotes()) {
        available -= 65;
        margin = 32;
    }
    // The new scale makes the content plus 800 cents fill the available height. With 200 pixels of
    // content at 0.5 and 900 available, it is 0.5 * 900 / (200 + 400) = 0.75; the content is then
    // 300 pixels and the 800 cents are 600.
    if (height + 800 * _pixPerCent > 0 && available > 0)
        _pixPerCent = _pixPerCent * available / (height + 800 * _pixPerCent);
    _calcScalesAndSizes();
    // Both previous scales are set to the new ones, so _zoomToPreviousSize has no older scale to
    // return to after a fit.
    _previousPixPerSecond = _pixPerSecond;
    _previousVerticalScale = _pixPerCent;
    invalidateRoots(TZInvalidAll, 2);
    _calcRepresentationsRect();
    r = getRepresentationsRect();
    height = std::fabs(r.height) < 1 ? 200 : r.height;
    // The frame gets 1200 cents above and below the content. The anchor is then placed so that the
    // content's middle falls on half the frame height: 0.5 * contentHeight for the middle, plus
    // centre converted to pixels.
    const float contentHeight = height + 2400 * _pixPerCent;
    const float w0 = getWidthBeforeZero();
    anchor.x = float(int(w0));
    anchor.y = float(int(0.5f * contentHeight + centre * _pixPerCent));
    setContentAnchor(anchor);
    setFrameSize(KTMakeSize(getMinimalDisplayedDuration() * _pixPerSecond + w0, contentHeight));
    invalidateRoots(TZInvalidAll, 2);
    _calcRepresentationsRect();
    if (KTView* clip = getEnclosingClipView()) {
        const _KTRect b = clip->getBounds();
        // The content's middle is scrolled to the middle of the clip view. With score notes shown,
        // the margin of 32 scrolls that much less and so moves the content down on screen.
        scrollViewTo(this, float(int(anchor.x)), float(int(anchor.y - centre * _pixPerCent - 0.5f * b.height - margin)), b);
    }
    invalidateVerticalRulerTiles();
    invalidateHorizontalRulerTiles();
    invalidateScoreNoteView();
}

bool QVEditorView::_adaptSizeToContent() { return _adaptSizeToContentIncludingRect(KTZeroRect); }

// Fits the frame to the content with room around it, and returns true if the size changed in whole
// pixels. The height can grow here but not shrink, while the width is worked out anew and can do
// both. An extra rectangle without a positive width and height, such as KTZeroRect, is ignored.
bool QVEditorView::_adaptSizeToContentIncludingRect(_KTRect extra)
{
    KTList* roots = getObjectRepresentations();
    if (!roots || !roots->getCount())
        return false;
    const _KTRect frame = getFrame();
    KTView* clip = getEnclosingClipView();
    const _KTRect bounds = clip ? clip->getBounds() : KTMakeRect(0, 0, frame.width, frame.height);
    _calcRepresentationsRect();
    _KTRect r = getRepresentationsRect();
    if (extra.width > 0 && extra.height > 0)
        r = KTUnionRect(r, extra);
    // The content keeps 500 pixels free above; the 1000 added to its height further down gives the
    // same 500 below.
    const float top = r.y - 500;
    const float w0 = getWidthBeforeZero();
    double duration = getMinimalDisplayedDuration();
    if (QVArrangement* arrangement = getArrangement()) {
        // Ten seconds are added when the sound goes past the minimum duration. With a minimum of
        // 30 and sound up to 40 the duration is 50, and a first time definition at 45 then changes
        // nothing.
        const double soundEnd = arrangement->getArrangementSoundEnd();
        if (soundEnd > duration)
            duration = soundEnd + 10;
        QVTimeTrack* timeTrack = arrangement->getTimeTrack();
        QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
        if (first && first->getExternalTime() > duration)
            duration = first->getExternalTime() + 10;
    }
    float width = float(w0 + duration * _pixPerSecond);
    // The frame is in its superview's coordinates; the content starts at 0.
    const float frameTop = 0;
    // Missing room is made up with 200 pixels to spare. Content starting at y 300 gives top -200
    // and so 400 pixels more above, while content starting at 500 or lower needs none.
    float above = top < frameTop ? float(int(frameTop - top)) + 200 : 0;
    const float lowest = top + r.height + 1000 - 1;
    float below = lowest > frameTop + frame.height - 1 ? float(int(lowest - (frameTop + frame.height - 1))) + 200 : 0;
    if (width < r.x + r.width - 1)
        width = r.x + r.width - 1 + 100;
    width = std::max(bounds.width, width);
    // A clip view taller than the frame has the difference split evenly, so the content does not
    // stick to the top.
    if (bounds.height > frame.height) {
        above += 0.5f * (bounds.height - frame.height);
        below += 0.5f * (bounds.height - frame.height);
    }
    const float height = frame.height + above + below;
    _KTPoint anchor = getContentAnchor();
    anchor.x = float(int(w0));
    // Room added at the top pushes the pitch origin down by the same amount. The anchor is set
    // before the size test, so it is updated even when the method returns false.
    anchor.y = float(int(anchor.y + above));
    setContentAnchor(anchor);
    if (int(width) == int(frame.width) && int(height) == int(frame.height))
        return false;
    invalidateRoots(TZInvalidPosition, 2);
    _needsFullDisplay = true;
    setFrameSize(KTMakeSize(width, height));
    _calcRepresentationsRect();
    return true;
}

// Grows the view when the representations no longer fit, and scrolls by the distance the anchor
// moved so that the same notes stay in sight. If the anchor goes from y 900 to 1300, a visible
// origin at 600 becomes 1000.
void QVEditorView::resizeToRepresentations()
{
    _calcRepresentationsRect();
    if (KTContainsRect(getBounds(), getRepresentationsRect()))
        return;
    const _KTRect visible = visibleRect();
    const _KTPoint before = getContentAnchor();
    _adaptSizeToContent();
    const _KTPoint after = getContentAnchor();
    scrollViewTo(this, visible.x + float(int(after.x - before.x)), visible.y + float(int(after.y - before.y)), visible);
}

//==============================================================================
// Background

int QVEditorView::backgroundEditorKind()
{
    if (getRepresentationViewType() == 3)
        return _toolMode == QVEditPitchAssignmentTool ? 3 : 1;
    return 0;
}

// The value goes into red and green while blue stays full, so 0 gives pure blue and 1 gives white.
void QVEditorView::_setColorWithSaturation(KTGraphicsContext* context, float saturation)
{
    if (context)
        context->setColor(KTColor::createWithRGBValues(saturation, saturation, 1.0f));
}

void QVEditorView::makeBackImage()
{
    const bool seconds = shouldShowSecondsBackground();
    const int editorKind = backgroundEditorKind();
    _backImages->removeAllObjects();
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return;
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    // The tile is made for the longest beat, so that one set of tiles covers columns of any
    // length. For a seconds background, or without a time track, a column is one second.
    const double beat = seconds || !timeTrack ? 1.0 : timeTrack->getMaximumBeatDuration();
    const int columnWidth = std::max(1, int(_pixPerSecond * beat));
    // Thirteen boundaries enclose twelve rows. They are kept in _rowBoundaries because
    // drawBackgroundForRect cuts the octave at the same places.
    float b[13];
    const float tallest = calcOctaveKeyBoundaries(b);
    std::copy(b, b + 13, _rowBoundaries);
    QVAppearance* appearance = QVAppearance::si();
    const _KTSize size = KTMakeSize(float(columnWidth + 1), tallest + 2);
    const bool opaque = appearance->backgroundTilesAreOpaque();
    // The order of these pairs is the index drawBackgroundForRect computes: 1 is added for a
    // black-key row and 2 for a bar start. The first number is thus 2 for black-key rows, and the
    // second is 0 at a bar start.
    const int kinds[4][2] = {{1, 1}, {2, 1}, {1, 0}, {2, 0}};
    KTImage* tiles[4] = {};
    for (KTImage*& tile : tiles) {
        tile = static_cast<KTImage*>(KTNewObject<KTImage>()->autorelease());
        tile->initOffscreenBitmapWithSizeAndColorDepth(size, -2, !opaque);
    }
    for (int i = 0; i < 4; ++i) {
        tiles[i]->lockFocus();
        appearance->drawHrmvViewBackgroundTile(size, kinds[i][0], kinds[i][1], editorKind);
        appearance->drawEditorViewSeparatorLine(0, 0, float(columnWidth + 1), 0, editorKind);
        tiles[i]->unlockFocus();
        _backImages->addObject(tiles[i]->createImageWithColorDepth(-2));
    }
    _backgroundTileSize = KTMakeSize(float(columnWidth + 1), float(_octaveHeight));
    // Fifty cents is half a semitone. With a tuning offset of 0 and 0.5 pixels per cent, the tiles
    // are shifted by 25 pixels.
    _rowOffsetCents = 50 - _toneScale->tuningOffset();
    _tileOffset.y = float(int(_rowOffsetCents * _pixPerCent + 0.5f));
    _backImageIsValid = true;
}

// Paints column by column from the beat that contains the left edge of rect, and within a column
// octave by octave and row by row. The images must be the four tiles of makeBackImage in their
// order. A grid of 0 leaves out the division lines.
void QVEditorView::drawBackgroundForRect(_KTRect rect, KTList* images)
{
    _showsSecondsBackground = shouldShowSecondsBackground();
    int grid = 0;
    if (isBeatSnapDefaultActive() || visibleGridAndBeatSnapAreIndependent())
        grid = getDisplayGridQuanta();
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    // These tests come before the time track client is created, so an early return leaves none
    // behind. A positive octave height is also what lets the band loops below come to an end.
    if (!images || images->getCount() < 4 || !timeTrack || !gc || !(_pixPerSecond > 0) || _octaveHeight <= 0)
        return;
    QVAppearance* appearance = QVAppearance::si();
    QVTimeTrackClient* client = timeTrack->createTimeTrackClient();
    const _KTPoint anchor = getContentAnchor();
    const float right = rect.x + rect.width - 1;
    const float bottom = rect.y + rect.height;
    const double t0 = (rect.x - anchor.x) / _pixPerSecond;
    const bool seconds = _showsSecondsBackground;

    double start = 0, next = 0;
    int beatInBar = 1, beatIndex = 0, quanta = 3072, nextBeatInBar = 1, nextQuanta = 3072;
    if (seconds) {
        const double origin = client->getSongTimeForBeatOrigin();
        // Whole seconds are counted from the beat origin, not from zero. With an origin of 0.3 and
        // a left edge at 5.1, the column starts at 0.3 + 4 = 4.3.
        start = origin + std::floor(t0 - origin);
        next = start + 1;
    } else {
        client->getBeatStartTimeForExternalTime(t0, &start, &beatInBar, &beatIndex, &quanta);
        // The values for the next beat start as copies of the current one and are then moved on by
        // the call, so the loop holds two neighbouring beats at a time.
        next = start;
        nextBeatInBar = beatInBar;
        nextQuanta = quanta;
        client->getNextBeatStartTime(&next, &nextBeatInBar, &beatIndex, &nextQuanta);
    }
    // After both loops the band contains rect.y. With an octave of 600 pixels, a first value of
    // 1500 and rect.y at 700, it goes to 900 and then to 300, which reaches down to 900.
    float bandTop = float(int(anchor.y + _tileOffset.y));
    while (bandTop > rect.y)
        bandTop -= _octaveHeight;
    while (bandTop + _octaveHeight <= rect.y)
        bandTop += _octaveHeight;

    std::vector<float> lines;
    for (int guard = 0; guard < 100000; ++guard) {
        const float x = float(int(_pixPerSecond * start + anchor.x + 0.5f));
        if (x > right)
            break;
        // The next column's edge is rounded exactly like x, so the division lines are laid out
        // over the width the column really has on screen.
        const float nextX = float(int(_pixPerSecond * next + anchor.x + 0.5f));
        const bool barStart = !seconds && beatInBar == 0;
        for (float top = bandTop; top <= bottom - 1; top += _octaveHeight) {
            for (int k = 11; k >= 0; --k) {
                // Boundary k + 1 is the upper edge of row k, so key 11 lies at the top of the
                // octave. The row is as wide as the tile, which can reach past a short beat; the
                // next column then paints over the surplus.
                const _KTRect row = KTMakeRect(x, top + _rowBoundaries[k + 1], _backgroundTileSize.width,
                    _rowBoundaries[k] - _rowBoundaries[k + 1]);
                if (row.height <= 0)
                    continue;
                const _KTRect part = KTIntersectionRect(row, rect);
                if (part.width <= 0 || part.height <= 0)
                    continue;
                const int index = (isKeyDisplayedAsBlackKey(k) ? 1 : 0) + (barStart ? 2 : 0);
                auto* tile = static_cast<KTImage*>(images->getObjectAtIndex(index));
                // Just the part inside rect is drawn, and the source is shifted by the same
                // amount, so a partial redraw matches what is already on screen.
                tile->drawRectAtPoint(KTMakeRect(part.x - x, part.y - row.y, part.width, part.height), KTMakePoint(part.x, part.y));
            }
        }
        // The lines are drawn after the rows of their column, since the rows would otherwise cover
        // them. A seconds background has none.
        if (grid != 0 && !seconds) {
            lines.clear();
            const int beatStart = client->getQuantaForTime(start, 96);
            const int gridPoint = grid > 0 ? client->getQuantaForTime(start, grid) : beatStart;
            appendBeatDivisionLines(lines, grid, x, nextX - x, quanta, beatStart, gridPoint, barStart);
            // Stroked half a pixel on from its points, a line from rect.y
            // covered half of the first row only: a pale gap in every line
            // where a partial redraw began.
            for (float lx : lines)
                appearance->drawEditorViewBeatDivisionLine(lx, rect.y - 0.5f, lx, bottom - 0.5f);
        }
        // A next beat that does not lie after the current one ends the drawing, as the loop would
        // otherwise stay on the same column.
        if (next <= start)
            break;
        start = next;
        if (seconds) {
            next = start + 1;
        } else {
            // The next beat's values have to be taken over before the call below overwrites them
            // with those of the beat after it.
            beatInBar = nextBeatInBar;
            quanta = nextQuanta;
            client->getNextBeatStartTime(&next, &nextBeatInBar, &beatIndex, &nextQuanta);
        }
    }
    timeTrack->deleteTimeTrackClient(client);
}
