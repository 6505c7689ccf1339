// Strings and containers against their std:: counterparts: appending objects
// to a list, building a string by appends, hashed dictionary look-ups and
// decoding UTF-8. Each pair runs the same work; compare their times.
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"

#include <benchmark/benchmark.h>

#include <codecvt>
#include <locale>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Times the string and container classes beside standard library code doing like work, with the
// sizes and input text shared through the constants and helpers below. Objects made with
// KTNewObject are released by hand, and where a container or string is built inside the timed loop
// it is also destroyed there, so both sides of a pair pay for freeing. DoNotOptimize keeps the
// compiler from dropping results that nothing else reads. The last pair times reads of a finished
// string instead of building one.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

constexpr int kListObjects = 1000000;
// One mebibyte, built from 65,536 appends of sixteen characters; the appended literals must stay
// sixteen long for that to hold.
constexpr int kStringBytes = 1 << 20;
constexpr int kDictionaryKeys = 10000;
constexpr int kUTF8Bytes = 10 << 20;

// Mostly ASCII with accented letters, a currency sign and an emoji, as text
// files of the product are.
std::string makeUTF8Text()
{
    // 42 bytes that decode to 37 UTF-16 units, as the emoji needs a surrogate pair. A hex escape
    // runs on through any hex digit, so the letter after \xA0 must not be one from a to f; the "n"
    // ends it properly.
    const std::string pattern = "Grand pi\xC3\xA0no, 440 Hz, 12 \xE2\x82\xAC \xF0\x9F\x8E\xB5 legato; ";
    std::string text;
    text.reserve(kUTF8Bytes + pattern.size());
    // Adds whole copies only, so no multi-byte character is cut at the end: 249,660 copies make
    // 10,485,720 bytes, 40 short of the limit.
    while (text.size() + pattern.size() <= size_t(kUTF8Bytes))
        text += pattern;
    return text;
}

// Distinct i give distinct names, such as "KTPreferenceKey15838" for 2. The largest product, 9999
// * 7919, fits an int with ease.
std::string keyName(int i) { return "KTPreferenceKey" + std::to_string(i * 7919); }
} // namespace

static void BM_KTListAppendObjects(benchmark::State& state)
{
    startUp();
    // One object is added a million times, so the loop measures the list's growth and bookkeeping
    // and not the making of members.
    KTObject* member = KTNewObject<KTObject>();
    for (auto _ : state) {
        KTList* list = KTNewObject<KTList>();
        for (int i = 0; i < kListObjects; ++i)
            list->addObject(member);
        benchmark::DoNotOptimize(list->getBytes());
        list->release();
    }
    member->release();
}
BENCHMARK(BM_KTListAppendObjects)->Unit(benchmark::kMillisecond);

static void BM_StdVectorAppendSharedPointers(benchmark::State& state)
{
    // Copying a shared pointer raises a reference count, which makes it the nearest standard match
    // to a list of counted objects.
    auto member = std::make_shared<int>(0);
    for (auto _ : state) {
        // No reserve, so the vector's regrowth is timed, as the list is given no capacity either.
        std::vector<std::shared_ptr<int>> list;
        for (int i = 0; i < kListObjects; ++i)
            list.push_back(member);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_StdVectorAppendSharedPointers)->Unit(benchmark::kMillisecond);

static void BM_KTStringBuildByAppends(benchmark::State& state)
{
    startUp();
    for (auto _ : state) {
        KTString* text = KTNewObject<KTString>();
        for (int i = 0; i < kStringBytes / 16; ++i)
            text->appendCString("0123456789abcdef");
        benchmark::DoNotOptimize(text->getCString());
        text->release();
    }
}
BENCHMARK(BM_KTStringBuildByAppends)->Unit(benchmark::kMillisecond);

static void BM_StdStringBuildByAppends(benchmark::State& state)
{
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < kStringBytes / 16; ++i)
            text.append("0123456789abcdef");
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_StdStringBuildByAppends)->Unit(benchmark::kMillisecond);

