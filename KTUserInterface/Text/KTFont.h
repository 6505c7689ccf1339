// KTFont: a font of the user interface. So far only its identity is used: the
// graphics context's state records hold the current font and compare fonts by
// object, and text drawing picks it up from there.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTFont : public KTObject {
    KT_DECLARE_CLASS(KTFont)
};

KTObject* _KTNew_KTFont();
