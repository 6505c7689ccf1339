// The dictionary: two parallel lists in insertion order, the sorted hash index
// over them, merging, equality, the nested description and archiving.
#include "KTFoundation/Collections/KTDictionary.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDescriptionGuard.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdarg>

// Stores keys and values in two lists where the same position forms a pair, so each change has to
// touch both lists alike. An optional index of hash records, sorted by hash, speeds up the key
// search; it holds positions in the key list and must be updated or rebuilt whenever keys move.
// Look-ups and ordinary writes go through findKey, which tries the index and falls back to a
// linear search where a miss proves nothing. The identity variants search the list directly.
// Archiving stores just the two lists, and decoding checks that they pair up before rebuilding the
// index.
KT_IMPLEMENT_CLASS(KTDictionary, KTObject)

namespace {
// One record of the hash index, sorted by hash as a signed number.
struct HashRecord {
    int32_t hash;
    // Position of the key in _keys, and so of its value in _objects. Removing an earlier key makes
    // it stale.
    int32_t index;
};

bool gWritesUntypedValueStringRepresentations = false;
bool gCondensesWhiteSpaceInXML = true;
int gDescriptionDepth = 0;

// Restores the nesting depth however the description ends.
struct DescriptionDepth {
    // Taken when the guard object is constructed, so nested descriptions restore their own level,
    // even when a value's description raises.
    int saved = gDescriptionDepth;
    ~DescriptionDepth() { gDescriptionDepth = saved; }
};
} // namespace

void KTDictionary::initObject()
{
    KTObject::initObject();
    _keys = KTNewObject<KTList>();
    _objects = KTNewObject<KTList>();
}

void KTDictionary::releaseObjects()
{
    KTReleaseAndClear(_keys);
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_hashIndex);
    KTObject::releaseObjects();
}

//==============================================================================
// Creation

KTDictionary* KTDictionary::create()
{
    KTDictionary* dictionary = KTNewObject<KTDictionary>();
    dictionary->autorelease();
    return dictionary;
}

// Arguments come as object, key, object, key and a closing null, the object first: a, k1, b, k2,
// null stores a under k1 and b under k2. A null in an object's place ends the list. A missing key
// is logged, and the pairs stored up to then remain. Taking a va_list lets both variadic creators
// share this loop, as C++ cannot pass on the dots themselves.
static KTDictionary* fillWithPairs(KTDictionary* dictionary, KTObject* object, va_list arguments)
{
    while (object) {
        KTObject* key = va_arg(arguments, KTObject*);
        if (!key) {
            KTLog("KTDictionary::createWithObjectsAndKeys(): Inconsistent number of objects and keys.");
            break;
        }
        dictionary->setObjectForKey(object, key);
        object = va_arg(arguments, KTObject*);
    }
    return dictionary;
}

KTDictionary* KTDictionary::createWithObjectsAndKeys(KTObject* object, ...)
{
    va_list arguments;
    va_start(arguments, object);
    KTDictionary* dictionary = fillWithPairs(create(), object, arguments);
    va_end(arguments);
    return dictionary;
}

KTDictionary* KTDictionaryWithObjectsAndKeys(KTObject* object, ...)
{
    va_list arguments;
    va_start(arguments, object);
    KTDictionary* dictionary = fillWithPairs(KTDictionary::create(), object, arguments);
    va_end(arguments);
    return dictionary;
}

KTDictionary* KTDictionary::createWithDictionary(KTDictionary* other)
{
    KTDictionary* dictionary = create();
    dictionary->takeValuesFrom(other);
    return dictionary;
}

KTDictionary* KTDictionaryWithDictionary(KTDictionary* other) { return KTDictionary::createWithDictionary(other); }

