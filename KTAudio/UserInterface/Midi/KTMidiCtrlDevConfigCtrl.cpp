/*
 * Runs the window that edits a MIDI controller device: its title, source port, banks, and a table
 * with one row per mapping of the current bank. The device holds the data; updateUI() copies it
 * into the controls, and handleAction() and the table's callbacks write changes back. makeWindow()
 * has to come first, since it loads the controls, builds the table and makes this object the
 * device's delegate. As delegate it can also learn: an incoming event fills in the selected row.
 * Table callbacks tell columns apart by title, and the action's user info keys decide which cells
 * apply.
 */
#include "KTAudio/UserInterface/Midi/KTMidiCtrlDevConfigCtrl.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTMidiCtrlDevConfigCtrl, KTMidiDeviceConfigCtrl, KTMidiCtrlDevConfigCtrl::setUpClassDescription)

namespace {

// The event classes' titles in class order, localised.
KTString* eventClassTitle(int eventClass)
{
    // The position in this array is the event class number stored in a mapping, and
    // setValueForTableViewRow searches the titles in reverse, so entries can't be reordered on
    // their own.
    static const char* const titles[] = {"Controller", "Note", "Program Change", "Pitch Bend"};
    if (eventClass < 0 || eventClass > 3)
        return nullptr;
    return KTLocale::getUserLocalizedCString(titles[eventClass], "MidiDevice");
}

// A cell's value as a number: typed text arrives as a string, a formatted
// cell's value as a number.
bool numberOf(KTObject* value, double* number)
{
    if (auto* n = KTCast<KTNumber>(value)) {
        *number = n->getDoubleValue();
        return true;
    }
    if (auto* s = KTCast<KTString>(value)) {
        // An emptied cell is no number, so the setters leave the mapping as it was instead of
        // storing 0.
        if (s->getLength() == 0)
            return false;
        *number = s->getFloatValue();
        return true;
    }
    return false;
}

KTString* intText(int value) { return KTString::createWithFormat("%i", value); }

} // namespace

void KTMidiCtrlDevConfigCtrl::setUpClassDescription(KTClassDescription* d)
{
    // Each of the four controls is optional to the code below, which tests it for null before use.
    KT_RELATIONSHIP_MEMBER(d, KTMidiCtrlDevConfigCtrl, _clipView, "KTClipView", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTMidiCtrlDevConfigCtrl, _bankPopUp, "KTPopUpButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTMidiCtrlDevConfigCtrl, _titleTextField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTMidiCtrlDevConfigCtrl, _midiSourcePopUp, "KTPopUpButton", false)->setSourceOwnsDestination(false);
}

void KTMidiCtrlDevConfigCtrl::releaseObjects()
{
    // Has to run while _device is still set, so before the base class's releaseObjects. The
    // comparison leaves the delegate alone if another object has taken the device over meanwhile.
    if (auto* device = KTCast<KTMidiControllerDevice>(_device))
        if (device->getControllerDeviceDelegate() == this)
            device->setControllerDeviceDelegate(nullptr);
    // Something else may still hold the table after the release below, so the table must first
    // forget this object, or it could ask a freed data source for rows.
    if (_tableView) {
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setTableViewDelegate(nullptr);
    }
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_columns);
    KTReleaseAndClear(_eventPrototype);
    KTReleaseAndClear(_actionPrototype);
    KTReleaseAndClear(_clipView);
    KTReleaseAndClear(_bankPopUp);
    KTReleaseAndClear(_titleTextField);
    KTReleaseAndClear(_midiSourcePopUp);
    KTMidiDeviceConfigCtrl::releaseObjects();
}

//==============================================================================
// The model

KTMidiControllerDevice* KTMidiCtrlDevConfigCtrl::getDevice()
{
    // The assertion covers a missing device only; the cast relies on _device being a controller
    // device. Code that may run without one uses KTCast and a null test, as getCurrentBank does.
    KTAssert(_device);
    return static_cast<KTMidiControllerDevice*>(_device);
}

KTMidiControllerBank* KTMidiCtrlDevConfigCtrl::getCurrentBank()
{
    auto* device = KTCast<KTMidiControllerDevice>(_device);
    return device ? device->getCurrentBank() : nullptr;
}

