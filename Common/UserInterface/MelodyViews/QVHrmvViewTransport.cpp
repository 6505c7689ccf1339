// The melody view's transport, play-range, marker and global-setting
// commands, and the scrolling operations behind them that the application,
// the time ruler and the editors call directly.
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {



// The marker number of "QVScrollToMarker<n>Action"; -1 when the name has no
// whole number between the prefix and the suffix (names also come from
// action scripts).
int markerNumberOfName(KTString* name)
{
    constexpr const char* kPrefix = "QVScrollToMarker";
    constexpr const char* kSuffix = "Action";
    const char* text = name->getCString();
    const size_t length = std::strlen(text), prefix = std::strlen(kPrefix), suffix = std::strlen(kSuffix);
    // The length test comes first, so the suffix pointer cannot fall before the text and at least
    // one character is left for the number. "QVScrollToMarkerAction" is exactly 16 + 6 characters
    // long and gives -1.
    if (length <= prefix + suffix || std::strncmp(text, kPrefix, prefix) != 0 || std::strcmp(text + length - suffix, kSuffix) != 0)
        return -1;
    const char* first = text + prefix;
    const char* last = text + length - suffix;
    int number = -1;
    // from_chars takes no leading blank or plus sign and reports overflow as an error. The test
    // that it stopped at the suffix turns down names with other characters after the digits: "3"
    // gives 3, "3x" gives -1.
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last ? number : -1;
}

// A missing action, dictionary or key, or a value that is no number, reads as 0. Callers rely on
// that default: "value" 0 becomes the ratio 1, and "channel" 0 the track at index 0.
float valueOf(KTAction* action, const char* key)
{
    KTDictionary* info = action ? action->getUserInfo() : nullptr;
    auto* number = info ? dynamic_cast<KTNumber*>(info->getObjectForKey(KTString::createWithCString(key))) : nullptr;
    return number ? number->getFloatValue() : 0;
}

} // namespace

// Null when there is no horizontal ruler or it is of another class, so callers test the result
// before using it.
QVHrmvHorizRulerView* QVHrmvView::getTimeRuler() { return dynamic_cast<QVHrmvHorizRulerView*>(getHorizontalRulerView()); }

void QVHrmvView::redisplayRulers(bool both)
{
    // The list may hold null for a ruler that is absent or not asked for; the test in the loop
    // skips it. displayIfNeeded follows the marking so that the rulers are drawn now and do not
    // lag behind the scrolled content.
    for (KTRulerView* ruler : {getHorizontalRulerView(), both ? getVerticalRulerView() : nullptr})
        if (ruler) {
            ruler->setNeedsDisplay();
            ruler->displayIfNeeded();
        }
}

//==============================================================================
// Dispatch

