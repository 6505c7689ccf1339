// Play settings from arbitrary archive bytes, as wave segments, source waves
// and batch settings bring them: the read answers nil or settings whose
// algorithm number is one the processor knows, and a wave segment's
// completion of partial settings takes them without harm.
// Seeds in fuzz/corpus/fuzz_play_settings_archive are archives of the three
// default settings.
#include "FuzzSupport.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_play_settings_archive)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("QVPlayAlgorithmParams"), nullptr));
    if (QVPlayAlgorithmParams* params = KTCast<QVPlayAlgorithmParams>(root)) {
        KTCatchException([&] {
            const int algorithm = params->getActualProcessingAlgorithm();
            if (algorithm < 2 || algorithm > 11)
                abort();
            params->canChangeFormants();
            QVPlayAlgorithmParams* copy = params->copyParams();
            if (copy->getActualProcessingAlgorithm() != algorithm)
                abort();
            // What the wave segment does with the settings of a short-time
            // Fourier segment: buffers of a size the algorithm can use.
            KTRef<QVPlaySegStruct> play = KTRef<QVPlaySegStruct>::adopt(KTNewObject<QVPlaySegStruct>());
            play->mode.store(algorithm);
            play->fourierSize = params->getFourierSize();
            play->makeWorkBuffersForMode();
            if (play->getFourierSizeOfWorkBuffers() > 4096)
                abort();
        });
    }
    return 0;
}
