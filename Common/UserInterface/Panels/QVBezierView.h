// QVBezierView and its two rulers: a developer view of how each wave segment
// of a melody maps melody (external) time onto the time of its recording.
// Both axes share one scale, half the view's height in pixels per second,
// with y growing downward from time 0 at the bottom. The view draws each
// note's Bezier time curve with its handles and the sampled mapping the
// renderer uses; the horizontal ruler draws the notes' unedited envelopes
// along melody time, the vertical one along source time.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTView.h"

class QVMelody;

class QVBezierView : public KTView {
    KT_DECLARE_CLASS(QVBezierView)
public:
    // Not retained: the one who hands it over keeps it.
    void setMelody(QVMelody* melody);
    QVMelody* getMelody() const { return _melody; }
    // The rulers of the enclosing scroll view; nil outside one.
    KTRulerView* getHorizontalRulerView();
    KTRulerView* getVerticalRulerView();

    void drawRect(_KTRect rect) override;
    // The view always scales in both directions.
    void _doZoom(float xFactor, float yFactor, int direction);
    void zoomInVertically() override;
    void zoomOutVertically() override;
    void zoomInHorizontally() override;
    void zoomOutHorizontally() override;

private:
    void invalidateAll();

    QVMelody* _melody = nullptr;
};

// Envelopes along melody time.
class QVBezierHorizRulerView : public KTRulerView {
    KT_DECLARE_CLASS(QVBezierHorizRulerView)
public:
    void drawRect(_KTRect rect) override;
    float getRulerWidth() override { return 60; }
};

// Envelopes along source time.
class QVBezierVertiRulerView : public KTRulerView {
    KT_DECLARE_CLASS(QVBezierVertiRulerView)
public:
    void drawRect(_KTRect rect) override;
    float getRulerWidth() override { return 60; }
};

KTObject* _KTNew_QVBezierView();
KTObject* _KTNew_QVBezierHorizRulerView();
KTObject* _KTNew_QVBezierVertiRulerView();
