// The melody view keeps in step with the transport, its arrangement, the
// appearance, the MIDI input, the preferences and the undo manager, and sets
// its grid and snap so that the view and its time ruler redraw together.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"
#include "KTAudio/Midi/KTMidiDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Views/KTRulerView.h"

namespace {



} // namespace

// The base class gets every notification, including those handled here, and after this view has
// dealt with them.
void QVHrmvView::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (name)
        handleMelodyViewNotification(name, notification->getSender());
    TZRepresentationView::handleNotification(notification);
}

// The names are compared one after the other and the first match ends the search. Changes of scale
// count only when this view's own arrangement sent them, so another open arrangement doesn't alter
// this view. Without an arrangement those branches can't match, even for a null sender.
void QVHrmvView::handleMelodyViewNotification(KTString* name, KTObject* sender)
{
    QVArrangement* arrangement = getArrangement();
    const bool fromOwnArrangement = arrangement && sender == arrangement;

    if (name->isEqualToCString("KTAudioTimeManagerDidStartPlayingNotification")) {
        transportDidStartPlaying();
    } else if (name->isEqualToCString("KTAudioTimeManagerDidStopPlayingNotification")) {
        transportDidStopPlaying();
    } else if (fromOwnArrangement && name->isEqualToCString("ArrangementToneScaleDidChangeNotification")) {
        takeToneScaleFromArrangement();
    } else if (fromOwnArrangement && name->isEqualToCString("ArrangementTimeScaleDidTempChangeNotification")) {
        // The flag tells a temporary change, false here, from the finished one, which passes true
        // below.
        takeTimeScaleFromArrangement(false);
    } else if (fromOwnArrangement && name->isEqualToCString("ArrangementTimeScaleDidChangeNotification")) {
        takeTimeScaleFromArrangement(true);
    } else if (name->isEqualToCString("KTAppearanceDidChangeNotification")) {
        // Everything kept from the old appearance is marked stale before the redraw is requested:
        // the back image, the display state and each root representation. Leaving one out could
        // bring old colours back.
        _backImageIsValid = false;
        _displayIsCurrent = false;
        KTList* roots = getObjectRepresentations();
        // Without a list the index starts at -1 and the loop doesn't run.
        for (int i = roots ? roots->getCount() - 1 : -1; i >= 0; --i)
            static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->invalidate(-1, 2);
        _needsFullDisplay = true;
        setNeedsDisplay();
    } else if (name->isEqualTo(KTMidiQueueDidReceiveEventsNotificationFunc())) {
        drainMidiInput();
    } else if (name->isEqualToCString("QVSyncSlaveChangedNotification")) {
        updateInspectors(true);
    } else if (name->isEqualTo(KTPreferencesDidChangeNotificationFunc())) {
        // The field is a copy of the preference, so it has to be read again here to follow a
        // change.
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            _makesGroupOnTrillOrSlideSeparation = preferences->getBoolValueForKey(KTSTR("QVShouldMakeGroupOnTrillOrSlideSeparation"));
    } else if (name->isEqualToCString("QVWantsNoteGroupSelectionChangedNotification")) {
        // The strip gets the current melody before it is redrawn. The cast also covers a missing
        // view or one of another kind.
        if (auto* strip = dynamic_cast<QVScoreNoteView*>(_scoreNoteView)) {
            strip->setMelody(getCurrentMelody());
            strip->setNeedsDisplay();
        }
    } else if (name->isEqualToCString("KTUndoManagerDidPerformNotification")) {
        if (_scoreNoteView)
            _scoreNoteView->setNeedsDisplay();
    } else if (name->isEqualToCString("QVMelodyTimeRangeDidChangeNotification")) {
        _adaptSizeToContent();
    } else if (name->isEqualToCString("QVRecordingExternalTempoEnabledChangedNotification")) {
        if (KTRulerView* ruler = getHorizontalRulerView()) {
            // A ruler of another kind has no such tiles and is just redrawn. For the time ruler
            // they must go first, because display follows at once.
            if (auto* timeRuler = dynamic_cast<QVHrmvRulerView*>(ruler))
                timeRuler->invalidateBackgroundTiles();
            ruler->setNeedsDisplay();
            ruler->display();
        }
    }
}

