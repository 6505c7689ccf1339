// The MIDI export sheet: its settings and its two buttons.
#include "Orvo/Panel/OVExportMidiSheet.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Orvo/Panel/OVProcessorController.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(OVExportMidiSheet, KTViewController, OVExportMidiSheet::setUpClassDescription)

KT_IMPLEMENT_METHOD_TABLE(OVExportMidiSheet, KTViewController,
    KT_SETTER(OVExportMidiSheet, "performCancel", "KTAction *", performCancel),
    KT_SETTER(OVExportMidiSheet, "performExport", "KTAction *", performExport))

void OVExportMidiSheet::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, OVExportMidiSheet, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
}

void OVExportMidiSheet::releaseObjects()
{
    KTReleaseAndClear(_displayGroup);
    // Cleared without a release, since the sheet holds no reference to this controller.
    _processorController = nullptr;
    KTViewController::releaseObjects();
}

void OVExportMidiSheet::setSettings(OVExportMidiSettings* settings)
{
    // The sheet keeps no pointer to the settings itself. Without a display group the call has no
    // effect, so it has to come after the interface definition has connected one.
    if (_displayGroup)
        _displayGroup->setObject(settings);
}

void OVExportMidiSheet::closeSheet()
{
    // If this sheet is not the one running, as after a second click on a button, nothing is
    // stopped or released again.
    KTRootView* rootView = getView() ? getView()->getRootView() : nullptr;
    if (!rootView || rootView->getSheetController() != this)
        return;
    // The root view lets go of its sheet: this sheet lives until the event ends.
    retain();
    autorelease();
    rootView->stopSheetController();
    // The sheet is made anew for each export: its bindings go with it, or
    // they and the controls they bind would keep each other.
    if (_displayGroup)
        _displayGroup->responderHierarchyWillBeReleased();
}

void OVExportMidiSheet::performCancel(KTAction*) { closeSheet(); }

void OVExportMidiSheet::performExport(KTAction*)
{
    // The settings are reached through the display group, so they are saved before closeSheet()
    // releases its bindings.
    if (auto* settings = _displayGroup ? KTCast<OVExportMidiSettings>(_displayGroup->getObject()) : nullptr)
        settings->saveToPreferences();
    // Taken into a local before closing, so that the export does not depend on the member, which
    // releaseObjects() clears. The export starts only after the sheet has been stopped, so the
    // root view is free of it by then.
    OVProcessorController* controller = _processorController;
    closeSheet();
    if (controller)
        controller->exportCurrentKeyMappingAsMidi();
}

void OVExportMidiSheet::handleAction(KTAction* action)
{
    // The two button names are dispatched here directly; another name, or a null action, goes to
    // the base class.
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("performCancel"))
        performCancel(action);
    else if (name && name->isEqualToCString("performExport"))
        performExport(action);
    else
        KTViewController::handleAction(action);
}

bool OVExportMidiSheet::validateActionName(KTString* name)
{
    // The names accepted here must match those that handleAction() dispatches. A button added to
    // the sheet needs its name in both places and in the method table above.
    if (name && (name->isEqualToCString("performCancel") || name->isEqualToCString("performExport")))
        return true;
    return KTViewController::validateActionName(name);
}
