// Completion of typed text from a list of candidates, and its pop-up list.
#include "KTUserInterface/Text/KTTextAutoCompleter.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTOutlineViewAssoc.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTTextAutoCompleterItem, KTObject, KTTextAutoCompleterItem::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTextAutoCompleter, KTResponder, KTTextAutoCompleter::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTTextSingleWordAutoCompleter, KTTextAutoCompleter)
KT_IMPLEMENT_CLASS(KTTextMultiWordAutoCompleter, KTTextAutoCompleter)

namespace {

constexpr int kMaxVisibleProposals = 4;

KTString* completionKey() { return KTSTR("completion"); }

KTString* valueOfItemForKey(KTObject* item, KTString* key)
{
    return KTCast<KTString>(item->getValueForKey(key));
}

// Aliases first; aliases by their own text, other items by what they complete to.
int compareItemsUsingCompletion(KTObject* a, KTObject* b, void*)
{
    auto* first = static_cast<KTTextAutoCompleterItem*>(a);
    auto* second = static_cast<KTTextAutoCompleterItem*>(b);
    if (first->isAlias() != second->isAlias())
        return first->isAlias() ? -1 : 1;
    KTString* x = first->isAlias() ? first->getOwnCompletion() : first->getCompletion();
    KTString* y = second->isAlias() ? second->getOwnCompletion() : second->getCompletion();
    if (!x || !y)
        return x ? 1 : (y ? -1 : 0);
    return x->compareTo(y);
}

KTString* whiteSpace() { return KTString::getStringWithWhitespaceCharacterSet(); }

// How many characters of white space open the text.
int leadingWhiteSpace(KTString* text)
{
    int count = 0;
    while (count < text->getLength() && whiteSpace()->containsCharacter(text->getCharacterAtIndex(count)))
        ++count;
    return count;
}

int trailingWhiteSpace(KTString* text)
{
    int count = 0;
    while (count < text->getLength() && whiteSpace()->containsCharacter(text->getCharacterAtIndex(text->getLength() - 1 - count)))
        ++count;
    return count;
}

} // namespace

//==============================================================================
// Items

void KTTextAutoCompleterItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_completion);
    KTReleaseAndClear(_completionItem);
    _completer = nullptr;
    KTObject::releaseObjects();
}

void KTTextAutoCompleterItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTTextAutoCompleterItem, _title);
    KT_ATTRIBUTE_MEMBER(d, KTTextAutoCompleterItem, _completion);
    KTRelationship* completer = KT_RELATIONSHIP_MEMBER(d, KTTextAutoCompleterItem, _completer, "KTTextAutoCompleter", false);
    completer->setSourceOwnsDestination(false);
    completer->setSourceRetainsDestination(false);
}

KTTextAutoCompleterItem* KTTextAutoCompleterItem::createWithCompletion(KTString* completion)
{
    KTAssert(completion);
    auto* item = KTNewObject<KTTextAutoCompleterItem>();
    item->autorelease();
    item->setCompletion(completion);
    return item;
}

void KTTextAutoCompleterItem::setCompletion(KTString* completion) { KTAssign(_completion, completion); }

KTString* KTTextAutoCompleterItem::getCompletion() { return _completionItem ? _completionItem->getCompletion() : _completion; }

void KTTextAutoCompleterItem::setTitle(KTString* title) { KTAssign(_title, title); }

KTString* KTTextAutoCompleterItem::getTitle() { return _title ? _title : getCompletion(); }

void KTTextAutoCompleterItem::setCompleter(KTTextAutoCompleter* completer) { _completer = completer; }

KTTextAutoCompleter* KTTextAutoCompleterItem::getCompleter() { return _completer; }

void KTTextAutoCompleterItem::setCompletionItem(KTTextAutoCompleterItem* item) { KTAssign(_completionItem, item); }

KTTextAutoCompleterItem* KTTextAutoCompleterItem::getCompletionItem() { return _completionItem; }

KTString* KTTextAutoCompleterItem::getMenuTitle()
{
    if (!_completionItem)
        return getTitle();
    return KTString::createWithFormat("%@ %@", _completion, KTString::createWithFormat("-> %@", getTitle()));
}

KTString* KTTextAutoCompleterItem::getObjectDescription()
{
    KTString* text = KTString::createWithFormat("%@ %@", KTObject::getObjectDescription(), _completion);
    if (_completionItem)
        return KTString::createWithFormat("%@ %@", text, KTString::createWithFormat("-> %@", getTitle()));
    return text;
}

intptr_t KTTextAutoCompleterItem::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (selector && arguments && std::strcmp(selector, "getMenuTitle") == 0)
        return KTSetTypedResult<KTString*>("KTString *", arguments, getMenuTitle());
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// The completer: items

void KTTextAutoCompleter::initObject()
{
    KTResponder::initObject();
    _items = KTNewObject<KTList>();
    _proposals = KTNewObject<KTList>();
    KTClassDescription* itemDescription = KTTextAutoCompleterItem::getClassDescriptionOfClass();
    _proposalGroup = KTNewObject<KTDisplayGroup>();
    _proposalGroup->setObjectClassDescription(itemDescription);
    _selectionGroup = KTNewObject<KTDisplayGroup>();
    _selectionGroup->setObjectClassDescription(itemDescription);
}

void KTTextAutoCompleter::releaseObjects()
{
    // The list's associations are registered with the two groups and the
    // list retains its association: both go before the groups and the window.
    for (KTDisplayGroup* group : {_proposalGroup, _selectionGroup}) {
        if (!group || !group->getAssociations())
            continue;
        KTRef<KTList> associations = KTRef<KTList>::retain(KTList::createWithList(group->getAssociations()));
        for (int i = 0; i < associations->getCount(); ++i) {
            auto* association = static_cast<KTAssociation*>(associations->getObjectAtIndex(i));
            association->breakConnection();
            association->unbind();
        }
    }
    if (_window) {
        closeMenuWindow();
        KTReleaseAndClear(_window);
    }
    KTReleaseAndClear(_listView);
    KTReleaseAndClear(_currentCompletion);
    KTReleaseAndClear(_proposals);
    if (_items) {
        for (int i = 0; i < _items->getCount(); ++i) {
            auto* item = static_cast<KTTextAutoCompleterItem*>(_items->getObjectAtIndex(i));
            if (item->getCompleter() == this)
                item->setCompleter(nullptr);
        }
    }
    KTReleaseAndClear(_items);
    for (KTDisplayGroup** group : {&_proposalGroup, &_selectionGroup}) {
        if (*group) {
            (*group)->responderHierarchyWillBeReleased();
            KTReleaseAndClear(*group);
        }
    }
    _textView = nullptr;
    KTResponder::releaseObjects();
}

void KTTextAutoCompleter::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTextAutoCompleter, _items, "KTTextAutoCompleterItem", true);
}

void KTTextAutoCompleter::initWithCompletions(KTList* completions)
{
    KTAssert(completions);
    for (int i = 0; i < completions->getCount(); ++i)
        addItem(KTTextAutoCompleterItem::createWithCompletion(static_cast<KTString*>(completions->getObjectAtIndex(i))));
}

void KTTextAutoCompleter::setItems(KTList* items)
{
    KTRef<KTList> keep = KTRef<KTList>::retain(items);
    _items->removeAllObjects();
    if (items)
        _items->addObjectsFromList(items);
}

KTList* KTTextAutoCompleter::getItems() { return _items; }

void KTTextAutoCompleter::addItem(KTTextAutoCompleterItem* item)
{
    if (!item || _items->containsObjectIdenticalTo(item))
        return;
    _items->addObject(item);
    item->setCompleter(this);
}

void KTTextAutoCompleter::addItemsFromList(KTList* items)
{
    if (!items)
        return;
    for (int i = 0; i < items->getCount(); ++i)
        addItem(static_cast<KTTextAutoCompleterItem*>(items->getObjectAtIndex(i)));
}

void KTTextAutoCompleter::removeItem(KTTextAutoCompleterItem* item)
{
    if (!item || !_items->containsObjectIdenticalTo(item))
        return;
    KTRef<KTTextAutoCompleterItem> keep = KTRef<KTTextAutoCompleterItem>::retain(item);
    _items->removeObjectIdenticalTo(item);
    item->setCompleter(nullptr);
}

