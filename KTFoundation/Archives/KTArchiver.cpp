// KTArchiver: the two passes of a binary object archive (collect, then write)
// and the whole-archive entry points over data and files.
#include "KTFoundation/Archives/KTArchiver.h"

#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTHashTable.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTArchiver, KTCoder)

namespace {
// Geometry goes out as little-endian floats, the byte order archives have
// always carried, whatever the host.
void putLittleEndianFloats(unsigned char* out, const float* values, int count)
{
    // Writes 4 * count bytes, so out must have that much room. Each float's bits are taken by
    // memcpy and sent lowest byte first by shifting, which gives the same bytes on a host of
    // either byte order: 1.0f has the bits 0x3F800000 and goes out as 00 00 80 3F.
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = (unsigned char)(bits >> (8 * b));
    }
}
} // namespace

void KTArchiver::releaseObjects()
{
    // The stream is not released here: _stream is borrowed from the caller of writeObjectToStream
    // for the length of one write.
    releaseLists();
    KTReleaseAndClear(_root);
    KTCoder::releaseObjects();
}

void KTArchiver::releaseLists()
{
    KTReleaseAndClear(_objects);
    KTReleaseAndClear(_classDescriptions);
    KTReleaseAndClear(_collected);
    // The maps are keyed by bare pointers and hold no references, so they must go together with
    // the lists: a later object at a reused address would otherwise find an old number.
    _objectNumbers.clear();
    _classNumbers.clear();
}

//==============================================================================
// Whole archives

KTData* KTArchiver::getDataForRootObject(KTObject* root)
{
    // Held by references, so that an encoding that raises frees both.
    KTRef<KTTypedStream> stream = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
    stream->initWithDataForWriting(nullptr);
    // A reference of our own keeps the data while objects encode into the stream; detach and
    // autorelease below then hand that same reference to the caller.
    KTRef<KTData> written = KTRef<KTData>::retain(stream->getData());
    if (!written || !writeObjectToStream(root, stream.get()))
        return nullptr;
    KTData* data = written.detach();
    data->autorelease();
    // Compression works on the finished archive, after both passes. The file and stream entry
    // points do not use the compressor.
    if (KTCompressor* compressor = getCompressor())
        data = compressor->getCompressedData(data);
    return data;
}

KTObject* KTArchiver::getRootObjectForData(KTData* data)
{
    KTAssert(data);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // The reader gets this archiver's compressor, so that data packed by getDataForRootObject can
    // be unpacked again by the same archiver.
    unarchiver->setCompressor(getCompressor());
    KTObject* root = unarchiver->getRootObjectForData(data);
    return root;
}

bool KTArchiver::writeObjectToFile(KTObject* root, KTFilePath* path)
{
    // Through the path, so that files inside archives are written as well.
    KTFile* file = path ? path->getFileForWriting() : nullptr;
    if (!file)
        return false;
    bool success = false;
    {
        // A raise closes the file, which then replaces nothing.
        KTScopeExit closeOnRaise([file] { file->close(); });
        KTRef<KTTypedStream> stream = KTRef<KTTypedStream>::adopt(KTNewObject<KTTypedStream>());
        // A stream that cannot be set up on the file skips the encoding and leaves success false.
        success = stream->initWithFileForWriting(file) && writeObjectToStream(root, stream.get());
        closeOnRaise.dismiss();
    }
    // The file replaces an existing one only when close succeeds.
    const bool closed = file->close();
    // Both are needed: a write can fail although the close succeeds, and a close can fail after
    // every item was written.
    return success && closed;
}

bool KTArchiver::writeObjectToStream(KTObject* root, KTTypedStream* stream)
{
    KTObject* anObject = root;
    KTAssert(anObject != 0);
    KTAssert(stream);
    // Set once per write and from then on only lowered, by check or by a cancel. A cancel made
    // before this call therefore does not count.
    _success = true;
    KTAssign(_root, root);
    _stream = nullptr;
    // The working tables go however the write ends, by return or by a raise.
    KTScopeExit clear([this] {
        // The borrowed pointer is dropped first, since the stream may be gone once the caller has
        // it back. _success is left alone, as it is the answer.
        _stream = nullptr;
        releaseLists();
        KTReleaseAndClear(_root);
    });
    // Nothing reaches the stream during this pass, so an object that cancels while being collected
    // leaves the stream untouched. The stream is set only afterwards, for the second pass.
    _collectObjects();
    if (_success) {
        _stream = stream;
        _writeClasses();
        _writeObjects();
        if (_success)
            _stream->optimizeDataSize();
    }
    return _success;
}

//==============================================================================
// The passes

