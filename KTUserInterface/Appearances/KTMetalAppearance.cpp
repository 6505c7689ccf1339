// KTMetalAppearance: the titles of the theme; everything else is the simple appearance's.
#include "KTUserInterface/Appearances/KTMetalAppearance.h"

#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTMetalAppearance, KTAppearance)

KTString* KTMetalAppearance::getTitle() { return KTSTR("Metal"); }
KTString* KTMetalAppearance::getIdentifier() { return KTSTR("MetalAppearance"); }
