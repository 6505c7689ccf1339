// OVEditorMelodyRep: a phrase's melody in the instrument's note editor (type
// 26). It shows one tube (type 27) per note that sounds: silences and noises
// get none, and while the editor selects note groups a group is one tube.
//
//     OVEditorMelodyRep* rep = KTNewObject<OVEditorMelodyRep>();
//     melody->addRepresentation(rep);
//     editorView->addRepresentation(rep);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"

class OVEditorMelodyRep : public QVMelodyDisplayRep {
    KT_DECLARE_CLASS(OVEditorMelodyRep)
public:
    void initObject() override;
    // Type 27: the sounding notes in order, a group's main note standing for
    // the group while groups are selected. Other types: an empty list.
    KTList* _displayedSubItemsForType(KTNumber* type) override;
    TZDisplayRep* _newSubrepForType(KTNumber* type) override;
    void newSubrepWasAdded() override {}
    // A changed tube may cover its neighbours' shadows.
    bool shouldInvalidateNeighboursOfNewSubreps() override { return true; }
    bool subrepsAreSelectable() override { return true; }
};

KTObject* _KTNew_OVEditorMelodyRep();
