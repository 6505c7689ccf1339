// The family's documents and its current note editor. Making an editor
// current moves the audio, MIDI and undo context to its arrangement: the
// transport stops for another arrangement, the mixer takes the device, the
// time manager takes the arrangement's position, range and loop.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

namespace {

// Exactly the two arrangement classes, not their subclasses.
QVArrangementDocument* arrangementDocumentOf(KTObject* document)
{
    if (!document)
        return nullptr;
    KTString* name = document->getClassDescription()->getClassname();
    return name->isEqualToCString("QVArrangementDocument") || name->isEqualToCString("QVDefArrangementDocument")
        ? static_cast<QVArrangementDocument*>(document)
        : nullptr;
}

bool isOfClass(KTObject* object, const char* name)
{
    return object && object->getClassDescription()->getClassname()->isEqualToCString(name);
}

void postDocumentNotification(const char* name, KTObject* sender)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), sender, nullptr, KTPostNow);
}

// 0 below 0.01 s, 1 below 0.05 s, else 2.
int portamentoItemIndex(float seconds) { return seconds < 0.01f ? 0 : seconds < 0.05f ? 1 : 2; }

} // namespace

//==============================================================================
// Documents

KTDocument* QVHarmovaApplication::createNewDocument()
{
    return static_cast<KTDocument*>(KTNewObject<QVArrangementDocument>()->autorelease());
}

void QVHarmovaApplication::newDocument()
{
    KTList* documents = getDocuments();
    const int before = documents ? documents->getCount() : 0;
    KTApplication::newDocument();
    documents = getDocuments();
    if (!documents || documents->getCount() <= before)
        return;
    auto* document = KTCast<QVArrangementDocument>(documents->getLastObject());
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (!document || !preferences || !preferences->getBoolValueForKey(KTSTR("QVOpeningFilesTakesTempoFromReWireHost"))
        || manager->getClientMode() != 3 || manager->getTempo() == 0)
        return;
    QVArrangement* arrangement = document->getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr)
        first->setTempo(manager->getTempo());
    if (KTUndoManager* undo = document->getUndoManager())
        undo->clearStack();
}

void QVHarmovaApplication::openDocument()
{
    if (isPlaying())
        KTAudioTimeManager::getTimeManager()->stop();
    KTApplication::openDocument();
}

KTList* QVHarmovaApplication::getAllArrangementDocuments()
{
    KTList* found = KTList::createWithObjects(nullptr);
    KTList* documents = getDocuments();
    for (int i = 0; documents && i < documents->getCount(); ++i)
        if (QVArrangementDocument* document = arrangementDocumentOf(documents->getObjectAtIndex(i)))
            found->addObject(document);
    return found;
}

KTList* QVHarmovaApplication::getAllArrangements()
{
    KTList* found = KTList::createWithObjects(nullptr);
    KTList* documents = getAllArrangementDocuments();
    for (int i = 0; i < documents->getCount(); ++i)
        if (QVArrangement* arrangement = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(i))->getArrangement())
            found->addObject(arrangement);
    return found;
}

KTList* QVHarmovaApplication::getAllNonEmptyMelodies()
{
    KTList* found = KTList::createWithObjects(nullptr);
    KTList* arrangements = getAllArrangements();
    for (int i = 0; i < arrangements->getCount(); ++i) {
        KTList* melodies = static_cast<QVArrangement*>(arrangements->getObjectAtIndex(i))->getNonEmptyMelodies();
        for (int k = 0; melodies && k < melodies->getCount(); ++k)
            if (!found->containsObject(melodies->getObjectAtIndex(k)))
                found->addObject(melodies->getObjectAtIndex(k));
    }
    return found;
}

KTList* QVHarmovaApplication::getAllOpenHrmvViewControllers()
{
    KTList* found = KTList::createWithObjects(nullptr);
    KTList* documents = getAllArrangementDocuments();
    for (int i = 0; i < documents->getCount(); ++i) {
        KTList* controllers = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(i))->getWindowControllers();
        for (int k = 0; controllers && k < controllers->getCount(); ++k)
            if (auto* controller = KTCast<QVHrmvViewController>(controllers->getObjectAtIndex(k)); controller && !found->containsObject(controller))
                found->addObject(controller);
    }
    return found;
}

