/*
 * Checks KTList through its visible results: growth, reference counts, searches by equality and by
 * identity, the optional hash index, bulk edits, descriptions, archives and the messages for
 * misuse. The tests work inside a ScopedPool, and lists made with KTNewObject are either
 * autoreleased into it or released by hand. joined() turns a list into a short text so that order
 * can be compared in one line. The archive tests pass a list through a memory coder, or fill the
 * coder by hand, and look at the stored values as well as the decoded list. Misuse runs in a child
 * process, because it is expected to be fatal.
 */
#include "KTMemoryCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"

#include <gtest/gtest.h>

namespace {

// Five distinct members a to e for the tests that reorder.
struct Members {
    // Two Members hold strings that are equal in text but not identical, so identity searches must
    // use the pointers of the same instance.
    KTString* m[5] = {str("a"), str("b"), str("c"), str("d"), str("e")};
};

// Concatenates the members' text in list order and writes "-" for nil, so a, b, nil gives "ab-".
// The cast is unchecked, so the list may hold only strings and nil.
std::string joined(KTList* list)
{
    std::string out;
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* member = list->getObjectAtIndex(i);
        out += member ? static_cast<KTString*>(member)->getCString() : "-";
    }
    return out;
}
} // namespace

// A new list has no storage. The first member brings eight slots, the next seven fill them, and
// the ninth raises the capacity to exactly nine instead of doubling it.
TEST(KTList, CapacityStartsAtEightAndThenGrowsByOne)
{
    ScopedPool pool;
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    EXPECT_EQ(list->getCapacity(), 0);
    KTString* member = str("x");
    list->addObject(member);
    EXPECT_EQ(list->getCapacity(), 8);
    for (int i = 1; i < 8; ++i)
        list->addObject(member);
    EXPECT_EQ(list->getCapacity(), 8);
    list->addObject(member);
    EXPECT_EQ(list->getCapacity(), 9);

    KTList* other = KTNewObject<KTList>();
    other->autorelease();
    // Requests of zero or less leave the capacity at 0, while a request for 3 is raised to the
    // minimum of eight.
    other->setCapacity(0);
    other->setCapacity(-5);
    EXPECT_EQ(other->getCapacity(), 0);
    other->setCapacity(3);
    EXPECT_EQ(other->getCapacity(), 8);
}

// The list takes a reference for each slot, not for each distinct object: one string added 10000
// times is retained 10000 times, and the end of the list must give them all back.
TEST(KTList, ManyAppendsKeepOrderAndReferences)
{
    ScopedPool pool;
    KTString* member = str("m");
    int count = member->getRetainCount();
    KTList* list = KTNewObject<KTList>();
    for (int i = 0; i < 10000; ++i)
        list->addObject(member);
    // Growth by single slots ends exactly at the member count, with no spare room.
    EXPECT_EQ(list->getCapacity(), 10000);
    EXPECT_EQ(member->getRetainCount(), count + 10000);
    list->release();
    EXPECT_EQ(member->getRetainCount(), count);
}

// A nil argument gives -1 even though nil is stored at index 0. The last check repeats this with
// hashing on, since both ways of searching must agree.
TEST(KTList, SearchesNeverFindNil)
{
    ScopedPool pool;
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    list->setAllowsNullObjects(true);
    list->addObject(nullptr);
    list->addObject(str("a"));
    EXPECT_EQ(list->getIndexOfObject(nullptr), -1);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(nullptr), -1);
    list->setHashingEnabled(true);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(nullptr), -1);
}

