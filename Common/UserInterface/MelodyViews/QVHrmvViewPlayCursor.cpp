// The song position as a one-pixel line over the melody view. While the
// transport plays, a timer moves it and scrolls the view page by page or
// smoothly. The line is drawn straight into the window over saved pixels of
// its column, so moving it costs two one-pixel columns, not a redraw.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>
#include <cmath>

namespace {

// Stands for a line that has no place yet. The number is small enough for a float to hold exactly,
// so comparing with == is reliable.
constexpr float kNoMarker = 999998;
// The marker moves at most once per pixel, per audio buffer and per 50 ms.
constexpr double kShortestInterval = 0.05;

// Less than a whole pixel counts as nothing, so a column cut down to a width of 0.5 is neither
// saved nor drawn.
bool hasArea(_KTRect r) { return r.width >= 1 && r.height >= 1; }


// The application is asked first; the time manager answers only where there is no application.
bool transportPlays()
{
    if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication())
        return application->isPlaying();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    return manager && manager->isPlaying();
}

// Registering, unregistering and the comparison in handleMelodyViewNotification depend on the same
// spelling.
KTString* startPlayingName() { return KTSTR("KTAudioTimeManagerDidStartPlayingNotification"); }
KTString* stopPlayingName() { return KTSTR("KTAudioTimeManagerDidStopPlayingNotification"); }

} // namespace

// The panel is opened by a one-shot timer a second later, so the call that asks for it, the cursor
// timer's own, can return first.
void QVHrmvViewOpenPreferencesFunc(void*)
{
    if (KTApplication* application = KTApplication::getApplication())
        KTTimer::createWithAction(KTSTR("KTOpenPreferencesPanel"), application, 1.0, false);
}

//==============================================================================
// The timer

double QVHrmvView::getMinimumCursorTimerInterval()
{
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    if (!device)
        return 0;
    const double rate = device->getSampleRate();
    // The length of one audio buffer in seconds: 4096 frames at 44100 Hz last about 0.093. A
    // result of 0, without a device or rate, never wins when the interval is chosen.
    return rate > 0 ? device->getBufferSize() / rate : 0;
}

// Resets how the view follows the line in any case, but starts a timer only for the front view.
void QVHrmvView::_startPlayCursor()
{
    _followFactor = 0;
    _followingDisabled = false;
    if (!_isFrontView)
        return;
    // Begins with the time the line needs for one pixel. At 10 pixels per second that is 0.1
    // seconds and is kept; at 100 it is 0.01 and is raised to 0.05. A scale of zero uses the
    // shortest interval instead of dividing.
    double interval = _pixPerSecond > 0 ? 1.0 / _pixPerSecond : kShortestInterval;
    interval = std::max({interval, kShortestInterval, getMinimumCursorTimerInterval()});
    // A timer from an earlier start must go first, or it would keep firing beside the new one.
    _stopPlayCursor();
    _playCursorInterval = interval;
    KTAssign(_playCursorTimer, KTTimer::createWithAction(KTSTR("QVShowPlayPositionAction"), this, interval, true));
}

// Tells whether a timer was running. Calling it again does no harm and returns false.
bool QVHrmvView::_stopPlayCursor()
{
    if (!_playCursorTimer)
        return false;
    _playCursorTimer->invalidate();
    KTReleaseAndClear(_playCursorTimer);
    return true;
}

// Does the work of a timer tick: it ends playback once the play range is over, then moves the line
// to the current position.
void QVHrmvView::updateAndDisplayPositionMarker()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    // The audio thread only raises the flags; stopping happens here.
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager && manager->hasReachedPlayRangeStop() && manager->isPlaying()) {
        // Read before stopping, which may clear the flag.
        const bool underrun = manager->hasBufferUnderrun();
        if (application)
            application->stop();
        else
            manager->stop();
        if (underrun && !(application && application->isExporting())) {
            KTApplication* shell = KTApplication::getApplication();
            const int choice = shell ? shell->runAlertPanel(nullptr,
                                   KTLocale::getUserLocalizedCString(
                                       "A buffer underun occured. Please increase the buffer size to avoid underruns.", "Melody"),
                                   KTLocale::getUserLocalizedCString("OK", "Melody"),
                                   KTLocale::getUserLocalizedCString("Open Preferences", "Melody"), nullptr, KTAlertDefaultAnswer)
                                     : 0;
            // Any other answer, including the 0 used when there is no application object to ask,
            // leaves the preferences closed.
            if (choice == 1)
                QVHrmvViewOpenPreferencesFunc(nullptr);
        }
    }
    // During an export the line stays where it is.
    if (application && application->isExporting())
        return;
    if (_showsPositionMarker)
        displayPositionMarker(_positionMarkerCoord, getExpectedPositionMarkerCoord());
}

