// The combo box: items, selection by mode, the menu of the arrow part, typed
// text selecting items, the archive and drawing.
#include "KTUserInterface/Controls/KTComboBox.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"

#include <cstring>

// Keeps a list of items and the selected ones among them, and in the item modes makes the
// control's text mirror that selection. Typed text passes from _finishEditing to setStringValue,
// which looks up items by title and selects them; the menu's choice arrives in handleAction and
// changes the selection directly. Both then write the joined titles back through
// KTControl::setStringValue, going past this class's own override, which would parse the text
// again. In text mode the text stands alone and the items just offer choices. The two lists must
// never be nil, because most methods use them unchecked.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTComboBox, KTTextField, KTComboBox::setUpClassDescription)

namespace {

KTString* menuActionName() { return KTSTR("KTComboBoxMenuAction"); }

constexpr unsigned short kEscape = 27;

// Looks at the characters of the key event rather than at a key flag; nil, other event types and
// events without text give false.
bool isEscapeKeyDown(KTEvent* event)
{
    return event && event->getEventType() == KTKeyDownEvent && event->getEnteredString()
        && event->getEnteredString()->containsCharacter(kEscape);
}

KTString* trimmed(KTString* text) { return text->getStringByTrimmingCharactersInString(KTString::getStringWithWhitespaceCharacterSet()); }

} // namespace

//==============================================================================
// Lifecycle

KTComboBox::KTComboBox() { _controlType = KTControlTypeComboBox; }

void KTComboBox::initObject()
{
    KTTextField::initObject();
    // KTNewObject hands over a reference that releaseObjects gives back, so the lists are stored
    // without another retain.
    _items = KTNewObject<KTList>();
    _selectedItems = KTNewObject<KTList>();
    _mode = KTComboBoxTextMode;
    _autoCompletionEnabled = true;
    KTAssign(_separator, KTSTR(", "));
}

void KTComboBox::releaseObjects()
{
    KTReleaseAndClear(_separator);
    KTReleaseAndClear(_items);
    KTReleaseAndClear(_selectedItems);
    KTTextField::releaseObjects();
}

void KTComboBox::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTComboBox, _items, "KTComboBoxItem", true);
    KT_ATTRIBUTE_MEMBER(d, KTComboBox, _mode);
    KT_ATTRIBUTE_MEMBER(d, KTComboBox, _autoCompletionEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTComboBox, _separator);
}

void KTComboBox::encodeWithCoder(KTCoder* coder)
{
    // initWithCoder reads in exactly this order; a field added or moved here must be added or
    // moved there too.
    KTTextField::encodeWithCoder(coder);
    coder->encodeObject(_items);
    coder->encodeObject(_selectedItems);
    coder->encodeInt(_mode);
    coder->encodeObject(_separator);
    coder->encodeBool(_autoCompletionEnabled);
}

void KTComboBox::initWithCoder(KTCoder* coder)
{
    KTTextField::initWithCoder(coder);
    // The lists fill in later in the same read: awakeAfterUsingCoder checks them.
    KTList* items = KTCast<KTList>(coder->decodeObject());
    KTList* selectedItems = KTCast<KTList>(coder->decodeObject());
    // initObject may already have made lists, so these are released before the fields are
    // overwritten.
    KTReleaseAndClear(_items);
    KTReleaseAndClear(_selectedItems);
    // A slot holding something other than a list is replaced by an empty list, which keeps the
    // field non-nil for the methods that use it unchecked.
    _items = items ? static_cast<KTList*>(items->retain()) : KTNewObject<KTList>();
    _selectedItems = selectedItems ? static_cast<KTList*>(selectedItems->retain()) : KTNewObject<KTList>();
    _mode = coder->decodeInt();
    KTString* separator = KTCast<KTString>(coder->decodeObject());
    // A missing separator falls back to the same default that initObject sets.
    KTAssign(_separator, separator ? separator : KTSTR(", "));
    _autoCompletionEnabled = coder->decodeBool();
}

void KTComboBox::awakeAfterUsingCoder(KTCoder* coder)
{
    // The lists are cleaned from the end, so a removal does not shift entries still to be visited.
    // The rest of the class casts entries to KTComboBoxItem without checking and depends on this
    // pass.
    KTTextField::awakeAfterUsingCoder(coder);
    // Archives come from files: only items stay in the lists.
    for (KTList* list : {_items, _selectedItems})
        for (int i = list->getCount() - 1; i >= 0; --i)
            if (!KTCast<KTComboBoxItem>(list->getObjectAtIndex(i)))
                list->removeObjectAtIndex(i);
}