// stored and twin have the same text but are two objects. Searches by equality match twin at index
// 1, while searches by identity compare pointers and give -1.
TEST(KTList, IdentityAndEqualitySearches)
{
    ScopedPool pool;
    KTString* stored = str("same");
    KTString* twin = str("same");
    KTList* list = KTList::createWithObjects(str("other"), stored, nullptr);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(stored), 1);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(twin), -1);
    EXPECT_EQ(list->getIndexOfObject(twin), 1);
    EXPECT_TRUE(list->doesContain(twin));
    EXPECT_TRUE(list->containsObjects(KTList::createWithObjects(twin, nullptr)));
    EXPECT_FALSE(list->containsObjectsIdenticalTo(KTList::createWithObjects(twin, nullptr)));
    // A nil list and an empty one count as contained, since they name no member that could be
    // missing.
    EXPECT_TRUE(list->containsObjects(nullptr));
    EXPECT_TRUE(list->containsObjects(KTList::getEmptyList()));
}

TEST(KTList, SetObjectAtIndexAutoreleasesTheOldMember)
{
    ScopedPool outer;
    KTString* old = KTNewObject<KTString>();
    old->appendCString("old");
    KTList* list = KTNewObject<KTList>();
    // After the test drops its own reference, the list holds the only one, so count is 1 from here
    // on.
    list->addObject(old);
    old->release();
    int count = old->getRetainCount();
    // Storing a member over itself must leave its count unchanged. As the list has the only
    // reference, releasing the old member before retaining the new one would destroy the string.
    list->setObjectAtIndex(old, 0);
    EXPECT_EQ(old->getRetainCount(), count);
    {
        ScopedPool inner;
        list->setObjectAtIndex(str("new"), 0);
        EXPECT_EQ(old->getRetainCount(), 1); // still alive in the inner pool
        // The list's former reference now belongs to the inner pool, which drops it at the closing
        // brace. This retain raises the count to 2, so that one reference is left to check
        // afterwards.
        old->retain();
    }
    EXPECT_EQ(old->getRetainCount(), 1);
    old->release();
    list->release();
}

// Up to four members stay on one line. With the fifth, the text breaks after each comma and
// indents the next member by two spaces.
TEST(KTList, DescriptionsBreakLinesAfterFourMembers)
{
    ScopedPool pool;
    Members m;
    KTList* four = KTList::createWithObjects(m.m[0], m.m[1], m.m[2], m.m[3], nullptr);
    EXPECT_STREQ(four->getObjectDescription()->getCString(), "(a, b, c, d)");
    four->addObject(m.m[4]);
    EXPECT_STREQ(four->getObjectDescription()->getCString(), "(a,\n  b,\n  c,\n  d,\n  e)");
    EXPECT_STREQ(KTList::getEmptyList()->getObjectDescription()->getCString(), "()");
    std::string flat = KTList::createWithObjects(m.m[0], nullptr)->getFlatObjectDescription()->getCString();
    // rfind() with position 0 can match only at the very start, so this is a test for a prefix.
    // The part between prefix and end is not fixed and is left unchecked; the end shows the count,
    // here 1.
    EXPECT_EQ(flat.rfind("KTList (0X", 0), 0u);
    EXPECT_EQ(flat.substr(flat.size() - 4), ")(1)");
    // A member that is no live object, nil included, is written as such.
    KTList* withNil = KTList::createWithObjects(m.m[0], nullptr);
    withNil->setAllowsNullObjects(true);
    withNil->addObject(nullptr);
    EXPECT_STREQ(withNil->getObjectDescription()->getCString(), "(a, NotAnObject)");
}