KTDictionary* KTDictionary::createWithObjectsForKeys(KTList* objects, KTList* keys)
{
    KTAssert(objects);
    KTAssert(keys);
    KTDictionary* dictionary = create();
    // The number of objects rules: surplus keys are ignored, and the first null key ends the
    // filling. A key that occurs twice keeps the last object given for it.
    for (int i = 0; i < objects->getCount(); ++i) {
        KTObject* key = keys->getObjectAtIndex(i);
        if (!key)
            break;
        dictionary->setObjectForKey(objects->getObjectAtIndex(i), key);
    }
    return dictionary;
}

KTDictionary* KTDictionary::createFromRegistryPath(KTString*) { return nullptr; }

bool KTDictionary::writeToRegistryPath(KTString*) { return false; }

//==============================================================================
// The hash index

int KTDictionary::_getIndexOfKey(KTObject* key)
{
    KTAssert(_keys);
    // An answer of -1 covers both no index and no match in it; whether a miss can be believed is
    // decided in findKey.
    if (!_hashIndex || !key)
        return -1;
    int n = _hashIndex->getCount();
    if (n == 0)
        return -1;
    auto* records = (const HashRecord*)_hashIndex->getBytes();
    int32_t h = int32_t(key->getHash());
    // Also settles the most common miss, a hash beyond either end, without a search.
    if (h < records[0].hash || h > records[n - 1].hash)
        return -1;
    // Hashes spread evenly, so interpolating between the ends finds the run
    // in a step or two; a few steps at most, then plain halving.
    int lo = 0, hi = n - 1, mid = -1;
    for (int step = 0; lo <= hi; ++step) {
        int probe;
        // Widened to 64 bits because the distance between two 32-bit hashes may not fit in 32
        // bits, and it is multiplied by a position range as well.
        int64_t low = records[lo].hash, high = records[hi].hash;
        // The range shrinks each round, so h may now lie outside it. Leaving here also keeps the
        // interpolated probe between lo and hi.
        if (h < low || h > high)
            break;
        // For hashes 10, 20, 30, 40 and h = 30 the probe is 0 + (30 - 10) * 3 / (40 - 10) = 2, a
        // hit at once. Equal ends would divide by zero, and clustered hashes could make
        // interpolation creep, so both cases use the middle instead.
        if (step < 8 && high > low)
            probe = lo + int((int64_t(h) - low) * (hi - lo) / (high - low));
        else
            probe = lo + (hi - lo) / 2;
        if (records[probe].hash == h) {
            mid = probe;
            break;
        }
        if (h < records[probe].hash)
            hi = probe - 1;
        else
            lo = probe + 1;
    }
    if (mid < 0)
        return -1;
    // The probe may land anywhere in a run of equal hashes, so it steps back to the first of them.
    while (mid > 0 && records[mid - 1].hash == h)
        --mid;
    KTObject** keys = _keys->getBytes();
    // Different keys can share a hash, so each record of the run is compared by isEqualTo before
    // its position is answered.
    for (int i = mid; i < n && records[i].hash == h; ++i)
        if (key->isEqualTo(keys[records[i].index]))
            return records[i].index;
    return -1;
}

static int compareRecords(void* a, void* b, void*)
{
    int32_t ha = ((HashRecord*)a)->hash, hb = ((HashRecord*)b)->hash;
    // Compares instead of subtracting, since the difference of two hashes with opposite signs can
    // overflow.
    return ha < hb ? -1 : (ha > hb ? 1 : 0);
}

// True only for an immutable key of exactly the class KTString, not a subclass. The hash of any
// other key may have changed since it was recorded, leaving its record in the wrong place.
static bool isStableKey(KTObject* key)
{
    return key->getClassDescription() == KTString::getClassDescriptionOfClass() && !key->isMutable();
}

bool KTDictionary::isIndexFinalFor(KTObject* key)
{
    // A miss in the index proves absence only when no stored key and not the wanted key could have
    // an outdated hash. One mutable key in the dictionary is enough to make misses fall back to
    // the linear search.
    return _unstableKeyCount == 0 && isStableKey(key);
}

