// The note editor's separation lines, each a 7-pixel strip that the
// separation tools drag: between two notes (QVEditorNoteSeparatorRep, type
// 13, spanning both pitches), at a rhythm note's time anchor
// (QVEditorRhythmNoteSepaRep, type 17), and the flags at a wave segment's
// start and end (QVEditorSegmStartSepaRep, type 21, QVEditorSegmEndSepaRep,
// type 22) that point into the segment.
//
//     separator->setMovingRect(rect);      // while the view drags it
//     separator->drawMovingLine(rect);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

class QVEditorView;
class QVNote;
class QVWaveSegment;

class QVEditorNoteSeparatorRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteSeparatorRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    _KTRect getMovingRect() const { return _movingRect; }
    void setMovingRect(_KTRect rect) { _movingRect = rect; }
    // A red line through the strip's middle column.
    void drawMovingLine(_KTRect rect);

protected:
    QVNote* getNote();
    QVEditorView* getEditorView();
    // The 7-pixel strip at x (before rounding) over 200 cents each side of
    // the pitch.
    void setStrip(double x, float cents);
    // The line through the strip's middle column.
    void strokeMiddleLine(float r, float g, float b);

    _KTRect _movingRect = {0, 0, 0, 0};
};

class QVEditorRhythmNoteSepaRep : public QVEditorNoteSeparatorRep {
    KT_DECLARE_CLASS(QVEditorRhythmNoteSepaRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
};

class QVEditorSegmStartSepaRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorSegmStartSepaRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
};

class QVEditorSegmEndSepaRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorSegmEndSepaRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
};

KTObject* _KTNew_QVEditorNoteSeparatorRep();
KTObject* _KTNew_QVEditorRhythmNoteSepaRep();
KTObject* _KTNew_QVEditorSegmStartSepaRep();
KTObject* _KTNew_QVEditorSegmEndSepaRep();
