// Display groups: deriving the displayed objects, keeping and announcing the
// selection, fetching, archives, and the values, permissions, selectors,
// removal and actions that associations and controllers use.
#include "Bindings/KTBindingsTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using Titles = std::vector<std::string>;

namespace {

// A group with four items at hand, an observer that counts selection notifications and a delegate
// that keeps a journal. The delegate is not connected and the group has no class description until
// a test asks for them, because several tests check what happens without. A typical test sets
// objects, ends the event to flush what that queued, resets the counts and then makes the one
// change it measures.
class DisplayGroupTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTRef<TestGroupDelegate> delegate = KTRef<TestGroupDelegate>::adopt(KTNewObject<TestGroupDelegate>());
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");
    TestItem* d = TestItem::create("d");

    void SetUp() override
    {
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTDisplayGroupDidChangeSelectionNotification"),
            nullptr);
    }
    // The observer is unregistered first, so nothing that happens while the group is released can
    // reach it, and the notification center keeps no registration of an object that goes away with
    // the fixture.
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        group->responderHierarchyWillBeReleased();
    }
    // Runs the work after an event: queued notifications are delivered.
    void endEvent() { KTEvent::didDispatchEvent(KTEvent::createKeyEventWithKeyDescription(KTSTR("A"))); }
    // An initializer list can't be passed to the call that takes its objects up to a null, so the
    // list starts empty and is filled one by one.
    KTList* list(std::initializer_list<KTObject*> objects)
    {
        KTList* result = KTList::createWithObjects(nullptr);
        for (KTObject* object : objects)
            result->addObject(object);
        return result;
    }
    // An established association bound to "value" -> "title" that counts refreshes.
    TestCountingAssoc* bindCounter(KTDisplayGroup* to, const char* key = "title")
    {
        auto* association = KTNewObject<TestCountingAssoc>();
        // The caller doesn't own the result and must not release it; the fixture's pool covers the
        // length of a test.
        association->autorelease();
        association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTString::createWithCString(key), to);
        // Establishing leaves refreshCount at 0, so tests can compare the count directly with the
        // number of refreshes they expect.
        association->establishConnection();
        return association;
    }
    void useItemClass() { group->setObjectClassDescription(TestItem::getClassDescriptionOfClass()); }
};

} // namespace

//==============================================================================
// Objects, display and selection

TEST_F(DisplayGroupTest, AFilteredOutSelectionIsReplacedByAutoselectionInOneRefreshAndOneNotification)
{
    // Set before the objects, so the very first display already leaves b out.
    group->setFilterQualifier(TestRejectQualifier::create("b"));
    group->setObjects(list({a, b, c}));
    EXPECT_EQ(titlesOf(group->getDisplayedObjects()), (Titles{"a", "c"}));
    group->setSelectedObject(c);
    // Delivers what the set-up has queued; otherwise the count reset below would be spoiled by an
    // older notification.
    endEvent();
    TestCountingAssoc* counter = bindCounter(group.get());
    observer->count = 0;

    // c, the selected object, is gone and b is filtered out, so a is the one object displayed and
    // autoselection takes it. Objects and selection both change here, yet the associations may be
    // refreshed just once.
    group->setObjects(list({a, b}));

    EXPECT_EQ(titlesOf(group->getDisplayedObjects()), (Titles{"a"}));
    EXPECT_EQ(titlesOf(group->getSelectedObjects()), (Titles{"a"}));
    EXPECT_EQ(counter->refreshCount, 1);
    EXPECT_EQ(observer->count, 0) << "the notification waits for the end of the event";
    endEvent();
    EXPECT_EQ(observer->count, 1);
}

TEST_F(DisplayGroupTest, SelectionChangesWithinOneEventAreAnnouncedOnce)
{
    group->setObjects(list({a, b, c}));
    endEvent();
    observer->count = 0;
    // Three changes, to b, to c and to both beside a, share one queued notification. Observers
    // therefore see the final state and not the steps between.
    group->setSelectedObject(b);
    group->setSelectedObject(c);
    group->selectAllObjects();
    endEvent();
    EXPECT_EQ(observer->count, 1);
    EXPECT_TRUE(group->hasMultipleSelection());
}

