// Archivable objects for the archive tests: a mutable node with two owned
// children and one weak reference, and an immutable leaf. Each decode appends
// its label to a journal so that tests see the decoding order.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

#include <string>
#include <vector>

class ArchiveNode : public KTObject {
    KT_DECLARE_CLASS(ArchiveNode)
public:
    ArchiveNode() { ++live; }
    ~ArchiveNode() override { --live; }
    static ArchiveNode* make(int label)
    {
        auto* node = KTNewObject<ArchiveNode>();
        node->label = label;
        return node;
    }
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void setFirst(KTObject* object) { KTAssign(first, object); }
    void setSecond(KTObject* object) { KTAssign(second, object); }
    // Breaks the owning cycles a test built, so that everything is freed.
    void clearLinks()
    {
        KTReleaseAndClear(first);
        KTReleaseAndClear(second);
    }

    int32_t label = 0;
    bool flag = false;
    _KTRect frame{};
    KTObject* first = nullptr;
    KTObject* second = nullptr;
    KTObject* weak = nullptr; // not retained
    static int version;
    static std::vector<std::string> journal;
    // Nodes not yet freed, to show that a failed read frees what it made.
    static int live;
    // The label of a node that raises the first time it lets go of its links
    // (0: none does), as a half-read object may.
    static int raisesWhenLettingGo;
};

class ArchiveLeaf : public KTObject {
    KT_DECLARE_CLASS(ArchiveLeaf)
public:
    static ArchiveLeaf* make(char tag)
    {
        auto* leaf = KTNewObject<ArchiveLeaf>();
        leaf->tag = tag;
        return leaf;
    }
    bool isMutable() override { return false; }
    void encodeWithCoder(KTCoder* coder) override { coder->encodeChar(tag); }
    void initWithCoder(KTCoder* coder) override
    {
        tag = coder->decodeChar();
        ArchiveNode::journal.push_back(std::string("leaf ") + tag);
    }
    char tag = 0;
};
