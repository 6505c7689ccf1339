/*
 * Lists the known audio plug-ins in a sortable table and lets the user switch them on or off,
 * rescan them and read their test results. The page is the table's data source, delegate and
 * responder, and it answers for the cells from _descriptions, a sorted list that
 * _reloadDescriptions replaces after a rescan or a sort request. Actions start from the table's
 * selection, change the descriptions and then store the whole catalogue in the preferences. The
 * controls are made anew for each showing, while _descriptions stays until releaseObjects.
 */
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"

#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTAudioPlugInPrefCtrl, KTPreferenceController)

namespace {

constexpr float kBoxHeight = 20;
// The 20 of a check box plus a gap of 8. The same distance is kept free below the list for the
// buttons.
constexpr float kTableTop = 28;
constexpr float kButtonWidth = 150;
constexpr float kButtonGap = 8;

KTString* localizedPreferenceText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioPreferences"); }

bool isUnavailable(KTAudioPlugInDescription* description)
{
    // A plug-in without a verdict is not counted here: its row stays normal because the user may
    // still switch it on after a warning.
    const KTAudioPlugInValidationState state = description->getValidationState();
    return state == KTAudioPlugInMissing || state == KTAudioPlugInFailed;
}

KTString* validityTitle(KTAudioPlugInValidationState state)
{
    switch (state) {
    // "Invalid" is shown for the state in which setPlugInDescriptionActive asks before switching
    // on, so such a plug-in can still become active.
    case KTAudioPlugInNoVerdict: return localizedPreferenceText("Invalid");
    case KTAudioPlugInMissing: return localizedPreferenceText("Not installed");
    case KTAudioPlugInFailed: return localizedPreferenceText("Not available");
    // Covers the passed state and any state not named above.
    default: return localizedPreferenceText("OK");
    }
}

} // namespace

void KTAudioPlugInPrefCtrl::releaseObjects()
{
    // The panel takes the controls out of its window first; here they are only let go.
    if (_tableView) {
        // The scroll view may still hold the table after this page lets go of it, so the table's
        // links back to the page are cut first.
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setTableViewDelegate(nullptr);
        _tableView->setResponder(nullptr);
    }
    KTReleaseAndClear(_vstBox);
    KTReleaseAndClear(_audioUnitBox);
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_enabledColumn);
    KTReleaseAndClear(_titleColumn);
    KTReleaseAndClear(_manufacturerColumn);
    KTReleaseAndClear(_validityColumn);
    KTReleaseAndClear(_versionColumn);
    KTReleaseAndClear(_descriptions);
    KTReleaseAndClear(_rescanButton);
    KTReleaseAndClear(_logButton);
    KTPreferenceController::releaseObjects();
}

void KTAudioPlugInPrefCtrl::updateControls() {}

_KTSize KTAudioPlugInPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 228); }

//==============================================================================
// Adding and removing the page

KTTableColumn* KTAudioPlugInPrefCtrl::addColumn(const char* title, float width, bool sortable)
{
    // Needs _tableView to exist. The page keeps its own reference to the column, because the
    // columns are later compared by pointer to tell which value a cell wants.
    KTTableColumn* column = KTNewObject<KTTableColumn>();
    column->setTitle(title[0] ? localizedPreferenceText(title) : KTString::getEmptyString());
    column->setWidth(width);
    column->setEditable(false);
    column->setSortingAllowed(sortable);
    _tableView->addTableColumn(column);
    return column;
}

void KTAudioPlugInPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    // The list outlives the views, so it is missing only at the first showing. That is when the
    // default sorting by title is set below.
    const bool firstTime = !_descriptions;
    if (firstTime)
        _descriptions = KTNewObject<KTList>();

    // Cut to a whole number to keep the second box on a whole position: a width of 401 gives 200
    // for each box.
    const float half = float(int(frame.width * 0.5f));
    _audioUnitBox = KTNewObject<KTSwitchButton>();
    _audioUnitBox->setFrame(KTMakeRect(frame.x + 1, frame.y, half, kBoxHeight));
    _audioUnitBox->setTitle(localizedPreferenceText("AudioUnits Effects"));
    _audioUnitBox->setIntValue(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindAudioUnit) ? 1 : 0);
    _audioUnitBox->setActionName(KTSTR("KTToggleAudioUnitPlugInAction"));
    _audioUnitBox->setResponder(this);
    addControl(_audioUnitBox);
    _vstBox = KTNewObject<KTSwitchButton>();
    _vstBox->setFrame(KTMakeRect(frame.x + 1 + half, frame.y, half, kBoxHeight));
    _vstBox->setTitle(localizedPreferenceText("VST Effects"));
    _vstBox->setIntValue(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindVST) ? 1 : 0);
    _vstBox->setActionName(KTSTR("KTToggleVSTPlugInAction"));
    _vstBox->setResponder(this);
    addControl(_vstBox);

    _tableView = KTNewObject<KTTableView>();
    _tableView->setFrame(KTMakeRect(frame.x, frame.y + kTableTop, frame.width, frame.height - kTableTop));
    _tableView->setMultipleSelectionAllowed(true);
    const float rowHeight = _tableView->getRowHeight();
    _enabledColumn = addColumn("", rowHeight, false);
    // The column is as wide as a row is high, so the check box gets a square cell; the maximum
    // keeps the column from growing beyond that.
    _enabledColumn->setMaxWidth(rowHeight);
    // One check box serves as the prototype for the cells of this column. Whether a row appears
    // ticked comes from getValueForTableViewRow, and a click arrives in handleAction as
    // KTTogglePlugInActiveAction.
    KTRef<KTSwitchButton> box = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
    box->setIntValue(1);
    box->setTitle(KTString::getEmptyString());
    box->setActionName(KTSTR("KTTogglePlugInActiveAction"));
    box->setResponder(this);
    _enabledColumn->setDataPrototype(box.get());
    _enabledColumn->setDataPrototypeTracksMouseDown(true);
    // For a frame 600 wide and rows 20 high, the columns are 20, 180, 180, 100 and 100 wide, 580
    // together, which leaves some room for the vertical scroller.
    _titleColumn = addColumn("Title", float(int(frame.width / 3)) - rowHeight, true);
    _manufacturerColumn = addColumn("Manufacturer", float(int(frame.width / 3)) - rowHeight, true);
    _validityColumn = addColumn("Valid", float(int(frame.width / 5)) - rowHeight, true);
    // Not sortable, in line with _reloadDescriptions, which has sort keys for the title,
    // manufacturer and validity columns only.
    _versionColumn = addColumn("Version", float(int(frame.width / 5)) - rowHeight, false);
    if (firstTime) {
        _titleColumn->setIsSorting(true);
        _titleColumn->setSortOrderDirection(KTSortAscending);
    }
    _tableView->setActionName(KTSTR("KTSelectAudioPlugInAction"));
    _tableView->setResponder(this);
    // From here on the table may ask for rows. _descriptions is already a list, empty or left from
    // the last showing, so the answers are valid before the reload below.
    _tableView->setTableViewDataSource(this);
    _tableView->setTableViewDelegate(this);

    _scrollView = KTNewObject<KTScrollView>();
    // Takes the check box line off the top and the button line off the bottom: a frame 228 high
    // leaves 228 - 2 * 28 = 172 for the list.
    _scrollView->setFrame(KTMakeRect(frame.x, frame.y + kTableTop, frame.width, frame.height - 2 * kTableTop));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setHasHorizontalScroller(false);
    _scrollView->setBordered(true);
    _scrollView->setBorderStyle(2);
    _scrollView->setDocumentView(_tableView);
    _scrollView->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    KTRef<KTTableHeaderView> header = KTRef<KTTableHeaderView>::adopt(KTNewObject<KTTableHeaderView>());
    _scrollView->setHorizontalRulerView(header.get());

    const float buttonY = frame.y + frame.height - kBoxHeight;
    _rescanButton = KTNewObject<KTButton>();
    _rescanButton->setFrame(KTMakeRect(frame.x, buttonY, kButtonWidth, kBoxHeight));
    _rescanButton->setTitle(localizedPreferenceText("Rescan selected PlugIns"));
    _rescanButton->setActionName(KTSTR("KTRescanAudioPlugInAction"));
    _rescanButton->setResponder(this);
    _rescanButton->setAutoresizingMask(KTViewMinYMargin);
    addControl(_rescanButton);
    _logButton = KTNewObject<KTButton>();
    _logButton->setFrame(KTMakeRect(frame.x + kButtonWidth + kButtonGap, buttonY, kButtonWidth, kBoxHeight));
    _logButton->setTitle(localizedPreferenceText("Show Log"));
    // Stays off until updateLogButton finds a selected plug-in with test results.
    _logButton->setEnabled(false);
    _logButton->setActionName(KTSTR("KTShowAudioPlugInLogAction"));
    _logButton->setResponder(this);
    _logButton->setAutoresizingMask(KTViewMinYMargin);
    addControl(_logButton);
    addControl(_scrollView);

    // Has to follow the making of the table and its columns, because the sort order is read from
    // them.
    _reloadDescriptions();
    _tableView->setNumberOfRows(_descriptions->getCount());
    _tableView->reload();
    updateLogButton();
}