intptr_t KTComboBox::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Lets the setter be called by name with one bool argument; other selectors go on to the text
    // field.
    if (selector && arguments && std::strcmp(selector, "_editAutoCompletionEnabled") == 0) {
        _editAutoCompletionEnabled(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    return KTTextField::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Items

void KTComboBox::setItems(KTList* items)
{
    // The entries are copied into the box's own list, so later changes to the caller's list do not
    // show here. The reference keeps that list alive while the old items are released.
    KTRef<KTList> keep = KTRef<KTList>::retain(items);
    _items->removeAllObjects();
    if (items)
        _items->addObjectsFromList(items);
}

int KTComboBox::getItemCount() const { return _items->getCount(); }

void KTComboBox::addItem(KTComboBoxItem* item)
{
    KTAssert(item);
    _items->addObject(item);
}

void KTComboBox::removeItem(KTComboBoxItem* item)
{
    KTAssert(item);
    // Matches by identity, so an equal but different item stays.
    _items->removeObjectIdenticalTo(item);
}

void KTComboBox::removeAllItems() { _items->removeAllObjects(); }

void KTComboBox::setItemTitles(KTList* titles)
{
    KTRef<KTList> keep = KTRef<KTList>::retain(titles);
    _items->removeAllObjects();
    // An entry that is not a string still adds an item, without a title, so item indices keep
    // matching the indices of the given list.
    if (titles)
        for (int i = 0; i < titles->getCount(); ++i)
            addItemWithTitle(KTCast<KTString>(titles->getObjectAtIndex(i)));
}

void KTComboBox::addItemWithTitle(KTString* title)
{
    KTRef<KTComboBoxItem> item = KTRef<KTComboBoxItem>::adopt(KTNewObject<KTComboBoxItem>());
    if (title)
        item->setTitle(title);
    _items->addObject(item.get());
}

// Items without a title are skipped, so positions in the result can differ from item indices:
// titles A, none, C give A and C.
KTList* KTComboBox::getItemTitles()
{
    KTList* titles = KTNewObject<KTList>();
    titles->autorelease();
    for (int i = 0; i < _items->getCount(); ++i)
        if (KTString* title = static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(i))->getTitle())
            titles->addObject(title);
    return titles;
}

KTTextAutoCompleter* KTComboBox::getAutoCompleter()
{
    // A completer that is already set wins. Otherwise identifier mode gets one that completes a
    // single word and identifiers mode one for several words, both fed with the item titles; the
    // other modes get none here.
    if (KTTextAutoCompleter* completer = KTTextField::getAutoCompleter())
        return completer;
    if (_mode == KTComboBoxIdentifierMode)
        setAutoCompleter(KTTextSingleWordAutoCompleter::createWithCompletions(getItemTitles()));
    else if (_mode == KTComboBoxIdentifiersMode)
        setAutoCompleter(KTTextMultiWordAutoCompleter::createWithCompletions(getItemTitles()));
    return KTTextField::getAutoCompleter();
}

// The index must lie between 0 and getItemCount() - 1; it is not checked here.
KTString* KTComboBox::getItemTitleAtIndex(int index) { return static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(index))->getTitle(); }

KTComboBoxItem* KTComboBox::getFirstItemWithTitle(KTString* title)
{
    // A nil title ends the loop before it starts. The comparison is by equality, and among items
    // with the same title the first one is returned.
    for (int i = 0; title && i < _items->getCount(); ++i) {
        auto* item = static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(i));
        if (item->getTitle() && item->getTitle()->isEqualTo(title))
            return item;
    }
    return nullptr;
}

KTComboBoxItem* KTComboBox::getFirstItemWithIdentifier(KTObject* identifier)
{
    // Same rules as for titles: nil finds nothing, items without an identifier are passed over,
    // and the first match wins.
    for (int i = 0; identifier && i < _items->getCount(); ++i) {
        auto* item = static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(i));
        if (item->getIdentifier() && identifier->isEqualTo(item->getIdentifier()))
            return item;
    }
    return nullptr;
}

//==============================================================================
// Selection

