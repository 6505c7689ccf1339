// The plug-in test tool's output as the parent reads it: any log, the
// marker, then a key-value archive that may name only the catalogue's
// classes. Arbitrary bytes give a list, nil or a coding failure, never a
// crash or another class's object.
#include "FuzzSupport.h"

#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTFoundation/Values/KTData.h"

ZEPHRA_FUZZ_TARGET(fuzz_plugin_test_report)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTData* output = KTData::createWithBytes(data, int64_t(size));
    const char zero = 0;
    output->appendBytes(&zero, 1);
    KTString* log = KTNewObject<KTString>();
    if (KTList* list = KTAudioPlugInBinary::readTestReport(output, nullptr, log))
        list->getObjectDescription();
    log->release();
    return 0;
}