void KTAudioPlugInPrefCtrl::removeViewsFromPreferencesController()
{
    // The table retains its responder: let go of the page before the table goes.
    if (_tableView) {
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setTableViewDelegate(nullptr);
        _tableView->setResponder(nullptr);
    }
    // The prototype box has the page as its responder as well, so it is cut loose like the table,
    // and this must happen before the column is released.
    if (_enabledColumn && _enabledColumn->getDataPrototype())
        _enabledColumn->getDataPrototype()->setResponder(nullptr);
    // Only the scroll view was handed over with addControl. The table sits inside it as the
    // document view and leaves the window with it, which is why the table itself is just released
    // below.
    removeAndClearControl(_scrollView);
    removeAndClearControl(_vstBox);
    removeAndClearControl(_audioUnitBox);
    removeAndClearControl(_rescanButton);
    removeAndClearControl(_logButton);
    KTReleaseAndClear(_tableView);
    // With the columns cleared, a later _reloadDescriptions still collects the rows but skips the
    // sorting.
    KTReleaseAndClear(_enabledColumn);
    KTReleaseAndClear(_titleColumn);
    KTReleaseAndClear(_manufacturerColumn);
    KTReleaseAndClear(_validityColumn);
    KTReleaseAndClear(_versionColumn);
    KTPreferenceController::removeViewsFromPreferencesController();
}

//==============================================================================
// The rows

void KTAudioPlugInPrefCtrl::_reloadDescriptions()
{
    // The new list is built on the side and replaces _descriptions only when complete. Effects go
    // in before instruments, and that order stays when no sorting applies.
    KTList* rows = KTNewObject<KTList>();
    KTList* instruments = KTAudioPlugInDescription::getInstrumentPlugInDescriptions();
    if (KTList* effects = KTAudioPlugInDescription::getEffectPlugInDescriptions())
        rows->addObjectsFromList(effects);
    if (instruments)
        rows->addObjectsFromList(instruments);
    if (instruments && _titleColumn && _manufacturerColumn && _validityColumn && _tableView) {
        // The arguments run object first, then key, so this maps each column to the name of the
        // property it sorts by. The null ends the list.
        KTDictionary* keys = KTDictionary::createWithObjectsAndKeys(KTSTR("title"), _titleColumn, KTSTR("manufacturer"),
            _manufacturerColumn, KTSTR("validationState"), _validityColumn, nullptr);
        KTList* orderings = _tableView->getSortOrderingsWithKeys(keys);
        // Titles and manufacturers ignore case, whatever the column asks.
        for (int i = 0; i < orderings->getCount(); ++i) {
            auto* ordering = static_cast<KTSortOrdering*>(orderings->getObjectAtIndex(i));
            // The validation state is not text, so ignoring case has no meaning for it and its
            // direction stays as the table gave it.
            if (ordering->getKey()->isEqualToCString("validationState"))
                continue;
            if (ordering->getDirection() == KTSortAscending)
                ordering->setDirection(KTSortCaseInsensitiveAscending);
            else if (ordering->getDirection() == KTSortDescending)
                ordering->setDirection(KTSortCaseInsensitiveDescending);
        }
        if (orderings->getCount() > 0)
            rows->sortByFunction(compareUsingSortOrderings, orderings);
    }
    // Pointers obtained from descriptionAtRow belong to the old list's rows; look them up again
    // after this point.
    KTReleaseAndClear(_descriptions);
    _descriptions = rows;
    if (_tableView) {
        // The row count is set before the reload, so that the table does not ask for rows of the
        // old list when the new one is shorter.
        _tableView->setNumberOfRows(_descriptions->getCount());
        _tableView->reload();
    }
}

KTAudioPlugInDescription* KTAudioPlugInPrefCtrl::descriptionAtRow(int row)
{
    // The one range check for all row lookups. A row of -1 or a row beyond a list that has become
    // shorter gives null, and the callers test for that.
    if (!_descriptions || row < 0 || row >= _descriptions->getCount())
        return nullptr;
    return static_cast<KTAudioPlugInDescription*>(_descriptions->getObjectAtIndex(row));
}

