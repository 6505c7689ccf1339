// KTFormatter: the protocol by which text fields, table cells, attributes and
// sort orderings turn values into the text the user sees and typed text back
// into values. Every operation has a neutral default, so a formatter answers
// only what it knows.
//
//     KTFormatter* f = KTFormatter::createWithPropertyList(plist);  // {"class": "KTNumberFormatter", "precision": 2}
//     KTString* shown = f->getStringForFloatValue(0.5f);             // "0.50"
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTFormatter : public KTObject {
    KT_DECLARE_CLASS(KTFormatter)
public:
    // A formatter of the class named under "class", with every attribute of
    // that class that the dictionary holds set by key-value coding. Nil, after
    // a log line, when the class is missing, unregistered or no formatter.
    static KTFormatter* createWithPropertyList(KTDictionary* plist);

    virtual KTString* getStringForIntValue(int value);
    virtual int getIntValueForString(KTString* s);
    virtual KTString* getStringForFloatValue(float value);
    virtual float getFloatValueForString(KTString* s);
    // The typed text in display form; the default keeps it unchanged.
    virtual KTString* getStringForStringValue(KTString* s);
    virtual KTString* getStringValueForObjectValue(KTObject* value);
    virtual KTObject* getObjectValueForStringValue(KTString* s);
    // The text after steps of the drag-to-change and arrow-key increment;
    // nil when the formatter has none, and the field keeps its text.
    virtual KTString* getIncrementedValueForString(KTString* s, int steps);
    // Seconds between repeated increments.
    virtual double getIncrementTimeInterval();
    virtual bool stringIsValid(KTString* s);
    virtual bool charIsValid(char c);
    // False makes a text field show its invalid indicator with errorInfo.
    virtual bool validateString(KTString* s, KTDictionary** errorInfo);
};

KTObject* _KTNew_KTFormatter();
