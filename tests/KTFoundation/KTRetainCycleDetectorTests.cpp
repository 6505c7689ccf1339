// Rings of objects that retain each other through declared relationships are
// found by simulating releases, and cut at their retaining to-one links.
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTRetainCycleDetector.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

namespace {

// A node that retains one peer (to-one) and a list of items (to-many).
class RingNode : public KTObject {
    KT_DECLARE_CLASS(RingNode)
public:
    RingNode() { ++live; }
    ~RingNode() override { --live; }
    void releaseObjects() override
    {
        KTReleaseAndClear(_peer);
        KTReleaseAndClear(_items);
        KTObject::releaseObjects();
    }
    KTObject* _getValueForKeyDirectly(KTString* key) override
    {
        ++directReads;
        return KTObject::_getValueForKeyDirectly(key);
    }
    void setPeer(KTObject* peer) { KTAssign(_peer, peer); }
    void setItems(KTList* items) { KTAssign(_items, items); }

    KTObject* _peer = nullptr;
    KTList* _items = nullptr;
    static int live;
    static int directReads;
};
int RingNode::live = 0;
int RingNode::directReads = 0;

// A node with a declared retaining link that has no member to clear.
class GhostNode : public RingNode {
    KT_DECLARE_CLASS(GhostNode)
public:
    bool _isDirectMemberVariableAccessAllowed(KTString* key) override
    {
        return !key->isEqualToCString("ghost") && RingNode::_isDirectMemberVariableAccessAllowed(key);
    }
};

void setUpRingNode(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, RingNode, _peer, "RingNode", false);
    KT_RELATIONSHIP_MEMBER(d, RingNode, _items, "RingNode", true);
}

void setUpGhostNode(KTClassDescription* d)
{
    d->addRelationship(KTRelationship::createNamedToOneRelationshipToClassWithName(KTSTR("ghost"), KTSTR("RingNode")));
}

RingNode* makeNode() { return KTNewObject<RingNode>(); }

class KTRetainCycleDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leaves no candidate of an earlier test behind, and makes a node that
        // lives for the whole run the last one examined: a freed node's address
        // may come back as a new node, which would then not register.
        static RingNode* sentinel = makeNode();
        KTRetainCycleDetector::registerCandidate(sentinel);
        KTRetainCycleDetector::autoreleasePoolDidAutorelease();
        RingNode::live = 0;
        RingNode::directReads = 0;
    }
    // What the registration in a release does when an outside holder lets go.
    static void releaseAsCandidate(KTObject* object)
    {
        KTRetainCycleDetector::registerCandidate(object);
        object->release();
    }
    // A drain that releases something: an empty pool has nothing to drain.
    static void drainMainThreadPool()
    {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTNewObject<KTObject>()->autorelease();
        pool->release();
    }
};

} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(RingNode, KTObject, setUpRingNode)
KT_IMPLEMENT_CLASS_WITH_SETUP(GhostNode, RingNode, setUpGhostNode)

TEST_F(KTRetainCycleDetectorTest, APairRetainingEachOtherIsCutAndFreedAfterADrain)
{
    RingNode* a = makeNode();
    RingNode* b = makeNode();
    a->setPeer(b);
    b->setPeer(a);
    b->release();
    releaseAsCandidate(a);
    ASSERT_EQ(RingNode::live, 2);
    ASSERT_EQ(KTRetainCycleDetector::getCandidateCount(), 1);

    drainMainThreadPool();

    EXPECT_EQ(RingNode::live, 0);
    EXPECT_EQ(KTRetainCycleDetector::getCandidateCount(), 0);
}

