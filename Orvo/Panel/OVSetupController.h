// OVSetupController: the set-up sheet of the instrument panel. Its left half
// is the list of registered sound banks: add them through the file dialog or
// by dropping bank files on the table, delete them after asking, sort them by
// file name, reorder them by dragging and re-point banks whose files moved;
// the colour of the instrument's appearance and the browser's display mode
// are chosen there too. Its right half sets up the current program: whether
// it follows the host tempo, and the value, target and key zone of its eight
// parameter rows; two keys held on the keyboard while a key-zone cell is
// edited write that zone.
//
//     OVSetupController* setup = controller->getSetupController();   // made, view built
//     setup->addSoundbanks(paths);          // as the dialog or a drop does
//
// Bank files are outside input: a file without the bank extension is passed
// over silently, one that does not open is refused after an alert, and a
// bank whose identifier is registered already is refused with an alert of
// its own; agreement banks wait for the agreement sheet.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"

#include <cstdint>

class KTAction;
class KTControlMatrix;
class KTList;
class KTPopUpButton;
class KTSwitchButton;
class KTTableView;
class OVInstrument;
class OVProcessorController;
class OVProgram;
class OVSoundbank;

class OVSetupController : public KTViewController, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(OVSetupController)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    // "OVSetup", the bank group's delegate, then updateControls.
    void makeView() override;
    // Installs the sheet, then selects the banks just added.
    void installInView(KTView* superview, _KTRect frame) override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    //==============================================================================
    // The panel and its model

    // Retained; every call refreshes the controls.
    void setProcessorController(OVProcessorController* controller);
    OVProcessorController* getProcessorController() const { return _processorController; }
    OVInstrument* getInstrument();
    OVProgram* getProgram();
    OVSoundbank* getSelectedSoundbank();

    KTControlMatrix* getValueMatrix() const { return _valueMatrix; }
    KTControlMatrix* getTargetMatrix() const { return _targetMatrix; }
    KTControlMatrix* getKeyZoneMatrix() const { return _keyZoneMatrix; }
    KTSwitchButton* getAutosyncTempoButton() const { return _autosyncTempoButton; }
    KTPopUpButton* getColorPopUpButton() const { return _colorPopUpButton; }
    KTPopUpButton* getDisplayModePopUpButton() const { return _displayModePopUpButton; }
    KTDisplayGroup* getSoundBanks() const { return _soundBanks; }
    KTTableView* getSoundBanksTableView() const { return _soundBanksTableView; }
    void setValueMatrix(KTControlMatrix* matrix);
    void setTargetMatrix(KTControlMatrix* matrix);
    void setKeyZoneMatrix(KTControlMatrix* matrix);
    void setAutosyncTempoButton(KTSwitchButton* button);
    void setColorPopUpButton(KTPopUpButton* button);
    void setDisplayModePopUpButton(KTPopUpButton* button);

    //==============================================================================
    // Refreshing (only while the view and the panel's controller exist)

    void updateControls();
    void updateParameterValues();
    void updateControlsForChangeFlagAtIndex(int32_t index);
    // Each value cell's tool-tip formatter after its row's target.
    void updateParameterMappings();
    // "green" and the colours the registered banks bring, where a bitmap
    // appearance of that colour is registered.
    void updateColorPopUpButton();
    void updateSoundbank();
    bool allowsColorWithName(KTString* name);
    // While a key-zone cell is edited, two held keys write their zone.
    void setPressedNoteNumbers(const uint8_t* keys);

    //==============================================================================
    // Banks

    // Registers the banks of the files (agreement banks go to the agreement
    // sheet), stores the list, tells the panel and selects what was added.
    void addSoundbanks(KTList* paths);
    void selectAddedSoundbanks();

    //==============================================================================
    // Actions reached by name

    // Stops the sheet and tells the panel.
    void closeSheet(KTAction* action);

    //==============================================================================
    // The bank group's delegate

    // Asks first; only "Delete" lets the removal go on.
    bool displayGroupWillRemoveObjects(KTDisplayGroup* group, KTList* objects) override;
    void displayGroupDidRemoveObjects(KTDisplayGroup* group, KTList* objects) override;
    void displayGroupDidReorderByMovingObjectsToIndex(KTDisplayGroup* group, KTList* objects, int index) override;
    // Takes dropped files ("KTPosixPathPboardType") once the drop has ended.
    bool displayGroupWillPerformDragging(KTDisplayGroup* group, KTPasteboard* pasteboard, int row, KTView* tableView) override;

private:
    void addSoundbanksFromOpenPanel();
    void sortSoundbanks();
    void reassignSoundbanks();
    void takeColor();
    void takeDisplayMode();
    void showRegisteredSoundbanks();
    void soundbankConfigurationChanged();
    static void addDroppedSoundbanks(void* controller);

    KTControlMatrix* _valueMatrix = nullptr;
    KTControlMatrix* _targetMatrix = nullptr;
    KTControlMatrix* _keyZoneMatrix = nullptr;
    KTSwitchButton* _autosyncTempoButton = nullptr;
    KTPopUpButton* _colorPopUpButton = nullptr;
    KTPopUpButton* _displayModePopUpButton = nullptr;
    KTDisplayGroup* _soundBanks = nullptr;
    KTTableView* _soundBanksTableView = nullptr;
    OVProcessorController* _processorController = nullptr;
    // The files of the last drop, until the timer after the drop adds them.
    KTList* _droppedPaths = nullptr;
};

KTObject* _KTNew_OVSetupController();