void KTTextAutoCompleter::removeItemsFromList(KTList* items)
{
    if (!items)
        return;
    KTRef<KTList> copy = KTRef<KTList>::retain(KTList::createWithList(items));
    for (int i = 0; i < copy->getCount(); ++i)
        removeItem(static_cast<KTTextAutoCompleterItem*>(copy->getObjectAtIndex(i)));
}

//==============================================================================
// Lookups

void KTTextAutoCompleter::setCompletion(KTString* completion) { KTAssign(_currentCompletion, completion); }

void KTTextAutoCompleter::sortProposals() { _proposals->sortByFunction(compareItemsUsingCompletion, nullptr); }

void KTTextAutoCompleter::setProposedItems(KTList* items)
{
    KTRef<KTList> keep = KTRef<KTList>::retain(items);
    _proposals->removeAllObjects();
    for (int i = 0; items && i < items->getCount(); ++i) {
        auto* item = static_cast<KTTextAutoCompleterItem*>(items->getObjectAtIndex(i));
        if (!item->isAlias())
            _proposals->addObject(item);
    }
    sortProposals();
}

KTTextAutoCompleterItem* KTTextAutoCompleter::getItemRelativeToIndex(int index, int offset)
{
    KTList* items = getItems();
    const int count = items ? items->getCount() : 0;
    if (count == 0)
        return nullptr;
    const int i = index + offset;
    if (i >= count)
        return static_cast<KTTextAutoCompleterItem*>(items->getObjectAtIndex(0));
    if (i < 0)
        return static_cast<KTTextAutoCompleterItem*>(items->getObjectAtIndex(count - 1));
    return static_cast<KTTextAutoCompleterItem*>(items->getObjectAtIndex(i));
}

KTTextAutoCompleterItem* KTTextAutoCompleter::getItemForKeyValueAndOffset(KTString* key, KTString* value, int offset)
{
    KTAssert(key);
    KTAssert(value);
    if (value->getLength() == 0 && offset != 0 && _items->getCount() > 0)
        return static_cast<KTTextAutoCompleterItem*>(offset > 0 ? _items->getFirstObject() : _items->getLastObject());
    int matchIndex = -1;
    for (int i = 0; i < _items->getCount(); ++i) {
        auto* item = static_cast<KTTextAutoCompleterItem*>(_items->getObjectAtIndex(i));
        KTString* itemValue = item->isAlias() ? nullptr : valueOfItemForKey(item, key);
        if (itemValue && itemValue->isEqualTo(value)) {
            matchIndex = i;
            break;
        }
    }
    if (matchIndex < 0)
        return nullptr;
    if (offset == 0)
        return static_cast<KTTextAutoCompleterItem*>(_items->getObjectAtIndex(matchIndex));
    KTTextAutoCompleterItem* previous = nullptr;
    KTTextAutoCompleterItem* candidate = getItemRelativeToIndex(matchIndex, offset);
    while (candidate && candidate->isAlias() && candidate != previous) {
        offset += offset > 0 ? 1 : -1;
        previous = candidate;
        candidate = getItemRelativeToIndex(matchIndex, offset);
    }
    return candidate;
}

KTList* KTTextAutoCompleter::getItemsForKeyAndPrefix(KTString* key, KTString* prefix, bool ignoringCase)
{
    KTAssert(key);
    KTList* found = KTNewObject<KTList>();
    found->autorelease();
    if (!prefix)
        return found;
    KTString* wanted = ignoringCase ? prefix->getLowercaseString() : prefix;
    for (int i = 0; i < _items->getCount(); ++i) {
        KTObject* item = _items->getObjectAtIndex(i);
        KTString* value = valueOfItemForKey(item, key);
        if (!value)
            continue;
        if (ignoringCase)
            value = value->getLowercaseString();
        if (value->hasPrefix(wanted))
            found->addObject(item);
    }
    return found;
}

KTList* KTTextAutoCompleter::getValuesForKeyFromItems(KTString* key, KTList* items)
{
    KTAssert(key);
    KTAssert(items);
    KTList* values = KTNewObject<KTList>();
    values->autorelease();
    for (int i = 0; i < items->getCount(); ++i) {
        if (KTObject* value = items->getObjectAtIndex(i)->getValueForKey(key))
            values->addObject(value);
    }
    return values;
}

//==============================================================================
// Driving the completion

