// KTUnarchiver: reading a binary object archive in its steps (class table,
// object table, decoding, replacement, awakening) with every number and class
// name checked before it is used.
#include "KTFoundation/Archives/KTUnarchiver.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstring>
#include <vector>

// Reads an archive in passes over tables that live only for one read: the class table, a pass that
// makes every object, a pass that decodes them, then replacement and awakening. The entry points
// turn data or a file into a typed stream and meet in getRootObjectWithContentsOfTypedStream,
// which owns the order of the passes and the clean-up. Objects call back into the decoders from
// their initWithCoder. The flag _reading is shared by all of this: a failed decoder or a cancel
// clears it, later decoders then answer zero or nil, and the pass under way stops after the
// current object.
KT_IMPLEMENT_CLASS(KTUnarchiver, KTCoder)

void KTUnarchiver::releaseObjects()
{
    // Tables belong to one read, renames and the allow-list to the unarchiver, so only this final
    // release drops the latter two.
    releaseTables();
    KTReleaseAndClear(_classRenames);
    KTReleaseAndClear(_allowedClassnames);
    KTCoder::releaseObjects();
}

// Runs before a read, to drop leftovers, and again when the read ends. Settings are not touched,
// so one unarchiver can read several archives with the same renames and allow-list.
void KTUnarchiver::releaseTables()
{
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_classDescriptions);
    KTReleaseAndClear(_stream);
    KTReleaseAndClear(_replacements);
}

//==============================================================================
// Whole archives

KTObject* KTUnarchiver::getRootObjectForData(KTData* data)
{
    if (!data || data->getLength() == 0)
        return nullptr;
    // Decompression happens only when a compressor is set. Its answer may be nil, which is why
    // data is tested a second time below.
    if (KTCompressor* compressor = getCompressor())
        data = compressor->getDecompressedData(data);
    if (!data)
        return nullptr;
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    // Handing the new stream to the autorelease pool at once lets each early return below leave
    // without a release of its own.
    stream->autorelease();
    if (!stream->initWithDataForReading(data))
        return nullptr;
    return getRootObjectWithContentsOfTypedStream(stream);
}

KTObject* KTUnarchiver::getRootObjectWithContentsOfFile(KTFilePath* path)
{
    // The whole file is loaded into memory first and then read through a file object made on that
    // data. A nil path is treated like an unreadable file.
    KTData* data = path ? KTData::createWithContentsOfFile(path) : nullptr;
    if (!data)
        return nullptr;
    KTFile* file = KTFile::createForReadingData(data);
    if (!file)
        return nullptr;
    file->setEndian(1);
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    stream->autorelease();
    if (!stream->initWithFileForReading(file))
        return nullptr;
    return getRootObjectWithContentsOfTypedStream(stream);
}

KTObject* KTUnarchiver::getRootObjectWithContentsOfTypedStream(KTTypedStream* stream)
{
    KTAssert(stream);
    releaseTables();
    KTAssign(_stream, stream);
    // From here until a decoder fails or coding is cancelled, the decoders may take items from the
    // stream.
    _reading = true;
    _classDescriptions = KTNewObject<KTList>();
    _replacements = KTNewObject<KTDictionary>();
    _objects = KTNewObject<KTList>();

    // The tables go however the read ends; the objects it made go with them
    // unless it succeeded.
    // Set only once the whole read succeeded: a raise leaves it false.
    bool succeeded = false;
    // Declared before the scope exit on purpose: locals are destroyed in reverse order, so this
    // list is still alive when the clean-up below uses it.
    KTRef<KTList> created;
    KTScopeExit clear([&] {
        // References must be broken before releaseTables, since the tables are what still lists
        // the objects. Before the snapshot exists, _objects itself is the full list; afterwards
        // replaceObjects may have taken entries out of it, so the snapshot is used.
        if (!succeeded)
            breakReferencesAmong(created ? created.get() : _objects);
        releaseTables();
    });
    KTObject* root = nullptr;
    bool ok = readClasses() && readObjects();
    if (ok && _objects->getCount() > 0) {
        // Replacements change the table; what the read made stays known.
        created = KTRef<KTList>::retain(KTList::createWithList(_objects));
        // The first object of the table is the root. The retain and autorelease below keep it
        // alive when the scope exit releases the tables before the caller gets it.
        root = _objects->getObjectAtIndex(0);
        root->retain()->autorelease();
        // Decoding is over at this point. The hooks called next must not decode any more, as
        // isReading asserts a stream; _reading stays true so that a cancel from a hook is still
        // noticed.
        KTReleaseAndClear(_stream);
        // Replacing comes first so that awakening reaches the replacements and skips the originals
        // they displaced. Afterwards both lists are searched for cycles, because the snapshot
        // lacks the replacements and _objects lacks the replaced originals.
        ok = replaceObjects() && awakeObjects();
        // A collection that holds itself would outlive every reference from
        // outside: the archive is refused, and its objects let go of each other.
        if (ok && (containsCollectionCycle(created.get()) || containsCollectionCycle(_objects))) {
            KTLog("KTUnarchiver: the archive holds a collection that contains itself.");
            cancelCodingWithReason(KTSTR("A collection of the archive contains itself."));
            ok = false;
        }
    }
    // A refused archive leaves this false as well, so the scope exit also breaks the references
    // among objects that were fully decoded.
    succeeded = ok;
    return ok ? root : nullptr;
}