namespace {
KTList* viewsOf(KTList* controllers)
{
    KTList* views = KTList::createWithObjects(nullptr);
    for (int i = 0; controllers && i < controllers->getCount(); ++i)
        if (QVHrmvView* view = static_cast<QVHrmvViewController*>(controllers->getObjectAtIndex(i))->getHrmvView();
            view && !views->containsObject(view))
            views->addObject(view);
    return views;
}
} // namespace

KTList* QVHarmovaApplication::getAllOpenHrmvViews() { return viewsOf(getAllOpenHrmvViewControllers()); }

KTList* QVHarmovaApplication::getAllOpenHrmvViewsForCurrentArrangement()
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    if (!document)
        return KTList::createWithObjects(nullptr);
    KTList* controllers = KTList::createWithObjects(nullptr);
    KTList* all = document->getWindowControllers();
    for (int i = 0; all && i < all->getCount(); ++i)
        if (auto* controller = KTCast<QVHrmvViewController>(all->getObjectAtIndex(i)))
            controllers->addObject(controller);
    return viewsOf(controllers);
}

QVArrangementDocument* QVHarmovaApplication::getDocumentForArrangement(QVArrangement* arrangement)
{
    KTList* documents = getAllArrangementDocuments();
    for (int i = 0; arrangement && i < documents->getCount(); ++i) {
        auto* document = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(i));
        if (document->getArrangement() == arrangement)
            return document;
    }
    return nullptr;
}

QVArrangementDocument* QVHarmovaApplication::getOpenArrangementDocumentForFilePath(KTFilePath* path)
{
    KTList* documents = getAllArrangementDocuments();
    for (int i = 0; path && i < documents->getCount(); ++i) {
        auto* document = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(i));
        if (document->getFilePath() && document->getFilePath()->isEqualTo(path))
            return document;
    }
    return nullptr;
}

QVHrmvViewController* QVHarmovaApplication::getAnyEditorControllerOfCurrentArrangement()
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    KTList* controllers = document ? document->getWindowControllers() : nullptr;
    for (int i = 0; controllers && i < controllers->getCount(); ++i)
        if (isOfClass(controllers->getObjectAtIndex(i), "QVEditorController"))
            return static_cast<QVHrmvViewController*>(controllers->getObjectAtIndex(i));
    return nullptr;
}

QVHrmvViewController* QVHarmovaApplication::getEditorControllerContainingMelody(QVMelody* melody)
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    KTList* controllers = document ? document->getWindowControllers() : nullptr;
    for (int i = 0; melody && controllers && i < controllers->getCount(); ++i) {
        KTObject* object = controllers->getObjectAtIndex(i);
        if (!isOfClass(object, "QVEditorController"))
            continue;
        auto* controller = static_cast<QVHrmvViewController*>(object);
        if (controller->getHrmvView() && controller->getHrmvView()->containsMelody(melody))
            return controller;
    }
    return nullptr;
}

void QVHarmovaApplication::closeAllArrangementsExcept(KTDocument* kept)
{
    KTRef<KTList> documents = KTRef<KTList>::retain(getAllArrangementDocuments());
    for (int i = 0; i < documents->getCount(); ++i) {
        auto* document = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(i));
        if (document != kept)
            document->close();
    }
}

void QVHarmovaApplication::closeStartupDocumentIfNeeded()
{
    KTList* documents = getAllArrangementDocuments();
    if (documents->getCount() != 2)
        return;
    auto* first = static_cast<QVArrangementDocument*>(documents->getObjectAtIndex(0));
    if (first->isStartupDocument() && !first->hasChanges())
        first->close();
}

KTFilePath* QVHarmovaApplication::getAudioDirectoryForArrangmentFilePath(KTFilePath* path)
{
    KTFilePath* folder = path ? path->getDirectory() : nullptr;
    KTAssert(folder);
    return folder->getSubpath(KTString::createWithFormat("%@ Audio", path->getLastPathComponent()));
}

