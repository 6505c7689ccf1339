// The detection page: the stored parameter sets, the chosen one, their
// editing, import and export, and the default sets.
#include "Common/UserInterface/Preferences/QVDetectParametersPrefCtrl.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Preferences/QVDetectParametersController.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(QVDetectParametersPrefCtrl, KTPreferenceController)

namespace {

// The text is both the lookup key in the "Detection" table and the wording in the source, so a
// changed wording here needs the same change in that table.
KTString* localizedDetectionText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Detection"); }

constexpr float kDetectionPageHeight = 256;
constexpr float kOptionsButtonWidth = 80;
// The radio above the table is 22 high, which leaves a gap of 6 before the list starts.
constexpr float kTableTop = 28;

} // namespace

void QVDetectParametersPrefCtrl::initObject() { KTPreferenceController::initObject(); }

// The table and the radio point back at the page, so these links are cut first, while the members
// can still be reached; after the releases they are null. The page may never have been shown,
// hence the null checks.
void QVDetectParametersPrefCtrl::releaseObjects()
{
    if (_tableView) {
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setDoubleClickResponder(nullptr);
    }
    if (_autodetectButton)
        _autodetectButton->setResponder(nullptr);
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_titleColumn);
    KTReleaseAndClear(_choiceColumn);
    KTReleaseAndClear(_optionsButton);
    KTReleaseAndClear(_autodetectButton);
    KTReleaseAndClear(_parameterSets);
    // The chosen set is borrowed: updateControls takes it from the preferences without a retain,
    // so it is cleared here and never released.
    _chosenSet = nullptr;
    KTPreferenceController::releaseObjects();
}

_KTSize QVDetectParametersPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, kDetectionPageHeight); }

//==============================================================================
// Showing the page

void QVDetectParametersPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    KTWindow* window = getPanelWindow();

    const _KTRect beside = panel->getPullDownButtonRect();
    // The page keeps the creation reference of each view it makes in a member and gives it up in
    // removeViewsFromPreferencesController or releaseObjects.
    _optionsButton = KTNewObject<KTPullDownButton>();
    // The button is set flush with the right edge of the pop-up's rectangle: with x 20 and width
    // 300 it starts at 240 and ends at 320.
    _optionsButton->setFrame(KTMakeRect(beside.x + beside.width - kOptionsButtonWidth, beside.y, kOptionsButtonWidth, beside.height));
    _optionsButton->setTitle(localizedDetectionText("Options"));
    _optionsButton->setAutoresizingMask(KTViewMinXMargin | KTViewMaxYMargin);
    // Unlike the views, the menu has no member: the adopting KTRef drops the creation reference
    // when this method ends, which leaves the button as its holder.
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // Nothing here disables an item, so Remove, Edit and Export can be picked without a selected
    // row; handleAction then does nothing.
    menu->setAutoenablesItems(false);
    // The action names are the strings that handleAction compares with. One that is changed only
    // here would fall through to the base class.
    menu->addMenuItem(localizedDetectionText("Add"), KTSTR("KTAdd"), nullptr, this);
    menu->addMenuItem(localizedDetectionText("Remove"), KTSTR("KTRemove"), nullptr, this);
    menu->addMenuItem(localizedDetectionText("Edit"), KTSTR("KTEditAction"), nullptr, this);
    menu->addSeparatorItem();
    menu->addMenuItem(localizedDetectionText("Import"), KTSTR("KTImportAction"), nullptr, this);
    menu->addMenuItem(localizedDetectionText("Export"), KTSTR("KTExportAction"), nullptr, this);
    _optionsButton->setMenu(menu.get());
    window->addView(_optionsButton);

    _autodetectButton = KTNewObject<KTRadioButton>();
    _autodetectButton->setFrame(KTMakeRect(frame.x + 1, frame.y, frame.width, 22));
    _autodetectButton->setTitle(localizedDetectionText("Autodetect"));
    _autodetectButton->setIntValue(1);
    // The radio cells of the table send this same name; handleAction tells the two apart by the
    // sending control.
    _autodetectButton->setActionName(KTSTR("QVChooseDetectParameterAction"));
    _autodetectButton->setResponder(this);
    window->getRootView()->addSubview(_autodetectButton);

    const _KTRect list = KTMakeRect(frame.x, frame.y + kTableTop, frame.width, frame.height - kTableTop);
    _tableView = KTNewObject<KTTableView>();
    _tableView->setFrame(list);
    const float rowHeight = _tableView->getRowHeight();
    _choiceColumn = KTNewObject<KTTableColumn>();
    _choiceColumn->setTitle(KTSTR("X"));
    // This one radio is the prototype for the whole choice column; whether a row shows as chosen
    // comes from getValueForTableViewRow.
    KTRef<KTRadioButton> choice = KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>());
    choice->setIntValue(1);
    choice->setTitle(KTString::getEmptyString());
    choice->setActionName(KTSTR("QVChooseDetectParameterAction"));
    choice->setResponder(this);
    _choiceColumn->setDataPrototype(choice.get());
    // Width and maximum width are both the row height, so the cells are square and stay so. The
    // title column gets the rest: in a frame 400 wide with rows of 18 it is 382.
    _choiceColumn->setWidth(rowHeight);
    _choiceColumn->setMaxWidth(rowHeight);
    _choiceColumn->setDataPrototypeTracksMouseDown(true);
    _tableView->addTableColumn(_choiceColumn);
    _titleColumn = KTNewObject<KTTableColumn>();
    _titleColumn->setTitle(KTSTR("Title"));
    _titleColumn->setWidth(frame.width - rowHeight);
    _tableView->addTableColumn(_titleColumn);
    _tableView->setTableViewDataSource(this);
    // A double click sends the menu's Edit action and so takes the same path through handleAction.
    _tableView->setDoubleClickActionName(KTSTR("KTEditAction"));
    _tableView->setDoubleClickResponder(this);

    _scrollView = KTNewObject<KTScrollView>();
    _scrollView->setFrame(list);
    _scrollView->setHasHorizontalScroller(false);
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setBordered(true);
    _scrollView->setBorderStyle(2);
    _scrollView->setDocumentView(_tableView);
    _scrollView->setAutoresizingMask(KTViewWidthSizable);
    window->getRootView()->addSubview(_scrollView);

    KTList* stored = QVPreferences::si()->getDetectSoundFileParameterSets();
    // Removing the views leaves the list in place, so a page shown for the second time still holds
    // the one from before.
    KTReleaseAndClear(_parameterSets);
    // The page works on a list of its own: adding or removing a set does not touch the stored list
    // until storeParameterSets hands one over.
    _parameterSets = stored ? KTList::createWithList(stored) : KTList::createWithObjects(nullptr);
    // The create methods return a list the caller does not own; this retain is what the
    // KTReleaseAndClear calls on the member balance.
    _parameterSets->retain();
    // Comes last, because it counts the rows from _parameterSets and needs the table in place.
    updateControls();
}

