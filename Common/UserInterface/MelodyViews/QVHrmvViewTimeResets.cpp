// What the tool inspectors and menus send to every melody view about the
// recordings behind the notes: the resets of the selected notes' timing to
// the recording's, the adaption of every note to its original score
// position, the definition editor of the current note's recording, and the
// arrangement's tone scale and tempo written into all its analyses.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"

namespace {

KTString* timeResetText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Melody"); }

} // namespace

bool QVHrmvView::performTimeResetAction(KTString* name, QVMelody* melody)
{
    if (name->isEqualToCString("QVTimeAdaptOriginalToScoreAction")) {
        melody->adaptAllNotesToScoreUsingOriginal();
        nameUndoStep("Adapting Notes Time");
        return true;
    }
    const bool toOriginal = name->isEqualToCString("QVResetNotesTimeCurveToOriginalAction");
    if (!toOriginal && !name->isEqualToCString("QVResetNotesTimeCurveKeepingLengthAction"))
        return false;
    const int quanta = getPreferredAssignQuantaSize();
    if (!toOriginal) {
        melody->resetNotesTimeCurveKeepingLength(quanta);
        nameUndoStep("Resetting Notes Time");
    } else if (melody->resetNotesTimeCurveToOriginal(quanta) == QVMelody::kNotEnoughRoomToReset) {
        if (KTApplication* application = KTApplication::getApplication())
            application->runAlertPanel(timeResetText("Reset"), timeResetText("Not enough space to reset to original length!"),
                timeResetText("OK"), nullptr, nullptr);
    } else {
        nameUndoStep("Resetting Notes Time");
    }
    invalidateQuantReps();
    invalidateScoreNoteView();
    updateInspectors(false);
    return true;
}

bool QVHrmvView::performDefinitionEditorAction(KTString* name, QVMelody* melody)
{
    if (!name->isEqualToCString("QVEditAdvancedMelodyDefinitionAction"))
        return false;
    // A view that defines a melody already is the editor this would open.
    if (_isInAdvancedMelodyDefinitionMode || isInSimpleMelodyDefinitionMode())
        return true;
    QVMelodyNote* note = melody->getCurrentMelodyNote();
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    if (!wave || !QVSourceWavePool::si()->isAllowedToWriteSourceWave(wave))
        return true;
    if (auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()))
        application->openMelodyDefineEditorForSourceWaveContainingNote(note);
    return true;
}

bool QVHrmvView::performArrangementPropertiesAction(KTString* name)
{
    if (!name->isEqualToCString("QVSetAllToArrangementPropertiesAction"))
        return false;
    QVArrangement* arrangement = getArrangement();
    KTApplication* application = KTApplication::getApplication();
    if (!arrangement || !application)
        return true;
    const int answer = application->runAlertPanel(timeResetText("Apply Arrangement Properties"),
        timeResetText("The Arrangement's Tone Scale and Tempo Definition will be Applied to the QVDs of all present Audio Files. (No Undo!)"),
        timeResetText("OK"), timeResetText("Cancel"), nullptr, KTAlertAlternateAnswer);
    if (answer != 0)
        return true;
    // The analyses change outside the arrangement: the step only says so.
    KTRef<KTList> waves = KTRef<KTList>::retain(arrangement->getAllSourceWaves());
    nameUndoStep("NO UNDO");
    arrangement->setAllMelodiesSourceWaveToArrangementToneScaleAndTimeTrack();
    if (auto* family = dynamic_cast<QVHarmovaApplication*>(application))
        for (int i = 0; waves && i < waves->getCount(); ++i)
            family->saveSourceWave(static_cast<QVSourceWave*>(waves->getObjectAtIndex(i)));
    return true;
}