// With the content starting at x 10, a position of 2.345 seconds and 100 pixels per second, the
// result is 244.5 cut to 244. Asking also has an effect: a position beyond the displayed duration
// lengthens it, so the line has a place to go.
float QVHrmvView::getExpectedPositionMarkerCoord()
{
    const double position = currentPosition();
    if (_minimalDisplayedDuration < position)
        setMinimalDisplayedDuration(float(position));
    // Whole pixels, toward zero, as the marker is drawn.
    return float(int64_t(getContentAnchor().x + position * _pixPerSecond));
}

//==============================================================================
// Moving the line

_KTRect QVHrmvView::_getRectForPositionMarkerAtCoord(float x)
{
    // Covers the full height of the view; callers cut it to the visible part.
    const _KTRect bounds = getBounds();
    return KTMakeRect(x, bounds.y, 1, bounds.height);
}

// Both parts are needed. Setting the rectangle to zero is enough to declare the saved pixels
// stale, even while the image is still there.
bool QVHrmvView::_hasCachedRectForPositionMarker() const { return !KTIsZeroRect(_positionMarkerRect) && _positionMarkerBackground; }

// Erases the line at oldX, scrolls if the view follows, then saves and draws the column at newX.
// Passing kNoMarker as newX just erases. An unchanged coordinate returns at once, so the line must
// have moved a whole pixel to cost anything.
void QVHrmvView::displayPositionMarker(float oldX, float newX)
{
    if (oldX == newX || KTView::hasSavedRect())
        return;
    // Outside a window (the editor's tab hidden) there are no pixels to
    // change: the line goes where it is due when the view is drawn again.
    if (!getRootView()) {
        _positionMarkerCoord = newX;
        _positionMarkerRect = KTZeroRect;
        return;
    }
    _KTRect visible = getVisibleRect();
    lockFocus();
    // A failure while drawing is held back until the focus has been unlocked, then raised again.
    KTException* failure = KTCatchException([&] {
        if (oldX != kNoMarker) {
            const _KTRect column = KTIntersectionRect(_getRectForPositionMarkerAtCoord(oldX), visible);
            if (hasArea(column)) {
                if (!KTIsZeroRect(_positionMarkerRect)) {
                    _restoreRectForPositionMarker();
                } else {
                    // Redrawn without the line it is erasing.
                    const bool shows = _showsPositionMarker;
                    // With the flag on, didDrawRepresentationsInRect would put the line straight
                    // back.
                    _showsPositionMarker = false;
                    drawRectBehindCursor(column);
                    _showsPositionMarker = shows;
                }
            }
        }
        // Set before following, because a scroll may redraw the view, and that draws the line at
        // this coordinate.
        _positionMarkerCoord = newX;
        if (newX == kNoMarker)
            return;
        if (!_followingDisabled)
            followPositionMarker(newX, &visible);
        // Tested against the visible area as following left it, which may differ from the one used
        // for erasing.
        if (hasArea(KTIntersectionRect(_getRectForPositionMarkerAtCoord(newX), visible))) {
            // The pixels must be saved before the line is drawn, or it would be part of them and
            // could not be erased.
            _cacheRectForPositionMarkerAtCoord(newX);
            _drawPositionMarkerAtCoord(newX);
        }
    });
    unlockFocus();
    if (failure)
        failure->raise();
}

