// KTEQQFormatter: the tool tip of an EQ section's Q control, whose value is
// log2 of Q: two decimals below Q 10 ("0.03", "8.00"), one above ("11.3").
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"

class KTEQQFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTEQQFormatter)
public:
    KTString* getStringForFloatValue(float value) override;
};

KTObject* _KTNew_KTEQQFormatter();
