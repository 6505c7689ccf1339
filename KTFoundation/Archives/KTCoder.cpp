/*
 * Supplies the default behaviour behind every coding call, so that a concrete coder overrides just
 * the calls it supports. Serial calls it leaves alone are logged and go on, with decoders
 * answering zero, false or nil, while keyed calls and the whole-archive calls raise
 * KTCodingException. The base also keeps the state that coders share: the reason of a cancel, the
 * user info and the compressor. It stores these without acting on them; KTArchiver, for one, turns
 * a cancel into a failed write and applies the compressor to its finished data.
 */
#include "KTFoundation/Archives/KTCoder.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"

#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTSet.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <unordered_map>
#include <utility>
#include <vector>

KT_IMPLEMENT_CLASS(KTCoder, KTObject)

void KTCoder::initObject()
{
    KTObject::initObject();
    KTDictionary* userInfo = KTNewObject<KTDictionary>();
    // KTAssign takes a reference of its own, so the one from the creation is given back below and
    // the field is left as the sole owner.
    KTAssign(_userInfo, userInfo);
    userInfo->release();
}

void KTCoder::releaseObjects()
{
    // The coder's own references go first and the base class comes last.
    KTReleaseAndClear(_reasonString);
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_compressor);
    KTObject::releaseObjects();
}

void KTCoder::logNotImplemented(const char* operation)
{
    KTClassDescription* description = getClassDescription();
    // Either step may give nil, and a null pointer must not reach the %s below, so an empty name
    // stands in.
    KTString* classname = description ? description->getClassname() : nullptr;
    KTLog("%s() not implemented by %s", operation, classname ? classname->getCString() : "");
}

void KTCoder::raiseNotImplemented(const char* operation)
{
    // Does not return, which is why the keyed decoders below need no return value.
    KTException::raiseFormat(KTSTR("KTCodingException"), "%s() not implemented by %@.", operation, getFlatObjectDescription());
}

// The base supports none of the four forms. A caller can ask these first, which matters for the
// keyed form, where an unsupported call raises.
bool KTCoder::supportsSerialEncoding() { return false; }
bool KTCoder::supportsSerialDecoding() { return false; }
bool KTCoder::supportsKeyedEncoding() { return false; }
bool KTCoder::supportsKeyedDecoding() { return false; }

//==============================================================================

void KTCoder::encodeBool(bool) { logNotImplemented("encodeBool"); }
// The value is dropped after the log line and the caller is not told, so a coder that misses one
// of these produces output lacking that item.
void KTCoder::encodeChar(char) { logNotImplemented("encodeChar"); }
void KTCoder::encodeInt(int32_t) { logNotImplemented("encodeInt"); }
void KTCoder::encodeFloat(float) { logNotImplemented("encodeFloat"); }
void KTCoder::encodeDouble(double) { logNotImplemented("encodeDouble"); }
void KTCoder::encodeInt64(int64_t) { logNotImplemented("encodeInt64"); }
void KTCoder::encodeRect(_KTRect) { logNotImplemented("encodeRect"); }
void KTCoder::encodeSize(_KTSize) { logNotImplemented("encodeSize"); }
void KTCoder::encodePoint(_KTPoint) { logNotImplemented("encodePoint"); }
void KTCoder::encodeObject(KTObject*) { logNotImplemented("encodeObject"); }
void KTCoder::encodeObjectReference(KTObject*) { logNotImplemented("encodeObjectReference"); }
void KTCoder::encodeBytes(const char*, int) { logNotImplemented("encodeBytes"); }

// The answer cannot be told from a decoded false or 0; the log line is the only sign that nothing
// was read.
bool KTCoder::decodeBool() { logNotImplemented("decodeBool"); return false; }
char KTCoder::decodeChar() { logNotImplemented("decodeChar"); return 0; }
int32_t KTCoder::decodeInt() { logNotImplemented("decodeInt"); return 0; }
float KTCoder::decodeFloat() { logNotImplemented("decodeFloat"); return 0.0f; }
double KTCoder::decodeDouble() { logNotImplemented("decodeDouble"); return 0.0; }
int64_t KTCoder::decodeInt64() { logNotImplemented("decodeInt64"); return 0; }
_KTRect KTCoder::decodeRect() { logNotImplemented("decodeRect"); return KTZeroRect; }
_KTSize KTCoder::decodeSize() { logNotImplemented("decodeSize"); return KTZeroSize; }
_KTPoint KTCoder::decodePoint() { logNotImplemented("decodePoint"); return KTZeroPoint; }
KTObject* KTCoder::decodeObject() { logNotImplemented("decodeObject"); return nullptr; }
// The buffer is left as it was, so a caller that did not fill it beforehand must not read it after
// this default.
void KTCoder::decodeBytes(char*, int) { logNotImplemented("decodeBytes"); }
// The length is not set either: test the returned pointer before using it.
char* KTCoder::decodeBytesWithReturnedLength(int*) { logNotImplemented("decodeBytesWithReturnedLength"); return nullptr; }

//==============================================================================

