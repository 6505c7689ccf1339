// KTAllocationMonitorCtrl: the developer window "Object Allocation" around a
// KTAllocationMonitorView, with the sort, snapshot and display switches, a
// check of the memory guard bytes and a viewer that logs an XML property
// list. The application makes one on the first "-9999" and keeps it.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTAllocationMonitorView;
class KTPopUpButton;
class KTSwitchButton;
class KTTextField;

class KTAllocationMonitorCtrl : public KTWindowController {
    KT_DECLARE_CLASS(KTAllocationMonitorCtrl)
public:
    void releaseObjects() override;

    void makeWindow() override;
    // At least 600 × 100.
    _KTSize windowWillSizeContentTo(_KTSize size) override;
    void handleAction(KTAction* action) override;

    KTAllocationMonitorView* getMonitorView() const { return _monitorView; }
    KTPopUpButton* getSortPopUp() const { return _sortPopUp; }
    KTPopUpButton* getSnapshotPopUp() const { return _snapshotPopUp; }
    KTSwitchButton* getShowTotalSwitch() const { return _showTotalSwitch; }
    KTSwitchButton* getShowBytesSwitch() const { return _showBytesSwitch; }
    KTSwitchButton* getDifferenceSwitch() const { return _differenceSwitch; }
    KTTextField* getTextField() const { return _textField; }

private:
    void releaseControls();

    KTPopUpButton* _sortPopUp = nullptr;
    KTPopUpButton* _snapshotPopUp = nullptr;
    KTAllocationMonitorView* _monitorView = nullptr;
    KTSwitchButton* _showTotalSwitch = nullptr;
    KTSwitchButton* _showBytesSwitch = nullptr;
    KTSwitchButton* _differenceSwitch = nullptr;
    KTTextField* _textField = nullptr;
};

KTObject* _KTNew_KTAllocationMonitorCtrl();
