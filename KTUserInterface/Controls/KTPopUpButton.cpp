// The pop-up button.
#include "KTUserInterface/Controls/KTPopUpButton.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>

// Keeps a selected index, a title and an owned menu in step, so that the button shows the chosen
// item's title. Item changes go to the menu and then through _updateTitle, which reads the title
// anew for the unchanged index. A click or an arrow key runs the menu; the chosen item comes back
// to handleAction, which stores its index and then sends the button's own action. The menu exists
// from initObject until the responder hierarchy is released, and most methods do nothing or answer
// 0 or null without it.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTPopUpButton, KTButton, KTPopUpButton::setUpClassDescription)

namespace {

// Shared by item creation, openMenu, validateActionName and handleAction; a choice is recognised
// only if all four use the same name.
KTString* popUpActionName() { return KTSTR("KTPopUpButtonAction"); }

} // namespace

KTPopUpButton::KTPopUpButton() { _textAlignment = 0; }

void KTPopUpButton::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTPopUpButton, _menu, "KTMenu", false);
    KT_ATTRIBUTE_MEMBER(d, KTPopUpButton, _selectedIndex);
}

// The caller owns the returned menu: initObject and removeAllItems store it without a further
// retain. Automatic enabling is off so that the states given through setItemAtIndexEnabled stay in
// force.
KTMenu* KTPopUpButton::makeMenu()
{
    KTMenu* menu = KTNewObject<KTMenu>();
    menu->setAutoenablesItems(false);
    return menu;
}

void KTPopUpButton::initObject()
{
    KTButton::initObject();
    _menu = makeMenu();
    _selectedIndex = -1;
    _controlType = KTControlTypePopUpButton;
}

void KTPopUpButton::releaseObjects()
{
    KTReleaseAndClear(_menu);
    KTReleaseAndClear(_images);
    KTButton::releaseObjects();
}

void KTPopUpButton::encodeWithCoder(KTCoder* coder)
{
    KTButton::encodeWithCoder(coder);
    coder->encodeObject(_menu);
}

// Reads in the order encodeWithCoder writes, the button's fields first and then the menu; changing
// one side alone breaks the archive. The menu already held is released before the decoded one is
// retained in its place.
void KTPopUpButton::initWithCoder(KTCoder* coder)
{
    KTButton::initWithCoder(coder);
    KTReleaseAndClear(_menu);
    KTAssign(_menu, KTCast<KTMenu>(coder->decodeObject()));
}

// The menu goes before the base class tears down its part. Afterwards _menu is null, so item
// queries answer 0 or null and the setters return early, while getIntValue raises its assertion.
void KTPopUpButton::responderHierarchyWillBeReleased()
{
    KTReleaseAndClear(_menu);
    KTButton::responderHierarchyWillBeReleased();
}

//==============================================================================
// Items

int KTPopUpButton::getItemCount() { return _menu ? _menu->getItemCount() : 0; }

KTMenuItem* KTPopUpButton::getItemAtIndex(int index) { return _menu ? _menu->getItemAtIndex(index) : nullptr; }

KTString* KTPopUpButton::getItemTitleAtIndex(int index)
{
    KTMenuItem* item = getItemAtIndex(index);
    return item ? item->getTitle() : nullptr;
}

KTMenuItem* KTPopUpButton::getLastItem() { return _menu ? _menu->getLastItem() : nullptr; }

void KTPopUpButton::insertItemWithTitleAtIndex(KTString* title, int index)
{
    if (!_menu)
        return;
    // With three items, index 7 becomes 3 and appends, and index -2 becomes 0 and inserts at the
    // front.
    index = std::clamp(index, 0, getItemCount());
    KTMenuItem* item = KTMenuItem::createWithParameters(title ? title : KTSTR(""), popUpActionName());
    _menu->insertItemAtIndex(item, index);
    // The new item may now stand at the selected index: with index 1 selected in A, B, inserting X
    // at 1 changes the title from B to X.
    _updateTitle();
}

void KTPopUpButton::addItemWithTitle(KTString* title) { insertItemWithTitleAtIndex(title, getItemCount()); }