bool QVHrmvView::handleTransportCommand(KTString* name, KTAction* action)
{
    // The result tells whether the name belongs to this group, not whether anything happened: a
    // known command without an arrangement or with a bad index still returns true. Only a name
    // that no branch matches returns false.
    if (QVIsNamed(name, "QVShowPlayPositionAction"))
        updateAndDisplayPositionMarker();
    else if (QVIsNamed(name, "QVPlaySelectionAction"))
        playSelectionRange();
    else if (QVIsNamed(name, "QVPlayOriginalAction"))
        playOriginalSound();
    else if (QVIsNamed(name, "QVPlayDetectedPitchAction")) {
        // Outside both melody definition modes the command counts as handled but plays nothing.
        if (_isInAdvancedMelodyDefinitionMode || isInSimpleMelodyDefinitionMode())
            playDetectedPitch();
    } else if (QVIsNamed(name, "KTZoomToViewSize"))
        zoomToViewSize();
    else if (QVIsNamed(name, "QVScrollToCurrentPositionAction"))
        scrollToTimeIfNeeded((getExpectedPositionMarkerCoord() - getContentAnchor().x) / _pixPerSecond, QVScrollToCenter);
    else if (QVIsNamed(name, "QVScrollToRightLocatorAction")) {
        if (QVArrangement* arrangement = getArrangement())
            scrollToTime(arrangement->getArrangementPlayRangeEndPos(), QVScrollToRight);
    } else if (QVIsNamed(name, "QVScrollToLeftLocatorAction ")) {
        if (QVArrangement* arrangement = getArrangement())
            scrollToTime(arrangement->getArrangementPlayRangeStartPos(), QVScrollToLeft);
    } else if (QVIsNamed(name, "QVSetPlayRangeStartToCurrentPositionAction"))
        setPlayRangeEdgeToCurrentPosition(false);
    else if (QVIsNamed(name, "QVSetPlayRangeEndToCurrentPositionAction"))
        setPlayRangeEdgeToCurrentPosition(true);
    else if (QVIsNamed(name, "QVSetLocatorsToEncloseSelectionQuantizedAction"))
        setPlayRangeWithBeatSnap(true);
    else if (QVIsNamed(name, "QVSetLocatorsToEncloseSelectionExactAction"))
        setPlayRangeWithBeatSnap(false);
    else if (QVIsNamed(name, "QVCreateMarkerAction"))
        createMarker();
    else if (QVIsNamed(name, "QVDeleteMarkerAction") || QVIsNamed(name, "QVZoomToMarkerAction")) {
        QVArrangement* arrangement = getArrangement();
        QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
        KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
        // The sender's tag is a zero-based index into the marker list, whereas the numbered scroll
        // commands further down count from 1. It is checked against the list's count before the
        // marker is fetched.
        const int index = action->getSenderTag();
        if (!markers || index < 0 || index >= markers->getCount())
            return true;
        auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(index));
        if (QVIsNamed(name, "QVZoomToMarkerAction")) {
            zoomToMarker(marker);
            return true;
        }
        // The marker was borrowed from the list, so nothing may use it after this call; what
        // follows needs just the time track and the ruler.
        timeTrack->removeTimeMarker(marker);
        if (KTRulerView* ruler = getHorizontalRulerView())
            ruler->setNeedsDisplay();
        if (KTUndoManager* manager = timeTrack->getUndoManager())
            manager->registerActionName(KTLocale::getUserLocalizedCString("Delete Marker", "Melody"));
    } else if (QVIsNamed(name, "QVScrollToMarkerAction")) {
        QVArrangement* arrangement = getArrangement();
        QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
        // No range test here: the index goes to the time track, and a null result just leaves the
        // view where it is.
        if (QVTimeMarker* marker = timeTrack ? timeTrack->getMarkerAtIndex(action->getSenderTag()) : nullptr)
            scrollToMarker(marker);
    } else if (QVIsNamed(name, "QVScrollToNextMarkerAction") || QVIsNamed(name, "QVScrollToPreviousMarkerAction")) {
        // The ruler chooses the neighbouring marker. It may return none, which scrollToMarker
        // ignores.
        if (QVHrmvHorizRulerView* ruler = getTimeRuler())
            scrollToMarker(QVIsNamed(name, "QVScrollToNextMarkerAction") ? ruler->getNextTimeMarker() : ruler->getPreviousTimeMarker());
    } else if (name->hasPrefix(KTSTR("QVScrollToMarker"))) {
        // This prefix test has to stay behind the exact comparison with "QVScrollToMarkerAction",
        // which begins with the same prefix. Tested earlier, it would catch that name, find no
        // number in it and do nothing.
        const int number = markerNumberOfName(name);
        // Numbers in names start at 1, so "QVScrollToMarker3Action" goes to index 2. Zero,
        // negative and malformed numbers are swallowed without scrolling.
        if (number >= 1)
            scrollToMarkerAtIndex(number - 1);
    } else {
        return false;
    }
    return true;
}