TEST_F(DisplayGroupTest, AnEqualListChangesNothing)
{
    group->setObjects(list({a, b}));
    group->setDelegate(delegate.get());
    TestCountingAssoc* counter = bindCounter(group.get());
    // A new list with the same objects in the same order: the group compares contents, not the
    // identity of the list. Neither associations nor delegate hear of it.
    group->setObjects(list({a, b}));
    EXPECT_EQ(counter->refreshCount, 0);
    EXPECT_TRUE(delegate->journal.empty());
}

TEST_F(DisplayGroupTest, ClearingTheSelectionRefreshesAndAnnouncesWithoutAutoselection)
{
    group->setObjects(list({a, b}));
    endEvent();
    TestCountingAssoc* counter = bindCounter(group.get());
    observer->count = 0;

    // Null clears the selection. Autoselection stays out of it even though it is on, or the user
    // could never deselect.
    group->setSelectedObjects(nullptr);
    EXPECT_FALSE(group->hasSelection());
    EXPECT_EQ(counter->refreshCount, 1);
    endEvent();
    EXPECT_EQ(observer->count, 1);

    // The second clearing finds nothing selected, so it must not refresh or announce again.
    group->setSelectedObjects(nullptr);
    endEvent();
    EXPECT_EQ(counter->refreshCount, 1) << "with no selection it does nothing";
    EXPECT_EQ(observer->count, 1);
}

TEST_F(DisplayGroupTest, EmptyingTheObjectsEmptiesTheSelection)
{
    group->setObjects(list({a, b}));
    group->setSelectedObject(b);
    group->setObjects(nullptr);
    EXPECT_EQ(group->getDisplayedObjects()->getCount(), 0);
    EXPECT_FALSE(group->hasSelection());
    // -1 stands for no selection; it is no position and the calls that take an index treat it as
    // invalid.
    EXPECT_EQ(group->getSelectedIndex(), -1);
}

TEST_F(DisplayGroupTest, TheGroupKeepsCopiesOfTheListsItIsGiven)
{
    KTList* objects = list({a, b});
    group->setObjects(objects);
    // Changes the caller's list after it was handed over. A group that kept the list itself would
    // now have three objects without having been told.
    objects->addObject(c);
    EXPECT_EQ(group->getObjects()->getCount(), 2);
    EXPECT_NE(group->getObjects(), objects);
}

TEST_F(DisplayGroupTest, SortOrderingsOrderTheDisplayedObjectsWhenSetTogetherWithTheObjects)
{
    // The ordering comes before the objects, so it is in force when they are first displayed.
    // Sorting descending by title turns b, a, c into c, b, a for display alone.
    group->setSortOrderings(KTList::createWithObjects(KTSortOrdering::createWithKeyAndDirection(KTSTR("title"), KTSortDescending), nullptr));
    group->setObjects(list({b, a, c}));
    EXPECT_EQ(titlesOf(group->getDisplayedObjects()), (Titles{"c", "b", "a"}));
    EXPECT_EQ(titlesOf(group->getObjects()), (Titles{"b", "a", "c"})) << "the objects keep their order";
    EXPECT_EQ(group->getSelectedIndex(), 0);
}

//==============================================================================
// Fetching and archives

TEST_F(DisplayGroupTest, FetchingWithoutAClassDescriptionOrHandler)
{
    group->setObjects(list({a}));
    // The two fetches end in opposite ways: without a class description the group doesn't know
    // what to ask for and leaves its objects alone, while with one but without a handler it takes
    // the answer to be empty.
    group->performFetch();
    EXPECT_EQ(titlesOf(group->getObjects()), (Titles{"a"})) << "no class description: the objects stay";

    useItemClass();
    group->performFetch();
    EXPECT_EQ(group->getObjects()->getCount(), 0) << "no handler: the objects are emptied";
}