// Takes down what addViewsToPreferencesController built, but keeps _parameterSets, which the next
// showing replaces.
void QVDetectParametersPrefCtrl::removeViewsFromPreferencesController()
{
    // The views are made together, so the scroll view stands for all of them: when it exists the
    // table and both buttons do too, and a second call skips the block.
    if (_scrollView) {
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setDoubleClickResponder(nullptr);
        if (KTControl* choice = _choiceColumn ? _choiceColumn->getDataPrototype() : nullptr)
            choice->setResponder(nullptr);
        _autodetectButton->setResponder(nullptr);
        // The menu's items answer to the page: an empty menu takes its place.
        _optionsButton->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
        // The scroll view shows the table, so it leaves the window before the page lets go of the
        // table and its columns.
        removeAndClearControl(_scrollView);
        removeAndClearControl(_optionsButton);
        removeAndClearControl(_autodetectButton);
        KTReleaseAndClear(_tableView);
        KTReleaseAndClear(_titleColumn);
        KTReleaseAndClear(_choiceColumn);
    }
    KTPreferenceController::removeViewsFromPreferencesController();
}

// Brings the page in line with the preferences, so each action changes these first and then calls
// this method. It also works while no views exist.
void QVDetectParametersPrefCtrl::updateControls()
{
    // Must be read before the reload, since the choice column compares every row with it. Null
    // means that no set is chosen, which the Autodetect radio shows.
    _chosenSet = QVPreferences::si()->getSelectedDetectSoundFileParameterSet();
    if (_autodetectButton)
        _autodetectButton->setIntValue(_chosenSet ? 0 : 1);
    if (_tableView) {
        // The count goes first so that the reload runs over the present rows: after one of three
        // sets is removed it asks for two.
        _tableView->setNumberOfRows(getTableViewRowCount(_tableView));
        _tableView->reload();
    }
}

//==============================================================================
// The table

int QVDetectParametersPrefCtrl::getTableViewRowCount(KTTableView*) { return _parameterSets ? _parameterSets->getCount() : 0; }

