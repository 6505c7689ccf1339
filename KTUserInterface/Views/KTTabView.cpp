// Tab views, their items and their controls.
#include "KTUserInterface/Views/KTTabView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Shows one page of several and keeps a drawn tab strip or a real control in step with it. Clicks,
// keys, control actions and restored geometry end in selectItem, which swaps the page's view in
// the tree, fits it to the content rectangle and writes the selected index to the control. The
// item list holds the items, while the selection is a bare pointer to one of them. An item
// therefore has to be in the list before it is selected, and the selection has to move before the
// item leaves. The edit methods announce a change and then call the plain methods.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTabViewItem, KTObject, KTTabViewItem::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTabView, KTView, KTTabView::setUpClassDescription)

namespace {

// Main thread only, as every view.
float gDefaultTabHeight = 0;

// Height of the real controls, independent of the tab height: with a tab height of 28, 10 points
// stay free between control and content.
constexpr float kControlHeight = 18;
constexpr int kTabMargin = 5;

// One source for the name that is registered with the class, set on the controls and compared in
// handleAction. These have to agree, or a control no longer changes the page.
KTString* selectActionName() { return KTSTR("selectTabViewItem"); }

// Ownership and retaining are set separately. Both uses here pass false for retained, because the
// fields concerned are plain pointers that no release balances.
void notOwned(KTRelationship* relationship, bool retained)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(retained);
}

} // namespace

//==============================================================================
// Items

void KTTabViewItem::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTabViewItem, _view, "KTView", false);
    KT_ATTRIBUTE_MEMBER(d, KTTabViewItem, _title);
    KT_ATTRIBUTE_MEMBER(d, KTTabViewItem, _additionalTitle);
    KT_RELATIONSHIP_MEMBER(d, KTTabViewItem, _identifier, "KTObject", false);
    // The tab view holds its items through the list, so a retained pointer back would form a
    // cycle.
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTTabViewItem, _tabView, "KTTabView", false), false);
    KT_RELATIONSHIP_MEMBER(d, KTTabViewItem, _initialFirstResponder, "KTView *", false);
    KT_RELATIONSHIP_MEMBER(d, KTTabViewItem, _firstKeyboardNavigationTarget, "KTView *", false);
    KT_RELATIONSHIP_MEMBER(d, KTTabViewItem, _lastKeyboardNavigationTarget, "KTView *", false);
}

void KTTabViewItem::releaseObjects()
{
    // Cleared without a release, as the item holds no reference to its tab view.
    _tabView = nullptr;
    KTReleaseAndClear(_view);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_additionalTitle);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_initialFirstResponder);
    KTReleaseAndClear(_firstKeyboardNavigationTarget);
    KTReleaseAndClear(_lastKeyboardNavigationTarget);
    KTObject::releaseObjects();
}

// Stores the view without touching the view tree. The view enters the tree in selectItem, so it
// has to be set before the item is selected.
void KTTabViewItem::setView(KTView* view)
{
    KTAssign(_view, view);
}

void KTTabViewItem::setTitle(KTString* title) { KTAssign(_title, title); }

void KTTabViewItem::setAdditionalTitle(KTString* title) { KTAssign(_additionalTitle, title); }

void KTTabViewItem::setIdentifier(KTObject* identifier) { KTAssign(_identifier, identifier); }

void KTTabViewItem::setInitialFirstResponder(KTView* view) { KTAssign(_initialFirstResponder, view); }

KTView* KTTabViewItem::getFirstKeyboardNavigationTarget() { return _firstKeyboardNavigationTarget; }

void KTTabViewItem::setFirstKeyboardNavigationTarget(KTView* view) { KTAssign(_firstKeyboardNavigationTarget, view); }

KTView* KTTabViewItem::getLastKeyboardNavigationTarget() { return _lastKeyboardNavigationTarget; }

void KTTabViewItem::setLastKeyboardNavigationTarget(KTView* view) { KTAssign(_lastKeyboardNavigationTarget, view); }

// Reads the target through the virtual getter, so a subclass that supplies its own start of the
// chain is followed here too. A target with navigation disabled is just the place from which the
// search goes on.
KTView* KTTabViewItem::getFirstValidKeyboardNavigationTarget()
{
    KTView* first = getFirstKeyboardNavigationTarget();
    if (!first)
        return nullptr;
    return first->isKeyboardNavigationEnabled() ? first : first->getNextValidKeyboardNavigationTarget();
}

