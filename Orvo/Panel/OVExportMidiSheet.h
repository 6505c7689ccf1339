// OVExportMidiSheet: the sheet of the MIDI export of a key, made from the
// interface definition "ExportMidi" (which names this class as its owner).
// Its controls are bound to a display group whose object is the panel's
// OVExportMidiSettings, so editing them edits the settings; "performExport"
// stores them, closes the sheet and lets the panel write the file,
// "performCancel" only closes it.
//
//     auto* sheet = KTCast<OVExportMidiSheet>(KTViewController::createViewControllerWithName(KTSTR("ExportMidi")));
//     sheet->setProcessorController(controller);
//     sheet->setSettings(controller->getMidiExportSettings());
//     rootView->runSheetController(sheet);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTAction;
class KTDisplayGroup;
class OVExportMidiSettings;
class OVProcessorController;

class OVExportMidiSheet : public KTViewController {
    KT_DECLARE_CLASS(OVExportMidiSheet)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    // Not retained: the panel's controller outlives its sheets.
    void setProcessorController(OVProcessorController* controller) { _processorController = controller; }
    OVProcessorController* getProcessorController() const { return _processorController; }
    // The display group shows the settings.
    void setSettings(OVExportMidiSettings* settings);
    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }

    // Closes the sheet.
    void performCancel(KTAction* action);
    // Stores the settings, closes the sheet and asks the panel to write the file.
    void performExport(KTAction* action);

private:
    void closeSheet();

    OVProcessorController* _processorController = nullptr;
    KTDisplayGroup* _displayGroup = nullptr;
};

KTObject* _KTNew_OVExportMidiSheet();
