/*
 * Chooses which notes of a melody appear for a representation type and creates the object that
 * shows each of them. Two switches over the type number work as a pair: _displayedSubItemsForType
 * picks the notes and _newSubrepForType supplies the class, so a new type needs a case in both.
 * The selection is worked out from the melody on each call and nothing is remembered here. The
 * view is looked up by cast whenever it is needed, so in a view that is no QVEditorView the
 * rescaling and the pitch curve simply do not happen.
 */
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteOrigRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteQuantRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteSeparatorRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTimeHandleRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTransitionRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTNumber.h"

#include <functional>

KT_IMPLEMENT_CLASS(QVEditorMelodyRep, QVMelodyDisplayRep)

namespace {

// Collects the notes that pass the test into a new list, in their original order. A null input
// gives an empty list, so callers need no check of their own. The static cast relies on the list
// holding nothing but QVMelodyNote objects.
KTList* notesWhere(KTList* notes, const std::function<bool(QVMelodyNote*)>& wanted)
{
    KTList* out = KTList::createWithObjects(nullptr);
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        if (wanted(note))
            out->addObject(note);
    }
    return out;
}

} // namespace

void QVEditorMelodyRep::initObject()
{
    QVMelodyDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorMelodyRepType));
}

QVMelody* QVEditorMelodyRep::getMelody() { return dynamic_cast<QVMelody*>(getDisplayedItem()); }

// A missing type gives nullptr, which differs from the empty list returned for an unknown type
// number or a missing melody.
KTList* QVEditorMelodyRep::_displayedSubItemsForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    QVMelody* melody = getMelody();
    KTList* notes = melody ? melody->melodyNotes() : nullptr;
    switch (type->getIntValue()) {
    case QVEditorNoteRepType:
    case QVEditorNoteQuantRepType:
    case QVEditorNoteOrigRepType:
    case QVEditorNoteFormantRepType:
    case QVEditorNoteAssignmentRepType:
        // The list from melodyNotes is passed on as it is, neither filtered nor copied here, so
        // treat the result as read-only. The filtered cases below return a list of their own.
        return notes ? notes : KTList::createWithObjects(nullptr);
    case QVEditorRhythmNoteRepType:
    case QVEditorRhythmNoteSeparatorRepType:
        return melody ? melody->rhythmNotes() : KTList::createWithObjects(nullptr);
    case QVEditorNoteSeparatorRepType:
        // A separator belongs to the later of two neighbours. Three notes in one segment give two
        // separators, for the second and the third; the first is served by the segment start type
        // instead.
        return notesWhere(notes, [](QVMelodyNote* n) { return !n->isFirstNoteInSegment(); });
    case QVEditorNotePitchTransRepType:
        return notesWhere(notes, [](QVMelodyNote* n) { return n->wantsPitchTransition(); });
    case QVEditorNoteFormTransRepType:
        return notesWhere(notes, [](QVMelodyNote* n) { return n->wantsFormantTransition(); });
    case QVEditorNoteAmpTransRepType:
        return notesWhere(notes, [](QVMelodyNote* n) { return n->wantsAmpTransition(); });
    case QVEditorNoteTimeHandleRepType:
        return notesWhere(notes, [](QVMelodyNote* n) { return !n->isSilenceOrNoise(); });
    case QVEditorNoteBackHandleRepType:
        // A back handle goes to a note with no sounding note directly after it. In a segment A, B,
        // noise, C, the handles go to B and C. The note itself is not tested, so noise at the end
        // of a segment gets one too.
        return notesWhere(notes, [](QVMelodyNote* n) {
            if (n->isLastNoteInSegment())
                return true;
            QVMelodyNote* next = n->nextNoteInSegment();
            return next && next->isSilenceOrNoise();
        });
    case QVEditorSegmStartSepaRepType:
        return notesWhere(notes, [](QVMelodyNote* n) { return n->isFirstNoteInSegment(); });
    case QVEditorSegmEndSepaRepType:
        return notesWhere(notes, [](QVMelodyNote* n) { return n->isLastNoteInSegment(); });
    default:
        return KTList::createWithObjects(nullptr);
    }
}

// The new object comes back without its note or its parent set. A type without a case gives
// nullptr, matching the empty list that the note selection returns for it.
TZDisplayRep* QVEditorMelodyRep::_newSubrepForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    switch (type->getIntValue()) {
    case QVEditorNoteRepType: return KTNewObject<QVEditorNoteRep>();
    case QVEditorRhythmNoteRepType: return KTNewObject<QVEditorRhythmNoteRep>();
    case QVEditorNoteQuantRepType: return KTNewObject<QVEditorNoteQuantRep>();
    case QVEditorNoteOrigRepType: return KTNewObject<QVEditorNoteOrigRep>();
    case QVEditorNoteFormantRepType: return KTNewObject<QVEditorNoteFormantRep>();
    case QVEditorNoteAssignmentRepType: return KTNewObject<QVEditorNoteAssignmentRep>();
    case QVEditorNoteSeparatorRepType: return KTNewObject<QVEditorNoteSeparatorRep>();
    case QVEditorRhythmNoteSeparatorRepType: return KTNewObject<QVEditorRhythmNoteSepaRep>();
    case QVEditorSegmStartSepaRepType: return KTNewObject<QVEditorSegmStartSepaRep>();
    case QVEditorSegmEndSepaRepType: return KTNewObject<QVEditorSegmEndSepaRep>();
    case QVEditorNotePitchTransRepType: return KTNewObject<QVEditorNotePitchTransRep>();
    case QVEditorNoteFormTransRepType: return KTNewObject<QVEditorNoteFormTransRep>();
    case QVEditorNoteAmpTransRepType: return KTNewObject<QVEditorNoteAmpTransRep>();
    case QVEditorNoteTimeHandleRepType: return KTNewObject<QVEditorNoteTimeHandleRep>();
    case QVEditorNoteBackHandleRepType: return KTNewObject<QVEditorNoteBackHandleRep>();
    default: return nullptr;
    }
}

void QVEditorMelodyRep::newSubrepWasAdded()
{
    if (auto* editor = dynamic_cast<QVEditorView*>(getRepresentationView()))
        editor->calcNoteHeight();
}

// Either pointer may be null if that figure is not wanted. The mean counts each note once,
// whatever its length: energies 0.2, 0.6 and 0.4 give mean 0.4 and maximum 0.6.
void QVEditorMelodyRep::getNoteAmplitudes(float* mean, float* max)
{
    float sum = 0, largest = 0;
    int count = 0;
    QVMelody* melody = getMelody();
    KTList* notes = melody ? melody->melodyNotes() : nullptr;
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        const float energy = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->maximumEnergy();
        sum += energy;
        // The first note seeds the maximum instead of 0, so a melody with only negative energies,
        // say -5 and -3, still reports -3.
        largest = count == 0 || energy > largest ? energy : largest;
        ++count;
    }
    if (mean)
        *mean = count ? sum / count : 0;
    if (max)
        *max = count ? largest : 0;
}

bool QVEditorMelodyRep::wantsToShowPitchCurve()
{
    auto* editor = dynamic_cast<QVEditorView*>(getRepresentationView());
    return isSelected() && editor && editor->wantsToShowPitchCurve();
}