bool KTTextAutoCompleter::tryCompletionInTextView(KTTextView* textView, KTString* key, int keyFlags)
{
    KTAssert(textView);
    _textView = textView;
    prepareCompletion(textView, key);
    const bool down = keyFlags & KTDownArrowKeyFlag;
    const bool up = keyFlags & KTUpArrowKeyFlag;
    if (down || up) {
        if (!_window || !_window->isVisible())
            return activateMenuWindowAndSelectCurrentItem();
        if (down)
            _listView->performSelectNextRow();
        else
            _listView->performSelectPreviousRow();
        proceedCompletionFromDisplayGroup();
        return true;
    }
    return proceedCompletionInTextView(textView, key);
}

void KTTextAutoCompleter::prepareCompletion(KTTextView*, KTString*)
{
    setCompletion(nullptr);
    _proposals->removeAllObjects();
}

KTRange KTTextAutoCompleter::getBackwardRange()
{
    if (!_textView)
        return KTMakeRange(-1, 0);
    const KTRange range = _textView->getCharacterRangeToDelimiterInDirection(
        getSeparatorCharacterSet(), KTSearchBackward, _textView->getSelectedRange().location);
    // The scan answers a negative length when the caret stands just before a
    // separator: there is nothing typed back to it then.
    if (range.length < 0)
        return KTMakeRange(range.location, 0);
    return range;
}

KTRange KTTextAutoCompleter::getCursorItemRange()
{
    if (!_textView)
        return KTMakeRange(-1, 0);
    KTString* text = _textView->getString();
    KTRange backward = getBackwardRange();
    if (backward.location < 0 || !text)
        return KTMakeRange(_textView->getSelectedRange().location, 0);
    const int trimmed = leadingWhiteSpace(text->getSubstringWithRange(backward));
    backward.location += trimmed;
    backward.length -= trimmed;
    KTRange forward = _textView->getCharacterRangeToDelimiterInDirection(
        getSeparatorCharacterSet(), KTSearchForward, _textView->getSelectedRange().location);
    forward.length = std::max(forward.length, 0);
    forward.length -= trailingWhiteSpace(text->getSubstringWithRange(forward));
    return KTMakeRange(backward.location, backward.length + forward.length);
}

KTString* KTTextAutoCompleter::getPrefixToSearch(KTString* key)
{
    const KTRange backward = getBackwardRange();
    KTString* prefix = KTString::getEmptyString();
    if (backward.location != -1 && backward.length > 0)
        prefix = _textView->getString()->getSubstringWithRange(backward)->getStringByTrimmingCharactersInString(whiteSpace());
    KTString* result = KTNewObject<KTString>();
    result->autorelease();
    result->appendString(prefix);
    if (key)
        result->appendString(key);
    return result;
}

bool KTTextAutoCompleter::proceedCompletionInTextView(KTTextView* textView, KTString* key)
{
    _textView = textView;
    if (!key || key->getLength() == 0)
        return false;
    KTString* text = textView->getString();
    const int length = text ? text->getLength() : 0;
    if (key->getLength() == 1 && getSeparatorCharacterSet()->containsCharacter(key->getCharacterAtIndex(0))) {
        KTString* joint = KTSTR(", ");
        if (!text || !text->hasSuffix(joint))
            textView->_replaceRangeWithString(KTMakeRange(length, 0), joint);
        text = textView->getString();
        textView->setSelectedRange(KTMakeRange(text ? text->getLength() : 0, 0));
        return true;
    }
    if (key->isEqualToCString("\n") || key->isEqualToCString("\r") || key->isEqualToCString("\x1b")) {
        closeMenuWindow();
        textView->setSelectedRange(KTMakeRange(0, length));
        return true;
    }
    if (!shouldHandleKeySequence(key))
        return false;
    KTString* prefix = getPrefixToSearch(key);
    if (!prefix || prefix->getLength() == 0)
        return false;
    KTList* found = getItemsForKeyAndPrefix(completionKey(), prefix, false);
    if (found->getCount() == 0)
        found = getItemsForKeyAndPrefix(completionKey(), prefix, true);
    if (found->getCount() == 0)
        return true;
    _proposals->removeAllObjects();
    _proposals->addObjectsFromList(found);
    sortProposals();
    KTString* completion = static_cast<KTTextAutoCompleterItem*>(_proposals->getFirstObject())->getCompletion();
    setCompletion(completion);
    const KTRange selection = textView->getSelectedRange();
    const int from = std::clamp(prefix->getLength() - key->getLength(), 0, completion->getLength());
    textView->_replaceRangeWithString(selection, completion->getSubstringFromIndex(from));
    textView->setSelectedRange(KTMakeRange(selection.location + key->getLength(), completion->getLength() - prefix->getLength()));
    if (_proposals->getCount() < 2)
        closeMenuWindow();
    else
        activateMenuWindow();
    return true;
}