static void BM_KTDictionaryHashedLookUp(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTDictionary* dictionary = KTNewObject<KTDictionary>();
    // Hashing is switched on while the dictionary is still empty, ahead of the first insertion.
    dictionary->setHashingEnabled(true);
    std::vector<KTString*> probes;
    for (int i = 0; i < kDictionaryKeys; ++i) {
        std::string name = keyName(i);
        dictionary->setObjectForKey(KTString::createWithCString(name.c_str()), KTString::createWithCString(name.c_str()));
        // Equal but distinct key objects, as callers hold them.
        KTString* probe = KTString::createWithCString(name.c_str());
        // The probes are kept by their own references in a plain vector, which holds bare
        // pointers; the loop after the timing gives them back.
        probe->retain();
        probes.push_back(probe);
    }
    // One pass is 10,000 look-ups, all of them hits, so a reported 500 microseconds would mean 50
    // nanoseconds each.
    for (auto _ : state)
        for (KTString* probe : probes)
            benchmark::DoNotOptimize(dictionary->getObjectForKey(probe));
    for (KTString* probe : probes)
        probe->release();
    dictionary->release();
    pool->release();
}
BENCHMARK(BM_KTDictionaryHashedLookUp)->Unit(benchmark::kMicrosecond);

static void BM_StdUnorderedMapLookUp(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> dictionary;
    std::vector<std::string> probes;
    for (int i = 0; i < kDictionaryKeys; ++i) {
        // Same names as keys and values as in the dictionary above, and separate probe strings, so
        // each look-up has to compare text.
        dictionary[keyName(i)] = keyName(i);
        probes.push_back(keyName(i));
    }
    for (auto _ : state)
        for (const std::string& probe : probes)
            benchmark::DoNotOptimize(dictionary.find(probe));
}
BENCHMARK(BM_StdUnorderedMapLookUp)->Unit(benchmark::kMicrosecond);

static void BM_KTStringDecodeUTF8(benchmark::State& state)
{
    startUp();
    std::string text = makeUTF8Text();
    for (auto _ : state) {
        KTString* string = KTNewObject<KTString>();
        // The length goes in as an int, which holds the ten million or so bytes easily; a text
        // beyond 2 GiB would not fit.
        string->appendCharsWithEncoding(text.data(), int(text.size()), KTStringEncodingUTF8);
        benchmark::DoNotOptimize(string->getCharactersPtr());
        string->release();
    }
    // Counts encoded input bytes, as the codecvt benchmark does, so the two throughputs compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_KTStringDecodeUTF8)->Unit(benchmark::kMillisecond);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The standard converters used here are deprecated since C++17, which is why the warning is
// switched off around this function alone.
static void BM_StdCodecvtDecodeUTF8(benchmark::State& state)
{
    std::string text = makeUTF8Text();
    // Converts to UTF-16 with surrogate pairs. Built without an error string, it makes from_bytes
    // throw on malformed input, so the text must be valid UTF-8.
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> converter;
    for (auto _ : state) {
        std::u16string units = converter.from_bytes(text);
        benchmark::DoNotOptimize(units.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
#pragma GCC diagnostic pop
BENCHMARK(BM_StdCodecvtDecodeUTF8)->Unit(benchmark::kMillisecond);

// The read path of an immutable string whose forms and hash are already
// built: what every shared notification name and dictionary key pays. Its
// cost should stay that of a plain load, next to the std::string baseline.
static void BM_KTStringSharedReadPath(benchmark::State& state)
{
    startUp();
    KTString* string = KTString::createWithCString("KTApplicationDidFinishLaunchingNotification")->getImmutableString();
    string->retain();
    // Hash and characters are asked for once before the loop, so any first-time work falls outside
    // the timing.
    string->getHash();
    string->getCharactersPtr();
    for (auto _ : state) {
        benchmark::DoNotOptimize(string->getHash());
        benchmark::DoNotOptimize(string->getCString());
        benchmark::DoNotOptimize(string->getCharactersPtr());
        benchmark::DoNotOptimize(string->getLength());
    }
    string->release();
}
BENCHMARK(BM_KTStringSharedReadPath);

static void BM_StdStringHashReadPath(benchmark::State& state)
{
    const std::string string = "KTApplicationDidFinishLaunchingNotification";
    for (auto _ : state) {
        // std::hash works through the 43 characters in each pass, so this baseline includes
        // computing a hash and not just loading one.
        benchmark::DoNotOptimize(std::hash<std::string>()(string));
        benchmark::DoNotOptimize(string.c_str());
        benchmark::DoNotOptimize(string.size());
    }
}
BENCHMARK(BM_StdStringHashReadPath);
