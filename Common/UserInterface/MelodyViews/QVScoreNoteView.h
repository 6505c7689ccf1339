// QVScoreNoteView: the strip below a melody editor that shows the edited
// melody as notes on a staff. It has no time geometry of its own: it borrows
// pixels per second and the horizontal content anchor from the melody view it
// belongs to; its own anchor's y is half its height, the middle of the staff.
// A click selects a score note in the melody view and moves the current
// position to it; dragging it with the score tools moves its score position
// on the grid, with the assignment tool its assigned pitch, with the pitch
// tool its pitch.
//
//     strip->setHrmvView(editorView);
//     strip->setMelody(melody);      // one score note per shown note
//
// Staff geometry (H the strip's height): with tonal meaning five lines at
// H/2 + 18 − 6i for i = 1 … 5 and staff position 0 at H/2 + 18; without, one
// rhythm line at H/2.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/TZRepresentationView.h"

class KTGraphicsContext;
class KTRulerView;
class QVArrangement;
class QVHrmvView;
class QVMelody;
class QVMelodyNote;

class QVScoreNoteView : public TZRepresentationView {
    KT_DECLARE_CLASS(QVScoreNoteView)
public:
    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    bool shouldRegisterAsCurrentRepresentation() override { return false; }
    int getRepresentationViewType() override { return 4; }
    // The grey gradient, the staff and the bar lines; no background images.
    void drawBackgroundForRect(_KTRect rect, KTList* backImages) override;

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
    // The vertical ruler of the enclosing clip view.
    KTRulerView* getVerticalRulerView();
    QVMelodyNote* getDraggedNote() const { return _draggedNote; }

    // The row grey of the strip's and its ruler's gradient: 0.7 + 0.3 (y/H)^0.2.
    static float gradientGreyAtRow(float y, float height);
    // One line per pixel row of the gradient inside rect, across rect.
    static void drawGradientRows(KTGraphicsContext* context, _KTRect rect, float height);
    // Grey 0.666 at H − 2, black at H − 1, then the staff (or the rhythm
    // line) of a strip or ruler of height H, across rect.
    static void drawStaffLines(KTGraphicsContext* context, _KTRect rect, float height, bool tonal);

private:
    void setPositionToScoreTimeOfNote(QVMelodyNote* note, double offset);
    void scoreTimeDrag(_KTPoint point, int keyFlags);
    bool stepsVertically(_KTPoint point);

    QVHrmvView* _hrmvView = nullptr;
    _KTPoint _lastMousePoint = {0, 0};
    TZDisplayRep* _hitScoreNoteRep = nullptr;
    QVMelodyNote* _draggedNote = nullptr;
};

KTObject* _KTNew_QVScoreNoteView();
