// QVArrangementDocument: its window controllers, its menu actions, saving
// with the tone-scale panel, and the arrangement's change reports.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/EditorWindows/QVInsertTrackController.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Responders/KTAction.h"

namespace {

KTString* documentText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Arrangement"); }

QVHarmovaApplication* documentFamilyApplication() { return dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()); }

// A null name matches nothing, so an action without a name ends up in the inherited handling.
bool isActionNamed(KTString* name, const char* text) { return name && name->isEqualToCString(text); }

// The first window controller of the document that is of the class.
template <class Controller>
Controller* firstControllerOf(KTList* controllers)
{
    // A null list gives null, and so does a list without a controller of the class. With several
    // matches the first in list order wins.
    for (int i = 0; controllers && i < controllers->getCount(); ++i)
        if (auto* controller = KTCast<Controller>(controllers->getObjectAtIndex(i)))
            return controller;
    return nullptr;
}

// Labels the undo step for changes already made, so it is called after them. Without an
// arrangement or an undo manager it does nothing.
void nameUndoStep(QVArrangement* arrangement, const char* name)
{
    if (KTUndoManager* manager = arrangement ? arrangement->getUndoManager() : nullptr)
        manager->registerActionName(documentText(name));
}

} // namespace

//==============================================================================
// Window controllers

QVEditorController* QVArrangementDocument::getEditorController() { return firstControllerOf<QVEditorController>(getWindowControllers()); }

// Null until such a window has been opened; performShowArrangementWindow relies on this to decide
// whether to create one.
QVArrangementController* QVArrangementDocument::getArrangementController()
{
    return firstControllerOf<QVArrangementController>(getWindowControllers());
}

// Creates a new editor on every call, so callers that want to reuse one ask getEditorController
// first. The caller gets no reference of its own, as the local one ends on return.
QVEditorController* QVArrangementDocument::openMelodyEditorForMelodies(KTList* melodies)
{
    KTRef<QVEditorController> controller = KTRef<QVEditorController>::adopt(KTNewObject<QVEditorController>());
    addWindowController(controller.get());
    // A null argument becomes an empty list, so addMelodies receives a list in either case and the
    // editor opens without melodies.
    KTRef<KTList> given = melodies ? KTRef<KTList>::retain(melodies) : KTRef<KTList>::adopt(KTNewObject<KTList>());
    controller->addMelodies(given.get());
    return controller.get();
}

QVArrangementController* QVArrangementDocument::openArrangementController()
{
    KTRef<QVArrangementController> controller = KTRef<QVArrangementController>::adopt(KTNewObject<QVArrangementController>());
    addWindowController(controller.get());
    return controller.get();
}

// Chooses the document's first window: an editor for an unsaved document with exactly one source
// wave and some melody, or when the application asks for one at startup. Otherwise the arrangement
// window opens.
void QVArrangementDocument::makeWindowControllers()
{
    if (_arrangement && !getFilePath()) {
        KTList* waves = _arrangement->getAllSourceWaves();
        KTList* melodies = _arrangement->getNonEmptyMelodies();
        // A single sound file opened as a new document.
        if (waves && waves->getCount() == 1 && melodies && melodies->getCount() > 0) {
            // When the one wave has given several melodies, only the last of the non-empty ones is
            // shown.
            openMelodyEditorForMelodies(KTList::createWithObjects(melodies->getLastObject(), nullptr));
            return;
        }
    }
    QVHarmovaApplication* application = documentFamilyApplication();
    if (application && application->opensStartupDocumentInEditor()) {
        // The request is used up at once, even if no melody is found below, so later documents
        // open in the arrangement window again.
        application->setOpensStartupDocumentInEditor(false);
        QVTrack* first = _arrangement && _arrangement->getTracks()->getCount() > 0 ? _arrangement->getTrackAtIndex(0) : nullptr;
        if (QVMelody* melody = first ? first->getMelody() : nullptr) {
            openMelodyEditorForMelodies(KTList::createWithObjects(melody, nullptr));
            return;
        }
    }
    openArrangementController();
}

// The melody being edited is carried over as the selection only when the arrangement window is
// created here. A window that already exists keeps its own selection and just comes to the front.
void QVArrangementDocument::performShowArrangementWindow()
{
    QVArrangementController* controller = getArrangementController();
    if (!controller) {
        controller = openArrangementController();
        QVHarmovaApplication* application = documentFamilyApplication();
        // Gives null when the current view controller is not an editor; then nothing is selected
        // in the new window.
        auto* editor = application ? KTCast<QVEditorController>(application->getCurrentHrmvViewController()) : nullptr;
        QVHrmvView* editorView = editor ? editor->getHrmvView() : nullptr;
        QVHrmvView* arrangementView = controller->getHrmvView();
        if (QVMelody* melody = editorView ? editorView->getCurrentMelody() : nullptr; melody && arrangementView)
            arrangementView->setSelectedRepresentation(arrangementView->getRepresentationForItem(melody));
    }
    controller->orderWindowFront();
}

