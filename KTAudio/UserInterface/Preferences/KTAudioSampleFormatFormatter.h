// KTAudioSampleFormatFormatter: shows sample-format codes as their localised
// titles ("16 bit linear PCM" for 64) and reads a title back by the numbers
// and words it contains: "8" gives 67, "16" 64, "24" 65, "32" with "linear"
// 66, "32" with "float" 68; any other text 9999, which is no format.
//
//     KTRef<KTAudioSampleFormatFormatter> f = KTRef<KTAudioSampleFormatFormatter>::adopt(KTNewObject<KTAudioSampleFormatFormatter>());
//     popUpRow->setFormatter(f.get());
//
// Threads: main thread only (titles are localised).
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"

class KTAudioSampleFormatFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTAudioSampleFormatFormatter)
public:
    // The code that stands for texts the formatter cannot read.
    static constexpr int kUnknownSampleFormat = 9999;

    KTString* getStringForIntValue(int value) override;
    // Truncated to an integer code.
    KTString* getStringForFloatValue(float value) override;
    int getIntValueForString(KTString* s) override;
    float getFloatValueForString(KTString* s) override;
    // A number's title; anything else the empty string.
    KTString* getStringValueForObjectValue(KTObject* value) override;
    // An integer number of getIntValueForString.
    KTObject* getObjectValueForStringValue(KTString* s) override;
};

KTObject* _KTNew_KTAudioSampleFormatFormatter();