// Each edit moves, adds or removes members while hashing is on, and the identity search must then
// answer with the new positions. The notes beside the calls show the list after each step.
TEST(KTList, HashIndexFollowsEveryChange)
{
    ScopedPool pool;
    Members m;
    KTList* list = KTList::createWithObjects(m.m[0], m.m[1], m.m[2], nullptr);
    list->setHashingEnabled(true);
    list->insertObjectAtIndex(m.m[3], 0);        // d a b c
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[2]), 3);
    list->removeObjectAtIndex(1);                 // d b c
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[0]), -1);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[1]), 1);
    // A stale index would have removed the member now at the old place.
    list->removeObjectIdenticalTo(m.m[2]);       // d b
    EXPECT_EQ(joined(list), "db");
    list->setObjectAtIndex(m.m[4], 0);            // e b
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[3]), -1);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[4]), 0);
    list->addObject(m.m[1]);                      // e b b: the first one counts
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[1]), 1);
    // Removing the first b moves the second from 2 down to 1, so the answer stays 1. An index that
    // simply forgot b along with the removed slot would give -1.
    list->removeObjectAtIndex(1);
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[1]), 1);
    list->insertObjectsAtIndex(KTList::createWithObjects(m.m[0], m.m[2], nullptr), 0); // a c e b
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[1]), 3);
    // Sorting changes positions without adding or removing a member, so the index must follow here
    // too: e moves from 2 to 3.
    list->sortByFunction([](KTObject* a, KTObject* b, void*) { return a->compareTo(b); }, nullptr);
    EXPECT_EQ(joined(list), "abce");
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[4]), 3);
    // The index has to be emptied with the list, or a would still be found. The member added next
    // starts again at 0.
    list->removeAllObjects();
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[0]), -1);
    list->addObjectsFromList(KTList::createWithObjects(m.m[3], nullptr));
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[3]), 0);
    list->setHashingEnabled(false);
    EXPECT_FALSE(list->isHashingEnabled());
    EXPECT_EQ(list->getIndexOfObjectIdenticalTo(m.m[3]), 0);
}

// Applies the same edits to a hashed and a plain list and takes the plain one's search as the
// reference. As there are only 20 strings, duplicates are frequent, which also tests that the
// first position counts.
TEST(KTList, HashIndexAgreesWithLinearSearchAfterRandomChanges)
{
    ScopedPool pool;
    std::vector<KTString*> pool_(20);
    for (int i = 0; i < 20; ++i)
        pool_[size_t(i)] = KTString::createWithCString(std::to_string(i).c_str());
    KTList* hashed = KTNewObject<KTList>();
    hashed->autorelease();
    hashed->setHashingEnabled(true);
    KTList* plain = KTNewObject<KTList>();
    plain->autorelease();
    unsigned seed = 12345;
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    // The shift drops the lowest bits, which have short periods in a generator of this kind.
    auto next = [&seed](unsigned n) { seed = seed * 1103515245u + 12345u; return (seed >> 8) % n; };
    for (int step = 0; step < 2000; ++step) {
        KTString* member = pool_[next(20)];
        unsigned action = next(4);
        // Two of the four actions insert, so the lists tend to grow. An empty list takes this
        // branch as well, which keeps next() in the other two from dividing by zero.
        if (action < 2 || plain->getCount() == 0) {
            // The extra 1 admits the index equal to the count, which appends.
            int at = int(next(unsigned(plain->getCount()) + 1));
            hashed->insertObjectAtIndex(member, at);
            plain->insertObjectAtIndex(member, at);
        } else if (action == 2) {
            int at = int(next(unsigned(plain->getCount())));
            hashed->removeObjectAtIndex(at);
            plain->removeObjectAtIndex(at);
        } else {
            int at = int(next(unsigned(plain->getCount())));
            hashed->setObjectAtIndex(member, at);
            plain->setObjectAtIndex(member, at);
        }
        // Probes all 20 strings, also those not in the lists at the moment. The assertion ends the
        // test at the first difference, because later steps would build on the same wrong index.
        for (KTString* probe : pool_)
            ASSERT_EQ(hashed->getIndexOfObjectIdenticalTo(probe), plain->getIndexOfObjectIdenticalTo(probe)) << "step " << step;
    }
}