void KTUnarchiver::breakReferencesAmong(KTList* objects)
{
    // Partly decoded objects may refer to each other in a cycle, which the
    // releases of the tables alone would never free.
    KTArchiveBreakReferencesAmong(objects, "KTUnarchiver");
}

// Accepting takes three things: a name, a place on the allow-list if one is set, and a registered
// class able to create objects. The name tested is the one after renaming, so an allow-list has to
// hold new names, not the old ones found in archives.
bool KTUnarchiver::isClassAccepted(KTString* classname)
{
    if (!classname)
        return false;
    if (_allowedClassnames && !_allowedClassnames->containsObject(classname))
        return false;
    KTClassDescription* registered = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
    return registered && registered->canCreateNewObjects();
}

// Entries are appended in stream order, and their position is what object records refer to: class
// number 1 means entry 0 of the list. A count of zero or less gives an empty table, and then any
// object record fails the range check in readObjects.
bool KTUnarchiver::readClasses()
{
    int32_t format = 0;
    int32_t count = 0;
    if (!_stream->readInt(&format) || !_stream->readInt(&count))
        return false;
    // Every entry needs bytes of its own, so a count larger than the stream
    // ends at the first failed read instead of sizing anything.
    for (int32_t k = 0; k < count; ++k) {
        int32_t number = 0;
        int32_t version = 0;
        KTString* name = KTNewObject<KTString>();
        name->autorelease();
        if (!_stream->readInt(&number) || !_stream->readInt(&version) || !_stream->readString(name))
            return false;
        KTClassDescription* d = KTNewObject<KTClassDescription>();
        // The rename is applied here, once. Acceptance, object creation and getVersionForClassname
        // therefore all work with the new name.
        d->setClassname(getNewClassnameForOldClassname(name));
        d->setVersion(version);
        _classDescriptions->addObject(d);
        d->release();
    }
    return true;
}