bool QVHrmvView::handleSettingCommand(KTString* name, KTAction* action)
{
    struct Setting {
        const char* name;
        const char* undoName;
    };
    // The names also steer the code below, which looks for "QVReset", "Track", "Pitch" and
    // "Formant" in them. A new row has to fit those tests: a name without "Track", "Pitch" or
    // "Formant" ends up in the tempo branches.
    static constexpr Setting settings[] = {
        {"QVChangeTrackPitchAction", "Track Pitch change"},
        {"QVChangeTrackFormantAction", "Track Formant change"},
        {"QVChangeGlobalPitchAction", "Global Pitch change"},
        {"QVChangeGlobalFormantAction", "Global Formant change"},
        {"QVChangeGlobalTempoAction", "Global Tempo change"},
        {"QVResetTrackPitchAction", "Track Pitch reset"},
        {"QVResetTrackFormantAction", "Track Formant reset"},
        {"QVResetGlobalPitchAction", "Global Pitch reset"},
        {"QVResetGlobalFormantAction", "Global Formant reset"},
        {"QVResetGlobalTempoAction", "Global Tempo reset"},
    };
    const Setting* setting = nullptr;
    // The loop runs on after a match, which does no harm while the names in the table are unique.
    for (const Setting& candidate : settings)
        if (QVIsNamed(name, candidate.name))
            setting = &candidate;
    if (!setting)
        return false;
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return true;
    // Pitch and formant commands read this as semitones: 12 gives the ratio 2, -12 gives 0.5 and 0
    // gives 1. The tempo command passes the number on without that conversion.
    const float value = valueOf(action, "value");
    // Semitones to a frequency ratio.
    const float ratio = float(std::pow(2.0, double(value) / 12.0));
    // Compares the seven characters of "QVReset". A reset ignores the value sent with the action
    // and sets the neutral factor 1.
    const bool reset = std::strncmp(setting->name, "QVReset", 7) == 0;
    // "Track" has to be tested before "Pitch" and "Formant", because the track and the global
    // names both contain those words.
    if (std::strstr(setting->name, "Track")) {
        // The conversion to int drops the fraction, so channel 2.9 means track 2. A track that
        // does not exist, or has no melody, ends the command with no change, undo name or
        // notification.
        QVTrack* track = arrangement->getTrackAtIndex(int(valueOf(action, "channel")));
        QVMelody* melody = track ? track->getMelody() : nullptr;
        if (!melody)
            return true;
        if (std::strstr(setting->name, "Pitch"))
            melody->setPitchRatio(reset ? 1 : ratio);
        else
            melody->setFormantRatio(reset ? 1 : ratio);
    } else if (std::strstr(setting->name, "Pitch")) {
        arrangement->setArrangementPitch(reset ? 1 : ratio);
        arrangement->arrangementPitchEditingFinished();
    } else if (std::strstr(setting->name, "Formant")) {
        arrangement->setArrangementFormant(reset ? 1 : ratio);
    } else if (reset) {
        arrangement->setArrangementPlayTempo(1.0);
        arrangement->arrangementPlayTempoEditingFinished();
    } else {
        arrangement->setArrangementPlayTempo(value);
    }
    // Reached only when one of the branches above has called a setter, since the cases without
    // arrangement or melody have returned by now.
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString(setting->undoName, "Melody"), false);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVChangesMadeByRemoteControlNotification"), this, nullptr, KTPostNow);
    return true;
}

//==============================================================================
// Playing

void QVHrmvView::playSelectionRange()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (!application)
        return;
    // The command works as a toggle: while the transport runs, it stops it and leaves the
    // temporary range alone.
    if (application->isPlaying()) {
        application->stop();
        return;
    }
    double start = 0, end = 0;
    // Both times stay 0 without a current melody. The test below then fails and playback starts
    // without a temporary range.
    if (QVMelody* melody = getCurrentMelody())
        melody->getTimeRangeForSelectedNotes(&start, &end);
    // A selection has to span at least 0.0001 seconds to count. With start and end both at 2.0 no
    // range is set; from 2.0 to 2.5 just that half second is.
    if (end >= start + 0.0001)
        application->setTemporaryPlayRange(start, end);
    application->play();
}

// Both only stop a running transport; otherwise they set the application's
// temporary mode and play the selection in it.
void QVHrmvView::playOriginalSound()
{
    if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication(); application && !application->isPlaying())
        application->setTemporaryPlayOriginal(true);
    // Has to come after the mode is set, because playback starts inside this call. With a running
    // transport the mode was left alone and the call just stops it.
    playSelectionRange();
}

void QVHrmvView::playDetectedPitch()
{
    if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication(); application && !application->isPlaying())
        application->setTemporaryPlayDetectedPitch(true);
    playSelectionRange();
}

//==============================================================================
// Play range