//==============================================================================
// Menu actions

bool QVArrangementDocument::validateActionName(KTString* name)
{
    QVHarmovaApplication* application = documentFamilyApplication();
    const int maximum = QVArrangement::getMaximumNumberOfMelodyTracks();
    // Adding a melody depends on the tracks in use, while adding a track further down depends on
    // all tracks. With the maximum number of tracks present and one of them unused, a melody can
    // still be added but a track cannot.
    if (isActionNamed(name, "QVAddMelodyAction"))
        return _arrangement && _arrangement->getNumberOfUsedTracks() < maximum;
    if (isActionNamed(name, "QVExportDocumentAction") || isActionNamed(name, "QVExportAudioAction")
        || isActionNamed(name, "QVExportMidiAction") || isActionNamed(name, "QVShowArrangementWindowAction")
        || isActionNamed(name, "QVShowEditorWindowAction"))
        return true;
    if (isActionNamed(name, "QVAddTrackAction"))
        return _arrangement && _arrangement->getTracks()->getCount() < maximum;
    // At least two tracks are required so that the arrangement keeps one after the removal.
    // removeCurrentTrack checks the count again itself.
    if (isActionNamed(name, "QVRemoveTrackAction"))
        return application && application->getCurrentMelody() && _arrangement && _arrangement->getTracks()->getCount() >= 2
            && application->isAddEmptyTracksEnabled();
    // Names not listed here are left to the base class, just as handleAction does.
    return KTDocument::validateActionName(name);
}

void QVArrangementDocument::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    QVHarmovaApplication* application = documentFamilyApplication();
    // Also proves that the application exists, so the add-track branch uses it without a further
    // test. When this is false, the add-track and remove-track actions go to the base class.
    const bool addsEmptyTracks = application && application->isAddEmptyTracksEnabled();
    if (isActionNamed(name, "QVAddMelodyAction")) {
        // Brings up the arrangement window before the open panel runs.
        performShowArrangementWindow();
        addMelodies();
        nameUndoStep(_arrangement, "Adding Melody");
    } else if (isActionNamed(name, "QVExportDocumentAction") || isActionNamed(name, "QVExportAudioAction")) {
        QVExportPanel* panel = QVExportPanel::exportPanel();
        // Enabled only for the first document or audio export of this document. MIDI export
        // neither reads nor sets _exportedOnce.
        panel->setAutotakeFormatEnabled(!_exportedOnce);
        if (isActionNamed(name, "QVExportAudioAction"))
            panel->runAudioExportWithArrangement(_arrangement);
        else
            panel->runWithArrangement(_arrangement);
        _exportedOnce = true;
    } else if (isActionNamed(name, "QVExportMidiAction")) {
        QVExportPanel::exportPanel()->runMidiExportWithArrangement(_arrangement);
    } else if (isActionNamed(name, "QVAddTrackAction") && addsEmptyTracks) {
        performShowArrangementWindow();
        // The current view is asked for after the arrangement window has been shown. Its melody's
        // track is passed on as the selected one, or null if there is none.
        QVHrmvView* view = application->getCurrentHrmvView();
        QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
        QVInsertTrackController::getInsertTrackController()->runForArrangementAndSelectedTrack(
            _arrangement, melody ? KTCast<QVTrack>(melody->getTrack()) : nullptr);
    } else if (isActionNamed(name, "QVRemoveTrackAction") && addsEmptyTracks) {
        removeCurrentTrack();
    } else if (isActionNamed(name, "QVShowArrangementWindowAction")) {
        performShowArrangementWindow();
    } else if (isActionNamed(name, "QVShowEditorWindowAction")) {
        // An existing editor is brought forward with its contents unchanged. Only a new one
        // receives the current melody.
        QVEditorController* editor = getEditorController();
        if (!editor) {
            QVMelody* melody = application ? application->getCurrentMelody() : nullptr;
            editor = openMelodyEditorForMelodies(melody ? KTList::createWithObjects(melody, nullptr) : nullptr);
        }
        editor->orderWindowFront();
    } else {
        KTDocument::handleAction(action);
    }
}