KTMidiControllerMapping* KTMidiCtrlDevConfigCtrl::getCurrentMapping()
{
    KTMidiControllerBank* bank = getCurrentBank();
    // Row and mapping index are the same number; without a table, or without a selection, there is
    // no current mapping.
    const int row = _tableView ? _tableView->getLastSelectedRow() : -1;
    if (!bank || row < 0)
        return nullptr;
    return KTCast<KTMidiControllerMapping>(bank->getMappings()->tryToGetObjectAtIndex(row));
}

bool KTMidiCtrlDevConfigCtrl::actionTakesKey(KTMidiControllerMapping* mapping, const char* key)
{
    // The keys tie actions to columns: "channel" opens CN, "index" opens INX and "value" opens MIN
    // and MAX. A mapping without an action takes none of them.
    KTString* action = mapping->getActionName();
    return action && KTActionPool::getActionPool()->willActionHaveUserInfoKey(action, KTString::createWithCString(key));
}

//==============================================================================
// The window

void KTMidiCtrlDevConfigCtrl::makeWindow()
{
    // Called for its assertion alone: a missing device is caught before the window is loaded.
    getDevice();
    loadWindowWithName(KTSTR("KTMidiCtrlDevConfigCtrl"));
    KTAssert(getWindow());
    // The controller holds a reference to itself while the window is open, so its creator may let
    // go of it. The flag keeps repeated calls to one reference, which windowDidClose gives back.
    if (!_keepsItself) {
        _keepsItself = true;
        retain();
    }
    // updateUI() reloads the table, so the table comes first; the delegate is set last so that an
    // event to learn finds everything built.
    makeTable();
    updateUI();
    getDevice()->setControllerDeviceDelegate(this);
}

// The title doubles as the column's key in the table callbacks, so it is not localised here and
// must match the names they test. The returned pointer is borrowed: the column lives on through
// _columns after the local reference ends.
KTTableColumn* KTMidiCtrlDevConfigCtrl::addColumn(const char* title, float width, float minWidth, float maxWidth,
    KTControl* prototype)
{
    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    column->setTitle(KTString::createWithCString(title));
    column->setWidth(width);
    column->setMinWidth(minWidth);
    // A negative maximum keeps the column's own.
    if (maxWidth >= 0)
        column->setMaxWidth(maxWidth);
    column->setDataPrototype(prototype);
    _columns->addObject(column.get());
    _tableView->addTableColumn(column.get());
    return column.get();
}

// The limits are in displayed numbers, which for CH, CN and INX are one above the stored ones.
// Equal width, minimum and maximum fix the column at 36.
KTTableColumn* KTMidiCtrlDevConfigCtrl::addIntegerColumn(const char* title, int minimum, int maximum)
{
    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    formatter->setPrecision(0);
    formatter->setMinFloatValue(float(minimum));
    formatter->setMaxFloatValue(float(maximum));
    KTRef<KTTableTextDataField> cell = KTRef<KTTableTextDataField>::adopt(KTNewObject<KTTableTextDataField>());
    cell->setBordered(false);
    cell->setFont(KTFont::getUserFontOfHeight(10));
    cell->setDragAndEditEnabled(true);
    cell->setFormatter(formatter.get());
    KTTableColumn* column = addColumn(title, 36, 36, 36, cell.get());
    column->setEditable(true);
    column->setDataPrototypeTracksMouseDown(true);
    return column;
}

KTTableColumn* KTMidiCtrlDevConfigCtrl::addFloatColumn(const char* title, float minimum, float maximum, float width)
{
    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // One decimal, the same as the "%0.1f" in getValueForTableViewRow, so the shown text and the
    // editor agree.
    formatter->setPrecision(1);
    formatter->setMinFloatValue(minimum);
    formatter->setMaxFloatValue(maximum);
    KTRef<KTTableTextDataField> cell = KTRef<KTTableTextDataField>::adopt(KTNewObject<KTTableTextDataField>());
    cell->setBordered(false);
    cell->setFont(KTFont::getUserFontOfHeight(10));
    cell->setDragAndEditEnabled(true);
    cell->setFormatter(formatter.get());
    KTTableColumn* column = addColumn(title, width, width, width, cell.get());
    column->setEditable(true);
    column->setDataPrototypeTracksMouseDown(true);
    return column;
}

