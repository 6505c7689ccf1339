// Text to values and back as table cells and text fields use them: reading a
// number with the scanner and through the standard number formatter,
// formatting a float with unit and separator, and formatting and parsing a
// date. A table redraws hundreds of cells per frame, so each must stay well
// under a microsecond or two; strtod and snprintf are the reference points.
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTDate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

// Drains the objects each iteration makes every so often, as the event loop would.
class Drain {
public:
    Drain() : _pool(KTNewObject<KTAutoreleasePool>()) {}
    ~Drain() { _pool->release(); }
    void tick()
    {
        if (++_count % 64 == 0) {
            _pool->release();
            _pool = KTNewObject<KTAutoreleasePool>();
        }
    }

private:
    KTAutoreleasePool* _pool;
    int _count = 0;
};

} // namespace

static void BM_ScannerReadsDouble(benchmark::State& state)
{
    startUp();
    Drain drain;
    KTString* text = KTString::createStaticWithConstCString("  -1234.5678e-2 dB");
    for (auto _ : state) {
        double value = 0;
        KTScanner::createWithString(text)->scanDouble(&value);
        benchmark::DoNotOptimize(value);
        drain.tick();
    }
}
BENCHMARK(BM_ScannerReadsDouble);

static void BM_StrtodReference(benchmark::State& state)
{
    const char* text = "  -1234.5678e-2 dB";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::strtod(text, nullptr));
}
BENCHMARK(BM_StrtodReference);

static void BM_NumberFormatterFormatsFloat(benchmark::State& state)
{
    startUp();
    Drain drain;
    KTNumberFormatter* formatter = KTNewObject<KTNumberFormatter>();
    formatter->setPrecision(2);
    formatter->setUnitString(KTString::createStaticWithConstCString("ms"));
    formatter->setDecimalSeparator(KTString::createStaticWithConstCString(","));
    float value = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter->getStringForFloatValue(value));
        value += 0.37f;
        drain.tick();
    }
    formatter->release();
}
BENCHMARK(BM_NumberFormatterFormatsFloat);

static void BM_SnprintfReference(benchmark::State& state)
{
    char buffer[64];
    float value = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%0.2f ms", double(value)));
        value += 0.37f;
    }
}
BENCHMARK(BM_SnprintfReference);

static void BM_NumberFormatterReadsText(benchmark::State& state)
{
    startUp();
    Drain drain;
    KTNumberFormatter* formatter = KTNewObject<KTNumberFormatter>();
    KTString* text = KTString::createStaticWithConstCString("1.234,5 ms");
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatter->getFloatValueForString(text));
        drain.tick();
    }
    formatter->release();
}
BENCHMARK(BM_NumberFormatterReadsText);

static void BM_DateFormats(benchmark::State& state)
{
    startUp();
    Drain drain;
    KTDate* date = static_cast<KTDate*>(KTDate::createWithParameters(2007, 3, 5, 14, 7, 9)->retain());
    KTString* format = KTString::createStaticWithConstCString("%d.%m.%Y %H:%M:%S");
    for (auto _ : state) {
        benchmark::DoNotOptimize(date->getObjectDescriptionWithCalendarFormat(format, nullptr));
        drain.tick();
    }
    date->release();
}
BENCHMARK(BM_DateFormats);

static void BM_DateParses(benchmark::State& state)
{
    startUp();
    Drain drain;
    KTString* text = KTString::createStaticWithConstCString("05.03.2007 14:07:09");
    KTString* format = KTString::createStaticWithConstCString("%d.%m.%Y %H:%M:%S");
    for (auto _ : state) {
        benchmark::DoNotOptimize(KTDate::createWithStringAndFormat(text, format, nullptr));
        drain.tick();
    }
}
BENCHMARK(BM_DateParses);