void KTTextAutoCompleter::proceedCompletionFromDisplayGroup()
{
    auto* item = KTCast<KTTextAutoCompleterItem>(_selectionGroup->getSelectedObject());
    if (!item || !_textView)
        return;
    KTString* text = _textView->getString();
    int typed = 0;
    const KTRange backward = getBackwardRange();
    if (text && backward.location >= 0 && backward.length > 0)
        typed = backward.length - leadingWhiteSpace(text->getSubstringWithRange(backward));
    KTString* completion = item->getCompletion();
    setCompletion(completion);
    if (!completion)
        return;
    const KTRange selection = _textView->getSelectedRange();
    KTString* tail = completion->getSubstringFromIndex(std::clamp(typed, 0, completion->getLength()));
    const KTRange inserted = _textView->_replaceRangeWithString(selection, tail);
    _textView->setSelectedRange(KTMakeRange(inserted.location, tail->getLength()));
}

bool KTTextAutoCompleter::proceedCompletionInTextViewForOffset(KTTextView* textView, int offset)
{
    _textView = textView;
    const KTRange range = getCursorItemRange();
    KTString* text = textView->getString();
    if (!text)
        return false;
    KTTextAutoCompleterItem* item = getItemForKeyValueAndOffset(completionKey(), text->getSubstringWithRange(range), offset);
    if (!item || !item->getCompletion())
        return false;
    const KTRange inserted = textView->_replaceRangeWithString(range, item->getCompletion());
    textView->setSelectedRange(KTMakeRange(inserted.location, item->getCompletion()->getLength()));
    return true;
}

bool KTTextAutoCompleter::shouldHandleKeySequence(KTString* key) { return !key || !key->isEqualToCString("\t"); }

KTString* KTTextAutoCompleter::getSeparatorCharacterSet() { return KTString::getEmptyString(); }

//==============================================================================
// The pop-up list

void KTTextAutoCompleter::configureOutlineView(KTOutlineView* outline) { outline->setMultipleSelectionAllowed(false); }

void KTTextAutoCompleter::configureOutlineColumns(KTOutlineView* outline)
{
    KTTableColumn* column = outline->addTableColumnWithTitle(KTSTR("Name"), 100);
    column->setMinWidth(100);
    column->setEditable(false);
    KTRef<KTTableColumnAssoc> association = KTRef<KTTableColumnAssoc>::adopt(KTNewObject<KTTableColumnAssoc>());
    association->setObject(column);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("menuTitle"), _proposalGroup);
    association->establishConnection();
}

void KTTextAutoCompleter::createMenuWindow()
{
    if (_window || !_textView)
        return;
    _window = KTNewObject<KTWindow>();
    _window->initWithStyleMask(KTPopUpWindowMask);
    _window->setTitle(KTSTR("Menu"));
    _window->getRootView()->setAutoresizingMask(KTViewWidthSizable);
    _window->getRootView()->setAutoresizesSubviews(true);
    const _KTRect bounds = _textView->getBounds();
    const _KTPoint origin = _textView->transformPointToScreen(KTMakePoint(bounds.x, bounds.y + bounds.height));
    const int rows = std::min(_proposals->getCount(), kMaxVisibleProposals) + 1;
    _window->setFrame(KTMakeRect(origin.x, origin.y, bounds.width, bounds.height * float(rows)));
    const _KTRect content = KTMakeRect(0, 0, bounds.width, bounds.height * float(rows));

    _listView = KTNewObject<KTOutlineView>();
    _listView->setFrame(content);
    configureOutlineView(_listView);

    KTRef<KTOutlineViewAssoc> association = KTRef<KTOutlineViewAssoc>::adopt(KTNewObject<KTOutlineViewAssoc>());
    association->setObject(_listView);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), nullptr, _proposalGroup);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, _selectionGroup);
    association->establishConnection();
    configureOutlineColumns(_listView);
    _listView->sizeColumnsToFit();

    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scroll->setFrame(content);
    scroll->setAutoresizingMask(KTViewWidthSizable);
    scroll->setAutoresizesSubviews(true);
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    scroll->setDocumentView(_listView);
    _window->addView(scroll.get());
}

