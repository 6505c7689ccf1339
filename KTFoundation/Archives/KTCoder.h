// KTCoder: the one interface through which archivable classes write and read
// their state, serially (values read back in the order written) or keyed
// (values under string keys). A concrete coder implements one direction of one
// form; what it leaves alone logs (serial) or raises (keyed).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTCompressor;
class KTData;
class KTList;

class KTCoder : public KTObject {
    KT_DECLARE_CLASS(KTCoder)
public:
    void initObject() override;
    void releaseObjects() override;

    virtual bool supportsSerialEncoding();
    virtual bool supportsSerialDecoding();
    virtual bool supportsKeyedEncoding();
    virtual bool supportsKeyedDecoding();

    //==============================================================================
    // Serial encoding and decoding

    virtual void encodeBool(bool value);
    virtual void encodeChar(char value);
    virtual void encodeInt(int32_t value);
    virtual void encodeFloat(float value);
    virtual void encodeDouble(double value);
    virtual void encodeInt64(int64_t value);
    virtual void encodeRect(_KTRect value);
    virtual void encodeSize(_KTSize value);
    virtual void encodePoint(_KTPoint value);
    virtual void encodeObject(KTObject* object);
    virtual void encodeObjectReference(KTObject* object);
    virtual void encodeBytes(const char* bytes, int length);

    virtual bool decodeBool();
    virtual char decodeChar();
    virtual int32_t decodeInt();
    virtual float decodeFloat();
    virtual double decodeDouble();
    virtual int64_t decodeInt64();
    virtual _KTRect decodeRect();
    virtual _KTSize decodeSize();
    virtual _KTPoint decodePoint();
    virtual KTObject* decodeObject();
    virtual void decodeBytes(char* buffer, int length);
    // A new block allocated with KTMalloc that the caller frees with KTFree.
    virtual char* decodeBytesWithReturnedLength(int* length);

    //==============================================================================
    // Keyed encoding and decoding

    virtual void encodeBoolForKey(bool value, KTString* key);
    virtual void encodeCharForKey(char value, KTString* key);
    virtual void encodeIntForKey(int32_t value, KTString* key);
    virtual void encodeFloatForKey(float value, KTString* key);
    virtual void encodeDoubleForKey(double value, KTString* key);
    virtual void encodeRectForKey(_KTRect value, KTString* key);
    virtual void encodeSizeForKey(_KTSize value, KTString* key);
    virtual void encodePointForKey(_KTPoint value, KTString* key);
    virtual void encodeObjectForKey(KTObject* object, KTString* key);
    virtual void encodeObjectReferenceForKey(KTObject* object, KTString* key);
    virtual void encodeBytesForKey(const char* bytes, int length, KTString* key);

    virtual bool decodeBoolForKey(KTString* key);
    virtual char decodeCharForKey(KTString* key);
    virtual int32_t decodeIntForKey(KTString* key);
    virtual float decodeFloatForKey(KTString* key);
    virtual double decodeDoubleForKey(KTString* key);
    virtual _KTRect decodeRectForKey(KTString* key);
    virtual _KTSize decodeSizeForKey(KTString* key);
    virtual _KTPoint decodePointForKey(KTString* key);
    virtual KTObject* decodeObjectForKey(KTString* key);
    virtual void decodeBytesForKey(char* buffer, int length, KTString* key);
    virtual const char* decodeBytesWithReturnedLengthForKey(int* length, KTString* key);
    virtual bool hasObjectForKey(KTString* key);

    //==============================================================================
    // Versions, replacements, cancelling and whole archives

    virtual int getVersionForClassname(KTString* classname);
    virtual void setVersionForClassname(KTString* classname, int version);
    virtual void setReplacementObject(KTObject* decoded, KTObject* replacement);
    virtual KTObject* getReplacementObjectForDecodedObject(KTObject* decoded);
    virtual KTObject* getDecodedObjectForReplacementObject(KTObject* replacement);
    virtual void cancelCoding();
    virtual void cancelCodingWithReason(KTString* reason);
    virtual void setUserInfo(KTDictionary* userInfo);
    virtual KTString* getReasonString();
    virtual KTDictionary* getUserInfo();
    virtual KTData* getDataForRootObject(KTObject* root);
    virtual KTObject* getRootObjectForData(KTData* data);
    virtual void setCompressor(KTCompressor* compressor);
    virtual KTCompressor* getCompressor();

    // Whether a list, dictionary or set among the objects holds itself,
    // directly or through other lists, dictionaries and sets: a cycle of
    // retains that nothing would ever free, which no archive of ours needs.
    // Readers refuse archives that make one.
    static bool containsCollectionCycle(KTList* objects);

protected:
    // "<operation>() not implemented by <class>" in the log.
    void logNotImplemented(const char* operation);
    // Raises "KTCodingException": "<operation>() not implemented by <description>."
    [[noreturn]] void raiseNotImplemented(const char* operation);

private:
    KTString* _reasonString = nullptr;
    KTCompressor* _compressor = nullptr;
    KTDictionary* _userInfo = nullptr;
};

KTObject* _KTNew_KTCoder();