// Searches backwards from the end of the chain, so that navigating backwards into a page enters it
// at its last usable view.
KTView* KTTabViewItem::getLastValidKeyboardNavigationTarget()
{
    KTView* last = getLastKeyboardNavigationTarget();
    if (!last)
        return nullptr;
    return last->isKeyboardNavigationEnabled() ? last : last->getPreviousValidKeyboardNavigationTarget();
}

// The defaults do nothing, so a delegate overrides just the calls it needs.
void KTTabViewDelegate::tabViewWillSelectItem(KTTabView*, KTTabViewItem*) {}
void KTTabViewDelegate::tabViewDidSelectItem(KTTabView*, KTTabViewItem*) {}
void KTTabViewDelegate::tabViewDidChangeNumberOfItems(KTTabView*) {}

//==============================================================================
// The tab view

KTTabView::KTTabView() { _tabHeight = getDefaultTabHeight(); }

void KTTabView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTabView, _items, "KTTabViewItem", true);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTTabView, _selectedItem, "KTTabViewItem", false), false);
    // The delegate is an interface, not an object: it cannot be set by key
    // without breaking the pointer, so it is not registered.
    KT_ATTRIBUTE_MEMBER(d, KTTabView, _controlMode);
    KT_ATTRIBUTE_MEMBER(d, KTTabView, _tabHeight);
    KT_RELATIONSHIP_MEMBER(d, KTTabView, _control, "KTControl", false);
    d->addActionName(selectActionName());
}

// The list is made here and not in the constructor. The item methods use it without a check, so
// none of them may be called before this has run.
void KTTabView::initObject()
{
    KTView::initObject();
    _items = KTNewObject<KTList>();
}

void KTTabView::releaseObjects()
{
    if (_control) {
        // Its own cycles (a matrix and its cells) and its hold on the tab view go with it.
        _control->responderHierarchyWillBeReleased();
        KTReleaseAndClear(_control);
    }
    // Items that outlive the tab view must not point back at it.
    if (_items)
        for (int i = 0; i < _items->getCount(); ++i)
            if (KTTabViewItem* item = KTCast<KTTabViewItem>(_items->getObjectAtIndex(i)))
                item->setTabView(nullptr);
    // Cleared before the list is released, since the list may hold the last reference to the
    // selected item.
    _selectedItem = nullptr;
    _delegate = nullptr;
    KTReleaseAndClear(_items);
    KTView::releaseObjects();
}

bool KTTabView::ownsDestinationOfRelationship(KTRelationship* relationship)
{
    // Goes by the name of the relationship; one without a name follows the general rule.
    if (relationship && relationship->getNameToDestination() && relationship->getNameToDestination()->isEqualToCString("subviews"))
        return false;
    return KTObject::ownsDestinationOfRelationship(relationship);
}

void KTTabView::responderHierarchyWillBeReleased()
{
    // Responders may let go of the tab view during the walk, so it holds itself until the base
    // call has returned.
    KTRef<KTTabView> keep = KTRef<KTTabView>::retain(this);
    for (int i = 0; i < getNumberOfItems(); ++i) {
        KTTabViewItem* item = getItemAtIndex(i);
        // The selected item's view is in the tree and is left to the base call below.
        if (item != _selectedItem && item->getView())
            item->getView()->responderHierarchyWillBeReleased();
    }
    KTView::responderHierarchyWillBeReleased();
}

//==============================================================================
// Items

KTTabViewItem* KTTabView::getItemAtIndex(int index) { return static_cast<KTTabViewItem*>(_items->getObjectAtIndex(index)); }

int KTTabView::getNumberOfItems() { return _items->getCount(); }

// Looks the item up by equality. Code that deals with the selection uses the identical lookup
// instead, so that an equal but different item is not taken for the selected one.
int KTTabView::getIndexOfItem(KTTabViewItem* item) { return item ? _items->getIndexOfObject(item) : -1; }