// Reads until the queue is empty, since one notification may stand for several events. The time
// that comes with each event is passed on as its system time, from which handleMidiEvent works out
// the song time.
void QVHrmvView::drainMidiInput()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    KTMidiQueue* queue = application ? application->getDefaultMidiInQueue() : nullptr;
    if (!queue)
        return;
    double time = 0;
    KTMidiPort* port = nullptr;
    while (KTMidiEvent* event = queue->getNextEvent(&time, &port)) {
        // A mapped event has been taken off the queue by now, but it doesn't also play into the
        // melody.
        if (KTMidiDevice::isMidiEventMapped(event, port))
            continue;
        handleMidiEvent(event, time);
    }
}

//==============================================================================
// Display settings

void QVHrmvView::checkTimeDisplayMode()
{
    // Compares the background wanted now with the one recorded as shown, so a call costs little
    // when nothing has changed.
    if (shouldShowSecondsBackground() == _showsSecondsBackground)
        return;
    _displayIsCurrent = false;
    _backImageIsValid = false;
    setNeedsDisplay();
    if (KTRulerView* ruler = getHorizontalRulerView()) {
        if (auto* timeRuler = dynamic_cast<QVHrmvRulerView*>(ruler)) {
            // The ruler's background and its tiles are invalidated separately, and both depend on
            // the time display.
            timeRuler->invalidateBackground();
            timeRuler->invalidateBackgroundTiles();
        }
        ruler->setNeedsDisplay();
    }
    updateInspectors(true);
}

void QVHrmvView::setCurrentQuantizeQuanta(int quanta)
{
    _quantizeQuanta = quanta;
    _displayIsCurrent = false;
    setNeedsDisplay();
    // The ruler is drawn at once, but only if it shows the snap state. The view itself waits for
    // its next display.
    KTRulerView* ruler = getHorizontalRulerView();
    if (ruler && horizontalRulerReflectsBeatSnapState()) {
        ruler->setNeedsDisplay();
        ruler->display();
    }
    updateInspectors(true);
}

// Setting the same value again still redraws, as there is no comparison with the old flag.
void QVHrmvView::setBeatSnapActive(bool flag)
{
    _beatSnapActive = flag;
    KTRulerView* ruler = getHorizontalRulerView();
    if (ruler && horizontalRulerReflectsBeatSnapState()) {
        // Dropped before display below, which could otherwise draw from tiles made for the former
        // snap state.
        if (auto* timeRuler = dynamic_cast<QVHrmvRulerView*>(ruler))
            timeRuler->invalidateBackgroundTiles();
        ruler->setNeedsDisplay();
        ruler->display();
    }
    _displayIsCurrent = false;
    setNeedsDisplay();
}

// Fits the notes of each non-empty melody to the arrangement's present scale. The arrangement must
// therefore already have the new scale, while the caller hands over the previous one.
void QVHrmvView::setAllArrangementNotesToArrangementToneScale(TZToneScale* previousScale)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return;
    TZToneScale* scale = arrangement->getToneScale();
    QVPreferences* preferences = QVPreferences::si();
    // Without preferences the original scale notes are not considered.
    const bool considerOriginal = preferences && preferences->shouldConsiderOriginalScaleNotesOnScaleSnap();
    KTList* melodies = arrangement->getNonEmptyMelodies();
    for (int i = 0; melodies && i < melodies->getCount(); ++i) {
        auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        melody->setNotesToToneScale(melody->melodyNotes(), 4, false, 0, considerOriginal, scale, previousScale, 1, 0);
    }
    // Named once after the loop, so the change carries one undo name however many melodies it
    // touched.
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Changing Note Pitch", "Melody"), true);
    updateInspectors(false);
}
