// QVDetectParametersPrefCtrl: the "Detection" page of the preferences window.
// It lists the stored detection-parameter sets ("QVDetectSoundFileParameterSets")
// with a radio cell for the chosen one and an "Autodetect" radio for none,
// and an "Options" pull-down on the group pop-up's line that adds, removes,
// edits (in the QVDetectParametersController window), imports and exports
// sets. Every change is written to the preferences at once. It also makes
// the default sets of a first start.
//
//     QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
//     panel->addPreferenceController(KTSTR("Detection"), KTNewObject<QVDetectParametersPrefCtrl>());
//
// Import reads only a detection-parameter set and the plain values it holds
// from the chosen file: a file names the classes it wants made, so nothing
// else is ever made from it.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Tables/KTTableView.h"

class KTFilePath;
class KTPullDownButton;
class KTRadioButton;
class KTScrollView;
class KTTableColumn;
class QVDetectSoundfileParameters;

class QVDetectParametersPrefCtrl : public KTPreferenceController, public KTTableViewDataSource {
    KT_DECLARE_CLASS(QVDetectParametersPrefCtrl)
public:
    void initObject() override;
    void releaseObjects() override;

    // Chosen set, "Autodetect" radio and table from the preferences.
    void updateControls() override;
    // The offered width, 256 high.
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;
    // "KTAdd", "KTEditAction", "QVChooseDetectParameterAction", "KTRemove",
    // "KTImportAction", "KTExportAction"; others go to the next responder.
    void handleAction(KTAction* action) override;

    int getTableViewRowCount(KTTableView* table) override;
    // The title, or for the choice column whether the row is the chosen set.
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;

    // When the stored list is missing or empty: the melodic and percussive
    // sets, and the polyphonic one while the polyphonic algorithm is on.
    static void createDefaultParameterSetsIfNecessary();
    // The set in the file, made only of a set and plain values; nil for a
    // file that cannot be read or holds anything else.
    static QVDetectSoundfileParameters* readParameterSetFromFile(KTFilePath* path);
    // The class names an imported file may name.
    static KTList* getImportableClassnames();

    KTTableView* getTableView() const { return _tableView; }
    KTScrollView* getScrollView() const { return _scrollView; }
    KTPullDownButton* getOptionsButton() const { return _optionsButton; }
    KTRadioButton* getAutodetectButton() const { return _autodetectButton; }
    KTTableColumn* getTitleColumn() const { return _titleColumn; }
    KTTableColumn* getChoiceColumn() const { return _choiceColumn; }
    KTList* getParameterSets() const { return _parameterSets; }
    QVDetectSoundfileParameters* getChosenParameterSet() const { return _chosenSet; }

private:
    QVDetectSoundfileParameters* selectedParameterSet();
    void storeParameterSets();
    void editParameterSet(QVDetectSoundfileParameters* set);
    void importParameterSet();
    void exportParameterSet(QVDetectSoundfileParameters* set);
    void alert(KTString* text);

    KTScrollView* _scrollView = nullptr;
    KTTableView* _tableView = nullptr;
    KTTableColumn* _titleColumn = nullptr;
    KTTableColumn* _choiceColumn = nullptr;
    KTPullDownButton* _optionsButton = nullptr;
    KTRadioButton* _autodetectButton = nullptr;
    KTList* _parameterSets = nullptr;
    QVDetectSoundfileParameters* _chosenSet = nullptr;
};

KTObject* _KTNew_QVDetectParametersPrefCtrl();