TEST_F(DisplayGroupTest, FetchingAsksTheHandlerWithTheClassNameAndFetchQualifier)
{
    KTRef<TestObjectProvider> provider = KTRef<TestObjectProvider>::adopt(KTNewObject<TestObjectProvider>());
    provider->answer = list({c, a});
    // The provider holds its answer as a plain pointer, so the test keeps the list alive by hand;
    // the release further down balances this.
    provider->answer->retain();
    useItemClass();
    group->setFetchHandler(provider.get());
    group->setAutofetchEnabled(true);

    TestRejectQualifier* qualifier = TestRejectQualifier::create("x");
    // With autofetch on, a changed fetch qualifier fetches at once. The count of 1 also shows that
    // setting the handler and switching autofetch on added no fetch of their own.
    group->setFetchQualifier(qualifier);
    EXPECT_EQ(provider->fetchCount, 1);
    EXPECT_EQ(provider->lastClassName, "TestItem");
    EXPECT_EQ(provider->lastQualifier, qualifier);
    EXPECT_EQ(titlesOf(group->getDisplayedObjects()), (Titles{"c", "a"}));

    // Another object that is equal to the qualifier in place: equality decides, not identity.
    group->setFetchQualifier(TestRejectQualifier::create("x"));
    EXPECT_EQ(provider->fetchCount, 1) << "an equal fetch qualifier does not fetch";

    provider->answer->release();
    provider->answer = nullptr;
    // Called directly, it fetches again although the qualifier has not changed.
    group->performFetch();
    EXPECT_EQ(group->getObjects()->getCount(), 0) << "a handler that answers nil empties the group";
    // The provider is local and goes out of scope before the group does.
    group->setFetchHandler(nullptr);
}

TEST_F(DisplayGroupTest, AnAutofetchingGroupFromAnArchiveFetchesOnItsFirstReadAndWarns)
{
    group->setAutofetchEnabled(true);
    // Autoselection is on in a new group, so finding it off after loading proves that the setting
    // went through the archive.
    group->setAutoselectObjects(false);
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    archiver->setDataFormat(KTKeyValueArchiveDataFormatBinary);
    KTData* data = archiver->getDataForRootObject(group.get());
    ASSERT_TRUE(data);

    // Has to exist before the archive is read, since the warning is logged during loading.
    LogCapture log;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    auto* restored = KTCast<KTDisplayGroup>(unarchiver->getRootObjectForData(data));
    ASSERT_TRUE(restored);
    // Holds the restored group for the rest of the test, independent of the unarchiver that
    // produced it.
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(restored);
    EXPECT_TRUE(log.contains("Warning: Unkonwn UI KTDisplayGroup () does autofetch, but does not refetch on revert."));
    EXPECT_TRUE(restored->autofetchEnabled());
    EXPECT_FALSE(restored->autoselectsObjects());

    KTRef<TestObjectProvider> provider = KTRef<TestObjectProvider>::adopt(KTNewObject<TestObjectProvider>());
    provider->answer = list({a, b});
    provider->answer->retain();
    restored->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    // The group was loaded with a fetch due, but setting the handler doesn't carry it out. It
    // waits for the first read, by which time class description and handler are both in place.
    restored->setFetchHandler(provider.get());
    EXPECT_EQ(provider->fetchCount, 0) << "not before the first read";
    EXPECT_EQ(titlesOf(restored->getDisplayedObjects()), (Titles{"a", "b"}));
    // A second read finds the fetch done and must not ask the handler again.
    restored->getDisplayedObjects();
    EXPECT_EQ(provider->fetchCount, 1);
    // TearDown looks after the fixture's group alone, so the restored one is released here.
    restored->responderHierarchyWillBeReleased();
}

