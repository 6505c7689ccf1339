// QVEditorVertiRulerView: the note editor's pitch ruler, 40 pixels wide. It
// shows a piano keyboard whose key heights follow the editor's tone scale,
// labelled with note names and octave numbers; in the editor's scale-snap
// modes it turns into a column of twelve buttons, and a click on one makes
// its note the key of the editor's scale (Shift also toggles minor and
// major).
//
//     KTRef<QVEditorVertiRulerView> ruler = KTRef<QVEditorVertiRulerView>::adopt(KTNewObject<QVEditorVertiRulerView>());
//     clipView->setVerticalRulerView(ruler.get());   // beside a QVEditorView
//
// The keyboard of one octave is drawn once into the tile; only the octave
// numbers, which differ per octave, are drawn on every repaint. Without a
// note editor as document view it draws nothing and ignores clicks.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVHrmvVertiRulerView.h"

class QVEditorView;

class QVEditorVertiRulerView : public QVHrmvVertiRulerView {
    KT_DECLARE_CLASS(QVEditorVertiRulerView)
public:
    // The tiles, then the separator lines.
    void drawRect(_KTRect rect) override;
    // In button mode: the nearest semitone within the octave becomes the key.
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    // 40.
    float getRulerWidth() override;
    // One octave of keys (or buttons), W × octave height.
    void makeBackImage() override;
    // The tiles, then the octave numbers where they meet the rectangle.
    void drawBackgroundForRect(_KTRect rect, KTList* tiles) override;
    bool wantsToTrackMouse() override { return true; }

    // Grey 0.666 at W − 2 and black at W − 1 down the rectangle; none in
    // button mode.
    virtual void drawSeperatorLineInRect(_KTRect rect);

    // The note name of the key (0 to 11) as the tile shows it: in button
    // mode a minor key's base note reads "%sm"; on the keyboard note 0 has
    // three trailing spaces. Nil without a twelve-note scale.
    KTString* getLabelForKey(int k);
    // The band of the octave's lowest key in tile coordinates.
    _KTRect getOctaveLabelRect() const { return _octaveLabelRect; }

protected:
    // The document view when it is a note editor with a tone scale.
    QVEditorView* editor();
    // The system font at 80 × pixels per cent, at most 12.
    void setLabelFont(QVEditorView* view);

    _KTRect _octaveLabelRect = {0, 0, 0, 0};
};

KTObject* _KTNew_QVEditorVertiRulerView();