// Items without an identifier are passed over, and the first match wins when identifiers repeat.
KTTabViewItem* KTTabView::getItemWithIdentifier(KTObject* identifier)
{
    if (!identifier)
        return nullptr;
    for (int i = 0; i < getNumberOfItems(); ++i) {
        KTObject* own = getItemAtIndex(i)->getIdentifier();
        if (own && identifier->isEqualTo(own))
            return getItemAtIndex(i);
    }
    return nullptr;
}

void KTTabView::addItem(KTTabViewItem* item)
{
    KTAssert(item);
    // Has to come before selectItem, which asserts that the item is in the list.
    _items->addObject(item);
    item->setTabView(this);
    if (getNumberOfItems() == 1) {
        // Measures the page before selectItem gives it the content rectangle as its frame;
        // afterwards the page's own size would be lost. A tab view that already has a width and a
        // content height keeps its size, and the page is fitted to it.
        if (_frame.width == 0 || getContentRect().height == 0)
            sizeToFit();
        selectItem(item);
    }
    // Needed for the first item too: selectItem has written the value while the control still
    // lacked this entry, and refilling the control writes it again.
    _updateControlContent();
    if (_delegate)
        _delegate->tabViewDidChangeNumberOfItems(this);
}

void KTTabView::addItemWithTitleAndView(KTString* title, KTView* view)
{
    // Adopted, so the creation reference ends with this method and the item lives on through the
    // list.
    KTRef<KTTabViewItem> item = KTRef<KTTabViewItem>::adopt(KTNewObject<KTTabViewItem>());
    item->setTitle(title);
    item->setView(view);
    // A page made here follows the tab view's size; a page set on an item
    // keeps the autoresizing its maker gave it.
    if (view) {
        view->setAutoresizesSubviews(true);
        view->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    }
    addItem(item.get());
}

// Unlike addItem, this does not size the tab view to a first page. An insertion before the
// selected item keeps the selection but shifts its index, which the refill passes on to the
// control: with index 1 selected, inserting at 0 makes it 2.
void KTTabView::insertItemAtIndex(KTTabViewItem* item, int index)
{
    KTAssert(item);
    // Clamped to the count before the insertion: with 3 items, 9 becomes 3 and appends, while -2
    // becomes 0.
    _items->insertObjectAtIndex(item, std::clamp(index, 0, getNumberOfItems()));
    item->setTabView(this);
    if (getNumberOfItems() == 1)
        selectItem(item);
    _updateControlContent();
    if (_delegate)
        _delegate->tabViewDidChangeNumberOfItems(this);
}

void KTTabView::removeItem(KTTabViewItem* item)
{
    KTAssert(item);
    KTAssert(_items->containsObject(item));
    // The list may hold the last reference, and the item is still used after the delegate has been
    // called.
    KTRef<KTTabViewItem> keep = KTRef<KTTabViewItem>::retain(item);
    if (item == _selectedItem) {
        const int count = getNumberOfItems();
        const int index = _items->getIndexOfObjectIdenticalTo(item);
        // The neighbour is chosen while the item is still in the list. With 3 items, removing the
        // selected item 0 selects item 1, and removing the selected item 2 also selects item 1.
        if (count > 1)
            selectItem(getItemAtIndex(index < count - 1 ? index + 1 : index - 1));
        else
            clearSelection();
    }
    // If the item was selected, its view has already left the tree through selectItem or
    // clearSelection.
    item->setTabView(nullptr);
    _items->removeObjectIdenticalTo(item);
    _updateControlContent();
    if (_delegate)
        _delegate->tabViewDidChangeNumberOfItems(this);
}

void KTTabView::setItemIndex(KTTabViewItem* item, int index)
{
    KTAssert(_items->containsObject(item));
    // Taking the item out of the list could release it before it is put back.
    KTRef<KTTabViewItem> keep = KTRef<KTTabViewItem>::retain(item);
    _items->removeObjectAtIndex(_items->getIndexOfObject(item));
    // The range is counted after the removal, so the index is the final position: moving the first
    // of 3 items to 2 makes it the last.
    _items->insertObjectAtIndex(item, std::clamp(index, 0, getNumberOfItems()));
}

//==============================================================================
// Selection

int KTTabView::getSelectedItemIndex() { return _selectedItem ? _items->getIndexOfObjectIdenticalTo(_selectedItem) : -1; }

