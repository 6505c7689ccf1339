// KTDictionary: maps key objects to values and keeps its entries in the order
// in which their keys were first inserted. Keys are matched by equality; an
// optional hash index (sorted hash records) speeds up look-ups.
//
//     KTDictionary* info = KTDictionary::create();
//     info->setObjectForKey(value, KTSTR("title"));
//     KTObject* title = info->getObjectForKey(KTSTR("title"));
//
// Threads: one thread changes it at a time; once unchanged, any number of threads may read it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTData;
class KTFile;
class KTFilePath;
class KTStorage;

class KTDictionary : public KTObject {
    KT_DECLARE_CLASS(KTDictionary)
public:
    void initObject() override;
    void releaseObjects() override;
    // Key-value coding reads and writes the entries.
    KTObject* getValueForKey(KTString* key) override;
    void setValueForKey(KTObject* value, KTString* key) override;

    //==============================================================================
    // Creation

    static KTDictionary* create();
    // Pairs of object and key, ended by a nil object.
    static KTDictionary* createWithObjectsAndKeys(KTObject* object, ...);
    static KTDictionary* createWithDictionary(KTDictionary* other);
    static KTDictionary* createWithObjectsForKeys(KTList* objects, KTList* keys);
    // Registry paths are not supported.
    static KTDictionary* createFromRegistryPath(KTString* path);
    bool writeToRegistryPath(KTString* path);

    //==============================================================================
    // Reading

    KTObject* getObjectForKey(KTObject* key);
    KTObject* getObjectForKeyIdenticalTo(KTObject* key);
    bool containsKey(KTObject* key);
    bool hasKey(KTObject* key) { return containsKey(key); }
    bool hasKeyIdenticalTo(KTObject* key);
    // The keys whose value the object is equal to, in key order.
    KTList* getKeysForObject(KTObject* object);
    int getCount();
    // The lists themselves, in insertion order; callers must not change them.
    KTList* getAllKeys() { return _keys; }
    KTList* getAllObjects() { return _objects; }
    bool allowsNullValues();
    bool isHashingEnabled() const { return _hashIndex != nullptr; }

    //==============================================================================
    // Writing

    // An existing key is found by the same search as getObjectForKey; its
    // value is replaced in place and the first key object stays.
    void setObjectForKey(KTObject* object, KTObject* key);
    void setObjectForKeyIdenticalTo(KTObject* object, KTObject* key);
    // Appends an entry without searching: only for a key the caller knows is
    // not present yet (readers that track the keys they have seen).
    void _appendObjectForNewKey(KTObject* object, KTObject* key);
    void removeObjectForKey(KTObject* key);
    void removeKeysForObject(KTObject* object);
    void removeAllObjects();
    void replaceKeyWithKey(KTObject* oldKey, KTObject* newKey);
    void moveObjectForKeyToIndex(KTObject* key, int index);
    void setObjects(KTDictionary* other);
    void takeValuesFrom(KTDictionary* other);
    // Nested dictionaries of this dictionary's class merge; other values replace.
    void mergeDictionary(KTDictionary* other);
    void setAllowsNullValues(bool allows);
    void setHashingEnabled(bool enabled);

    //==============================================================================
    // The hash index

    // The hashed key search; -1 when the index does not find the key.
    int _getIndexOfKey(KTObject* key);
    void _refreshHashTable();
    void _didInsertKeyAtIndex(int index);
    void _didRemoveKeyAtIndex(int index);

    //==============================================================================
    // Process-wide switches of the property-list code

    static bool writesUntypedValueStringRepresentations();
    static void setWritesUntypedValueStringRepresentations(bool writes);
    static void setAllowWhiteSpacesInXML(bool allow);
    static bool _isCondensingWhiteSpaceInXML();

    //==============================================================================
    // Property lists
    // The XML and old-style ASCII text forms, both UTF-8. The readers take
    // either form (an ASCII list is recognised by its leading '{'), answer an
    // autoreleased dictionary or nil, and never raise on what they read.

    KTData* getXMLData();
    KTData* getAsciiPropertyListData();
    static KTDictionary* createWithXMLData(KTData* data);
    static KTDictionary* createWithXMLFilePath(KTFilePath* path);
    // The writers' steps; the XML step raises "KTInternalInconsistencyException"
    // for an object it has no form for.
    static KTString* _getEscapedStringForXMLStream(KTString* string);
    static void _addObjectToXMLStream(KTFile* file, KTObject* object, int depth);
    static void _addObjectToAsciiPropertyStream(KTData* data, KTObject* object, int depth);

    //==============================================================================
    // Equality, descriptions and archiving

    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    KTString* getFlatObjectDescription() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

private:
    int findKey(KTObject* key);
    void storeObjectForKey(KTObject* object, KTObject* key, bool byIdentity);
    void insertHashRecord(KTObject* key, int index);
    bool isIndexFinalFor(KTObject* key);

    KTList* _keys = nullptr;
    KTList* _objects = nullptr;
    KTStorage* _hashIndex = nullptr;
    // Keys of the index whose hash may change or disagree with equality
    // (anything but an immutable KTString); while there are none, a miss in
    // the index is final for a KTString key and needs no linear search.
    int32_t _unstableKeyCount = 0;
};

KTObject* _KTNew_KTDictionary();

KTDictionary* KTDictionaryWithObjectsAndKeys(KTObject* object, ...);
KTDictionary* KTDictionaryWithDictionary(KTDictionary* other);
// Property lists
KTDictionary* KTDictionaryWithXMLData(KTData* data);
KTDictionary* KTDictionaryWithXMLFilePath(KTFilePath* path);
// Depth-first search for the dictionary that holds the object as a value; its
// key is stored through key when given.
KTDictionary* getDictionaryForObject(KTDictionary* dictionary, KTObject* object, KTObject** key);