TEST_F(DisplayGroupTest, TheAutofetchWarningNamesTheDefinitionBeingLoaded)
{
    useItemClass();
    group->setAutofetchEnabled(true);
    KTRef<KTKeyValueUnarchiver> coder = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // A plain dictionary takes the place of the loader, because its path is read by key. The group
    // finds it in the coder's user info.
    KTDictionary* loader = KTDictionary::createWithObjectsAndKeys(
        KTFilePath::createWithPosixPath(KTSTR("/ui/SoundBanks.uid")), KTSTR("loadingFilePath"), nullptr);
    coder->setUserInfo(KTDictionary::createWithObjectsAndKeys(loader, KTSTR("KTCoderLoadingKTUIDLoader"), nullptr));
    LogCapture log;
    // Called directly instead of going through an archive, so the test controls what the coder
    // knows.
    group->awakeAfterUsingCoder(coder.get());
    // The name comes from the path without folder and extension: "/ui/SoundBanks.uid" gives
    // "SoundBanks". The class name is in parentheses.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Warning: SoundBanks KTDisplayGroup (TestItem) does autofetch, but does not refetch on revert."}));
    // Loading marks the fetch as due but does not perform it.
    EXPECT_TRUE(group->needsFetch());

    group->setRevertsObjectsByRefetching(true);
    // A new capture, since the first one already holds a warning.
    LogCapture quiet;
    group->awakeAfterUsingCoder(coder.get());
    EXPECT_TRUE(quiet.lines().empty());
}

//==============================================================================
// Values

TEST_F(DisplayGroupTest, AnEqualValueWritesAndRefreshesNothing)
{
    KTRef<TestEditingContext> context = KTRef<TestEditingContext>::adopt(KTNewObject<TestEditingContext>());
    // The group has no editing context of its own, so its edits go to the current one, whose list
    // of edited objects serves as the count of writes. In this arrangement the group refreshes at
    // once and doesn't wait for the context.
    KTEditingContext::setCurrentEditingContext(context.get());
    group->setObjects(list({a}));
    group->setDelegate(delegate.get());
    group->setShouldPostDidSetValueNotification(true);
    TestCountingAssoc* counter = bindCounter(group.get());
    delegate->journal.clear();

    // The cases run in order on the same object and each starts from the title the last one left:
    // "a" stays, becomes "z", then nil, then stays nil. That makes 0, 1, 2 and 2 writes in total.
    struct Case {
        const char* name;
        KTObject* value;
        int writes;
    } cases[] = {
        {"an equal title", KTString::createWithCString("a"), 0},
        {"a new title", KTString::createWithCString("z"), 1},
        {"nil over a title", nullptr, 1},
        {"nil over nil", nullptr, 0},
    };
    int writes = 0;
    for (const Case& each : cases) {
        group->takeValueForKeyAtSelectedIndex(each.value, KTSTR("title"));
        writes += each.writes;
        EXPECT_EQ(int(context->editedObjects.size()), writes) << each.name;
        EXPECT_EQ(counter->refreshCount, writes) << each.name;
    }
    EXPECT_EQ(a->_title, nullptr);
    // The current context is shared beyond this test, so it is reset before the local context goes
    // away.
    KTEditingContext::setCurrentEditingContext(nullptr);
    context->responderHierarchyWillBeReleased();
}

TEST_F(DisplayGroupTest, AWriteThroughAKeyPathWithANilStepStillRefreshesAndTells)
{
    group->setObjects(list({a}));
    group->setDelegate(delegate.get());
    TestCountingAssoc* counter = bindCounter(group.get(), "folder.name");
    KTRef<TestNotificationObserver> setObserver = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(setObserver.get(), KTSTR("KTDisplayGroupDidSetValueForKeyNotification"), nullptr);
    group->setShouldPostDidSetValueNotification(true);
    delegate->journal.clear();

    // a is in no folder, so the path ends at nil and the value is stored nowhere. Delegate,
    // observers and associations are told all the same, so the control goes back to showing what
    // the model really holds.
    group->takeValueForKeyAtSelectedIndex(KTSTR("Bank"), KTSTR("folder.name"));
    EXPECT_EQ(counter->refreshCount, 1);
    EXPECT_EQ(delegate->journal, (std::vector<std::string>{"willTakeValue folder.name", "didTakeValue folder.name"}));
    // Unlike the selection notification, this one does not wait for the end of the event.
    EXPECT_EQ(setObserver->count, 1) << "posted at once";

    TestFolder* folder = TestFolder::create("old");
    // Putting a into the folder also sets the folder that a's key path passes through, so the same
    // write now arrives.
    folder->addItem(a);
    group->takeValueForKeyAtSelectedIndex(KTSTR("Bank"), KTSTR("folder.name"));
    EXPECT_STREQ(folder->_name->getCString(), "Bank");
    // This observer is local to the test and has to be unregistered before it is destroyed.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(setObserver.get(), nullptr, nullptr);
}