// Builds the index afresh from the key list: counts the unstable keys, writes one record per key
// and sorts them by hash. Without an index it does nothing, so callers need not ask first.
void KTDictionary::_refreshHashTable()
{
    if (!_hashIndex)
        return;
    int n = _keys->getCount();
    _unstableKeyCount = 0;
    for (int i = 0; i < n; ++i)
        if (!isStableKey(_keys->getBytes()[i]))
            _unstableKeyCount++;
    _hashIndex->removeAllElements();
    _hashIndex->setElementCount(n);
    _hashIndex->clearElements();
    auto* records = (HashRecord*)_hashIndex->getBytes();
    KTObject** keys = _keys->getBytes();
    for (int i = 0; i < n; ++i)
        records[i] = HashRecord{int32_t(keys[i]->getHash()), i};
    _hashIndex->sortByFunction(compareRecords, nullptr);
}

void KTDictionary::_didInsertKeyAtIndex(int index)
{
    if (_hashIndex)
        insertHashRecord(_keys->getObjectAtIndex(index), index);
}

// Each key behind the removed one moved down a place, so their records are all outdated; a rebuild
// corrects them together.
void KTDictionary::_didRemoveKeyAtIndex(int) { _refreshHashTable(); }

// Adds one record and keeps the order, which is cheaper than sorting again. The other records keep
// their positions, so this suits a key appended at the end.
void KTDictionary::insertHashRecord(KTObject* key, int index)
{
    HashRecord record{int32_t(key->getHash()), index};
    if (!isStableKey(key))
        _unstableKeyCount++;
    int n = _hashIndex->getCount();
    auto* records = (const HashRecord*)_hashIndex->getBytes();
    // After every record with an equal or smaller hash.
    int lo = 0, hi = n;
    // A binary search for the upper bound. With hashes 5, 7, 7, 9 and a new 7, mid is 2 and then
    // 3, and lo ends at 3: behind the equal ones, before the 9.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (records[mid].hash <= record.hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    _hashIndex->insertElementAtIndex(&record, lo);
}

void KTDictionary::setHashingEnabled(bool enabled)
{
    // Switching off only drops the index; the pairs stay, and searches become linear. Switching on
    // when already on keeps the existing index.
    if (!enabled) {
        KTReleaseAndClear(_hashIndex);
        return;
    }
    if (_hashIndex)
        return;
    _hashIndex = KTNewObject<KTStorage>();
    // Records are kept by value in one block, which _getIndexOfKey relies on when it treats
    // getBytes() as an array of HashRecord.
    _hashIndex->setStoresElementsByReference(false);
    _hashIndex->setElementSize(int(sizeof(HashRecord)));
    _refreshHashTable();
}

// The one key search of reading and writing: the index first, then the keys
// list's identity and equality search.
int KTDictionary::findKey(KTObject* key)
{
    KTAssert(_keys);
    if (_hashIndex) {
        int index = _getIndexOfKey(key);
        // A hit is always taken. A miss is returned only if the index can vouch for it; otherwise
        // the list is searched, as a key whose hash changed would be overlooked here.
        if (index >= 0 || isIndexFinalFor(key))
            return index;
    }
    return _keys->getIndexOfObject(key);
}

//==============================================================================
// Reading

KTObject* KTDictionary::getObjectForKey(KTObject* key)
{
    if (!key) {
        KTExitOnError("KTDictionary: key is 0");
        return nullptr;
    }
    KTAssert(_objects);
    int index = findKey(key);
    // A dictionary read from a damaged archive may hold fewer values than keys.
    return index >= 0 && index < _objects->getCount() ? _objects->getBytes()[index] : nullptr;
}

KTObject* KTDictionary::getObjectForKeyIdenticalTo(KTObject* key)
{
    if (!key) {
        KTExitOnError("KTDictionary: key is 0");
        return nullptr;
    }
    KTAssert(_keys);
    KTAssert(_objects);
    // Hashes say nothing about identity, so the index is not used and the cost grows with the
    // number of keys.
    int index = _keys->getIndexOfObjectIdenticalTo(key);
    return index >= 0 && index < _objects->getCount() ? _objects->getBytes()[index] : nullptr;
}

