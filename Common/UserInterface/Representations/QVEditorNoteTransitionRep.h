// The note editor's transitions from a note to the next one of its wave
// segment: in pitch (QVEditorNotePitchTransRep, type 14, the integral of the
// segment's note-blend table between the two best pitch positions), formant
// (QVEditorNoteFormTransRep, type 15) and amplitude (QVEditorNoteAmpTransRep,
// type 16, both a raised-cosine blend over the transition time). Only a strip
// of at most 10 pixels around the note boundary can be hit; a transition the
// note does not want collapses to a small box there.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

class QVEditorNotePitchTransRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNotePitchTransRep)
public:
    void initObject() override;
    // Only the redraw aspect, registered.
    void invalidatePitchCurve() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    bool risesToNext() const { return _risesToNext; }

private:
    bool _risesToNext = false;
};

class QVEditorNoteFormTransRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteFormTransRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    bool risesToNext() const { return _risesToNext; }

private:
    bool _risesToNext = false;
};

class QVEditorNoteAmpTransRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteAmpTransRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    bool risesToNext() const { return _risesToNext; }

private:
    bool _risesToNext = false;
};

KTObject* _KTNew_QVEditorNotePitchTransRep();
KTObject* _KTNew_QVEditorNoteFormTransRep();
KTObject* _KTNew_QVEditorNoteAmpTransRep();
