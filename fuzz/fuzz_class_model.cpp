// Class-model files from arbitrary bytes: reading answers a model, filled or
// left empty, and never crashes; a file that is not a class model changes
// nothing. Seeds: fuzz/corpus/class_model.
#include "FuzzSupport.h"

#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Runtime/KTException.h"

ZEPHRA_FUZZ_TARGET(fuzz_class_model)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTClassModel* model = KTNewObject<KTClassModel>();
    KTCatchException([&] { model->initWithContentsOfFile(path); });
    model->release();
    return 0;
}
