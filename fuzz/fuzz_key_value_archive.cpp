// Key-value archives from arbitrary bytes, in all three forms (XML, ASCII,
// binary object archive): the read answers nil, an object or a coding
// exception, and never crashes or ends the process.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

ZEPHRA_FUZZ_TARGET(fuzz_key_value_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    KTCatchException([&] {
        if (KTObject* root = unarchiver->getRootObjectForData(KTData::createWithBytes(data, int(size))))
            root->getObjectDescription();
    });
    unarchiver->release();
    return 0;
}