TEST_F(DisplayGroupTest, ADelegateThatTakesTheWriteSuppressesOnlyTheWrite)
{
    group->setObjects(list({a}));
    group->setDelegate(delegate.get());
    TestCountingAssoc* counter = bindCounter(group.get());
    // The delegate now answers that it has dealt with the value itself, and it stores nothing, so
    // the title shows whether the group wrote too.
    delegate->takesValues = true;
    delegate->journal.clear();
    group->takeValueForKeyAtSelectedIndex(KTSTR("z"), KTSTR("title"));
    EXPECT_STREQ(a->_title->getCString(), "a");
    // The refresh and the closing delegate call still happen, because the delegate may have
    // changed the model in its own way.
    EXPECT_EQ(counter->refreshCount, 1);
    EXPECT_EQ(delegate->journal.back(), "didTakeValue title");
}

TEST_F(DisplayGroupTest, AGroupWithItsOwnEditingContextWaitsForTheContextToRefresh)
{
    KTRef<TestEditingContext> context = KTRef<TestEditingContext>::adopt(KTNewObject<TestEditingContext>());
    group->setEditingContext(context.get());
    group->setObjects(list({a}));
    TestCountingAssoc* counter = bindCounter(group.get());
    group->takeValueForKeyAtSelectedIndex(KTSTR("z"), KTSTR("title"));
    // The edit is reported to the context, and the refresh is left to the context's notification;
    // refreshing here as well would do it twice.
    EXPECT_EQ(counter->refreshCount, 0);
    EXPECT_EQ(context->editedObjects, (std::vector<KTObject*>{a}));
    // Posts by hand what announces changed objects. KTPostNow delivers it during the call, so the
    // count can be checked on the next line.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTEditingContextObjectsChangedNotification"), context.get(), nullptr,
        KTPostNow);
    EXPECT_EQ(counter->refreshCount, 1);
    // The group gives the context up before it is released, as the group lives on until TearDown.
    group->setEditingContext(nullptr);
    context->responderHierarchyWillBeReleased();
}

TEST_F(DisplayGroupTest, ReadingAMultipleSelection)
{
    a->_count = 3;
    b->_count = 3;
    c->_count = 4;
    // Written straight to the field, so the test has to take the ownership that a setter would
    // take.
    b->_enabled = KTNumber::createWithBoolValue(true)->retain();
    group->setObjects(list({a, b, c, d}));
    // A selection answers with a value when its objects agree: a and b both hold 3, while 3 and 4
    // give nothing. A nil in the first object is not skipped either, so d before b gives nil
    // although b has a value.
    struct Case {
        const char* name;
        std::initializer_list<KTObject*> selection;
        const char* key;
        const char* expected;
    } cases[] = {
        {"equal values", {a, b}, "count", "3"},
        {"differing values", {a, c}, "count", nullptr},
        {"one object", {c}, "count", "4"},
        {"none", {}, "count", nullptr},
        {"the first nil", {d, b}, "enabled", nullptr},
        {"all nil", {a, b}, "enabled", nullptr},
    };
    for (const Case& each : cases) {
        group->setSelectedObjects(list(each.selection));
        KTObject* value = group->getValueForKeyAtMultipleSelection(KTString::createWithCString(each.key));
        if (each.expected)
            EXPECT_TRUE(value && value->isEqualTo(KTNumber::createWithIntValue(std::atoi(each.expected)))) << each.name;
        else
            EXPECT_EQ(value, nullptr) << each.name;
    }

    group->setDelegate(delegate.get());
    // For differing values the delegate may supply a substitute, which the group hands out in
    // place of nil.
    delegate->multipleSelectionAnswer = KTSTR("mixed");
    group->setSelectedObjects(list({a, c}));
    EXPECT_EQ(group->getValueForKeyAtMultipleSelection(KTSTR("count")), KTSTR("mixed"));
    delegate->multipleSelectionAnswer = nullptr;
}

