// QVEditorMelodyRep: a melody in the note editor (type 4). It decides which
// notes get a sub-representation of each type the editor shows for its tool
// (note blobs, separators, transitions, handles...) and tells the editor to
// rescale its amplitudes when new ones arrive.
//
//     QVEditorMelodyRep* rep = KTNewObject<QVEditorMelodyRep>();
//     melody->addRepresentation(rep);
//     editorView->addRepresentation(rep);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"

class QVMelody;

class QVEditorMelodyRep : public QVMelodyDisplayRep {
    KT_DECLARE_CLASS(QVEditorMelodyRep)
public:
    void initObject() override;
    // Types 8 to 22; an empty list for any other type.
    KTList* _displayedSubItemsForType(KTNumber* type) override;
    // None for a type whose class this program does not show.
    TZDisplayRep* _newSubrepForType(KTNumber* type) override;
    // The editor recomputes its amplitude scale.
    void newSubrepWasAdded() override;
    // Separators and transitions depend on their neighbours.
    bool shouldInvalidateNeighboursOfNewSubreps() override { return true; }
    bool subrepsAreSelectable() override { return true; }

    QVMelody* getMelody();
    // Of maximumEnergy over the notes; both 0 without melody or notes.
    void getNoteAmplitudes(float* mean, float* max);
    // Selected, and the editor wants pitch curves.
    bool wantsToShowPitchCurve();
};

KTObject* _KTNew_QVEditorMelodyRep();
