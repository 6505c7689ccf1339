// OVScaledFormatter: maps a value linearly from a source range onto a target
// range and lets another number formatter write the result, so that a
// slider's 0..1 can show as -100 % to +100 % or as -1200 to +1200 cents.
//
//     OVScaledFormatter* scaled = KTNewObject<OVScaledFormatter>();
//     scaled->initWithNumberFormatter(cents);                               // retained
//     scaled->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
//     scaled->getStringForFloatValue(0.75f);                                // cents' text for 0.5
//
// Texts cannot be read back: the formatter only serves tool tips and labels.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTFloatRange.h"

class OVScaledFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(OVScaledFormatter)
public:
    // Both ranges (0, 1): the identity.
    void initObject() override;
    void releaseObjects() override;

    // Replaces the formatter that writes the scaled value; nil writes with
    // this formatter's own number settings.
    void initWithNumberFormatter(KTNumberFormatter* formatter);
    KTNumberFormatter* getNumberFormatter() const { return _numberFormatter; }
    void setRanges(KTFloatRange source, KTFloatRange target);
    KTFloatRange getSourceRange() const { return _sourceRange; }
    KTFloatRange getTargetRange() const { return _targetRange; }

    KTString* getStringForFloatValue(float value) override;
    // Raises "KTNotImplementedException".
    float getFloatValueForString(KTString* text) override;

private:
    KTNumberFormatter* _numberFormatter = nullptr;
    KTFloatRange _sourceRange = {0, 1};
    KTFloatRange _targetRange = {0, 1};
};

KTObject* _KTNew_OVScaledFormatter();
