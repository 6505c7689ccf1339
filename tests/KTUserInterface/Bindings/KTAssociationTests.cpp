// The association base: binding aspects, reading and writing through display
// groups with the multiple-selection rules, refresh tests, archives of both
// forms, and the warnings and failures of misuse.
#include "Bindings/KTBindingsTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The groups and the association are each held by a KTRef that adopts the reference KTNewObject()
// gives, while the items come autoreleased from create(). Members are constructed in declaration
// order and destroyed in reverse, so the pool has to stay first: it exists before an item is
// autoreleased and goes after the other members.
class AssociationTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    KTRef<KTDisplayGroup> groupA = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTDisplayGroup> groupB = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<TestCountingAssoc> association = KTRef<TestCountingAssoc>::adopt(KTNewObject<TestCountingAssoc>());
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");

    // Some tests finish with the association still established, and releasing it in that state
    // logs a warning. The connection is therefore broken here, before the KTRef members let go.
    // This also runs for tests that never connected or bound anything, and after a failed ASSERT.
    void TearDown() override
    {
        association->breakConnection();
        association->unbind();
        groupA->responderHierarchyWillBeReleased();
        groupB->responderHierarchyWillBeReleased();
    }
    // createWithObjects() reads its arguments up to a nullptr, so a lone nullptr gives an empty
    // list to append to.
    KTList* list(std::initializer_list<KTObject*> objects)
    {
        KTList* result = KTList::createWithObjects(nullptr);
        for (KTObject* object : objects)
            result->addObject(object);
        return result;
    }
    // Entries are compared by pointer, and every match adds one, so repeats count: an association
    // with two aspects bound to the same group gives 2.
    int entriesOf(KTDisplayGroup* group)
    {
        int count = 0;
        for (int i = 0; i < group->getAssociations()->getCount(); ++i)
            count += group->getAssociations()->getObjectAtIndex(i) == association.get();
        return count;
    }
    // TestItem::releaseObjects() releases _enabled, so the field must hold a reference of its own,
    // which a plain pointer store would not give it. A null value is allowed and clears the field.
    static void setEnabled(TestItem* item, KTObject* value) { KTAssign(item->_enabled, value); }
};

} // namespace

TEST_F(AssociationTest, BindingAnAspectTheKindDoesNotListIsLoggedAndChangesNothing)
{
    LogCapture log;
    association->bindAspectToKeyOfDisplayGroup(KTSTR("titles"), KTSTR("title"), groupA.get());
    // This has to be an ASSERT, because the next statement reads element 0 and would run past the
    // end of an empty log.
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    // With a start position of 0, rfind() can match only at the very beginning, so this checks a
    // prefix. Whatever stands between the prefix and the aspect message is left open.
    EXPECT_EQ(line.rfind("KTAssociation::bindAspectToKeyOfDisplayGroup(): ", 0), 0u) << line;
    EXPECT_NE(line.find(" does not have aspect 'titles'"), std::string::npos) << line;
    EXPECT_EQ(association->_getBindingCount(), 0);
    EXPECT_EQ(groupA->getAssociations()->getCount(), 0);
}

TEST_F(AssociationTest, RebindingMovesTheAssociationBetweenGroups)
{
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("name"), groupA.get());
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("other"), groupA.get());
    EXPECT_EQ(association->_getBindingCount(), 1);
    EXPECT_EQ(entriesOf(groupA.get()), 1) << "another key of the same group changes only the key";

    // One aspect has one binding, so naming another group replaces it: the entry leaves groupA,
    // appears in groupB, and the binding count stays at 1.
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), groupB.get());
    EXPECT_EQ(entriesOf(groupA.get()), 0);
    EXPECT_EQ(entriesOf(groupB.get()), 1);
    EXPECT_EQ(association->_getBindingCount(), 1);
    EXPECT_STREQ(association->getDisplayGroupKeyForAspect(KTSTR("value"))->getCString(), "title");
    EXPECT_EQ(association->getDisplayGroupForAspect(KTSTR("value")), groupB.get());

    association->bindAspectToKeyOfDisplayGroup(KTSTR("enabled"), KTSTR("enabled"), groupB.get());
    EXPECT_EQ(entriesOf(groupB.get()), 2) << "one entry per binding";
    association->unbind();
    EXPECT_EQ(entriesOf(groupB.get()), 0);
    EXPECT_EQ(association->_getBindingCount(), 0);
}

