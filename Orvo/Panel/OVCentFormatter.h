// OVCentFormatter: shows a value in octaves as whole cents with a sign and
// the localised unit, for the tool tips of a key's pitch and formant.
//
//     OVCentFormatter* cents = KTNewObject<OVCentFormatter>();
//     cents->getStringForFloatValue(0.5f);                  // "+600 cent"
//     cents->getFloatValueForString(KTSTR("600"));          // 0.5
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Formatters/KTNumberFormatter.h"

class OVCentFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(OVCentFormatter)
public:
    // Positive prefix "+", whole cents, the unit "cent" of the table "CentFormatter".
    void initObject() override;
    KTString* getStringForFloatValue(float octaves) override;
    float getFloatValueForString(KTString* text) override;
};

KTObject* _KTNew_OVCentFormatter();