// Two passes are needed because objects refer to each other by number, forwards and in cycles. The
// first makes an undecoded object for each record, so that decodeObject can answer any number
// during the second, which runs each object's initWithCoder in table order.
bool KTUnarchiver::readObjects()
{
    int32_t count = 0;
    if (!_stream->readInt(&count))
        return false;
    const int classCount = _classDescriptions->getCount();
    // Each class is judged once, when its first object is met.
    std::vector<KTClassDescription*> factories(size_t(classCount), nullptr);
    for (int32_t k = 0; k < count; ++k) {
        int32_t classNumber = 0;
        // The range is checked before the number is used as an index. With 3 classes the numbers 1
        // to 3 pass and become slots 0 to 2, while 0, 4 and negative numbers end the read.
        if (!_stream->readInt(&classNumber) || classNumber < 1 || classNumber > classCount)
            return false;
        // A reference into the vector, so assigning factory below fills the slot, and later
        // objects of the same class skip the check and the look-up.
        KTClassDescription*& factory = factories[size_t(classNumber - 1)];
        if (!factory) {
            KTClassDescription* d = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(classNumber - 1));
            KTString* classname = d->getClassname();
            if (!isClassAccepted(classname)) {
                KTLog("Decoding %s failed.", classname ? classname->getCString() : "");
                return false;
            }
            factory = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
        }
        KTObject* object = factory->newObject();
        object->initExistingObject(this);
        _objects->addObject(object);
        object->release();
    }

    const int n = _objects->getCount();
    // Keeps a large archive to at most 100 notifications. For 250 objects the period is 3, giving
    // 84 of them; below 100 objects each one is announced. The value starts at 0 and never reaches
    // 1, since k stays below n.
    const int period = n / 100 + 1;
    for (int k = 0; k < n; ++k) {
        if (_postsProgressNotifications && k % period == 0) {
            KTDictionary* info = KTDictionary::create();
            info->setObjectForKey(KTNumber::createWithFloatValue(float(k) / float(n)), KTSTR("progress"));
            KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTCodingProgressNotification"), this, info, KTPostNow);
        }
        KTObject* object = _objects->getObjectAtIndex(k);
        object->initWithCoder(this);
        // Decoders do not raise when the stream runs out; they clear _reading and answer zero.
        // This test after each object is where such a failure, or a cancel, becomes a failed read.
        if (!_reading) {
            KTClassDescription* d = object->getClassDescription();
            KTString* classname = d ? d->getClassname() : nullptr;
            KTLog("Decoding %s failed.", classname ? classname->getCString() : "");
            return false;
        }
    }
    // An archive without objects has no root and counts as failed.
    return n > 0;
}

bool KTUnarchiver::replaceObjects()
{
    // By index: a replacement recorded now does not change the list yet.
    const int count = _objects->getCount();
    for (int i = 0; i < count; ++i) {
        _objects->getObjectAtIndex(i)->replaceObjectsInCoder(this);
        if (!_reading)
            return false;
    }
    // The second phase starts only when every object has had its say. Originals leave the list and
    // replacements go to its end, so object numbers no longer match positions after this.
    KTList* decoded = _replacements->getAllKeys();
    const int replaced = decoded ? decoded->getCount() : 0;
    for (int i = 0; i < replaced; ++i) {
        KTObject* original = decoded->getObjectAtIndex(i);
        // Looked up by identity, as two decoded objects may be equal and still have different
        // replacements.
        KTObject* replacement = _replacements->getObjectForKeyIdenticalTo(original);
        _objects->removeObjectIdenticalTo(original);
        if (replacement)
            _objects->addObject(replacement);
    }
    return true;
}

bool KTUnarchiver::awakeObjects()
{
    // The count is read anew each round, so an object added to the list while others awake is
    // reached too.
    for (int i = 0; i < _objects->getCount(); ++i) {
        _objects->getObjectAtIndex(i)->awakeAfterUsingCoder(this);
        if (!_reading)
            return false;
    }
    return true;
}

bool KTUnarchiver::isStreamContainingArchive(KTTypedStream* stream)
{
    int32_t format = 0;
    return stream && stream->readInt(&format) && format == 1;
}

bool KTUnarchiver::isDataContainingArchive(KTData* data)
{
    if (!data)
        return false;
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    // The test uses a stream of its own, so the Int it consumes does not move the position of any
    // other reader of the data.
    stream->autorelease();
    return stream->initWithDataForReading(data) && isStreamContainingArchive(stream);
}

bool KTUnarchiver::isFileContainingArchive(KTFilePath* path)
{
    KTFile* file = path ? path->getFileForReading() : nullptr;
    if (!file)
        return false;
    KTTypedStream* stream = KTNewObject<KTTypedStream>();
    stream->autorelease();
    // The answer is worked out before the file is closed, and the file is closed whether or not
    // the stream could be set up.
    const bool answer = stream->initWithFileForReading(file) && isStreamContainingArchive(stream);
    file->close();
    return answer;
}

