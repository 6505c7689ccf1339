// What the melody inspector's separation items do: a note cut into a trill or
// a slide (made a note group when the user wants that), notes cut at the
// grid's or the tapped tempo's beats, and the switch that decides grouping.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"

namespace {

// One note, or a note and the silence after it: what a trill or slide cuts.
bool holdsOrnamentableNote(KTList* selection)
{
    if (!selection)
        return false;
    if (selection->getCount() == 1)
        return true;
    return selection->getCount() == 2 && static_cast<QVMelodyNote*>(selection->getObjectAtIndex(1))->isSilence();
}

} // namespace

bool QVHrmvView::performNoteSeparationAction(KTString* name, QVMelody* melody, KTList* selection)
{
    const bool trill = name->isEqualToCString("QVSeparateTrillAction");
    if (trill || name->isEqualToCString("QVSeparateSlideAction")) {
        if (!holdsOrnamentableNote(selection))
            return true;
        const int quanta = getPreferredAssignQuantaSize();
        KTList* pieces = trill ? melody->separateNotesAsTrill(selection, quanta) : melody->separateNotesAsSlide(selection, quanta);
        if (pieces && pieces->getCount() > 1) {
            for (int i = 0; i < pieces->getCount(); ++i)
                static_cast<QVMelodyNote*>(pieces->getObjectAtIndex(i))->setNoteType(trill ? QVMelodyNote::trill : QVMelodyNote::slide);
            if (_makesGroupOnTrillOrSlideSeparation)
                melody->makeNoteGroup(pieces);
        }
        nameUndoStep("Changing Note Separation");
        invalidateScoreNoteView();
        updateInspectors(false);
        return true;
    }
    const bool toGrid = name->isEqualToCString("QVSeparateNotesToBeatsAction");
    if (toGrid || name->isEqualToCString("QVSeparateNotesToBeatsWithTimeMapAction")) {
        if (!selection || selection->getCount() == 0)
            return true;
        bool separated = false;
        if (toGrid) {
            if (!gridConditionHolds() || _quantizeQuanta < 1)
                return true;
            separated = melody->separateNotesToBeats(selection, getCurrentQuantizeQuanta(), 0.1f);
        } else {
            auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
            KTList* taps = application ? application->getLastTempoTappingTimeMap() : nullptr;
            if (!taps || taps->getCount() == 0)
                return true;
            // The taps as a time map of their own: the beats the user tapped.
            KTRef<QVTimeTrack> map = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
            map->takeTimeMap(taps, QVTimeTrack::tempoTappingTimeMap, 1.0, 1.0);
            separated = melody->separateNotesToBeatsWithTimeMap(selection, map.get(), 0.1f);
        }
        if (separated) {
            if (_currentMelodyRep)
                _currentMelodyRep->deselectAllSubRepresentations();
            nameUndoStep("Changing Note Separation");
            invalidateScoreNoteView();
            updateInspectors(false);
        }
        return true;
    }
    if (name->isEqualToCString("QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction")) {
        // Kept as the preference, so that every view and the next session follow.
        _makesGroupOnTrillOrSlideSeparation = !_makesGroupOnTrillOrSlideSeparation;
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            preferences->setObjectForKey(KTNumber::createWithBoolValue(_makesGroupOnTrillOrSlideSeparation),
                KTSTR("QVShouldMakeGroupOnTrillOrSlideSeparation"));
        return true;
    }
    return false;
}
