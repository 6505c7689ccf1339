// KTAudioPlugInPrefCtrl: the preference page of the plug-in catalogue. Two
// check boxes switch the VST and Audio Unit kinds on and off; a table lists
// every catalogued effect and instrument with its switch, title,
// manufacturer, test verdict and version; "Rescan selected PlugIns" re-tests
// the selected rows' binaries and "Show Log" opens the "PlugInLog" window
// with the last test's log. Every change is stored at once under
// "KTAudioKnownPlugIns2". The application files the page in a group of its
// own made height-sizable, so the list grows with the window.
//
//     KTRef<KTAudioPlugInPrefCtrl> page = KTRef<KTAudioPlugInPrefCtrl>::adopt(KTNewObject<KTAudioPlugInPrefCtrl>());
//     KTPreferencesPanel::getDefaultPreferencesController()->addPreferenceController(KTSTR("Plug-Ins"), page.get());
//
// A plug-in that crashed in its test is only switched on after the user
// confirms; plug-ins that are not installed or not available cannot be switched.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Tables/KTTableView.h"

class KTAudioPlugInDescription;
class KTList;
class KTScrollView;
class KTTableColumn;

class KTAudioPlugInPrefCtrl : public KTPreferenceController, public KTTableViewDataSource, public KTTableViewDelegate {
    KT_DECLARE_CLASS(KTAudioPlugInPrefCtrl)
public:
    void releaseObjects() override;
    void handleAction(KTAction* action) override;
    // Nothing to refresh: the table asks for its values.
    void updateControls() override;
    // The offered width, 228 high.
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;

    // The table's rows: effects, then instruments, in the table's order.
    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    // Rows of plug-ins not installed or not available are drawn disabled.
    void tableViewWillDrawCell(KTTableView* table, int row, KTTableColumn* column, KTControl* cell) override;
    // Their text in the appearance's dark grey.
    KTColor* getTextColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void tableViewRequestsSorting(KTTableView* table) override;
    // Cells are not edited in place: nothing.
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;

    bool isPlugInDescriptionActive(KTAudioPlugInDescription* description);
    // Switches one plug-in and stores the catalogue; a plug-in that crashed
    // in its test asks first, and one neither crashed nor valid is left alone.
    void setPlugInDescriptionActive(KTAudioPlugInDescription* description, bool active);
    // The rows anew from the catalogue, sorted as the table says, and the table reloaded.
    void _reloadDescriptions();
    // The description of the last selected row, nil without a selection.
    KTAudioPlugInDescription* getSelectedPlugInDescription();
    // The binaries of the selected rows, in selection order (autoreleased).
    KTList* getSelectedPluginBinaries();
    // Enabled exactly when the last selected row's plug-in has test results.
    void updateLogButton();

    KTList* getDescriptions() const { return _descriptions; }
    KTSwitchButton* getVSTBox() const { return _vstBox; }
    KTSwitchButton* getAudioUnitBox() const { return _audioUnitBox; }
    KTTableView* getTableView() const { return _tableView; }
    KTScrollView* getScrollView() const { return _scrollView; }
    KTButton* getRescanButton() const { return _rescanButton; }
    KTButton* getLogButton() const { return _logButton; }
    KTTableColumn* getTitleColumn() const { return _titleColumn; }
    KTTableColumn* getManufacturerColumn() const { return _manufacturerColumn; }
    KTTableColumn* getValidityColumn() const { return _validityColumn; }

private:
    KTAudioPlugInDescription* descriptionAtRow(int row);
    void storeCatalogue();
    void showLog();
    KTTableColumn* addColumn(const char* title, float width, bool sortable);

    KTSwitchButton* _vstBox = nullptr;
    KTSwitchButton* _audioUnitBox = nullptr;
    KTTableView* _tableView = nullptr;
    KTScrollView* _scrollView = nullptr;
    KTTableColumn* _enabledColumn = nullptr;
    KTTableColumn* _titleColumn = nullptr;
    KTTableColumn* _manufacturerColumn = nullptr;
    KTTableColumn* _validityColumn = nullptr;
    KTTableColumn* _versionColumn = nullptr;
    KTList* _descriptions = nullptr;
    KTButton* _rescanButton = nullptr;
    KTButton* _logButton = nullptr;
};

KTObject* _KTNew_KTAudioPlugInPrefCtrl();
