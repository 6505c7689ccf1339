// Binary object archives: exact bytes, numbering and identity, versions and
// renamed classes, progress notifications, and the reader's refusal of
// damaged or unexpected archives.
#include "KTArchiveTestObjects.h"
#include "KTFileTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using Bytes = std::vector<unsigned char>;

// Typed-stream items, spelled out for fixtures.
void putInt(Bytes& b, int32_t v)
{
    // An Int item takes five bytes: the tag, then the value with its high byte first, so 5 becomes
    // 'i' 0 0 0 5. The offset sums in the tests below rely on that size.
    b.push_back('i');
    // Going through uint32_t turns the shift of a negative value into plain bit movement: -1 comes
    // out as four bytes of 0xFF.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((unsigned char)(uint32_t(v) >> shift));
}
void putString(Bytes& b, const std::string& s)
{
    // The length is itself an Int item and no terminator follows the characters, so "ArchiveLeaf"
    // takes 1 + 5 + 11 = 17 bytes.
    b.push_back('*');
    putInt(b, int32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// The data outlives the archiver that made it and callers do not release it; the fixture's pool
// must still be open while they use it.
KTData* archive(KTObject* root)
{
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    KTData* data = archiver->getDataForRootObject(root);
    archiver->release();
    return data;
}

// Returns the decoded root, which outlives the reader and is not released by callers, or null when
// the read is refused. A null allow-list leaves the classes unrestricted. Some damage raises a
// KTException through this helper instead, as the KTData length test shows.
KTObject* unarchive(KTData* data, KTList* allowed = nullptr)
{
    // Held by a reference, so that a read that raises does not leak the reader.
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    unarchiver->setAllowedClassnames(allowed);
    return unarchiver->getRootObjectForData(data);
}

// Fixture for the tests that archive in memory. The journal and the version are static members of
// ArchiveNode, so without the reset one test's values would reach the next; the class version
// test, for one, leaves the version at 4.
class ArchiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ArchiveNode::journal.clear();
        ArchiveNode::version = 0;
        ArchiveNode::getClassDescriptionOfClass()->setVersion(0);
        ArchiveLeaf::getClassDescriptionOfClass();
    }
    // As a member, the pool exists before SetUp() and goes after the test body, so decoded objects
    // stay alive through the last expectation.
    ScopedPool pool;
};

TEST_F(ArchiverTest, RootWithoutReferencesHasTheDocumentedBytes)
{
    ArchiveLeaf* leaf = ArchiveLeaf::make('x');
    Bytes expected;
    // The archive opens with an Int 1 and the number of classes. Then comes an entry for the one
    // class: its number 1, its version 0 and its name.
    putInt(expected, 1);
    putInt(expected, 1);
    putInt(expected, 1);
    putInt(expected, 0);
    putString(expected, "ArchiveLeaf");
    // The object table holds the object count and one class number per object. The leaf's own data
    // follows, a two-byte 'c' item, which makes 20 + 17 + 10 + 2 = 49 bytes in all.
    putInt(expected, 1);
    putInt(expected, 1);
    expected.push_back('c');
    expected.push_back('x');
    EXPECT_EQ(bytesOf(archive(leaf)), expected);
    leaf->release();
}

TEST_F(ArchiverTest, BooleansAreYAndNAndOnlyYReadsTrue)
{
    ArchiveNode* node = ArchiveNode::make(7);
    node->flag = true;
    Bytes bytes = bytesOf(archive(node));
    // The bool follows the label's Int item at the end of the tables.
    const size_t boolAt = bytes.size() - (2 + 6 + 16 + 3 * 5);
    // Counted back from the end, the sum covers the bool item (2), the head of the rect's block,
    // 'b' plus an Int length (6), four floats (16) and three references of 5 bytes, 39 in total.
    // This check stops the test if the layout has moved, before the patching below hits a wrong
    // byte.
    ASSERT_EQ(bytes[boolAt], 'c');
    EXPECT_EQ(bytes[boolAt + 1], 'Y');
    node->flag = false;
    // The same index serves again because both values of the flag take one byte, so the archive
    // keeps its length.
    EXPECT_EQ(bytesOf(archive(node))[boolAt + 1], 'N');

    // The stored byte is overwritten in place. 'y' and '1' look like true values but must read as
    // false: the reader compares with 'Y' and nothing else.
    for (auto [stored, expected] : {std::pair{'Y', true}, {'N', false}, {'y', false}, {'1', false}}) {
        bytes[boolAt + 1] = (unsigned char)stored;
        auto* decoded = static_cast<ArchiveNode*>(unarchive(dataOf(bytes)));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->flag, expected) << stored;
    }
    node->release();
}

