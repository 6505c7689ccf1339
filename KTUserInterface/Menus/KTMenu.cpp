// Menus as ordered lists of items.
#include "KTUserInterface/Menus/KTMenu.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTMenu, KTObject, KTMenu::setUpClassDescription)

void KTMenu::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTMenu, _autoenablesItems);
}

void KTMenu::initObject()
{
    KTObject::initObject();
    _items = KTNewObject<KTList>();
}

void KTMenu::releaseObjects()
{
    if (_items)
        for (int i = 0; i < _items->getCount(); ++i)
            static_cast<KTMenuItem*>(_items->getObjectAtIndex(i))->setMenu(nullptr);
    KTReleaseAndClear(_items);
    KTObject::releaseObjects();
}

void KTMenu::setupAsMainMenu() { _isMainMenu = true; }

void KTMenu::addItem(KTMenuItem* item)
{
    KTAssert(item);
    KTAssert(_items);
    _items->addObject(item);
    item->setMenu(this);
}

void KTMenu::addMenuItem(KTString* title, KTString* actionName) { addMenuItem(title, actionName, nullptr, nullptr); }

void KTMenu::addMenuItem(KTString* title, KTString* actionName, KTString* keyDescription)
{
    addMenuItem(title, actionName, keyDescription, nullptr);
}

void KTMenu::addMenuItem(KTString* newTitle, KTString* actionName, KTString* keyDescription, KTResponder* responder)
{
    KTAssert(newTitle != 0);
    KTMenuItem* item = KTMenuItem::createWithParameters(newTitle, actionName, keyDescription, responder);
    addItem(item);
}

void KTMenu::removeItem(KTMenuItem* item)
{
    KTAssert(_items != 0);
    KTAssert(item != 0);
    KTAssert(_items->containsObjectIdenticalTo(item));
    item->setMenu(nullptr);
    _items->removeObjectIdenticalTo(item);
}

int KTMenu::getItemCount() { return _items->getCount(); }

KTMenuItem* KTMenu::getItemAtIndex(int index)
{
    KTAssert(index >= 0);
    KTAssert(index < _items->getCount());
    return static_cast<KTMenuItem*>(_items->getObjectAtIndex(index));
}

int KTMenu::getIndexOfItem(KTMenuItem* item) { return _items->getIndexOfObjectIdenticalTo(item); }

KTMenuItem* KTMenu::getLastItem()
{
    const int count = _items->getCount();
    return count ? static_cast<KTMenuItem*>(_items->getObjectAtIndex(count - 1)) : nullptr;
}

KTMenuItem* KTMenu::getItemWithTitle(KTString* title)
{
    if (!title)
        return nullptr;
    for (int i = 0; i < _items->getCount(); ++i) {
        auto* item = static_cast<KTMenuItem*>(_items->getObjectAtIndex(i));
        if (item->getTitle() && item->getTitle()->isEqualTo(title))
            return item;
    }
    return nullptr;
}

void KTMenu::insertItemAtIndex(KTMenuItem* item, int index)
{
    KTAssert(item);
    KTAssert(_items);
    KTAssert(index >= 0 && index <= _items->getCount());
    _items->insertObjectAtIndex(item, index);
    item->setMenu(this);
}

void KTMenu::addSeparatorItem()
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    item->setIsSeparatorItem(true);
    addItem(item.get());
}

void KTMenu::removeAllItems()
{
    while (KTMenuItem* last = getLastItem())
        removeItem(last);
}
