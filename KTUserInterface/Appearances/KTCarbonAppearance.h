// KTCarbonAppearance ("Aqua", identifier "CarbonAppearance"): the default appearance, the one that stands
// for the platform's own theme. Until its native drawing is built it draws as
// the simple appearance.
//
//     KTAppearance* theme = KTAppearance::getAppearanceWithIdentifier(KTSTR("CarbonAppearance"));
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Appearances/KTAppearance.h"

class KTCarbonAppearance : public KTAppearance {
    KT_DECLARE_CLASS(KTCarbonAppearance)
public:
    KTString* getTitle() override;
    KTString* getIdentifier() override;
};

KTObject* _KTNew_KTCarbonAppearance();