// Over several selected objects, a nil or a false number makes the answer false, while an object
// that is not a number counts as true. So true, nil, true gives false, and a string beside a true
// number gives true.
TEST_F(AssociationTest, EnabledOverASelectionIsFalseWhenAnyObjectSaysFalse)
{
    association->setMultipleSelectionSupported(true);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("enabled"), KTSTR("enabled"), groupA.get());
    groupA->setObjects(list({a, b, c}));
    struct Case {
        const char* name;
        KTObject* values[3];
        bool expected;
    } cases[] = {
        {"true, KTNumber false and nil", {KTNumber::createWithBoolValue(true), KTNumber::createWithBoolValue(false), nullptr}, false},
        {"all true", {KTNumber::createWithBoolValue(true), KTNumber::createWithIntValue(1), KTNumber::createWithBoolValue(true)}, true},
        {"a string counts as true", {KTSTR("yes"), KTNumber::createWithBoolValue(true), KTSTR("")}, true},
        {"one nil", {KTNumber::createWithBoolValue(true), nullptr, KTNumber::createWithBoolValue(true)}, false},
    };
    // The selection is made once, and the loop then changes the fields directly without telling
    // the group. The expectations hold only if the association reads the objects anew on each
    // call.
    groupA->selectAllObjects();
    for (const Case& each : cases) {
        setEnabled(a, each.values[0]);
        setEnabled(b, each.values[1]);
        setEnabled(c, each.values[2]);
        // For a multiple selection the answer is expected to be a KTNumber even where the items
        // hold strings, and both getters must agree on it.
        auto* value = KTCast<KTNumber>(association->getValueForAspect(KTSTR("enabled")));
        ASSERT_TRUE(value) << each.name;
        EXPECT_EQ(value->getBoolValue(), each.expected) << each.name;
        EXPECT_EQ(association->getBoolValueForAspect(KTSTR("enabled")), each.expected) << each.name;
    }
    // With one object selected, its value comes through as it is, without being reduced to true or
    // false. The comparison is by pointer, so it relies on both KTSTR("text") expressions giving
    // the same object.
    groupA->setSelectedObject(b);
    setEnabled(b, KTSTR("text"));
    EXPECT_EQ(association->getValueForAspect(KTSTR("enabled")), KTSTR("text")) << "one selected object: its value";
}

TEST_F(AssociationTest, ValuesOfSeveralSelectedObjectsAreReadAndWrittenTogetherOnlyWhenSupported)
{
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("count"), groupA.get());
    a->_count = 5;
    b->_count = 5;
    groupA->setObjects(list({a, b, c}));
    // Only a and b are selected, and both hold 5, so a common value exists. The nullptr and the
    // ignored write that follow are then due to the setting and not to differing values.
    groupA->setSelectedObjects(list({a, b}));

    EXPECT_EQ(association->getValueForAspect(KTSTR("value")), nullptr) << "multiple selection off";
    association->setValueForAspect(KTNumber::createWithIntValue(7), KTSTR("value"));
    EXPECT_EQ(a->_count, 5);
    EXPECT_EQ(b->_count, 5);

    association->setMultipleSelectionSupported(true);
    // The count is a plain integer that is wrapped in a number object when read, so it is compared
    // by value and not by pointer.
    EXPECT_TRUE(association->getValueForAspect(KTSTR("value"))->isEqualTo(KTNumber::createWithIntValue(5)));
    association->setValueForAspect(KTNumber::createWithIntValue(7), KTSTR("value"));
    EXPECT_EQ(a->_count, 7);
    EXPECT_EQ(b->_count, 7);
    // After the write a holds 7, and c is set to 1. The new selection of a and c has no common
    // value, and the answer is nullptr even though multiple selection is supported.
    c->_count = 1;
    groupA->setSelectedObjects(list({a, c}));
    EXPECT_EQ(association->getValueForAspect(KTSTR("value")), nullptr) << "differing values";
}