//==============================================================================
// Settings

void KTUnarchiver::registerReplacementClassname(KTString* oldName, KTString* newName)
{
    KTAssert(oldName && newName);
    if (!_classRenames)
        _classRenames = KTNewObject<KTDictionary>();
    // The value comes first and the key second: the old name is the key. Registering the same old
    // name again replaces the earlier entry. Renames take effect while the class table is read, so
    // they must be registered before the read starts.
    _classRenames->setObjectForKey(newName, oldName);
}

KTString* KTUnarchiver::getNewClassnameForOldClassname(KTString* name)
{
    // One look-up, not a chain: with A renamed to B and B renamed to C, an entry named A is read
    // as B. A name without a rename is returned unchanged.
    KTObject* renamed = (_classRenames && name) ? _classRenames->getObjectForKey(name) : nullptr;
    return renamed ? static_cast<KTString*>(renamed) : name;
}

void KTUnarchiver::setAllowedClassnames(KTList* classnames)
{
    KTAssign(_allowedClassnames, classnames);
}

//==============================================================================
// Decoders

bool KTUnarchiver::isReading()
{
    // The gate of the decoders. Once _reading is false they leave the stream alone, so an object's
    // initWithCoder may run to its end on zeros without testing each value; only the next whole
    // read sets the flag again.
    KTAssert(_stream);
    return _reading;
}

bool KTUnarchiver::decodeBool()
{
    char c = 0;
    if (!isReading())
        return false;
    _reading = _stream->readChar(&c);
    // Any character other than Y reads as false, without counting as a failure.
    return _reading && c == 'Y';
}

char KTUnarchiver::decodeChar()
{
    char c = 0;
    if (!isReading())
        return 0;
    _reading = _stream->readChar(&c);
    return _reading ? c : 0;
}

int32_t KTUnarchiver::decodeInt()
{
    int32_t i = 0;
    if (!isReading())
        return 0;
    _reading = _stream->readInt(&i);
    return _reading ? i : 0;
}

// The two Ints that encodeInt64 writes, the high half first.
int64_t KTUnarchiver::decodeInt64()
{
    int32_t high = 0;
    int32_t low = 0;
    if (!isReading())
        return 0;
    _reading = _stream->readInt(&high) && _stream->readInt(&low);
    // Both halves pass through unsigned types so that a negative low half does not spread its sign
    // into the high one. With high 1 and low -1 the result is 0x1FFFFFFFF, or 8589934591; adding
    // low as a signed number would give 4294967295.
    return _reading ? int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low)) : 0;
}

float KTUnarchiver::decodeFloat()
{
    float f = 0;
    if (!isReading())
        return 0;
    _reading = _stream->readFloat(&f);
    return _reading ? f : 0;
}

double KTUnarchiver::decodeDouble()
{
    double d = 0;
    if (!isReading())
        return 0;
    _reading = _stream->readDouble(&d);
    return _reading ? d : 0;
}

bool KTUnarchiver::readLittleEndianFloats(float* values, int count)
{
    // Room for four floats, so count must not exceed 4; the callers pass 2 or 4.
    unsigned char bytes[16];
    _reading = _stream->readBytes(bytes, 4 * count);
    if (!_reading)
        return false;
    for (int i = 0; i < count; ++i) {
        uint32_t bits = 0;
        // Assembling the bits by shifts gives the same value on any host byte order. The bytes 00
        // 00 80 3F become 0x3F800000, which is 1.0. The copy with memcpy moves the bits without
        // the aliasing trouble of a pointer cast.
        for (int b = 0; b < 4; ++b)
            bits |= uint32_t(bytes[4 * i + b]) << (8 * b);
        std::memcpy(&values[i], &bits, 4);
    }
    return true;
}

_KTRect KTUnarchiver::decodeRect()
{
    float v[4];
    if (!isReading() || !readLittleEndianFloats(v, 4))
        return KTZeroRect;
    return _KTRect{v[0], v[1], v[2], v[3]};
}