// The order of steps is a contract with the delegate: it is told first, then the pages are
// swapped, the focus is moved and the control is updated, and only then is it told again.
// Selecting the item that is already selected does nothing, and the delegate hears nothing.
void KTTabView::selectItem(KTTabViewItem* item)
{
    KTAssert(_items);
    KTAssert(item);
    KTAssert(_items->containsObject(item));
    if (item == _selectedItem)
        return;
    // A delegate may release the tab view while it is being told, so the tab view is held until
    // the last step is done.
    KTRef<KTTabView> keep = KTRef<KTTabView>::retain(this);
    if (_delegate)
        _delegate->tabViewWillSelectItem(this, item);
    if (_selectedItem && _selectedItem->getView() && _selectedItem->getView()->getSuperview())
        _selectedItem->getView()->removeFromSuperview();
    // Set after the first delegate call, so getSelectedItem still gives the old item during
    // tabViewWillSelectItem.
    _selectedItem = item;
    if (KTView* view = item->getView()) {
        // A page that sits in another view is taken out of it first. One that is already a direct
        // subview stays and just gets its new frame.
        if (view->getSuperview() && view->getSuperview() != this)
            view->removeFromSuperview();
        // Set at each change of selection, because a page outside the tree does not follow the tab
        // view when that is resized.
        view->setFrame(getContentRect());
        if (!view->getSuperview())
            addSubview(view);
    }
    // Comes after the page has been added, so that the responder is in the tree when it gets the
    // focus. Without a window there is no focus to move.
    if (KTView* initial = item->getInitialFirstResponder())
        if (KTRootView* root = getRootView(); root && root->getWindow())
            root->setFirstResponder(initial);
    // Brings the control into line when the selection came from a key, a delegate or other code
    // and not from the control itself.
    _updateControlValue();
    if (_delegate)
        _delegate->tabViewDidSelectItem(this, item);
    setNeedsDisplay();
}

// Used by removeItem for the only item. The delegate gets null as the item in both calls, and the
// control's value becomes -1.
void KTTabView::clearSelection()
{
    if (_delegate)
        _delegate->tabViewWillSelectItem(this, nullptr);
    if (_selectedItem && _selectedItem->getView() && _selectedItem->getView()->getSuperview())
        _selectedItem->getView()->removeFromSuperview();
    _selectedItem = nullptr;
    _updateControlValue();
    if (_delegate)
        _delegate->tabViewDidSelectItem(this, nullptr);
    setNeedsDisplay();
}

void KTTabView::selectItemAtIndex(int index)
{
    if (index >= 0 && index < getNumberOfItems())
        selectItem(getItemAtIndex(index));
}

void KTTabView::selectItemWithIdentifier(KTObject* identifier)
{
    if (KTTabViewItem* item = getItemWithIdentifier(identifier))
        selectItem(item);
}

// Needed after a change of the tab height or the control mode, as those setters leave the page
// where it is. At 400 by 300 and a tab height of 28, going from mode 1 to mode 0 and tiling moves
// the page from y 28, height 272 to y 0, height 300.
void KTTabView::tile()
{
    if (_selectedItem && _selectedItem->getView())
        _selectedItem->getView()->setFrame(getContentRect());
}

//==============================================================================
// Undoable edits

void KTTabView::_editItemIndex(KTTabViewItem* item, int index)
{
    // Has to come before the move, while the old order is still in place.
    willChange();
    setItemIndex(item, index);
}

void KTTabView::_editByInsertingItemAtIndex(KTTabViewItem* item, int index)
{
    willInsertObjectIntoRelationshipWithKeyAtIndex(item, KTSTR("items"), index);
    insertItemAtIndex(item, index);
}

void KTTabView::_editByRemoveItem(KTTabViewItem* item)
{
    // Announced while the item is still in the list and its position can still be read.
    willRemoveObjectFromRelationshipWithKey(item, KTSTR("items"));
    removeItem(item);
}

void KTTabView::_editBySelectingItem(KTTabViewItem* item)
{
    willChange();
    selectItem(item);
}

// The flag is a view of the control mode: true gives mode 1 and false gives mode 0. A control of
// mode 2 or 3 is therefore dropped by either value.
void KTTabView::_editShowsTabs(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("showsTabs"));
    setShowsTabs(flag);
}

void KTTabView::_editControlMode(int mode)
{
    willSetValueForKey(KTNumber::createWithIntValue(mode), KTSTR("controlMode"));
    setControlMode(mode);
}