int KTAudioPlugInPrefCtrl::getTableViewRowCount(KTTableView*) { return _descriptions ? _descriptions->getCount() : 0; }

KTObject* KTAudioPlugInPrefCtrl::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    KTAudioPlugInDescription* description = descriptionAtRow(row);
    KTObject* value = nullptr;
    if (description && column) {
        // The enabled column gets a number for its check box, the others get text. Columns are
        // told apart by identity, so a changed title or order does not matter here.
        if (column == _enabledColumn)
            value = KTNumber::createWithBoolValue(description->isEnabled());
        else if (column == _titleColumn)
            value = description->getTitle();
        else if (column == _manufacturerColumn)
            value = description->getManufacturer();
        else if (column == _validityColumn)
            value = validityTitle(description->getValidationState());
        else if (column == _versionColumn && description->getBinary())
            value = description->getBinary()->getVersion();
    }
    // The table never receives null: an unknown row, a missing text or a plug-in without a binary
    // shows as an empty cell.
    return value ? value : KTString::getEmptyString();
}

void KTAudioPlugInPrefCtrl::tableViewWillDrawCell(KTTableView*, int row, KTTableColumn*, KTControl* cell)
{
    KTAudioPlugInDescription* description = descriptionAtRow(row);
    // Dims the cells of missing and failed plug-ins, the same ones that setPlugInDescriptionActive
    // refuses to switch.
    if (cell && description && isUnavailable(description))
        cell->setEnabled(false);
}

KTColor* KTAudioPlugInPrefCtrl::getTextColorForTableViewRow(KTTableView*, int row, KTTableColumn*)
{
    KTAudioPlugInDescription* description = descriptionAtRow(row);
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (description && appearance && isUnavailable(description))
        return appearance->getDarkGrayColor();
    return nullptr;
}

// The table holds the new sort order already, so collecting the rows again is enough:
// _reloadDescriptions reads the order from the table.
void KTAudioPlugInPrefCtrl::tableViewRequestsSorting(KTTableView*) { _reloadDescriptions(); }

// Nothing is edited through the data source. The check boxes work through
// KTTogglePlugInActiveAction instead.
void KTAudioPlugInPrefCtrl::setValueForTableViewRow(KTTableView*, KTObject*, int, KTTableColumn*) {}

//==============================================================================
// Selection and switching

KTAudioPlugInDescription* KTAudioPlugInPrefCtrl::getSelectedPlugInDescription()
{
    // With several rows selected this is just the last one. The log and the switching of a plug-in
    // work on it, while a rescan takes the whole selection.
    return _tableView ? descriptionAtRow(_tableView->getLastSelectedRow()) : nullptr;
}

KTList* KTAudioPlugInPrefCtrl::getSelectedPluginBinaries()
{
    // The result is a list even without a table or a selection, so the caller can pass it on
    // unchecked.
    KTList* binaries = KTList::createWithObjects(nullptr);
    KTStorage* rows = _tableView ? _tableView->getSelectedRows() : nullptr;
    for (int i = 0; rows && i < rows->getCount(); ++i) {
        // The storage holds plain row numbers of type int32_t, and the cast has to match that.
        // Rows without a description or a binary are passed over.
        KTAudioPlugInDescription* description = descriptionAtRow(*static_cast<int32_t*>(rows->getElementAtIndex(i)));
        if (description && description->getBinary())
            binaries->addObject(description->getBinary());
    }
    return binaries;
}

void KTAudioPlugInPrefCtrl::updateLogButton()
{
    if (!_logButton)
        return;
    KTAudioPlugInDescription* description = getSelectedPlugInDescription();
    // A plug-in that has no test results stored keeps the button off, as does an empty selection.
    _logButton->setEnabled(description && description->getLastTestResults());
}

bool KTAudioPlugInPrefCtrl::isPlugInDescriptionActive(KTAudioPlugInDescription* description)
{
    return description && description->isEnabled();
}

