// Performances (the Standard MIDI Files that `zephra --midi` renders) from
// arbitrary bytes, read as the driver reads them: the read answers false with
// a sentence, or channel messages in time order whose times are finite and
// not negative, so that a render can place each one in its buffer.
// Seeds in fuzz/corpus/fuzz_performance: a format 0 and a format 1 file, SMPTE
// time, a division of 0, two independent patterns and a note-off 2^28 ticks away.
#include "FuzzSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "Orvo/Driver/OVInstrumentDriver.h"

#include <cmath>
#include <cstdlib>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_performance)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    std::vector<OVPerformanceEvent> events;
    KTString* error = nullptr;
    if (!OVInstrumentDriver::readPerformance(path, &events, &error)) {
        if (!error || error->getLength() == 0)
            std::abort();
        return 0;
    }
    double last = 0.0;
    for (const OVPerformanceEvent& event : events) {
        if (!std::isfinite(event.seconds) || event.seconds < last || (event.length != 2 && event.length != 3)
            || event.bytes[0] < 0x80)
            std::abort();
        last = event.seconds;
    }
    return 0;
}