TEST_F(AssociationTest, UnboundAspectsAreHarmless)
{
    // The group has an object and the association has a selector, but no binding joins them, so
    // each call below must fall back to its default.
    groupA->setObjects(list({a}));
    association->setSelector(KTSTR("touch"));
    KTDictionary* errors = nullptr;
    EXPECT_EQ(association->getValueForAspect(KTSTR("value")), nullptr);
    association->setValueForAspect(KTSTR("z"), KTSTR("value"));
    // TestItem would refuse "invalid" for any key. The value passes here because without a binding
    // there is no object to ask.
    EXPECT_TRUE(association->validateValueForAspect(KTSTR("invalid"), KTSTR("value"), &errors));
    EXPECT_TRUE(association->isAllowedToShowValueForAspect(KTSTR("value")));
    EXPECT_TRUE(association->isAllowedToEditValueForAspect(KTSTR("value")));
    // Performing is the exception among the defaults: showing and editing are allowed without a
    // binding, but an action needs a target.
    EXPECT_FALSE(association->isAllowedToPerformSelectorForAspect(KTSTR("action")));
    EXPECT_TRUE(association->getBoolValueForAspect(KTSTR("enabled")));
    association->makeObjectPerformSelectorForAspect(KTSTR("action"));
    EXPECT_EQ(a->touchCount, 0);
    EXPECT_STREQ(a->_title->getCString(), "a");
}

TEST_F(AssociationTest, PerformingTheActionRefreshesTheGroup)
{
    // The action aspect is bound with a null key, since the selector names the method to perform.
    // Binding comes before establishConnection(), because binding an established association
    // raises.
    association->bindAspectToKeyOfDisplayGroup(KTSTR("action"), nullptr, groupA.get());
    association->setSelector(KTSTR("touch"));
    association->establishConnection();
    groupA->setObjects(list({a, b}));
    // Connecting and setting the objects may already have refreshed the association, so the
    // counter restarts here to measure the action alone.
    association->refreshCount = 0;
    EXPECT_TRUE(association->isAllowedToPerformSelectorForAspect(KTSTR("action")));
    association->makeObjectPerformSelectorForAspect(KTSTR("action"));
    // No selection was set by the test, and only a is touched, so the action goes to the first
    // item, which the group selected itself, and not to every displayed object.
    EXPECT_EQ(a->touchCount, 1);
    EXPECT_EQ(b->touchCount, 0);
    EXPECT_EQ(association->refreshCount, 1);
}

TEST_F(AssociationTest, RefreshTestsCompareKeyPrefixes)
{
    // The class description tells the group which keys are properties. "title" is registered for
    // TestItem and "nothing" is not, which the last two expectations depend on.
    groupA->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("x"), groupA.get());
    // The bound key "x" is a prefix of the changed key "x.y", so the change concerns the binding.
    // Once the binding is "x.y.z", the longer of the two is the bound key, and "x.y" no longer
    // matches.
    EXPECT_TRUE(association->hasBindingForKey(KTSTR("x.y")));
    EXPECT_FALSE(association->hasBindingForKey(nullptr));
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("x.y.z"), groupA.get());
    EXPECT_FALSE(association->hasBindingForKey(KTSTR("x.y")));
    EXPECT_TRUE(association->hasBindingForNonePropertyKey()) << "a key path is not a property";

    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), groupA.get());
    EXPECT_FALSE(association->hasBindingForNonePropertyKey());
    // The value aspect stays bound to the property "title", so this shows that one binding to a
    // key that is no property is enough.
    association->bindAspectToKeyOfDisplayGroup(KTSTR("enabled"), KTSTR("nothing"), groupA.get());
    EXPECT_TRUE(association->hasBindingForNonePropertyKey());
}

