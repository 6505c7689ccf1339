// Binary object archives from arbitrary bytes: the read answers nil or an
// object, and never crashes. Objects' own coding may raise; that is caught.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

ZEPHRA_FUZZ_TARGET(fuzz_unarchiver)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTData* bytes = KTData::createWithBytes(data, int(size));
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    KTCatchException([&] { unarchiver->getRootObjectForData(bytes); });
    unarchiver->release();
    return 0;
}
