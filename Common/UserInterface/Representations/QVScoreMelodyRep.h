// QVScoreMelodyRep: a melody in the score strip below the note editor; its
// sub-representations are the score notes (QVScoreNoteRep) of the melody's
// sounding notes, or of the note groups' main notes when the strip's melody
// view selects note groups.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"

class QVScoreMelodyRep : public QVMelodyDisplayRep {
    KT_DECLARE_CLASS(QVScoreMelodyRep)
public:
    void initObject() override;
    KTList* _displayedSubItemsForType(KTNumber* type) override;
    TZDisplayRep* _newSubrepForType(KTNumber* type) override;
    bool subrepsAreSelectable() override { return true; }
};

KTObject* _KTNew_QVScoreMelodyRep();