void KTMidiCtrlDevConfigCtrl::makeTable()
{
    // A window made again reuses the table instead of adding the columns a second time.
    if (_tableView)
        return;
    // KTNewObject gives one reference and KTAssign retains another, so the release that follows
    // leaves the one that releaseObjects() drops.
    KTAssign(_actionPrototype, KTNewObject<KTTablePullDownDataField>());
    _actionPrototype->release();
    _actionPrototype->setMenu(KTActionPool::getActionPool()->getMenuForActionGroup(nullptr));
    KTAssign(_eventPrototype, KTNewObject<KTTablePopUpDataField>());
    _eventPrototype->release();
    KTList* titles = KTList::createWithObjects(nullptr);
    // Filled in class order, so an item's position equals its event class.
    for (int i = 0; i < 4; ++i)
        titles->addObject(eventClassTitle(i));
    _eventPrototype->setItemTitles(titles);

    // Both must exist before the first addColumn(), which adds to each of them. They keep their
    // creation reference, hence no release here.
    _tableView = KTNewObject<KTTableView>();
    _columns = KTNewObject<KTList>();
    KTRef<KTTableTextDataField> titleCell = KTRef<KTTableTextDataField>::adopt(KTNewObject<KTTableTextDataField>());
    KTTableColumn* title = addColumn("Title", 100, 50, 150, titleCell.get());
    title->setEditable(true);
    title->setDataPrototypeTracksMouseDown(false);
    KTTableColumn* event = addColumn("Event", 100, 100, 100, _eventPrototype);
    event->setEditable(false);
    event->setDataPrototypeTracksMouseDown(true);
    addIntegerColumn("CH", 1, 16);
    addIntegerColumn("NUM", 0, 127);
    KTTableColumn* action = addColumn("Action", 200, 100, -1, _actionPrototype);
    action->setEditable(false);
    action->setDataPrototypeTracksMouseDown(true);
    addIntegerColumn("CN", 1, 128);
    addIntegerColumn("INX", 1, 8);
    addFloatColumn("MIN", -100, 100, 50);
    addFloatColumn("MAX", -100, 100, 50);

    _tableView->setTableViewDataSource(this);
    _tableView->setTableViewDelegate(this);
    // Without a clip view the table still exists and answers the code below, but it is put into no
    // view here.
    if (_clipView) {
        KTRef<KTTableHeaderView> header = KTRef<KTTableHeaderView>::adopt(KTNewObject<KTTableHeaderView>());
        _clipView->setHorizontalRulerView(header.get());
        _clipView->setHasHorizontalScroller(true);
        _clipView->setHasVerticalScroller(true);
        _clipView->setDocumentView(_tableView);
    }
    _tableView->setDrawsVerticalGrid(true);
    _tableView->setIntercellSpacing(KTMakeSize(1, 1));
    // Sizing comes last, when all nine columns exist and the table has been handed to its clip
    // view.
    _tableView->sizeColumnsToFit();
}

