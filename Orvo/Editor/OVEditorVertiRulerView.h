// OVEditorVertiRulerView: the pitch ruler left of the instrument's note
// editor (28 pixels wide). It shows the note names of the editor's scale on
// a tile one octave high, drawn once, and a click selects every note of the
// clicked semitone.
//
//     scrollView->setVerticalRulerView(ruler);       // beside an OVEditorView
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVEditorVertiRulerView.h"

class KTFont;
class KTImage;

class OVEditorVertiRulerView : public QVEditorVertiRulerView {
    KT_DECLARE_CLASS(OVEditorVertiRulerView)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    float getRulerWidth() override { return 28; }
    // The plain tiled background, without the family's octave numbers. A
    // label that an edge of the visible part cuts is drawn whole, moved in to
    // that edge, when it then keeps a blank row to the next label; else
    // that lane shows no label. The labels of lanes in view stay centred on
    // them. (The ruler's clip view draws no background, so a scroll draws
    // the whole visible part again rather than moving its pixels.)
    void drawBackgroundForRect(_KTRect rect, KTList* tiles) override;
    // One octave of note names.
    void makeBackImage() override;
    void drawSeperatorLineInRect(_KTRect rect) override;
    // Selects the notes of the nearest semitone; an empty row clears the selection.
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // The band of the scale's step 0 in the tile.
    _KTRect getBaseStepRect() const { return _octaveLabelRect; }
    // The labels' font for lanes of that height: the appearance's user font,
    // made smaller when it is taller.
    static KTFont* getLabelFont(float laneHeight);
    // Where a label of that text size stands in the lane from top to bottom
    // of a tile that high: centred in the lane (from x 1, the width plus one
    // and one pixel taller), 5 pixels to the right, and inside the tile; it is
    // drawn there whole.
    static _KTRect getLabelRect(_KTSize text, float top, float bottom, float width, float tileHeight);

private:
    // Blank rows kept between a label moved in to an edge and the next one.
    static constexpr float kEdgeLabelGap = 1;

    struct EdgeLabel {
        bool isCut = false;
        bool isShown = false;
        int step = 0;
        // Its ink where the tile puts it, and the top of its ink moved in
        // (ruler coordinates).
        float inkTop = 0, inkBottom = 0, shownTop = 0;
    };
    // The rows that each label's ink takes in the tile.
    void measureLabelInk(KTImage* tile);
    // The ruler y of the top of the tile repetition that holds y.
    float getTileTopAtOrAbove(float y);
    // The label of the lane at the top or bottom edge of the visible part.
    EdgeLabel getEdgeLabel(_KTRect visible, bool atTop);

    // The tile's step boundaries as makeBackImage computes them (step k from
    // _stepY[k + 1] down to _stepY[k]), and the rows of each step's label
    // ink, the bottom one excluded (none when both are equal).
    float _stepY[13] = {};
    float _labelInkTop[12] = {};
    float _labelInkBottom[12] = {};
};

KTObject* _KTNew_OVEditorVertiRulerView();
