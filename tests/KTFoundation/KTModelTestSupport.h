// A small song-and-tracks model for the model-layer tests: a song owns its
// tracks and its undo manager, a track points back at its song, and both
// record the change hooks they receive.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Strings/KTString.h"

#include <map>
#include <string>
#include <vector>

// Records the change hooks, in order, as "hook key".
class KTTestHookLog {
public:
    std::vector<std::string> hooks;
    // A null key is logged as an empty name, so the entry becomes "willSet " with its trailing
    // space.
    void note(const char* hook, KTString* key) { hooks.push_back(std::string(hook) + " " + (key ? key->getCString() : "")); }
};

// Declared ahead because a track points to its song. Turning that pointer into a KTModelObject*
// needs the full class, which is why getSuperobject is defined in the .cpp file.
class KTModelTestSong;

class KTModelTestTrack : public KTModelObject {
    KT_DECLARE_CLASS(KTModelTestTrack)
public:
    void releaseObjects() override
    {
        // _song is not released here: setUpTrack marks the relationship as not retained, so a
        // release would take away a reference the track never held.
        KTReleaseAndClear(_title);
        KTModelObject::releaseObjects();
    }
    bool hasSuperobject() override { return _song != nullptr; }
    KTModelObject* getSuperobject() override;
    bool _isDirectMemberVariableAccessRegisteringInverseMethodCalls() override { return true; }
    // The hooks log and do nothing else; the versions in KTModelObject are not called.
    void willSetValueForKey(KTObject*, KTString* key) override { log.note("willSet", key); }
    void willAddObjectToRelationshipWithKey(KTObject*, KTString* key) override { log.note("willAdd", key); }
    void willInsertObjectIntoRelationshipWithKeyAtIndex(KTObject*, KTString* key, int) override { log.note("willInsert", key); }
    void willRemoveObjectFromRelationshipWithKey(KTObject*, KTString* key) override { log.note("willRemove", key); }

    KTTestHookLog log;
    KTString* _title = nullptr;
    bool _muted = false;
    uint8_t _guard = 0x5A; // must survive every write of _muted
    float _volume = 0;
    double _ratio = 0;
    int16_t _pan = 0;
    char _key = 0;
    int32_t _count = 0;
    int32_t _cache = 7; // transient
    KTRange _span{0, 0};
    KTModelTestSong* _song = nullptr;
};

class KTModelTestSong : public KTModelObject {
    KT_DECLARE_CLASS(KTModelTestSong)
public:
    void initObject() override
    {
        // The base class is set up first. KTNewObject returns references that this object owns,
        // and releaseObjects gives them back before it calls the base.
        KTModelObject::initObject();
        _tracks = KTNewObject<KTList>();
        _undoManager = KTNewObject<KTUndoManager>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(_tracks);
        KTReleaseAndClear(_undoManager);
        KTModelObject::releaseObjects();
    }
    KTUndoManager* getUndoManager() override { return _undoManager; }
    bool _isDirectMemberVariableAccessRegisteringInverseMethodCalls() override { return true; }
    void willSetValueForKey(KTObject*, KTString* key) override { log.note("willSet", key); }
    void willAddObjectToRelationshipWithKey(KTObject*, KTString* key) override { log.note("willAdd", key); }
    void willInsertObjectIntoRelationshipWithKeyAtIndex(KTObject*, KTString* key, int) override { log.note("willInsert", key); }
    void willRemoveObjectFromRelationshipWithKey(KTObject*, KTString* key) override { log.note("willRemove", key); }

    KTTestHookLog log;
    KTList* _tracks = nullptr;
    KTUndoManager* _undoManager = nullptr;
};

// Classes register on their first getClassDescription, as an application's
// do at start-up; inverse look-ups need both sides registered.
inline void KTRegisterModelTestClasses()
{
    KTModelTestSong::getClassDescriptionOfClass();
    KTModelTestTrack::getClassDescriptionOfClass();
}

// A keyed coder over a map: objects written in full and references are kept
// apart so that tests can tell the two forms.
class KTTestKeyedCoder : public KTCoder {
public:
    // Both maps hold a reference of their own to each object, taken in put. A null can be stored
    // under a key, so entries are tested first.
    ~KTTestKeyedCoder() override
    {
        for (auto& entry : objects)
            if (entry.second)
                entry.second->release();
        for (auto& entry : references)
            if (entry.second)
                entry.second->release();
    }
    static KTTestKeyedCoder* make() { return static_cast<KTTestKeyedCoder*>((new KTTestKeyedCoder)->_initNewObject()); }

    bool supportsKeyedEncoding() override { return true; }
    bool supportsKeyedDecoding() override { return true; }
    void encodeObjectForKey(KTObject* object, KTString* key) override { put(objects, object, key); }
    void encodeObjectReferenceForKey(KTObject* object, KTString* key) override { put(references, object, key); }
    bool hasObjectForKey(KTString* key) override
    {
        // An object encoded as null still counts as present, so true here does not promise that
        // decodeObjectForKey returns an object.
        return objects.count(key->getCString()) || references.count(key->getCString());
    }
    KTObject* decodeObjectForKey(KTString* key) override
    {
        // A key written in both forms yields the object written in full. The result is not
        // retained for the caller, and the coder gives up its own reference when it is destroyed.
        if (auto it = objects.find(key->getCString()); it != objects.end())
            return it->second;
        if (auto it = references.find(key->getCString()); it != references.end())
            return it->second;
        return nullptr;
    }

    std::map<std::string, KTObject*> objects;
    std::map<std::string, KTObject*> references;
    // Keys in the order of writing, across both forms and with repeats; the maps sort by key and
    // cannot show this.
    std::vector<std::string> order;

private:
    void put(std::map<std::string, KTObject*>& into, KTObject* object, KTString* key)
    {
        // The new object is retained before the old one is released. If both are the same object
        // with a count of 1, it goes to 2 and back to 1; the other order would reach 0 and free it
        // before it is stored.
        if (object)
            object->retain();
        // A new key gets a null slot here, and the reference lets the value be replaced in place
        // below.
        KTObject*& slot = into[key->getCString()];
        if (slot)
            slot->release();
        slot = object;
        order.push_back(key->getCString());
    }
};
