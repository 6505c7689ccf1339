// The instrument's time ruler: the key mapping's cycle range and start marker.
#include "Orvo/Editor/OVEditorHorizRulerView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorView.h"
#include "Orvo/Programs/OVKeyMapping.h"

#include <cmath>
#include <optional>

// Draws the time ruler's cycle range and start marker and turns drags on them into changes of the
// key mapping. A mouse press goes from handleEvent to trackHandleDrag, which calls the position
// setters for each move; these pass the time through cycleSongTimeForMarker, which snaps it to the
// grid and keeps it on the right side of the opposite cycle end, before storing it in the mapping.
// The mapping is looked up through the document view on each use and may be null. Colours come
// from OVAppearance, with the base class's font colours as fallback.
KT_IMPLEMENT_CLASS(OVEditorHorizRulerView, QVEditorHorizRulerView)

namespace {

constexpr float kTimeRulerHandleSize = 10;

KTImage* timeRulerImage(const char* name) { return KTImage::createWithResourceNamed(KTString::createWithCString(name)); }

// Draws the image with its left edge at x and its bottom one pixel above the
// ruler's bottom, when x lies near the rectangle.
void drawTimeRulerArrow(KTImage* image, float left, float anchorX, float rulerHeight, _KTRect rect)
{
    // The margin of 10 admits arrows whose anchor is just outside the rectangle but whose image
    // may reach into it. For a rectangle from x = 100 with width 50, anchors strictly between 90
    // and 159 are drawn.
    if (!image || !(rect.x - 10 < anchorX && anchorX < rect.x + rect.width - 1 + 10))
        return;
    image->drawAtPoint(KTMakePoint(left, rulerHeight - 1 - image->getSize().height));
}

} // namespace

void OVEditorHorizRulerView::initObject()
{
    QVEditorHorizRulerView::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
}

void OVEditorHorizRulerView::releaseObjects()
{
    // Undoes the registration made in initObject, with the same name and null sender, before the
    // base class releases its own objects.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
    QVEditorHorizRulerView::releaseObjects();
}

void OVEditorHorizRulerView::handleNotification(KTNotification* notification)
{
    if (notification && notification->getName() && notification->getName()->isEqualToCString("KTAppearanceChangedNotification")) {
        // The tiles are dropped as well as the view marked, since they may hold the former
        // colours. The new colours appear only once OVAppearance::updateImagesAndColors has run,
        // as the ruler reads the ones stored there.
        invalidateBackgroundTiles();
        setNeedsDisplay();
        return;
    }
    QVEditorHorizRulerView::handleNotification(notification);
}

// Null when the document view is of another class or absent, so callers test the result.
OVEditorView* OVEditorHorizRulerView::editorView() { return dynamic_cast<OVEditorView*>(getDocumentView()); }

OVKeyMapping* OVEditorHorizRulerView::keyMapping()
{
    OVEditorView* editor = editorView();
    return editor ? editor->getKeyMapping() : nullptr;
}

//==============================================================================
// Drawing

void OVEditorHorizRulerView::drawRect(_KTRect rect)
{
    QVArrangement* arrangement = getArrangement();
    OVAppearance* appearance = OVAppearance::si();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    // Without the instrument's appearance or its cycle colour only the bar is left out; the base
    // class still draws the rest.
    if (arrangement && gc && appearance && appearance->getCycleRangeColor()) {
        const float startX = getXCoordForSongTime(arrangement->getArrangementPlayRangeStartPos());
        const float endX = getXCoordForSongTime(arrangement->getArrangementPlayRangeEndPos());
        const float height = getBounds().height;
        gc->saveState();
        gc->setColor(appearance->getCycleRangeColor());
        // The bar takes the bottom 8 units: with a height of 30 and edges at 40 and 100 it is (40,
        // 22) sized 60 by 8. It is painted before the base class draws, so that drawing lands on
        // top of it.
        gc->fillRect(KTMakeRect(startX, height - 8, endX - startX, 8));
        gc->restoreState();
    }
    QVEditorHorizRulerView::drawRect(rect);
}

void OVEditorHorizRulerView::drawSeperatorLineInRect(_KTRect rect)
{
    OVAppearance* appearance = OVAppearance::si();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc || !appearance || !appearance->getGreenLineColor())
        return;
    // The line sits one unit above the ruler's lower edge and follows only the horizontal extent
    // of the rectangle, ignoring its vertical position.
    const float y = getRulerWidth() - 1;
    gc->saveState();
    gc->setColor(appearance->getGreenLineColor());
    gc->setLineWidth(1);
    gc->strokeLine(rect.x, y, rect.x + rect.width, y);
    gc->restoreState();
}

