// The family's preference singleton and its cached flags.
#include "Common/UserInterface/Application/QVPreferences.h"

KT_IMPLEMENT_CLASS(QVPreferences, KTObject)

QVPreferences* QVPreferences::si()
{
    static QVPreferences* preferences = KTNewObject<QVPreferences>();
    return preferences;
}
