// OVEditorNoteRep: a note in the instrument's note editor (type 27): a tube
// one semitone high over the note's time range, centred on its assigned
// pitch, with the note's amplitude envelope drawn symmetrically about its
// displayed pitch. The appearance draws it in four levels; the editor moves
// the feedback rectangle during drags.
//
//     rep->setMovingRect(rect);           // while the editor drags the note
//     rep->getAppearanceRect();           // the tube
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

#include <vector>

class OVEditorView;
class QVMelodyNote;
class QVWaveSegment;

class OVEditorNoteRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(OVEditorNoteRep)
public:
    void initObject() override;
    void releaseObjects() override;
    // The editor reads the relative hit position for the side of a stretch.
    bool shouldKnowHitPosition() override { return true; }
    // Tube, envelope and background rectangles; a note without a wave
    // segment keeps the ones it has.
    void calcRects() override;
    _KTRect getNewBackgroundRect() override;
    void draw(_KTRect rect) override;
    void invalidateEnvelope() override;

    _KTRect getMovingRect() const { return _movingRect; }
    void setMovingRect(_KTRect rect) { _movingRect = rect; }
    void drawOutlineImageAtPoint(_KTPoint point);
    void drawScaledOutlineImageAtPoint(_KTPoint point);

    _KTRect getEnvelopeRect() const { return _envelopeRect; }
    float getEnvelopeScale() const { return _envelopeScale; }
    // One half-height per pixel column; empty until drawn.
    const std::vector<float>& getEnvelopeValues() const { return _envelopeValues; }
    QVMelodyNote* getNote();

protected:
    // The envelope from t0 to t1 in display time; continues carries on the
    // scan of the previous column. Tests count the calls here.
    virtual float readEnvelope(QVWaveSegment* segment, double t0, double t1, bool continues, bool withEdits);
    // One value per column of the tube's width.
    void _makeDispEnvelope();

private:
    OVEditorView* getEditor();
    // The notes that stand for this tube: first, last, the pitch note and
    // every member for the amplitude.
    void involvedNotes(QVMelodyNote** first, QVMelodyNote** last, QVMelodyNote** pitch, KTList** members);

    _KTRect _movingRect = {0, 0, 0, 0};
    _KTRect _envelopeRect = {0, 0, 0, 0};
    std::vector<float> _envelopeValues;
    float _envelopeScale = 0;
};

KTObject* _KTNew_OVEditorNoteRep();
