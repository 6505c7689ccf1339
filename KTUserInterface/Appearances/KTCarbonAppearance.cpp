// KTCarbonAppearance: the titles of the theme; everything else is the simple appearance's.
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"

#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTCarbonAppearance, KTAppearance)

KTString* KTCarbonAppearance::getTitle() { return KTSTR("Aqua"); }
KTString* KTCarbonAppearance::getIdentifier() { return KTSTR("CarbonAppearance"); }