KTComboBoxItem* KTComboBox::getSelectedItem()
{
    // With two or more items selected there is no single answer, so the result is nil, just as
    // with none. getSelectedItemIndex then gives -1.
    return _selectedItems->getCount() == 1 ? static_cast<KTComboBoxItem*>(_selectedItems->getObjectAtIndex(0)) : nullptr;
}

int KTComboBox::getSelectedItemIndex()
{
    KTComboBoxItem* item = getSelectedItem();
    return item ? _items->getIndexOfObjectIdenticalTo(item) : -1;
}

void KTComboBox::setSelectedItem(KTComboBoxItem* selectedItem)
{
    // Selecting the current item again changes nothing, not even the text. Nil does not take this
    // exit, so clearing rewrites the text even when no item was selected.
    if (selectedItem && selectedItem == getSelectedItem())
        return;
    KTRef<KTComboBoxItem> keep = KTRef<KTComboBoxItem>::retain(selectedItem);
    // Only items of this box may be selected.
    if (selectedItem)
        KTAssert(_items->containsObject(selectedItem));
    _selectedItems->removeAllObjects();
    if (!selectedItem) {
        // Calls the base class on purpose: in index and identifier mode this class's
        // setStringValue answers empty text with setSelectedItem(nullptr), so calling it here
        // would recurse without end.
        KTControl::setStringValue(KTString::getEmptyString());
        return;
    }
    _selectedItems->addObject(selectedItem);
    KTString* title = selectedItem->getTitle();
    KTControl::setStringValue(title ? title : KTString::getEmptyString());
}

void KTComboBox::setSelectedItemIndex(int index)
{
    // -1 stands for no selection, the value getSelectedItemIndex returns for it, so a saved index
    // can be set again.
    if (index == -1) {
        setSelectedItem(nullptr);
        return;
    }
    KTAssert(index >= 0 && index < _items->getCount());
    setSelectedItem(static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(index)));
}

// An identifier that no item has clears the selection, because the lookup returns nil.
void KTComboBox::setSelectedItemIdentifier(KTObject* identifier) { setSelectedItem(getFirstItemWithIdentifier(identifier)); }

void KTComboBox::setSelectedItems(KTList* items)
{
    KTRef<KTList> keep = KTRef<KTList>::retain(items);
    _selectedItems->removeAllObjects();
    if (items)
        _selectedItems->addObjectsFromList(items);
    // The text is built from the list just stored, so nil or an empty list leaves empty text.
    KTControl::setStringValue(_getTitleForItems(_selectedItems));
}

void KTComboBox::setSelectedItemIdentifiers(KTList* identifiers)
{
    // Nil leaves the selection as it is, while an empty list clears it.
    if (!identifiers)
        return;
    KTRef<KTList> items = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Identifiers without a matching item are skipped, and the others are still selected.
    for (int i = 0; i < identifiers->getCount(); ++i)
        if (KTComboBoxItem* item = getFirstItemWithIdentifier(identifiers->getObjectAtIndex(i)))
            items->addObject(item);
    setSelectedItems(items.get());
}

KTObject* KTComboBox::getSelectedItemIdentifier()
{
    KTComboBoxItem* item = getSelectedItem();
    return item ? item->getIdentifier() : nullptr;
}

KTList* KTComboBox::getSelectedItemIdentifiers()
{
    KTList* identifiers = KTNewObject<KTList>();
    identifiers->autorelease();
    for (int i = 0; i < _selectedItems->getCount(); ++i)
        if (KTObject* identifier = static_cast<KTComboBoxItem*>(_selectedItems->getObjectAtIndex(i))->getIdentifier())
            identifiers->addObject(identifier);
    // Callers get nil, not an empty list, when nothing is selected or no selected item has an
    // identifier.
    return identifiers->getCount() > 0 ? identifiers : nullptr;
}

KTString* KTComboBox::_getTitleForItems(KTList* selectedItems)
{
    KTRef<KTList> titles = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Walks the items rather than the selection, so the text follows the order of the list: with
    // items A, B, C and C selected before A, the text is "A, C". Selected items without a title
    // are left out.
    for (int i = 0; selectedItems && i < _items->getCount(); ++i) {
        auto* item = static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(i));
        if (selectedItems->containsObjectIdenticalTo(item) && item->getTitle())
            titles->addObject(item->getTitle());
    }
    return KTString::createWithComponentsJoinedByString(titles.get(), _separator);
}