// Compares the name with those known here and hands any other to the base class. Arguments are
// numbered from 1, and methods without a result return 0.
intptr_t KTTabView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(selector);
    KTAssert(arguments);
    if (std::strcmp(selector, "_editItemIndex") == 0) {
        // The argument arrives as a plain object, and the cast gives null when it is not a tab
        // view item.
        _editItemIndex(KTCast<KTTabViewItem>(KTGetTypedArgument<KTObject*>("KTTabViewItem *", 1, arguments)),
            KTGetTypedArgument<int>("int", 2, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editByInsertingItemAtIndex") == 0) {
        _editByInsertingItemAtIndex(KTCast<KTTabViewItem>(KTGetTypedArgument<KTObject*>("KTTabViewItem *", 1, arguments)),
            KTGetTypedArgument<int>("int", 2, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editByRemoveItem") == 0) {
        _editByRemoveItem(KTCast<KTTabViewItem>(KTGetTypedArgument<KTObject*>("KTTabViewItem *", 1, arguments)));
        return 0;
    }
    if (std::strcmp(selector, "_editShowsTabs") == 0) {
        _editShowsTabs(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    // The accessors by name, through which undoing an edit reads and puts a value back.
    if (std::strcmp(selector, "showsTabs") == 0)
        return KTSetTypedResult<bool>("bool", arguments, showsTabs());
    // Reaches the plain setter, which announces nothing; the announcing one goes by its own name
    // with the underscore.
    if (std::strcmp(selector, "setShowsTabs") == 0) {
        setShowsTabs(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setControlMode") == 0) {
        setControlMode(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editControlMode") == 0) {
        _editControlMode(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Tab strip and control

float KTTabView::getDefaultTabHeight()
{
    // 0 means not set yet. The constructor copies the result, so existing tab views keep their
    // height when the default changes.
    if (gDefaultTabHeight == 0)
        gDefaultTabHeight = 28;
    return gDefaultTabHeight;
}

void KTTabView::setDefaultTabHeight(float height) { gDefaultTabHeight = height; }

KTFont* KTTabView::getFont()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getSystemFont() : nullptr;
}

void KTTabView::setControlMode(KTTabViewControlMode mode)
{
    if (mode == _controlMode)
        return;
    if (_control) {
        // The old control must not keep the tab view (nor a matrix its cells)
        // alive through their responders.
        _control->responderHierarchyWillBeReleased();
        if (_control->getSuperview())
            _control->removeFromSuperview();
        KTReleaseAndClear(_control);
    }
    // Recorded before the updates below, which choose their branch by the mode. Modes other than 2
    // and 3 end with no control.
    _controlMode = mode;
    if (mode == 2) {
        // The creation reference becomes the tab view's own and is given back when the mode
        // changes or the tab view releases its objects.
        _control = KTNewObject<KTPopUpButton>();
    } else if (mode == 3) {
        KTControlMatrix* matrix = KTNewObject<KTControlMatrix>();
        _control = matrix;
        // The local reference ends with this block, after the matrix has taken the prototype and
        // its attributes.
        KTRef<KTButton> prototype = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
        matrix->setPrototype(prototype.get());
        // The matrix starts with a cell of its own default prototype.
        matrix->takeAttributesFromPrototype();
        matrix->setMatrixMode(1);
    }
    if (_control) {
        addSubview(_control);
        // Besides the frame, this sets the action and the responder, without which the control
        // would change its own value but not the page.
        _updateControlGeometry();
        _updateControlContent();
    }
}

// Swaps the reference and nothing else. Frame, titles, action and place in the tree are set up in
// setControlMode, for the controls it makes itself.
void KTTabView::setControl(KTControl* control) { KTAssign(_control, control); }

void KTTabView::_updateControlGeometry()
{
    if (!_control)
        return;
    const _KTRect bounds = getBounds();
    if (_controlMode == 2) {
        // The inset applies to the left and right: a tab height of 28 gives 10, so in a view 400
        // wide the button runs from x 10 to 390.
        const float inset = _tabHeight - kControlHeight;
        _control->setFrame(KTMakeRect(inset, bounds.y, bounds.width - 2 * inset, kControlHeight));
    } else if (_controlMode == 3) {
        _control->setFrame(KTMakeRect(bounds.x, bounds.y, bounds.width, kControlHeight));
    }
    // The control follows the width of the tab view, keeps its height and stays at the top.
    _control->setAutoresizingMask(KTViewWidthSizable | KTViewMaxYMargin);
    _control->setActionName(selectActionName());
    _control->setResponder(this);
}

// Refills the control from the item list and is called after items are added or removed. Modes 0
// and 1 return early, since drawn tabs read the items when they are drawn.
void KTTabView::_updateControlContent()
{
    if (_controlMode == 2) {
        if (KTPopUpButton* popUp = KTCast<KTPopUpButton>(_control)) {
            popUp->removeAllItems();
            for (int i = 0; i < getNumberOfItems(); ++i) {
                KTString* title = getItemAtIndex(i)->getTitle();
                // An item without a title still gets an entry. The control's value is used as an
                // item index, so leaving one out would shift all those after it.
                popUp->addItemWithTitle(title ? title : KTSTR(""));
            }
        }
    } else if (_controlMode == 3) {
        if (KTControlMatrix* matrix = KTCast<KTControlMatrix>(_control)) {
            // One row with a cell for each item: 4 items give 4 by 1.
            matrix->setMatrixSize(KTMakeSize(float(getNumberOfItems()), 1));
            KTList* cells = matrix->getSubviews();
            // Cells and items are paired by position, and the loop stops at the shorter of the
            // two.
            for (int i = 0; i < cells->getCount() && i < getNumberOfItems(); ++i)
                if (KTControl* cell = KTCast<KTControl>(cells->getObjectAtIndex(i)))
                    cell->setTitle(getItemAtIndex(i)->getTitle());
        }
    } else {
        return;
    }
    // Refilling replaces the entries, so the choice has to be written again afterwards.
    _updateControlValue();
}

// The counterpart of handleAction: both use the item's index as the control's value, with -1 for
// no selection.
void KTTabView::_updateControlValue()
{
    if ((_controlMode == 2 || _controlMode == 3) && _control)
        _control->setIntValue(getSelectedItemIndex());
}

// Fills the button once. The tab view keeps no reference to it, so this has to be called again
// after the items or the selection have changed.
void KTTabView::setupPopUpButton(KTPopUpButton* button)
{
    KTAssert(button);
    KTAssert(_items);
    button->removeAllItems();
    for (int i = 0; i < getNumberOfItems(); ++i) {
        KTString* title = getItemAtIndex(i)->getTitle();
        button->addItemWithTitle(title ? title : KTSTR(""));
    }
    if (_selectedItem)
        button->setIntValue(getSelectedItemIndex());
    button->setActionName(selectActionName());
    button->setResponder(this);
}

// Calls go through the bare pointer, so a delegate that goes away before the tab view has to be
// unset first.
void KTTabView::setDelegate(KTTabViewDelegate* delegate) { _delegate = delegate; }

KTTabViewDelegate* KTTabView::getDelegate() { return _delegate; }

//==============================================================================
// Geometry

_KTRect KTTabView::getContentRect()
{
    // Modes 2 and 3 set aside the full tab height as well, not just the height of their control.
    _KTRect content = getBounds();
    if (_controlMode != 0) {
        content.y += _tabHeight;
        content.height -= _tabHeight;
    }
    return content;
}

_KTRect KTTabView::getTabRectAtIndex(int index)
{
    const _KTRect bounds = getBounds();
    // At least 1, so that a tab view without items does not divide by zero.
    const int count = std::max(1, getNumberOfItems());
    // Rounded down, so the tabs meet on whole points and what is left over stays at the right. At
    // a width of 400, 3 tabs are 130 wide and the second starts at 135; 4 tabs are 97 wide and
    // leave 2 points.
    const float width = std::floor((bounds.width - 2 * kTabMargin) / float(count));
    return KTMakeRect(bounds.x + kTabMargin + float(index) * width, bounds.y, width, _tabHeight);
}

void KTTabView::sizeToFit()
{
    if (getNumberOfItems() == 0)
        return;
    // Width and height are taken separately: pages of 300 by 100 and 200 by 250 give 300 by 250.
    // Items without a view do not count.
    float width = 0, height = 0;
    for (int i = 0; i < getNumberOfItems(); ++i)
        if (KTView* view = getItemAtIndex(i)->getView()) {
            width = std::max(width, view->getFrame().width);
            height = std::max(height, view->getFrame().height);
        }
    const _KTSize size = KTMakeSize(width, height);
    for (int i = 0; i < getNumberOfItems(); ++i)
        if (KTView* view = getItemAtIndex(i)->getView())
            view->setFrameSize(size);
    setFrameSize(size);
}

KTObject* KTTabView::getGeometryDescription()
{
    // Autoreleased, so a caller that wants to keep it has to retain it.
    KTDictionary* description = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    description->setObjectForKey(KTNumber::createWithIntValue(getSelectedItemIndex()), KTSTR("selectedItemIndex"));
    return description;
}

void KTTabView::setGeometryWithDescription(KTObject* description)
{
    // Has to come before the static cast below, which checks nothing itself.
    if (!description || !description->isMemberOfClassWithName(KTSTR("KTDictionary")))
        return;
    KTNumber* number = KTCast<KTNumber>(static_cast<KTDictionary*>(description)->getObjectForKey(KTSTR("selectedItemIndex")));
    if (!number || getNumberOfItems() == 0)
        return;
    // Any number a file holds, beyond the integers too, is an index that is
    // kept within the items.
    const int64_t index = std::min<int64_t>(number->getInt64Value(), getNumberOfItems() - 1);
    // Compared in 64 bits before it is narrowed. With 3 items, 7 has become 2. The -1 that
    // getGeometryDescription writes for no selection fails the test and leaves the present
    // selection as it is.
    if (index >= 0)
        selectItem(getItemAtIndex(int(index)));
}

//==============================================================================
// Drawing

KTString* KTTabView::getLabelForItem(KTTabViewItem* item)
{
    // A missing title counts as empty text. The title "Input" with the additional title "2" gives
    // "Input(2)", without a space.
    KTString* title = item->getTitle() ? item->getTitle() : KTSTR("");
    if (KTString* additional = item->getAdditionalTitle())
        return KTString::createWithFormat("%@(%@)", title, additional);
    return title;
}

bool KTTabView::isDrawnFocused() { return isFirstResponder() && isKeyboardNavigationEnabled(); }

void KTTabView::drawRect(_KTRect rect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect content = getContentRect();
    if (_controlMode == 1) {
        appearance->drawBorder(context, 11, content);
        KTFont* font = getFont();
        auto drawTab = [&](int index, KTButtonState state, bool focused) {
            const _KTRect tab = getTabRectAtIndex(index);
            // Tests the area the appearance reports for drawing the tab, not the tab's own
            // rectangle, so a tab is also redrawn when only that area meets the one to be drawn.
            if (!KTIntersectsRect(appearance->getControlDrawingRect(KTControlTypeTab, tab), rect))
                return;
            appearance->drawControlBackground(context, KTControlTypeTab, tab, 5, state, true, false, focused);
            appearance->drawControlText(context, KTControlTypeTab, tab, getLabelForItem(getItemAtIndex(index)), font, 2, true,
                false, focused);
        };
        const int selected = getSelectedItemIndex();
        for (int i = 0; i < getNumberOfItems(); ++i)
            if (i != selected)
                drawTab(i, 0, false);
        // Last, so that it lies over its neighbours.
        if (selected >= 0)
            drawTab(selected, 1, isDrawnFocused());
    } else if (_controlMode == 2) {
        // The rectangle is just as high as the top border, so this gives a line between button and
        // page and not a frame around the page.
        appearance->drawBorder(context, 3, KTMakeRect(content.x, content.y, content.width, appearance->getBorderWidth(3, KTEdgeTop)));
    }
}

//==============================================================================
// Input

bool KTTabView::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    const KTEventType type = event->getEventType();
    const int count = getNumberOfItems();
    if (_controlMode == 1 && type == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        // The event carries a screen position, while the tab rectangles are in the view's own
        // coordinates.
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        for (int i = 0; i < count; ++i)
            if (KTPointInRect(point, getTabRectAtIndex(i))) {
                // A click on the selected tab is used up as well, although selectItem then does
                // nothing.
                selectItem(getItemAtIndex(i));
                return true;
            }
        return KTView::handleEvent(event);
    }
    const bool focused = isFirstResponder() && isKeyboardNavigationEnabled();
    if (focused && _controlMode == 1 && type == KTKeyUpEvent && count > 0) {
        const int flags = event->getKeyFlags();
        // Both arrows wrap around: with 3 items, left from 0 goes to 2 and right from 2 goes to 0.
        // Without a selection the index is -1, and left takes the last item and right the first.
        const int selected = getSelectedItemIndex();
        if (flags & KTLeftArrowKeyFlag) {
            selectItem(getItemAtIndex(selected <= 0 ? count - 1 : selected - 1));
            return true;
        }
        if (flags & KTRightArrowKeyFlag) {
            selectItem(getItemAtIndex(selected < 0 || selected >= count - 1 ? 0 : selected + 1));
            return true;
        }
    }
    if (focused && type == KTKeyDownEvent && count > 0) {
        KTString* entered = event->getEnteredString();
        // Text that does not begin with a number gives 0, just like a typed 0, and both go on to
        // the base class.
        const long number = entered ? std::strtol(entered->getCString(), nullptr, 10) : 0;
        if (number != 0) {
            // Pages are counted from 1. With 3 items, 2 selects index 1, 9 is lowered to 3 and
            // selects index 2, and -4 is raised to 1 and selects index 0.
            const long page = std::clamp(number, 1L, long(count));
            selectItem(getItemAtIndex(int(page - 1)));
            return true;
        }
    }
    return KTView::handleEvent(event);
}

void KTTabView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !name->isEqualTo(selectActionName())) {
        KTView::handleAction(action);
        return;
    }
    KTControl* sender = action->getSendingControl();
    // The value is an item index. One outside the list is dropped by selectItemAtIndex, and the
    // index already selected changes nothing.
    if (sender)
        selectItemAtIndex(sender->getIntValue());
}

// Leads into the selected page unless the focus is already at the end of its chain; then, or when
// the page offers no valid target, the base class searches on from the tab view.
KTView* KTTabView::_findNextKeyboardNavigationTarget()
{
    if (_selectedItem) {
        KTRootView* root = getRootView();
        KTResponder* firstResponder = root ? root->getFirstResponder() : nullptr;
        KTView* last = _selectedItem->getLastKeyboardNavigationTarget();
        bool atEnd = false;
        // The end of the chain can be a wrapper, with the focus on a view inside it. Comparing the
        // wrapper alone would miss the end and lead back to the start of the page.
        if (last) {
            if (last == firstResponder)
                atEnd = true;
            else if (auto* module = KTCast<KTModuleView>(last)) {
                // A loaded definition keeps the ends of its own chain.
                KTView* moduleLast = module->getLastKeyboardNavigationTarget();
                // A module without a last target counts as finished, so the search goes on past
                // the page.
                atEnd = !moduleLast || moduleLast == firstResponder;
            } else if (KTScrollView* scroll = KTCast<KTScrollView>(last))
                atEnd = scroll->getDocumentView() && scroll->getDocumentView() == firstResponder;
        }
        if (!atEnd)
            if (KTView* target = _selectedItem->getFirstValidKeyboardNavigationTarget())
                return target;
    }
    return KTView::_findNextKeyboardNavigationTarget();
}

// The same backwards: enters the page at its last valid target, and leaves it through the base
// class when the focus is on the first one.
KTView* KTTabView::_findPreviousKeyboardNavigationTarget()
{
    if (_selectedItem) {
        KTRootView* root = getRootView();
        KTResponder* firstResponder = root ? root->getFirstResponder() : nullptr;
        KTView* first = _selectedItem->getFirstKeyboardNavigationTarget();
        bool atStart = false;
        if (first) {
            if (first == firstResponder)
                atStart = true;
            else if (auto* module = KTCast<KTModuleView>(first)) {
                // As in the forward search, the focus is compared with the module's own end of the
                // chain, since the module is only the container.
                KTView* moduleFirst = module->getFirstKeyboardNavigationTarget();
                atStart = moduleFirst && moduleFirst == firstResponder;
            }
        }
        if (!atStart)
            if (KTView* target = _selectedItem->getLastValidKeyboardNavigationTarget())
                return target;
    }
    return KTView::_findPreviousKeyboardNavigationTarget();
}
