// The definition editor reached from a note: the analysis of the recording
// the note plays, opened beside the melody the note belongs to.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Files/KTFilePath.h"

bool QVHarmovaApplication::openMelodyDefineEditorForSourceWaveContainingNote(QVMelodyNote* note)
{
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    KTFilePath* path = wave ? wave->getSoundFilePath() : nullptr;
    return path && openMelodyDefineEditor(path, note->containingMelody());
}