bool KTDictionary::containsKey(KTObject* key)
{
    KTAssert(_keys);
    // Answers true for a key whose value is null, where getObjectForKey would give nil. Searches
    // the list itself, even with hashing enabled.
    return _keys->getIndexOfObject(key) >= 0;
}

bool KTDictionary::hasKeyIdenticalTo(KTObject* key)
{
    KTAssert(_keys);
    return _keys->getIndexOfObjectIdenticalTo(key) >= 0;
}

KTList* KTDictionary::getKeysForObject(KTObject* object)
{
    KTAssert(_keys);
    KTAssert(_objects);
    KTList* keys = KTNewObject<KTList>();
    keys->autorelease();
    // A null object matches nothing: null values are skipped, not reported, and the list comes
    // back empty. The keys found are in insertion order.
    if (!object)
        return keys;
    KTObject** values = _objects->getBytes();
    for (int i = 0; i < _objects->getCount(); ++i)
        if (values[i] && object->isEqualTo(values[i]))
            keys->addObject(_keys->getBytes()[i]);
    return keys;
}

int KTDictionary::getCount()
{
    KTAssert(_keys);
    return _keys->getCount();
}

bool KTDictionary::allowsNullValues()
{
    KTAssert(_objects);
    return _objects->allowsNullObjects();
}

void KTDictionary::setAllowsNullValues(bool allows)
{
    KTAssert(_objects);
    // The permission is kept in the value list alone, and storeObjectForKey asks that list before
    // accepting a null value.
    _objects->setAllowsNullObjects(allows);
}

//==============================================================================
// Writing

void KTDictionary::setObjectForKey(KTObject* object, KTObject* key)
{
    storeObjectForKey(object, key, false);
}

void KTDictionary::setObjectForKeyIdenticalTo(KTObject* object, KTObject* key)
{
    storeObjectForKey(object, key, true);
}

// The caller must have made sure that the key is not present, as nothing here looks for
// duplicates. The key is added before its record so that the last position is the new key's own.
void KTDictionary::_appendObjectForNewKey(KTObject* object, KTObject* key)
{
    _keys->addObject(key);
    _objects->addObject(object);
    if (_hashIndex)
        insertHashRecord(key, _keys->getCount() - 1);
}

// Both setters differ only in how they find an existing key.
void KTDictionary::storeObjectForKey(KTObject* object, KTObject* key, bool byIdentity)
{
    if (!key) {
        KTExitOnError("KTDictionary: key is 0");
        return;
    }
    KTAssert(_keys);
    KTAssert(_objects);
    // A null value is logged and dropped unless the dictionary permits it, so an existing value
    // under the key stays as it was.
    if (!object && !_objects->allowsNullObjects()) {
        KTLog("Attempt to insert 0 as an object into a dictionary");
        return;
    }
    int index = byIdentity ? _keys->getIndexOfObjectIdenticalTo(key) : findKey(key);
    if (index < 0) {
        _appendObjectForNewKey(object, key);
        return;
    }
    // Storing the same object again changes nothing, so the list is left alone.
    if (_objects->getBytes()[index] == object)
        return;
    // Inserting at index pushes the old value to index + 1, where the next line removes it. In
    // this order the new value is already in the list before the old one is let go, and the key
    // keeps its place, so the index needs no update.
    _objects->insertObjectAtIndex(object, index);
    _objects->removeObjectAtIndex(index + 1);
}

void KTDictionary::removeObjectForKey(KTObject* key)
{
    if (!key) {
        KTExitOnError("KTDictionary: key is 0");
        return;
    }
    KTAssert(_keys);
    KTAssert(_objects);
    int index = _keys->getIndexOfObject(key);
    if (index < 0)
        return;
    _keys->removeObjectAtIndex(index);
    // The positions behind the removed key have all shifted by one, so the index is rebuilt. An
    // absent key returns earlier and costs no rebuild.
    _refreshHashTable();
    _objects->removeObjectAtIndex(index);
}

