// The combo box's item.
#include "KTUserInterface/Controls/KTComboBoxItem.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTSet.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTResponder.h"

#include <unordered_set>
#include <vector>

// Stores one entry's title, identifier, enabled flag and shortcuts, and archives them in a fixed
// slot order. Reading back takes two steps: initWithCoder fills the fields with whatever fits
// their class, then awakeAfterUsingCoder walks the object graph with leadsBackToItem and drops
// references that would make the entry retain itself.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTComboBoxItem, KTObject, KTComboBoxItem::setUpClassDescription)

void KTComboBoxItem::initObject()
{
    KTObject::initObject();
    KTAssign(_title, KTString::getEmptyString());
    _enabled = true;
    // KTNewObject hands over a reference the item keeps as its own. KTAssign would retain once
    // more, with nothing to balance it in releaseObjects.
    _shortCuts = KTNewObject<KTList>();
}

void KTComboBoxItem::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_shortCuts);
    KTObject::releaseObjects();
}

void KTComboBoxItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTComboBoxItem, _title);
    KT_RELATIONSHIP_MEMBER(d, KTComboBoxItem, _identifier, "KTObject", false);
    KT_ATTRIBUTE_MEMBER(d, KTComboBoxItem, _enabled);
    KT_RELATIONSHIP_MEMBER(d, KTComboBoxItem, _shortCuts, "KTObject", true);
}

void KTComboBoxItem::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    // The slots carry no names, so initWithCoder must read the same types in this same order.
    coder->encodeObject(_title);
    coder->encodeObject(_identifier);
    coder->encodeBool(_enabled);
    coder->encodeObject(_shortCuts);
}

void KTComboBoxItem::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // The slot is read before its class is checked, so a misfit uses up its place and the next
    // read stays aligned.
    KTString* title = KTCast<KTString>(coder->decodeObject());
    KTAssign(_title, title ? title : KTString::getEmptyString());
    KTAssign(_identifier, coder->decodeObject());
    _enabled = coder->decodeBool();
    if (KTList* shortCuts = KTCast<KTList>(coder->decodeObject()))
        KTAssign(_shortCuts, shortCuts);
}

void KTComboBoxItem::setTitle(KTString* title) { KTAssign(_title, title); }

void KTComboBoxItem::setIdentifier(KTObject* identifier) { KTAssign(_identifier, identifier); }

void KTComboBoxItem::setShortCuts(KTList* shortCuts) { KTAssign(_shortCuts, shortCuts); }

namespace {

// Whether the value, through collections and the identifiers and shortcut
// lists of items, comes back to the item or reaches a responder.
bool leadsBackToItem(KTComboBoxItem* item, KTObject* value)
{
    // Objects are expanded once only, so shared or cyclic graphs still come to an end.
    std::unordered_set<KTObject*> visited;
    std::vector<KTObject*> pending{value};
    auto addAll = [&](KTList* list) {
        for (int i = 0; list && i < list->getCount(); ++i)
            pending.push_back(list->getObjectAtIndex(i));
    };
    while (!pending.empty()) {
        KTObject* object = pending.back();
        pending.pop_back();
        if (!object || !visited.insert(object).second)
            continue;
        // Say the item's identifier is a list holding item B, and B's identifier is the item: the
        // walk goes list, B, item, and returns true here.
        if (object == item || KTCast<KTResponder>(object))
            return true;
        if (KTList* list = KTCast<KTList>(object)) {
            addAll(list);
        } else if (KTDictionary* dictionary = KTCast<KTDictionary>(object)) {
            addAll(dictionary->getAllKeys());
            addAll(dictionary->getAllObjects());
        } else if (KTSet* set = KTCast<KTSet>(object)) {
            addAll(set->getObjects());
        } else if (KTComboBoxItem* other = KTCast<KTComboBoxItem>(object)) {
            // Either may be nil; the check at the top of the loop skips it.
            pending.push_back(other->getIdentifier());
            pending.push_back(other->getShortCuts());
        }
    }
    return false;
}

} // namespace

void KTComboBoxItem::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // Archives come from files: an item never names itself, nor a view.
    if (_identifier && leadsBackToItem(this, _identifier))
        KTReleaseAndClear(_identifier);
    if (_shortCuts && leadsBackToItem(this, _shortCuts)) {
        KTReleaseAndClear(_shortCuts);
        // A fresh empty list takes the place of the dropped one, as after initObject, so readers
        // still find a list.
        _shortCuts = KTNewObject<KTList>();
    }
}