void KTTextAutoCompleter::activateMenuWindow(KTTextView* textView)
{
    _textView = textView;
    setProposedItems(getItems());
    activateMenuWindow();
}

void KTTextAutoCompleter::activateMenuWindow()
{
    // A view in no window has no place on the screen to float a list under.
    if (!_textView || !_textView->getEffectiveWindow())
        return;
    KTRef<KTTextAutoCompleter> keep = KTRef<KTTextAutoCompleter>::retain(this);
    createMenuWindow();
    const _KTRect bounds = _textView->getBounds();
    const _KTPoint origin = _textView->transformPointToScreen(KTMakePoint(bounds.x, bounds.y + bounds.height));
    const int rows = std::min(_proposals->getCount(), kMaxVisibleProposals) + 1;
    _window->setFrame(KTMakeRect(origin.x, origin.y, bounds.width, bounds.height * float(rows)));
    _window->orderFront();
    _proposalGroup->setObjects(_proposals);
    _listView->deselectAllRows();
    _listView->selectRow(0);
    _listView->sizeColumnsToFit();
    float columnsWidth = 0;
    for (int i = 0; i < _listView->getNumberOfColumns(); ++i)
        columnsWidth += _listView->getTableColumnAtIndex(i)->getWidth();
    if (columnsWidth > bounds.width) {
        _KTRect frame = _window->getFrame();
        frame.width = columnsWidth;
        _window->setFrame(frame);
    }
    // The list floats under the view; the keys stay with the view.
    KTWindow* textWindow = _textView->getEffectiveWindow();
    KTRootView* root = _textView->getRootView();
    if (textWindow && root) {
        KTResponder* previous = root->getDefaultFirstResponder();
        root->setDefaultFirstResponder(_textView);
        textWindow->orderFront();
        root->setDefaultFirstResponder(previous);
    }
}

bool KTTextAutoCompleter::activateMenuWindowAndSelectCurrentItem()
{
    setProposedItems(_items);
    const KTRange entry = getCursorItemRange();
    KTString* text = _textView->getString();
    KTTextAutoCompleterItem* item =
        text ? getItemForKeyValueAndOffset(completionKey(), text->getSubstringWithRange(entry), 0) : nullptr;
    activateMenuWindow();
    if (item && _listView) {
        const int row = _listView->getRowForItem(item);
        if (row >= 0)
            _listView->selectRow(row);
        _textView->setSelectedRange(KTMakeRange(entry.location, item->getCompletion()->getLength()));
    } else {
        proceedCompletionFromDisplayGroup();
    }
    return true;
}

void KTTextAutoCompleter::closeMenuWindow()
{
    if (_window && _window->isVisible())
        _window->close();
}

//==============================================================================
// The two concrete completers

KTTextSingleWordAutoCompleter* KTTextSingleWordAutoCompleter::createWithCompletions(KTList* completions)
{
    auto* completer = KTNewObject<KTTextSingleWordAutoCompleter>();
    completer->autorelease();
    completer->initWithCompletions(completions);
    return completer;
}

KTTextMultiWordAutoCompleter* KTTextMultiWordAutoCompleter::createWithCompletions(KTList* completions)
{
    auto* completer = KTNewObject<KTTextMultiWordAutoCompleter>();
    completer->autorelease();
    completer->initWithCompletions(completions);
    return completer;
}

KTString* KTTextMultiWordAutoCompleter::getSeparatorCharacterSet()
{
    static KTString* separators = [] {
        KTString* set = KTString::createWithCString(",");
        set->retain();
        return set;
    }();
    return separators;
}

void KTTextMultiWordAutoCompleter::configureOutlineView(KTOutlineView* outline)
{
    KTTextAutoCompleter::configureOutlineView(outline);
    outline->setMultipleSelectionAllowed(true);
}