// Scrolls when the line needs it and then updates the caller's visible rectangle. It is entered
// with the focus locked and returns with it locked, also after a scroll.
void QVHrmvView::followPositionMarker(float x, _KTRect* visible)
{
    if (!visibleRectShouldFollowPositionMarker()) {
        _followFactor = 0;
        return;
    }
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    const _KTRect v = *visible;
    const float last = v.x + v.width - 1;
    _KTPoint target = clip ? clip->getDocumentViewOffset() : KTMakePoint(0, 0);
    bool scrolls = false;
    // In mode 1 the factor is where the line is held across the view. It starts at 0.95 near the
    // right edge and falls by 0.01 a call to 0.5, so the line glides to the middle while the
    // content runs past. A line left of the view starts at 0.5. Zero means the line still moves
    // through a view at rest.
    if (getFollowMode() == 1) {
        if (v.x > x)
            _followFactor = 0.5f;
        if (x > last)
            _followFactor = 0.95f;
        if (x <= last) {
            if (x < last && x > v.x + (last - v.x) * 0.95f && _followFactor == 0)
                _followFactor = 0.95f;
            else if (_followFactor > 0.5f)
                _followFactor = std::max(0.5f, _followFactor - 0.01f);
        }
        if (_followFactor != 0) {
            // For a line at 1000 and 800 pixels between the first and last visible ones, a factor
            // of 0.5 gives an offset of 600.
            const float offset = std::trunc(x - (last - v.x) * _followFactor);
            // Compared as whole pixels, so a fraction in the present offset doesn't cause a
            // scroll.
            if (clip && offset != std::trunc(target.x)) {
                target.x = offset;
                scrolls = true;
            }
        }
    } else if (x > last) {
        // Turning the page leaves a quarter of it before the line: at x 900 and a width of 800 the
        // view moves to 700. A line that jumped back is put at the left edge instead.
        target = KTMakePoint(x - std::trunc(v.width * 0.25f), v.y);
        scrolls = true;
    } else if (x < v.x) {
        target = KTMakePoint(x, v.y);
        scrolls = true;
    }
    if (!scrolls || !clip)
        return;
    // The focus is given up because willScroll locks it itself. It is locked again below for the
    // new offset, and displayPositionMarker unlocks it once.
    unlockFocus();
    clip->setDocumentViewOffset(target);
    // The whole view is drawn again at the new offset; the saved column
    // would be put back at a place that has moved.
    _positionMarkerRect = KTZeroRect;
    *visible = getVisibleRect();
    lockFocus();
}

// Needs the focus locked. The line ends at height - 1, the last visible pixel.
void QVHrmvView::_drawPositionMarkerAtCoord(float x)
{
    const _KTRect v = getVisibleRect();
    if (x < v.x || x > v.x + v.width - 1)
        return;
    KTGraphicsContext* gc = getGraphicsContext();
    if (!gc)
        return;
    gc->setColor(KTColor::createWithRGBValues(0.666f, 0, 0));
    gc->setLineWidth(1);
    gc->strokeLine(x, v.y, x, v.y + v.height - 1);
}

void QVHrmvView::drawRectBehindCursor(_KTRect rect)
{
    drawOutsideDisplayPass([&] { drawRect(rect); });
}

// Drawing may take entries off the invalid list and mark the display as current although the rest
// of the view is still out of date. Both are put back afterwards, even when the drawing fails.
void QVHrmvView::drawOutsideDisplayPass(const std::function<void()>& draw)
{
    // Drawing one column must not use up what waits for the next display.
    KTRef<KTList> pending = KTRef<KTList>::retain(KTList::createWithList(_invalidRepresentations));
    const bool wasCurrent = _displayIsCurrent;
    KTException* failure = KTCatchException(draw);
    _displayIsCurrent = wasCurrent;
    // Entries are merged and not replaced, so whatever became invalid during the drawing stays in
    // the list as well.
    for (int i = 0; i < pending->getCount(); ++i)
        if (!_invalidRepresentations->containsObjectIdenticalTo(pending->getObjectAtIndex(i)))
            _invalidRepresentations->addObject(pending->getObjectAtIndex(i));
    if (failure)
        failure->raise();
}

//==============================================================================
// Saved pixels