KTObject* QVDetectParametersPrefCtrl::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    // A row beyond the list, or an entry of another class, shows as empty text and is no error.
    auto* set = _parameterSets ? KTCast<QVDetectSoundfileParameters>(_parameterSets->tryToGetObjectAtIndex(row)) : nullptr;
    if (!set)
        return KTString::getEmptyString();
    // Both column members are null once the views are gone; the check on the argument keeps a null
    // column from matching them.
    if (column && column == _titleColumn)
        return set->getTitle() ? set->getTitle() : KTString::getEmptyString();
    // The comparison is by identity, not by title: of two sets both called "New Parameter Set"
    // only the chosen one is marked. Without a chosen set no row is.
    if (column && column == _choiceColumn)
        return KTNumber::createWithBoolValue(set == _chosenSet);
    return KTString::getEmptyString();
}

//==============================================================================
// Actions

QVDetectSoundfileParameters* QVDetectParametersPrefCtrl::selectedParameterSet()
{
    // A missing table counts as no selection, like a negative row. Callers take the null answer as
    // nothing to do.
    const int row = _tableView ? _tableView->getLastSelectedRow() : -1;
    return row >= 0 && _parameterSets ? KTCast<QVDetectSoundfileParameters>(_parameterSets->tryToGetObjectAtIndex(row)) : nullptr;
}

void QVDetectParametersPrefCtrl::storeParameterSets()
{
    // Hands over a fresh list, not _parameterSets itself, so that later additions on the page do
    // not change the stored list unannounced.
    QVPreferences::si()->setDetectSoundFileParameterSets(KTList::createWithList(_parameterSets));
}

// Runs the edit window and then makes the set the chosen one, so editing a set while Autodetect is
// on turns Autodetect off. The modal result is not needed, as the changes are already in the set.
void QVDetectParametersPrefCtrl::editParameterSet(QVDetectSoundfileParameters* set)
{
    // Events are handled while the window runs, and the list could let go of the set meanwhile;
    // this reference keeps it alive for the lines after the run.
    KTRef<QVDetectSoundfileParameters> keep = KTRef<QVDetectSoundfileParameters>::retain(set);
    QVDetectParametersController::getDetectParametersController()->runWithParameterSet(set);
    // Stored before it is chosen, so that a set just added is already in the stored list when the
    // preferences are told to select it.
    storeParameterSets();
    QVPreferences::si()->setSelectedDetectSoundFileParameterSet(set);
}

void QVDetectParametersPrefCtrl::alert(KTString* text)
{
    // Without an application there is no panel to run and the text goes to the log. It is passed
    // as an argument, so a percent sign in it is not read as a format.
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(nullptr, text, nullptr, nullptr, nullptr);
    else
        KTLog("%s", text->getCString());
}

// Export is not bound by this list. A set that comes to hold a value of a further class needs that
// name added here, or its exported files could not be read back.
KTList* QVDetectParametersPrefCtrl::getImportableClassnames()
{
    KTList* names = KTList::createWithObjects(nullptr);
    for (const char* name : {"QVDetectSoundfileParameters", "KTString", "KTNumber", "KTList", "KTDictionary", "KTData"})
        names->addObject(KTString::createWithCString(name));
    return names;
}

QVDetectSoundfileParameters* QVDetectParametersPrefCtrl::readParameterSetFromFile(KTFilePath* path)
{
    if (!path)
        return nullptr;
    // Declared outside the lambda, so that it is still null when reading raises before the
    // assignment.
    KTObject* root = nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // Has to be set before the read, because the objects are made while the file is being read.
    unarchiver->setAllowedClassnames(getImportableClassnames());
    KTException* raised = KTCatchException([&] { root = unarchiver->getRootObjectWithContentsOfFile(path); });
    // The allowed names also cover plain values, so a file whose root is a KTString or a KTList
    // reads without an exception. This test turns it away and makes the cast below valid.
    if (raised || !root || !root->isMemberOfClassWithName(KTSTR("QVDetectSoundfileParameters")))
        return nullptr;
    return static_cast<QVDetectSoundfileParameters*>(root);
}

void QVDetectParametersPrefCtrl::importParameterSet()
{
    KTApplication* application = KTApplication::getApplication();
    KTList* paths = application ? application->runOpenPanel(nullptr, KTList::createWithObjects(KTApplication::getXmlFileType(), nullptr), false, false)
                                : nullptr;
    // A cancelled panel ends here without a message; the index 0 below relies on there being
    // exactly one path.
    if (!paths || paths->getCount() != 1)
        return;
    QVDetectSoundfileParameters* set = readParameterSetFromFile(static_cast<KTFilePath*>(paths->getObjectAtIndex(0)));
    if (!set) {
        alert(localizedDetectionText("The file does not contain a detection parameter set."));
        return;
    }
    // The imported set goes to the end of the list and is not made the chosen one, unlike a set
    // added with "KTAdd". The list exists, since handleAction checks it before calling.
    _parameterSets->addObject(set);
    storeParameterSets();
    updateControls();
}

