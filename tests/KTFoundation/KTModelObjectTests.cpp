// Model objects: the three notification paths and their order, disable
// counters, change kinds, weak observers and undo through the root.
#include "KTModelTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

namespace {

using Journal = std::vector<std::string>;

// Hears changes on the representation path, where the change kind is handed over directly. The
// journal is shared by all listeners of a test, so its order is the order of delivery.
class KTJournalRep : public KTModelObjectRep {
public:
    Journal* journal = nullptr;
    std::string name;
    void representedObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind) override
    {
        journal->push_back(name + " " + kind->getName()->getCString());
    }
};

class KTJournalObserver : public KTObject {
public:
    Journal* journal = nullptr;
    std::string name;
    void handleNotification(KTNotification* n) override
    {
        // Observers get a notification instead of a direct call, and the change kind travels in
        // its user info under "kind".
        auto* kind = static_cast<KTModelObjectChangeKind*>(n->getUserInfo()->getObjectForKey(KTSTR("kind")));
        journal->push_back(name + " " + kind->getName()->getCString());
    }
};

// A node of a tree whose parent is set by the test; it journals what it hears.
class KTJournalNode : public KTModelObject {
public:
    Journal* journal = nullptr;
    std::string name;
    // A plain pointer that isn't retained, so a test can tie nodes into a ring without leaking
    // them. Both overrides below read it and therefore can't disagree.
    KTModelObject* parent = nullptr;
    bool hasSuperobject() override { return parent != nullptr; }
    KTModelObject* getSuperobject() override { return parent; }
    void modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind) override
    {
        // Nodes made only to shape the tree have no journal.
        if (journal)
            journal->push_back(name + " " + kind->getName()->getCString());
        // The base behaviour still runs, here without naming a sender.
        KTModelObject::modelObjectDidChange(nullptr, kind);
    }
};

template <class T>
KTRef<T> make(Journal* journal, const char* name)
{
    // The reference takes over the one the new object starts with instead of adding its own. The
    // tests that compare retain counts rely on this.
    KTRef<T> object = KTRef<T>::adopt(static_cast<T*>((new T)->_initNewObject()));
    object->journal = journal;
    object->name = name;
    return object;
}

class ModelObjectTest : public ::testing::Test {
protected:
    // Declared first and thus destroyed last, after the references below have let go. It also owns
    // the change kind, which is held here only by a plain pointer.
    ScopedPool pool;
    Journal journal;
    KTRef<KTJournalNode> parent = make<KTJournalNode>(&journal, "parent");
    KTRef<KTJournalNode> child = make<KTJournalNode>(&journal, "child");
    KTRef<KTJournalRep> rep1 = make<KTJournalRep>(&journal, "rep1");
    KTRef<KTJournalRep> rep2 = make<KTJournalRep>(&journal, "rep2");
    KTRef<KTJournalObserver> observer1 = make<KTJournalObserver>(&journal, "observer1");
    KTRef<KTJournalObserver> observer2 = make<KTJournalObserver>(&journal, "observer2");
    KTModelObjectChangeKind* kind = KTModelObjectChangeKind::createWithName(KTSTR("k"));

    void SetUp() override { child->parent = parent.get(); }
    void TearDown() override
    {
        // The child doesn't retain its observers, so they are taken out before their references
        // go. Taking out one that isn't registered does nothing, which lets this run after every
        // test.
        child->unregisterObserverForChangeNotifications(observer1.get());
        child->unregisterObserverForChangeNotifications(observer2.get());
    }
    // The expected journals depend on this order of adding.
    void connectAll()
    {
        child->addModelObjectRepresentation(rep1.get());
        child->addModelObjectRepresentation(rep2.get());
        child->registerObserverForChangeNotifications(observer1.get());
        child->registerObserverForChangeNotifications(observer2.get());
    }
};