KTList* QVHarmovaApplication::getAllOpenEditorViews()
{
    KTList* editors = KTList::createWithObjects(nullptr);
    KTList* controllers = getAllOpenHrmvViewControllers();
    for (int i = 0; i < controllers->getCount(); ++i) {
        KTObject* controller = controllers->getObjectAtIndex(i);
        if (isOfClass(controller, "QVEditorController") || isOfClass(controller, "QVDefEditorController"))
            editors->addObject(controller);
    }
    return viewsOf(editors);
}

QVHrmvViewController* QVHarmovaApplication::orderArrangementWindowOfCurrentArrangementToFront()
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    return document ? orderArrangementWindowOfArrangementDocumentToFront(document) : nullptr;
}

QVHrmvViewController* QVHarmovaApplication::orderArrangementWindowOfArrangementDocumentToFront(QVArrangementDocument* document)
{
    KTList* controllers = document ? document->getWindowControllers() : nullptr;
    for (int i = 0; controllers && i < controllers->getCount(); ++i) {
        KTObject* object = controllers->getObjectAtIndex(i);
        if (!isOfClass(object, "QVArrangementController"))
            continue;
        auto* controller = static_cast<QVHrmvViewController*>(object);
        setCurrentHrmvViewController(controller);
        controller->orderWindowFront();
        return controller;
    }
    return nullptr;
}

void QVHarmovaApplication::removeMelodyFromEditors(QVMelody* melody)
{
    QVArrangementDocument* document = getCurrentArrangementDocument();
    KTList* controllers = document ? document->getWindowControllers() : nullptr;
    KTList* removed = KTList::createWithObjects(melody, nullptr);
    for (int i = 0; melody && controllers && i < controllers->getCount(); ++i) {
        KTObject* object = controllers->getObjectAtIndex(i);
        if (!isOfClass(object, "QVEditorController"))
            continue;
        if (auto* view = KTCast<QVEditorView>(static_cast<QVHrmvViewController*>(object)->getHrmvView()); view && view->containsMelody(melody))
            view->removeMelodies(removed);
    }
}

void QVHarmovaApplication::selectTrackAtIndex(int index)
{
    if (!getCurrentArrangement())
        return;
    QVHrmvViewController* controller = orderArrangementWindowOfCurrentArrangementToFront();
    if (auto* view = controller ? KTCast<QVArrangementView>(controller->getHrmvView()) : nullptr)
        view->selectTrackAtIndex(index);
}

void QVHarmovaApplication::openEditorForTrackAtIndex(int index, KTNumber* time)
{
    QVArrangement* arrangement = getCurrentArrangement();
    QVTrack* track = arrangement && index >= 0 && index < arrangement->getTracks()->getCount() ? arrangement->getTrackAtIndex(index) : nullptr;
    QVMelody* melody = track ? track->getMelodyIfDetectedOrEmpty() : nullptr;
    if (!melody)
        return;
    QVHrmvViewController* editor = getEditorControllerContainingMelody(melody);
    if (!editor)
        editor = getAnyEditorControllerOfCurrentArrangement();
    // Without a note editor the document opens one for the track's melody.
    if (!editor)
        if (QVArrangementDocument* document = getCurrentArrangementDocument())
            editor = document->openMelodyEditorForMelodies(KTList::createWithObjects(melody, nullptr));
    auto* view = editor ? KTCast<QVEditorView>(editor->getHrmvView()) : nullptr;
    if (!view)
        return;
    view->selectMelodyWithTrackIndex(track->getTrackNumber());
    const double at = time ? time->getDoubleValue() : arrangement->getArrangementCurrentPos();
    if (QVMelodyNote* note = melody->getMelodyNoteAtOrAfterExternalTime(at))
        view->scrollNoteToCenter(note);
    editor->orderWindowFront();
}