void OVEditorHorizRulerView::drawPlayRangeInRect(float startX, float endX, _KTRect rect)
{
    const float height = getBounds().height;
    KTImage* left = timeRulerImage("arrow_left_green");
    KTImage* right = timeRulerImage("arrow_right_green");
    // The left arrow ends at startX and the right one begins at endX, so the pair encloses the
    // range. Only the left needs a null test here, because its width is read before
    // drawTimeRulerArrow makes its own.
    if (left)
        drawTimeRulerArrow(left, startX - left->getSize().width, startX, height, rect);
    drawTimeRulerArrow(right, endX, endX, height, rect);
}

void OVEditorHorizRulerView::drawPlayRangeInRect(_KTRect rect)
{
    QVEditorHorizRulerView::drawPlayRangeInRect(rect);
    if (OVKeyMapping* mapping = keyMapping()) {
        // Drawn after the base class's range so that the marker lies over it. Its left edge is the
        // marker's time, the same x from which getStartSongTimeRect extends its handle.
        const float x = getXCoordForSongTime(mapping->getStartSongTime());
        drawTimeRulerArrow(timeRulerImage("arrow_right_white"), x, x, getBounds().height, rect);
    }
}

KTColor* OVEditorHorizRulerView::getTimeMarkerFontColor()
{
    OVAppearance* appearance = OVAppearance::si();
    // Bar numbers and seconds use this method too, so a change here recolours all three kinds of
    // text.
    return appearance && appearance->getGreenLineColor() ? appearance->getGreenLineColor() : QVEditorHorizRulerView::getTimeMarkerFontColor();
}

KTColor* OVEditorHorizRulerView::getBarFontColor() { return getTimeMarkerFontColor(); }

KTColor* OVEditorHorizRulerView::getSecondsFontColor() { return getTimeMarkerFontColor(); }

KTColor* OVEditorHorizRulerView::getSignatureFontColor()
{
    OVAppearance* appearance = OVAppearance::si();
    return appearance && appearance->getBackgroundLineColor() ? appearance->getBackgroundLineColor()
                                                              : QVEditorHorizRulerView::getSignatureFontColor();
}

KTFont* OVEditorHorizRulerView::getBarFont()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getUserFont() : QVEditorHorizRulerView::getBarFont();
}

//==============================================================================
// Snapping

float OVEditorHorizRulerView::quantizeLocatorBeat(float beat)
{
    OVEditorView* editor = editorView();
    // 3072 quanta make one beat, so 768 gives a grid of 0.25; without an editor the grid is a
    // whole beat.
    const float grid = float(editor ? editor->getDisplayGridQuanta() : 3072) / 3072.0f;
    // A grid of zero or less leaves the beat as it is and keeps the division below from dividing
    // by zero.
    if (!(grid > 0))
        return beat;
    // Adding 0.49 and cutting to an integer rounds to the nearest grid line, with an exact half
    // going down. On a grid of 0.25, beat 1.13 becomes 1.25, while 1.125 becomes 1.0.
    return grid * float(int(beat / grid + 0.49f));
}

// Snapping happens in beats because the grid is musical, so the time is converted through the time
// track first. An empty result means there is no arrangement or time track, and the setters then
// leave the mapping alone.
std::optional<double> OVEditorHorizRulerView::snappedBeat(double seconds)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return std::nullopt;
    return quantizeLocatorBeat(float(timeTrack->getBeatForSongTime(seconds)));
}

// A negative step keeps the marker before the cycle's end, a positive one keeps it after the
// cycle's start.
std::optional<double> OVEditorHorizRulerView::cycleSongTimeForMarker(double seconds, int step, OVKeyMapping* mapping)
{
    std::optional<double> snapped = snappedBeat(seconds);
    if (!snapped)
        return std::nullopt;
    double beat = *snapped;
    // No null tests are needed here: snappedBeat gave a value, so the arrangement and its time
    // track exist.
    QVTimeTrack* timeTrack = getArrangement()->getTimeTrack();
    if (step < 0) {
        const double end = timeTrack->getBeatForSongTime(mapping->getCycleEndSongTime());
        // Moves back by whole beats, so the position within the beat is kept: with the end at beat
        // 8, a snapped 9.5 becomes 8.5 and then 7.5. The tolerance makes a beat that equals the
        // end but for rounding count as having reached it.
        while (beat >= end - 1e-9)
            beat -= 1;
    } else {
        const double start = timeTrack->getBeatForSongTime(mapping->getCycleStartSongTime());
        // The mirror case: with the start at beat 4, a snapped 4 moves on to 5, so the cycle does
        // not become empty.
        while (beat <= start + 1e-9)
            beat += 1;
    }
    return timeTrack->getSongTimeForBeat(beat);
}

void OVEditorHorizRulerView::setArrangementPlayRangeStartPos(double seconds)
{
    if (!getArrangement())
        return;
    if (OVKeyMapping* mapping = keyMapping()) {
        // The mapping's present end is the limit, so the end must already hold a meaningful value
        // when the start is set.
        const std::optional<double> songTime = cycleSongTimeForMarker(seconds, -1, mapping);
        if (!songTime)
            return;
        mapping->setCycleStartSongTime(*songTime);
    }
    setNeedsDisplay();
}