void QVHrmvView::setPlayRangeEdgeToCurrentPosition(bool end)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return;
    const double position = currentPosition();
    if (!end) {
        // The raw position is stored first, because the snap that follows takes no position of its
        // own and works on the stored edge.
        arrangement->setArrangementPlayRangeStartPos(position);
        arrangement->snapArrangementPlayRangeStartPos(getCurrentQuantizeQuanta());
    } else {
        arrangement->setArrangementPlayRangeEndPos(position);
        arrangement->snapArrangementPlayRangeEndPos(getCurrentQuantizeQuanta());
        QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
        // Moving the end while cycling restarts playback from the range's start. The order
        // matters: stop, place the position, then play from there. Moving the start edge leaves
        // the transport alone.
        if (application && KTAudioTimeManager::getTimeManager()->getCycleMode() == 1 && application->isPlaying()) {
            application->stop();
            arrangement->setArrangementCurrentPos(arrangement->getArrangementPlayRangeStartPos());
            application->play();
        }
    }
    if (KTRulerView* ruler = getHorizontalRulerView()) {
        ruler->setNeedsDisplay();
        ruler->displayIfNeeded();
    }
}

void QVHrmvView::setPlayRangeWithBeatSnap(bool snap)
{
    QVMelody* melody = getCurrentMelody();
    QVArrangement* arrangement = getArrangement();
    // A current melody is required even for the exact variant and for the fallback to the whole
    // sound, because the selection is read from it first.
    if (!melody || !arrangement)
        return;
    double start = 0, end = 0;
    melody->getTimeRangeForSelectedNotes(&start, &end);
    // No selection, or one shorter than 0.0001 seconds, falls back to the extent of the
    // arrangement's sound: 0 and 0 is replaced, 1.0 to 3.5 is kept.
    if (start + 0.0001 > end) {
        start = arrangement->getArrangementSoundStart(false);
        end = arrangement->getArrangementSoundEnd();
    }
    // The last argument is the snapping grid; the exact command passes 0 in its place.
    arrangement->setArrangementPlayRange(start, end, true, snap ? getCurrentQuantizeQuanta() : 0);
}

//==============================================================================
// Markers

void QVHrmvView::createMarker()
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return;
    const double start = arrangement->getArrangementPlayRangeStartPos();
    const double end = arrangement->getArrangementPlayRangeEndPos();
    // Asked before the marker is made, so a refused range leaves no object, selection or undo name
    // behind.
    if (!timeTrack->canAddMarkerWithStartAndEndTime(start, end))
        return;
    // adopt takes over the reference that KTNewObject returns. It keeps the marker alive to the
    // end of this method, which still uses it after handing it to the time track.
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    marker->setTitle(KTLocale::getUserLocalizedCString("Marker", "Melody"));
    marker->setBase(QVTimeMarkerBaseQuanta);
    // The base chosen above is quanta, so the play range's edges are converted from time, here
    // with a grid of 1.
    marker->setStartQuanta(timeTrack->getQuantaForTime(start, 1, nullptr));
    marker->setEndQuanta(timeTrack->getQuantaForTime(end, 1, nullptr));
    timeTrack->addTimeMarker(marker.get());
    // Selects the marker in the ruler and brings it into view before its title is opened for
    // editing there.
    scrollToMarker(marker.get());
    if (QVHrmvHorizRulerView* ruler = getTimeRuler())
        ruler->startEditingMarkerTitle(marker.get());
    if (KTUndoManager* manager = timeTrack->getUndoManager())
        manager->registerActionName(KTLocale::getUserLocalizedCString("Create Marker", "Melody"));
}

void QVHrmvView::zoomToMarker(QVTimeMarker* marker)
{
    if (!marker)
        return;
    if (QVHrmvHorizRulerView* ruler = getTimeRuler())
        ruler->setSelectedTimeMarker(marker);
    const _KTRect visible = getVisibleRect();
    const float w = float(_pixPerSecond * (marker->getEndTime() - marker->getStartTime()));
    // A tenth of the marker's width is left free on either side. At 50 pixels per second a marker
    // of 4 seconds is 200 wide; the rectangle starts 20 before it and is 240 wide. The visible y
    // and height are passed unchanged.
    const float m = 0.1f * w;
    const float xs = float(getContentAnchor().x + _pixPerSecond * marker->getStartTime());
    _zoomToRect(KTMakeRect(xs - std::floor(m), visible.y, w + std::floor(2 * m), visible.height), false);
}