TEST_F(ArchiverTest, ImmutableObjectsAreNumberedRightAfterTheRoot)
{
    // R encodes S1 then A; A encodes S2 then B: R 1, S2 2, S1 3, A 4, B 5.
    ArchiveNode* r = ArchiveNode::make(1);
    // The labels 1, 4 and 5 equal the object numbers the nodes are expected to get, which lets the
    // journal below be read as a list of numbers. The leaf tags follow the order of the names s1
    // and s2 instead.
    ArchiveNode* a = ArchiveNode::make(4);
    ArchiveNode* b = ArchiveNode::make(5);
    ArchiveLeaf* s1 = ArchiveLeaf::make('1');
    ArchiveLeaf* s2 = ArchiveLeaf::make('2');
    r->setFirst(s1);
    r->setSecond(a);
    a->setFirst(s2);
    a->setSecond(b);

    KTData* data = archive(r);
    ASSERT_NE(data, nullptr);
    Bytes bytes = bytesOf(data);
    // Object table: N = 5, then the class numbers (node 1 or leaf 2... in the
    // order the classes were met: R's class first).
    Bytes table;
    // S2 is met after S1 yet gets the lower number, because a newly met leaf goes directly behind
    // the root and pushes earlier ones back. By number the classes are node, leaf, leaf, node,
    // node, hence 1, 2, 2, 1, 1.
    putInt(table, 5);
    for (int c : {1, 2, 2, 1, 1})
        putInt(table, c);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), table.begin(), table.end()), bytes.end());

    auto* decoded = static_cast<ArchiveNode*>(unarchive(data));
    ASSERT_NE(decoded, nullptr);
    // The journal has one entry per object, in number order: "leaf 2" before "leaf 1" confirms the
    // numbering from the reading side.
    EXPECT_EQ(ArchiveNode::journal, (std::vector<std::string>{"node 1", "leaf 2", "leaf 1", "node 4", "node 5"}));
    auto* decodedA = static_cast<ArchiveNode*>(decoded->second);
    // The numbering must not disturb the links: R still gets the leaf tagged '1' although it was
    // numbered after the one tagged '2'.
    EXPECT_EQ(static_cast<ArchiveLeaf*>(decoded->first)->tag, '1');
    EXPECT_EQ(static_cast<ArchiveLeaf*>(decodedA->first)->tag, '2');
    EXPECT_EQ(static_cast<ArchiveNode*>(decodedA->second)->label, 5);
    for (KTObject* o : std::initializer_list<KTObject*>{r, a, b, s1, s2})
        o->release();
}

TEST_F(ArchiverTest, SharedObjectsAndCyclesKeepTheirIdentity)
{
    ArchiveNode* root = ArchiveNode::make(1);
    ArchiveNode* shared = ArchiveNode::make(2);
    // Both links name one object, so the archive has to store two references to the same number
    // rather than two copies.
    root->setFirst(shared);
    root->setSecond(shared);
    shared->setFirst(root); // cycle back to the root
    // Unlike setFirst(), this plain assignment takes no reference, so the object does not keep
    // itself alive. It still has to decode to the new copy of the node, not to the original.
    shared->weak = shared;
    // These values have exact float representations, which is why the expectations below can
    // compare with EXPECT_EQ instead of a tolerance.
    root->frame = _KTRect{1.5f, -2.0f, 300.0f, 0.25f};

    KTData* data = archive(root);
    auto* decoded = static_cast<ArchiveNode*>(unarchive(data));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(ArchiveNode::journal.size(), 2u) << "the shared object is archived once";
    ASSERT_NE(decoded->first, nullptr);
    EXPECT_EQ(decoded->first, decoded->second);
    auto* decodedShared = static_cast<ArchiveNode*>(decoded->first);
    EXPECT_EQ(decodedShared->first, decoded);
    EXPECT_EQ(decodedShared->weak, decodedShared);
    EXPECT_EQ(decoded->frame.x, 1.5f);
    EXPECT_EQ(decoded->frame.y, -2.0f);
    EXPECT_EQ(decoded->frame.width, 300.0f);
    EXPECT_EQ(decoded->frame.height, 0.25f);
    // Root and shared hold each other, in the decoded graph as in the original one. Clearing the
    // links of one side is enough to open the ring; without it the releases would leave both nodes
    // alive.
    decodedShared->clearLinks();
    shared->clearLinks();
    root->release();
    shared->release();
}

TEST_F(ArchiverTest, FailedReadFreesObjectsThatReferToEachOther)
{
    ArchiveNode* root = ArchiveNode::make(1);
    ArchiveNode* shared = ArchiveNode::make(2);
    root->setFirst(shared);
    shared->setFirst(root);
    const Bytes whole = bytesOf(archive(root));
    // The two originals are alive here and are part of the count, so any surplus after a failed
    // read comes from nodes the read made.
    const int before = ArchiveNode::live;
    // Cut inside the last object: both nodes are made and linked, then the
    // read fails.
    for (size_t cut : {size_t(1), size_t(7)}) {
        {
            // The count is taken after this scope has closed, because objects still waiting in the
            // pool would otherwise be mistaken for leaked ones.
            ScopedPool inner;
            LogCapture quiet;
            // The last node ends with three references of 5 bytes. Cutting 1 byte damages the last
            // of them and cutting 7 reaches 2 bytes into the one before; the first, 15 to 11 bytes
            // from the end, stays whole, so the link back to the root has been read by then.
            EXPECT_EQ(unarchive(dataOf(Bytes(whole.begin(), whole.end() - long(cut)))), nullptr);
        }
        EXPECT_EQ(ArchiveNode::live, before) << "cut " << cut;
    }
    shared->clearLinks();
    root->release();
    shared->release();
}

