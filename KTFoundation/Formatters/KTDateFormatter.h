// KTDateFormatter: shows dates in one calendar format and reads typed dates
// back, trying the display format first and then shorter input formats, so a
// user may type only a day ("24"), a day and month ("24.12.") or a relative
// day ("+1").
//
//     KTDateFormatter* f = KTDateFormatter::createWithFormat(KTSTR("%d.%m.%Y %H:%M:%S"));
//     f->getStringForStringValue(KTSTR("5.3.2007 14:07:09"));   // "05.03.2007 14:07:09"
//
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"

class KTDateFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTDateFormatter)
public:
    void releaseObjects() override;

    static KTDateFormatter* createWithFormat(KTString* format);

    // Nil gives ""; a date its text in the display format ("" while no format
    // is set); a string itself; anything else nil.
    KTString* getStringValueForObjectValue(KTObject* value) override;
    // The first date that the display format or an input format accepts.
    KTObject* getObjectValueForStringValue(KTString* s) override;
    // The typed text in display form; "" for text no format accepts.
    KTString* getStringForStringValue(KTString* s) override;

    virtual void setDateFormat(KTString* format);
    virtual KTString* getDateFormat();
    virtual KTObject* getObjectValueForStringValueAndFormats(KTString* s, KTList* formats);
    // The user locale's "DateInputFormats", else "%D", "%d.%m.", "%d.%m",
    // "%d.", "%d".
    virtual KTList* getInputFormats();

    // The conversions that belong to the date and to the time of day.
    static KTList* getDateFormats();
    static KTList* getTimeFormats();
    static bool formatContainsDateFormats(KTString* format);
    static bool formatContainsTimeFormats(KTString* format);

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _dateFormat = nullptr;
};

KTObject* _KTNew_KTDateFormatter();
