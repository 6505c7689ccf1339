/*
 * Puts the midi device registry on a preference page: a table with a check box and a title for
 * each device, and an Options menu to add, remove, edit, import and export. Device classes are
 * registered first, because the Add submenu is built from them when the views are added. Menu
 * items, check boxes and double clicks all arrive as named actions in handleAction, which changes
 * the registry through KTMidiDevice and leaves the table alone. The table catches up when the
 * registry's notifications come in, and these are observed only while the page is shown.
 */
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"

#include "KTAudio/Midi/KTMidiDevice.h"
#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTMidiDevicesPrefCtrl, KTPreferenceController)

namespace {

KTString* localizedMidiText(const char* text) { return KTLocale::getUserLocalizedCString(text, "MidiDevice"); }

// Showing and hiding the page both walk this array, so registration and removal stay paired. A
// name added here also needs a branch in handleNotification, or it is passed on to the base class.
const char* const kObservedNotifications[] = {
    "KTMidiDeviceListChangedNotification",
    "KTMidiDeviceEnabledNotification",
    "KTMidiDeviceDisabledNotification",
};

// A new object of the registered class, initialised, when it is a T; empty
// when the class is not registered, makes no objects or is no T.
template <class T>
KTRef<T> newObjectOfClassNamed(KTString* classname)
{
    KTClassDescription* description = classname ? KTClassDescription::getRegisteredClassDescriptionWithName(classname) : nullptr;
    // Class names reach this function from registrations and from the devices themselves, so an
    // unknown name or a class that makes no objects gives an empty reference, which callers must
    // test.
    if (!description || !description->canCreateNewObjects())
        return KTRef<T>();
    KTObject* made = description->newObject();
    KTRef<KTObject> object = KTRef<KTObject>::adopt(made ? made->_initNewObject() : nullptr);
    // The result takes its own reference before the adopting one ends. If the object is no T, the
    // cast gives null and the adopting reference disposes of the new object.
    return KTRef<T>::retain(KTCast<T>(object.get()));
}

} // namespace

// Both lists exist from the start, since classes may be registered before the page is ever shown.
void KTMidiDevicesPrefCtrl::initObject()
{
    KTPreferenceController::initObject();
    _classnames = KTNewObject<KTList>();
    _classTitles = KTNewObject<KTList>();
}

void KTMidiDevicesPrefCtrl::releaseObjects()
{
    // Covers a page that goes away while still shown. After removeViewsFromPreferencesController
    // the flag is already false and this step is skipped.
    if (_isObserving) {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
        _isObserving = false;
    }
    // The table is told to forget the page before the page's references go, because another holder
    // may keep the table alive longer than the page.
    if (_tableView) {
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setDoubleClickResponder(nullptr);
    }
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_titleColumn);
    KTReleaseAndClear(_enabledColumn);
    KTReleaseAndClear(_optionsButton);
    KTReleaseAndClear(_devices);
    KTReleaseAndClear(_classnames);
    KTReleaseAndClear(_classTitles);
    KTPreferenceController::releaseObjects();
}

// The two lists run in parallel: a class and its title share one index, and that index becomes the
// tag of the menu item. Registering a class again replaces its title and keeps its place: A "One",
// B "Two", then A "Three" leaves the titles "Three", "Two". A class registered while the page is
// shown appears in the menu the next time the views are added.
void KTMidiDevicesPrefCtrl::registerMidiDeviceClassWithTitle(KTString* classname, KTString* title)
{
    KTAssert(classname && title);
    const int index = _classnames->getIndexOfObject(classname);
    if (index >= 0) {
        _classTitles->setObjectAtIndex(title, index);
        return;
    }
    _classnames->addObject(classname);
    _classTitles->addObject(title);
}

// The width is taken as offered and the height is fixed: 500 by 400 gives 500 by 228.
_KTSize KTMidiDevicesPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 228); }

//==============================================================================
// Showing the page

void KTMidiDevicesPrefCtrl::refreshDevices()
{
    // The table reads from the page's own list, made anew from the registry here. Without a
    // registry the list is empty rather than null, so callers may ask for its count directly.
    KTList* registry = KTMidiDevice::getMidiDevices();
    KTReleaseAndClear(_devices);
    _devices = KTList::createWithList(registry ? registry : KTList::createWithObjects(nullptr));
    // The create function hands out a reference the page doesn't own, so the field needs this
    // retain to match the later KTReleaseAndClear.
    _devices->retain();
}

void KTMidiDevicesPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    // Must come before the table is set up, as the row count further down is read from _devices.
    refreshDevices();
    KTWindow* window = getPanelWindow();

    const _KTRect beside = panel->getPullDownButtonRect();
    _optionsButton = KTNewObject<KTPullDownButton>();
    // Lines the button up with the right edge of the panel's pull-down rectangle: with x 100 and
    // width 200 it starts at 220 and ends at 300.
    _optionsButton->setFrame(KTMakeRect(beside.x + beside.width - 80, beside.y, 80, beside.height));
    _optionsButton->setTitle(localizedMidiText("Options"));
    _optionsButton->setAutoresizingMask(KTViewMinXMargin | KTViewMaxYMargin);
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->setAutoenablesItems(false);
    KTRef<KTMenu> addMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    addMenu->setAutoenablesItems(false);
    for (int i = 0; i < _classTitles->getCount(); ++i) {
        // The tag carries the class's index to addDevice, so each item needs its tag set right
        // after it is added, while it is still the last item.
        addMenu->addMenuItem(static_cast<KTString*>(_classTitles->getObjectAtIndex(i)), KTSTR("KTAdd"), nullptr, this);
        addMenu->getLastItem()->setTag(i);
    }
    // This item has no action name of its own; it only opens the submenu.
    menu->addMenuItem(localizedMidiText("Add"), nullptr, nullptr, this);
    menu->getLastItem()->setSubmenu(addMenu.get());
    // Remove, Edit and Export can be chosen without a selected row. Their branches in handleAction
    // look for a device and do nothing if there is none.
    menu->addMenuItem(localizedMidiText("Remove"), KTSTR("KTRemove"), nullptr, this);
    menu->addMenuItem(localizedMidiText("Edit"), KTSTR("KTEditAction"), nullptr, this);
    menu->addSeparatorItem();
    menu->addMenuItem(localizedMidiText("Import"), KTSTR("KTImportAction"), nullptr, this);
    menu->addMenuItem(localizedMidiText("Export"), KTSTR("KTExportAction"), nullptr, this);
    _optionsButton->setMenu(menu.get());
    window->addView(_optionsButton);

    _tableView = KTNewObject<KTTableView>();
    _tableView->setFrame(frame);
    const float rowHeight = _tableView->getRowHeight();
    _enabledColumn = KTNewObject<KTTableColumn>();
    _enabledColumn->setTitle(KTSTR("X"));
    KTRef<KTSwitchButton> checkBox = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
    checkBox->setIntValue(1);
    checkBox->setTitle(KTString::getEmptyString());
    checkBox->setActionName(KTSTR("KTToggleMidiDeviceActiveAction"));
    checkBox->setResponder(this);
    _enabledColumn->setDataPrototype(checkBox.get());
    // The check box column is as wide as a row is high and may not grow, and the title gets the
    // rest: a frame 500 wide with rows of 17 gives 17 and 483.
    _enabledColumn->setWidth(rowHeight);
    _enabledColumn->setMaxWidth(rowHeight);
    _enabledColumn->setDataPrototypeTracksMouseDown(true);
    _tableView->addTableColumn(_enabledColumn);
    _titleColumn = KTNewObject<KTTableColumn>();
    _titleColumn->setTitle(KTSTR("Title"));
    _titleColumn->setWidth(frame.width - rowHeight);
    _tableView->addTableColumn(_titleColumn);
    _tableView->setTableViewDataSource(this);
    _tableView->setDoubleClickActionName(KTSTR("KTEditAction"));
    _tableView->setDoubleClickResponder(this);

    _scrollView = KTNewObject<KTScrollView>();
    _scrollView->setFrame(frame);
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setBordered(true);
    _scrollView->setBorderStyle(2);
    _scrollView->setDocumentView(_tableView);
    _scrollView->setAutoresizingMask(KTViewWidthSizable);
    window->getRootView()->addSubview(_scrollView);

    _tableView->setNumberOfRows(_devices->getCount());
    _tableView->reload();
    // The flag keeps the page from being registered twice for the same notification.
    if (!_isObserving) {
        for (const char* name : kObservedNotifications)
            KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTString::createWithCString(name), nullptr);
        _isObserving = true;
    }
}