// Rebuilds the controls from the device instead of patching single ones, so one call serves after
// a change of banks, ports or mappings alike.
void KTMidiCtrlDevConfigCtrl::updateUI()
{
    KTMidiControllerDevice* device = getDevice();
    if (_titleTextField)
        _titleTextField->setStringValue(device->getTitle() ? device->getTitle() : KTString::getEmptyString());
    if (_bankPopUp) {
        // Emptied first, or each refresh would append the banks again; the selection is set once
        // the items are there.
        _bankPopUp->removeAllItems();
        KTList* banks = device->getBanks();
        for (int i = 0; i < banks->getCount(); ++i) {
            KTString* bankTitle = static_cast<KTMidiControllerBank*>(banks->getObjectAtIndex(i))->getTitle();
            _bankPopUp->addItemWithTitle(bankTitle ? bankTitle : KTString::getEmptyString());
        }
        _bankPopUp->setSelectedIndex(device->getCurrentBankIndex());
        _bankPopUp->setActionName(KTSTR("KTChooseBankAction"));
        _bankPopUp->setResponder(this);
    }
    if (_midiSourcePopUp) {
        _midiSourcePopUp->removeAllItems();
        KTString* none = KTLocale::getUserLocalizedCString("None", "MidiDevice");
        // "None" takes item 0, so source i is item i + 1; handleAction subtracts that one again.
        _midiSourcePopUp->addItemWithTitle(none);
        KTList* sources = KTMidiPort::getSources();
        for (int i = 0; sources && i < sources->getCount(); ++i)
            _midiSourcePopUp->addItemWithTitle(static_cast<KTMidiPort*>(sources->getObjectAtIndex(i))->getDescription());
        KTString* identifier = device->getMidiSourceIdentifier();
        // An identifier whose port is not found shows as "None", yet the device keeps it, since
        // nothing is written back here.
        KTMidiPort* source = identifier ? KTMidiPort::getSourceWithIdentifier(identifier) : nullptr;
        _midiSourcePopUp->setStringValue(source ? source->getDescription() : none);
        _midiSourcePopUp->setActionName(KTSTR("KTChooseMidiSourcePortAction"));
        _midiSourcePopUp->setResponder(this);
    }
    if (_tableView)
        _tableView->reload();
}

bool KTMidiCtrlDevConfigCtrl::validateActionName(KTString* name)
{
    // The name under which a choice in the Action column reaches chooseAction(); it is accepted
    // without a condition.
    if (isNamed(name, "KTActionPoolMenuAction"))
        return true;
    return KTMidiDeviceConfigCtrl::validateActionName(name);
}

void KTMidiCtrlDevConfigCtrl::windowWillResignKey()
{
    KTMidiDeviceConfigCtrl::windowWillResignKey();
    // getDevice() asserts, so the device must still be attached when the window resigns key.
    getDevice()->updateMappingArray();
}

void KTMidiCtrlDevConfigCtrl::windowDidClose()
{
    KTMidiDeviceConfigCtrl::windowDidClose();
    // From here on this controller is no longer the one asked to learn events; a delegate set by
    // someone else stays.
    if (auto* device = KTCast<KTMidiControllerDevice>(_device))
        if (device->getControllerDeviceDelegate() == this)
            device->setControllerDeviceDelegate(nullptr);
    // The window is still closing: the controller goes when the pool drains,
    // after it let go of the window and its controls (which answer to it).
    retain();
    autorelease();
    close();
    // The pool's pending reference outlasts this release, so the object exists to the end of the
    // method. Clearing the flag first keeps a second close from releasing twice.
    if (_keepsItself) {
        _keepsItself = false;
        release();
    }
}

//==============================================================================
// Actions

void KTMidiCtrlDevConfigCtrl::chooseAction(KTAction* action)
{
    KTMidiControllerMapping* mapping = getCurrentMapping();
    if (!mapping)
        return;
    KTMenuItem* item = action->getSendingMenuItem();
    KTActionPool* pool = KTActionPool::getActionPool();
    // The menu item's tag leads back to the action name. A choice that yields no name clears the
    // mapping's action.
    KTString* name = item ? pool->getActionNameForMenuItemTag(item->getTag()) : nullptr;
    if (!name) {
        mapping->setActionName(nullptr);
        return;
    }
    mapping->setActionName(name);
    if (KTActionRegistration* registration = pool->getActionRegistrationForActionName(name)) {
        KTDictionary* info = registration->getUserInfo();
        auto* minimum = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("minValue"))) : nullptr;
        auto* maximum = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("maxValue"))) : nullptr;
        // The new action brings its own range, which replaces limits typed earlier; a limit it
        // does not declare becomes 0. The mapping is written directly and not by row through the
        // device, as learned events are.
        mapping->setMinFloatValue(minimum ? minimum->getFloatValue() : 0.0f);
        mapping->setMaxFloatValue(maximum ? maximum->getFloatValue() : 0.0f);
    }
}

