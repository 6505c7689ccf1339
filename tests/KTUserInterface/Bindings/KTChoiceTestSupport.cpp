// The choosing associations' model and stand-ins.
#include "Bindings/KTChoiceTestSupport.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

#include <vector>

// Registers the test classes with the runtime and supplies their creation, release and equality.
// Each create method returns an autoreleased object whose string field holds a reference of its
// own, which releaseObjects gives back before calling the superclass. The class descriptions
// declare the attributes and relationships through which bindings reach the fields, without the
// leading underscore: _choice answers the key "choice".
KT_IMPLEMENT_CLASS_WITH_SETUP(TestSlot, KTObject, TestSlot::setUpClassDescription)
KT_IMPLEMENT_CLASS(TestIdentifiedItem, TestItem)
KT_IMPLEMENT_CLASS(TestIdentifiedFolder, TestFolder)
KT_IMPLEMENT_CLASS(TestEqualItem, TestItem)
KT_IMPLEMENT_CLASS_WITH_SETUP(TestOperator, KTObject, TestOperator::setUpClassDescription)
KT_IMPLEMENT_CLASS(TestIconApplication, TestRecordingApplication)

namespace {

// Returns a string the caller owns. The create methods store it straight into a field, and that
// field's KTReleaseAndClear balances the retain.
KTString* retainedString(const char* text)
{
    KTString* string = KTString::createWithCString(text);
    string->retain();
    return string;
}

void notOwned(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

} // namespace

void TestSlot::setUpClassDescription(KTClassDescription* d)
{
    // Test classes register when first asked; key paths through the slot
    // need the classes at its relationships' ends.
    TestItem::getClassDescriptionOfClass();
    TestFolder::getClassDescriptionOfClass();
    TestOperator::getClassDescriptionOfClass();
    KT_ATTRIBUTE_MEMBER(d, TestSlot, _title);
    notOwned(KT_RELATIONSHIP_MEMBER(d, TestSlot, _choice, "TestItem", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, TestSlot, _folder, "TestFolder", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, TestSlot, _operator, "TestOperator", false));
    KT_RELATIONSHIP_MEMBER(d, TestSlot, _operators, "TestOperator", true);
    // The lists of titles, chosen objects and identifiers are attributes, so each is read and
    // written as one value; only _operators is declared as a to-many relationship.
    KT_ATTRIBUTE_MEMBER(d, TestSlot, _titles);
    KT_ATTRIBUTE_MEMBER(d, TestSlot, _chosen);
    KT_ATTRIBUTE_MEMBER(d, TestSlot, _chosenIDs);
    notOwned(KT_RELATIONSHIP_MEMBER(d, TestSlot, _target, "KTObject", false));
    KT_ATTRIBUTE_MEMBER(d, TestSlot, _count);
}

void TestSlot::initObject()
{
    KTObject::initObject();
    // The slot owns this empty list from the start, so _operators can be filled without a null
    // check.
    _operators = KTNewObject<KTList>();
}

// Fields whose relationships are marked notOwned are released too: the mark does not concern
// reference counts. An object stored directly in one of these fields must therefore be retained
// first.
void TestSlot::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_choice);
    KTReleaseAndClear(_folder);
    KTReleaseAndClear(_operator);
    KTReleaseAndClear(_operators);
    KTReleaseAndClear(_titles);
    KTReleaseAndClear(_chosen);
    KTReleaseAndClear(_chosenIDs);
    KTReleaseAndClear(_target);
    KTObject::releaseObjects();
}

TestSlot* TestSlot::create(const char* title)
{
    auto* slot = KTNewObject<TestSlot>();
    slot->_title = retainedString(title);
    // Hands the new reference to the current pool, so callers need a pool in place and must retain
    // the slot to keep it longer.
    slot->autorelease();
    return slot;
}

void TestIdentifiedItem::releaseObjects()
{
    KTReleaseAndClear(globalID);
    TestItem::releaseObjects();
}

TestIdentifiedItem* TestIdentifiedItem::create(const char* title)
{
    auto* item = KTNewObject<TestIdentifiedItem>();
    item->_title = retainedString(title);
    // The new identifier's reference passes directly to the field, so no retain is needed.
    item->globalID = KTNewObject<KTGlobalID>();
    item->autorelease();
    return item;
}

void TestIdentifiedFolder::releaseObjects()
{
    KTReleaseAndClear(globalID);
    TestFolder::releaseObjects();
}

TestIdentifiedFolder* TestIdentifiedFolder::create(const char* name)
{
    auto* folder = KTNewObject<TestIdentifiedFolder>();
    folder->_name = retainedString(name);
    folder->globalID = KTNewObject<KTGlobalID>();
    folder->autorelease();
    return folder;
}

// Accepts any TestItem, so a plain item titled "a" equals a TestEqualItem titled "a". A null title
// on either side gives false, even when an object is compared with itself.
bool TestEqualItem::isEqualTo(KTObject* other)
{
    auto* item = KTCast<TestItem>(other);
    return item && item->_title && _title && item->_title->isEqualTo(_title);
}

TestEqualItem* TestEqualItem::create(const char* title)
{
    auto* item = KTNewObject<TestEqualItem>();
    item->_title = retainedString(title);
    item->autorelease();
    return item;
}

void TestOperator::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, TestOperator, _title); }

void TestOperator::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

bool TestOperator::isEqualTo(KTObject* other)
{
    auto* op = KTCast<TestOperator>(other);
    return op && op->_title && _title && op->_title->isEqualTo(_title);
}

TestOperator* TestOperator::create(const char* title)
{
    auto* op = KTNewObject<TestOperator>();
    op->_title = retainedString(title);
    op->autorelease();
    return op;
}

void TestIconApplication::releaseObjects()
{
    KTReleaseAndClear(itemIcon);
    TestRecordingApplication::releaseObjects();
}

KTImage* TestIconApplication::getIconForObject(KTObject* object, _KTSize)
{
    // Counted before the class check, so requests that get no icon are included.
    ++iconRequests;
    if (!KTCast<TestItem>(object))
        return nullptr;
    if (!itemIcon) {
        // 8 * 8 pixels of four bytes, all 255, make an opaque white image. It is built once and
        // retained, so later requests get the same pointer whatever size they ask for.
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        itemIcon = KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(8, 8));
        itemIcon->retain();
    }
    return itemIcon;
}

std::vector<std::string> stringsOf(KTList* strings)
{
    std::vector<std::string> result;
    // A null list gives an empty vector. An element that is not a string becomes "<nil>", so the
    // later ones keep their positions.
    for (int i = 0; strings && i < strings->getCount(); ++i) {
        auto* string = KTCast<KTString>(strings->getObjectAtIndex(i));
        result.emplace_back(string ? string->getCString() : "<nil>");
    }
    return result;
}