TEST_F(KTRetainCycleDetectorTest, AnOutsideHolderKeepsTheRingWholeAndTheCountsUntouched)
{
    RingNode* a = makeNode();
    RingNode* b = makeNode();
    a->setPeer(b);
    b->setPeer(a);
    b->release();
    a->retain(); // the outside holder
    releaseAsCandidate(a);

    KTRetainCycleDetector* detector = KTNewObject<KTRetainCycleDetector>();
    EXPECT_FALSE(detector->isObjectEntryIntoRetainCycle(a));
    EXPECT_EQ(detector->getEntryCount(), 0);
    detector->release();
    EXPECT_EQ(a->getRetainCount(), 3); // the list, the outside holder, b
    EXPECT_EQ(b->getRetainCount(), 1);

    drainMainThreadPool();
    EXPECT_EQ(RingNode::live, 2);
    EXPECT_EQ(a->_peer, b);
    EXPECT_EQ(b->_peer, a);

    b->setPeer(nullptr);
    a->release();
    EXPECT_EQ(RingNode::live, 0);
}

TEST_F(KTRetainCycleDetectorTest, ACandidateOnlyTheListHoldsIsDroppedWithoutSimulation)
{
    RingNode* a = makeNode();
    RingNode* b = makeNode();
    a->setPeer(b);
    releaseAsCandidate(a);
    RingNode::directReads = 0;

    drainMainThreadPool();

    EXPECT_EQ(RingNode::directReads, 0);
    EXPECT_EQ(RingNode::live, 1);
    EXPECT_EQ(b->getRetainCount(), 1);
    b->release();
}

TEST_F(KTRetainCycleDetectorTest, ARingThroughAListIsFoundButNotCut)
{
    RingNode* candidate = makeNode();
    KTList* items = KTNewObject<KTList>();
    for (int i = 0; i < 3; i++) {
        RingNode* item = makeNode();
        item->setPeer(candidate);
        items->addObject(item);
        item->release();
    }
    candidate->setItems(items);
    items->release();
    ASSERT_EQ(candidate->getRetainCount(), 4);

    // The test's own reference stands for the candidate list's.
    KTRetainCycleDetector* detector = KTNewObject<KTRetainCycleDetector>();
    candidate->release();
    EXPECT_TRUE(detector->isObjectEntryIntoRetainCycle(candidate));
    candidate->retain();
    detector->release();

    releaseAsCandidate(candidate);
    drainMainThreadPool();
    EXPECT_EQ(RingNode::live, 4);
    EXPECT_EQ(candidate->_items->getCount(), 3);

    candidate->retain();
    for (int i = 0; i < 3; i++)
        static_cast<RingNode*>(candidate->_items->getObjectAtIndex(i))->setPeer(nullptr);
    candidate->release();
    EXPECT_EQ(RingNode::live, 0);
}

TEST_F(KTRetainCycleDetectorTest, ACandidateRegisteredTwiceIsExaminedOnce)
{
    RingNode* a = makeNode();
    a->retain();
    KTRetainCycleDetector::registerCandidate(a);
    KTRetainCycleDetector::registerCandidate(a);
    EXPECT_EQ(KTRetainCycleDetector::getCandidateCount(), 1);
    EXPECT_EQ(a->getRetainCount(), 3);

    drainMainThreadPool();
    EXPECT_EQ(KTRetainCycleDetector::getCurrentObject(), a);
    // The object examined last is not taken again until another one was.
    KTRetainCycleDetector::registerCandidate(a);
    EXPECT_EQ(KTRetainCycleDetector::getCandidateCount(), 0);
    a->release();
    a->release();
    EXPECT_EQ(RingNode::live, 0);
}

TEST_F(KTRetainCycleDetectorTest, ALinkThatCannotBeClearedIsLoggedAndTheOthersAreStillCut)
{
    LogCapture log;
    GhostNode* node = KTNewObject<GhostNode>();
    RingNode* peer = makeNode();
    node->setPeer(peer);

    KTRetainCycleDetector* detector = KTNewObject<KTRetainCycleDetector>();
    detector->breakRetainCycle(node);
    detector->release();

    EXPECT_TRUE(log.contains("KTRetainCycleDetector::breakRetainCycle() cannot beak connection GhostNode:ghost"));
    EXPECT_EQ(node->_peer, nullptr);
    EXPECT_EQ(peer->getRetainCount(), 1);
    EXPECT_EQ(node->getRetainCount(), 1);
    node->release();
    peer->release();
}