void KTMidiCtrlDevConfigCtrl::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    // Returns before the refresh, so the title field is not rewritten by its own action.
    if (isNamed(name, "KTSetTitleAction")) {
        KTControl* sender = action->getSendingControl();
        getDevice()->setTitle(sender ? sender->getStringValue() : action->getSenderTitle());
        return;
    }
    KTMidiControllerDevice* device = getDevice();
    if (isNamed(name, "KTChooseMidiSourcePortAction")) {
        const int index = _midiSourcePopUp ? _midiSourcePopUp->getSelectedIndex() : action->getSenderValue();
        KTList* sources = KTMidiPort::getSources();
        // Item 0 is "None", and a negative index counts the same. Item 3 means sources[2]; the
        // bound check covers a port list that has shrunk since the pop-up was filled.
        if (index <= 0)
            device->setMidiSourceIdentifier(nullptr);
        else if (sources && index - 1 < sources->getCount())
            device->setMidiSourceIdentifier(static_cast<KTMidiPort*>(sources->getObjectAtIndex(index - 1))->getIdentifier());
    } else if (isNamed(name, "KTActionPoolMenuAction")) {
        chooseAction(action);
    } else if (isNamed(name, "KTChooseBankAction")) {
        device->selectBankAtIndex(_bankPopUp ? _bankPopUp->getSelectedIndex() : action->getSenderValue());
    } else if (isNamed(name, "KTAddBankAction")) {
        device->makeNewBank();
        // Counts on the new bank being appended: with two banks before, it is selected at index 2.
        device->selectBankAtIndex(device->getBanks()->getCount() - 1);
    } else if (isNamed(name, "KTRemoveBankAction")) {
        // The last bank can't be removed, and the early return leaves the window as it is.
        if (device->getBanks()->getCount() < 2)
            return;
        device->removeBank();
        device->autosetBankNames();
        // The old index may lie past the end after a removal, so the selection goes back to the
        // first bank, which the count check above keeps in existence.
        device->selectBankAtIndex(0);
    } else if (isNamed(name, "KTAddMappingAction")) {
        device->makeNewMapping();
    } else if (isNamed(name, "KTRemoveMappingAction")) {
        const int row = _tableView ? _tableView->getLastSelectedRow() : -1;
        if (row < 0)
            return;
        device->removeMapping(row);
    } else {
        // Names unknown here go to the base class and skip the refresh below.
        KTMidiDeviceConfigCtrl::handleAction(action);
        return;
    }
    updateUI();
}

//==============================================================================
// The table

int KTMidiCtrlDevConfigCtrl::getTableViewRowCount(KTTableView*)
{
    KTMidiControllerBank* bank = getCurrentBank();
    return bank ? bank->getMappings()->getCount() : 0;
}

// Cells are returned as text. Stored channels and indexes count from 0 and are shown from 1, so
// channel 0 reads "1", while NUM is shown as stored. A title that matches no column gives "0".
KTObject* KTMidiCtrlDevConfigCtrl::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    KTMidiControllerBank* bank = getCurrentBank();
    auto* mapping = bank ? KTCast<KTMidiControllerMapping>(bank->getMappings()->tryToGetObjectAtIndex(row)) : nullptr;
    KTString* title = column ? column->getTitle() : nullptr;
    if (!mapping || !title)
        return KTString::getEmptyString();
    if (isNamed(title, "Title"))
        return mapping->getTitle() ? mapping->getTitle() : KTString::getEmptyString();
    if (isNamed(title, "Action")) {
        KTString* action = mapping->getActionName();
        KTString* actionTitle = action ? KTActionPool::getActionPool()->getActionTitleForActionName(action) : nullptr;
        return actionTitle ? actionTitle : KTString::getEmptyString();
    }
    if (isNamed(title, "Event")) {
        KTString* classTitle = eventClassTitle(mapping->getMappingEventClass());
        return classTitle ? classTitle : KTSTR("0");
    }
    if (isNamed(title, "CH"))
        return intText(mapping->getMidiChannel() + 1);
    if (isNamed(title, "NUM"))
        return mapping->getMappingEventClass() == KTMidiControllerMappingEventClassPitchBend
            ? KTString::getEmptyString()
            : intText(mapping->getMidiControllerNumber());
    // A blank marks a value the action does not take; tableViewWillEditCell refuses the same
    // cells.
    if (isNamed(title, "CN"))
        return actionTakesKey(mapping, "channel") ? intText(mapping->getChannelIndex() + 1) : KTString::getEmptyString();
    if (isNamed(title, "INX"))
        return actionTakesKey(mapping, "index") ? intText(mapping->getIndex() + 1) : KTString::getEmptyString();
    if (isNamed(title, "MIN") || isNamed(title, "MAX")) {
        if (!actionTakesKey(mapping, "value"))
            return KTString::getEmptyString();
        const float value = isNamed(title, "MIN") ? mapping->getMinFloatValue() : mapping->getMaxFloatValue();
        return KTString::createWithFormat("%0.1f", double(value));
    }
    return KTSTR("0");
}

