#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTKeyValueBinding.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Answers its keys through accessor methods only, and records every name it is
// asked for.
class KTKVCAccessorItem : public KTObject {
    KT_DECLARE_CLASS(KTKVCAccessorItem)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(title);
        KTObject::releaseObjects();
    }
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        asked.emplace_back(selector);
        if (std::strcmp(selector, "getTitle") == 0)
            return KTSetTypedResult("KTString *", arguments, title);
        if (std::strcmp(selector, "setTitle") == 0) {
            KTAssign(title, KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
            return 0;
        }
        if (std::strcmp(selector, "isVisible") == 0)
            return KTSetTypedResult("bool", arguments, visible);
        if (std::strcmp(selector, "setLevel") == 0) {
            level = KTGetTypedArgument<int>("int", 1, arguments);
            return 0;
        }
        if (std::strcmp(selector, "getBroken") == 0)
            KTException::raiseFormat(KTSTR("KTTestAccessorException"), "broken accessor");
        return KTObject::invokeMethodWithArguments(selector, arguments);
    }

    KTString* title = nullptr;
    bool visible = true;
    int level = 0;
    std::vector<std::string> asked;
};
KT_IMPLEMENT_CLASS(KTKVCAccessorItem, KTObject)

// Answers its keys only through registered member variables.
class KTKVCMemberItem : public KTObject {
    KT_DECLARE_CLASS(KTKVCMemberItem)
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(_name);
        KTObject::releaseObjects();
    }
    int32_t _count = 0;
    float _gain = 0;
    uint8_t _muted = 0;
    double _ratio = 0;
    KTRange _span{0, 0};
    KTString* _name = nullptr;
};

static void setUpMemberItem(KTClassDescription* d)
{
    struct Member {
        const char* key;
        const char* name;
        int32_t offset;
        int32_t size;
        char type;
    } members[] = {
        {"count", "_count", KT_MEMBER_OFFSET(KTKVCMemberItem, _count), 4, 'i'},
        {"gain", "_gain", KT_MEMBER_OFFSET(KTKVCMemberItem, _gain), 4, 'f'},
        {"muted", "_muted", KT_MEMBER_OFFSET(KTKVCMemberItem, _muted), 1, 'b'},
        {"ratio", "_ratio", KT_MEMBER_OFFSET(KTKVCMemberItem, _ratio), 8, 'd'},
        {"span", "_span", KT_MEMBER_OFFSET(KTKVCMemberItem, _span), 8, 'C'},
        {"name", "_name", KT_MEMBER_OFFSET(KTKVCMemberItem, _name), int32_t(sizeof(void*)), '@'},
    };
    for (const Member& m : members) {
        d->addRegisteredMemberVariable(KTMemberVariableInfo{m.offset, m.size, KTString::createStaticWithConstCString(m.name)});
        d->addAttribute(KTAttribute::createAttributeWithNameAndType(
            KTString::createStaticWithConstCString(m.key), KTAttributeType::getDefaultTypeForCType(m.type)));
    }
}
KT_IMPLEMENT_CLASS_WITH_SETUP(KTKVCMemberItem, KTObject, setUpMemberItem)

// A group holding items in a to-many relationship "items".
class KTKVCGroup : public KTObject {
    KT_DECLARE_CLASS(KTKVCGroup)
public:
    void initObject() override
    {
        KTObject::initObject();
        _items = KTNewObject<KTList>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(_items);
        KTReleaseAndClear(_leader);
        KTObject::releaseObjects();
    }
    KTList* _items = nullptr;
    KTObject* _leader = nullptr;
};