void QVHarmovaApplication::currentArrangementFilePathDidChange()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    if (!manager || manager->getClientMode() != 2 || !device)
        return;
    QVArrangementDocument* document = getCurrentArrangementDocument();
    KTString* path = document && document->getFilePath() ? document->getFilePath()->getPosixPath() : nullptr;
    if (auto* pipe = dynamic_cast<KTVstPipeAudioDevice*>(device))
        pipe->setArrangementName(path);
    else if (auto* bridge = dynamic_cast<KTBridgeAudioDevice*>(device))
        bridge->documentDidChangeFilePath(path);
}

void QVHarmovaApplication::openSoundFilesWithMissingSourceWaves(KTList* paths)
{
    for (int i = 0; paths && i < paths->getCount(); ++i)
        openDocumentWithContentsOfFile(static_cast<KTFilePath*>(paths->getObjectAtIndex(i)));
}

void QVHarmovaApplication::showToneScalePanel() { TZToneScaleController::si()->showScalePanel(); }

void QVHarmovaApplication::connectMixerToDefaultAudioDevice(KTAudioMixer* mixer)
{
    if (_mixer && _mixer != mixer && _mixer->getAudioDevice())
        _mixer->setAudioDevice(nullptr);
    if (mixer)
        mixer->setAudioDevice(KTAudioDevice::getDefaultDevice());
}

//==============================================================================
// The current editor

QVArrangement* QVHarmovaApplication::getCurrentArrangement() { return _currentArrangement.load(std::memory_order_relaxed); }

void QVHarmovaApplication::setCurrentArrangement(QVArrangement* arrangement)
{
    _currentArrangement.store(arrangement, std::memory_order_release);
}

KTAudioMixer* QVHarmovaApplication::getCurrentMixer()
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement ? arrangement->getMixer() : _mixer;
}

QVArrangementDocument* QVHarmovaApplication::getCurrentArrangementDocument()
{
    return _currentHrmvViewController ? arrangementDocumentOf(_currentHrmvViewController->getDocument()) : nullptr;
}

QVHrmvView* QVHarmovaApplication::getCurrentHrmvView()
{
    return _currentHrmvViewController ? _currentHrmvViewController->getHrmvView() : nullptr;
}

QVMelody* QVHarmovaApplication::getCurrentMelody()
{
    QVHrmvView* view = getCurrentHrmvView();
    return view ? view->getCurrentMelody() : nullptr;
}