void KTDictionary::removeKeysForObject(KTObject* object)
{
    KTAssert(_keys);
    KTAssert(_objects);
    if (!object && !_objects->allowsNullObjects()) {
        KTExitOnError("KTDictionary: object is 0");
        return;
    }
    if (!object)
        return;
    // The value list may hold the last reference to the object, and the loop still compares
    // against it after removing it.
    object->retain();
    // Searches from the start each time, since a removal moves the later pairs down and a
    // remembered position would skip one.
    for (int index; (index = _objects->getIndexOfObject(object)) >= 0;) {
        _keys->removeObjectAtIndex(index);
        _refreshHashTable();
        _objects->removeObjectAtIndex(index);
    }
    object->release();
}

void KTDictionary::removeAllObjects()
{
    KTAssert(_keys);
    KTAssert(_objects);
    _keys->removeAllObjects();
    _objects->removeAllObjects();
    _refreshHashTable();
}

void KTDictionary::replaceKeyWithKey(KTObject* oldKey, KTObject* newKey)
{
    KTAssert(oldKey);
    KTAssert(newKey);
    KTAssert(_keys);
    // Only the key changes; its value stays at the same position. The new key has another hash, so
    // the index has to be rebuilt.
    _keys->replaceObjectWithObject(oldKey, newKey);
    _refreshHashTable();
}

void KTDictionary::moveObjectForKeyToIndex(KTObject* key, int index)
{
    // Returns for an absent key, and also for one whose value is null, so the position found below
    // is valid.
    if (!key || !getObjectForKey(key))
        return;
    if (_hashIndex)
        KTNotImplemented("moveObjectForKeyToIndex", "KTFoundation/KTDictionary");
    KTAssert(index >= 0);
    KTAssert(index <= _keys->getCount());
    int from = findKey(key);
    KTObject* storedKey = _keys->getBytes()[from];
    KTObject* value = _objects->getBytes()[from];
    // Between removal and insertion neither list refers to the pair, so these references keep both
    // objects alive.
    KTRef<KTObject> keepKey = KTRef<KTObject>::retain(storedKey);
    KTRef<KTObject> keepValue = KTRef<KTObject>::retain(value);
    _keys->removeObjectAtIndex(from);
    _objects->removeObjectAtIndex(from);
    // The target counts positions after the removal. With keys a, b, c, moving a to 1 gives b, a,
    // c; moving it to 3 is cut to 2, as two keys are left, and gives b, c, a.
    int to = index < _keys->getCount() ? index : _keys->getCount();
    _keys->insertObjectAtIndex(storedKey, to);
    _objects->insertObjectAtIndex(value, to);
}

void KTDictionary::setObjects(KTDictionary* other)
{
    if (!other) {
        removeAllObjects();
        return;
    }
    // Copying a list onto itself is avoided; a null other, by contrast, empties this dictionary.
    if (other == this)
        return;
    KTAssert(_keys);
    KTAssert(_objects);
    _objects->setObjects(other->_objects);
    _keys->setObjects(other->_keys);
    // Whether hashing is enabled remains this dictionary's own setting; only the records are
    // renewed for the new keys.
    _refreshHashTable();
}

// Values for keys that exist here are overwritten in place, new keys are appended in the order of
// the other dictionary, and the remaining pairs stay.
void KTDictionary::takeValuesFrom(KTDictionary* other)
{
    if (!other || other == this)
        return;
    KTList* keys = other->_keys;
    KTList* values = other->_objects;
    for (int i = 0; i < keys->getCount(); ++i)
        setObjectForKey(values->getBytes()[i], keys->getBytes()[i]);
}

