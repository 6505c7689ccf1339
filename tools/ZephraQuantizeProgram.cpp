// Writes a copy of the demo program with some keys' Quantize set, as moving
// the keys' Quantize sliders in the window and saving the program would:
// the program is loaded from a resources folder as zephra loads it, each key
// named takes the factor through its key mapping (which places the phrase's
// notes), and the instrument's program state is written, as "Save Program"
// writes it. scripts/quantize-onsets renders the copy to measure where the
// notes then sound.
//
//     zephra_quantize_program resources out/Demo.zphd 1.0 60 64 67
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Driver/OVInstrumentDriver.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, const char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s resources-folder program-out.zphd factor key...\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const float factor = std::strtof(argv[3], &end);
    if (!end || *end || !(factor >= 0.0f && factor <= 1.0f)) {
        std::fprintf(stderr, "%s: the factor must be a number from 0 to 1, not \"%s\"\n", argv[0], argv[3]);
        return 2;
    }
    KTProcessInfo::createWithArgs(argc, argv);
    OVStartUpWithEveryLayer();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    int status = 0;
    {
        KTScopedAutoreleasePool pool;
        KTRef<OVApplication> application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
        KTRef<OVInstrumentDriver> driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
        KTString* error = nullptr;
        if (!driver->loadDemoProgram(KTFilePathForSystemPath(argv[1]), &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error ? error->getCString() : "the demo program cannot be loaded");
            return 1;
        }
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        for (int i = 4; i < argc && status == 0; ++i) {
            const int key = std::atoi(argv[i]);
            OVKeyMapping* mapping = key >= 0 && key < 128 ? program->getMappingForKey(uint8_t(key)) : nullptr;
            if (!mapping) {
                std::fprintf(stderr, "%s: key %s plays no phrase\n", argv[0], argv[i]);
                status = 2;
            } else {
                mapping->setQuantizeFactor(factor);
            }
        }
        KTData* state = status == 0 ? driver->getInstrument()->getParameterState() : nullptr;
        if (status == 0 && (!state || !state->writeToFile(KTFilePathForSystemPath(argv[2])))) {
            // The writer's own reason: a read-only file, a pipe, a folder in the way.
            const int refusal = Platform::SafeFileWriter::checkTarget(argv[2]);
            if (refusal != 0)
                std::fprintf(stderr, "%s: cannot write %s: it %s\n", argv[0], argv[2],
                    Platform::SafeFileWriter::describeRefusal(argv[2], refusal).c_str());
            else
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            status = 1;
        }
    }
    return status;
}