void QVHrmvView::_cacheRectForPositionMarkerAtCoord(float x)
{
    // Expects the focus to be locked and the line not yet drawn at this place.
    const _KTRect r = KTIntersectionRect(_getRectForPositionMarkerAtCoord(x), getVisibleRect());
    // Cleared first, so each early return below leaves no saved column. The line is then erased by
    // drawing the column again.
    _positionMarkerRect = KTZeroRect;
    if (!hasArea(r))
        return;
    // The new image belongs to this method until the field takes it over; if reading the pixels
    // fails, it is released here and the failure goes no further.
    KTImage* image = KTNewObject<KTImage>();
    if (KTCatchException([&] { image->initWithFocusedViewRect(r); })) {
        image->release();
        return;
    }
    KTReleaseAndClear(_positionMarkerBackground);
    _positionMarkerBackground = image;
    _positionMarkerRect = r;
}

// Puts the saved pixels back and leaves the rectangle set, so callers must clear or replace it
// afterwards.
void QVHrmvView::_restoreRectForPositionMarker()
{
    if (KTIsZeroRect(_positionMarkerRect) || !_positionMarkerBackground)
        return;
    const _KTRect v = getVisibleRect();
    const _KTRect saved = _positionMarkerRect;
    // The saved column must cover the whole visible height. One saved from 0 to 399 serves a view
    // showing 100 to 399, but not one showing 200 to 499.
    if (v.y >= saved.y && v.y + v.height - 1 <= saved.y + saved.height - 1) {
        _positionMarkerBackground->drawAtPoint(KTMakePoint(saved.x, saved.y));
        return;
    }
    // The view moved vertically since: the pixels are stale.
    _positionMarkerRect = KTZeroRect;
    const _KTRect column = KTIntersectionRect(_getRectForPositionMarkerAtCoord(saved.x), v);
    if (!hasArea(column))
        return;
    const bool shows = _showsPositionMarker;
    _showsPositionMarker = false;
    drawRectBehindCursor(column);
    _showsPositionMarker = shows;
}

// Takes the line out while the old offset still holds, as the saved column fits only there.
// Without a window there are no pixels to restore, and forgetting the column is enough.
void QVHrmvView::willScroll(_KTPoint from, _KTPoint to)
{
    TZRepresentationView::willScroll(from, to);
    if (!_hasCachedRectForPositionMarker())
        return;
    if (!getRootView()) {
        _positionMarkerRect = KTZeroRect;
        return;
    }
    lockFocus();
    KTException* failure = KTCatchException([&] { _restoreRectForPositionMarker(); });
    // Done whether or not restoring worked, since the column is of no use after the scroll.
    _positionMarkerRect = KTZeroRect;
    unlockFocus();
    if (failure)
        failure->raise();
}

void QVHrmvView::willRemoveFromRootView()
{
    // The pixels saved under the line are the window's: shown again, the
    // view is drawn whole, the line with it.
    _positionMarkerRect = KTZeroRect;
    KTReleaseAndClear(_positionMarkerBackground);
    TZRepresentationView::willRemoveFromRootView();
}

void QVHrmvView::willDrawRepresentationsInRect(_KTRect rect)
{
    TZRepresentationView::willDrawRepresentationsInRect(rect);
    // The whole line is removed even if the area covers just part of it. Its saved pixels are
    // about to be out of date and could not be used for the remainder later.
    if (_hasCachedRectForPositionMarker() && KTIntersectsRect(_positionMarkerRect, rect)) {
        _restoreRectForPositionMarker();
        _positionMarkerRect = KTZeroRect;
    }
}

// Draws the line on top of what was just drawn, at its expected place if it had none yet. No
// pixels are saved here, so the next move erases this line by drawing its column again.
void QVHrmvView::didDrawRepresentationsInRect(_KTRect rect)
{
    TZRepresentationView::didDrawRepresentationsInRect(rect);
    if (!_showsPositionMarker)
        return;
    if (_positionMarkerCoord == kNoMarker)
        _positionMarkerCoord = getExpectedPositionMarkerCoord();
    if (KTIntersectsRect(_getRectForPositionMarkerAtCoord(_positionMarkerCoord), rect)) {
        _positionMarkerRect = KTZeroRect;
        _drawPositionMarkerAtCoord(_positionMarkerCoord);
    }
}