TEST_F(ArchiverTest, ARaiseWhileAFailedReadLetsGoEndsOnlyThatObjectsCleanUp)
{
    ArchiveNode* root = ArchiveNode::make(1);
    ArchiveNode* shared = ArchiveNode::make(2);
    root->setFirst(shared);
    shared->setFirst(root);
    const Bytes whole = bytesOf(archive(root));
    const int before = ArchiveNode::live;
    {
        ScopedPool inner;
        LogCapture quiet;
        // Selects the node labelled 2, the one cut short by the missing byte. The member is back
        // at 0 once the raise has happened, which is how the test knows that the clean-up really
        // took that path.
        ArchiveNode::raisesWhenLettingGo = 2;
        EXPECT_EQ(unarchive(dataOf(Bytes(whole.begin(), whole.end() - 1))), nullptr);
        EXPECT_EQ(ArchiveNode::raisesWhenLettingGo, 0) << "the half-read node raised";
    }
    // The raising node kept its link; the root let go of it, so both are freed
    // once the read's tables go.
    EXPECT_EQ(ArchiveNode::live, before);
    // Repeated in case the expectation above failed: the member is static, SetUp() does not reset
    // it, and a value left at 2 would make a node raise in the clean-up below or in a later test.
    ArchiveNode::raisesWhenLettingGo = 0;
    shared->clearLinks();
    root->release();
    shared->release();
}

TEST_F(ArchiverTest, CollectionsThatHoldThemselvesAreRefusedAndFreed)
{
    // A list that holds itself, and a dictionary that holds itself through a
    // list: each would outlive every outside reference. A node inside shows
    // whether the read's objects were freed.
    struct Case {
        // Names the case in failure messages; the root is borrowed and stays owned by the test
        // body.
        const char* what;
        KTObject* root;
    };
    KTList* selfList = KTNewObject<KTList>();
    // The adopted references keep the two nodes alive independently of the collections, so they
    // count the same before and after each read.
    KTRef<ArchiveNode> seven = KTRef<ArchiveNode>::adopt(ArchiveNode::make(7));
    selfList->addObject(seven.get());
    // The list now holds a reference to itself, so releasing it alone could not free it; it is
    // emptied first at the end of the test.
    selfList->addObject(selfList);
    KTDictionary* dictionary = KTNewObject<KTDictionary>();
    KTList* inner = KTNewObject<KTList>();
    KTRef<ArchiveNode> eight = KTRef<ArchiveNode>::adopt(ArchiveNode::make(8));
    // The ring has two steps: the list holds the dictionary, and the dictionary holds the list
    // under "inner". A check that looked just for direct self-membership would miss it.
    inner->addObject(dictionary);
    inner->addObject(eight.get());
    dictionary->setObjectForKey(inner, KTSTR("inner"));
    for (const Case& c : {Case{"list in itself", selfList}, Case{"dictionary in its own list", dictionary}}) {
        const Bytes bytes = bytesOf(archive(c.root));
        // Writing such a graph works. It is the reading side that refuses it, so an empty archive
        // here would make the null below prove nothing.
        ASSERT_FALSE(bytes.empty()) << c.what;
        const int before = ArchiveNode::live;
        {
            ScopedPool scope;
            LogCapture quiet;
            EXPECT_EQ(unarchive(dataOf(bytes)), nullptr) << c.what;
        }
        EXPECT_EQ(ArchiveNode::live, before) << c.what << ": the refused read's objects are freed";
    }
    // A list that holds another list twice is no cycle.
    KTList* shared = KTNewObject<KTList>();
    // The counterpart to the refusals: meeting an object a second time is not enough for a cycle,
    // so a check that rejected repeated members would fail here.
    KTList* twice = KTNewObject<KTList>();
    twice->addObject(shared);
    twice->addObject(shared);
    EXPECT_NE(unarchive(archive(twice)), nullptr);
    twice->release();
    shared->release();
    // Both rings are opened by emptying a collection before its last release. In the second one it
    // is enough to empty the dictionary, which drops its reference to the inner list.
    selfList->removeAllObjects();
    selfList->release();
    dictionary->removeAllObjects();
    inner->release();
    dictionary->release();
}

TEST_F(ArchiverTest, ReferenceToAnObjectOutsideTheArchiveDecodesAsNil)
{
    ArchiveNode* root = ArchiveNode::make(1);
    ArchiveNode* outside = ArchiveNode::make(2);
    // The weak link does not bring its target into the archive; setFirst() or setSecond() would
    // have. With no number to refer to, the link has to come back as nil.
    root->weak = outside;
    auto* decoded = static_cast<ArchiveNode*>(unarchive(archive(root)));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->weak, nullptr);
    root->release();
    outside->release();
}

TEST_F(ArchiverTest, GeometryIsStoredAsLittleEndianFloats)
{
    ArchiveNode* root = ArchiveNode::make(1);
    root->frame = _KTRect{1.0f, 0, 0, 0};
    Bytes bytes = bytesOf(archive(root));
    // The rect is one block item: 'b', an Int length of 16, then the floats. 1.0f is 0x3F800000
    // and appears low byte first as 00 00 80 3F, while the length in front of it has its high byte
    // first.
    const Bytes one = {'b', 'i', 0, 0, 0, 16, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), one.begin(), one.end()), bytes.end());
    root->release();
}

TEST_F(ArchiverTest, ClassVersionsAndRenamedClassesReachTheDecodingObjects)
{
    // The version has to be set before the archive is written, because it is stored in the class
    // table.
    ArchiveNode::version = 4;
    ArchiveNode* root = ArchiveNode::make(1);
    Bytes bytes = bytesOf(archive(root));
    Bytes entry;
    putInt(entry, 1);
    putInt(entry, 4);
    putString(entry, "ArchiveNode");
    // The entry starts at offset 10, after two Int items of 5 bytes, and is 5 + 5 + 17 = 27 bytes
    // long.
    ASSERT_EQ(Bytes(bytes.begin() + 10, bytes.begin() + 10 + long(entry.size())), entry);

    // Read back through a class that asks for versions while decoding.
    class VersionProbe : public KTUnarchiver {
    public:
        // -1 means "not asked yet" and cannot be confused with 0, the answer for a name that the
        // archive does not know.
        int seen = -1, absent = -1, oldName = -1;
        KTObject* decodeObject() override
        {
            // Asks once per read, on the first call. The versions are queried from inside
            // decodeObject() because that is when a decoding object would need them.
            if (seen < 0) {
                seen = getVersionForClassname(KTSTR("ArchiveNode"));
                absent = getVersionForClassname(KTSTR("NoSuchClass"));
                oldName = getVersionForClassname(KTSTR("FormerNode"));
            }
            return KTUnarchiver::decodeObject();
        }
    };
    // The probe has no KT_DECLARE_CLASS and is built in two steps: new, then _initNewObject(),
    // whose result is cast back to the probe.
    auto* probe = static_cast<VersionProbe*>((new VersionProbe)->_initNewObject());
    EXPECT_NE(probe->getRootObjectForData(dataOf(bytes)), nullptr);
    EXPECT_EQ(probe->seen, 4);
    EXPECT_EQ(probe->absent, 0);

    // An archive written under a former class name reads as the new class,
    // and answers versions under the new name only.
    Bytes renamed;
    putInt(renamed, 1);
    putInt(renamed, 1);
    putInt(renamed, 1);
    putInt(renamed, 4);
    putString(renamed, "FormerNode");
    // The rest of the archive is appended unchanged although the new name is one character
    // shorter. That works because the format stores lengths and numbers, not byte offsets.
    renamed.insert(renamed.end(), bytes.begin() + 10 + long(entry.size()), bytes.end());
    // Without a registered replacement the former name leads to no class, and the read answers
    // null.
    EXPECT_EQ(probe->getRootObjectForData(dataOf(renamed)), nullptr);
    probe->registerReplacementClassname(KTSTR("FormerNode"), KTSTR("ArchiveNode"));
    // Sets the probe to ask again; the 4 left over from the first read would otherwise satisfy the
    // expectation below by itself.
    probe->seen = -1;
    KTObject* decoded = probe->getRootObjectForData(dataOf(renamed));
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->isKindOfClassWithName(KTSTR("ArchiveNode")));
    EXPECT_EQ(probe->seen, 4);
    EXPECT_EQ(probe->oldName, 0);
    probe->release();
    root->release();
}

