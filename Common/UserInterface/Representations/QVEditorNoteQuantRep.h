// The note editor's overlays shaped like a note: where quantizing would move
// a note (QVEditorNoteQuantRep, type 9, a shaded box with the envelope
// outline), the scale pitch a note is assigned to under the current pitch
// snap (QVEditorNoteAssignmentRep, type 18, a shaded box one semitone high)
// and the note's formant (QVEditorNoteFormantRep, type 12, a framed 8-pixel
// bar that is hit 4 pixels above and below).
//
//     quantRep->drawAssignmentImageAtPoint(origin);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

#include <vector>

class KTImage;
class QVEditorView;
class QVMelodyNote;
class QVWaveSegment;

// The shaded target box and its envelope outline of the quantize and the
// assignment overlays.
class QVEditorNoteTargetRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteTargetRep)
public:
    void releaseObjects() override;
    // The next calcRects drops the envelope and the pictures.
    void invalidateEnvelope() override;
    // Only the shading switch counts; nothing for silence or noise.
    void _drawImage(KTImage* image, float colourPosition, float colourSpread, char shading, char lineOnly);
    virtual void _makeDispEnvelope() {}
    float getAmplitudeScale() const { return _amplitudeScale; }
    const std::vector<float>& getDisplayEnvelope() const { return _displayEnvelope; }

protected:
    QVMelodyNote* getNote();
    QVEditorView* getEditorView();
    QVWaveSegment* getSegment();
    virtual void releasePictures() {}
    // At the current origin.
    void renderTarget(bool shading);
    // Clipped to the appearance less its last column, over the framework's drawing.
    void drawClipped(_KTRect rect, void (QVEditorNoteTargetRep::*picture)(_KTPoint));

    std::vector<float> _displayEnvelope;
    float _amplitudeScale = 0;
};

class QVEditorNoteQuantRep : public QVEditorNoteTargetRep {
    KT_DECLARE_CLASS(QVEditorNoteQuantRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    // From the time anchor, the source envelope fitted to the quantized width.
    void _makeDispEnvelope() override;
    void drawAssignmentImageAtPoint(_KTPoint point);
    // The note's unfilled selected outline, never cached.
    void drawOutlineImageAtPoint(_KTPoint point);
    float getStretchRatio() const { return _stretchRatio; }
    KTImage* getTargetImage() const { return _targetImage; }

protected:
    void releasePictures() override;

private:
    KTImage* _targetImage = nullptr;
    float _stretchRatio = 1;
};

class QVEditorNoteAssignmentRep : public QVEditorNoteTargetRep {
    KT_DECLARE_CLASS(QVEditorNoteAssignmentRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    void _makeDispEnvelope() override;
    void drawAssignmentImageAtPoint(_KTPoint point);
    // Without shading, empty for silence or noise: what the editor drags.
    void drawOutlineImageAtPoint(_KTPoint point);
    _KTRect getMovingRect() const { return _movingRect; }
    void setMovingRect(_KTRect rect) { _movingRect = rect; }
    KTImage* getAssignmentImage() const { return _assignmentImage; }

protected:
    void releasePictures() override;

private:
    KTImage* _assignmentImage = nullptr;
    KTImage* _outlineImage = nullptr;
    _KTRect _movingRect = {0, 0, 0, 0};
};

class QVEditorNoteFormantRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteFormantRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
};

KTObject* _KTNew_QVEditorNoteTargetRep();
KTObject* _KTNew_QVEditorNoteQuantRep();
KTObject* _KTNew_QVEditorNoteAssignmentRep();
KTObject* _KTNew_QVEditorNoteFormantRep();
