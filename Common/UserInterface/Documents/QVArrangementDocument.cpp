// The arrangement document: its arrangement, the tempo-adaption switch and
// the time-map report.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <algorithm>

// Registered with its C++ superclass, whose name the class description
// needs: KTDisplayGroup::handleNotification hands a document's revert
// notifications on only when KTCast finds the sender to be a KTDocument;
// registered without a superclass name, an arrangement document would revert without its
// display groups letting go of the objects it replaces and fetching anew.
KT_IMPLEMENT_CLASS(QVArrangementDocument, KTDocument)

void QVArrangementDocument::initObject()
{
    KTDocument::initObject();
    _arrangement = KTNewObject<QVArrangement>();
    _arrangement->createUndoManager();
    _arrangement->registerObserverForChangeNotifications(this);
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    const int wanted = application ? application->getDefaultNumberOfTracksForNewArrangement() : kDefaultNumberOfTracks;
    const int count = std::min(wanted, QVArrangement::getMaximumNumberOfMelodyTracks());
    for (int i = 0; i < count; ++i)
        _arrangement->addTrack();
    // The document's change state is its arrangement's; making the tracks
    // is no edit the user could undo.
    setUndoManager(_arrangement->getUndoManager());
    if (KTUndoManager* manager = _arrangement->getUndoManager())
        manager->clearStack();
}

void QVArrangementDocument::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    if (_arrangement) {
        _arrangement->unregisterObserverForChangeNotifications(this);
        _arrangement->disposeTracks();
    }
    KTReleaseAndClear(_arrangement);
    // Windows still open (the application made them when it added the
    // document) outlive it: they must not reach a document that is gone.
    KTList* controllers = getWindowControllers();
    for (int i = 0; controllers && i < controllers->getCount(); ++i)
        static_cast<KTViewController*>(controllers->getObjectAtIndex(i))->setDocument(nullptr);
    KTDocument::releaseObjects();
}

void QVArrangementDocument::willRemoveFromApplication()
{
    if (!_arrangement)
        return;
    _arrangement->disposeTracks();
    _arrangement->unregisterObserverForChangeNotifications(this);
}

KTUndoManager* QVArrangementDocument::getUndoManager() { return _arrangement ? _arrangement->getUndoManager() : nullptr; }

QVArrangement* QVArrangementDocument::getArrangement() { return _arrangement; }

void QVArrangementDocument::arrangementTimeScaleChanged()
{
    if (!_arrangement)
        return;
    const int type = KTEvent::getCurrentEventType();
    _arrangement->arrangementTimeScaleChanged(type == KTMouseMovedEvent || type == KTTimerEvent ? 1 : 0);
}

bool QVArrangementDocument::isNoteAdaptionToTempoActive() { return _noteAdaptionToTempoActive; }

void QVArrangementDocument::setNoteAdaptionToTempoActive(bool flag)
{
    _noteAdaptionToTempoActive = flag;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVNoteAdaptionToTempoActiveChangedNotification"), this, nullptr, KTPostNow);
}

//==============================================================================
// Melodies, play state and closing

void QVArrangementDocument::addMelodyToArrangement(QVMelody* melody)
{
    if (!_arrangement || !melody)
        return;
    KTList* before = _arrangement->getNonEmptyMelodies();
    const bool first = !before || before->getCount() == 0;
    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    if (QVTrack* empty = _arrangement->getFirstEmptyTrack()) {
        const int index = empty->getTrackNumber();
        _arrangement->removeTrack(empty);
        _arrangement->insertTrackAtIndex(track.get(), index);
    } else if (_arrangement->getNumberOfUsedTracks() < QVArrangement::getMaximumNumberOfMelodyTracks()) {
        _arrangement->insertTrack(track.get());
    } else {
        return;
    }
    track->setMelody(melody);
    if (!first)
        return;
    double start = _arrangement->getArrangementSoundStart();
    double end = _arrangement->getArrangementSoundEnd();
    QVTimeTrack* timeTrack = _arrangement->getTimeTrack();
    QVBarTimeDefinition* section = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
    const double bar = section ? section->getBarDuration() : 0;
    if (bar > 0 && end - start > 0.5 * bar) {
        double barStart = timeTrack->getClosestBarStartForExternalTime(start);
        if (barStart - start > 0.2 * bar)
            barStart -= bar;
        double barEnd = timeTrack->getClosestBarStartForExternalTime(end);
        if (end - barEnd > 0.2 * bar)
            barEnd += bar;
        start = barStart;
        end = barEnd;
    }
    // Grid 0: the range keeps the bar starts (or the sound's own limits)
    // found here, unsnapped. Set quietly: the document is still being filled.
    _arrangement->setArrangementPlayRange(start, end, false, 0);
}

void QVArrangementDocument::resetRunningState()
{
    if (!_arrangement)
        return;
    KTList* tracks = _arrangement->getTracks();
    for (int i = tracks->getCount() - 1; i >= 0; --i)
        static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->resetRunningState();
    if (QVTimeTrack* timeTrack = _arrangement->getTimeTrack())
        timeTrack->resetRunningState();
}

void QVArrangementDocument::checkPlaySegmentsForLoopMode()
{
    if (!_arrangement)
        return;
    KTList* tracks = _arrangement->getTracks();
    for (int i = tracks->getCount() - 1; i >= 0; --i)
        static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->checkPlaySegmentsForLoopMode();
}

bool QVArrangementDocument::shouldCloseWindowController(KTViewController* controller)
{
    KTList* controllers = getWindowControllers();
    if (controller || !controllers || controllers->getCount() <= 1)
        return KTDocument::shouldCloseWindowController(controller);
    KTString* close = KTLocale::getUserLocalizedCString("Close", "Arrangement");
    if (KTRunAlertPanel(close, KTLocale::getUserLocalizedCString("Close arrangement and all editors?", "Arrangement"), close,
            KTLocale::getUserLocalizedCString("Cancel", "Arrangement"), nullptr, KTAlertAlternateAnswer) != 0)
        return false;
    while (getWindowControllers() && getWindowControllers()->getCount() > 1) {
        KTViewController* last = static_cast<KTViewController*>(getWindowControllers()->getLastObject());
        const int count = getWindowControllers()->getCount();
        last->close();
        // A controller that stays would ask again for ever.
        if (getWindowControllers() && getWindowControllers()->getCount() == count)
            break;
    }
    return KTDocument::shouldCloseWindowController(nullptr);
}
