// KTEQFreqFormatter: the tool tip of an EQ section's frequency control. The
// control's value is a logarithmic frequency; the tip shows the frequency the
// equaliser has when the tip is shown ("1000 Hz"), so nothing has to update
// it on every change. Without an equaliser the tip is empty.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"

class KTParametricEqualizer;

class KTEQFreqFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTEQFreqFormatter)
public:
    // Not retained: the section that owns this formatter retains the
    // equaliser and points the formatter away before letting it go.
    void setEqualizer(KTParametricEqualizer* equalizer) { _equalizer = equalizer; }
    KTParametricEqualizer* getEqualizer() const { return _equalizer; }
    // The value is ignored: the equaliser's own frequency is shown.
    KTString* getStringForFloatValue(float value) override;

private:
    KTParametricEqualizer* _equalizer = nullptr;
};

KTObject* _KTNew_KTEQFreqFormatter();
