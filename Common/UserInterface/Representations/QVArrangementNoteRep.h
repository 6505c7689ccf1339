// QVArrangementNoteRep: one note in an arrangement track, drawn as its
// amplitude envelope mirrored about a centre line, placed by pitch in the
// track's band (centred when the melody has no detected notes). The shape is
// drawn in four looks (unselected, of a selected melody, selected, and the
// outline the view drags), each cached as a small image once drawn.
//
//     rep->drawOutlineImageAtPoint(point);   // drag feedback of the view
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

#include <vector>

class QVArrangementMelodyRep;

class QVArrangementNoteRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVArrangementNoteRep)
public:
    void initObject() override;
    void releaseObjects() override;
    void invalidate(int aspects, int mode) override;
    void draw(_KTRect rect) override;
    void calcRects() override;
    // The next calcRects drops the envelope and the cached looks.
    void invalidateEnvelope() override;
    bool shouldKnowHitPosition() override { return true; }

    void drawOutlineImageAtPoint(_KTPoint point);
    void drawNoteSelectedImageAtPoint(_KTPoint point);
    void drawUnselectedImageAtPoint(_KTPoint point);
    void drawMelodySelectedImageAtPoint(_KTPoint point);
    _KTRect getMovingRect() const { return _movingRect; }
    void setMovingRect(_KTRect rect) { _movingRect = rect; }

    float getEnvelopeScale() const { return _envelopeScale; }
    const std::vector<float>& getDisplayEnvelope() const { return _displayEnvelope; }
    // Where the unselected look starts in the note colour table.
    static float getUnselectedColorStart();

private:
    QVArrangementMelodyRep* getMelodyRep();
    void releaseCachedLooks();
    void _makeDispEnvelope();
    void _drawRect(_KTRect rect, float colorStart, float colorRange, bool filled);
    void _drawRectAtPoint(_KTRect rect, _KTPoint point, float colorStart, float colorRange, bool filled, KTImage** cacheSlot);

    KTImage* _unselectedImage = nullptr;
    KTImage* _melodySelectedImage = nullptr;
    KTImage* _noteSelectedImage = nullptr;
    KTImage* _outlineImage = nullptr;
    std::vector<float> _displayEnvelope;
    float _envelopeScale = 1;
    _KTRect _movingRect = {0, 0, 0, 0};
    int _height = 1;
    bool _hasTop = false;
    int _top = 0;
};

KTObject* _KTNew_QVArrangementNoteRep();
