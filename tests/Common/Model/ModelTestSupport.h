// Helpers for the family model's tests: a serial coder that replays values
// written by hand (to forge archives of every class version), archive round
// trips through the real archivers, a log capture and a pool per test.
#pragma once

#include "Common/Model/Melody/QVMelodyNote.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

// Values are read back in the order they were written; objects are kept by
// reference. Versions are whatever the test sets.
class ScriptedCoder : public KTCoder {
public:
    using Value = std::variant<bool, char, int32_t, float, double, _KTPoint, KTObject*>;

    std::vector<Value> values;
    std::map<std::string, int> versions;
    size_t position = 0;
    std::string cancelReason;

    static ScriptedCoder* make() { return static_cast<ScriptedCoder*>((new ScriptedCoder)->_initNewObject()); }
    ~ScriptedCoder() override
    {
        for (Value& v : values)
            if (auto* object = std::get_if<KTObject*>(&v); object && *object)
                (*object)->release();
    }

    bool supportsSerialEncoding() override { return true; }
    bool supportsSerialDecoding() override { return true; }

    void encodeBool(bool v) override { values.emplace_back(v); }
    void encodeChar(char v) override { values.emplace_back(v); }
    void encodeInt(int32_t v) override { values.emplace_back(v); }
    void encodeFloat(float v) override { values.emplace_back(v); }
    void encodeDouble(double v) override { values.emplace_back(v); }
    void encodePoint(_KTPoint v) override { values.emplace_back(v); }
    void encodeObject(KTObject* object) override
    {
        if (object)
            object->retain();
        values.emplace_back(object);
    }
    void encodeObjectReference(KTObject* object) override { encodeObject(object); }

    template <class T>
    T next()
    {
        if (position >= values.size())
            return T{};
        const Value& v = values[position++];
        if (auto* exact = std::get_if<T>(&v))
            return *exact;
        ADD_FAILURE() << "value " << position - 1 << " has another type";
        return T{};
    }
    bool decodeBool() override { return next<bool>(); }
    char decodeChar() override { return next<char>(); }
    int32_t decodeInt() override { return next<int32_t>(); }
    float decodeFloat() override { return next<float>(); }
    double decodeDouble() override { return next<double>(); }
    _KTPoint decodePoint() override { return next<_KTPoint>(); }
    KTObject* decodeObject() override { return next<KTObject*>(); }

    // Byte blocks, read in order by decodeBytesWithReturnedLength.
    std::vector<std::vector<char>> byteBlocks;
    size_t blockPosition = 0;
    char* decodeBytesWithReturnedLength(int* length) override
    {
        if (blockPosition >= byteBlocks.size())
            return nullptr;
        const std::vector<char>& block = byteBlocks[blockPosition++];
        *length = int(block.size());
        char* bytes = static_cast<char*>(KTMalloc(int64_t(block.size()) + 1));
        std::copy(block.begin(), block.end(), bytes);
        return bytes;
    }

    int getVersionForClassname(KTString* name) override { return versions[name->getCString()]; }
    void setVersionForClassname(KTString* name, int version) override { versions[name->getCString()] = version; }
    void cancelCodingWithReason(KTString* reason) override { cancelReason = reason ? reason->getCString() : "?"; }
};

// Writes the object with the binary archiver and reads it back (autoreleased).
template <class T>
T* archiveRoundTrip(T* object)
{
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    KTData* data = archiver->getDataForRootObject(object);
    archiver->release();
    if (!data)
        return nullptr;
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    KTObject* root = unarchiver->getRootObjectForData(data);
    unarchiver->release();
    return dynamic_cast<T*>(root);
}

class LogLines {
public:
    LogLines() { KTSetLogSink(&LogLines::append, this); }
    ~LogLines() { KTSetLogSink(nullptr, nullptr); }
    std::vector<std::string> lines;

private:
    static void append(const char* line, void* context) { static_cast<LogLines*>(context)->lines.emplace_back(line); }
};

// Every test runs inside its own autorelease pool.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { _pool = KTNewObject<KTAutoreleasePool>(); }
    void TearDown() override { _pool->release(); }

private:
    KTAutoreleasePool* _pool = nullptr;
};

// The note at index i of a list of notes (a melody's, or what detection made).
inline QVMelodyNote* noteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }
