// The dictionary editor: its sheet, its commands and the exchanged archives.
#include "KTUserInterface/Editors/KTDictionaryEditor.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Editors/KTDictionaryEditorAssoc.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <unordered_set>

KT_IMPLEMENT_CLASS(KTDictionaryEditor, KTViewController)

namespace {
// The plain values every exchanged tree may hold.
const char* const kPlainClassnames[] = {"KTDictionary", "KTList", "KTString", "KTNumber", "KTDate", "KTData"};

// A value read from outside must not hold itself, directly or further down,
// or every walk over it would never end.
bool isPlain(KTObject* value, std::unordered_set<KTObject*>& open, int depth)
{
    // A null value passes. Leaves are compared by exact class name, so an instance of a subclass
    // with another name fails, while dictionaries and lists are recognised by cast.
    if (!value)
        return true;
    auto* dictionary = KTCast<KTDictionary>(value);
    auto* list = KTCast<KTList>(value);
    if (!dictionary && !list) {
        for (const char* name : kPlainClassnames)
            if (value->getClassDescription()->getClassname()->isEqualToCString(name))
                return true;
        return false;
    }
    // The set holds just the containers on the way down to this one. A list that holds itself
    // fails, because its second insert finds it there. The root has depth 0, so 65 containers
    // inside each other pass and a 66th fails.
    if (depth > 64 || !open.insert(value).second)
        return false;
    KTList* members = dictionary ? dictionary->getAllObjects() : list;
    for (int i = 0; members && i < members->getCount(); i++)
        if (!isPlain(members->getObjectAtIndex(i), open, depth + 1))
            return false;
    // Keys are tested as well as values, since users of a tree treat them as strings. A list has
    // no keys and skips the loop.
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; keys && i < keys->getCount(); i++)
        if (!KTCast<KTString>(keys->getObjectAtIndex(i)))
            return false;
    // Leaving the container takes it off the path, so the same list may appear twice side by side
    // and still pass; only meeting it again inside itself is a ring. The failing returns skip
    // this, as the whole walk ends with them.
    open.erase(value);
    return true;
}

// A tree of folders whose entries are plain values or pass the owner's check.
bool isTree(KTDictionary* dictionary, KTDictionaryEditor::ArchiveValueCheck check, std::unordered_set<KTObject*>& open, int depth)
{
    // Works like the test in isPlain(), with a set that follows the folders alone.
    if (depth > 64 || !open.insert(dictionary).second)
        return false;
    KTList* keys = dictionary->getAllKeys();
    for (int i = 0; keys && i < keys->getCount(); i++) {
        if (!KTCast<KTString>(keys->getObjectAtIndex(i)))
            return false;
        KTObject* value = dictionary->getObjectForKey(keys->getObjectAtIndex(i));
        // A dictionary is always walked as a folder, so the owner's check is not asked about it,
        // only about the entries inside.
        if (auto* folder = KTCast<KTDictionary>(value)) {
            if (!isTree(folder, check, open, depth + 1))
                return false;
        } else if (!(check && check(value))) {
            // A fresh set and depth are enough here: a list that leads back to a folder above it
            // comes round to itself within this walk, and its second insert fails. A value that
            // the owner's check accepts is not walked at all, which is why the import also looks
            // for cycles among the decoded objects.
            std::unordered_set<KTObject*> inner;
            if (!isPlain(value, inner, 0))
                return false;
        }
    }
    open.erase(dictionary);
    return true;
}
} // namespace

void KTDictionaryEditor::initObject()
{
    KTViewController::initObject();
    _displayGroup = KTNewObject<KTDisplayGroup>();
    _selectionDisplayGroup = KTNewObject<KTDisplayGroup>();
    _additionalColumns = KTNewObject<KTList>();
    // The allowed classes start with the plain ones. addArchiveClassname() widens the list for
    // editors whose entries are objects of their own classes.
    _archiveClassnames = KTNewObject<KTList>();
    for (const char* name : kPlainClassnames)
        _archiveClassnames->addObject(KTString::createStaticWithConstCString(name));
}

