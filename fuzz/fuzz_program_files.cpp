// Program files (".zphd") and key-mapping files (".zphk") from arbitrary
// bytes, read as the instrument reads them, without a list of allowed
// classes: the read answers nil or a program or key mapping whose slots,
// masks, strings and archive the instrument can use without harm. Then the
// driver reads the program as the instrument without a window does, with the
// demo sound bank registered, or the key mapping is put on a key, and every
// mapped key plays a few buffers: the wave segments build their tables from
// the notes read and the voices render them to the output pairs read.
// Seeds in fuzz/corpus/fuzz_program_files: an empty program, a program with
// mapped keys, parameter routes and user info, the demo program saved with a
// deleted note its segment still lists, key mappings alone, with and
// without a phrase, and a program and a key file of one key of the demo
// program, whose phrase the demo sound bank plays.
#include "FuzzInstrument.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <cstdlib>

namespace {

void exerciseMapping(OVKeyMapping* mapping)
{
    if (mapping->getFirstOutputChannelndex() < 0
        || mapping->getFirstOutputChannelndex() > OVKeyMapping::kMaximumFirstOutputChannelIndex)
        abort();
    mapping->getOutputChanneString();
    mapping->getPitch();
    mapping->getStartSongTime();
    mapping->getCycleDuration();
    // The reference is not retained: it must name a live program or none.
    if (OVProgram* owner = mapping->getProgram())
        owner->getLowestKeyMapping();
}

void rewrite(KTObject* root)
{
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    archiver->autorelease();
    archiver->getDataForRootObject(root);
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_program_files)(const uint8_t* data, size_t size)
{
    fuzzInstrumentDriver();
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, nullptr);
    if (OVProgram* program = KTCast<OVProgram>(root)) {
        KTCatchException([&] {
            if (program->getParameterMappings()->getCount() != OVProgram::kParameterMappingCount)
                abort();
            for (int key = 0; key < OVProgram::kKeyCount; ++key) {
                program->getVolumeModulatorMaskForKey(uint8_t(key));
                program->getPanoramaModulatorMaskForKey(uint8_t(key));
                program->getPitchModulatorMaskForKey(uint8_t(key));
                program->getFormantModulatorMaskForKey(uint8_t(key));
                if (OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key)))
                    exerciseMapping(mapping);
            }
            program->getHighestKeyMapping();
            program->getLowestKeyMapping();
            rewrite(program);
            program->resetMappings();
            program->performDelayedRelease();
        });
        fuzzLoadAndRenderProgramFile(data, size);
    } else if (OVKeyMapping* mapping = KTCast<OVKeyMapping>(root)) {
        KTCatchException([&] {
            exerciseMapping(mapping);
            rewrite(mapping);
        });
        fuzzLoadAndRenderKeyFile(data, size);
    }
    return 0;
}