TEST_F(DisplayGroupTest, InvalidPositionsGiveNeutralAnswers)
{
    group->setObjects(list({a, b}));
    KTDictionary* errors = nullptr;
    // With two objects the valid positions are 0 and 1. The cases are the index that means no
    // selection, the first one past the end and one far beyond.
    for (int position : {-1, 2, 100}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(group->getValueForKeyAtIndex(KTSTR("title"), position), nullptr);
        group->takeValueForKeyAtIndex(KTSTR("z"), KTSTR("title"), position);
        // Permission calls say yes where there is no object, so a yes doesn't prove that the
        // position is valid. Validation says no in the same situation.
        EXPECT_TRUE(group->isAllowedToShowValueForKeyAtIndex(KTSTR("title"), position));
        EXPECT_TRUE(group->isAllowedToEditValueForKeyAtIndex(KTSTR("title"), position));
        EXPECT_TRUE(group->isAllowedToDeleteObjectAtIndex(position));
        EXPECT_FALSE(group->validateValueForKeyAtIndex(KTSTR("z"), KTSTR("title"), position, &errors));
        // An empty list rather than null, so callers can loop over it without a check.
        EXPECT_EQ(group->getMakePerformSelectorObjectsAtIndex(nullptr, position)->getCount(), 0);
    }
    EXPECT_EQ(titlesOf(group->getObjects()), (Titles{"a", "b"}));
    // The last valid position, to show that the refusals above came from the position and not from
    // the value.
    EXPECT_TRUE(group->validateValueForKeyAtIndex(KTSTR("z"), KTSTR("title"), 1, &errors));
    EXPECT_FALSE(group->validateValueForKeyAtIndex(KTSTR("invalid"), KTSTR("title"), 1, &errors));
}

TEST_F(DisplayGroupTest, ColourIdentifiersComeFromTheObjectByName)
{
    // A negative count makes the item name a colour; b keeps its count and gets none.
    a->_count = -1;
    group->setObjects(list({a, b}));
    KTString* colour = group->getColorIdentifierForKeyAtIndex(KTSTR("count"), 0, 0);
    ASSERT_TRUE(colour);
    EXPECT_STREQ(colour->getCString(), "negative");
    EXPECT_EQ(group->getColorIdentifierForKeyAtIndex(KTSTR("count"), 1, 0), nullptr);
    EXPECT_EQ(group->getColorIdentifierForKeyAtIndex(KTSTR("count"), 2, 0), nullptr);
    // An object that has no colours to offer gives null and raises nothing.
    EXPECT_EQ(group->getColorIdentifierOfObjectForKey(KTSTR("not a model object"), KTSTR("count"), 0), nullptr);
}