void KTPopUpButton::addItemWithTitleAndTag(KTString* title, int tag)
{
    addItemWithTitle(title);
    // The item just added is the last one; without a menu nothing was added and there is no item
    // to tag.
    if (KTMenuItem* item = getLastItem())
        item->setTag(tag);
}

void KTPopUpButton::setItemTitles(KTList* stringList)
{
    KTAssert(stringList != 0);
    // Holds the list through the whole replacement, whatever happens to the caller's reference
    // meanwhile.
    KTRef<KTList> titles = KTRef<KTList>::retain(stringList);
    // The selected index survives the replacement. With index 1 selected, the old title stays
    // while the menu holds no or one item, and the second title added becomes the shown one.
    removeAllItems();
    for (int i = 0; i < titles->getCount(); ++i)
        addItemWithTitle(KTCast<KTString>(titles->getObjectAtIndex(i)));
}

void KTPopUpButton::removeItemAtIndex(int index)
{
    if (!_menu)
        return;
    KTAssert(index >= 0);
    KTAssert(index < getItemCount());
    _menu->removeItem(_menu->getItemAtIndex(index));
    // Removing A from A, B, C while index 1 is selected leaves the index at 1, so the title
    // changes from B to C.
    _updateTitle();
}

void KTPopUpButton::removeAllItems()
{
    if (!_menu)
        return;
    if (_menu->isRunning()) {
        // The open menu keeps its items; it lives on through its run.
        KTMenu* fresh = makeMenu();
        // Only the button's reference is dropped here; openMenu holds another one until the run
        // returns.
        _menu->release();
        _menu = fresh;
    } else {
        _menu->removeAllItems();
    }
    _updateTitle();
}

void KTPopUpButton::setItemAtIndexEnabled(int index, bool flag)
{
    if (!_menu)
        return;
    KTAssert(index >= 0);
    KTAssert(index < getItemCount());
    _menu->getItemAtIndex(index)->setEnabled(flag);
}

bool KTPopUpButton::isItemAtIndexEnabled(int index)
{
    if (!_menu)
        return false;
    KTAssert(index >= 0);
    KTAssert(index < getItemCount());
    return _menu->getItemAtIndex(index)->isEnabled();
}

void KTPopUpButton::setMenu(KTMenu* menu)
{
    KTAssert(menu);
    if (menu == _menu)
        return;
    // The new menu is held before it is changed below. The selected index is kept, and
    // _updateTitle then shows the new menu's item at that index. Action names are left as they are
    // until openMenu sets them.
    KTAssign(_menu, menu);
    _menu->setAutoenablesItems(false);
    for (int i = 0; i < _menu->getItemCount(); ++i)
        _menu->getItemAtIndex(i)->setResponder(nullptr);
    _updateTitle();
}

void KTPopUpButton::setImages(KTList* images) { KTAssign(_images, images); }

//==============================================================================
// Selection and value

void KTPopUpButton::_updateTitle()
{
    // Any negative index counts as no selection and is normalised to -1. This also empties a title
    // that setStringValue set without finding a matching item, as soon as the items change.
    if (_selectedIndex < 0) {
        _selectedIndex = -1;
        setTitle(KTSTR(""));
        return;
    }
    // The index may lie past the end while a menu is being filled; the title then waits until an
    // item reaches that index.
    if (_selectedIndex >= getItemCount())
        return;
    KTString* title = getItemTitleAtIndex(_selectedIndex);
    // An equal title is not set again, so item changes elsewhere in the menu leave the button's
    // title alone.
    if (title && !(getTitle() && title->isEqualTo(getTitle())))
        setTitle(title);
}

void KTPopUpButton::setSelectedIndex(int index)
{
    if (!_menu)
        return;
    // Stored without clamping, so an index may be selected before its item exists. With two items,
    // index 4 shows an empty title, and _updateTitle fills it in once a fifth item is added.
    _selectedIndex = index;
    if (index >= 0 && index < getItemCount())
        setTitle(getItemTitleAtIndex(index));
    else
        setTitle(KTSTR(""));
}