void KTDictionaryEditor::releaseObjects()
{
    // The columns are told while the list still holds them. The list is tested because releasing
    // it leaves null behind, so another run finds nothing to do.
    if (_additionalColumns)
        for (int i = 0; i < _additionalColumns->getCount(); i++)
            static_cast<KTTableColumn*>(_additionalColumns->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    KTReleaseAndClear(_outlineView);
    KTReleaseAndClear(_displayGroup);
    KTReleaseAndClear(_selectionDisplayGroup);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_additionalColumns);
    KTReleaseAndClear(_titleKey);
    KTReleaseAndClear(_fileType);
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_archiveClassnames);
    KTViewController::releaseObjects();
}

KTList* KTDictionaryEditor::getSubresponders()
{
    // Works on a copy, so the base class's list is not changed. The outline may already be among
    // the responders, or missing until makeView() has run; the identity test keeps each member to
    // one entry.
    KTList* responders = KTList::createWithList(KTViewController::getSubresponders());
    for (KTObject* member : {static_cast<KTObject*>(_displayGroup), static_cast<KTObject*>(_selectionDisplayGroup),
             static_cast<KTObject*>(_outlineView)})
        if (member && !responders->containsObjectIdenticalTo(member))
            responders->addObject(member);
    return responders;
}

void KTDictionaryEditor::responderHierarchyWillBeReleased()
{
    for (int i = 0; i < _additionalColumns->getCount(); i++)
        static_cast<KTTableColumn*>(_additionalColumns->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    // The editor retains its responder. If that responder in turn holds the editor, neither would
    // go away until this reference is dropped.
    KTReleaseAndClear(_responder);
    // The outline's association retains this editor: it lets go here.
    if (_outlineView)
        if (auto* association = KTCast<KTDictionaryEditorAssoc>(_outlineView->getOutlineViewDataSource())) {
            // Undoing the connection and the bindings can drop the outline's hold on the
            // association, and setController() still has to be called on it.
            KTRef<KTDictionaryEditorAssoc> keep = KTRef<KTDictionaryEditorAssoc>::retain(association);
            association->breakConnection();
            association->unbind();
            association->setController(nullptr);
        }
    KTViewController::responderHierarchyWillBeReleased();
}

//==============================================================================
// Configuration

void KTDictionaryEditor::setActionName(KTString* name) { KTAssign(_actionName, name); }
void KTDictionaryEditor::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }
void KTDictionaryEditor::setTitleKey(KTString* key) { KTAssign(_titleKey, key); }
void KTDictionaryEditor::setFileType(KTFileType* type) { KTAssign(_fileType, type); }
void KTDictionaryEditor::setClassname(KTString* name) { KTAssign(_classname, name); }

void KTDictionaryEditor::addAdditionalColumn(KTTableColumn* column)
{
    // makeView() copies this list into the outline, so a column has to be added before the view is
    // made in order to appear.
    if (column)
        _additionalColumns->addObject(column);
}

void KTDictionaryEditor::addArchiveClassname(KTString* classname)
{
    // Compared by equality, so a name given twice is listed once.
    if (classname && !_archiveClassnames->containsObject(classname))
        _archiveClassnames->addObject(classname);
}

void KTDictionaryEditor::setRootObject(KTDictionary* dictionary)
{
    // The group compares objects by equality: another tree with the same
    // entries must still become the one that is edited.
    if (_displayGroup->getObject() != dictionary)
        _displayGroup->setObject(nullptr);
    _displayGroup->setObject(dictionary);
    // The dictionary is both the group's object and its selection, so what is bound to the group
    // has the root to show without the user choosing it.
    _displayGroup->setSelectedObject(dictionary);
    // The same dictionary again is news too: its entries changed.
    _displayGroup->selectionDidChange();
}

KTList* KTDictionaryEditor::getSelectedObjects()
{
    KTList* values = KTList::createWithObjects(nullptr);
    KTList* items = _outlineView ? _outlineView->getSelectedItems() : nullptr;
    // The outline's items are wrappers that carry a title, the owning dictionary and the entry
    // itself. Callers get the entries; wrappers without one are left out.
    for (int i = 0; items && i < items->getCount(); i++)
        if (auto* item = KTCast<KTDictionaryEditorAssocItem>(items->getObjectAtIndex(i)))
            if (item->getObject())
                values->addObject(item->getObject());
    return values;
}

//==============================================================================
// The view