TEST_F(DisplayGroupTest, MissingObjectsAndKeyPathsRaiseAssertions)
{
    // The calls are wrapped so that each runs inside KTCatchException; a call that raised nothing
    // would give a null exception and stop the test.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expression;
    } cases[] = {
        {"write without object", [&] { group->takeValueForObjectForKey(KTSTR("x"), nullptr, KTSTR("title")); }, "object"},
        {"write without key path", [&] { group->takeValueForObjectForKey(KTSTR("x"), a, nullptr); }, "string"},
        {"read without key path", [&] { group->getValueOfObjectForKey(a, nullptr); }, "string"},
        {"can edit without key", [&] { group->canEditValueForKey(nullptr); }, "key"},
        {"associations without aspect", [&] { group->getAssociationsForAspectAndKey(nullptr, KTSTR("title")); }, "aspect"},
    };
    for (const Case& each : cases) {
        KTException* exception = KTCatchException(each.call);
        ASSERT_TRUE(exception) << each.name;
        EXPECT_STREQ(exception->getName()->getCString(), "KTAssertionException") << each.name;
        std::string reason = exception->getReason()->getCString();
        // The reason has to end with the failed expression and a full stop. For "object" that
        // means its last 6 + 1 characters are "object.". Changing the checked expression in the
        // code therefore changes this text.
        EXPECT_EQ(reason.substr(reason.size() - std::strlen(each.expression) - 1), std::string(each.expression) + ".") << each.name;
    }
}

//==============================================================================
// Selectors, removal, navigation

TEST_F(DisplayGroupTest, SelectorTargetsFollowTheLastPropertyOfTheKeyPath)
{
    TestFolder* folder = TestFolder::create("f");
    folder->addItem(a);
    folder->addItem(b);
    KTRef<KTDisplayGroup> folders = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    folders->setObjectClassDescription(TestFolder::getClassDescriptionOfClass());
    folders->setObjects(list({folder}));
    // The class description tells the group whether a key is an attribute or a relationship, which
    // decides the targets below.
    useItemClass();
    group->setObjects(list({a}));

    // An attribute belongs to the object, so the object is the target. A to-many relationship
    // gives its members without the owner, and a to-one relationship gives the owner followed by
    // the object it points to.
    EXPECT_EQ(titlesOf(group->getMakePerformSelectorObjectsAtIndex(KTSTR("title"), 0)), (Titles{"a"})) << "an attribute";
    EXPECT_EQ(titlesOf(folders->getMakePerformSelectorObjectsAtIndex(KTSTR("items"), 0)), (Titles{"a", "b"})) << "a to-many relationship";
    KTList* toOne = group->getMakePerformSelectorObjectsAtIndex(KTSTR("folder"), 0);
    ASSERT_EQ(toOne->getCount(), 2) << "a to-one relationship";
    EXPECT_EQ(toOne->getObjectAtIndex(0), a);
    EXPECT_EQ(toOne->getObjectAtIndex(1), folder);

    // The path ends in the to-one "folder", so a and its folder are each touched once.
    group->makeObjectPerformSelectorAtSelectedIndex(KTSTR("touch"), KTSTR("folder"));
    EXPECT_EQ(a->touchCount, 1);
    EXPECT_EQ(folder->touchCount, 1);

    group->setDelegate(delegate.get());
    delegate->refusesSelectors = true;
    EXPECT_FALSE(group->isAllowedToMakeObjectPerformSelectorAtSelectedIndex(KTSTR("touch"), nullptr));
    // This second group is local to the test and isn't covered by TearDown.
    folders->responderHierarchyWillBeReleased();
}

TEST_F(DisplayGroupTest, RemovingSelectsTheObjectBeforeTheFirstRemoved)
{
    group->setObjects(list({a, b, c, d}));
    group->setDelegate(delegate.get());
    // b and c are at positions 1 and 2. The selection moves to the place before the first of them,
    // 1 - 1 = 0, which is a.
    group->performRemove(list({b, c}));
    EXPECT_EQ(titlesOf(group->getObjects()), (Titles{"a", "d"}));
    EXPECT_EQ(titlesOf(group->getSelectedObjects()), (Titles{"a"}));

    group->setSelectedObject(a);
    // Without a list it removes the selected objects. a is at position 0, nothing comes before it,
    // and autoselection does not step in to choose d.
    group->performRemove();
    EXPECT_EQ(titlesOf(group->getObjects()), (Titles{"d"}));
    EXPECT_FALSE(group->hasSelection()) << "the first removed: nothing before it";

    // The switch holds for an explicit list as well, not just for the selection.
    group->setRemovingObjectsEnabled(false);
    group->performRemove(list({d}));
    EXPECT_EQ(titlesOf(group->getObjects()), (Titles{"d"}));
}