TEST_F(AssociationTest, AnArchiveWithADictionaryOfBindingsReadsBackAndIsWrittenAsAList)
{
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), groupA.get());
    association->setSelector(KTSTR("touch"));
    // The older form: the same binding under "bindings" as a dictionary.
    KTDictionary* older = KTDictionary::createWithObjectsAndKeys(association->getBindings()->getObjectAtIndex(0), KTSTR("value"), nullptr);
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    archiver->setDataFormat(KTKeyValueArchiveDataFormatBinary);
    // The dictionary is archived beside the association so that it gets an entry and an "@id" of
    // its own, which the association's entry can be pointed at.
    KTData* data = archiver->getDataForRootObject(KTList::createWithObjects(association.get(), older, nullptr));
    KTDictionary* archive = KTKeyValueUnarchiver::_getDictionaryForData(data);
    ASSERT_TRUE(archive);
    auto* objects = KTCast<KTList>(archive->getObjectForKey(KTSTR("objects")));
    ASSERT_TRUE(objects);
    KTDictionary* associationEntry = nullptr;
    KTObject* dictionaryID = nullptr;
    // The archive is a flat list of entries that refer to each other by "@id", and "@isa" names
    // the class of each. If several dictionaries were archived, the last one would be taken, so
    // the root list must not gain another.
    for (int i = 0; i < objects->getCount(); ++i) {
        auto* entry = static_cast<KTDictionary*>(objects->getObjectAtIndex(i));
        auto* isa = KTCast<KTString>(entry->getObjectForKey(KTSTR("@isa")));
        if (isa->isEqualToCString("TestCountingAssoc"))
            associationEntry = entry;
        else if (isa->isEqualToCString("KTDictionary"))
            dictionaryID = entry->getObjectForKey(KTSTR("@id"));
    }
    ASSERT_TRUE(associationEntry && dictionaryID);
    // This swaps the reference to the list of bindings for one to the dictionary, which turns the
    // archive into the older form. The unarchiver then reads the edited dictionary directly and
    // not the data.
    associationEntry->setObjectForKey(dictionaryID, KTSTR("@bindings"));

    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    auto* root = KTCast<KTList>(unarchiver->getRootObjectForDictionary(archive));
    ASSERT_TRUE(root);
    auto* restored = KTCast<TestCountingAssoc>(root->getObjectAtIndex(0));
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->_getBindingCount(), 1);
    EXPECT_STREQ(restored->getDisplayGroupKeyForAspect(KTSTR("value"))->getCString(), "title");
    EXPECT_STREQ(restored->getSelector()->getCString(), "touch");

    KTRef<KTKeyValueArchiver> again = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    again->setDataFormat(KTKeyValueArchiveDataFormatBinary);
    KTDictionary* rewritten = KTKeyValueUnarchiver::_getDictionaryForData(again->getDataForRootObject(restored));
    auto* entries = KTCast<KTList>(rewritten->getObjectForKey(KTSTR("objects")));
    // The association is now the root object itself, and its entry is expected to come first in
    // the list.
    auto* rootEntry = static_cast<KTDictionary*>(entries->getObjectAtIndex(0));
    KTObject* bindingsID = rootEntry->getObjectForKey(KTSTR("@bindings"));
    ASSERT_TRUE(bindingsID);
    bool writtenAsList = false;
    for (int i = 0; i < entries->getCount(); ++i) {
        auto* entry = static_cast<KTDictionary*>(entries->getObjectAtIndex(i));
        // "@bindings" holds an ID and not the collection, so the entry with that ID is looked up
        // and its class name shows which form was written.
        if (entry->getObjectForKey(KTSTR("@id"))->isEqualTo(bindingsID))
            writtenAsList = KTCast<KTString>(entry->getObjectForKey(KTSTR("@isa")))->isEqualToCString("KTList");
    }
    EXPECT_TRUE(writtenAsList);
}