void KTPopUpButton::setIntValue(int value)
{
    if (!_menu)
        return;
    // One index can name an item only in a flat menu, so a menu with submenus is refused here and
    // in getIntValue.
    KTAssert(_menu->hasSubmenu() == 0);
    setSelectedIndex(value);
}

int KTPopUpButton::getIntValue()
{
    KTAssert(_menu);
    KTAssert(_menu->hasSubmenu() == 0);
    return _selectedIndex;
}

void KTPopUpButton::setStringValue(KTString* title)
{
    KTButton::setStringValue(title);
    if (!_menu)
        return;
    KTMenuItem* item = _menu->getItemWithTitle(title);
    // The title has been set by the base class already, so text that matches no item is still
    // shown, with index -1. Neither this nor setSelectedIndex sends the action.
    _selectedIndex = item ? _menu->getIndexOfItem(item) : -1;
}

void KTPopUpButton::setObjectValue(KTObject* value)
{
    if (!value)
        return;
    // Both branches go through the ordinary setters, so a number meets the same submenu assertion
    // as a direct setIntValue.
    if (value->isMemberOfClassWithName(KTSTR("KTNumber"))) {
        setIntValue(static_cast<KTNumber*>(value)->getIntValue());
    } else if (value->isMemberOfClassWithName(KTSTR("KTString"))) {
        setStringValue(static_cast<KTString*>(value));
    } else {
        // Bindings hand over whatever the model holds: said, and left alone.
        KTString* description = value->getObjectDescription();
        KTLog("Cannot set %s as an KTPopUpButtons object value.", description ? description->getCString() : "");
    }
}

KTObject* KTPopUpButton::getObjectValue() { return KTNumber::createWithIntValue(getIntValue()); }

//==============================================================================
// Menu and events

void KTPopUpButton::openMenu()
{
    if (!_menu)
        return;
    // Items from setMenu or an archive may carry other action names. Each gets the button's name
    // before the run, because handleAction passes differently named actions to the base class.
    for (int i = 0; i < _menu->getItemCount(); ++i)
        _menu->getItemAtIndex(i)->setActionName(popUpActionName());
    // An action during the run may replace or release _menu; this reference keeps the running menu
    // alive until runAtPoint returns.
    KTRef<KTMenu> menu = KTRef<KTMenu>::retain(_menu);
    const _KTRect bounds = getBounds();
    const _KTPoint corner = transformPointToScreen(KTMakePoint(bounds.x, bounds.y));
    // The width passed is the button's less its height: a button of 120 by 20 passes 100 by 20.
    // The selected index goes along so that the menu can place that item over the button.
    menu->runAtPoint(corner, _selectedIndex, KTMakeSize(bounds.width - bounds.height, bounds.height), nullptr, nullptr, 0, this);
}

bool KTPopUpButton::validateActionName(KTString* name)
{
    if (name && name->isEqualTo(popUpActionName()))
        return true;
    return KTButton::validateActionName(name);
}

void KTPopUpButton::handleAction(KTAction* action)
{
    KTMenuItem* item = action ? action->getSendingMenuItem() : nullptr;
    KTString* name = action ? action->getName() : nullptr;
    // Actions without a menu item, or with another name, are not choices from this menu and take
    // the base class's path.
    if (!item || !name || !name->isEqualTo(popUpActionName())) {
        KTButton::handleAction(action);
        return;
    }
    // The pop-up's own menu: items a definition lists do not know their menu.
    const int index = _menu ? _menu->getIndexOfItem(item) : -1;
    if (index == _selectedIndex)
        return;
    // The index and title change before the action is sent, so a receiver that asks for the value
    // gets the new choice.
    setSelectedIndex(index);
    sendAction();
}

