// XML property lists of about 10 MB: parsing and writing with the framework,
// and the same file parsed and written by Python's plistlib (an independent
// implementation) for a ratio. plistlib's own timings exclude interpreter
// start-up; its benchmarks are skipped where python3 is missing.
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Measures parsing and writing on one generated document that all benchmarks share.
// tenMegabyteList builds it on first use and keeps it for the whole process, and xmlFile writes
// the same bytes to disk for Python. The framework is timed in-process, while runPlistlib takes
// the time that a child process prints. The benchmarks build their input before the timed loop
// starts.
void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// A settings-like tree: many records of strings, integers, reals, booleans,
// lists and small data blocks, grown until the XML text reaches ~10 MB.
KTData* tenMegabyteList()
{
    // The static runs the lambda only once, so later callers get the same data without building it
    // again.
    static KTData* xml = [] {
        startUp();
        KTDictionary* root = KTNewObject<KTDictionary>();
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        // 23 characters and the closing zero fill the array, so sizeof below passes all 24 bytes.
        const char bytes[24] = "0123456789abcdefghijklm";
        for (int i = 0; i < 26000; i++) {
            KTDictionary* record = KTDictionary::create();
            // The ampersand and the angle brackets can't stand as they are in XML text, so every
            // title exercises escaping and its reverse.
            record->setObjectForKey(KTString::createWithFormat("Sound bank %d & <friends>", i), KTSTR("title"));
            record->setObjectForKey(KTNumber::createWithIntValue(i * 7), KTSTR("index"));
            // Two out of three of these values have no finite decimal form, which makes writing
            // and parsing reals do full work.
            record->setObjectForKey(KTNumber::createWithDoubleValue(i / 3.0), KTSTR("ratio"));
            record->setObjectForKey(KTNumber::createWithBoolValue(i % 2 == 0), KTSTR("enabled"));
            // The null pointer ends the variable argument list and must stay last.
            record->setObjectForKey(KTList::createWithObjects(KTSTR("left"), KTSTR("right"), KTNumber::createWithFloatValue(0.5f), nullptr),
                KTSTR("channels"));
            record->setObjectForKey(KTData::createWithBytes(bytes, sizeof(bytes)), KTSTR("blob"));
            // Padding gives all keys the same length, as in record000042.
            root->setObjectForKey(record, KTString::createWithFormat("record%06d", i));
        }
        KTData* data = root->getXMLData();
        // Keeps the text alive beyond the pool released next; the tree it was made from is no
        // longer needed.
        data->retain();
        pool->release();
        root->release();
        return data;
    }();
    return xml;
}

const std::string& xmlFile()
{
    static std::string path = [] {
        std::string p = "/tmp/zephra-plist-bench-" + std::to_string(getpid()) + ".plist";
        KTData* data = tenMegabyteList();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anyone gets the path.
        std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data->getBytes()), data->getLength());
        std::atexit([] { unlink(xmlFile().c_str()); });
        return p;
    }();
    return path;
}

void BM_PropertyListParseXML(benchmark::State& state)
{
    KTData* data = tenMegabyteList();
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTDictionary* parsed = KTDictionary::createWithXMLData(data);
        if (!parsed)
            state.SkipWithError("the list did not parse");
        benchmark::DoNotOptimize(parsed);
        pool->release();
    }
    state.SetBytesProcessed(state.iterations() * data->getLength());
}
BENCHMARK(BM_PropertyListParseXML)->Unit(benchmark::kMillisecond);

void BM_PropertyListWriteXML(benchmark::State& state)
{
    KTData* data = tenMegabyteList();
    KTAutoreleasePool* outer = KTNewObject<KTAutoreleasePool>();
    // Writing starts from a parsed tree, since the generated one was released after it was turned
    // into text. The outer pool keeps this tree for all iterations.
    KTDictionary* parsed = KTDictionary::createWithXMLData(data);
    for (auto _ : state) {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        benchmark::DoNotOptimize(parsed->getXMLData());
        pool->release();
    }
    outer->release();
    state.SetBytesProcessed(state.iterations() * data->getLength());
}
BENCHMARK(BM_PropertyListWriteXML)->Unit(benchmark::kMillisecond);

// Runs plistlib on the same file; the script reports the seconds of one load
// (or one dump of what it loaded).
void runPlistlib(benchmark::State& state, const char* operation)
{
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("python3 not found");
        return;
    }
    // The script loads the list once before it starts its clock, so a dump has a value to write
    // and a load is timed with the file already in memory. The shell sees the script in double
    // quotes, so the Python code may use only single quotes. An operation other than "load"
    // selects the dump.
    std::string command = std::string("python3 -c \"import plistlib,time,sys\n"
                                      "raw=open(sys.argv[1],'rb').read()\n"
                                      "value=plistlib.loads(raw)\n"
                                      "t=time.perf_counter()\n")
        + (std::string(operation) == "load" ? "plistlib.loads(raw)\n" : "plistlib.dumps(value)\n")
        + "print(time.perf_counter()-t)\" " + xmlFile();
    for (auto _ : state) {
        // Each iteration starts a new interpreter, whose start-up stays outside the printed time.
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = -1;
        // Covers a pipe that didn't open, output that isn't a number, as after a Python error, and
        // a negative time.
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1 || seconds < 0) {
            if (pipe)
                pclose(pipe);
            state.SkipWithError("plistlib did not report a time");
            return;
        }
        pclose(pipe);
        // This value becomes the result only because the benchmarks below are registered with
        // UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * tenMegabyteList()->getLength());
}

void BM_PlistlibParseXML(benchmark::State& state) { runPlistlib(state, "load"); }
// The number of iterations is fixed, since each one costs an interpreter start and an extra load
// that the manual time doesn't show.
BENCHMARK(BM_PlistlibParseXML)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlistlibWriteXML(benchmark::State& state) { runPlistlib(state, "dump"); }
BENCHMARK(BM_PlistlibWriteXML)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
