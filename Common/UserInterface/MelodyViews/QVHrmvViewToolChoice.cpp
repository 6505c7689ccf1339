// Which tool acts: the chosen tool, what lies under the pointer, where on it
// the pointer is and the modifier keys. The middle of a note moves its pitch,
// its ends move or stretch it, its upper and lower edges split it, its tail
// edits the transition to the next note, a beat line edits the tempo.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/UserInterface/Representations/TZDisplayRep.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <cmath>

namespace {

// A beat line is hit closer than this many pixels.
constexpr double kBeatLineReach = 4;

bool isOfType(TZDisplayRep* rep, int number)
{
    return rep->getRepresentationType() && rep->getRepresentationType() == TZRepresentationTypes::si()->representationTypeFor(number);
}

// The band around the note's vertical middle where a press edits the note
// itself rather than splitting it: 22 pixels less than the note, at least 10.
_KTRect centreBand(_KTRect r)
{
    const float band = r.height - 22 >= 10 ? r.height - 22 : 10;
    const double centre = double(r.y) + double(r.height) / 2;
    return KTMakeRect(r.x, float(centre - double(band) / 2), r.width, band);
}

// The right-hand tail of a note where its transition to the next is edited.
float transitionTail(float width)
{
    if (width >= 80)
        return 20;
    return width / 4 > 4 ? width / 4 : 0;
}

float timeToolTail(float width) { return width >= 80 ? 20 : width / 4; }

_KTRect withoutTail(_KTRect r, float tail) { return KTMakeRect(r.x, r.y, r.width - tail, r.height); }

} // namespace

int QVHrmvView::getActualUsedToolMode(int toolMode, TZDisplayRep* rep, _KTPoint point, int keyFlags)
{
    const bool option = (keyFlags & KTOptionKeyFlag) != 0;
    if (!rep) {
        if (toolMode != QVSelectTool)
            return toolMode;
        if (!_tempoEditingByMovingBackgroundEnabled || !(_pixPerSecond > 0))
            return QVSelectTool;
        QVArrangement* arrangement = getArrangement();
        QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
        if (!timeTrack)
            return QVSelectTool;
        const double anchor = getContentAnchor().x;
        const double beat = timeTrack->getClosestBeatStartForExternalTime((point.x - anchor) / _pixPerSecond);
        const double x = beat * _pixPerSecond + anchor;
        return std::fabs(x - point.x) < kBeatLineReach ? QVDefineScoreTimeTool : QVSelectTool;
    }

    const _KTRect r = rep->getAppearanceRect();
    const bool isNote = isOfType(rep, QVEditorNoteRepType);
    const bool inWhole = KTPointInRect(point, r);
    switch (toolMode) {
    case QVSelectTool: {
        if (isNote && KTPointInRect(point, centreBand(r))) {
            if (r.width < 16)
                return QVEditPitchTool;
            const float end = r.width >= 80 ? 20 / r.width : 0.25f;
            const double relative = rep->getRelativeHitPosition().x;
            if (relative < end)
                return QVEditTimeTool;
            if (relative > 1 - double(end))
                return QVEditTimeStretchTool;
            return QVEditPitchTool;
        }
        if (inWhole)
            return option ? QVSegmentSeparationTool : QVNoteSeparationTool;
        return QVSelectTool;
    }
    case QVNoteSeparationTool:
        return option ? QVSegmentSeparationTool : QVNoteSeparationTool;
    case QVEditPitchTool:
    case QVPitchAlignTool:
    case QVPitchWideAlignTool:
        if (isNote && KTPointInRect(point, withoutTail(r, transitionTail(r.width))))
            return toolMode;
        return inWhole ? QVEditPitchTransitionTool : toolMode;
    case QVEditFormantTool: {
        auto* note = dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem());
        if (!note || !note->wantsFormantTransition())
            return QVEditFormantTool;
        if ((isNote || isOfType(rep, QVEditorNoteFormantRepType)) && KTPointInRect(point, withoutTail(r, transitionTail(r.width))))
            return QVEditFormantTool;
        return inWhole ? QVEditFormantTransitionTool : QVEditFormantTool;
    }
    case QVEditAmplitudeTool: {
        auto* note = dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem());
        if (!note || !note->wantsAmpTransition())
            return QVEditAmplitudeTool;
        if (isNote && KTPointInRect(point, withoutTail(r, transitionTail(r.width))))
            return QVEditAmplitudeTool;
        return inWhole ? QVEditAmpTransitionTool : QVEditAmplitudeTool;
    }
    case QVEditTimeTool:
        if (isNote && KTPointInRect(point, withoutTail(r, timeToolTail(r.width))))
            return QVEditTimeTool;
        return inWhole ? QVEditTimeStretchTool : QVEditTimeTool;
    case QVCorrectDefinitionTool: {
        QVMelody* melody = getCurrentMelody();
        if (melody && melody->notesHaveTonalMeaning()) {
            const _KTRect band = isEditingNoteSeparationsEnabled() ? centreBand(r) : r;
            if (isNote && KTPointInRect(point, band))
                return QVCorrectDetectedPitchTool;
            return inWhole ? QVNoteSeparationTool : QVCorrectDefinitionTool;
        }
        if (!isEditingNoteSeparationsEnabled())
            return QVCorrectDefinitionTool;
        return inWhole ? QVNoteSeparationTool : QVCorrectDefinitionTool;
    }
    default:
        return toolMode;
    }
}