// Repeats the conditions under which getValueForTableViewRow returns blanks for an existing
// mapping. Change both together, or a blank cell could be edited.
bool KTMidiCtrlDevConfigCtrl::tableViewWillEditCell(KTTableView*, int row, KTTableColumn* column)
{
    KTMidiControllerBank* bank = getCurrentBank();
    auto* mapping = bank ? KTCast<KTMidiControllerMapping>(bank->getMappings()->tryToGetObjectAtIndex(row)) : nullptr;
    KTString* title = column ? column->getTitle() : nullptr;
    if (!mapping || !title)
        return true;
    if (isNamed(title, "NUM"))
        return mapping->getMappingEventClass() != KTMidiControllerMappingEventClassPitchBend;
    if (isNamed(title, "INX"))
        return actionTakesKey(mapping, "index");
    if (isNamed(title, "CN"))
        return actionTakesKey(mapping, "channel");
    if (isNamed(title, "MIN") || isNamed(title, "MAX"))
        return actionTakesKey(mapping, "value");
    return true;
}

bool KTMidiCtrlDevConfigCtrl::tableViewWillTrackCell(KTTableView* table, int row, KTTableColumn* column)
{
    // Dragging in a cell changes its value as typing does, so it obeys the same rule.
    return tableViewWillEditCell(table, row, column);
}

// Title, Event, CH and NUM go through the device by row; INX, CN, MIN and MAX go straight to the
// current bank's mapping. A value that fails its test is dropped, and the reload at the end brings
// the stored one back.
void KTMidiCtrlDevConfigCtrl::setValueForTableViewRow(KTTableView*, KTObject* value, int row, KTTableColumn* column)
{
    KTMidiControllerDevice* device = getDevice();
    KTMidiControllerBank* bank = device->getCurrentBank();
    auto* mapping = bank ? KTCast<KTMidiControllerMapping>(bank->getMappings()->tryToGetObjectAtIndex(row)) : nullptr;
    KTString* title = column ? column->getTitle() : nullptr;
    if (!mapping || !title)
        return;
    double number = 0;
    const bool isNumber = numberOf(value, &number);
    if (isNamed(title, "Title")) {
        auto* text = KTCast<KTString>(value);
        device->setTitleOfMappingsAtIndex(text ? text : (value ? value->getObjectDescription() : nullptr), row);
    } else if (isNamed(title, "CH")) {
        // The formatter keeps typed channels within 1 to 16; anything else is no channel.
        if (isNumber && number >= 1 && number <= 16)
            device->setMidiChannelOfMappingsAtIndex(int32_t(number) - 1, row);
    } else if (isNamed(title, "NUM")) {
        // The fraction is cut off, so 64.9 becomes 64. A pitch bend has no number, so nothing is
        // stored for it.
        if (isNumber && mapping->getMappingEventClass() != KTMidiControllerMappingEventClassPitchBend)
            device->setMidiControllerNumberOfMappingsAtIndex(int32_t(number), row);
    } else if (isNamed(title, "Event")) {
        // -1 stands for no match and writes nothing. Text is compared with the localised titles,
        // the same ones that filled the pop-up.
        int eventClass = -1;
        if (auto* text = KTCast<KTString>(value)) {
            for (int i = 0; i < 4; ++i)
                if (text->isEqualTo(eventClassTitle(i)))
                    eventClass = i;
        } else if (auto* n = KTCast<KTNumber>(value)) {
            eventClass = n->getIntValue();
        }
        if (eventClass >= 0)
            device->setMappingEventClassOfMappingsAtIndex(eventClass, row);
    } else if (isNamed(title, "INX")) {
        // Back from the displayed count to the stored one: a typed 8 is kept as 7.
        if (isNumber)
            mapping->setIndex(int32_t(number) - 1);
    } else if (isNamed(title, "CN")) {
        if (isNumber)
            mapping->setChannelIndex(int32_t(number) - 1);
    } else if (isNamed(title, "MIN")) {
        if (isNumber)
            mapping->setMinFloatValue(float(number));
    } else if (isNamed(title, "MAX")) {
        if (isNumber)
            mapping->setMaxFloatValue(float(number));
    }
    // The whole table is reloaded because one cell can change another: choosing Pitch Bend as the
    // Event blanks NUM.
    if (_tableView)
        _tableView->reload();
}