TEST_F(AssociationTest, ReleasingAnEstablishedAssociationWarnsOnce)
{
    KTRef<TestCountingAssoc> doomed = KTRef<TestCountingAssoc>::adopt(KTNewObject<TestCountingAssoc>());
    doomed->setObject(a);
    doomed->establishConnection();
    // The description has to be taken while the object is alive, since the assignment below gives
    // up the test's reference. The capture starts after this, so it holds only what the release
    // logs.
    const std::string expected = std::string("Warning: releasing established assocoation ") + doomed->getFlatObjectDescription()->getCString();
    LogCapture log;
    doomed = KTRef<TestCountingAssoc>();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{expected}));
}

TEST_F(AssociationTest, MisuseRaises)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* exceptionName;
        const char* reasonEnd;
    } cases[] = {
        {"binding without aspect", [&] { association->bindAspectToKeyOfDisplayGroup(nullptr, KTSTR("x"), groupA.get()); },
            "KTAssertionException", ": aspect."},
        {"binding without group", [&] { association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("x"), nullptr); },
            "KTAssertionException", ": displayGroup."},
        {"group of no aspect", [&] { association->getDisplayGroupForAspect(nullptr); }, "KTAssertionException", ": aspect."},
        {"show at an index", [&] { association->isAllowedToShowValueForAspectAtIndex(KTSTR("value"), 0); }, "KTNotImplementedException",
            "Function isAllowedToShowValueForAspectAtIndex not implemented yet in KTUserInterface/KTAssociation."},
        {"edit at an index", [&] { association->isAllowedToEditValueForAspectAtIndex(KTSTR("value"), 0); }, "KTNotImplementedException",
            "Function isAllowedToEditValueForAspectAtIndex not implemented yet in KTUserInterface/KTAssociation."},
    };
    for (const Case& each : cases) {
        KTException* exception = KTCatchException(each.call);
        ASSERT_TRUE(exception) << each.name;
        EXPECT_STREQ(exception->getName()->getCString(), each.exceptionName) << each.name;
        const std::string reason = exception->getReason()->getCString();
        // Only the end of the reason is compared. The size check comes first because subtracting a
        // longer ending from a shorter reason would wrap around in unsigned arithmetic.
        EXPECT_TRUE(reason.size() >= std::strlen(each.reasonEnd) && reason.compare(reason.size() - std::strlen(each.reasonEnd),
            std::string::npos, each.reasonEnd) == 0) << each.name << ": " << reason;
    }

    // The cases above run before this call, so their binding calls fail on the missing argument
    // and not on the established state. TearDown() breaks the connection again.
    association->establishConnection();
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { association->setObject(a); },
             [&] { association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("x"), groupA.get()); }}) {
        KTException* exception = KTCatchException(call);
        ASSERT_TRUE(exception);
        EXPECT_NE(std::string(exception->getReason()->getCString()).find("_isEstablished == 0"), std::string::npos);
    }
}

TEST_F(AssociationTest, AnAssociationThatOutlivesItsGroupNoLongerReachesIt)
{
    KTRef<KTDisplayGroup> shortLived = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    // Without a selection change nothing queued holds the group.
    shortLived->setAutoselectObjects(false);
    shortLived->setObjects(list({a}));
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), shortLived.get());
    // This gives up the test's reference to the group. The association must not keep the group
    // alive, and must answer nullptr instead of a stale pointer.
    shortLived = KTRef<KTDisplayGroup>();
    EXPECT_EQ(association->getDisplayGroupForAspect(KTSTR("value")), nullptr);
    EXPECT_EQ(association->getValueForAspect(KTSTR("value")), nullptr);
    // The write finds no group and is dropped. The item itself is still alive through the pool, so
    // its title can be read to prove it.
    association->setValueForAspect(KTSTR("z"), KTSTR("value"));
    EXPECT_STREQ(a->_title->getCString(), "a");
}