// Merges nested dictionaries instead of overwriting them: {a: {x: 1}, b: 2} merged with {a: {y:
// 3}, b: 4} gives {a: {x: 1, y: 3}, b: 4}. A nested dictionary of this one is changed in place, so
// others who hold it see the change.
void KTDictionary::mergeDictionary(KTDictionary* other)
{
    if (!other)
        return;
    KTClassDescription* myClass = getClassDescription();
    // Works on copies of the lists, because storing may alter the other dictionary while it is
    // walked, for instance when it is nested in this one.
    KTList* keys = KTList::createWithList(other->_keys);
    KTList* values = KTList::createWithList(other->_objects);
    for (int i = 0; i < keys->getCount(); ++i) {
        KTObject* key = keys->getBytes()[i];
        KTObject* theirs = values->getBytes()[i];
        KTObject* mine = getObjectForKey(key);
        // Recursion needs both values to be of exactly this dictionary's class; in any other
        // combination the other side's value wins.
        if (mine && theirs && mine->getClassDescription() == myClass && theirs->getClassDescription() == myClass)
            static_cast<KTDictionary*>(mine)->mergeDictionary(static_cast<KTDictionary*>(theirs));
        else
            setObjectForKey(theirs, key);
    }
}

//==============================================================================
// Process-wide switches

bool KTDictionary::writesUntypedValueStringRepresentations() { return gWritesUntypedValueStringRepresentations; }

void KTDictionary::setWritesUntypedValueStringRepresentations(bool writes)
{
    gWritesUntypedValueStringRepresentations = writes;
}

// The stored flag has the opposite sense of the argument: allowing white space means not
// condensing it.
void KTDictionary::setAllowWhiteSpacesInXML(bool allow) { gCondensesWhiteSpaceInXML = !allow; }

bool KTDictionary::_isCondensingWhiteSpaceInXML() { return gCondensesWhiteSpaceInXML; }

// Searches depth first and answers the dictionary that holds the object directly, not the outer
// one. Values of the dictionary's kind are entered rather than compared, so the match is always
// some other kind of object, found by identity. The key is written only on success, and the caller
// may pass null for it.
KTDictionary* getDictionaryForObject(KTDictionary* dictionary, KTObject* object, KTObject** key)
{
    if (!dictionary || !object)
        return nullptr;
    KTList* keys = dictionary->getAllKeys();
    KTList* values = dictionary->getAllObjects();
    for (int i = 0; i < keys->getCount(); ++i) {
        KTObject* value = values->getBytes()[i];
        if (!value)
            continue;
        if (value->isKindOfClassOfObject(dictionary)) {
            if (KTDictionary* found = getDictionaryForObject(static_cast<KTDictionary*>(value), object, key))
                return found;
        } else if (value == object) {
            if (key)
                *key = keys->getBytes()[i];
            return dictionary;
        }
    }
    return nullptr;
}

//==============================================================================
// Equality, descriptions and archiving

KTObject* KTDictionary::getValueForKey(KTString* key) { return getObjectForKey(key); }

void KTDictionary::setValueForKey(KTObject* value, KTString* key) { setObjectForKey(value, key); }

// The order of the pairs does not matter: {a: 1, b: 2} equals {b: 2, a: 1}. Classes must match
// exactly. After the equal counts, finding each of this dictionary's keys with an equal value in
// the other one is enough.
bool KTDictionary::isEqualTo(KTObject* other)
{
    if (other == this)
        return true;
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* dictionary = static_cast<KTDictionary*>(other);
    if (dictionary->getCount() != getCount())
        return false;
    for (int i = 0; i < _keys->getCount(); ++i) {
        KTObject* key = _keys->getBytes()[i];
        KTObject* mine = _objects->getBytes()[i];
        int index = dictionary->findKey(key);
        if (index < 0)
            return false;
        KTObject* theirs = dictionary->_objects->getBytes()[index];
        // A null value equals only another null, and isEqualTo must not be called on it.
        if (!mine || !theirs) {
            if (mine != theirs)
                return false;
            continue;
        }
        if (!mine->isEqualTo(theirs))
            return false;
    }
    return true;
}