KTList* KTComboBox::_getItemsForTitle(KTString* text)
{
    KTList* items = KTNewObject<KTList>();
    items->autorelease();
    if (!text || text->getLength() == 0)
        return items;
    // Splitting uses the separator without its surrounding white space, so with ", " both "A, C"
    // and "A,C" split at the comma.
    KTString* separator = trimmed(_separator);
    // A separator of white space alone splits at itself; an empty one not at all.
    if (separator->getLength() == 0)
        separator = _separator;
    KTList* parts = separator->getLength() > 0 ? text->getComponentsSeparatedByString(separator, false) : KTList::createWithObjects(text, nullptr);
    // The parts are trimmed before the lookup, which turns " C" into "C". Parts that name no item
    // are dropped without notice.
    for (int i = 0; parts && i < parts->getCount(); ++i)
        if (KTComboBoxItem* item = getFirstItemWithTitle(trimmed(static_cast<KTString*>(parts->getObjectAtIndex(i)))))
            items->addObject(item);
    return items;
}

//==============================================================================
// Settings

void KTComboBox::setItemSeparator(KTString* kommaSpace)
{
    // Nil is not accepted, but an empty separator is: _getItemsForTitle then takes the whole text
    // as one title.
    KTAssert(kommaSpace);
    KTAssign(_separator, kommaSpace);
}

void KTComboBox::_editAutoCompletionEnabled(bool flag)
{
    // Must come before the assignment, while the field still holds the old value.
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("autoCompletionEnabled"));
    _autoCompletionEnabled = flag;
}

//==============================================================================
// Text

void KTComboBox::setStringValue(KTString* text)
{
    switch (_mode) {
    case KTComboBoxTextMode:
        KTControl::setStringValue(text);
        break;
    case KTComboBoxIndexMode:
    case KTComboBoxIdentifierMode: {
        // Empty text is a request to clear the selection, unlike text that names no item, which is
        // ignored below.
        if (!text || text->getLength() == 0) {
            setSelectedItem(nullptr);
            break;
        }
        KTList* named = _getItemsForTitle(text);
        // The text must name exactly one item. With no match or several, both the selection and
        // the stored text stay as they were.
        if (named->getCount() == 1)
            setSelectedItem(static_cast<KTComboBoxItem*>(named->getObjectAtIndex(0)));
        break;
    }
    case KTComboBoxIdentifiersMode:
        // Text that names no item gives an empty list here and so clears the selection.
        setSelectedItems(_getItemsForTitle(text));
        break;
    default:
        break;
    }
}

void KTComboBox::_finishEditing(bool changed)
{
    // Applying the typed text below can end up back here; the flag makes that inner call return at
    // once.
    if (_isApplyingTypedText)
        return;
    KTRef<KTComboBox> keep = KTRef<KTComboBox>::retain(this);
    KTString* edited = getTitle();
    // The characters are copied because the string from getTitle may be the editor's own, whose
    // contents change when the selection's title is written.
    KTRef<KTString> typed = KTRef<KTString>::adopt(KTNewObject<KTString>());
    if (edited)
        typed->appendString(edited);
    // The base class gives the stored text, not the text being edited. The comparison must happen
    // before setStringValue below replaces the stored text.
    KTString* stored = KTControl::getTitle();
    changed = changed || !stored || !stored->isEqualTo(typed.get());
    // Escape gives up the typed text: it selects nothing either.
    if (!isEscapeKeyDown(KTEvent::getCurrentEvent())) {
        _isApplyingTypedText = true;
        // The destructor clears the flag on any way out of the block, an exception included; a
        // flag left set would turn later calls of this method into no-ops.
        struct EndApplying {
            bool& flag;
            ~EndApplying() { flag = false; }
        } endApplying{_isApplyingTypedText};
        setStringValue(typed.get());
        // Writing the selection's title replaced the editor's text; the field
        // finishes with the text as typed.
        if (KTTextView* editor = getEditor())
            editor->setString(typed.get());
    }
    KTTextField::_finishEditing(changed);
}

//==============================================================================
// Menu and events