_KTSize KTUnarchiver::decodeSize()
{
    float v[2];
    if (!isReading() || !readLittleEndianFloats(v, 2))
        return KTZeroSize;
    return _KTSize{v[0], v[1]};
}

_KTPoint KTUnarchiver::decodePoint()
{
    float v[2];
    if (!isReading() || !readLittleEndianFloats(v, 2))
        return KTZeroPoint;
    return _KTPoint{v[0], v[1]};
}

KTObject* KTUnarchiver::decodeObject()
{
    int32_t number = 0;
    if (!isReading())
        return nullptr;
    _reading = _stream->readInt(&number);
    // Number 0 stands for nil and is no failure; 1 up to the count name an entry of the object
    // table. With 5 objects, 5 answers the last entry and 6 stops the read. The object answered
    // may not have been decoded yet, so initWithCoder should keep it but not rely on its contents.
    if (_reading && (number < 0 || number > _objects->getCount()))
        _reading = false;
    if (!_reading || number == 0)
        return nullptr;
    return _objects->getObjectAtIndex(number - 1);
}

void KTUnarchiver::decodeBytes(char* buffer, int length)
{
    int byteSize = length;
    KTAssert(byteSize >= 0);
    if (!isReading())
        return;
    if (byteSize > 0) {
        char* data = buffer;
        KTAssert(data);
    }
    // Nothing is returned, so a failed read shows only in _reading, which readObjects tests once
    // the object's initWithCoder is done.
    _reading = _stream->readBytes(buffer, length);
}

char* KTUnarchiver::decodeBytesWithReturnedLength(int* length)
{
    if (!isReading())
        return nullptr;
    int count = -1;
    char* bytes = _stream->readBytesWithReturnedLength(&count);
    // A null pointer, not the count, marks the failure, so a block of length zero can still be a
    // valid answer.
    _reading = bytes != nullptr;
    if (length)
        *length = _reading ? count : 0;
    return bytes;
}

// An object is archived as the Int item of its number.
int64_t KTUnarchiver::getMaximumCountOfObjectsLeftToDecode()
{
    // Lets a decoding object reject an absurd count before reserving room for it. If an Int item
    // took 5 bytes, 100 remaining bytes could hold at most 20 object numbers. Once reading has
    // stopped the answer is 0.
    return _stream && _reading ? _stream->getRemainingLength() / KTTypedStream::kIntItemLength : 0;
}

//==============================================================================
// Versions, replacements, cancelling

int KTUnarchiver::getVersionForClassname(KTString* classname)
{
    // Works only during a read, while the class table exists. The name must be the one after
    // renaming; a class missing from the table answers 0.
    KTAssert(_classDescriptions);
    KTAssert(classname);
    const int count = _classDescriptions->getCount();
    for (int i = 0; i < count; ++i) {
        KTClassDescription* d = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i));
        if (d->getClassname() && d->getClassname()->isEqualTo(classname))
            return d->getVersion();
    }
    return 0;
}

void KTUnarchiver::setReplacementObject(KTObject* decoded, KTObject* replacement)
{
    KTObject* decodedObject = decoded;
    KTObject* replacementObject = replacement;
    KTAssert(decodedObject);
    KTAssert(replacementObject);
    KTAssert(_replacements);
    // Only recorded here; replaceObjects applies it after every object was asked. A second call
    // for the same decoded object overrides the first.
    _replacements->setObjectForKeyIdenticalTo(replacement, decoded);
}

KTObject* KTUnarchiver::getReplacementObjectForDecodedObject(KTObject* decoded)
{
    return (_replacements && decoded) ? _replacements->getObjectForKeyIdenticalTo(decoded) : nullptr;
}

KTObject* KTUnarchiver::getDecodedObjectForReplacementObject(KTObject*)
{
    KTExitOnError("KTUnarchiver::getDecodedObjectForReplacementObject() not implemeneted.");
    return nullptr;
}

void KTUnarchiver::cancelCodingWithReason(KTString* reason)
{
    KTCoder::cancelCodingWithReason(reason);
    // Clearing the flag is what makes the cancel work: readObjects, replaceObjects and
    // awakeObjects test it after each object and then give up.
    _reading = false;
}