void KTAudioPlugInPrefCtrl::setPlugInDescriptionActive(KTAudioPlugInDescription* description, bool active)
{
    if (!description)
        return;
    const KTAudioPlugInValidationState state = description->getValidationState();
    // Only plug-ins that passed or have no verdict can be switched, in either direction. For the
    // others the enabled flag stays as it is.
    if (state != KTAudioPlugInNoVerdict && state != KTAudioPlugInPassed)
        return;
    // The question is asked only on the way to active; switching such a plug-in off needs no
    // consent.
    if (state == KTAudioPlugInNoVerdict && active) {
        // A nil title is the application's; only the second button goes on.
        const int answer = KTRunAlertPanel(nullptr, localizedPreferenceText("Don't activate this plugin. It caused crashes in the past."),
            localizedPreferenceText("OK"), localizedPreferenceText("Activate Anyway"), nullptr, KTAlertDefaultAnswer);
        // Answers count the buttons from 0, so 1 is "Activate Anyway". Any other answer leaves
        // both the plug-in and the stored catalogue unchanged.
        if (answer != 1)
            return;
    }
    description->setIsEnabled(active);
    storeCatalogue();
}

void KTAudioPlugInPrefCtrl::storeCatalogue()
{
    // Stores the complete list of descriptions and not just the changed one. Without a preferences
    // store the change still holds for the running program.
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTAudioPlugInDescription::getPlugInDescriptions(), KTSTR("KTAudioKnownPlugIns2"));
}

//==============================================================================
// Actions

void KTAudioPlugInPrefCtrl::showLog()
{
    KTAudioPlugInDescription* description = getSelectedPlugInDescription();
    if (!description)
        return;
    // The dictionary serves both directions: it hands the page to the loader as "Files Owner", and
    // after loading the text view and the window are looked up in it.
    KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(this, KTSTR("Files Owner"), nullptr);
    if (!KTUIDLoader::loadWithNameAndObjects(KTSTR("PlugInLog"), objects))
        return;
    auto* textView = KTCast<KTTextView>(objects->getObjectForKey(KTSTR("TextView")));
    auto* window = KTCast<KTWindow>(objects->getObjectForKey(KTSTR("Window")));
    // If either object is absent or has another class, the method ends before a window is brought
    // to the front.
    if (!textView || !window)
        return;
    KTString* results = description->getLastTestResults();
    textView->setString(results ? results : KTString::getEmptyString());
    // The log is named after the binary, which may differ from the plug-in's own title; the latter
    // is used when there is no binary.
    KTString* binaryTitle = description->getBinary() ? description->getBinary()->getTitle() : description->getTitle();
    window->setTitle(KTString::createWithFormatString(localizedPreferenceText("Log for %@"), binaryTitle));
    window->orderFront();
}

void KTAudioPlugInPrefCtrl::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "KTShowAudioPlugInLogAction")) {
        showLog();
    } else if (isNamed(name, "KTRescanAudioPlugInAction")) {
        // The selected binaries are collected before _reloadDescriptions replaces the rows that
        // the selection refers to. The log button follows the reload because the selected row may
        // now show another plug-in or new results, and the catalogue is stored last with the
        // outcome of the rescan.
        KTAudioPlugInDescription::rescanPlugInDescriptionsOfBinaries(getSelectedPluginBinaries());
        _reloadDescriptions();
        updateLogButton();
        storeCatalogue();
    } else if (isNamed(name, "KTSelectAudioPlugInAction")) {
        updateLogButton();
    } else if (isNamed(name, "KTToggleAudioUnitPlugInAction") || isNamed(name, "KTToggleVSTPlugInAction")) {
        const bool audioUnits = isNamed(name, "KTToggleAudioUnitPlugInAction");
        KTSwitchButton* box = audioUnits ? _audioUnitBox : _vstBox;
        // The kind is switched before the rescan, so that the rescan runs with the new setting. A
        // missing box counts as off.
        KTAudioPlugInDescription::setPlugInKindEnabled(audioUnits ? KTAudioPlugInKindAudioUnit : KTAudioPlugInKindVST,
            box && box->getIntValue() != 0);
        KTAudioPlugInDescription::rescanPlugInDescriptions();
        _reloadDescriptions();
        storeCatalogue();
    } else if (isNamed(name, "KTTogglePlugInActiveAction")) {
        if (KTAudioPlugInDescription* description = getSelectedPlugInDescription()) {
            // The new state is the opposite of the description's own and is not read from the
            // check box, which is only a prototype shared by the rows.
            setPlugInDescriptionActive(description, !description->isEnabled());
            if (_tableView)
                _tableView->reload();
        }
    } else {
        KTPreferenceController::handleAction(action);
    }
}