// Source and target are the same list, so the members to copy must be settled before the first is
// added; a loop up to the growing count would never end.
TEST(KTList, AddingAListToItselfAddsOneCopy)
{
    ScopedPool pool;
    Members m;
    KTList* list = KTList::createWithObjects(m.m[0], m.m[1], nullptr);
    list->addObjectsFromList(list);
    EXPECT_EQ(joined(list), "abab");
    // Inserting abab at 1 gives a, abab, bab. The source must be read as it was before the
    // insertion, although its own members are being shifted.
    list->insertObjectsAtIndex(list, 1);
    EXPECT_EQ(joined(list), "aababbab");
    // Clearing the target first would empty the source too. All eight members must survive, and
    // the following call adds none because each is already present.
    list->setObjects(list);
    EXPECT_EQ(list->getCount(), 8);
    list->addObjectsFromListIfAbsent(list);
    EXPECT_EQ(list->getCount(), 8);
}

TEST(KTList, BulkOperations)
{
    ScopedPool pool;
    Members m;
    KTList* list = KTList::createWithObjects(m.m[0], m.m[1], nullptr);
    // The new "b" is another object than the stored one but equal to it, so only c is added.
    list->addObjectsFromListIfAbsent(KTList::createWithObjects(str("b"), m.m[2], nullptr));
    EXPECT_EQ(joined(list), "abc");
    list->insertObjectsAtIndex(KTList::createWithObjects(m.m[3], m.m[4], nullptr), 1);
    EXPECT_EQ(joined(list), "adebc");
    list->setObjects(KTList::createWithObjects(m.m[2], nullptr));
    EXPECT_EQ(joined(list), "c");
    // This form matches by equality, so a new "c" finds the stored one. The identity form below
    // needs the stored pointer itself, and it replaces both occurrences: aa becomes bb.
    list->replaceObjectWithObject(str("c"), m.m[0]);
    EXPECT_EQ(joined(list), "a");
    list->addObject(m.m[0]);
    list->replaceObjectIdenticalToWithObject(m.m[0], m.m[1]);
    EXPECT_EQ(joined(list), "bb");
    list->addObjectIfAbsent(str("b"));
    EXPECT_EQ(list->getCount(), 2);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { list->replaceObjectWithObject(nullptr, m.m[0]); })), "oldObject");
}

TEST(KTList, CreateWithObjectsSkipsDeadArguments)
{
    ScopedPool pool;
    LogCapture log;
    KTString* dead = KTNewObject<KTString>();
    // Marks the string as released while its memory is still valid, so that it can stand for a
    // dead object. The state must be set back before the real release below.
    dead->_setStateWord(KTObject::kStateReleased);
    KTList* list = KTList::createWithObjects(str("a"), dead, str("b"), nullptr);
    // Only nullptr ends the arguments. The dead one in the middle is left out, and the "b" after
    // it is still added.
    EXPECT_EQ(list->getCount(), 2);
    dead->_setStateWord(KTObject::kStateCounted);
    dead->release();
    EXPECT_EQ(KTList::createWithObjects(nullptr)->getCount(), 0);
    // The static form gives the caller a reference of its own, so the test has to release the list
    // itself.
    KTList* owned = KTList::createStaticWithObjects(str("x"), nullptr);
    EXPECT_EQ(owned->getRetainCount(), 1);
    owned->release();
}

// Count, order and members must all agree, and members are compared by equality, as each str()
// makes a new string. Nil and an object of another class are simply unequal, not an error.
TEST(KTList, EqualityComparesMembersInOrder)
{
    ScopedPool pool;
    KTList* a = KTList::createWithObjects(str("x"), str("y"), nullptr);
    EXPECT_TRUE(a->isEqualTo(KTList::createWithObjects(str("x"), str("y"), nullptr)));
    EXPECT_FALSE(a->isEqualTo(KTList::createWithObjects(str("y"), str("x"), nullptr)));
    EXPECT_FALSE(a->isEqualTo(KTList::createWithObjects(str("x"), nullptr)));
    EXPECT_FALSE(a->isEqualTo(nullptr));
    EXPECT_FALSE(a->isEqualTo(str("x")));
}

