// QVScoreNoteView: the strip below a melody editor that shows the edited
// melody as notes on a staff. It has no time geometry of its own: it borrows
// pixels per second and the horizontal content anchor from the melody view it
// belongs to; its own anchor's y is half its height, the middle of the staff.
//
//     strip->setHrmvView(editorView);
//     strip->setMelody(melody);      // one score note per shown note
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/TZRepresentationView.h"

class QVArrangement;
class QVHrmvView;
class QVMelody;

class QVScoreNoteView : public TZRepresentationView {
    KT_DECLARE_CLASS(QVScoreNoteView)
public:
    bool shouldRegisterAsCurrentRepresentation() override { return false; }
    int getRepresentationViewType() override { return 4; }

    // Not retained: the melody view outlives its strip.
    void setHrmvView(QVHrmvView* view) { _hrmvView = view; }
    QVHrmvView* getHrmvView() const { return _hrmvView; }
    // Replaces the shown melody; none leaves the strip empty.
    void setMelody(QVMelody* melody);
    // None without a melody view.
    QVArrangement* getArrangement();
    // 0 without a melody view.
    float getPixPerSecond();
    // (the melody view's anchor x, half the strip's height); the zero point
    // without a melody view.
    _KTPoint getContentAnchor();
    bool notesHaveTonalMeaning();
    bool shouldSelectNoteGroups();

private:
    QVHrmvView* _hrmvView = nullptr;
};

KTObject* _KTNew_QVScoreNoteView();