void OVEditorHorizRulerView::setArrangementPlayRangeEndPos(double seconds)
{
    if (!getArrangement())
        return;
    if (OVKeyMapping* mapping = keyMapping()) {
        const std::optional<double> songTime = cycleSongTimeForMarker(seconds, +1, mapping);
        if (!songTime)
            return;
        mapping->setCycleEndSongTime(*songTime);
    }
    setNeedsDisplay();
}

void OVEditorHorizRulerView::setStartSongTime(double seconds)
{
    if (!getArrangement())
        return;
    if (OVKeyMapping* mapping = keyMapping()) {
        // The start marker is limited only by the cycle's end; it may lie before the cycle's
        // start.
        const std::optional<double> songTime = cycleSongTimeForMarker(seconds, -1, mapping);
        if (!songTime)
            return;
        mapping->setStartSongTime(*songTime);
        if (OVEditorView* editor = editorView())
            editor->setArrangementCurrentPos(float(mapping->getStartSongTime()));
    }
    setNeedsDisplay();
}

//==============================================================================
// Handles

_KTRect OVEditorHorizRulerView::getStartSongTimeRect()
{
    OVKeyMapping* mapping = keyMapping();
    if (!mapping)
        return KTZeroRect;
    // The handle is a square of 10 beginning at the marker and extending to the right, where the
    // arrow is drawn. Without a mapping the rectangle is zero.
    return KTMakeRect(getXCoordForSongTime(mapping->getStartSongTime()), getBounds().height - kTimeRulerHandleSize, kTimeRulerHandleSize, kTimeRulerHandleSize);
}

_KTRect OVEditorHorizRulerView::getMoveCycleRect()
{
    OVKeyMapping* mapping = keyMapping();
    if (!mapping)
        return KTZeroRect;
    const float startX = getXCoordForSongTime(mapping->getCycleStartSongTime());
    const float endX = getXCoordForSongTime(mapping->getCycleEndSongTime());
    // The handle is 10 high, a little more than the 8 of the painted bar. Its edges come from the
    // mapping's cycle, while drawRect takes the bar's from the arrangement's play range.
    return KTMakeRect(startX, getBounds().height - kTimeRulerHandleSize, endX - startX, kTimeRulerHandleSize);
}

// Runs its own event loop until the button is released or no event comes, and discards events
// other than moves. The mapping is used without a test, so the caller must have made sure that
// there is one.
void OVEditorHorizRulerView::trackHandleDrag(KTEvent* event, bool startMarker)
{
    OVKeyMapping* mapping = keyMapping();
    const double downTime = getSongTimeForXCoord(transformPointFromScreen(event->getMouseLocation()).x);
    const double origin = startMarker ? mapping->getStartSongTime() : mapping->getCycleStartSongTime();
    // The length is taken once at the press, so snapping of the two ends during the drag does not
    // gradually change it.
    const double length = mapping->getCycleEndSongTime() - mapping->getCycleStartSongTime();
    for (KTEvent* next = getNextEvent(); next; next = getNextEvent()) {
        if (next->getEventType() == KTMouseUpEvent)
            break;
        if (next->getEventType() != KTMouseMovedEvent)
            continue;
        // Each position is reckoned from the press and not from the previous move, so rounding
        // does not add up. With an origin of 4 s and a press at 4.3 s, a pointer at 5.3 s gives 5
        // s, and the marker does not jump to the pointer.
        const double t = getSongTimeForXCoord(transformPointFromScreen(next->getMouseLocation()).x) - downTime + origin;
        if (startMarker) {
            setStartSongTime(t);
        } else {
            setArrangementPlayRangeStartPos(t);
            setArrangementPlayRangeEndPos(t + length);
        }
        // The loop keeps control between moves, so the redraw requested by the setters is carried
        // out here.
        displayIfNeeded();
    }
}

bool OVEditorHorizRulerView::handleEvent(KTEvent* event)
{
    // The mapping test guards both handle rectangles and trackHandleDrag; without a mapping the
    // press goes to the base class.
    if (event && event->getEventType() == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton && keyMapping()) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        // Holds a reference for the length of the drag, as the nested event loop may handle work
        // that would otherwise let the view go.
        KTRef<OVEditorHorizRulerView> keep = KTRef<OVEditorHorizRulerView>::retain(this);
        // The start marker lies over the cycle bar and wins where they meet.
        if (KTPointInRect(point, getStartSongTimeRect())) {
            trackHandleDrag(event, true);
            return true;
        }
        if (KTPointInRect(point, getMoveCycleRect())) {
            trackHandleDrag(event, false);
            return true;
        }
    }
    return QVEditorHorizRulerView::handleEvent(event);
}

intptr_t OVEditorHorizRulerView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Names KTView and not the direct base class, so a version in QVEditorHorizRulerView would be
    // passed over.
    return KTView::invokeMethodWithArguments(selector, arguments);
}