//==============================================================================
// Learning

KTMidiEvent* KTMidiCtrlDevConfigCtrl::midiControllerDeviceDidReceiverMidiEvent(KTMidiControllerDevice*, KTMidiEvent* event)
{
    KTMidiControllerMapping* mapping = getCurrentMapping();
    KTWindow* window = getWindow();
    // Returning the event hands it back to the device unused. Learning asks for a selected row and
    // the key window, so events pass untouched while the user works in another window.
    if (!_learns || !mapping || !event || !window || !window->isKeyWindow())
        return event;
    // _tableView can't be null here: getCurrentMapping() returned a mapping, which it does not do
    // without a table.
    const int row = _tableView->getLastSelectedRow();
    int eventClass = -1;
    int number = 0;
    // The cases carry no channel, so they count on a status without it; the channel is read
    // separately below.
    switch (event->getStatus()) {
    case 0x90:
        // A note-on of velocity 0 is a note-off, which teaches nothing.
        if (!event->indicatesNoteOff()) {
            eventClass = KTMidiControllerMappingEventClassNote;
            number = event->getNoteNumber();
        }
        break;
    case 0xB0:
        // Controller 123 is not learned: eventClass stays -1 and the method returns null below.
        if (event->getControllerNumber() != 123) {
            eventClass = KTMidiControllerMappingEventClassController;
            number = event->getControllerNumber();
        }
        break;
    case 0xC0:
        eventClass = KTMidiControllerMappingEventClassProgramChange;
        // The program number is the byte after the status; a message of one byte counts as program
        // 0.
        number = event->getLength() > 1 ? event->getBytes()[1] : 0;
        break;
    case 0xE0:
        eventClass = KTMidiControllerMappingEventClassPitchBend;
        // A bend has no number, so a fixed 0 is stored, which also keeps the comparison below
        // steady from one bend to the next.
        number = 0;
        break;
    default:
        break;
    }
    // Swallowed all the same: while learning, a note-off or another event that teaches nothing is
    // not handed back either.
    if (eventClass < 0)
        return nullptr;
    const int channel = event->getChannel();
    // Must be worked out before the writes below, which make both sides equal. A knob turned while
    // learning sends many events of the same class, number and channel: the first refreshes the
    // window, the rest skip it.
    const bool changed = mapping->getMappingEventClass() != eventClass || mapping->getMidiControllerNumber() != number
        || mapping->getMidiChannel() != channel;
    // Through the device, so that every bank keeps the row's event: the
    // table shows and edits a row's event as one for all banks, and learned
    // into the current bank alone the banks would disagree about it.
    KTMidiControllerDevice* device = getDevice();
    device->setMappingEventClassOfMappingsAtIndex(eventClass, row);
    device->setMidiControllerNumberOfMappingsAtIndex(number, row);
    device->setMidiChannelOfMappingsAtIndex(channel, row);
    if (changed)
        updateUI();
    // A learned event is used up here, so the device gets null back in its place.
    return nullptr;
}