void KTDictionaryEditor::makeView()
{
    // KTNewObject returns an owned reference and adopt() takes it over without adding another, so
    // each local lets go at the end while the view tree keeps what it was given.
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(0, 0, 352, 243));
    view->setAutoresizingMask(2);
    view->setAutoresizesSubviews(true);

    KTOutlineView* outline = KTNewObject<KTOutlineView>();
    // The member takes over the new outline's reference without a further retain, and an outline
    // from an earlier call is released first.
    KTReleaseAndClear(_outlineView);
    _outlineView = outline;
    outline->setShowsSubitemIndicatorForEmptyEntries(false);
    outline->setMultipleSelectionAllowed(true);
    // A double click goes the same way as the OK button: handleAction() receives "ok" and runs
    // ok().
    outline->setDoubleClickActionName(KTSTR("ok"));
    outline->setDoubleClickResponder(this);
    outline->setDragEnabled(true);
    outline->setDropEnabled(true);
    outline->setDropFeedback(3);

    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scroll->setFrame(KTMakeRect(18, 18, 316, 172));
    scroll->setAutoresizingMask(18);
    scroll->setHasHorizontalScroller(true);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(outline);
    KTRef<KTTableHeaderView> header = KTRef<KTTableHeaderView>::adopt(KTNewObject<KTTableHeaderView>());
    scroll->setHorizontalRulerView(header.get());
    view->addSubview(scroll.get());

    KTRef<KTDictionaryEditorAssoc> association = KTRef<KTDictionaryEditorAssoc>::adopt(KTNewObject<KTDictionaryEditorAssoc>());
    association->setObject(outline);
    // The object, the controller and both bindings are in place before establishConnection(). The
    // first binding supplies the tree from _displayGroup; the second links the outline to
    // _selectionDisplayGroup, which export and its validation read.
    association->setController(this);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), nullptr, _displayGroup);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, _selectionDisplayGroup);
    association->establishConnection();

    // An empty string identifier: the column shows and edits the entry's name.
    KTRef<KTTableColumn> name = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    name->setTitle(KTSTR("Name"));
    name->setMinWidth(80);
    name->setEditable(true);
    name->setIdentifier(KTSTR(""));
    outline->addTableColumn(name.get());
    // The extra columns stand between the name and the icon.
    for (int i = 0; i < _additionalColumns->getCount(); i++)
        outline->addTableColumn(static_cast<KTTableColumn*>(_additionalColumns->getObjectAtIndex(i)));
    KTRef<KTTableColumn> icon = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    // Equal minimum, maximum and current widths keep the user from resizing the column. A row
    // height of 17 would give a width of 34.
    const float iconWidth = 2 * outline->getRowHeight();
    icon->setTitle(KTSTR(""));
    icon->setMinWidth(iconWidth);
    icon->setMaxWidth(iconWidth);
    icon->setWidth(iconWidth);
    icon->setEditable(false);
    KTRef<KTImageView> iconPrototype = KTRef<KTImageView>::adopt(KTNewObject<KTImageView>());
    icon->setDataPrototype(iconPrototype.get());
    outline->addTableColumn(icon.get());

    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->addMenuItem(KTLocale::getUserLocalizedCString("Group", "UserInterface"), KTSTR("performGroup"), nullptr, this);
    menu->addMenuItem(KTLocale::getUserLocalizedCString("Remove", "UserInterface"), KTSTR("performDelete"), nullptr, this);
    // Both commands assert a file type, so without one their items are not offered. setFileType()
    // therefore has to be called before the view is made.
    if (_fileType) {
        menu->addMenuItem(KTLocale::getUserLocalizedCString("Export", "UserInterface"), KTSTR("performExport"), nullptr, this);
        menu->addMenuItem(KTLocale::getUserLocalizedCString("Import", "UserInterface"), KTSTR("performImport"), nullptr, this);
    }
    outline->setContextMenu(menu.get());

    // The buttons are 80 wide with gaps of 11: 72 + 80 + 11 = 163 and 163 + 80 + 11 = 254. The
    // last ends at 334, in line with the scroll view's right edge at 18 + 316, which leaves 18 of
    // the view's 352.
    const struct {
        const char* title;
        float x;
        const char* action;
    } buttons[] = {{"Remove", 72, "performDelete"}, {"Cancel", 163, "cancel"}, {"OK", 254, "ok"}};
    for (const auto& spec : buttons) {
        KTRef<KTButton> button = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
        button->setFrame(KTMakeRect(spec.x, 205, 80, 20));
        button->setAutoresizingMask(1);
        button->setTitle(KTString::createStaticWithConstCString(spec.title));
        button->setActionName(KTString::createStaticWithConstCString(spec.action));
        view->addSubview(button.get());
    }
    _setView(view.get());
}

