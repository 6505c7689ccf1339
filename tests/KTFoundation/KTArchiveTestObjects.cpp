/*
 * Archives, restores and releases the test nodes; the fields are decoded in exactly the order they
 * are encoded, so both sides must change together.
 */
#include "KTArchiveTestObjects.h"

#include "KTFoundation/Runtime/KTException.h"

KT_IMPLEMENT_CLASS(ArchiveNode, KTObject)
KT_IMPLEMENT_CLASS(ArchiveLeaf, KTObject)

int ArchiveNode::version = 0;
std::vector<std::string> ArchiveNode::journal;
int ArchiveNode::live = 0;
int ArchiveNode::raisesWhenLettingGo = 0;

void ArchiveNode::releaseObjects()
{
    if (raisesWhenLettingGo != 0 && label == raisesWhenLettingGo) {
        // Cleared before raising, so a second attempt to release this node gets through and frees
        // its links.
        raisesWhenLettingGo = 0;
        KTException::raiseFormat(KTSTR("KTAssertionException"), "node %d cannot let go", label);
    }
    clearLinks();
    KTObject::releaseObjects();
}

void ArchiveNode::encodeWithCoder(KTCoder* coder)
{
    if (version)
        coder->setVersionForClassname(KTSTR("ArchiveNode"), version);
    coder->encodeInt(label);
    coder->encodeBool(flag);
    coder->encodeRect(frame);
    coder->encodeObject(first);
    coder->encodeObject(second);
    coder->encodeObjectReference(weak);
}

void ArchiveNode::initWithCoder(KTCoder* coder)
{
    label = coder->decodeInt();
    // Noted before the children are decoded, so a parent stands ahead of them in the journal.
    journal.push_back("node " + std::to_string(label));
    flag = coder->decodeBool();
    frame = coder->decodeRect();
    setFirst(coder->decodeObject());
    setSecond(coder->decodeObject());
    weak = coder->decodeObject();
}