void QVHarmovaApplication::setCurrentHrmvViewController(QVHrmvViewController* controller)
{
    if (controller != _currentHrmvViewController) {
        const int displayMode = getTimeDisplayMode();
        // The preview plays through the current mixer: it ends with its arrangement's editor.
        if (QVFileBrowserController* browser = _usesFileBrowser ? QVFileBrowserController::getExistingFileBrowserController() : nullptr)
            browser->stopPlayback();
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        QVArrangement* previous = getCurrentArrangement();
        QVArrangementDocument* newDocument = controller ? arrangementDocumentOf(controller->getDocument()) : nullptr;
        QVArrangement* arrangement = newDocument && controller->getHrmvView() ? newDocument->getArrangement() : nullptr;
        if (manager->isPlaying() && arrangement != previous)
            manager->stop();

        if (_currentHrmvViewController)
            _currentHrmvViewController->otherHrmvViewControllerDidBecomeCurrent(controller);
        _currentHrmvViewController = controller;
        arrangement = newDocument ? newDocument->getArrangement() : nullptr;
        KTUndoManager::setCurrentUndoManager(newDocument ? newDocument->getUndoManager() : nullptr);
        if (isRecordingExternalTempoEnabled() && arrangement != previous)
            disableRecordingExternalTempo();

        if (arrangement && arrangement != previous) {
            if (manager->isPlaying())
                manager->stop();
            if (previous && previous->getMixer())
                previous->getMixer()->setAudioDevice(nullptr);
            arrangement->createMixer();
            if (previous)
                previous->disconnectMidiSenders();
            arrangement->connectMidiSendersIfNeeded();
            setCurrentArrangement(arrangement);
            connectMixerToDefaultAudioDevice(arrangement->getMixer());
            KTAudioMixerController* mixerWindow = _hasMixerWindow ? KTAudioMixerController::getExistingDefaultMixerController() : nullptr;
            if (mixerWindow)
                mixerWindow->setMixer(arrangement->getMixer());
            prepareTimeTrackClient();
            if (manager->getClientMode() == 3) {
                // The host's ranges reach the new arrangement.
                audioTimeManagerDidChangeCycleRange(manager);
                audioTimeManagerDidChangeCycleMode(manager);
                audioTimeManagerDidChangePlayRange(manager);
            } else {
                setTimeManagerPlayRange(KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementCurrentPos()), nullptr);
                _isTakingCycle = true;
                manager->setCycleRange(KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeStartPos()),
                    KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeEndPos()));
                manager->setCycleMode(arrangement->getArrangementLoopMode() ? 1 : 0);
                _isTakingCycle = false;
            }
            postDocumentNotification("QVCurrentArrangmentChangedNotification", this);
            if (QVGlobalEffectsController* offsets = QVGlobalEffectsController::getExistingGlobalEffectsController())
                offsets->takeParametersFromArrangement(arrangement);
            if (QVTransportBarController* transport = _hasTransportBar ? QVTransportBarController::getExistingTransportBar() : nullptr)
                transport->takeParametersFromArrangement();
            // The window closed with the last arrangement comes back with the next.
            if (mixerWindow && !previous && _mixerShouldBeVisible && !mixerWindow->isVisible())
                mixerWindow->showPanel();
            if (_portamentoMenu) {
                const int checked = portamentoItemIndex(arrangement->getArrangementPortamentoTime());
                for (int i = 0; i < _portamentoMenu->getItemCount(); ++i)
                    _portamentoMenu->getItemAtIndex(i)->setChecked(i == checked);
            }
            TZToneScaleController::si()->setCurrentScale(arrangement->getToneScale());
        }
        reloadTimeMarkerMenu();
        if (!arrangement) {
            if (previous) {
                if (previous->getMixer())
                    previous->getMixer()->setAudioDevice(nullptr);
                previous->disconnectMidiSenders();
            }
            KTAudioMixerController* mixerWindow = _hasMixerWindow ? KTAudioMixerController::getExistingDefaultMixerController() : nullptr;
            // Remembered so that the window comes back with the next arrangement.
            _mixerShouldBeVisible = mixerWindow && mixerWindow->isVisible();
            if (_mixerShouldBeVisible)
                mixerWindow->hidePanel();
            setCurrentArrangement(nullptr);
            deleteTimeTrackClients();
            _playingDevice.store(nullptr, std::memory_order_relaxed);
            postDocumentNotification("QVCurrentArrangmentChangedNotification", this);
            if (mixerWindow)
                mixerWindow->setMixer(nullptr);
            if (QVTransportBarController* transport = _hasTransportBar ? QVTransportBarController::getExistingTransportBar() : nullptr)
                transport->takeParametersFromArrangement();
            TZToneScaleController::si()->setCurrentScale(nullptr);
            if (_mixer)
                connectMixerToDefaultAudioDevice(_mixer);
        }
        if (getTimeDisplayMode() != displayMode)
            postDocumentNotification("QVTimeDisplayModeChangedNotification", this);
        updateControllerViewMenu();
        if (manager->getClientMode() == 2)
            if (auto* bridge = dynamic_cast<KTBridgeAudioDevice*>(KTAudioDevice::_getDefaultDevice())) {
                KTFilePath* file = newDocument ? newDocument->getFilePath() : nullptr;
                bridge->documentDidChange(newDocument != nullptr, file ? file->getPosixPath() : nullptr);
                if (newDocument)
                    bridge->documentDidChangeTrackTitle(getCurrentMixer());
            }
        if (_currentHrmvViewController)
            _currentHrmvViewController->updateMenu();
    }
    if (_tempoEditingMenuItem) {
        QVHrmvView* view = getCurrentHrmvView();
        _tempoEditingMenuItem->setChecked(view && view->isTempoEditingByMovingBackgroundEnabled());
    }
    if (_toneScaleChangesMenuItem) {
        QVArrangement* arrangement = getCurrentArrangement();
        _toneScaleChangesMenuItem->setChecked(arrangement && arrangement->toneScaleChangesWillChangeAllNotes());
    }
}
