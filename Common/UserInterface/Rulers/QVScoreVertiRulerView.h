// QVScoreVertiRulerView: the narrow ruler at the left of the score strip
// (QVScoreNoteView), 40 pixels wide, that draws the head of the staff: the
// strip's grey gradient, the staff or rhythm line, the clef and the key
// signature of the arrangement's tone scale. Keys with three or more
// accidentals push the clef left, 4 pixels per accidental from the third on.
//
//     KTRef<QVScoreVertiRulerView> ruler = KTRef<QVScoreVertiRulerView>::adopt(KTNewObject<QVScoreVertiRulerView>());
//     stripClipView->setVerticalRulerView(ruler.get());
//
// All rulers of this class share one gradient image, made at the first
// drawing in that ruler's size and kept until the task exits.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTRulerView.h"

class QVScoreVertiRulerView : public KTRulerView {
    KT_DECLARE_CLASS(QVScoreVertiRulerView)
public:
    QVScoreVertiRulerView();
    // 40.
    float getRulerWidth() override;
    // Nothing without the strip as document view.
    void drawRect(_KTRect rect) override;

    // The key signature shown: sharps positive, flats negative; 0 without an
    // arrangement or tonal meaning.
    int getShownKeySignature();
    // The clef's x for a key signature.
    static float clefXForKeySignature(int keySignature);
};

// The task clean-up handler that releases the shared gradient image.
void QVScoreVertiRulerViewCleanUpHandler(void*);

KTObject* _KTNew_QVScoreVertiRulerView();
