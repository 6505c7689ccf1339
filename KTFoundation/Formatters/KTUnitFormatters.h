// Ready-made formatters for the units of the audio and file user interface:
// linear gain factors as decibels, fractions as per cent, byte counts with
// KByte and MByte, frequencies with Hz, kHz and MHz.
//
//     KTDecibelFormatter* db = KTNewObject<KTDecibelFormatter>();
//     db->getStringForFloatValue(0.5f);        // "-6.02 db"; 0 gives "OFF"
//     db->release();
//
// The decibel and per-cent formatters apply the number formatter's limits in
// the shown unit: the limits are converted for each call, never stored.
#pragma once

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTString.h"

class KTDecibelFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(KTDecibelFormatter)
public:
    void initObject() override;
    void releaseObjects() override;
    // Archived as a number formatter: the increment and the prefix are not
    // stored.
    void initWithCoder(KTCoder* coder) override;

    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    // Steps of the decibel increment; "OFF" counts as -144 dB, and below that
    // the value becomes 0.
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    virtual bool canFormatInt() { return false; }
    virtual bool canFormatFloat() { return true; }

    void setDecibelIncrement(float increment) { _decibelIncrement = increment; }
    float getDecibelIncrement() const { return _decibelIncrement; }
    // Put in front of every text, "OFF" included.
    void setPrefix(KTString* prefix) { KTAssign(_prefix, prefix); }
    KTString* getPrefix() const { return _prefix; }

private:
    float _decibelIncrement = 1.0f;
    KTString* _prefix = nullptr;
};

class KTPerCentFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(KTPerCentFormatter)
public:
    void initObject() override;
    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    // One step is one per cent.
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    void setMinFloatValue(float value) override;
    float getMinFloatValue() override;
    void setMaxFloatValue(float value) override;
    float getMaxFloatValue() override;
    virtual bool canFormatInt() { return false; }
    virtual bool canFormatFloat() { return true; }
};

class KTByteFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTByteFormatter)
public:
    // "1999 Byte", "1.95 KByte", "100 MByte".
    KTString* getStringForIntValue(int value) override;
    // Shown, never typed: every text reads as 0.
    int getIntValueForString(KTString* s) override;
    // Numbers only.
    KTString* getStringValueForObjectValue(KTObject* value) override;
    virtual bool canFormatInt() { return true; }
    virtual bool canFormatFloat() { return false; }
};

class KTFrequencyFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(KTFrequencyFormatter)
public:
    void initObject() override;
    // "9.50 Hz", "440 Hz", "44 kHz", "12 MHz"; the number formatter's
    // settings play no part.
    KTString* getStringForFloatValue(float value) override;
    // Shown, never typed: every text reads as 0.
    float getFloatValueForString(KTString* s) override;
};

KTObject* _KTNew_KTDecibelFormatter();
KTObject* _KTNew_KTPerCentFormatter();
KTObject* _KTNew_KTByteFormatter();
KTObject* _KTNew_KTFrequencyFormatter();
