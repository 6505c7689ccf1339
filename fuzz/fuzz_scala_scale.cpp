// Scala scale files from arbitrary bytes: the import either refuses the file
// with an alert or answers a 12-step scale whose every query is answered
// within bounds.
#include "FuzzSupport.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Threads/KTAlertPanel.h"

namespace {
int ignoreAlert(const KTString*, const KTString*, const KTString*, const KTString*, const KTString*, int) { return 0; }
} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_scala_scale)(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        KTSetAlertPanelRunner(&ignoreAlert);
        return true;
    }();
    (void)started;
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    TZToneScale* scale = path ? TZToneScale::createScaleFromScalaFilePath(path) : nullptr;
    if (!scale)
        return 0;
    if (scale->notesPerOctave() != 12)
        __builtin_trap();
    for (float cents = -1300; cents < 13000; cents += 97) {
        scale->closestNoteForCent(cents);
        scale->closestUsedNoteForCent(cents);
        scale->upperUsedNoteForCent(cents);
        scale->lowerUsedNoteForCent(cents);
    }
    scale->getKeySignature();
    scale->getFifthCircleGravityIndex();
    scale->getNoteMappingToScale(TZToneScale::defaultScale(), 0, 2);
    return 0;
}