void KTArchiver::_collectObjects()
{
    // The fields below are overwritten with new objects, so whatever an earlier run left in them
    // has to be released first.
    releaseLists();
    _pass = 1;
    _objects = KTNewObject<KTList>();
    _classDescriptions = KTNewObject<KTList>();
    _collected = KTNewObject<KTObjectHashTable>();
    // The table only answers whether an object was met already. It takes no references and is
    // dropped at the end of this pass.
    _collected->disableRetainCounting();
    // Identity matters because _objectNumbers is keyed by pointer: if two equal but distinct
    // objects counted as one, the second would get no number and fail in the writing pass.
    _collected->initWithCapacityRequieringIdentity(1021, true);
    // The root goes in first and so becomes object 1. It is entered in both tables before it
    // encodes, so that a reference back to it ends there instead of recursing.
    _objects->addObject(_root);
    _collected->insertObject(_root);
    _root->encodeWithCoder(this);

    // The recursion through encodeObject has finished by now, so the count is final.
    const int count = _objects->getCount();
    for (int i = 0; i < count; ++i) {
        KTClassDescription* d = _objects->getObjectAtIndex(i)->getEncodedClassDescription();
        if (!d) {
            KTLog("Some archived object does not have a class description");
            continue;
        }
        // Each class is listed once, in the order its first object appears. Classes that
        // setVersionForClassname added during the encoding above are already in front of these.
        if (!_classDescriptions->containsObjectIdenticalTo(d))
            _classDescriptions->addObject(d);
    }
    KTReleaseAndClear(_collected);
}

void KTArchiver::_writeClasses()
{
    KTAssert(_stream);
    const int count = _classDescriptions->getCount();
    check(_stream->writeInt(1));
    check(_stream->writeInt(count));
    for (int i = 0; i < count; ++i) {
        KTClassDescription* d = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i));
        // Numbers start at 1 and follow the list order, so the class at index 0 is number 1.
        // _writeObjects looks them up here, which is why the classes have to be written first.
        _classNumbers[d] = i + 1;
        check(_stream->writeInt(i + 1));
        // The version is read at this moment, so a version set during the collecting pass still
        // reaches the archive and one set during the writing pass does not.
        check(_stream->writeInt(d->getVersion()));
        check(_stream->writeString(d->getClassname()));
    }
}

void KTArchiver::_writeObjects()
{
    // From here on the encoders write instead of collecting.
    _pass = 2;
    const int count = _objects->getCount();
    // All numbers are given out before any object encodes, because an object may refer to one that
    // comes later in the list.
    for (int i = 0; i < count; ++i)
        _objectNumbers.emplace(_objects->getObjectAtIndex(i), i + 1);
    check(_stream->writeInt(count));
    for (int i = 0; i < count; ++i) {
        // The class numbers of all objects go out ahead of the first value, in the same order as
        // the values that follow.
        KTClassDescription* d = _objects->getObjectAtIndex(i)->getEncodedClassDescription();
        KTAssert(d != 0);
        check(_stream->writeInt(_classNumberForClassDescription(d)));
    }
    // The list is walked by index: an object's coding cannot change it now.
    for (int i = 0; i < count; ++i)
        _objects->getObjectAtIndex(i)->encodeWithCoder(this);
}

int KTArchiver::_classNumberForClassDescription(KTClassDescription* description)
{
    // A class gets its number in _writeClasses; one missing there is reported as an error instead
    // of being written under a made-up number.
    auto found = _classNumbers.find(description);
    if (found == _classNumbers.end()) {
        KTString* text = description ? description->getClassname() : nullptr;
        KTExitOnError("KTArchiver: Cannot create classnumber for unregistered class %s", text ? text->getCString() : "");
        return 0;
    }
    return found->second;
}

int KTArchiver::_objectNumberForObject(KTObject* object)
{
    // Reached with an unknown object when an encodeWithCoder passes encodeObject something in the
    // writing pass that it did not pass while collecting, such as an object created anew on each
    // call. Both passes must name the same objects. A plain 0 would read as nil, so this is
    // reported as an error.
    auto found = _objectNumbers.find(object);
    if (found == _objectNumbers.end()) {
        KTString* text = object ? object->getObjectDescription() : nullptr;
        KTExitOnError("KTArchiver: Cannot create objectnumber for %s", text ? text->getCString() : "");
        return 0;
    }
    return found->second;
}

//==============================================================================
// Encoders

bool KTArchiver::isWriting()
{
    // False in the collecting pass, which turns the value encoders into no-ops there:
    // encodeWithCoder runs in full, but only encodeObject has an effect.
    if (_pass != 2)
        return false;
    KTAssert(_stream);
    return true;
}

