/*
 * Chooses which notes of a melody appear in the score strip and creates their representations.
 * _displayedSubItemsForType picks the notes and _newSubrepForType makes the matching
 * QVScoreNoteRep; both answer only to the score-note type, so a new type has to be added to the
 * two together.
 */
#include "Common/UserInterface/Representations/QVScoreMelodyRep.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/QVScoreNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTNumber.h"

KT_IMPLEMENT_CLASS(QVScoreMelodyRep, QVMelodyDisplayRep)

void QVScoreMelodyRep::initObject()
{
    QVMelodyDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVScoreMelodyRepType));
}

KTList* QVScoreMelodyRep::_displayedSubItemsForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    // An unknown type or a missing melody gives this empty list; only a null type gives a null
    // result.
    KTList* shown = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    auto* melody = dynamic_cast<QVMelody*>(_displayedItem);
    if (type->getIntValue() != QVScoreNoteRepType || !melody)
        return shown;
    auto* strip = dynamic_cast<QVScoreNoteView*>(getRepresentationView());
    const bool groups = strip && strip->shouldSelectNoteGroups();
    KTList* notes = melody->melodyNotes();
    for (int i = 0; notes && i < notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        if (groups && note->isNoteGroupMember()) {
            // Needs the group's members to be adjacent in the melody. A group of 4 met at index 5
            // adds 3 here and 1 in the loop, so index 9 is next; a null group counts as one note.
            KTList* group = note->getContainingNoteGroup();
            if (QVMelodyNote* main = melody->getMainNoteOfGroupContainingNote(note))
                shown->addObject(main);
            // The group's other members follow the first one in the melody.
            i += (group ? group->getCount() : 1) - 1;
            continue;
        }
        if (!note->isSilenceOrNoise() && !note->isMuted())
            shown->addObject(note);
    }
    return shown;
}

TZDisplayRep* QVScoreMelodyRep::_newSubrepForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    if (type->getIntValue() != QVScoreNoteRepType)
        return nullptr;
    // Not autoreleased, unlike the list above, so the reference goes to the caller.
    return KTNewObject<QVScoreNoteRep>();
}
