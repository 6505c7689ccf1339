/*
 * Checks a set that keeps equal members once, in the order in which they were first added. setOf
 * builds a set from the letters of a C string and members joins the texts again, so a whole set,
 * order included, compares with a short literal. Union, intersection and difference change the set
 * they are called on, which is why each check builds new sets from its letters.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTEnumerator.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTSet.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

namespace {

// The members' texts in set order.
std::string members(KTSet* set)
{
    std::string out;
    // The cast below relies on the members being strings.
    KTList* list = set->getObjects();
    for (int i = 0; i < list->getCount(); ++i)
        out += static_cast<KTString*>(list->getObjectAtIndex(i))->getCString();
    return out;
}

KTSet* setOf(const char* letters)
{
    // The null ends an empty argument list. Repeated letters are left to addObject to drop, and ""
    // gives an empty set.
    KTSet* set = KTSet::createWithObjects(nullptr);
    for (const char* c = letters; *c; ++c)
        set->addObject(KTString::createWithChar(*c));
    return set;
}
} // namespace

TEST(KTSet, EqualMembersAreKeptOnceAsFirstAdded)
{
    ScopedPool pool;
    KTString* first = str("a");
    KTString* second = str("a");
    // "second" is equal to "first" but is another object, and "first" itself is passed twice;
    // neither may add a member.
    KTSet* set = KTSet::createWithObjects(first, str("b"), second, first, nullptr);
    EXPECT_EQ(members(set), "ab");
    EXPECT_EQ(set->getCount(), 2);
    // Comparing pointers shows that the stored object is returned, not the equal one that was
    // asked for.
    EXPECT_EQ(set->getMember(second), first);
    EXPECT_EQ(set->getMember(str("z")), nullptr);
    EXPECT_TRUE(set->containsObject(second));
    // The initialisers start over from an empty set.
    set->initWithObject(str("q"));
    EXPECT_EQ(members(set), "q");
    set->initWithList(KTList::createWithObjects(str("x"), str("y"), str("x"), nullptr));
    EXPECT_EQ(members(set), "xy");
    // A nil object gives an empty set here, whereas addObject refuses nil.
    set->initWithObject(nullptr);
    EXPECT_EQ(set->getCount(), 0);
    // "cab" would come back as "abc" if copying sorted the members.
    EXPECT_EQ(members(KTSet::createWithSet(setOf("cab"))), "cab");
}

TEST(KTSet, CombiningKeepsFirstAddedOrder)
{
    ScopedPool pool;
    // The left set's order wins: "dcba" with "ac" gives "ca", not "ac". A union appends just the
    // members that are new.
    struct Case {
        const char* left;
        const char* right;
        const char* unionOf;
        const char* intersection;
        const char* difference;
    } cases[] = {
        {"ab", "bc", "abc", "b", "a"},
        {"abc", "abc", "abc", "abc", ""},
        {"", "ab", "ab", "", ""},
        {"dcba", "ac", "dcba", "ca", "db"},
    };
    for (const Case& c : cases) {
        KTSet* u = setOf(c.left);
        u->unionSet(setOf(c.right));
        EXPECT_EQ(members(u), c.unionOf) << c.left << " " << c.right;
        KTSet* i = setOf(c.left);
        i->intersectSet(setOf(c.right));
        EXPECT_EQ(members(i), c.intersection) << c.left << " " << c.right;
        KTSet* m = setOf(c.left);
        m->minusSet(setOf(c.right));
        EXPECT_EQ(members(m), c.difference) << c.left << " " << c.right;
    }
}

TEST(KTSet, CombiningASetWithItself)
{
    ScopedPool pool;
    KTSet* set = setOf("abc");
    // The operand is the set being changed. Removing members during a walk over the live set could
    // skip some, and minusSet would then leave a remainder.
    set->intersectSet(set);
    EXPECT_EQ(members(set), "abc");
    set->unionSet(set);
    EXPECT_EQ(members(set), "abc");
    set->minusSet(set);
    EXPECT_EQ(members(set), "");
}

TEST(KTSet, SubsetsIntersectionsAndEquality)
{
    ScopedPool pool;
    // The empty set is a subset of each set but intersects none, itself included. Order does not
    // count for equality, so "ab" equals "ba".
    struct Case {
        const char* left;
        const char* right;
        bool isSubset;
        bool intersects;
        bool isEqual;
    } cases[] = {
        {"", "", true, false, true},
        {"", "ab", true, false, false},
        {"a", "ab", true, true, false},
        {"ab", "a", false, true, false},
        {"ab", "ba", true, true, true},
        {"ab", "cd", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setOf(c.left)->isSubsetOfSet(setOf(c.right)), c.isSubset) << c.left << " " << c.right;
        EXPECT_EQ(setOf(c.left)->intersectsSet(setOf(c.right)), c.intersects) << c.left << " " << c.right;
        EXPECT_EQ(setOf(c.left)->isEqualToSet(setOf(c.right)), c.isEqual) << c.left << " " << c.right;
    }
}

TEST(KTSet, ChangesAndSnapshots)
{
    ScopedPool pool;
    KTSet* set = setOf("abc");
    // Taken before the changes below, so it still walks a, b, c although the set has become a, c,
    // d by then.
    KTEnumerator* walk = set->getEnumerator();
    set->removeObject(str("b"));
    // "a" is already a member and keeps its place; just "d" is appended. A null list, as in the
    // next call, changes nothing.
    set->addObjectsFromList(KTList::createWithObjects(str("d"), str("a"), nullptr));
    set->addObjectsFromList(nullptr);
    EXPECT_EQ(members(set), "acd");
    std::string walked;
    while (KTObject* member = walk->getNextObject())
        walked += static_cast<KTString*>(member)->getCString();
    EXPECT_EQ(walked, "abc");
    KTSet* other = setOf("z");
    other->setObjects(set);
    EXPECT_EQ(members(other), "acd");
    other->setObjects(nullptr);
    EXPECT_EQ(other->getCount(), 0);
    set->removeAllObjects();
    EXPECT_EQ(set->getCount(), 0);
    KTException* refused = KTCatchException([&] { set->addObject(nullptr); });
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->getName()->isEqualToCString("KTAssertionException"));
}

TEST(KTSetDeathTest, RemovingANonMemberIsTheListsFatalError)
{
    // The block runs in a child process. It goes on after the fatal error to search the log, and
    // exits with 7 if the message is there or with 8 if it is not.
    EXPECT_EXIT(
        {
            ScopedPool pool;
            LogCapture log;
            KTDisableExit();
            setOf("a")->removeObject(str("b"));
            std::exit(log.contains("KTList::removeObject(): Object b not in list (a).") ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}
