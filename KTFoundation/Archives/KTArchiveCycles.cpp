// KTArchiveContainsCycle: the search for objects of a read that hold
// themselves, and KTArchiveBreakReferencesAmong, the clean-up after a failed
// read, shared by the readers of archives.
#include "KTFoundation/Archives/KTArchiveCycles.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTSet.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The retaining lists through which a collection holds its elements; none for
// other objects and for lists that do not retain.
void collectionMemberLists(KTObject* object, std::vector<KTList*>* lists)
{
    lists->clear();
    if (KTList* list = KTCast<KTList>(object)) {
        if (!list->isRetainCountingDisabled())
            lists->push_back(list);
    } else if (KTDictionary* dictionary = KTCast<KTDictionary>(object)) {
        for (KTList* each : {dictionary->getAllKeys(), dictionary->getAllObjects()})
            if (each && !each->isRetainCountingDisabled())
                lists->push_back(each);
    } else if (KTSet* set = KTCast<KTSet>(object)) {
        if (KTList* members = set->getObjects(); members && !members->isRetainCountingDisabled())
            lists->push_back(members);
    }
}

// The objects an object that is read through its class description holds by
// its members and owns: its owned, retained relationships (a to-many one by
// its list) and its object attributes. None for other objects, whose members
// their own coding reads.
void ownedMemberObjects(KTObject* object, std::vector<KTObject*>* members)
{
    members->clear();
    KTClassDescription* description = object->getClassDescription();
    if (!description || !object->_isDirectCodingEnabled())
        return;
    auto add = [&](KTProperty* property) {
        KTMemberVariableInfo* info = property ? description->getMemberVariableInfoForKey(property->getKey()) : nullptr;
        if (!info || info->size != int32_t(sizeof(KTObject*)))
            return;
        if (KTObject* member = *reinterpret_cast<KTObject**>(reinterpret_cast<char*>(object) + info->offset))
            members->push_back(member);
    };
    KTList* relationships = description->getAllRelationships();
    for (int i = 0; relationships && i < relationships->getCount(); ++i) {
        auto* relationship = KTCast<KTRelationship>(relationships->getObjectAtIndex(i));
        if (relationship && relationship->sourceOwnsDestination() && relationship->sourceRetainsDestination())
            add(relationship);
    }
    KTList* attributes = description->getAllAttributes();
    for (int i = 0; attributes && i < attributes->getCount(); ++i) {
        auto* attribute = KTCast<KTAttribute>(attributes->getObjectAtIndex(i));
        KTString* cType = attribute && attribute->getType() ? attribute->getType()->getCType() : nullptr;
        if (cType && cType->getLength() > 0 && cType->getCharAtIndex(0) == '@')
            add(attribute);
    }
}

// The keys of the references each class (by name) declared retained.
std::mutex gRetainedReferencesLock;
std::unordered_map<std::string, std::vector<KTString*>>& retainedReferenceKeys()
{
    static auto* keys = new std::unordered_map<std::string, std::vector<KTString*>>();
    return *keys;
}

// The objects an object holds by the references its class and its ancestors
// declared retained, added to members.
void declaredRetainedReferences(KTObject* object, std::vector<KTObject*>* members)
{
    KTClassDescription* description = object->getClassDescription();
    std::vector<KTString*> keys;
    for (KTClassDescription* d = description; d; d = d->getSuperClassDescription()) {
        KTString* name = d->getClassname();
        if (!name)
            continue;
        // Held only for the look-up: the class descriptions may set up
        // classes, which declare their references.
        {
            std::lock_guard<std::mutex> guard(gRetainedReferencesLock);
            auto found = retainedReferenceKeys().find(name->getCString());
            if (found == retainedReferenceKeys().end())
                continue;
            keys = found->second;
        }
        for (KTString* key : keys) {
            KTMemberVariableInfo* info = description->getMemberVariableInfoForKey(key);
            if (!info || info->size != int32_t(sizeof(KTObject*)))
                continue;
            if (KTObject* member = *reinterpret_cast<KTObject**>(reinterpret_cast<char*>(object) + info->offset))
                members->push_back(member);
        }
    }
}

} // namespace

bool KTArchiveContainsCycle(KTList* objects, bool followsOwnedMembers)
{
    // Depth first over the members, with a stack of its own: a file may nest
    // collections as deep as it likes.
    enum class Mark : unsigned char { open, done };
    std::unordered_map<KTObject*, Mark> marks;
    struct Frame {
        KTObject* object;
        std::vector<KTObject*> members;
        size_t next;
    };
    std::vector<KTList*> lists;
    std::vector<KTObject*> held;
    // What the object holds that the search follows: a collection its
    // members, other objects their owned members (when followed) and the
    // references their class declares retained.
    auto membersOf = [&](KTObject* object, std::vector<KTObject*>* members) {
        members->clear();
        collectionMemberLists(object, &lists);
        for (KTList* list : lists) {
            // A dictionary's own lists count as members, so that a list it
            // shares with the archive is seen once, as itself.
            if (list != object)
                members->push_back(list);
            else
                for (int i = 0; i < list->getCount(); ++i)
                    members->push_back(list->getObjectAtIndex(i));
        }
        if (!lists.empty())
            return;
        if (followsOwnedMembers)
            ownedMemberObjects(object, members);
        declaredRetainedReferences(object, members);
    };
    const int count = objects ? objects->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTObject* start = objects->getObjectAtIndex(i);
        if (!start || marks.count(start))
            continue;
        std::vector<Frame> stack;
        marks[start] = Mark::open;
        stack.push_back(Frame{start, {}, 0});
        membersOf(start, &stack.back().members);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.members.size()) {
                marks[top.object] = Mark::done;
                stack.pop_back();
                continue;
            }
            KTObject* member = top.members[top.next++];
            if (!member)
                continue;
            auto found = marks.find(member);
            if (found != marks.end()) {
                if (found->second == Mark::open)
                    return true;
                continue;
            }
            membersOf(member, &held);
            if (held.empty()) {
                marks[member] = Mark::done;
                continue;
            }
            marks[member] = Mark::open;
            stack.push_back(Frame{member, std::move(held), 0});
            held = {};
        }
    }
    return false;
}

void KTArchiveDeclareRetainedReference(KTClassDescription* description, KTRelationship* relationship)
{
    KTAssert(description && description->getClassname() && relationship && relationship->getKey());
    std::lock_guard<std::mutex> guard(gRetainedReferencesLock);
    std::vector<KTString*>& keys = retainedReferenceKeys()[description->getClassname()->getCString()];
    for (KTString* key : keys)
        if (key->isEqualTo(relationship->getKey()))
            return;
    // Kept for the process, as the class is.
    keys.push_back(static_cast<KTString*>(relationship->getKey()->retain()));
}

void KTArchiveBreakReferencesAmong(KTList* objects, const char* readerName, const std::vector<KTObject*>& kept)
{
    // Every object is still held by the list, so none is freed while the
    // others are at work.
    const int count = objects ? objects->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTObject* object = objects->getObjectAtIndex(i);
        if (std::find(kept.begin(), kept.end(), object) != kept.end())
            continue;
        if (KTException* failure = KTCatchException([&] { object->releaseObjects(); })) {
            KTClassDescription* d = object->getClassDescription();
            KTLog("%s: a half-read %s raised while it let go: %s", readerName,
                d && d->getClassname() ? d->getClassname()->getCString() : "object",
                failure->getReason() ? failure->getReason()->getCString() : "");
        }
    }
}
