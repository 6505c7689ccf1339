// KTFont: the class and its registration.
#include "KTUserInterface/Text/KTFont.h"

KT_IMPLEMENT_CLASS(KTFont, KTObject)