void KTMidiDevicesPrefCtrl::removeViewsFromPreferencesController()
{
    // Observation ends before the views are taken down.
    if (_isObserving) {
        for (const char* name : kObservedNotifications)
            KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTString::createWithCString(name), nullptr);
        _isObserving = false;
    }
    // The table stands for the whole set of views, so a second call, or one before the page was
    // shown, skips the teardown.
    if (_tableView) {
        _tableView->setTableViewDataSource(nullptr);
        _tableView->setDoubleClickResponder(nullptr);
        if (KTControl* checkBox = _enabledColumn ? _enabledColumn->getDataPrototype() : nullptr)
            checkBox->setResponder(nullptr);
        // The fields are emptied before removeControl runs, so nothing that happens during the
        // removal can reach the two views through the page. The table and its columns are released
        // only after the scroll view that shows them is gone.
        KTView* scrollView = _scrollView;
        KTView* optionsButton = _optionsButton;
        _scrollView = nullptr;
        _optionsButton = nullptr;
        // The menu's items answer to the page: an empty menu takes its place.
        if (auto* button = static_cast<KTPullDownButton*>(optionsButton))
            button->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
        removeControl(scrollView);
        removeControl(optionsButton);
        KTReleaseAndClear(_tableView);
        KTReleaseAndClear(_titleColumn);
        KTReleaseAndClear(_enabledColumn);
    }
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTMidiDevicesPrefCtrl::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (isNamed(name, "KTMidiDeviceListChangedNotification")) {
        // A changed list needs new rows before the reload. The enabled and disabled notifications
        // leave the rows as they are, and a reload is enough because getValueForTableViewRow asks
        // for the state afresh each time.
        refreshDevices();
        if (_tableView)
            _tableView->setNumberOfRows(_devices->getCount());
    } else if (!isNamed(name, "KTMidiDeviceEnabledNotification") && !isNamed(name, "KTMidiDeviceDisabledNotification")) {
        KTPreferenceController::handleNotification(notification);
        return;
    }
    if (_tableView)
        _tableView->reload();
}

//==============================================================================
// The table

int KTMidiDevicesPrefCtrl::getTableViewRowCount(KTTableView*) { return _devices ? _devices->getCount() : 0; }

KTObject* KTMidiDevicesPrefCtrl::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    // A row without a device shows as an empty string, so the table never receives null.
    auto* device = _devices ? KTCast<KTMidiDevice>(_devices->tryToGetObjectAtIndex(row)) : nullptr;
    if (!device)
        return KTString::getEmptyString();
    if (column == _titleColumn)
        return device->getTitle() ? device->getTitle() : KTString::getEmptyString();
    if (column == _enabledColumn)
        return KTNumber::createWithBoolValue(KTMidiDevice::isMidiDeviceEnabled(device));
    return KTString::getEmptyString();
}

// The check box reports through KTToggleMidiDeviceActiveAction, so a value handed in by the table
// is dropped.
void KTMidiDevicesPrefCtrl::setValueForTableViewRow(KTTableView*, KTObject*, int, KTTableColumn*) {}

//==============================================================================
// Actions

KTMidiDevice* KTMidiDevicesPrefCtrl::selectedRegistryDevice()
{
    // The selected row number is looked up in the registry itself, not in _devices. This relies on
    // both having the same order, so the page's list must not be sorted or filtered on its own.
    const int row = _tableView ? _tableView->getLastSelectedRow() : -1;
    KTList* registry = KTMidiDevice::getMidiDevices();
    return row >= 0 && registry ? KTCast<KTMidiDevice>(registry->tryToGetObjectAtIndex(row)) : nullptr;
}

// Without an application the text goes to the log instead. The text must not be null.
void KTMidiDevicesPrefCtrl::alert(KTString* text)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(nullptr, text, nullptr, nullptr, nullptr);
    else
        KTLog("%s", text->getCString());
}

void KTMidiDevicesPrefCtrl::addDevice(int position)
{
    // The position comes from a sender's tag, so it is checked against the registered classes
    // before use.
    if (position < 0 || position >= _classnames->getCount())
        return;
    KTRef<KTMidiDevice> device = newObjectOfClassNamed<KTMidiDevice>(static_cast<KTString*>(_classnames->getObjectAtIndex(position)));
    if (!device.get())
        return;
    device->setTitle(KTString::createWithFormat("%@ %i", _classTitles->getObjectAtIndex(position), position + 1));
    // The table isn't touched here; the new row appears once the list-changed notification
    // arrives.
    KTMidiDevice::addMidiDevice(device.get());
}

void KTMidiDevicesPrefCtrl::editDevice(KTMidiDevice* device)
{
    KTList* windows = KTWindow::getOpenWindows();
    for (int i = 0; windows && i < windows->getCount(); ++i) {
        auto* window = static_cast<KTWindow*>(windows->getObjectAtIndex(i));
        auto* open = KTCast<KTMidiDeviceConfigCtrl>(window->getWindowController());
        // Devices are compared by identity. A device whose editor is already open gets that window
        // brought forward instead of a second editor.
        if (open && open->getMidiDevice() == device) {
            window->orderFront();
            return;
        }
    }
    // The device names its own editor class, so a new kind of device needs no change here. If that
    // class is not registered or is no KTMidiDeviceConfigCtrl, nothing opens.
    KTRef<KTMidiDeviceConfigCtrl> controller = newObjectOfClassNamed<KTMidiDeviceConfigCtrl>(device->getControllerClassname());
    if (!controller.get())
        return;
    // The editor gets its device before its window is shown.
    controller->setMidiDevice(device);
    controller->orderWindowFront();
}