//==============================================================================
// Actions

void KTDictionaryEditor::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // The names match those that makeView() gives to the buttons, the double click and the context
    // menu. A new command needs an entry here as well as there, and one in validateActionName() if
    // it is not always available.
    if (isNamed(name, "ok"))
        ok();
    else if (isNamed(name, "cancel"))
        cancel();
    else if (isNamed(name, "performGroup"))
        performGroup();
    else if (isNamed(name, "performDelete"))
        performDelete();
    else if (isNamed(name, "performExport"))
        performExport();
    else if (isNamed(name, "performImport"))
        performImport();
    KTViewController::handleAction(action);
}

bool KTDictionaryEditor::validateActionName(KTString* name)
{
    // Both stay enabled without a selection; the commands themselves then find no items to work
    // on.
    if (isNamed(name, "performGroup") || isNamed(name, "performDelete"))
        return true;
    if (isNamed(name, "performExport")) {
        // Reads the same selection that getArchiveDataFromSelection() writes out, so the command
        // is enabled just when there is something to export.
        KTList* selected = _selectionDisplayGroup->getSelectedObjects();
        return _fileType && selected && selected->getCount() > 0;
    }
    if (isNamed(name, "performImport"))
        return _fileType != nullptr;
    return KTViewController::validateActionName(name);
}

void KTDictionaryEditor::stopSheet()
{
    KTView* view = getView();
    KTRootView* root = view ? view->getRootView() : nullptr;
    // The root view may be showing another controller's sheet, or this editor may be in a window
    // of its own; neither is to be closed from here.
    if (root && root->getSheetController() == this)
        root->stopSheetController();
}

void KTDictionaryEditor::ok()
{
    // Stopping the sheet can release the editor, and sendAction() still needs its members. The
    // sheet goes first, so the responder acts when it is no longer in the way.
    KTRef<KTDictionaryEditor> keep = KTRef<KTDictionaryEditor>::retain(this);
    stopSheet();
    sendAction();
}

// No action is sent. Deleting, grouping and importing change the tree at once, so what they did
// remains.
void KTDictionaryEditor::cancel() { stopSheet(); }

void KTDictionaryEditor::sendAction()
{
    // Needs both a name and a responder; with either missing, OK just ends the sheet.
    if (_actionName && _responder)
        _responder->handleAction(KTAction::createWithName(_actionName));
}

//==============================================================================
// Menus

void KTDictionaryEditor::addObjectsToMenu(KTDictionary* dictionary, KTMenu* menu, KTString* actionName, KTResponder* responder)
{
    // Each folder leads to a further call through addObjectsToMenuItem(), so the tree must not
    // contain itself. A missing or empty dictionary adds nothing.
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    if (!menu || !keys || keys->getCount() == 0)
        return;
    for (int i = 0; i < keys->getCount(); i++) {
        auto* key = KTCast<KTString>(keys->getObjectAtIndex(i));
        KTObject* value = key ? dictionary->getObjectForKey(key) : nullptr;
        if (!key || !value)
            continue;
        if (auto* folder = KTCast<KTDictionary>(value)) {
            // A folder's item has the editor as its target and just opens the submenu's entries;
            // the items for values go to the given responder.
            KTMenuItem* item = KTMenuItem::createWithParameters(key, actionName, nullptr, this);
            menu->addItem(item);
            addObjectsToMenuItem(folder, item, actionName, responder);
            continue;
        }
        KTMenuItem* item = KTMenuItem::createWithParameters(key, actionName, nullptr, responder);
        // The responder finds the chosen value under "identifier" in the item's user info, so it
        // does not have to look the title up in the tree again.
        item->getUserInfo()->setObjectForKey(value, KTSTR("identifier"));
        // This writes to the value itself: building the menu brings its title property in line
        // with the key it is stored under, for example after a rename in the outline.
        if (_titleKey)
            value->setValueForKey(key, _titleKey);
        menu->addItem(item);
    }
}