TEST_F(ModelObjectTest, AChangeTravelsSuperobjectRepresentationsObserversInOrder)
{
    connectAll();
    child->didChange(kind);
    // The superobject comes first, then the representations, then the observers, and within a
    // group the order of adding counts.
    EXPECT_EQ(journal, (Journal{"parent k", "rep1 k", "rep2 k", "observer1 k", "observer2 k"}));
}

TEST_F(ModelObjectTest, DisablesNestPerPath)
{
    connectAll();
    child->disableChangeNotification();
    child->disableChangeNotification();
    // Two disables and one reenable leave the counters at 1, so the next change is silent. The
    // second reenable brings them to 0 and all five listeners hear again.
    child->reenableChangeNotification();
    child->didChange(kind);
    EXPECT_TRUE(journal.empty());
    child->reenableChangeNotification();
    child->didChange(kind);
    EXPECT_EQ(journal.size(), 5u);
    // One reenable too many trips the assertion on the superobject counter. The cases below expect
    // normal delivery, so the refused call must not have changed any counter.
    KTException* e = KTCatchException([&] { child->reenableChangeNotification(); });
    ASSERT_TRUE(e);
    EXPECT_NE(std::string(e->getReason()->getCString()).find("_notifyingSuperobjectsAboutChangesDisabled > 0"), std::string::npos);

    // Each case switches off one path and lists who must still hear, which shows that the three
    // counters are independent.
    struct Case {
        void (KTModelObject::*disable)();
        void (KTModelObject::*reenable)();
        Journal heard;
    } cases[] = {
        {&KTModelObject::disableChangeNotificationForSuperobjects, &KTModelObject::reenableChangeNotificationForSuperobjects,
            {"rep1 k", "rep2 k", "observer1 k", "observer2 k"}},
        {&KTModelObject::disableChangeNotificationForRepresentations, &KTModelObject::reenableChangeNotificationForRepresentations,
            {"parent k", "observer1 k", "observer2 k"}},
        {&KTModelObject::disableChangeNotificationForObservers, &KTModelObject::reenableChangeNotificationForObservers,
            {"parent k", "rep1 k", "rep2 k"}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, since the journal would otherwise still hold the entries of the
        // one before.
        journal.clear();
        (child.get()->*c.disable)();
        child->didChange(kind);
        (child.get()->*c.reenable)();
        EXPECT_EQ(journal, c.heard);
    }
}

TEST_F(ModelObjectTest, ChangesGoOneLevelUpOnly)
{
    KTRef<KTJournalNode> grandchild = make<KTJournalNode>(&journal, "grandchild");
    grandchild->parent = child.get();
    grandchild->didChange(kind);
    // The child hears its direct subobject but doesn't pass the change on, so the parent stays
    // silent. The walk to the root does go all the way, from grandchild over child to parent.
    EXPECT_EQ(journal, (Journal{"child k"}));
    EXPECT_EQ(grandchild->getRootobject(), parent.get());
}

TEST_F(ModelObjectTest, SuperobjectsInARingEndTheWalkToTheRoot)
{
    // Superobjects read from a damaged archive can form a ring; the walk to
    // the root ends, and an object in or before a ring is its own root.
    KTRef<KTJournalNode> third = make<KTJournalNode>(nullptr, "third");
    // The smallest ring, an object that is its own superobject.
    child->parent = child.get();
    EXPECT_EQ(child->getRootobject(), child.get());
    child->parent = parent.get();
    parent->parent = third.get();
    // Closes a ring of three: child, parent, third and back to child. Each starting point in it
    // must come back as its own root.
    third->parent = child.get();
    EXPECT_EQ(child->getRootobject(), child.get());
    EXPECT_EQ(third->getRootobject(), third.get());
    KTRef<KTJournalNode> before = make<KTJournalNode>(nullptr, "before");
    before->parent = child.get();
    // This walk enters the ring from outside and never meets its starting point again, so
    // comparing with the start alone wouldn't end it.
    EXPECT_EQ(before->getRootobject(), before.get());
    EXPECT_EQ(before->getUndoManager(), nullptr);
    // Opens the ring, and the walk from before over child now ends at parent. It also clears the
    // last pointer to third, which is freed at the end of the test while parent lives on.
    parent->parent = nullptr;
    EXPECT_EQ(before->getRootobject(), parent.get());
}

TEST_F(ModelObjectTest, ObserversRegisteredTwiceHearTwiceAndLeaveByIdentity)
{
    child->registerObserverForChangeNotifications(observer1.get());
    child->registerObserverForChangeNotifications(observer1.get());
    child->unregisterObserverForChangeNotifications(observer2.get()); // never registered
    child->didChange(kind);
    EXPECT_EQ(journal, (Journal{"parent k", "observer1 k", "observer1 k"}));
    child->unregisterObserverForChangeNotifications(observer1.get());
    // One call removes one of the two registrations. TearDown takes out the one that is left.
    EXPECT_EQ(child->getObserversForChangeNotifications()->getCount(), 1);
    // Observers are weak.
    EXPECT_EQ(observer1->getRetainCount(), 1);
}

TEST_F(ModelObjectTest, AReleasedObserverIsDetectedInsteadOfCalled)
{
#if defined(NDEBUG) && !defined(KT_OBJECT_CHECK)
    GTEST_SKIP() << "the check runs in debug builds and the sanitizer builds";
#endif
    child->registerObserverForChangeNotifications(observer1.get());
    child->registerObserverForChangeNotifications(observer2.get());
    // Marked as released without freeing it, as a stale pointer would look.
    const uint32_t state = observer1->_getStateWord();
    observer1->_setStateWord(KTObject::kStateReleased);
    LogCapture log;
    child->didChange(kind);
    // The state has to be put back before the fixture unregisters and releases the observer, which
    // is in truth still alive.
    observer1->_setStateWord(state);
    // The marked observer is passed over with one log line, and the one registered after it is
    // still served.
    EXPECT_EQ(journal, (Journal{"parent k", "observer2 k"}));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(ModelObjectTest, RepresentationsAreRetainedAndChecked)
{
    child->addModelObjectRepresentation(rep1.get());
    // One reference is the fixture's and the other the child's, which it gives up on removal.
    EXPECT_EQ(rep1->getRetainCount(), 2);
    // rep2 was never added. Unlike unregistering an unknown observer, removing an unknown
    // representation raises.
    KTException* e = KTCatchException([&] { child->removeModelObjectRepresentation(rep2.get()); });
    ASSERT_TRUE(e);
    EXPECT_NE(std::string(e->getReason()->getCString()).find("_modelObjectReps->containsObject(representation)"), std::string::npos);
    child->removeModelObjectRepresentation(rep1.get());
    EXPECT_EQ(rep1->getRetainCount(), 1);
}

TEST_F(ModelObjectTest, AModelObjectObservingAnotherHearsThroughModelObjectDidChange)
{
    KTRef<KTJournalNode> watcher = make<KTJournalNode>(&journal, "watcher");
    parent->registerObserverForChangeNotifications(watcher.get());
    parent->didChange(kind);
    // The watcher is local to this test and isn't retained by parent, and TearDown cleans up only
    // child, so it must be taken out here.
    parent->unregisterObserverForChangeNotifications(watcher.get());
    // The node doesn't handle notifications itself, so the base class must have turned this one
    // into a modelObjectDidChange call. The parent has no superobject or representations that
    // could add entries.
    EXPECT_EQ(journal, (Journal{"watcher k"}));

    // Same text, different string object: not the model's notification.
    journal.clear();
    KTRef<KTNotification> other = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
    other->setName(KTString::createWithCString("KTModelObjectDidChangeNotification"));
    // The sender is the very object watched before, so the name alone decides that this
    // notification is ignored.
    other->setSender(parent.get());
    watcher->handleNotification(other.get());
    EXPECT_TRUE(journal.empty());
}

TEST_F(ModelObjectTest, ChangeKindEquality)
{
    // Two static kinds are equal only if they are the same object, even with the same name. As
    // soon as one side is a plain kind, the names are compared.
    KTModelObjectChangeKind* static1 = KTModelObjectChangeKind::createStaticWithName(KTSTR("same"));
    KTModelObjectChangeKind* static2 = KTModelObjectChangeKind::createStaticWithName(KTSTR("same"));
    KTModelObjectChangeKind* plain1 = KTModelObjectChangeKind::createWithName(KTSTR("same"));
    KTModelObjectChangeKind* plain2 = KTModelObjectChangeKind::createWithName(KTString::createWithCString("same"));
    KTModelObjectChangeKind* other = KTModelObjectChangeKind::createWithName(KTSTR("other"));
    struct Case {
        KTModelObjectChangeKind* a;
        KTModelObjectChangeKind* b;
        bool equal;
    } cases[] = {
        {static1, static1, true}, {static1, static2, false}, {plain1, plain2, true}, {static1, plain1, true}, {plain1, other, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a->isEqualTo(c.b), c.equal);
    EXPECT_TRUE(static1->getObjectDescription()->isEqualToCString("ChangeKind: same"));
    KTList* added = KTList::createWithObjects(KTSTR("x"), nullptr);
    // The user info holds the very list that was passed in, not a copy.
    EXPECT_EQ(KTModelObjectChangeKind::createWithNameAndAddedObjects(KTSTR("a"), added)->getUserInfo()->getObjectForKey(KTSTR("addedObjects")), added);
    // Static kinds are owned by their creator and released here, while the plain ones belong to
    // the pool.
    static1->release();
    static2->release();
}

TEST_F(ModelObjectTest, WithoutAnUndoManagerRegistrationsAreDropped)
{
    EXPECT_EQ(parent->getUndoManager(), nullptr);
    EXPECT_EQ(child->getUndoManager(), nullptr);
    // There is nothing to compare afterwards; the test passes if this returns without raising.
    child->registerInverseMethodCall("setValueForKey", "v@@", KTSTR("x"), KTSTR("y"));
}

TEST_F(ModelObjectTest, ATreeRegistersWithTheRootsUndoManager)
{
    KTRegisterModelTestClasses();
    KTRef<KTModelTestSong> song = KTRef<KTModelTestSong>::adopt(KTNewObject<KTModelTestSong>());
    KTRef<KTModelTestTrack> track = KTRef<KTModelTestTrack>::adopt(KTNewObject<KTModelTestTrack>());
    // The track joins the song's tree here, which makes the song its root and the song's undo
    // manager its own. This is recorded as well and forms the first undo step.
    song->_addObjectToRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), true);
    KTUndoManager* undo = song->getUndoManager();
    EXPECT_EQ(track->getUndoManager(), undo);
    undo->newUndoFrame();

    // This change and the next fall into one frame, so a single undo has to take back both.
    track->setValueForKey(KTNumber::createWithIntValue(3), KTSTR("count"));
    track->setValueForKey(KTSTR("Solo"), KTSTR("title"));
    undo->newUndoFrame();
    // The change to 4 that follows isn't recorded, so its frame stays empty.
    track->ignoreSucceedingMethodCalls();
    track->setValueForKey(KTNumber::createWithIntValue(4), KTSTR("count"));
    EXPECT_FALSE(undo->hasChangesInCurrentStackFrame());
    undo->newUndoFrame();
    undo->undo();
    // The first undo passes over the empty frame and reverts the count and title together, so the
    // count goes from 4 straight to 0 and never back to 3.
    EXPECT_EQ(track->_count, 0);
    EXPECT_EQ(track->_title, nullptr);
    undo->undo();
    // The second undo takes back the joining itself, on both sides of the relationship.
    EXPECT_EQ(track->_song, nullptr);
    EXPECT_EQ(song->_tracks->getCount(), 0);
    // Recorded calls retain their targets; the song owns the recorder.
    undo->clearStack();
}

} // namespace
