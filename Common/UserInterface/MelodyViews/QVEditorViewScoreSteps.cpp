// Single pitch and assignment steps of the selected notes, as the score
// strip asks for them while its notes are dragged up or down.
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Locale/KTLocale.h"

// Moves the selected notes by one step of pitch or of assignment through the current melody, and
// does nothing when there is none. Both methods change the melody first, then name the action, and
// refresh the inspectors last so that these show the new state. The pitch step hands on the view's
// snap mode, with 3 in place of 0.
void QVEditorView::moveSelectedNotesToNextPitchPosition(int direction)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    QVPreferences* preferences = QVPreferences::si();
    const bool considerOriginal = preferences && preferences->shouldConsiderOriginalScaleNotesOnScaleSnap();
    const int snapMode = _noteSnapMode != 0 ? _noteSnapMode : 3;
    melody->moveSelectedNotesToNextPitchPosition(direction, snapMode, considerOriginal, _toneScale, getFormantFollowRatio());
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Changing Note Pitch", "EditorWindow"), true);
    melody->resetNotesPitchCorrection();
    updateInspectors(false);
}

void QVEditorView::offsetNoteAssignBy(int steps)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    melody->offsetNoteAssignBy(steps);
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Assigning Note Pitch", "EditorWindow"), true);
    // Representations of type 18 are invalidated after the melody has changed. Without a current
    // melody representation this is skipped and the inspectors are still refreshed.
    if (TZDisplayRep* rep = getCurrentMelodyRep())
        rep->invalidateSubrepsOfType(2, TZRepresentationTypes::si()->representationTypeFor(18));
    updateInspectors(false);
}
