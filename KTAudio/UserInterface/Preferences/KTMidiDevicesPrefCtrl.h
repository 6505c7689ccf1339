// KTMidiDevicesPrefCtrl: the preference page of the user's MIDI devices (the
// control surfaces and other configured devices of KTMidiDevice's registry):
// a table of the devices with an enable check box each, and an "Options"
// pull-down on the group pop-up's line that adds a device of a registered
// class, removes, edits (opens the device's configuration window), imports
// and exports one.
//
//     KTRef<KTMidiDevicesPrefCtrl> page = KTRef<KTMidiDevicesPrefCtrl>::adopt(KTNewObject<KTMidiDevicesPrefCtrl>());
//     page->registerMidiDeviceClassWithTitle(KTSTR("KTMidiControllerDevice"), KTSTR("Generic Controller"));
//     preferences->addPreferenceController(KTSTR("MIDI"), page.get());
//
// Import reads only the registered device classes, their banks and mappings
// and plain values from the chosen file: a file names the classes it wants
// made, so nothing else is ever made from it.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Tables/KTTableView.h"

class KTFilePath;
class KTMidiDevice;
class KTPullDownButton;
class KTScrollView;
class KTTableColumn;

class KTMidiDevicesPrefCtrl : public KTPreferenceController, public KTTableViewDataSource {
    KT_DECLARE_CLASS(KTMidiDevicesPrefCtrl)
public:
    void initObject() override;
    void releaseObjects() override;

    // A second registration of a class name replaces its title.
    void registerMidiDeviceClassWithTitle(KTString* classname, KTString* title);
    // Both in registration order.
    KTList* getAvailableControllerClassnames() const { return _classnames; }
    KTList* getAvailableControllerTitles() const { return _classTitles; }

    // The offered width, 228 high.
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // The registry's list, enabled and disabled notifications.
    void handleNotification(KTNotification* notification) override;
    // "KTAdd", "KTRemove", "KTEditAction", "KTToggleMidiDeviceActiveAction",
    // "KTImportAction", "KTExportAction"; others go to the next responder.
    void handleAction(KTAction* action) override;

    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    // Cells are changed by actions, not by editing.
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;

    // The device of an exported file, made only of the registered device
    // classes, their banks and mappings and plain values; nil (with the
    // reason in *failure when given) for anything else.
    KTMidiDevice* readMidiDeviceFromFile(KTFilePath* path, KTString** failure);
    // The class names an imported file may name.
    KTList* getImportableClassnames();

    KTTableView* getTableView() const { return _tableView; }
    KTPullDownButton* getOptionsButton() const { return _optionsButton; }
    KTScrollView* getScrollView() const { return _scrollView; }
    KTList* getDevices() const { return _devices; }

private:
    void refreshDevices();
    void addDevice(int position);
    void editDevice(KTMidiDevice* device);
    void importDevice();
    void exportDevice(KTMidiDevice* device);
    void alert(KTString* text);
    KTMidiDevice* selectedRegistryDevice();

    KTScrollView* _scrollView = nullptr;
    KTTableView* _tableView = nullptr;
    KTTableColumn* _titleColumn = nullptr;
    KTTableColumn* _enabledColumn = nullptr;
    KTPullDownButton* _optionsButton = nullptr;
    KTList* _devices = nullptr;
    KTList* _classnames = nullptr;
    KTList* _classTitles = nullptr;
    bool _isObserving = false;
};

KTObject* _KTNew_KTMidiDevicesPrefCtrl();