KTMenu* KTComboBox::createMenu()
{
    KTMenu* menu = KTNewObject<KTMenu>();
    menu->autorelease();
    // The items' own enabled state, set below, is to count, so the menu must not work it out by
    // itself.
    menu->setAutoenablesItems(false);
    for (int i = 0; i < _items->getCount(); ++i) {
        auto* item = static_cast<KTComboBoxItem*>(_items->getObjectAtIndex(i));
        KTString* title = item->getTitle() ? item->getTitle() : KTString::getEmptyString();
        KTMenuItem* menuItem = KTMenuItem::createWithParameters(title, menuActionName(), nullptr, this);
        // Text mode shows no check marks, since there a choice just fills in text and selects no
        // item.
        if (_mode == KTComboBoxIndexMode || _mode == KTComboBoxIdentifierMode || _mode == KTComboBoxIdentifiersMode)
            menuItem->setChecked(_selectedItems->containsObjectIdenticalTo(item));
        menuItem->setEnabled(item->isEnabled());
        menu->addItem(menuItem);
    }
    return menu;
}

void KTComboBox::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // Nil actions and those with another name belong to the text field.
    if (!name || !name->isEqualTo(menuActionName())) {
        KTTextField::handleAction(action);
        return;
    }
    KTRef<KTComboBox> keep = KTRef<KTComboBox>::retain(this);
    // Editing ends before the choice is applied, so the choice is the last to write the text.
    if (isEditing())
        stopEditing();
    KTMenuItem* chosen = action->getSendingMenuItem();
    KTString* title = chosen ? chosen->getTitle() : nullptr;
    // The menu item does not carry its combo box item, so the item is found again by its title.
    KTComboBoxItem* item = getFirstItemWithTitle(title);
    switch (_mode) {
    case KTComboBoxIdentifiersMode:
        if (item) {
            // A choice toggles its item: with A and B selected, choosing B leaves "A", and
            // choosing C gives "A, B, C".
            if (_selectedItems->containsObjectIdenticalTo(item))
                _selectedItems->removeObjectIdenticalTo(item);
            else
                _selectedItems->addObject(item);
        }
        KTControl::setStringValue(_getTitleForItems(_selectedItems));
        break;
    case KTComboBoxIndexMode:
    case KTComboBoxIdentifierMode:
        setSelectedItem(item);
        break;
    default:
        setStringValue(title);
        break;
    }
    // Sent after the selection and text are updated, so a receiver that asks the box reads the new
    // values.
    sendAction();
    becomeKeyboardNavigationTarget();
}

bool KTComboBox::handleEvent(KTEvent* event)
{
    KTAppearance* appearance = getAppearance();
    if (event && appearance && isEnabled() && isEditable() && event->getEventType() == KTMouseDownEvent
        && event->getMouseButton() == KTPrimaryMouseButton) {
        const _KTRect bounds = getBounds();
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        // The content rectangle is the text part. A press outside it, on the arrow, opens the
        // menu; a press inside goes to the field for editing.
        if (!KTPointInRect(point, appearance->getControlContentRect(KTControlTypeComboBox, bounds))) {
            KTRef<KTComboBox> keep = KTRef<KTComboBox>::retain(this);
            // When focus is refused, the press is still used up and no menu opens.
            if (!makeFirstResponder())
                return true;
            // createMenu returns an autoreleased menu, so it is held here for as long as it runs.
            KTRef<KTMenu> menu = KTRef<KTMenu>::retain(createMenu());
            // The menu hangs from the lower left corner: bounds of 120 by 22 at the origin give
            // the point (0, 22), converted to screen coordinates.
            const _KTPoint corner = transformPointToScreen(KTMakePoint(bounds.x, bounds.y + bounds.height));
            menu->runAtPoint(corner, -1, KTMakeSize(bounds.width, bounds.height), nullptr, nullptr, getTextAlignment(), nullptr);
            return true;
        }
    }
    return KTTextField::handleEvent(event);
}

//==============================================================================
// Drawing

void KTComboBox::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect bounds = getBounds();
    // The focus look needs both a running edit and keyboard navigation being enabled.
    const bool focused = isEditing() && isKeyboardNavigationEnabled();
    if (isBordered())
        appearance->drawControlBackground(context, KTControlTypeComboBox, bounds, 8, 0, isEnabled() && isEditable(), false, focused);
    // While editing, the editor shows the text; drawing the title as well would put it underneath
    // a second time.
    if (!isEditing())
        appearance->drawControlText(context, KTControlTypeComboBox, bounds, getTitle(), getFont(), getTextAlignment(), isEnabled(),
            false, focused);
}