// Key-value coding and invocations by name reach a list's count and members.
TEST(KTList, CountAndMembersAnswerByName)
{
    ScopedPool pool;
    Members x;
    KTList* list = KTList::createWithObjects(x.m[0], x.m[1], x.m[2], nullptr);
    auto* count = dynamic_cast<KTNumber*>(list->getValueForKey(KTSTR("count")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getIntValue(), 3);

    // The type string names the result first and then the parameters: "i" gives an int and takes
    // nothing, "@i" gives an object and takes an int. The values after it begin with a placeholder
    // for the result, here 0; with "v", as used below, there is none.
    KTMethodInvocation* counting = KTMethodInvocation::createWithParameters(list, "getCount", "i", 0);
    EXPECT_EQ(counting->invoke(), 3);

    int index = 1;
    KTMethodInvocation* member = KTMethodInvocation::createWithParameters(list, "getObjectAtIndex", "@i", (KTObject*)nullptr, index);
    // invoke() answers with an integer wide enough for a pointer, so the member is compared
    // through intptr_t. getReturnValue() writes the same result into a typed variable.
    EXPECT_EQ(member->invoke(), intptr_t(x.m[1]));
    KTObject* result = nullptr;
    member->getReturnValue(&result);
    EXPECT_EQ(result, x.m[1]);
    // A call without a place for the result still answers the member.
    KTMethodInvocation* unplaced = KTMethodInvocation::createWithParameters(list, "getObjectAtIndex", "vi", index);
    EXPECT_EQ(unplaced->invoke(), intptr_t(x.m[1]));

    EXPECT_FALSE(list->respondsToSelector("getCount"));
}

TEST(KTListDeathTest, MisuseEndsTheProcessWithItsMessage)
{
    // The child exits with 7 if the log holds the message and with 8 if not, and only 7 passes.
    // KTDisableExit() must come before body(), so that control returns after the fatal message and
    // the log can still be searched.
    auto expectFatal = [](auto body, const std::string& message) {
        EXPECT_EXIT(
            {
                ScopedPool pool;
                LogCapture log;
                KTDisableExit();
                body();
                std::exit(log.contains(message) ? 7 : 8);
            },
            ::testing::ExitedWithCode(7), "")
            << message;
    };
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->getObjectAtIndex(1); },
        "KTList::getObjectAtIndex(): Index 1 out of range of (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->removeObjectAtIndex(-1); },
        "KTList::removeObjectAtIndex(): Index -1 out of range of (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->setObjectAtIndex(str("b"), 1); },
        "KTList::setObjectAtIndex(): Index 1 out of range of (a).");
    // Inserting at 1, the end of this list, would be allowed, so 2 is the first index out of
    // range. Replacing, as above, already fails at 1.
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->insertObjectAtIndex(str("b"), 2); },
        "KTList::insertObjectAtIndex(): Index 2 out of range of (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->addObject(nullptr); },
        "KTList::addObject(): Cannot add nil object to (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->insertObjectAtIndex(nullptr, 0); },
        "KTList::insertObjectAtIndex(): Cannot insert nil object into (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->addObjectIfAbsent(nullptr); },
        "KTList::addObjectIfAbsent(): Cannot add nil object into (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->removeObject(nullptr); },
        "KTList::removeObject(): Cannot remove nil object from (a).");
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->removeObject(str("b")); },
        "KTList::removeObject(): Object b not in list (a).");
    // The list holds an equal "a", but this one is another object. Removal by identity therefore
    // fails although both texts in the message look the same.
    expectFatal([] { KTList::createWithObjects(str("a"), nullptr)->removeObjectIdenticalTo(str("a")); },
        "KTList::removeObjectIdenticalTo(): Object a not in list (a).");
}

//==============================================================================
// Archives