TEST_F(DisplayGroupTest, AddingANewObjectOfTheClassAppendsAndSelectsIt)
{
    group->performAdd();
    // The group has never been given objects, and the add that failed did not create a list
    // either.
    EXPECT_EQ(group->getObjects(), nullptr) << "no class description: nothing";
    useItemClass();
    group->setObjects(list({a}));
    group->performAdd();
    ASSERT_EQ(group->getObjects()->getCount(), 2);
    // Position 1 is behind a, which shows that the new object was appended.
    KTObject* added = group->getObjects()->getObjectAtIndex(1);
    EXPECT_TRUE(added->isMemberOfClassWithName(KTSTR("TestItem")));
    EXPECT_EQ(group->getSelectedObject(), added);
    group->setAddingObjectsEnabled(false);
    group->performAdd();
    EXPECT_EQ(group->getObjects()->getCount(), 2);
}

TEST_F(DisplayGroupTest, SelectNextIsEnabledUntilTheLastObjectIsSelected)
{
    // Autoselection would pick a at once and hide the state with nothing selected.
    group->setAutoselectObjects(false);
    group->setObjects(list({a, b}));
    // Being enabled doesn't promise an effect: without a selection the action is offered but
    // changes nothing.
    EXPECT_TRUE(group->validateActionName(KTSTR("KTSelectNextAction"))) << "nothing selected";
    group->handleAction(KTAction::createWithName(KTSTR("KTSelectNextAction")));
    EXPECT_FALSE(group->hasSelection()) << "performing it with nothing selected does nothing";

    group->setSelectedObject(a);
    group->handleAction(KTAction::createWithName(KTSTR("KTSelectNextAction")));
    EXPECT_EQ(group->getSelectedObject(), b);
    // b is the last object, so there is no next one, while a is still there as the previous one.
    EXPECT_FALSE(group->validateActionName(KTSTR("KTSelectNextAction")));
    EXPECT_TRUE(group->validateActionName(KTSTR("KTSelectPreviousAction")));
    group->handleAction(KTAction::createWithName(KTSTR("KTSelectPreviousAction")));
    EXPECT_EQ(group->getSelectedObject(), a);
    EXPECT_FALSE(group->validateActionName(KTSTR("KTAdd"))) << "left to the next responder, and there is none";
}

TEST_F(DisplayGroupTest, ADelegateThatIsNotADisplayGroupDelegateIsIgnored)
{
    // An ordinary object without the delegate methods. The group must not call them on it, so the
    // write below runs as if no delegate were set.
    KTRef<KTList> notADelegate = KTRef<KTList>::adopt(KTNewObject<KTList>());
    group->setDelegate(notADelegate.get());
    group->setObjects(list({a, b}));
    group->takeValueForKeyAtSelectedIndex(KTSTR("z"), KTSTR("title"));
    EXPECT_STREQ(a->_title->getCString(), "z");
    // The unsuitable object is not handed back either.
    EXPECT_EQ(group->getDelegate(), nullptr);
}

TEST_F(DisplayGroupTest, StartingToEditAsksTheValueAssociationsOfTheKey)
{
    group->setObjects(list({a, b}));
    TestCountingAssoc* counter = bindCounter(group.get());
    // The group can't decide this alone: it asks the associations bound to the key through
    // "value", and the counter says no until its flag is set.
    EXPECT_FALSE(group->canEditValueForKey(KTSTR("title")));
    counter->editable = true;
    // Selects the given objects before it asks the association to start, so the edit applies to b
    // and not to the autoselected a.
    group->startEditingForKey(KTSTR("title"), list({b}));
    EXPECT_EQ(group->getSelectedObject(), b);
    EXPECT_EQ(counter->startEditingCount, 1);
    // No object gives an empty list, not null.
    EXPECT_EQ(group->getAssociationsForObject(nullptr)->getCount(), 0);
}