TEST_F(ArchiverTest, ProgressIsPostedEveryNOver100PlusOneObjects)
{
    // Observer that collects the "progress" value from each notification's user info, so the test
    // can check the number of posts as well as their first and last values.
    class Counter : public KTObject {
    public:
        std::vector<float> progress;
        void handleNotification(KTNotification* n) override
        {
            auto* value = static_cast<KTNumber*>(n->getUserInfo()->getObjectForKey(KTSTR("progress")));
            progress.push_back(value->getFloatValue());
        }
    };
    // The step is objects / 100 + 1 in integer division. For 250 objects it is 3, and posts at 0,
    // 3, ... 249 make 84. For 50 and for 1 it is 1, which gives one post per object.
    for (auto [objects, posts] : {std::pair{250, 84}, {50, 50}, {1, 1}}) {
        ArchiveNode* root = ArchiveNode::make(0);
        KTList* children = KTNewObject<KTList>();
        ArchiveNode* tail = root;
        // Starts at 1 because the root is already one of the objects. Each new node hangs on the
        // previous one.
        for (int i = 1; i < objects; ++i) {
            ArchiveNode* next = ArchiveNode::make(i);
            tail->setFirst(next);
            // The previous node's link keeps the new one alive, so the local pointer stays valid
            // as the next tail. Releasing the root later frees the whole chain.
            next->release();
            tail = next;
        }
        KTData* data = archive(root);
        auto* counter = static_cast<Counter*>((new Counter)->_initNewObject());
        // Registered after the archive has been written, so that the count covers the reading
        // alone.
        KTNotificationCenter::getDefaultCenter()->registerObserver(counter, KTSTR("KTCodingProgressNotification"), nullptr);
        KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
        unarchiver->setPostsProgressNotifications(true);
        EXPECT_NE(unarchiver->getRootObjectForData(data), nullptr);
        // The observer is taken out before its release; the centre should hold no interest in it
        // once the counter is gone.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter, nullptr, nullptr);
        EXPECT_EQ(int(counter->progress.size()), posts) << objects;
        ASSERT_FALSE(counter->progress.empty());
        // Progress is posted before the work it counts: the first value is 0 and the last stays
        // below 1, even for a single object.
        EXPECT_EQ(counter->progress.front(), 0.0f);
        EXPECT_LT(counter->progress.back(), 1.0f);
        unarchiver->release();
        counter->release();
        children->release();
        root->release();
    }
}

