// OVDecibelFormatter: shows a fader position (the volume slider's value) as
// the decibels of its gain factor, in "dB", and reads decibels back as a
// position. A positive prefix is put before gains above 0 dB only.
//
//     OVDecibelFormatter* db = KTNewObject<OVDecibelFormatter>();
//     db->getStringForFloatValue(KTAudioFaderForFactor(1.0f));   // the text of 0 dB
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Formatters/KTUnitFormatters.h"

class OVDecibelFormatter : public KTDecibelFormatter {
    KT_DECLARE_CLASS(OVDecibelFormatter)
public:
    // The unit "dB".
    void initObject() override;
    KTString* getStringForFloatValue(float faderPosition) override;
    float getFloatValueForString(KTString* text) override;
};

KTObject* _KTNew_OVDecibelFormatter();
