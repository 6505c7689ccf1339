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

class OVEditorVertiRulerView : public QVEditorVertiRulerView {
    KT_DECLARE_CLASS(OVEditorVertiRulerView)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    float getRulerWidth() override { return 28; }
    // The plain tiled background, without the family's octave numbers.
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
};

KTObject* _KTNew_OVEditorVertiRulerView();
