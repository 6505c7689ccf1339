// QVFormantMappingView: the curve editor of the formant mapping window. It
// draws a Bezier curve that maps input to output pitch on octave axes (70
// pixels per octave from octave 4, in cents internally) with its handles,
// lets the user drag the curve's points and, when its window is wide
// enough, draws the 512-bin table the curve gives beside it.
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Curves/TZBezierSegment.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class QVFormantMappingController;
class TZBezierCurve;

class QVFormantMappingView : public KTView {
    KT_DECLARE_CLASS(QVFormantMappingView)
public:
    static constexpr float kPixelsPerOctave = 70;
    static constexpr float kLowestOctave = 4.0f;
    static constexpr float kHighestOctave = 11.5f;

    // Cents from 8.1757989 Hz, and back.
    static double centsForHertz(double hertz);
    static double hertzForCents(double cents);

    void releaseObjects() override;

    // The default curve: 130.8 Hz to 2500 Hz bent through handles at 1000 and
    // 1500 Hz, then straight to 10000 Hz and on to 22100 Hz, all on the identity.
    void initBezierCurve();
    // The default origin and curve again.
    void reset();
    // Writes the curve into the controller's table from the first bin above
    // 130.8 Hz on; the bins below keep their values.
    void calcHertzValuesFromOctaveBezierCurve();
    // The curve, made on first use.
    TZBezierCurve* getBezierCurve();
    QVFormantMappingController* getCtrl();

    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    void drawRect(_KTRect rect) override;

    // A point of the view in cents of the curve's plane.
    _KTPoint centsForViewPoint(_KTPoint point) const;
    // The curve point being dragged (0 start, 1 start control, 2 end control,
    // 3 end) and its segment; none between drags.
    TZBezierSegment* getHitSegment() const { return _hitSegment; }
    int getHitPointIndex() const { return _hitPointIndex; }

private:
    _KTPoint _defaultOrigin = {50, 550};
    _KTPoint _origin = {50, 550};
    float _lowestOctave = kLowestOctave;
    float _pixelsPerOctave = kPixelsPerOctave;
    TZBezierCurve* _curve = nullptr;
    TZBezierSegment* _hitSegment = nullptr;
    int _hitPointIndex = 0;
};

KTObject* _KTNew_QVFormantMappingView();