bool KTPopUpButton::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    // Running the menu or sending the action may drop the last outside reference to the button;
    // this one keeps it valid until the method returns.
    KTRef<KTPopUpButton> keep = KTRef<KTPopUpButton>::retain(this);
    const KTEventType type = event->getEventType();
    if (type == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        // A click on a disabled button is consumed without opening the menu.
        if (!isEnabled())
            return true;
        if (isKeyboardNavigationEnabled())
            becomeKeyboardNavigationTarget();
        openMenu();
        return true;
    }
    if (type == KTKeyDownEvent) {
        if (event->getKeyFlags() & (KTUpArrowKeyFlag | KTDownArrowKeyFlag)) {
            openMenu();
            return true;
        }
        KTString* entered = event->getEnteredString();
        // Tab goes to the base class. Other keys, apart from the arrows handled above, are
        // consumed without effect.
        if (entered && entered->isEqualToCString("\t"))
            return KTButton::handleEvent(event);
    }
    return true;
}

void KTPopUpButton::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect bounds = getBounds();
    if (isBordered()) {
        const bool focused = isDrawnFocused();
        appearance->drawControlBackground(context, KTControlTypePopUpButton, bounds, getBorderStyle(), 0, isEnabled(), isPressed(),
            focused);
        if (_images) {
            // Once an image list is set, the title is not drawn as a fallback: an index outside
            // the list leaves just the background.
            if (_selectedIndex < 0 || _selectedIndex >= _images->getCount())
                return;
            KTImage* image = KTCast<KTImage>(_images->getObjectAtIndex(_selectedIndex));
            if (!image)
                return;
            const _KTRect content = appearance->getControlContentRect(KTControlTypePopUpButton, bounds);
            // Centres the image vertically and shifts it by 1: content at y 2 with height 20 and
            // an image 16 high give 2 + 2 + 1 = 5.
            image->compositeAtPoint(KTMakePoint(content.x, content.y + (content.height - image->getSize().height) * 0.5f + 1), 2);
            return;
        }
        appearance->drawControlText(context, KTControlTypePopUpButton, bounds, getTitle(), getFont(), getTextAlignment(), isEnabled(),
            isPressed(), focused);
        return;
    }
    KTFont* font = appearance->getSystemFont();
    context->setColor(appearance->getBlackColor());
    context->setFont(font);
    context->drawStringInRect(getTitle(), bounds, 0);
    // The arrows follow the title at a distance of 5, so a title 40 wide puts them at x 45. They
    // sit 1 above and 1 below the middle of the bounds.
    const float x = (font ? font->getSizeOfString(getTitle()).width : 0) + 5;
    KTAppearance::_drawArrow(context, KTEdgeTop, KTMakePoint(x, bounds.y + bounds.height * 0.5f - 1), 3);
    KTAppearance::_drawArrow(context, KTEdgeBottom, KTMakePoint(x, bounds.y + bounds.height * 0.5f + 1), 3);
}

//==============================================================================
// Sizes and localisation

_KTSize KTPopUpButton::getSizeToFit()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    const int count = getItemCount();
    if (!appearance || count == 0)
        return KTMakeSize(0, 0);
    // Measures all items and not just the selected one, so the size does not depend on the
    // selection. Cells of 60 by 15 and 80 by 14 give 90 by 18.
    float width = 0;
    float height = 0;
    for (int i = 0; i < count; ++i) {
        const _KTSize cell = appearance->getMenuCellSize(getItemTitleAtIndex(i), getUsedFont(), false);
        width = std::max(width, cell.width);
        height = std::max(height, cell.height);
    }
    return KTMakeSize(width + 10, height + 3);
}

_KTSize KTPopUpButton::getSizeToFitCurrentContent()
{
    // A bordered button keeps the size for its widest item; only a borderless one shrinks to the
    // shown title, where a width of 40 gives 50.
    if (isBordered())
        return getSizeToFit();
    KTFont* font = getUsedFont();
    const _KTSize size = font ? font->getSizeOfString(getTitle()) : KTMakeSize(0, 0);
    return KTMakeSize(size.width + 10, size.height);
}

void KTPopUpButton::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    // The button's own hint takes precedence over the one passed in, and the menu and the base
    // class both receive the result.
    KTString* table = getLocalizationHint() ? getLocalizationHint() : hint;
    if (_menu)
        _menu->localizeWithLocal(locale, table);
    KTButton::localizeWithLocal(locale, table);
}