void KTDictionaryEditor::addObjectsToMenuItem(KTDictionary* dictionary, KTMenuItem* item, KTString* actionName, KTResponder* responder)
{
    if (!item)
        return;
    // An existing submenu is kept and added to, so filling the same item twice lists the entries
    // twice. An empty folder still gets a submenu, with nothing in it.
    if (!item->getSubmenu()) {
        KTRef<KTMenu> submenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        item->setSubmenu(submenu.get());
    }
    addObjectsToMenu(dictionary, item->getSubmenu(), actionName, responder);
}

//==============================================================================
// Commands

bool KTDictionaryEditor::isPlainValue(KTObject* value)
{
    // A new set for each question, so the answer does not depend on values tested before.
    std::unordered_set<KTObject*> open;
    return isPlain(value, open, 0);
}

KTString* KTDictionaryEditor::getFreeKeyInDictionary(KTString* base, KTDictionary* dictionary)
{
    if (!dictionary || !dictionary->containsKey(base))
        return base;
    // The number starts at 1 and follows the base directly: with "New Group" and "New Group1"
    // taken, the result is "New Group2". The dictionary is finite, so the loop finds a free name.
    for (int n = 1;; n++) {
        KTString* candidate = KTString::createWithFormat("%s%d", base->getCString(), n);
        if (!dictionary->containsKey(candidate))
            return candidate;
    }
}

void KTDictionaryEditor::performDelete()
{
    // A copy of the selection, because removing entries can change the outline's own list while
    // the loop walks it.
    KTList* items = _outlineView ? KTList::createWithList(_outlineView->getSelectedItems()) : nullptr;
    for (int i = 0; items && i < items->getCount(); i++)
        if (auto* item = KTCast<KTDictionaryEditorAssocItem>(items->getObjectAtIndex(i)))
            if (item->getDictionary() && item->getTitle())
                item->getDictionary()->removeObjectForKey(item->getTitle());
    // The entries were removed from the dictionaries directly, which the display group does not
    // see by itself; this makes what is bound to it read the tree again.
    _displayGroup->selectionDidChange();
}

void KTDictionaryEditor::performGroup()
{
    KTList* items = _outlineView ? KTList::createWithList(_outlineView->getSelectedItems()) : nullptr;
    // The first selected item decides where the group goes: into the folder that holds it. Items
    // from other folders move there too.
    auto* first = items && items->getCount() > 0 ? KTCast<KTDictionaryEditorAssocItem>(items->getObjectAtIndex(0)) : nullptr;
    KTDictionary* owner = first ? first->getDictionary() : nullptr;
    if (!owner)
        return;
    KTRef<KTDictionary> keepOwner = KTRef<KTDictionary>::retain(owner);
    KTDictionary* group = KTDictionary::create();
    for (int i = 0; i < items->getCount(); i++) {
        auto* item = KTCast<KTDictionaryEditorAssocItem>(items->getObjectAtIndex(i));
        if (!item || !item->getTitle() || !item->getDictionary())
            continue;
        // A folder cannot become part of a group made inside itself.
        if (item->getObject() == owner)
            continue;
        // The group takes the entry before the old folder gives it up, so the entry is held by one
        // of them throughout.
        group->setObjectForKey(item->getObject(), item->getTitle());
        item->getDictionary()->removeObjectForKey(item->getTitle());
    }
    // The name is chosen after the entries have left. If the only "New Group" in the folder was
    // itself grouped, its name is free again and the new folder gets it without a number.
    owner->setObjectForKey(group, getFreeKeyInDictionary(KTSTR("New Group"), owner));
    _displayGroup->selectionDidChange();
}

KTData* KTDictionaryEditor::getArchiveDataFromSelection()
{
    KTList* items = _selectionDisplayGroup->getSelectedObjects();
    if (!items || items->getCount() == 0)
        return nullptr;
    // The archive's root is a new dictionary from titles to entries, whatever folders they came
    // from. Selecting "Red" and the folder "Warm" gives a root with those two keys, the form that
    // getDictionaryFromArchiveData() expects back.
    KTDictionary* selection = KTDictionary::create();
    for (int i = 0; i < items->getCount(); i++)
        if (auto* item = KTCast<KTDictionaryEditorAssocItem>(items->getObjectAtIndex(i)))
            if (item->getTitle() && item->getObject())
                selection->setObjectForKey(item->getObject(), item->getTitle());
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    return archiver->getDataForRootObject(selection);
}

