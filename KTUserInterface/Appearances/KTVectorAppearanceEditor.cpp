// KTVectorAppearanceEditor: the view that edits a vector appearance's
// attributes through its display group, and saving the edited appearance as
// a new bundle.
#include "KTUserInterface/Appearances/KTVectorAppearance.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindowController.h"

// Puts one appearance into a retained display group for the view to edit, and writes it out again
// when the action named saveAs arrives. The display group links the steps: runWithAppearance fills
// it, handleAction takes its first object back out, and releaseObjects gives it up. Other actions
// pass on to KTViewController.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTVectorAppearanceEditor, KTViewController, KTVectorAppearanceEditor::setUpClassDescription)

void KTVectorAppearanceEditor::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTVectorAppearanceEditor, _displayGroup, "KTDisplayGroup", false);
    KTFileType::registerFileType(KTAppearance::getFileType());
}

void KTVectorAppearanceEditor::releaseObjects()
{
    // The editor's own reference goes first, then the superclass gives up what it holds.
    KTReleaseAndClear(_displayGroup);
    KTViewController::releaseObjects();
}

void KTVectorAppearanceEditor::setDisplayGroup(KTDisplayGroup* group) { KTAssign(_displayGroup, group); }

void KTVectorAppearanceEditor::makeView() { loadViewWithName(KTSTR("KTVectorAppearanceEditor")); }

void KTVectorAppearanceEditor::handleAction(KTAction* action)
{
    // A null action or one without a name counts as not ours and reaches the superclass unchanged.
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !name->isEqualToCString("saveAs")) {
        KTViewController::handleAction(action);
        return;
    }
    KTApplication* application = KTApplication::getApplication();
    // Without an application no panel can run, so path stays null and the method ends at the test
    // below, as it does when no path comes back.
    KTHFSFilePath* path = application
        ? application->runSavePanel(nullptr, KTList::createWithObjects(KTAppearance::getFileType(), nullptr))
        : nullptr;
    KTList* objects = _displayGroup ? _displayGroup->getObjects() : nullptr;
    // The first object in the group is the one saved. An empty group, or a first object of another
    // class, leaves appearance null and nothing is written.
    auto* appearance = objects && objects->getCount() > 0 ? KTCast<KTVectorAppearance>(objects->getObjectAtIndex(0)) : nullptr;
    if (!path || !appearance)
        return;
    // A refused place (an ordinary file or folder) is said, never overwritten.
    if (KTException* failure = KTCatchException([&] { appearance->writeToFile(path); })) {
        // A KTAppearanceException becomes an alert with its reason. A failure with another name,
        // or with none, is raised again so that it isn't mistaken for a refused place.
        if (!failure->getName() || !failure->getName()->isEqualToCString("KTAppearanceException"))
            failure->raise();
        KTRunAlertPanel(KTSTR("The appearance was not saved."), failure->getReason(), nullptr, nullptr, nullptr);
    }
}

void KTVectorAppearanceEditor::runWithAppearance(KTAppearance* appearance)
{
    // The result is dropped: the call is there to have the view made before _displayGroup is
    // tested.
    getView();
    if (_displayGroup && appearance)
        _displayGroup->setObjects(KTList::createWithObjects(appearance, nullptr));
    KTRef<KTWindowController> controller = KTRef<KTWindowController>::adopt(KTNewObject<KTWindowController>());
    KTNotImplemented("runWithAppearance", "KTUserInterface/KTVectorAppearance");
}
