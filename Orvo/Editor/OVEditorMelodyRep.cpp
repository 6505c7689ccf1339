/*
 * Turns a melody's notes into the list of items that get a tube and creates the tube object for
 * them. Both methods work for the note type alone: a null type is logged and gives null, while
 * another type gives an empty list from the first and null from the second.
 */
#include "Orvo/Editor/OVEditorMelodyRep.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Orvo/Editor/OVEditorNoteRep.h"
#include "Orvo/Editor/OVEditorView.h"

KT_IMPLEMENT_CLASS(OVEditorMelodyRep, QVMelodyDisplayRep)

void OVEditorMelodyRep::initObject()
{
    QVMelodyDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(OVEditorMelodyRepType));
}

KTList* OVEditorMelodyRep::_displayedSubItemsForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    KTList* shown = KTList::createWithObjects(nullptr);
    auto* melody = dynamic_cast<QVMelody*>(getDisplayedItem());
    KTList* notes = melody ? melody->melodyNotes() : nullptr;
    if (type->getIntValue() != OVEditorNoteRepType || !notes)
        return shown;
    auto* editor = dynamic_cast<OVEditorView*>(getRepresentationView());
    const bool groups = editor && editor->shouldSelectNoteGroups();
    for (int i = 0; i < notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        if (note->isSilenceOrNoise())
            continue;
        KTList* group = groups && note->isNoteGroupMember() ? note->getContainingNoteGroup() : nullptr;
        // The main note is listed once and the loop jumps over the rest: for a group of 3 met at
        // index 4, i becomes 6 and the increment goes on at 7. The jump counts list entries, so it
        // needs the group's notes side by side.
        if (group && group->getCount() > 0) {
            shown->addObject(note->getNoteGroupMainNote());
            i += group->getCount() - 1;
        } else {
            shown->addObject(note);
        }
    }
    return shown;
}

TZDisplayRep* OVEditorMelodyRep::_newSubrepForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    return type->getIntValue() == OVEditorNoteRepType ? KTNewObject<OVEditorNoteRep>() : nullptr;
}
