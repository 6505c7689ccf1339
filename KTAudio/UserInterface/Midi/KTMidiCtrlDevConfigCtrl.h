// KTMidiCtrlDevConfigCtrl: the configuration window of a control surface
// (KTMidiControllerDevice). It edits the device's title, its MIDI source and
// its banks, and in a table of nine columns its mappings from MIDI events to
// named actions; while the window is key and a row is selected, it learns the
// row's event from what the user plays on the surface.
//
//     KTMidiCtrlDevConfigCtrl* window = KTNewObject<KTMidiCtrlDevConfigCtrl>();
//     window->setMidiDevice(surface);
//     window->orderWindowFront();   // loads "KTMidiCtrlDevConfigCtrl"; keeps itself until closed
//     window->release();
//
// Row i is mapping i of the current bank. A mapping's title, event class,
// channel and number are the same in every bank and are always written to all
// of them (learning included); its action, index, channel index and range
// belong to the current bank alone.
//
// Threads: main thread only; the device offers events while draining its
// queue on the main thread.
#pragma once

#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"
#include "KTUserInterface/Tables/KTTableView.h"

class KTClipView;
class KTMidiControllerBank;
class KTMidiControllerMapping;
class KTPopUpButton;
class KTTableColumn;
class KTTablePopUpDataField;
class KTTablePullDownDataField;
class KTTextField;

class KTMidiCtrlDevConfigCtrl : public KTMidiDeviceConfigCtrl,
                                public KTTableViewDataSource,
                                public KTMidiControllerDeviceDelegate,
                                public KTTableViewDelegate {
    KT_DECLARE_CLASS(KTMidiCtrlDevConfigCtrl)
public:
    static void setUpClassDescription(KTClassDescription* d);
    // Ends the delegation and lets go of the table and the outlets.
    void releaseObjects() override;

    // Asserts "_device".
    KTMidiControllerDevice* getDevice();
    // Nil without a device.
    KTMidiControllerBank* getCurrentBank();
    // The current bank's mapping at the table's last selected row, or nil.
    KTMidiControllerMapping* getCurrentMapping();

    // Loads "KTMidiCtrlDevConfigCtrl", keeps itself until the window closes,
    // builds the table and becomes the device's delegate.
    void makeWindow() override;
    // Title, banks, sources and the table from the device.
    void updateUI();
    void handleAction(KTAction* action) override;
    // "KTActionPoolMenuAction" is always valid.
    bool validateActionName(KTString* name) override;
    // The device rebuilds its lookup, which learning changed.
    void windowWillResignKey() override;
    // Ends the delegation and frees the controller.
    void windowDidClose() override;

    //==============================================================================
    // The table

    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;
    bool tableViewWillEditCell(KTTableView* table, int row, KTTableColumn* column) override;
    bool tableViewWillTrackCell(KTTableView* table, int row, KTTableColumn* column) override;

    //==============================================================================
    // Learning: while the window is key and a row is selected, the event
    // becomes the row's event and is swallowed (nil); otherwise it passes.
    KTMidiEvent* midiControllerDeviceDidReceiverMidiEvent(KTMidiControllerDevice* device, KTMidiEvent* event) override;

    KTTableView* getTableView() const { return _tableView; }
    KTPopUpButton* getBankPopUp() const { return _bankPopUp; }
    KTPopUpButton* getMidiSourcePopUp() const { return _midiSourcePopUp; }
    KTTextField* getTitleTextField() const { return _titleTextField; }
    KTClipView* getClipView() const { return _clipView; }

private:
    void makeTable();
    KTTableColumn* addColumn(const char* title, float width, float minWidth, float maxWidth, KTControl* prototype);
    KTTableColumn* addIntegerColumn(const char* title, int minimum, int maximum);
    KTTableColumn* addFloatColumn(const char* title, float minimum, float maximum, float width);
    bool actionTakesKey(KTMidiControllerMapping* mapping, const char* key);
    void chooseAction(KTAction* action);

    // Outlets of the definition.
    KTClipView* _clipView = nullptr;
    KTPopUpButton* _bankPopUp = nullptr;
    KTTextField* _titleTextField = nullptr;
    KTPopUpButton* _midiSourcePopUp = nullptr;

    KTTableView* _tableView = nullptr;
    KTList* _columns = nullptr;
    KTTablePopUpDataField* _eventPrototype = nullptr;
    KTTablePullDownDataField* _actionPrototype = nullptr;
    bool _learns = true;
    // The reference that keeps the controller while its window is open.
    bool _keepsItself = false;
};

KTObject* _KTNew_KTMidiCtrlDevConfigCtrl();
