// A serial coder for the value tests: keeps every value written, in order, with
// the name of the call that wrote it, and reads them back in the same order;
// objects travel by reference. Tests check archive layouts through calls().
#pragma once

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class KTRecordingCoder : public KTCoder {
public:
    // Holds either the bytes of a value or an object. Copying an entry doesn't retain the object;
    // the one reference belongs to the coder.
    struct Entry {
        std::string call;
        std::vector<unsigned char> bytes;
        KTObject* object = nullptr;
    };

    // Balances the retain in encodeObject. Null objects have entries too and are skipped.
    ~KTRecordingCoder() override
    {
        for (Entry& e : entries)
            if (e.object)
                e.object->release();
    }

    bool supportsSerialEncoding() override { return true; }
    bool supportsSerialDecoding() override { return true; }

    // The value's memory is stored as it stands, so a value reads back only with a type of the
    // same size.
    void encodeBool(bool v) override { put("encodeBool", &v, 1); }
    void encodeChar(char v) override { put("encodeChar", &v, 1); }
    void encodeInt(int32_t v) override { put("encodeInt", &v, 4); }
    void encodeFloat(float v) override { put("encodeFloat", &v, 4); }
    void encodeDouble(double v) override { put("encodeDouble", &v, 8); }
    void encodeInt64(int64_t v) override { put("encodeInt64", &v, 8); }
    void encodeRect(_KTRect v) override { put("encodeRect", &v, sizeof v); }
    void encodeSize(_KTSize v) override { put("encodeSize", &v, sizeof v); }
    void encodePoint(_KTPoint v) override { put("encodePoint", &v, sizeof v); }
    void encodeBytes(const char* bytes, int length) override { put("encodeBytes", bytes, length); }
    // Null is recorded like any object, which keeps writes and reads in step.
    void encodeObject(KTObject* object) override
    {
        if (object)
            object->retain();
        entries.push_back(Entry{"encodeObject", {}, object});
    }

    // v needs no initial value: get either fills it completely or throws.
    bool decodeBool() override { bool v; get(&v, 1); return v; }
    char decodeChar() override { char v; get(&v, 1); return v; }
    int32_t decodeInt() override { int32_t v; get(&v, 4); return v; }
    float decodeFloat() override { float v; get(&v, 4); return v; }
    double decodeDouble() override { double v; get(&v, 8); return v; }
    int64_t decodeInt64() override { int64_t v; get(&v, 8); return v; }
    _KTRect decodeRect() override { _KTRect v; get(&v, sizeof v); return v; }
    _KTSize decodeSize() override { _KTSize v; get(&v, sizeof v); return v; }
    _KTPoint decodePoint() override { _KTPoint v; get(&v, sizeof v); return v; }
    void decodeBytes(char* buffer, int length) override { get(buffer, length); }
    char* decodeBytesWithReturnedLength(int* length) override
    {
        // at() throws std::out_of_range when more is read than was written.
        Entry& e = entries.at(position++);
        *length = int(e.bytes.size());
        // The caller gets a copy of its own from KTMalloc. The extra byte means an empty entry
        // doesn't ask for zero bytes.
        char* copy = static_cast<char*>(KTMalloc(int(e.bytes.size()) + 1));
        // data() of an empty vector may be null, which memcpy must not be given.
        if (!e.bytes.empty())
            std::memcpy(copy, e.bytes.data(), e.bytes.size());
        return copy;
    }
    // Handed out without a retain: the coder keeps its reference, so a caller that needs the
    // object beyond the coder's life must retain it.
    KTObject* decodeObject() override { return entries.at(position++).object; }

    // A class whose version was not set gives 0. Versions live apart from the entries, so they
    // don't show up in calls().
    int getVersionForClassname(KTString* classname) override
    {
        auto it = versions.find(classname->getCString());
        return it == versions.end() ? 0 : it->second;
    }
    void setVersionForClassname(KTString* classname, int version) override { versions[classname->getCString()] = version; }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> names;
        for (const Entry& e : entries)
            names.push_back(e.call);
        return names;
    }

    static KTRecordingCoder* make() { return static_cast<KTRecordingCoder*>((new KTRecordingCoder)->_initNewObject()); }

    std::vector<Entry> entries;
    // Index of the next entry to read. Writing doesn't move it, so reading starts at the first
    // entry.
    size_t position = 0;
    std::map<std::string, int> versions;

private:
    void put(const char* call, const void* bytes, int length)
    {
        Entry e{call, {}, nullptr};
        // Copies the bytes, because the pointer leads to the caller's parameter, which is gone
        // after the call.
        e.bytes.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
        entries.push_back(e);
    }
    void get(void* out, int length)
    {
        Entry& e = entries.at(position++);
        // The length must match exactly: decodeInt on an encodeInt64 entry compares 8 with 4 and
        // throws, naming the call that wrote it.
        if (int(e.bytes.size()) != length)
            throw std::runtime_error("read " + std::to_string(length) + " bytes of a " + e.call);
        std::memcpy(out, e.bytes.data(), size_t(length));
    }
};

// A recording coder that keeps object references as objects too (recorded as
// "encodeObjectReference"), so that an archive holding references reads back.
class KTReferenceRecordingCoder : public KTRecordingCoder {
public:
    void encodeObjectReference(KTObject* object) override
    {
        encodeObject(object);
        // encodeObject has just appended one entry, even for null, so back() is the one to rename.
        entries.back().call = "encodeObjectReference";
    }
    // Hides the base make(), which would create a plain recording coder.
    static KTReferenceRecordingCoder* make()
    {
        return static_cast<KTReferenceRecordingCoder*>((new KTReferenceRecordingCoder)->_initNewObject());
    }
};