void KTArchiver::check(bool written)
{
    // Failure sticks: later successful writes do not raise the flag again. The pass itself runs
    // on, and writeObjectToStream reports the result at the end.
    if (!written)
        _success = false;
}

void KTArchiver::encodeBool(bool value)
{
    if (isWriting())
        check(_stream->writeChar(value ? 'Y' : 'N'));
}

void KTArchiver::encodeChar(char value)
{
    if (isWriting())
        check(_stream->writeChar(value));
}

void KTArchiver::encodeInt(int32_t value)
{
    if (isWriting())
        check(_stream->writeInt(value));
}

void KTArchiver::encodeFloat(float value)
{
    if (isWriting())
        check(_stream->writeFloat(value));
}

void KTArchiver::encodeDouble(double value)
{
    if (isWriting())
        check(_stream->writeDouble(value));
}

// A 64-bit value goes into the stream as two Ints, the high half first: a
// coder that wrote nothing for it would read every 64-bit number back as 0.
void KTArchiver::encodeInt64(int64_t value)
{
    if (!isWriting())
        return;
    // Unsigned, so that the shift brings in zeros. The value 0x0000000100000002 goes out as Int 1,
    // then Int 2; -1 goes out as two Ints of -1.
    uint64_t bits = uint64_t(value);
    check(_stream->writeInt(int32_t(uint32_t(bits >> 32))) && _stream->writeInt(int32_t(uint32_t(bits))));
}

void KTArchiver::encodeRect(_KTRect value)
{
    if (!isWriting())
        return;
    // The order x, y, width, height is part of the format: four floats in one run of 16 bytes, not
    // four Float items.
    const float values[4] = {value.x, value.y, value.width, value.height};
    unsigned char bytes[16];
    putLittleEndianFloats(bytes, values, 4);
    check(_stream->writeBytes(bytes, 16));
}

void KTArchiver::encodeSize(_KTSize value)
{
    if (!isWriting())
        return;
    const float values[2] = {value.width, value.height};
    unsigned char bytes[8];
    putLittleEndianFloats(bytes, values, 2);
    check(_stream->writeBytes(bytes, 8));
}

void KTArchiver::encodePoint(_KTPoint value)
{
    if (!isWriting())
        return;
    const float values[2] = {value.x, value.y};
    unsigned char bytes[8];
    putLittleEndianFloats(bytes, values, 2);
    check(_stream->writeBytes(bytes, 8));
}

void KTArchiver::encodeObject(KTObject* object)
{
    if (_pass == 1) {
        // A nil or an object met before adds nothing, which also ends the walk in graphs that
        // share objects or loop.
        if (!object || _collected->containsObject(object))
            return;
        // Immutable objects go right after the root so that they exist, with
        // their values, before the mutable objects that refer to them decode.
        if (object->isMutable())
            _objects->addObject(object);
        else
            _objects->insertObjectAtIndex(object, 1);
        // Entered before the object encodes itself, so that a path leading back to it stops at the
        // test above. Inserting at 1 also puts an immutable object's own immutable parts ahead of
        // it: root, mutable M, then immutable A holding immutable B give the list root, B, A, M.
        _collected->insertObject(object);
        object->encodeWithCoder(this);
        return;
    }
    if (isWriting())
        check(_stream->writeInt(object ? _objectNumberForObject(object) : 0));
}

void KTArchiver::encodeObjectReference(KTObject* object)
{
    // Nothing is collected for a reference, so it does not pull its object into the archive. If
    // encodeObject brought the object in from elsewhere its number is written, otherwise 0, the
    // same as for nil.
    if (!isWriting())
        return;
    auto found = object ? _objectNumbers.find(object) : _objectNumbers.end();
    check(_stream->writeInt(found == _objectNumbers.end() ? 0 : found->second));
}

void KTArchiver::encodeBytes(const char* bytes, int length)
{
    if (isWriting())
        check(_stream->writeBytes(bytes, length));
}

void KTArchiver::setVersionForClassname(KTString* classname, int version)
{
    KTClassDescription* desc = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
    KTAssert(desc);
    // This changes the registered class description itself, so the version outlasts this archive.
    desc->setVersion(version);
    // Once the class table is written, a class new to it cannot join.
    if (_pass == 1 && _classDescriptions && !_classDescriptions->containsObjectIdenticalTo(desc))
        _classDescriptions->addObject(desc);
}

void KTArchiver::cancelCodingWithReason(KTString* reason)
{
    // The base class keeps the reason. During the collecting pass the cleared flag prevents any
    // writing; during the writing pass the remaining objects still encode, and the write is then
    // reported as failed.
    KTCoder::cancelCodingWithReason(reason);
    _success = false;
}
