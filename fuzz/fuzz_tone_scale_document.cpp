// Tone-scale documents from arbitrary bytes: the reader either refuses the
// file or answers a scale whose every query is answered within bounds.
#include "FuzzSupport.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Scales/TZToneScale.h"

// The bytes go through a scratch file into a scale; if one is made, its base notes are checked
// first and then its queries are run.
ZEPHRA_FUZZ_TARGET(fuzz_tone_scale_document)(const uint8_t* data, size_t size)
{
    static bool started = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)started;
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    TZToneScale* scale = path ? TZToneScale::createScaleFromDocumentFilePath(path) : nullptr;
    if (!scale)
        return 0;
    const int n = scale->notesPerOctave();
    // Both base notes must lie in 0 to n - 1, so a scale of 12 notes allows 0 to 11.
    if (n <= 0 || scale->scaleBaseNote() < 0 || scale->scaleBaseNote() >= n || scale->keyBaseNote() < 0 || scale->keyBaseNote() >= n)
        __builtin_trap();
    // With n = 12, k runs from -12 to 23, which asks for notes below zero and past one octave.
    for (int k = -n; k < 2 * n; ++k) {
        scale->centForNote(k);
        scale->isKeyUsedNote(k);
        scale->isScaleUsedNote(k);
    }
    for (float cents = -1300; cents < 13000; cents += 97)
        scale->closestUsedNoteForCent(cents);
    scale->getKeySignature();
    if (n == 12)
        scale->getNoteMappingToScale(TZToneScale::defaultScale(), 0, 2);
    return 0;
}