void KTCoder::encodeBoolForKey(bool, KTString*) { raiseNotImplemented("encodeBoolForKey"); }
// Unlike the serial defaults, these end the encoding at the first unsupported value, since the
// raise leaves the caller's encodeWithCoder.
void KTCoder::encodeCharForKey(char, KTString*) { raiseNotImplemented("encodeCharForKey"); }
void KTCoder::encodeIntForKey(int32_t, KTString*) { raiseNotImplemented("encodeIntForKey"); }
void KTCoder::encodeFloatForKey(float, KTString*) { raiseNotImplemented("encodeFloatForKey"); }
void KTCoder::encodeDoubleForKey(double, KTString*) { raiseNotImplemented("encodeDoubleForKey"); }
void KTCoder::encodeRectForKey(_KTRect, KTString*) { raiseNotImplemented("encodeRectForKey"); }
void KTCoder::encodeSizeForKey(_KTSize, KTString*) { raiseNotImplemented("encodeSizeForKey"); }
void KTCoder::encodePointForKey(_KTPoint, KTString*) { raiseNotImplemented("encodePointForKey"); }
void KTCoder::encodeObjectForKey(KTObject*, KTString*) { raiseNotImplemented("encodeObjectForKey"); }
void KTCoder::encodeObjectReferenceForKey(KTObject*, KTString*) { raiseNotImplemented("encodeObjectReferenceForKey"); }
void KTCoder::encodeBytesForKey(const char*, int, KTString*) { raiseNotImplemented("encodeBytesForKey"); }

bool KTCoder::decodeBoolForKey(KTString*) { raiseNotImplemented("decodeBoolForKey"); }
char KTCoder::decodeCharForKey(KTString*) { raiseNotImplemented("decodeCharForKey"); }
int32_t KTCoder::decodeIntForKey(KTString*) { raiseNotImplemented("decodeIntForKey"); }
float KTCoder::decodeFloatForKey(KTString*) { raiseNotImplemented("decodeFloatForKey"); }
double KTCoder::decodeDoubleForKey(KTString*) { raiseNotImplemented("decodeDoubleForKey"); }
_KTRect KTCoder::decodeRectForKey(KTString*) { raiseNotImplemented("decodeRectForKey"); }
_KTSize KTCoder::decodeSizeForKey(KTString*) { raiseNotImplemented("decodeSizeForKey"); }
_KTPoint KTCoder::decodePointForKey(KTString*) { raiseNotImplemented("decodePointForKey"); }
KTObject* KTCoder::decodeObjectForKey(KTString*) { raiseNotImplemented("decodeObjectForKey"); }
void KTCoder::decodeBytesForKey(char*, int, KTString*) { raiseNotImplemented("decodeBytesForKey"); }
const char* KTCoder::decodeBytesWithReturnedLengthForKey(int*, KTString*) { raiseNotImplemented("decodeBytesWithReturnedLengthForKey"); }
// Raises as well instead of answering false, so it cannot serve to find out whether a coder is
// keyed; supportsKeyedDecoding answers that.
bool KTCoder::hasObjectForKey(KTString*) { raiseNotImplemented("hasObjectForKey"); }

//==============================================================================

int KTCoder::getVersionForClassname(KTString*)
{
    // The 0 returned after the log line looks like a real version 0 to the caller.
    logNotImplemented("getVersionForClassname");
    return 0;
}

void KTCoder::setVersionForClassname(KTString*, int) { logNotImplemented("setVersionForClassname"); }
// Replacements are optional: the base ignores them without a log line, and the two lookups below
// answer nil for any object.
void KTCoder::setReplacementObject(KTObject*, KTObject*) {}
KTObject* KTCoder::getReplacementObjectForDecodedObject(KTObject*) { return nullptr; }
KTObject* KTCoder::getDecodedObjectForReplacementObject(KTObject*) { return nullptr; }
// Goes through the virtual call, so a coder that overrides cancelCodingWithReason alone, as
// KTArchiver does, handles both ways of cancelling. The nil reason replaces one given earlier.
void KTCoder::cancelCoding() { cancelCodingWithReason(nullptr); }
// Records the reason and nothing more; stopping or failing the operation is up to the concrete
// coder.
void KTCoder::cancelCodingWithReason(KTString* reason) { KTAssign(_reasonString, reason); }
// Replaces the dictionary made in initObject, so after a call with nil getUserInfo answers nil.
void KTCoder::setUserInfo(KTDictionary* userInfo) { KTAssign(_userInfo, userInfo); }
KTString* KTCoder::getReasonString() { return _reasonString; }
KTDictionary* KTCoder::getUserInfo() { return _userInfo; }
// The whole-archive calls raise even though they take no key, because there is no sensible empty
// answer for an entire archive.
KTData* KTCoder::getDataForRootObject(KTObject*) { raiseNotImplemented("getDataForRootObject"); }
KTObject* KTCoder::getRootObjectForData(KTData*) { raiseNotImplemented("getRootObjectForData"); }
// The coder holds a reference until another compressor is set or releaseObjects runs. Nil switches
// compression off: KTArchiver then returns its data as written.
void KTCoder::setCompressor(KTCompressor* compressor) { KTAssign(_compressor, compressor); }
KTCompressor* KTCoder::getCompressor() { return _compressor; }

//==============================================================================
// Cycles among collections

bool KTCoder::containsCollectionCycle(KTList* objects) { return KTArchiveContainsCycle(objects, false); }