TEST_F(ArchiverTest, DamagedArchivesReadAsNil)
{
    ArchiveNode* root = ArchiveNode::make(1);
    root->setFirst(ArchiveLeaf::make('a'));
    // Drops the reference from make(), leaving the link as the leaf's owner.
    root->first->release();
    const Bytes good = bytesOf(archive(root));
    // Shows that the undamaged bytes are readable, so each null below is due to the damage.
    ASSERT_NE(unarchive(dataOf(good)), nullptr);

    // Offsets into the archive of `good`: the class table (two entries), then
    // N and the class numbers, then the root's label, bool, rect and first
    // reference.
    Bytes tables;
    putInt(tables, 1);
    putInt(tables, 2);
    putInt(tables, 1);
    putInt(tables, 0);
    putString(tables, "ArchiveNode");
    putInt(tables, 2);
    putInt(tables, 0);
    putString(tables, "ArchiveLeaf");
    // The offsets are derived from this spelled-out table, 64 bytes long, so it has to match the
    // real archive before they are used.
    ASSERT_EQ(Bytes(good.begin(), good.begin() + long(tables.size())), tables);
    const size_t objectTable = tables.size();
    // Behind the tables come N and two class numbers (15 bytes), the label (5), the bool (2) and
    // the rect block (22), which puts the first reference at 64 + 44 = 108.
    const size_t firstReference = objectTable + 15 + 5 + 2 + 22;

    // One Int item to overwrite: the offset is that of its tag, so the value bytes start one
    // further on.
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // The archive has two classes and two objects. Numbers start at 1, so 3 is the first one out
    // of range in either table, and a class number of 0 is out of range too.
    const Case cases[] = {
        {"class number 0", objectTable + 5, 0},
        {"class number beyond the table", objectTable + 5, 3},
        {"negative class number", objectTable + 10, -1},
        {"object number N + 1", firstReference, 3},
        {"negative object number", firstReference, -7},
        {"huge object count", objectTable, 0x7FFFFFFF},
        {"huge class count", 5, 0x7FFFFFFF},
        {"no objects", objectTable, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the damage to one field at a time.
        Bytes bad = good;
        for (int i = 0; i < 4; ++i)
            bad[c.offset + 1 + size_t(i)] = (unsigned char)(uint32_t(c.value) >> (24 - 8 * i));
        EXPECT_EQ(unarchive(dataOf(bad)), nullptr) << c.what;
    }
    // Every truncation fails cleanly.
    for (size_t length = 1; length < good.size(); ++length)
        EXPECT_EQ(unarchive(dataOf(Bytes(good.begin(), good.begin() + long(length)))), nullptr) << length;
    root->release();
}

// Lied references can tie decoded objects into any cycle: every list and node
// reachable from the root lets go of what it holds, so that all is freed.
void breakCycles(KTObject* root)
{
    // Doubles as the visited set and the list to clean up. The explicit stack lets the walk end on
    // any cycle, and a null root simply leaves the list empty.
    std::vector<KTObject*> seen;
    std::vector<KTObject*> pending{root};
    while (!pending.empty()) {
        KTObject* object = pending.back();
        pending.pop_back();
        if (!object || std::find(seen.begin(), seen.end(), object) != seen.end())
            continue;
        seen.push_back(object);
        if (object->isKindOfClassWithName(KTSTR("KTList"))) {
            auto* list = static_cast<KTList*>(object);
            for (int i = 0; i < list->getCount(); ++i)
                pending.push_back(list->getObjectAtIndex(i));
        } else if (object->isKindOfClassWithName(KTSTR("ArchiveNode"))) {
            // The weak link is not followed, since it holds no reference and needs no clearing.
            pending.push_back(static_cast<ArchiveNode*>(object)->first);
            pending.push_back(static_cast<ArchiveNode*>(object)->second);
        }
    }
    // Emptying one object may drop the last reference to another that is still to be visited in
    // the next loop. The extra reference keeps them all valid until the links are gone.
    for (KTObject* object : seen)
        object->retain();
    // Clearing is a separate pass after the walk, because a container emptied earlier could no
    // longer lead to its members.
    for (KTObject* object : seen) {
        if (object->isKindOfClassWithName(KTSTR("KTList")))
            static_cast<KTList*>(object)->removeAllObjects();
        else if (object->isKindOfClassWithName(KTSTR("ArchiveNode")))
            static_cast<ArchiveNode*>(object)->clearLinks();
    }
    for (KTObject* object : seen)
        object->release();
}

TEST_F(ArchiverTest, LyingIntegersAnywhereNeverEndTheProcess)
{
    // A list of a number and a node with a leaf: every Int item of its
    // archive is made to lie in turn (counts, class and object numbers,
    // versions); the read answers, whatever it answers.
    KTList* list = KTNewObject<KTList>();
    list->addObject(KTNumber::createWithIntValue(7));
    ArchiveNode* node = ArchiveNode::make(3);
    node->setFirst(ArchiveLeaf::make('q'));
    node->first->release();
    list->addObject(node);
    const Bytes good = bytesOf(archive(list));
    ASSERT_FALSE(good.empty());
    // The bound leaves room for the tag and four value bytes, so the overwriting stays inside the
    // buffer.
    for (size_t at = 0; at + 5 <= good.size(); ++at) {
        // Works on the byte value alone, so the 'i' inside a class name such as "ArchiveNode" is
        // hit as well, and its next four letters are overwritten.
        if (good[at] != 'i')
            continue;
        for (int32_t lie : {0, -1, 0x7FFFFFFF}) {
            Bytes bad = good;
            for (int i = 0; i < 4; ++i)
                bad[at + 1 + size_t(i)] = (unsigned char)(uint32_t(lie) >> (24 - 8 * i));
            // The result is deliberately not compared: a lie may leave a readable archive or not.
            // Passing means getting through the loop, with null accepted by breakCycles().
            breakCycles(unarchive(dataOf(bad)));
        }
    }
    node->release();
    list->release();
}

TEST_F(ArchiverTest, SixtyFourBitIntegersSurvive)
{
    // 5000000000 cut to 32 bits would read as 705032704, and 0xFFFFFFFF taken as a signed 32-bit
    // value would read as -1. The two limits cover the ends of the range.
    for (int64_t value : {int64_t(5000000000LL), int64_t(-5000000000LL), int64_t(INT64_MIN), int64_t(INT64_MAX), int64_t(0xFFFFFFFFLL)}) {
        auto* back = static_cast<KTNumber*>(unarchive(archive(KTNumber::createWithInt64Value(value))));
        ASSERT_NE(back, nullptr) << value;
        EXPECT_EQ(back->getInt64Value(), value);
    }
}

TEST_F(ArchiverTest, DataLongerThanItsBytesIsRefusedBeforeItIsAllocated)
{
    const Bytes good = bytesOf(archive(KTData::createWithBytes("ab", 2)));
    // The data's own length is the Int item right before its Bytes item.
    const Bytes lengthThenBlock = {'i', 0, 0, 0, 2, 'b'};
    auto at = std::search(good.begin(), good.end(), lengthThenBlock.begin(), lengthThenBlock.end());
    ASSERT_NE(at, good.end());
    // 3 is one more than the block holds and 1 is one less, so the two lengths have to agree
    // exactly.
    for (int32_t lie : {3, 1, 0x7FFFFFFF}) {
        Bytes bad = good;
        const size_t offset = size_t(at - good.begin()) + 1;
        for (int i = 0; i < 4; ++i)
            bad[offset + size_t(i)] = (unsigned char)(uint32_t(lie) >> (24 - 8 * i));
        KTObject* read = nullptr;
        // This damage raises instead of answering null. The assignment inside the lambda is then
        // never reached, and read keeps its initial null.
        KTException* raised = KTCatchException([&] { read = unarchive(dataOf(bad)); });
        EXPECT_EQ(read, nullptr) << lie;
        EXPECT_EQ(exceptionName(raised), "KTCodingException") << lie;
    }
}

TEST_F(ArchiverTest, ListsWithAMissingMemberFailTheRead)
{
    KTList* list = KTList::createWithObjects(KTSTR("a"), KTSTR("b"), KTSTR("c"), KTSTR("d"), KTSTR("e"), nullptr);
    const Bytes good = bytesOf(archive(list));
    ASSERT_NE(unarchive(dataOf(good)), nullptr);
    // The list's count, Int 5, made to promise one member more than follows:
    // the read fails instead of answering a list of five.
    const Bytes count = {'i', 0, 0, 0, 5};
    auto at = std::search(good.begin(), good.end(), count.begin(), count.end());
    ASSERT_NE(at, good.end());
    Bytes bad = good;
    // Offset 4 is the low byte of the Int, so the count turns from 5 into 6.
    bad[size_t(at - good.begin()) + 4] = 6;
    LogCapture log;
    EXPECT_EQ(unarchive(dataOf(bad)), nullptr);
    auto lines = log.lines();
    // rfind() with position 0 tests for a prefix. The message shows how the read failed: the sixth
    // member came back as nil and this list does not accept nil.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("KTList::addObject(): Cannot add nil object to KTList", 0) == 0; }));
}

// A list that may hold nil reads a missing member as nil: its count may name
// no more members than the rest of the archive can hold, or the read would go
// on past the end for every one it names.
TEST_F(ArchiverTest, ListCountsBeyondWhatTheArchiveHoldsFailTheReadAtOnce)
{
    KTRef<KTList> list = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Has to come before the nil is added, since a list refuses nil by default.
    list->setAllowsNullObjects(true);
    list->addObject(nullptr);
    list->addObject(KTSTR("a"));
    const Bytes good = bytesOf(archive(list.get()));
    auto* read = KTCast<KTList>(unarchive(dataOf(good)));
    ASSERT_NE(read, nullptr);
    // The nil member keeps its place and counts as a member.
    EXPECT_EQ(read->getCount(), 2);
    // The list's count, Int 2, followed by its members' numbers.
    const Bytes count = {'i', 0, 0, 0, 2, 'i', 0, 0, 0, 0};
    auto at = std::search(good.begin(), good.end(), count.begin(), count.end());
    ASSERT_NE(at, good.end());
    // One member more than the rest of the archive after the count could
    // hold, and counts of a file that claims millions.
    const int32_t room = int32_t((good.end() - at - 5) / 5);
    for (int32_t lie : {room + 1, 134217728, 0x7FFFFFFF}) {
        Bytes bad = good;
        for (int i = 0; i < 4; ++i)
            bad[size_t(at - good.begin()) + 1 + size_t(i)] = (unsigned char)(uint32_t(lie) >> (24 - 8 * i));
        LogCapture log;
        // A reader of its own instead of unarchive(), because the reason has to be asked from it
        // after the read.
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        EXPECT_EQ(unarchiver->getRootObjectForData(dataOf(bad)), nullptr) << lie;
        EXPECT_EQ(textOf(unarchiver->getReasonString()), "KTList::initWithCoder(): damaged archive, more members than it holds.") << lie;
    }
}

TEST_F(ArchiverTest, OnlyRegisteredAndAllowedClassesAreCreated)
{
    ArchiveNode* root = ArchiveNode::make(1);
    root->setFirst(ArchiveLeaf::make('a'));
    root->first->release();
    Bytes good = bytesOf(archive(root));
    // One refused read: the name written over the leaf's, the allow-list in force and the message
    // expected in the log.
    struct Case {
        const char* what;
        std::string classname;
        KTList* allowed;
        const char* logged;
    };
    KTList* nodesOnly = KTList::createWithObjects(KTSTR("ArchiveNode"), nullptr);
    KTList* both = KTList::createWithObjects(KTSTR("ArchiveNode"), KTSTR("ArchiveLeaf"), nullptr);
    // The first case fails because no such class exists, with no allow-list set. The second leaves
    // the bytes as they were, so the list alone causes the refusal.
    const Case cases[] = {
        {"unknown class", "ArchiveLeag", nullptr, "Decoding ArchiveLeag failed."},
        {"refused by the allow-list", "ArchiveLeaf", nodesOnly, "Decoding ArchiveLeaf failed."},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        const std::string leaf = "ArchiveLeaf";
        auto at = std::search(bad.begin(), bad.end(), leaf.begin(), leaf.end());
        ASSERT_NE(at, bad.end());
        // The replacement has to be as long as the original, 11 characters, since the length in
        // front of the name is not adjusted.
        std::copy(c.classname.begin(), c.classname.end(), at);
        LogCapture log;
        EXPECT_EQ(unarchive(dataOf(bad), c.allowed), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
    }
    // The same archive is read once both of its classes are on the list.
    EXPECT_NE(unarchive(dataOf(good), both), nullptr);
    root->release();
}

TEST_F(ArchiverTest, CancelledOrFailedWritesAnswerNoArchive)
{
    // Counts how often it is encoded and cancels at the chosen call, after its fields have been
    // handed to the coder.
    class Cancelling : public ArchiveNode {
    public:
        int pass = 0, cancelIn = 1;
        void encodeWithCoder(KTCoder* coder) override
        {
            ArchiveNode::encodeWithCoder(coder);
            if (++pass == cancelIn)
                coder->cancelCodingWithReason(KTSTR("no room"));
        }
    };
    // One archive encodes the root twice; if there were a single pass, cancelIn 2 would never be
    // reached and data would be returned. A new root per round starts the counter at 0 again.
    for (int cancelIn : {1, 2}) {
        auto* root = static_cast<Cancelling*>((new Cancelling)->_initNewObject());
        root->cancelIn = cancelIn;
        KTArchiver* archiver = KTNewObject<KTArchiver>();
        EXPECT_EQ(archiver->getDataForRootObject(root), nullptr) << "cancelled in pass " << cancelIn;
        // The reason has to be read before the archiver is released, as it is asked from the
        // archiver itself.
        EXPECT_EQ(textOf(archiver->getReasonString()), "no room");
        archiver->release();
        root->release();
    }

}

TEST_F(ArchiverTest, CompressedArchivesRoundTripAndAreNotTakenForPlainOnes)
{
    ArchiveNode* root = ArchiveNode::make(42);
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    archiver->setCompressor(KTBzip2Compressor::getSharedCompressor());
    KTData* data = archiver->getDataForRootObject(root);
    ASSERT_NE(data, nullptr);
    // "BZh" is the signature at the start of bzip2 data, so the first byte is not the 'i' of a
    // plain archive.
    EXPECT_EQ(std::string(data->getBytes(), 3), "BZh");
    // The archiver reads its own output back, with the compressor still set.
    auto* decoded = static_cast<ArchiveNode*>(archiver->getRootObjectForData(data));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->label, 42);

    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    EXPECT_FALSE(unarchiver->isDataContainingArchive(data));
    // The leading Int item is enough for a yes, with nothing behind it, so this answer does not
    // promise that the archive can be read. A value of 2 is turned down.
    EXPECT_TRUE(unarchiver->isDataContainingArchive(dataOf({'i', 0, 0, 0, 1})));
    EXPECT_FALSE(unarchiver->isDataContainingArchive(dataOf({'i', 0, 0, 0, 2})));
    unarchiver->release();
    archiver->release();
    root->release();
}

// Derives from the temporary folder fixture, so ArchiverTest's SetUp() does not run. The journal
// and version may hold values from earlier tests, and a test here should not depend on them.
class ArchiverFileTest : public TemporaryFolderTest {};

TEST_F(ArchiverFileTest, PlainFileRoundTripAndUnwritablePath)
{
    ArchiveNode* root = ArchiveNode::make(9);
    root->setSecond(ArchiveLeaf::make('z'));
    root->second->release();
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    EXPECT_TRUE(archiver->writeObjectToFile(root, filePath("graph.arc")));
    // The folder "missing" does not exist, so the file cannot be created and the write answers
    // false.
    EXPECT_FALSE(archiver->writeObjectToFile(root, filePath("missing/graph.arc")));
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    EXPECT_TRUE(unarchiver->isFileContainingArchive(filePath("graph.arc")));
    auto* decoded = static_cast<ArchiveNode*>(unarchiver->getRootObjectWithContentsOfFile(filePath("graph.arc")));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->label, 9);
    EXPECT_EQ(static_cast<ArchiveLeaf*>(decoded->second)->tag, 'z');
    EXPECT_EQ(unarchiver->getRootObjectWithContentsOfFile(filePath("absent.arc")), nullptr);

    // A stream whose writes fail (a file open for reading): the archiver says so.
    KTFile* readOnly = KTFile::createForReadingAtPath(filePath("graph.arc"));
    ASSERT_NE(readOnly, nullptr);
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    stream->initWithFileForWriting(readOnly);
    EXPECT_FALSE(archiver->writeObjectToStream(root, stream));
    // The stream is released while the file is still open; the file is closed afterwards.
    stream->release();
    readOnly->close();
    unarchiver->release();
    archiver->release();
    root->release();
}

// An object whose encoding fails midway through the archive.
class RaisingOnEncode : public KTObject {
public:
    void encodeWithCoder(KTCoder*) override { KTException::raiseFormat(KTSTR("KTTestException"), "%s", "cannot encode"); }
};

// The stream and the data being written are freed when encoding raises (the
// sanitizer build's leak check sees them otherwise).
TEST(KTArchiver, EncodingThatRaisesLosesNothing)
{
    // This is a plain TEST without the fixture, so it needs a pool of its own for the exception
    // and other temporary objects.
    ScopedPool pool;
    auto* root = static_cast<RaisingOnEncode*>((new RaisingOnEncode)->_initNewObject());
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    LogCapture quiet;
    KTException* failure = KTCatchException([&] { archiver->getDataForRootObject(root); });
    // Has to stop the test when nothing was raised, because the next line reads the exception's
    // name.
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTTestException");
    EXPECT_FALSE(archiver->supportsSerialEncoding());
    archiver->release();
    root->release();
}

} // namespace