static void setUpGroup(KTClassDescription* d)
{
    d->addRegisteredMemberVariable(KTMemberVariableInfo{KT_MEMBER_OFFSET(KTKVCGroup, _items), int32_t(sizeof(void*)), KTSTR("_items")});
    d->addRegisteredMemberVariable(KTMemberVariableInfo{KT_MEMBER_OFFSET(KTKVCGroup, _leader), int32_t(sizeof(void*)), KTSTR("_leader")});
    d->addRelationship(KTRelationship::createNamedToManyRelationshipToClassWithName(KTSTR("items"), KTSTR("KTObject")));
    KTRelationship* leader = KTRelationship::createNamedToOneRelationshipToClassWithName(KTSTR("leader"), KTSTR("KTObject"));
    leader->setSourceRetainsDestination(true);
    d->addRelationship(leader);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(KTKVCGroup, KTObject, setUpGroup)

class KeyValueCodingTest : public ::testing::Test {
protected:
    // The accessor item's class remembers the bindings it found: each test
    // starts without them and leaves none.
    void SetUp() override { KTKVCAccessorItem::getClassDescriptionOfClass()->unregisterAllKeyValueGetBindings(); }
    void TearDown() override { KTKVCAccessorItem::getClassDescriptionOfClass()->unregisterAllKeyValueGetBindings(); }
    template <class T>
    T* make()
    {
        T* object = KTNewObject<T>();
        object->autorelease();
        return object;
    }
    ScopedPool pool;
};

TEST_F(KeyValueCodingTest, AccessorsAreFoundInOrderAndRemembered)
{
    auto* first = make<KTKVCAccessorItem>();
    KTAssign(first->title, KTSTR("Intro"));
    EXPECT_EQ(textOf(static_cast<KTString*>(first->getValueForKey(KTSTR("title")))), "Intro");
    KTClassDescription* d = KTKVCAccessorItem::getClassDescriptionOfClass();
    EXPECT_NE(dynamic_cast<KTMethodInvocationKeyValueGetBinding*>(d->getKeyValueGetBindingForKey(KTSTR("title"))), nullptr);

    // "visible" has no getVisible: isVisible answers, and from then on only it is asked.
    auto* second = make<KTKVCAccessorItem>();
    auto* visible = dynamic_cast<KTNumber*>(second->getValueForKey(KTSTR("visible")));
    ASSERT_NE(visible, nullptr);
    EXPECT_TRUE(visible->getBoolValue());
    EXPECT_EQ(second->asked, (std::vector<std::string>{"getVisible", "isVisible"}));
    auto* third = make<KTKVCAccessorItem>();
    third->visible = false;
    EXPECT_FALSE(static_cast<KTNumber*>(third->getValueForKey(KTSTR("visible")))->getBoolValue());
    EXPECT_EQ(third->asked, (std::vector<std::string>{"isVisible"}));

    // A key nobody answers reads as nil and caches nothing.
    EXPECT_EQ(third->getValueForKey(KTSTR("unknown")), nullptr);
    EXPECT_EQ(d->getKeyValueGetBindingForKey(KTSTR("unknown")), nullptr);
}

// An accessor that raises raises to the caller whether or not its binding is
// cached yet.
TEST_F(KeyValueCodingTest, ARaisingAccessorRaisesBothTimes)
{
    auto* item = make<KTKVCAccessorItem>();
    for (int attempt = 0; attempt < 2; ++attempt) {
        KTException* e = KTCatchException([&] { item->getValueForKey(KTSTR("broken")); });
        EXPECT_EQ(exceptionName(e), "KTTestAccessorException") << "attempt " << attempt;
    }
}

TEST_F(KeyValueCodingTest, SettersConvertTheirArguments)
{
    auto* item = make<KTKVCAccessorItem>();
    item->setValueForKey(KTSTR("Verse"), KTSTR("title"));
    EXPECT_EQ(textOf(item->title), "Verse");
    item->setValueForKey(KTString::createWithCString("42"), KTSTR("level"));
    EXPECT_EQ(item->level, 42);
    // No setter and no members: silently ignored.
    LogCapture log;
    item->setValueForKey(KTSTR("x"), KTSTR("nothing"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(KeyValueCodingTest, MembersAreReadAndWrittenDirectly)
{
    auto* item = make<KTKVCMemberItem>();
    item->_count = 7;
    auto* count = dynamic_cast<KTNumber*>(item->getValueForKey(KTSTR("count")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getIntValue(), 7);
    EXPECT_NE(dynamic_cast<KTDirectAccessKeyValueGetBinding*>(
                  KTKVCMemberItem::getClassDescriptionOfClass()->getKeyValueGetBindingForKey(KTSTR("count"))),
        nullptr);

    struct Write {
        const char* key;
        KTObject* value;
    };
    item->setValueForKey(KTString::createWithCString("12"), KTSTR("count"));
    EXPECT_EQ(item->_count, 12);
    EXPECT_EQ(static_cast<KTNumber*>(item->getValueForKey(KTSTR("count")))->getIntValue(), 12);

    struct BoolCase {
        const char* text;
        bool expected;
    } bools[] = {{"Yes", true}, {"yes", true}, {"YES", true}, {"true", true}, {"TRUE", false}, {"1", false}};
    for (const BoolCase& c : bools) {
        item->_muted = c.expected ? 0 : 1;
        item->setValueForKey(KTString::createWithCString(c.text), KTSTR("muted"));
        EXPECT_EQ(item->_muted, c.expected ? 1 : 0) << c.text;
    }

    item->setValueForKey(KTString::createWithCString("0.1"), KTSTR("ratio"));
    EXPECT_EQ(item->_ratio, double(0.1f));
    item->setValueForKey(KTNumber::createWithFloatValue(0.5f), KTSTR("gain"));
    EXPECT_EQ(item->_gain, 0.5f);
    item->setValueForKey(KTValue::createWithRange(KTMakeRange(3, 4)), KTSTR("span"));
    EXPECT_EQ(item->_span.location, 3);
    EXPECT_EQ(item->_span.length, 4);
    item->setValueForKey(KTSTR("Lead"), KTSTR("name"));
    EXPECT_EQ(textOf(item->_name), "Lead");
    EXPECT_EQ(textOf(static_cast<KTString*>(item->getValueForKeyPath(KTSTR("name")))), "Lead");
}

TEST_F(KeyValueCodingTest, AFailedDirectWriteIsLoggedAndChangesNothing)
{
    auto* item = make<KTKVCMemberItem>();
    item->_count = 5;
    LogCapture log;
    item->setValueForKey(nullptr, KTSTR("count"));
    EXPECT_EQ(item->_count, 5);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("KTObject::setValueForKey(): Cannot set value for key count of ", 0), 0u);
}

TEST_F(KeyValueCodingTest, KeyPathsThroughListsGatherValuesWithoutDuplicates)
{
    auto* group = make<KTKVCGroup>();
    auto* shared = make<KTKVCMemberItem>();
    shared->setValueForKey(KTSTR("A"), KTSTR("name"));
    auto* other = make<KTKVCMemberItem>();
    other->setValueForKey(KTSTR("B"), KTSTR("name"));
    auto* unnamed = make<KTKVCMemberItem>();
    group->addObjectToRelationshipWithKey(shared, KTSTR("items"));
    group->addObjectToRelationshipWithKey(other, KTSTR("items"));
    group->addObjectToRelationshipWithKey(unnamed, KTSTR("items"));
    group->insertObjectIntoRelationshipWithKeyAtIndex(shared, KTSTR("items"), 0);

    EXPECT_EQ(static_cast<KTNumber*>(group->getValueForKeyPath(KTSTR("items.count")))->getIntValue(), 4);
    auto* names = dynamic_cast<KTList*>(group->getValueForKeyPath(KTSTR("items.name")));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<KTString*>(names->getObjectAtIndex(0))), "A");
    EXPECT_EQ(textOf(static_cast<KTString*>(names->getObjectAtIndex(1))), "B");

    // Lists among the values are flattened one level.
    auto* outer = KTList::createWithObjects(group, group, nullptr);
    auto* items = dynamic_cast<KTList*>(outer->getValueForKeyFromList(KTSTR("items"), outer));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->getCount(), 3);

    group->removeObjectFromRelationshipWithKey(shared, KTSTR("items"));
    EXPECT_LT(group->_items->getCount(), 4);
    EXPECT_TRUE(group->_items->containsObjectIdenticalTo(other));
}

TEST_F(KeyValueCodingTest, KeyPathWrites)
{
    auto* group = make<KTKVCGroup>();
    auto* leader = make<KTKVCMemberItem>();
    group->setValueForKey(leader, KTSTR("leader"));
    EXPECT_EQ(group->_leader, leader);
    group->setValueForKeyPath(KTNumber::createWithIntValue(3), KTSTR("leader.count"));
    EXPECT_EQ(leader->_count, 3);
    EXPECT_EQ(static_cast<KTNumber*>(group->getValueForKeyPath(KTSTR("leader.count")))->getIntValue(), 3);

    // Through a nil middle: nothing to write to, logged, no exception.
    auto* empty = make<KTKVCGroup>();
    LogCapture log;
    EXPECT_EQ(KTCatchException([&] { empty->setValueForKeyPath(KTNumber::createWithIntValue(3), KTSTR("leader.count")); }), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(empty->getValueForKeyPath(KTSTR("leader.count")), nullptr);
}

TEST_F(KeyValueCodingTest, DictionariesAnswerWithTheirEntries)
{
    KTDictionary* inner = KTDictionary::createWithObjectsAndKeys(KTSTR("deep"), KTSTR("b"), nullptr);
    KTDictionary* outer = KTDictionary::createWithObjectsAndKeys(inner, KTSTR("a"), nullptr);
    EXPECT_EQ(textOf(static_cast<KTString*>(outer->getValueForKeyPath(KTSTR("a.b")))), "deep");
    outer->setValueForKeyPath(KTSTR("new"), KTSTR("a.c"));
    EXPECT_EQ(textOf(static_cast<KTString*>(inner->getObjectForKey(KTSTR("c")))), "new");
    KTDictionary* values = outer->getValuesForKeys(KTList::createWithObjects(KTSTR("a"), KTSTR("missing"), nullptr));
    EXPECT_EQ(values->getCount(), 1);
}

TEST_F(KeyValueCodingTest, MethodNames)
{
    auto* item = make<KTKVCAccessorItem>();
    EXPECT_EQ(textOf(item->getGetMethodNameForKey(KTSTR("title"))), "getTitle");
    EXPECT_EQ(textOf(item->getSetMethodNameForKey(KTSTR("title"))), "setTitle");
    EXPECT_EQ(textOf(item->getAddMethodNameForKey(KTSTR("items"))), "addToItems");
    EXPECT_EQ(textOf(item->getRemoveMethodNameForKey(KTSTR("items"))), "removeFromItems");
    EXPECT_EQ(textOf(item->getStoredSetMethodNameForKey(KTSTR("title"))), "_setTitle");
    EXPECT_EQ(textOf(item->getStoredGetMethodNameForKey(KTSTR("title"))), "_getTitle");
    KTException* e = KTCatchException([&] { item->getStoredValueForKey(KTSTR("title")); });
    EXPECT_EQ(exceptionName(e), "KTKeyValueCodingException");
    EXPECT_EQ(textOf(e->getReason()), "Cannot get stored value for key title");
}

TEST_F(KeyValueCodingTest, TheRootAnswersKeyValueCodingByName)
{
    auto* item = make<KTKVCMemberItem>();
    item->_count = 9;
    KTMethodInvocation* get = KTMethodInvocation::createWithParameters(item, "getValueForKey", "@@", (KTObject*)nullptr, KTSTR("count"));
    get->invoke();
    KTObject* result = nullptr;
    get->getReturnValue(&result);
    ASSERT_NE(dynamic_cast<KTNumber*>(result), nullptr);
    EXPECT_EQ(static_cast<KTNumber*>(result)->getIntValue(), 9);

    KTMethodInvocation* set = KTMethodInvocation::createWithParameters(item, "_setValueForKeyDirectly", "v@@c",
        KTNumber::createWithIntValue(4), KTSTR("count"), 1);
    set->invoke();
    EXPECT_EQ(item->_count, 4);
    EXPECT_TRUE(item->respondsToSelector("_setValueForKeyDirectly"));
}

// Each argument index converts into its own scratch value, so two converted
// arguments can be read together.
TEST_F(KeyValueCodingTest, ConvertedArgumentsDoNotOverwriteEachOther)
{
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(make<KTObject>(), "setRange", "v@@",
        KTString::createWithCString("42"), KTNumber::createWithIntValue(7));
    KTStorage* arguments = call->getArguments();
    int* first = static_cast<int*>(KTGetTypedMethodInvocationArgumentPointerAtIndex("int", 1, arguments));
    int* second = static_cast<int*>(KTGetTypedMethodInvocationArgumentPointerAtIndex("int", 2, arguments));
    EXPECT_EQ(*first, 42);
    EXPECT_EQ(*second, 7);
    auto* record = static_cast<KTMethodInvocationArgument*>(arguments->getElementAtIndex(1));
    EXPECT_EQ(KTGetTypedMethodInvocationArgumentPointerAtIndex("KTString *", 1, arguments), record->valueLocation);
}
