// QVEditorNoteRep: a note in the note editor (type 8), drawn as a blob that
// spans the note's time, centred on its pitch, whose thickness follows the
// note's amplitude envelope; with the melody selected and the editor asking
// for it, the note's detected pitch curve is drawn over it. The blob has four
// cached pictures (unselected, of a selected melody, selected, and the
// outline the editor drags) and a pale one that is never cached.
//
//     rep->setMovingRect(rect);                 // while the editor drags it
//     rep->drawScaledOutlineImageAtPoint(point);
//
// QVEditorRhythmNoteRep (type 11) shows a group of notes with the same blob;
// its envelope picture (_drawImage) marks where each inner note starts.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

#include <functional>
#include <vector>

class KTDrawPath;
class KTImage;
class QVEditorMelodyRep;
class QVEditorView;
class QVNote;
class QVWaveSegment;

// What the note editor's overlays share with its blobs.
namespace QVEditorNoteDrawing {
// Horizontal positions round half away from zero, vertical ones half up:
// the two differ below zero, and each is used where the grid expects it.
int roundX(double value);
int roundY(double value);
// n columns from t0, column i averaging the envelope up to t0 + (i + 1) step
// from where column i - 1 ended; edited asks for the envelope with the
// output gain applied.
void sampleEnvelope(std::vector<float>& out, QVWaveSegment* segment, double t0, double step, int n, bool edited, float factor);
// A cached picture is drawn at the point; else a representation small enough
// to cache renders into a new transparent image of the size that becomes the
// cache; else it renders directly with the context moved to the point.
void drawPicture(TZDisplayRep* rep, _KTSize size, _KTPoint point, KTImage** cache, const std::function<void()>& render);
} // namespace QVEditorNoteDrawing

class QVEditorNoteRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteRep)
public:
    void initObject() override;
    void releaseObjects() override;
    bool shouldKnowHitPosition() override { return true; }
    _KTRect getNewBackgroundRect() override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    // Only the redraw aspect: the blob keeps its shape.
    void invalidatePitchCurve() override;
    // The next calcRects drops the envelope and the pictures.
    void invalidateEnvelope() override;
    // The blob's envelope into the image, colours from the appearance's note
    // colour table at the position (and spread over it for the glow layers).
    virtual void _drawImage(KTImage* image, float colourPosition, float colourSpread, char glow, char lineOnly);

    _KTRect getMovingRect() const { return _movingRect; }
    void setMovingRect(_KTRect rect) { _movingRect = rect; }
    void drawOutlineImageAtPoint(_KTPoint point);
    // Stretched to the moving rectangle's size; never cached.
    void drawScaledOutlineImageAtPoint(_KTPoint point);
    void drawNoteSelectedImageAtPoint(_KTPoint point);
    void drawMelodySelectedImageAtPoint(_KTPoint point);
    void drawPaleImageAtPoint(_KTPoint point);
    void drawUnselectedImageAtPoint(_KTPoint point);

    float getAmplitudeScale() const { return _amplitudeScale; }
    // Half heights in pixels, one per column; empty until first needed.
    const std::vector<float>& getDisplayEnvelope() const { return _displayEnvelope; }
    void makeDisplayEnvelopeIfNeeded();
    bool isPitchCurveValid() const { return _pitchCurveValid; }
    KTDrawPath* getPitchCurvePath() const { return _pitchCurvePath; }
    // x and width of the blob; top and height relative to anchor.y.
    _KTRect getPitchCurveBounds() const { return _pitchCurveBounds; }
    KTImage* getCachedImageOfKind(int kind) const;
    // A diagnostic, not part of the normal drawing: the segment's first test
    // table over the note's columns, as a green line about the middle of the
    // visible area.
    void _drawParameterCurve();

protected:
    QVNote* getNote();
    QVEditorMelodyRep* getMelodyRep();
    QVEditorView* getEditorView();
    QVWaveSegment* getSegment();
    // Melody time of the note's start, in its segment.
    double noteStartTime();
    void releasePictures();
    void _makeDispEnvelope();
    void _makePitchCurve();
    void _drawPitchCurve();
    // The appearance rectangle united with the pitch curve's, 3 px more above and below.
    _KTRect rectWithPitchCurve();
    bool showsPitchCurve();
    // The picture of the selection kind, from its cache when there is one.
    void drawPicture(_KTPoint point, int kind, bool filled, KTImage** cache);
    // Draws the picture at the current origin.
    virtual void renderPicture(int kind, bool filled);
    // The glow layers and the outline of _drawImage.
    void drawEnvelopeShape(float colourPosition, float colourSpread, bool glow);
    void commitNoteDrawing();

    KTImage* _unselectedImage = nullptr;
    KTImage* _melodySelectedImage = nullptr;
    KTImage* _noteSelectedImage = nullptr;
    KTImage* _outlineImage = nullptr;
    _KTRect _movingRect = {0, 0, 0, 0};
    _KTRect _pitchCurveBounds = {0, 0, 0, 0};
    std::vector<float> _displayEnvelope;
    float _amplitudeScale = 0;
    KTDrawPath* _pitchCurvePath = nullptr;
    bool _pitchCurveValid = false;
};

class QVEditorRhythmNoteRep : public QVEditorNoteRep {
    KT_DECLARE_CLASS(QVEditorRhythmNoteRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    // The lineOnly flag is ignored; a line where each inner note starts.
    // The blob itself is drawn as a note's is, by the appearance.
    void _drawImage(KTImage* image, float colourPosition, float colourSpread, char glow, char lineOnly) override;
};

KTObject* _KTNew_QVEditorNoteRep();
KTObject* _KTNew_QVEditorRhythmNoteRep();
