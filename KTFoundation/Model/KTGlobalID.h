// KTGlobalID: the value that names an object independently of where it is
// loaded; KTObject::getGlobalID answers it (nil for objects without one).
// Global identifiers are compared with isEqualTo, by identity here.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTGlobalID : public KTObject {
    KT_DECLARE_CLASS(KTGlobalID)
};

KTObject* _KTNew_KTGlobalID();