KTList* KTMidiDevicesPrefCtrl::getImportableClassnames()
{
    // The fixed names go into a new list and not into _classnames, whose indexes must keep
    // matching _classTitles. Registering a device class thus also makes it importable, but any
    // further class its archive contains must be named here.
    KTList* names = KTList::createWithList(_classnames);
    for (const char* name : {"KTMidiControllerBank", "KTMidiControllerMapping", "KTDictionary", "KTList", "KTString",
             "KTNumber", "KTData", "KTDate"})
        names->addObject(KTString::createWithCString(name));
    return names;
}

KTMidiDevice* KTMidiDevicesPrefCtrl::readMidiDeviceFromFile(KTFilePath* path, KTString** failure)
{
    KTObject* root = nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // The limit on classes has to be set before the file is read, since objects are made during
    // the reading.
    unarchiver->setAllowedClassnames(getImportableClassnames());
    KTException* raised = KTCatchException([&] { root = unarchiver->getRootObjectWithContentsOfFile(path); });
    auto* device = raised ? nullptr : KTCast<KTMidiDevice>(root);
    // The failure is written only when no device results, and may then be null: a file that reads
    // well but holds, say, a list raises nothing and so has no reason to give.
    if (!device && failure)
        *failure = raised && raised->getReason() ? raised->getReason() : nullptr;
    return device;
}

void KTMidiDevicesPrefCtrl::importDevice()
{
    KTApplication* application = KTApplication::getApplication();
    KTList* paths = application ? application->runOpenPanel(nullptr,
                                      KTList::createWithObjects(KTApplication::getXmlFileType(), KTApplication::getTextFileType(), nullptr),
                                      false, false)
                                : nullptr;
    // A cancelled panel ends here without a message.
    if (!paths || paths->getCount() != 1)
        return;
    // No reason is asked for, so an unreadable file and one holding some other object give the
    // same alert.
    if (KTMidiDevice* device = readMidiDeviceFromFile(static_cast<KTFilePath*>(paths->getObjectAtIndex(0)), nullptr))
        KTMidiDevice::addMidiDevice(device);
    else
        alert(localizedMidiText("The file does not contain a midi device."));
}

void KTMidiDevicesPrefCtrl::exportDevice(KTMidiDevice* device)
{
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* path = application ? application->runSavePanel(nullptr, KTList::createWithObjects(KTApplication::getXmlFileType(), nullptr))
                                   : nullptr;
    if (!path)
        return;
    // Stays false when the write raises, because the assignment is then never reached. One test
    // therefore covers both kinds of failure.
    bool written = false;
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    archiver->setDataFormat(KTKeyValueArchiveDataFormatXML);
    KTException* raised = KTCatchException([&] { written = archiver->writeObjectToFile(device, path); });
    if (written)
        return;
    // A write that answers false failed as surely as one that raised.
    KTString* reason = raised ? raised->getReason() : nullptr;
    // The localised text serves as the format and must keep its %@: the reason "Disk full" gives
    // "Cannot export midi device: Disk full" in the untranslated text.
    alert(KTString::createWithFormat(localizedMidiText("Cannot export midi device: %@")->getCString(),
        reason ? reason : localizedMidiText("Unknown error")));
}

void KTMidiDevicesPrefCtrl::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (isNamed(name, "KTAdd")) {
        addDevice(action->getSenderTag());
    } else if (isNamed(name, "KTRemove")) {
        if (KTMidiDevice* device = selectedRegistryDevice())
            KTMidiDevice::removeMidiDevice(device);
    } else if (isNamed(name, "KTEditAction")) {
        // Reached both from the menu and by a double click in the table, which sends the same
        // action name.
        if (KTMidiDevice* device = selectedRegistryDevice())
            editDevice(device);
    } else if (isNamed(name, "KTToggleMidiDeviceActiveAction")) {
        // The action doesn't say which row was clicked, so the last selected row is used. The new
        // state is the opposite of what KTMidiDevice reports, not the value of the check box.
        const int row = _tableView ? _tableView->getLastSelectedRow() : -1;
        auto* device = row >= 0 && _devices ? KTCast<KTMidiDevice>(_devices->tryToGetObjectAtIndex(row)) : nullptr;
        if (device)
            KTMidiDevice::setMidiDeviceEnabled(device, !KTMidiDevice::isMidiDeviceEnabled(device));
    } else if (isNamed(name, "KTImportAction")) {
        importDevice();
    } else if (isNamed(name, "KTExportAction")) {
        if (KTMidiDevice* device = selectedRegistryDevice())
            exportDevice(device);
    } else {
        KTPreferenceController::handleAction(action);
    }
}