// Removes the track of the current view's melody, asking first if that melody has content. The
// melody is found before the arrangement window is shown, because showing it can change which view
// is current.
void QVArrangementDocument::removeCurrentTrack()
{
    QVHarmovaApplication* application = documentFamilyApplication();
    QVHrmvView* view = application ? application->getCurrentHrmvView() : nullptr;
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    if (!_arrangement || _arrangement->getTracks()->getCount() < 2 || !melody)
        return;
    // Keeps the melody alive through the alert, the clearing of the selections and the removal of
    // its track.
    KTRef<QVMelody> kept = KTRef<QVMelody>::retain(melody);
    performShowArrangementWindow();
    // An empty melody skips the question. Otherwise only the result 0 goes on to the removal;
    // every other answer leaves the arrangement as it was.
    if (!melody->isEmpty()
        && KTRunAlertPanel(documentText("Remove Track"), documentText("Remove the Track and Delete its Content?"), documentText("Remove"),
               documentText("Cancel"), nullptr, KTAlertAlternateAnswer)
            != 0)
        return;
    // Selections are cleared before the track goes, so that neither this view nor the arrangement
    // window's view still has the removed melody selected. The second call is skipped when both
    // are the same view.
    view->setSelectedRepresentation(nullptr);
    QVArrangementController* arrangementWindow = getArrangementController();
    if (QVHrmvView* arrangementView = arrangementWindow ? arrangementWindow->getHrmvView() : nullptr; arrangementView && arrangementView != view)
        arrangementView->setSelectedRepresentation(nullptr);
    // Does nothing when the melody's owner is not a QVTrack.
    if (auto* track = KTCast<QVTrack>(melody->getTrack()))
        _arrangement->removeTrack(track);
    nameUndoStep(_arrangement, "Removing Track");
}

//==============================================================================
// Saving

void QVArrangementDocument::prepareSave()
{
    // Playback is stopped before the scale is looked at and the document is written. Without an
    // existing time manager there is nothing to stop.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager(); manager && manager->isPlaying())
        manager->stop();
    // Runs before the document is written, so that a changed scale name is part of what is saved.
    // Without a scale the preparation ends here.
    TZToneScale* scale = _arrangement ? _arrangement->getToneScale() : nullptr;
    if (!scale)
        return;
    // The panel lists scales by name: a different scale of the same name is
    // saved under the panel's new name.
    if (KTString* newName = TZToneScaleController::si()->addToneScaleIfNeeded(scale))
        scale->setScaleName(newName);
}

void QVArrangementDocument::saveAs()
{
    // Done while _isSavingAs is still false, so an exception raised here cannot leave the flag
    // set.
    prepareSave();
    // The inherited save as ends in save(), which must not prepare again.
    _isSavingAs = true;
    // Caught so that the flag is cleared on failure too; left set, it would make later plain saves
    // skip their preparation.
    KTException* failure = KTCatchException([this] { KTDocument::saveAs(); });
    _isSavingAs = false;
    if (failure)
        failure->raise();
    // Reached only when the inherited save as raised nothing.
    if (QVHarmovaApplication* application = documentFamilyApplication())
        application->currentArrangementFilePathDidChange();
}

//==============================================================================
// Change reports

void QVArrangementDocument::handleNotification(KTNotification* notification)
{
    KTAssert(notification);
    // Model changes are handled here alone and do not reach the base class; all other
    // notifications do.
    if (notification->getName() && notification->getName()->isEqualTo(KTModelObject::didChangeNotificationName())) {
        KTAssert(notification->getUserInfo());
        // The sender must supply a change kind in the user info: a missing or wrongly typed entry
        // fails the assertion below.
        auto* kind = KTCast<KTModelObjectChangeKind>(notification->getUserInfo()->getObjectForKey(KTModelObject::didChangeNotificationChangeKindKey()));
        KTAssert(kind);
        modelObjectDidChange(KTCast<KTModelObject>(notification->getSender()), kind);
        return;
    }
    KTDocument::handleNotification(notification);
}

void QVArrangementDocument::modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind)
{
    // Under an application of another class, changes are ignored.
    QVHarmovaApplication* application = documentFamilyApplication();
    if (!application)
        return;
    if (!kind)
        return;
    // Only these two kinds are passed on, each as a call that carries no data, so the application
    // has to fetch the new value itself. Other kinds are dropped, and the object that changed is
    // not looked at.
    if (kind->isEqualTo(QVArrangement::playRangeDidChangeKind()))
        application->takeArrangementPlayRange();
    else if (kind->isEqualTo(QVArrangement::currentPositionDidChangeKind()))
        application->takeArrangementCurrentPos();
}
