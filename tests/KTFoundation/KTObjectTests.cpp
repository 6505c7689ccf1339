/*
 * Exercises the root object's reference counting, state word, comparison, copying, class tests,
 * descriptions and ownership queries. Two small subclasses report lifecycle events into a counter
 * struct that lives in the test, and KTTestOwner registers four differently configured
 * relationships for the ownership fixture to act on. KTNewObject hands out an object with one
 * reference, which a test either releases by hand or gives to an autorelease pool. Allocation
 * statistics are switched on for a whole process, so that test does its work in a child process.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
// Counts what the lifecycle does to it.
struct LifecycleCounts {
    int releaseObjects = 0;
    int destructed = 0;
};

class TestLifecycleObject : public KTObject {
    KT_DECLARE_CLASS(TestLifecycleObject)
public:
    // Borrowed, not owned: it points at a struct on the test's stack, which must outlive the
    // object because the destructor still writes to it. Null means no counting, as in the copy and
    // class tests.
    LifecycleCounts* counts = nullptr;
    ~TestLifecycleObject() override
    {
        if (counts)
            counts->destructed++;
    }
    void releaseObjects() override
    {
        if (counts)
            counts->releaseObjects++;
        // An override has to pass the call on, or the root's own part of the cleanup would be
        // skipped.
        KTObject::releaseObjects();
    }
};

// Adds one step to the superclass chain, so that a test can tell the exact class from an inherited
// one.
class TestLifecycleSubclass : public TestLifecycleObject {
    KT_DECLARE_CLASS(TestLifecycleSubclass)
};
} // namespace

KT_IMPLEMENT_CLASS(TestLifecycleObject, KTObject)
KT_IMPLEMENT_CLASS(TestLifecycleSubclass, TestLifecycleObject)

TEST(KTObject, NewObjectLivesUntilItsLastRelease)
{
    LifecycleCounts counts;
    auto* object = KTNewObject<TestLifecycleObject>();
    object->counts = &counts;
    EXPECT_EQ(object->getRetainCount(), 1);
    // The count goes from 1 to 2 and back to 1; no cleanup may start while a reference is left.
    object->retain();
    object->release();
    EXPECT_EQ(object->getRetainCount(), 1);
    EXPECT_EQ(counts.releaseObjects, 0);
    object->release();
    // From here on the object is gone and just the counters may be read. A count of 1 also shows
    // that releaseObjects() ran ahead of destruction, since a virtual call from the base
    // destructor would no longer reach the override.
    EXPECT_EQ(counts.releaseObjects, 1);
    EXPECT_EQ(counts.destructed, 1);
}

TEST(KTObject, AutoreleaseWithoutPoolLogsAndLeavesObjectAlive)
{
    KTObject* object = KTNewObject<KTObject>();
    LogCapture log;
    // Written on the other thread and read after join(), which orders the two accesses.
    KTObject* answered = nullptr;
    // A fresh thread has no pool yet.
    std::thread([&] { answered = object->autorelease(); }).join();
    EXPECT_EQ(answered, object);
    EXPECT_TRUE(log.contains("No autorelease pool in place. Cannot autorelease"));
    // The failed autorelease used up no reference, so the one from KTNewObject still has to be
    // given back below.
    EXPECT_EQ(object->getRetainCount(), 1);
    object->release();
}

TEST(KTObject, ObjectCheckTellsLiveFromReleasedAndForeign)
{
    KTObject* object = KTNewObject<KTObject>();
    // Null passes the check. This call and the one for a live object come before the log capture;
    // the two failing checks after it account for the two lines expected.
    EXPECT_TRUE(KTObjectCheck(nullptr));
    EXPECT_TRUE(KTObjectCheck(object));

    LogCapture log;
    object->_setStateWord(KTObject::kStateReleased);
    EXPECT_FALSE(KTObjectCheck(object));
    object->_setStateWord(0x12345678);
    EXPECT_FALSE(KTObjectCheck(object));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Released object detected."), std::string::npos);
    EXPECT_NE(lines[1].find("Refering to some memory which is not representing an object."), std::string::npos);

    // The state word was overwritten by hand, so it is put back before release(), which must find
    // a live object again.
    object->_setStateWord(KTObject::kStateConstructed);
    object->release();
}

TEST(KTObject, EqualityAndOrderingOfRootObjects)
{
    ScopedPool pool;
    KTObject* a = KTNewObject<KTObject>();
    KTObject* b = KTNewObject<KTObject>();
    EXPECT_FALSE(a->isEqualTo(nullptr));
    // Null answers false to both questions, so isNotEqualTo() is not simply the negation of
    // isEqualTo().
    EXPECT_FALSE(a->isNotEqualTo(nullptr));
    EXPECT_TRUE(a->isNotEqualTo(b));
    EXPECT_EQ(a->compareTo(a), 0);

    // The root can order an object against itself, with 0 as the answer, but has no order for two
    // different ones and raises instead.
    KTException* exception = KTCatchException([&] { a->compareTo(b); });
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->getName()->getCString(), "KTNotImplementedException");
    EXPECT_STREQ(exception->getReason()->getCString(), "Function compareTo not implemented yet in KTFoundation/KTObject.");

    exception = KTCatchException([&] { a->doesContain(b); });
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(exception->getName()->getCString(), "KTInternalInconsistencyException");
    EXPECT_STREQ(exception->getReason()->getCString(), "its only allowed for containers");
    a->release();
    b->release();
}

TEST(KTObject, DeletingDirectlyWarnsOnce)
{
    LogCapture log;
    delete new KTObject;
    EXPECT_EQ(log.count("Warning: Deallocing object was not initiated by KTObject::release(). Maybe you have used s.th. "
                        "like 'KTObject myObject;' or 'delete myObject;'."),
        1);
    KTObject* released = KTNewObject<KTObject>();
    released->release();
    // The count is still 1 after a second object went through release(), so the warning belongs to
    // the direct delete alone.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(KTObject, CopyMakesAFreshInstanceOfTheSameClass)
{
    auto* original = KTNewObject<TestLifecycleSubclass>();
    // The copy carries a reference of its own that the caller must release, independent of the
    // original's.
    KTObject* copy = original->copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->isMemberOfClassOfObject(original));
    EXPECT_EQ(copy->getRetainCount(), 1);
    // Root equality does not hold between an object and its copy, even though both are of the same
    // class.
    EXPECT_FALSE(copy->isEqualTo(original));
    copy->release();
    original->release();
}

TEST(KTObject, ClassTestsFollowTheSuperclassChain)
{
    auto* object = KTNewObject<TestLifecycleSubclass>();
    EXPECT_TRUE(object->isMemberOfClassWithName(KTSTR("TestLifecycleSubclass")));
    // Membership means the exact class, while the kind-of tests below also accept each superclass
    // up to KTObject.
    EXPECT_FALSE(object->isMemberOfClassWithName(KTSTR("TestLifecycleObject")));
    EXPECT_TRUE(object->isKindOfClassWithName(KTSTR("TestLifecycleObject")));
    EXPECT_TRUE(object->isKindOfClassWithName(KTSTR("KTObject")));
    EXPECT_FALSE(object->isKindOfClassWithName(KTSTR("KTString")));

    auto* base = KTNewObject<TestLifecycleObject>();
    EXPECT_TRUE(object->isKindOfClassOfObject(base));
    EXPECT_FALSE(base->isKindOfClassOfObject(object));
    EXPECT_FALSE(object->isKindOfClassOfObject(nullptr));
    base->release();
    object->release();
}

TEST(KTObject, DescriptionsNameTheClassAndAddress)
{
    ScopedPool pool;
    auto* object = KTNewObject<TestLifecycleObject>();
    char expected[128];
    snprintf(expected, sizeof(expected), "TestLifecycleObject (0X%lX)", (unsigned long)(uintptr_t)object);
    EXPECT_STREQ(object->getObjectDescription()->getCString(), expected);
    snprintf(expected, sizeof(expected), "(TestLifecycleObject*)0X%lX", (unsigned long)(uintptr_t)object);
    EXPECT_STREQ(object->getDebugObjectDescription()->getCString(), expected);
    object->release();
}

TEST(KTObject, AllocationStatisticsCountInstancesUntilTheyAreReleased)
{
    // The statement runs in a child process that reports through its exit code: 0 if all three
    // flags held, otherwise 1. The instances are counted against a baseline taken before a and b
    // exist, and after releasing a the list must hold b alone.
    EXPECT_EXIT(
        {
            LogCapture log;
            KTLogAllocationStatistics();
            bool sawDisabled = log.contains("Allocation Statistics are disabled.") && log.contains("Currnt Allocs Classname");
            KTEnableAllocationStatistics();
            KTClassDescription* description = TestLifecycleObject::getClassDescriptionOfClass();
            int allocated = description->getAllocationCount();
            auto* a = KTNewObject<TestLifecycleObject>();
            auto* b = KTNewObject<TestLifecycleObject>();
            bool counted = description->getAllocationCount() == allocated + 2 && description->getInstances()->getCount() == 2
                && a->_getStateWord() == KTObject::kStateCounted;
            a->release();
            bool released = description->getDeallocationCount() == 1 && description->getInstances()->getCount() == 1
                && description->getInstances()->getObjectAtIndex(0) == b;
            b->release();
            std::exit(sawDisabled && counted && released ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Owns its parts, an optional cover and a mandatory anchor; links to others
// without owning them.
class KTTestOwner : public KTObject {
    KT_DECLARE_CLASS(KTTestOwner)
public:
    // Creates both lists up front so that tests can add to them at once; _cover and _anchor stay
    // null until a test assigns them.
    void initObject() override
    {
        KTObject::initObject();
        _parts = KTNewObject<KTList>();
        _links = KTNewObject<KTList>();
    }
    // Gives up one reference for each of the four fields, including the _links list itself: not
    // owning the linked objects does not mean not owning the list. The base call comes last.
    void releaseObjects() override
    {
        KTReleaseAndClear(_parts);
        KTReleaseAndClear(_links);
        KTReleaseAndClear(_cover);
        KTReleaseAndClear(_anchor);
        KTObject::releaseObjects();
    }
    // Describes the fields to the runtime by offset, which is how the root's ownership methods
    // find them without any override here. The last argument is true for the two list fields and
    // false for the single ones. A cardinality of {0, 1} makes _cover optional, {1, 1} makes
    // _anchor mandatory.
    static void setUp(KTClassDescription* d)
    {
        KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTTestOwner, _parts), "_parts", "KTObject", true)->setIsDestinationListOrdered(true);
        KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTTestOwner, _links), "_links", "KTObject", true)->setSourceOwnsDestination(false);
        KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTTestOwner, _cover), "_cover", "KTObject", false)->setDestinationCardinality({0, 1});
        KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTTestOwner, _anchor), "_anchor", "KTObject", false)->setDestinationCardinality({1, 1});
    }
    KTList* _parts = nullptr;
    KTList* _links = nullptr;
    KTObject* _cover = nullptr;
    KTObject* _anchor = nullptr;
};
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTestOwner, KTObject, KTTestOwner::setUp)

class KTObjectOwnershipTest : public testing::Test {
protected:
    KTObject* make()
    {
        auto* object = KTNewObject<KTObject>();
        object->autorelease();
        return object;
    }
    // Has to stay the first member: initializers run in declaration order, and those below
    // autorelease into this pool.
    ScopedPool pool;
    KTTestOwner* owner = static_cast<KTTestOwner*>(KTNewObject<KTTestOwner>()->autorelease());
    KTObject* part = make();
    KTObject* other = make();
    KTObject* shared = make();
};

TEST_F(KTObjectOwnershipTest, RemovingFromTheOwnedObjectsLeavesMandatoryAndUnownedRelationshipsAlone)
{
    // The same object goes into all four relationships, so a single removal shows how each kind
    // reacts.
    owner->_parts->addObject(part);
    owner->_parts->addObject(other);
    owner->_links->addObject(part);
    KTAssign(owner->_cover, part);
    KTAssign(owner->_anchor, part);
    owner->removeFromDirectlyOwnedObjects(part);
    EXPECT_EQ(owner->_parts->getCount(), 1);
    EXPECT_EQ(owner->_parts->getObjectAtIndex(0), other);
    EXPECT_EQ(owner->_cover, nullptr) << "an optional to-one is cleared";
    EXPECT_EQ(owner->_anchor, part) << "a mandatory to-one keeps it";
    EXPECT_EQ(owner->_links->getCount(), 1) << "links are not owned";
    // What the owner does not hold changes nothing.
    KTAssign(owner->_cover, other);
    owner->removeFromDirectlyOwnedObjects(shared);
    EXPECT_EQ(owner->_cover, other);
    EXPECT_EQ(owner->_parts->getCount(), 1);
}

TEST_F(KTObjectOwnershipTest, TheOwnedObjectOperationsAnswerByName)
{
    owner->_parts->addObject(part);
    KTAssign(owner->_cover, other);
    // The signature names the result first and then the arguments: "@" answers an object, "v@"
    // takes one object and answers nothing.
    auto* direct = reinterpret_cast<KTList*>(KTMethodInvocation::createWithParameters(owner, "getDirectlyOwnedObjects", "@", nullptr)->invoke());
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->getCount(), 2);
    auto* all = reinterpret_cast<KTList*>(KTMethodInvocation::createWithParameters(owner, "getOwnedObjects", "@", nullptr)->invoke());
    ASSERT_NE(all, nullptr);
    // Direct and full ownership both give 2, one part and one cover, because these plain objects
    // own nothing themselves.
    EXPECT_EQ(all->getCount(), 2);
    KTMethodInvocation::createWithParameters(owner, "addToDirectlyOwnedObjects", "v@", shared)->invoke();
    EXPECT_EQ(owner->getDirectlyOwnedObjects()->getCount(), 2) << "nothing is added by the root";
    KTMethodInvocation::createWithParameters(owner, "removeFromDirectlyOwnedObjects", "v@", part)->invoke();
    EXPECT_EQ(owner->_parts->getCount(), 0);
    KTMethodInvocation::createWithParameters(owner, "removeFromDirectlyOwnedObjects", "v@", other)->invoke();
    EXPECT_EQ(owner->_cover, nullptr);
    // When nothing is owned the answer is null, not an empty list, although _parts still exists
    // with a count of 0.
    EXPECT_EQ(owner->getDirectlyOwnedObjects(), nullptr);
    EXPECT_EQ(owner->getObjectValidationRelevantKeys(), nullptr);
}