void QVDetectParametersPrefCtrl::exportParameterSet(QVDetectSoundfileParameters* set)
{
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* path = application ? application->runSavePanel(nullptr, KTList::createWithObjects(KTApplication::getXmlFileType(), nullptr))
                                   : nullptr;
    if (!path)
        return;
    bool written = false;
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    archiver->setDataFormat(KTKeyValueArchiveDataFormatXML);
    KTException* raised = KTCatchException([&] { written = archiver->writeObjectToFile(set, path); });
    // When the write raises, the assignment in the lambda never happens, so this one flag covers
    // both kinds of failure.
    if (written)
        return;
    // A write that answers false failed as surely as one that raised.
    KTString* reason = raised ? raised->getReason() : nullptr;
    // The translated text is itself the format, so each translation has to keep the %@ that takes
    // the reason.
    alert(KTString::createWithFormatString(
        localizedDetectionText("Cannot export detection parameters: %@"), reason ? reason : localizedDetectionText("Unknown error")));
}

// Every command of the page arrives here by name, from the menu, the radios or a double click in
// the table. Branches that change something end with updateControls, which shows the new state.
void QVDetectParametersPrefCtrl::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (isNamed(name, "KTAdd")) {
        KTRef<QVDetectSoundfileParameters> set = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
        set->setTitle(KTSTR("New Parameter Set"));
        // Without a list, as before the first showing, one is made here; KTNewObject already gives
        // the page its reference, so no retain follows.
        if (!_parameterSets)
            _parameterSets = KTNewObject<KTList>();
        // The set joins the list before the edit, because editParameterSet stores the whole list
        // when the window closes.
        _parameterSets->addObject(set.get());
        editParameterSet(set.get());
        updateControls();
    } else if (isNamed(name, "KTEditAction")) {
        if (QVDetectSoundfileParameters* set = selectedParameterSet()) {
            editParameterSet(set);
            updateControls();
        }
    } else if (isNamed(name, "QVChooseDetectParameterAction")) {
        // Autodetect is stored as a null selection. Any other sender is a radio cell, whose row is
        // the last selected one.
        if (_autodetectButton && action->getSendingControl() == _autodetectButton) {
            QVPreferences::si()->setSelectedDetectSoundFileParameterSet(nullptr);
        } else if (QVDetectSoundfileParameters* set = selectedParameterSet()) {
            QVPreferences::si()->setSelectedDetectSoundFileParameterSet(set);
        }
        // Runs even when no row was selected, so that a radio the click has switched returns to
        // what the preferences say.
        updateControls();
    } else if (isNamed(name, "KTRemove")) {
        // A non-null answer proves that the table and the list exist and that the row is a valid
        // index, which the removal relies on.
        if (selectedParameterSet()) {
            _parameterSets->removeObjectAtIndex(_tableView->getLastSelectedRow());
            storeParameterSets();
            updateControls();
        }
    } else if (isNamed(name, "KTImportAction")) {
        if (_parameterSets)
            importParameterSet();
    } else if (isNamed(name, "KTExportAction")) {
        if (QVDetectSoundfileParameters* set = selectedParameterSet())
            exportParameterSet(set);
    } else {
        KTPreferenceController::handleAction(action);
    }
}

//==============================================================================
// The default sets

void QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary()
{
    // Without default preferences there is nowhere to store the sets.
    if (!KTPreferences::getDefaultPreferences())
        return;
    KTList* stored = QVPreferences::si()->getDetectSoundFileParameterSets();
    // An empty list counts like a missing one: after the last set has been removed, the next call
    // makes the defaults again.
    if (stored && stored->getCount() > 0)
        return;
    // An empty stored list is filled in place and then handed back to the preferences.
    KTList* sets = stored ? stored : KTList::createWithObjects(nullptr);
    // Takes the preset as a pointer to a member function, makes a set, fills it and leaves the
    // list holding it.
    auto add = [sets](QVDetectSoundfileParameters* (QVDetectSoundfileParameters::*preset)()) {
        KTRef<QVDetectSoundfileParameters> set = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
        (set.get()->*preset)();
        sets->addObject(set.get());
    };
    add(&QVDetectSoundfileParameters::initWithDefaultValuesForPitchedSounds);
    add(&QVDetectSoundfileParameters::initWithDefaultValuesForPercussiveSounds);
    // Asked only while the defaults are made. Turning the algorithm on later adds no polyphonic
    // set, because the list is then no longer empty.
    if (QVHarmovaProcessor::isPolyphonicAlgorithmEnabled())
        add(&QVDetectSoundfileParameters::initWithDefaultValuesForPolyphonicSounds);
    QVPreferences::si()->setDetectSoundFileParameterSets(sets);
}