static void appendTabs(KTString* text, int count)
{
    for (int i = 0; i < count; ++i)
        text->appendChars("\t", 1);
}

KTString* KTDictionary::getObjectDescription()
{
    KTAssert(_keys);
    KTAssert(_objects);
    KTDescriptionGuard guard(this);
    // This dictionary is already being described further up the call stack, so the plain
    // description of KTObject ends the recursion.
    if (guard.isReentered())
        return getFlatObjectDescription();
    // Created after the re-entry test and before the level is raised, so it saves the level of the
    // surrounding description and brings it back on every way out.
    DescriptionDepth depth;
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    appendTabs(text, gDescriptionDepth);
    text->appendCString("{\n");
    gDescriptionDepth++;
    for (int i = 0; i < _keys->getCount(); ++i) {
        KTObject* key = _keys->getBytes()[i];
        KTObject* value = _objects->getBytes()[i];
        appendTabs(text, gDescriptionDepth);
        if (key)
            text->appendString(key->getObjectDescription());
        else
            text->appendCString("noKey");
        text->appendCString(" = ");
        // A nested dictionary reads the raised level and indents itself accordingly. At the
        // outermost level, key a with value b gives a brace, a tabbed line "a = b;" and a closing
        // brace.
        if (value)
            text->appendString(value->getObjectDescription());
        else
            text->appendCString("nil");
        text->appendCString(";\n");
    }
    gDescriptionDepth--;
    appendTabs(text, gDescriptionDepth);
    text->appendCString("}");
    text->makeImmutable();
    return text;
}

KTString* KTDictionary::getFlatObjectDescription() { return KTObject::getObjectDescription(); }

void KTDictionary::encodeWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_keys, KTSTR("keys"));
        coder->encodeObjectForKey(_objects, KTSTR("objects"));
    } else {
        // Without names only the order tells the two lists apart, so initWithCoder has to read
        // keys first and objects second.
        coder->encodeObject(_keys);
        coder->encodeObject(_objects);
    }
}

void KTDictionary::initWithCoder(KTCoder* coder)
{
    // The lists made by initObject are dropped first, as the decoded ones take their place.
    KTReleaseAndClear(_keys);
    KTReleaseAndClear(_objects);
    KTObject* keys;
    KTObject* objects;
    if (coder->supportsKeyedDecoding()) {
        keys = coder->decodeObjectForKey(KTSTR("keys"));
        objects = coder->decodeObjectForKey(KTSTR("objects"));
    } else {
        keys = coder->decodeObject();
        objects = coder->decodeObject();
    }
    // An archive from outside may hold anything in these places.
    auto isList = [](KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTList")); };
    if (!isList(keys) || !isList(objects)) {
        // Empty lists go in before the raise, because the object outlives it for a while and its
        // methods assert that both lists exist.
        _keys = KTNewObject<KTList>();
        _objects = KTNewObject<KTList>();
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTDictionary::initWithCoder(): damaged archive, keys or objects are no lists.");
    }
    KTAssign(_keys, static_cast<KTList*>(keys));
    KTAssign(_objects, static_cast<KTList*>(objects));
    // Keys and values must pair up, or every later look-up would read past
    // the shorter list. Keyed readers decode both lists before handing them
    // out, so their counts are final here.
    if (_keys->getCount() != _objects->getCount()) {
        // The counts are noted for the message before the lists they come from are released.
        int keyCount = _keys->getCount();
        int objectCount = _objects->getCount();
        KTReleaseAndClear(_keys);
        KTReleaseAndClear(_objects);
        _keys = KTNewObject<KTList>();
        _objects = KTNewObject<KTList>();
        KTException::raiseFormat(KTSTR("KTCodingException"), "KTDictionary::initWithCoder(): damaged archive, %d keys for %d values.", keyCount, objectCount);
    }
    // Has an effect only if hashing was enabled before decoding; the old records would refer to
    // keys that are gone.
    _refreshHashTable();
}
