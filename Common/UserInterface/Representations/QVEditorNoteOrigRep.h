// QVEditorNoteOrigRep: where a note would lie under the definition editor's
// saved time map (type 10). The note's start and end are taken to quanta of
// the saved map and back to times of the current one, and the blob is drawn
// over that span with the source envelope stretched onto it. Only a
// QVDefEditorView has the two maps; in any other view it keeps its rectangles.
//
//     rep->drawSelectedImageAtPoint(origin);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

#include <vector>

class KTImage;
class QVDefEditorView;
class QVMelodyNote;
class QVWaveSegment;

class QVEditorNoteOrigRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteOrigRep)
public:
    void initObject() override;
    void releaseObjects() override;
    bool shouldKnowHitPosition() override { return false; }
    void draw(_KTRect rect) override;
    void calcRects() override;
    // The next calcRects drops the envelope and the pictures.
    void invalidateEnvelope() override;

    void drawSelectedImageAtPoint(_KTPoint point);
    // Empty for silence or noise.
    void drawUnselectedImageAtPoint(_KTPoint point);

    float getStretchRatio() const { return _stretchRatio; }
    float getAmplitudeScale() const { return _amplitudeScale; }
    const std::vector<float>& getDisplayEnvelope() const { return _displayEnvelope; }
    KTImage* getSelectedImage() const { return _selectedImage; }
    KTImage* getUnselectedImage() const { return _unselectedImage; }

private:
    QVMelodyNote* getNote();
    QVDefEditorView* getDefinitionView();
    QVWaveSegment* getSegment();
    void releasePictures();
    void makeDisplayEnvelope();
    void drawPicture(_KTPoint point, int kind, KTImage** cache);

    KTImage* _selectedImage = nullptr;
    KTImage* _unselectedImage = nullptr;
    std::vector<float> _displayEnvelope;
    float _amplitudeScale = 0;
    float _stretchRatio = 1;
};

KTObject* _KTNew_QVEditorNoteOrigRep();
