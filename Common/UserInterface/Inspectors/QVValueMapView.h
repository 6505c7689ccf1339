// QVValueMapView: a small control that shows and edits a transfer curve from
// an input 0 … 1 to an output 0 … 1, output(x) = low + (high − low) × x^power.
// The area under the curve is grey; dragging near the top line moves the
// high limit, near the bottom line the low limit, and anywhere between bends
// the curve (1.03 per pixel). The MIDI-send pane uses two of them (velocity
// and envelope maps); the melody applies the same formula to its MIDI events.
// The action goes out while dragging when the control sends continuously,
// else once at release; the receiver reads the three getters.
//
//     map->setLowLimit(0.2f); map->setHighLimit(0.8f); map->setCurvePow(2);
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Controls/KTControl.h"

class QVValueMapView : public KTControl {
    KT_DECLARE_CLASS(QVValueMapView)
public:
    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;

    // Stored as given; mouse editing keeps 0 ≤ low ≤ high ≤ 1.
    void setLowLimit(float value);
    void setHighLimit(float value);
    void setCurvePow(float value);
    float getLowLimit() const { return float(_lowLimit); }
    float getHighLimit() const { return float(_highLimit); }
    float getCurvePow() const { return float(_curvePow); }

    // The output for an input in 0 … 1.
    float mapValue(float input) const;

private:
    double _lowLimit = 0;
    double _highLimit = 1;
    double _curvePow = 1;
    bool _draggingHighLimit = false;
    bool _draggingLowLimit = false;
};

KTObject* _KTNew_QVValueMapView();
