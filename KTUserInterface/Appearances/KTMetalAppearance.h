// KTMetalAppearance ("Metal", identifier "MetalAppearance"): a built-in theme drawn by the framework itself.
// Until its brushed-metal look is built it draws as the simple appearance.
//
//     KTAppearance* theme = KTAppearance::getAppearanceWithIdentifier(KTSTR("MetalAppearance"));
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Appearances/KTAppearance.h"

class KTMetalAppearance : public KTAppearance {
    KT_DECLARE_CLASS(KTMetalAppearance)
public:
    KTString* getTitle() override;
    KTString* getIdentifier() override;
};

KTObject* _KTNew_KTMetalAppearance();
