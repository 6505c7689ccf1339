// A coder for tests that keeps what is written in memory, serially and by
// key, so that archive layouts can be read back value by value. Objects are
// kept by reference, not archived.
#pragma once

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

// Serial calls append to one vector and read it back through a moving position, while keyed calls
// use a map, so the two never mix. The keyed flag only answers the four support questions; no
// encode or decode method looks at it. Values must be read back as the kind they were written,
// since std::get throws on another alternative.
class KTMemoryCoder : public KTCoder {
public:
    using Bytes = std::vector<char>;
    using Value = std::variant<int64_t, bool, Bytes, KTObject*>;

    explicit KTMemoryCoder(bool keyed = false) : _keyed(keyed) {}
    // Gives back the references taken by hold, so encoded objects live at least as long as the
    // coder.
    ~KTMemoryCoder() override
    {
        for (KTObject* object : _held)
            object->release();
    }

    bool supportsSerialEncoding() override { return !_keyed; }
    bool supportsSerialDecoding() override { return !_keyed; }
    bool supportsKeyedEncoding() override { return _keyed; }
    bool supportsKeyedDecoding() override { return _keyed; }

    // What was written, in order or by key.
    std::vector<Value> values;
    // Writing a key again replaces its value, but an object replaced this way stays retained until
    // the coder goes.
    std::map<std::string, Value> keyed;
    std::map<std::string, int> versions;
    size_t readPosition = 0;

    void encodeBool(bool value) override { values.emplace_back(value); }
    // Integers are widened to the variant's one integer alternative. A bool has its own, so a bool
    // read as an integer throws instead of turning into 0 or 1.
    void encodeInt(int32_t value) override { values.emplace_back(int64_t(value)); }
    // The bytes are copied, so the caller may reuse its buffer right away.
    void encodeBytes(const char* bytes, int length) override { values.emplace_back(Bytes(bytes, bytes + length)); }
    void encodeObject(KTObject* object) override { values.emplace_back(hold(object)); }

    bool decodeBool() override { return std::get<bool>(next()); }
    int32_t decodeInt() override { return int32_t(std::get<int64_t>(next())); }
    KTObject* decodeObject() override { return std::get<KTObject*>(next()); }
    void decodeBytes(char* buffer, int length) override
    {
        const Bytes& bytes = std::get<Bytes>(next());
        // The shorter length wins: asking for 8 bytes of a 5-byte record fills 5 and leaves the
        // last 3 of the buffer as they were.
        std::memcpy(buffer, bytes.data(), size_t(std::min<int>(length, int(bytes.size()))));
    }
    char* decodeBytesWithReturnedLength(int* length) override
    {
        const Bytes& bytes = std::get<Bytes>(next());
        *length = int(bytes.size());
        // The caller gets a block of its own here, unlike the keyed variant. The extra byte keeps
        // the requested size above zero for an empty record; the returned length marks the end of
        // the data.
        char* block = (char*)KTMalloc(int(bytes.size()) + 1);
        std::memcpy(block, bytes.data(), bytes.size());
        return block;
    }

    void encodeIntForKey(int32_t value, KTString* key) override { keyed[key->getCString()] = int64_t(value); }
    void encodeObjectForKey(KTObject* object, KTString* key) override { keyed[key->getCString()] = hold(object); }
    void encodeBytesForKey(const char* bytes, int length, KTString* key) override
    {
        keyed[key->getCString()] = Bytes(bytes, bytes + length);
    }
    int32_t decodeIntForKey(KTString* key) override
    {
        auto found = keyed.find(key->getCString());
        // A key that was never written reads as 0, so it can't be told from a stored 0 except
        // through hasObjectForKey.
        return found == keyed.end() ? 0 : int32_t(std::get<int64_t>(found->second));
    }
    KTObject* decodeObjectForKey(KTString* key) override
    {
        auto found = keyed.find(key->getCString());
        return found == keyed.end() ? nullptr : std::get<KTObject*>(found->second);
    }
    const char* decodeBytesWithReturnedLengthForKey(int* length, KTString* key) override
    {
        auto found = keyed.find(key->getCString());
        if (found == keyed.end()) {
            *length = 0;
            return nullptr;
        }
        const Bytes& bytes = std::get<Bytes>(found->second);
        *length = int(bytes.size());
        // This points into the stored vector, so it holds only until the key is written again or
        // the coder is destroyed.
        return bytes.data();
    }
    bool hasObjectForKey(KTString* key) override { return keyed.count(key->getCString()) != 0; }

    int getVersionForClassname(KTString* classname) override
    {
        auto found = versions.find(classname->getCString());
        // A class without a recorded version counts as version 0.
        return found == versions.end() ? 0 : found->second;
    }
    void setVersionForClassname(KTString* classname, int version) override { versions[classname->getCString()] = version; }

    // Starts reading from the first value written.
    void rewind() { readPosition = 0; }

private:
    // Null is passed through unheld, so it still takes up a record and the serial order stays
    // intact. An object encoded twice is retained twice and later released twice.
    KTObject* hold(KTObject* object)
    {
        if (object) {
            object->retain();
            _held.push_back(object);
        }
        return object;
    }
    const Value& next()
    {
        // The check comes before the position moves, so a failed read doesn't advance it.
        if (readPosition >= values.size())
            KTException::raiseFormat(KTSTR("KTCodingException"), "read past the end");
        return values[readPosition++];
    }

    bool _keyed;
    std::vector<KTObject*> _held;
};

inline KTMemoryCoder* KTNewMemoryCoder(bool keyed = false)
{
    return static_cast<KTMemoryCoder*>((new KTMemoryCoder(keyed))->_initNewObject());
}

// The asserted expression of an assertion exception's reason, "" for anything else.
inline std::string assertedExpression(KTException* exception)
{
    if (!exception || std::string(exception->getName()->getCString()) != "KTAssertionException")
        return "";
    std::string reason = exception->getReason()->getCString();
    size_t colon = reason.find(": ");
    if (colon == std::string::npos || reason.empty())
        return reason;
    // Skips the colon and space and drops the closing full stop. In "a: b." the size is 5 and the
    // colon at 1, so one character is taken from position 3, giving "b". A reason without a colon
    // is returned whole above.
    return reason.substr(colon + 2, reason.size() - colon - 3);
}

// The source named by an assertion exception's reason.
inline std::string assertedSource(KTException* exception)
{
    std::string reason = exception ? exception->getReason()->getCString() : "";
    size_t of = reason.find(" of ");
    size_t colon = reason.find(": ");
    if (of == std::string::npos || colon == std::string::npos)
        return "";
    // Takes what lies between " of " and the colon. In "x of KTList: n." these stand at 1 and 11,
    // so 6 characters from position 5 give "KTList". A null exception has an empty reason here and
    // ends in the return above.
    return reason.substr(of + 4, colon - of - 4);
}