void QVHrmvView::scrollToMarker(QVTimeMarker* marker)
{
    if (!marker)
        return;
    if (QVHrmvHorizRulerView* ruler = getTimeRuler())
        ruler->setSelectedTimeMarker(marker);
    const _KTRect visible = getVisibleRect();
    const float xs = float(getContentAnchor().x + _pixPerSecond * marker->getStartTime());
    const float xe = float(getContentAnchor().x + _pixPerSecond * marker->getEndTime());
    // The marker is selected in any case, but the view moves only if it does not show the marker
    // completely. With x 100 and width 400, a marker from 150 to 450 stays put, while one from 450
    // to 520 is scrolled to the left.
    if (xs > visible.x && visible.x + visible.width - 1 > xe)
        return;
    scrollToTime(marker->getStartTime(), QVScrollToLeft);
}

void QVHrmvView::scrollToMarkerAtIndex(int index)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    // An index outside the list is ignored, so a command for marker 9 does nothing when there are
    // three.
    if (markers && index >= 0 && index < markers->getCount())
        scrollToMarker(static_cast<QVTimeMarker*>(markers->getObjectAtIndex(index)));
}

//==============================================================================
// Zoom and centring

void QVHrmvView::zoomToViewSize()
{
    const _KTRect visible = getVisibleRect();
    const _KTRect content = getRepresentationsRect();
    // Nothing shown has no size to fit.
    if (!(content.width > 0) || !(content.height > 0))
        return;
    // The factors are relative to the present scale: content 400 wide in a view 800 wide is zoomed
    // by 2. Width and height get separate factors, so the proportions may change.
    _doZoom(visible.width / content.width, visible.height / content.height, 3);
    // The rectangle is fetched again because the one read above was measured before the zoom.
    scrollRectToVisible(getRepresentationsRect());
}

void QVHrmvView::scrollNoteToCenter(QVMelodyNote* note)
{
    if (!note || !_hitSubrepTypes || _hitSubrepTypes->getCount() == 0)
        return;
    TZDisplayRep* melodyRep = getRepresentationForItem(note->containingMelody());
    // A note can have several sub-representations; the first hit type picks the one to centre on.
    TZDisplayRep* rep =
        melodyRep ? melodyRep->getSubRepresentationForItem(note, static_cast<KTNumber*>(_hitSubrepTypes->getObjectAtIndex(0))) : nullptr;
    if (!rep)
        return;
    const _KTRect visible = getVisibleRect();
    const _KTRect target = rep->getAppearanceRect();
    // Asks for a rectangle as large as the visible one with the note at its middle. A note centred
    // at x 500 in a view 300 wide gives 350 to 650.
    scrollRectToVisible(KTMakeRect(target.x + target.width / 2 - visible.width / 2, target.y + target.height / 2 - visible.height / 2,
        visible.width, visible.height));
    setNeedsDisplay();
    redisplayRulers(true);
}

void QVHrmvView::scrollSongTimeToCenterIfInvisible(double seconds)
{
    const float x = float(_pixPerSecond * seconds + getContentAnchor().x);
    const _KTRect visible = getVisibleRect();
    // Both edges count as visible, the right one being the last pixel. A time already in view
    // causes no scrolling and no redraw.
    if (visible.x <= x && x <= visible.x + visible.width - 1)
        return;
    scrollRectToVisible(KTMakeRect(x - visible.width / 2, visible.y, visible.width, visible.height));
    setNeedsDisplay();
    redisplayRulers(true);
}

void QVHrmvView::setAllMelodiesPlayAlgorithm(int algorithm)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return;
    // Algorithm 9 is carried out here as an edit of the current melody alone; it does not reach
    // the loop over the melodies.
    if (algorithm == 9) {
        if (QVMelody* melody = getCurrentMelody())
            melody->moveAllNotesToAveragePosition();
        return;
    }
    QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getPlayAlgorithmParamsForOldAlgorithm(algorithm);
    if (!params)
        return;
    params->setPlayAlgorithmState(2);
    // With no list the index starts at -1 and the loop does not run. The same parameter object is
    // passed to each melody, so its state has to be set before this point.
    KTList* melodies = arrangement->getNonEmptyMelodies();
    for (int i = melodies ? melodies->getCount() - 1 : -1; i >= 0; --i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->setPlayAlgorithm(params, nullptr);
}