//==============================================================================
// Position changes without the timer

void QVHrmvView::updatePositionMarker()
{
    if (_hasCachedRectForPositionMarker()) {
        updateAndDisplayPositionMarker();
        return;
    }
    if (!_showsPositionMarker)
        return;
    const float expected = getExpectedPositionMarkerCoord();
    if (expected == _positionMarkerCoord)
        return;
    const float old = _positionMarkerCoord;
    // Both fields are set before the columns are marked, because any drawing from here on must use
    // the new place.
    _positionMarkerCoord = expected;
    _positionMarkerRect = KTZeroRect;
    const _KTRect visible = getVisibleRect();
    for (float x : {old, expected})
        if (x != kNoMarker) {
            const _KTRect column = KTIntersectionRect(_getRectForPositionMarkerAtCoord(x), visible);
            if (hasArea(column))
                setNeedsDisplayRect(column);
        }
}

// The arrangement takes the position first, as the line is placed from the current position.
void QVHrmvView::setArrangementCurrentPos(float seconds)
{
    if (QVArrangement* arrangement = getArrangement())
        arrangement->setArrangementCurrentPos(seconds);
    updatePositionMarker();
    updateInspectors(false);
}

void QVHrmvView::setShowsPositionMarker(bool show)
{
    if (show == _showsPositionMarker)
        return;
    _showsPositionMarker = show;
    if (show)
        updatePositionMarker();
    // Marked for hiding as well as showing: the next display then draws the column with or without
    // the line, according to the flag set above.
    if (_positionMarkerCoord != kNoMarker) {
        const _KTRect column = KTIntersectionRect(_getRectForPositionMarkerAtCoord(_positionMarkerCoord), getVisibleRect());
        if (hasArea(column))
            setNeedsDisplayRect(column);
    }
    if (show && !transportPlays())
        if (KTView* root = getRootView())
            root->setNeedsDisplay();
}

//==============================================================================
// Active state and the transport

void QVHrmvView::windowDidBecomeFront()
{
    registerRepresentationsAsCurrent();
    // Guards against registering twice when the window comes to the front again without another
    // view having taken over.
    if (!_observesTransport) {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->registerObserver(this, startPlayingName(), nullptr);
        center->registerObserver(this, stopPlayingName(), nullptr);
        // The keys played on a MIDI keyboard reach the front view.
        QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
        if (KTMidiQueue* queue = application ? application->getDefaultMidiInQueue() : nullptr)
            center->registerObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(), queue);
        _observesTransport = true;
    }
    // Must be set before _startPlayCursor, which starts no timer for a view that is not in front.
    _isFrontView = true;
    activatePlayedMelodies();
    setShowsPositionMarker(true);
    // If playback began earlier, no start notification will come any more, so the cursor timer is
    // started here.
    if (transportPlays() && _autosyncsPositionMarker)
        _startPlayCursor();
}

// Undoes windowDidBecomeFront when another view takes over: no more transport or MIDI
// notifications, no timer and no line.
void QVHrmvView::otherHrmvViewControllerDidBecomeCurrent(QVHrmvViewController*)
{
    if (_observesTransport) {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->unregisterObserver(this, startPlayingName(), nullptr);
        center->unregisterObserver(this, stopPlayingName(), nullptr);
        center->unregisterObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(), nullptr);
        _observesTransport = false;
    }
    _isFrontView = false;
    _stopPlayCursor();
    setShowsPositionMarker(false);
}

void QVHrmvView::transportDidStartPlaying()
{
    if (_autosyncsPositionMarker)
        _startPlayCursor();
}

void QVHrmvView::transportDidStopPlaying()
{
    // Keys released from now on are no longer recorded. What is already in the list is written by
    // the next checkMidiEventsState, which finds the transport stopped.
    _isRecordingMidiPitches = false;
    _stopPlayCursor();
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    const double time = application ? application->getCurrentDisplaySongTime() : currentPosition();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // A host that drives the transport owns the position.
    if (manager && manager->getClientMode() == 3 && manager->syncsHostTransport())
        updatePositionMarker();
    else
        setArrangementCurrentPos(float(time));
    activatePlayedMelodies();
}