TEST(KTListArchive, SerialLayoutCarriesTheFlags)
{
    ScopedPool pool;
    KTList* list = KTList::createWithObjects(str("a"), str("b"), nullptr);
    list->setAllowsNullObjects(true);
    list->addObject(nullptr);
    KTMemoryCoder* coder = KTNewMemoryCoder();
    list->encodeWithCoder(coder);
    EXPECT_EQ(coder->versions["KTList"], 3);
    // Two flags, the count and three members make six values. The second flag is true because nil
    // is allowed, and the members stand at 3 to 5, so the last value is the nil.
    ASSERT_EQ(coder->values.size(), 6u);
    EXPECT_EQ(std::get<bool>(coder->values[0]), false);
    EXPECT_EQ(std::get<bool>(coder->values[1]), true);
    EXPECT_EQ(std::get<int64_t>(coder->values[2]), 3);
    EXPECT_EQ(std::get<KTObject*>(coder->values[5]), nullptr);

    KTList* decoded = KTNewObject<KTList>();
    decoded->initWithCoder(coder);
    EXPECT_TRUE(decoded->allowsNullObjects());
    EXPECT_EQ(joined(decoded), "ab-");
    decoded->release();
    coder->release();
}

// Fills the coder by hand with the version 1 layout, which has only the count and the members.
// Without stored flags, decoding must choose the defaults: retain the members and refuse nil.
TEST(KTListArchive, VersionOneReadsARetainingListThatRefusesNil)
{
    ScopedPool pool;
    KTString* member = str("m");
    KTMemoryCoder* coder = KTNewMemoryCoder();
    coder->versions["KTList"] = 1;
    coder->values = {int64_t(1), member};
    // Read after the coder has received the member, so the increase of one below comes from the
    // decoded list alone.
    int count = member->getRetainCount();
    KTList* decoded = KTNewObject<KTList>();
    decoded->initWithCoder(coder);
    EXPECT_FALSE(decoded->isRetainCountingDisabled());
    EXPECT_FALSE(decoded->allowsNullObjects());
    EXPECT_EQ(member->getRetainCount(), count + 1);
    decoded->release();
    coder->release();
}

TEST(KTListArchive, KeyedLayoutUsesIndexKeys)
{
    ScopedPool pool;
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    for (int i = 0; i < 15; ++i)
        list->addObject(KTString::createWithCString(std::to_string(i).c_str()));
    KTMemoryCoder* coder = KTNewMemoryCoder(true);
    list->encodeWithCoder(coder);
    EXPECT_EQ(std::get<int64_t>(coder->keyed["count"]), 15);
    EXPECT_EQ(std::get<KTObject*>(coder->keyed["14"]), list->getObjectAtIndex(14));
    // Each member is keyed by its index in decimal, so 15 members reach two-digit keys such as
    // "14". With the count they make 16 entries, which leaves no entry for flags that have their
    // default value.
    EXPECT_EQ(coder->keyed.size(), 16u);
    KTList* decoded = KTNewObject<KTList>();
    decoded->initWithCoder(coder);
    EXPECT_TRUE(decoded->isEqualTo(list));
    decoded->release();
    coder->release();
}

// The list contains itself and also a dictionary that contains the list, so a description that
// followed each member would never end. The inner occurrence must appear in its flat form instead.
TEST(KTListDescription, AContainerHoldingItselfIsDescribedOnce)
{
    ScopedPool pool;
    KTList* list = KTNewObject<KTList>();
    KTDictionary* dictionary = KTNewObject<KTDictionary>();
    list->addObject(KTSTR("a"));
    list->addObject(list);
    dictionary->setObjectForKey(list, KTSTR("list"));
    list->addObject(dictionary);
    std::string text = list->getObjectDescription()->getCString();
    EXPECT_NE(text.find(list->getFlatObjectDescription()->getCString()), std::string::npos);
    EXPECT_NE(dictionary->getObjectDescription(), nullptr);
    // Break the cycles before releasing.
    list->removeAllObjects();
    dictionary->release();
    list->release();
}