KTDictionary* KTDictionaryEditor::getDictionaryFromArchiveData(KTData* data)
{
    // Null data, as from a file that could not be read, takes the same path as unusable contents:
    // the caller gets null and reports it.
    if (!data)
        return nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // Set before decoding starts, so the list of classes governs the whole file and not just its
    // root.
    unarchiver->setAllowedClassnames(_archiveClassnames);
    KTObject* root = nullptr;
    // The unarchiver raises on bad data. Catching it here turns a damaged file into a null result,
    // so an import of several files can go on with the next one.
    KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
    // A root of another class gives null and ends in the cleanup below, like a failed decoding.
    auto* dictionary = failure ? nullptr : KTCast<KTDictionary>(root);
    std::unordered_set<KTObject*> open;
    // An exported tree is data: nothing in the file owns itself (a group
    // qualifier among its own qualifiers), reached from the tree or not.
    if (dictionary && isTree(dictionary, _archiveValueCheck, open, 0)
        && !KTArchiveContainsCycle(unarchiver->getDecodedObjects(), true))
        return dictionary;
    // Whatever was decoded lets go of its members, so that no ring stays alive.
    KTList* decoded = unarchiver->getDecodedObjects();
    for (int i = 0; decoded && i < decoded->getCount(); i++)
        decoded->getObjectAtIndex(i)->releaseObjects();
    return nullptr;
}

void KTDictionaryEditor::reportFailure(const char* message, KTString* path)
{
    // The message does two jobs: the log gets it as it stands, and the alert uses it as the key
    // for the user's language. The path appears in the log alone.
    KTLog("KTDictionaryEditor: %s %s", message, path ? path->getCString() : "");
    KTRunAlertPanel(nullptr, KTLocale::getUserLocalizedCString(message, "UserInterface"), nullptr, nullptr, nullptr);
}

void KTDictionaryEditor::performExport()
{
    KTAssert(_fileType);
    // The data is made before the panel opens, so with nothing selected the user is not asked for
    // a file.
    KTData* data = getArchiveDataFromSelection();
    if (!data)
        return;
    // The panel runs between making the data and writing it, and this reference holds the data for
    // that time.
    KTRef<KTData> keep = KTRef<KTData>::retain(data);
    KTApplication* application = KTApplication::getApplication();
    KTHFSFilePath* path = application ? application->runSavePanel(nullptr, KTList::createWithObjects(_fileType, nullptr)) : nullptr;
    // A cancelled panel ends quietly; only a write that was tried and failed is reported.
    if (path && !data->writeToFile(path, true))
        reportFailure("The export could not be written.", path->getPosixPath());
}

void KTDictionaryEditor::performImport()
{
    KTAssert(_fileType);
    KTApplication* application = KTApplication::getApplication();
    KTList* paths = application ? application->runOpenPanel(nullptr, KTList::createWithObjects(_fileType, nullptr), false, true) : nullptr;
    // The loop below may show alerts between files, so it works on its own retained copy of the
    // paths.
    KTRef<KTList> chosen = KTRef<KTList>::retain(KTList::createWithList(paths));
    auto* root = KTCast<KTDictionary>(_displayGroup->getObject());
    for (int i = 0; root && i < chosen->getCount(); i++) {
        auto* path = KTCast<KTFilePath>(chosen->getObjectAtIndex(i));
        KTData* data = path ? KTData::createWithContentsOfFile(path) : nullptr;
        KTDictionary* imported = getDictionaryFromArchiveData(data);
        if (!imported) {
            reportFailure("The file holds nothing that can be imported.", path ? path->getPosixPath() : nullptr);
            // One unusable file does not end the import: it is reported and the remaining files
            // are still tried.
            continue;
        }
        KTList* keys = imported->getAllKeys();
        for (int k = 0; keys && k < keys->getCount(); k++) {
            // The cast needs no test, because isTree() has turned down dictionaries with keys that
            // are not strings.
            auto* key = static_cast<KTString*>(keys->getObjectAtIndex(k));
            // Entries already in the root are never replaced: importing "Red" into a tree that has
            // a "Red" stores it as "Red1". Names inside imported folders stay as they are.
            root->setObjectForKey(imported->getObjectForKey(key), getFreeKeyInDictionary(key, root));
            // The root is already the group's object, so setRootObject() skips the clearing step
            // and its closing selectionDidChange() brings the new entry into view.
            setRootObject(root);
        }
    }
}
