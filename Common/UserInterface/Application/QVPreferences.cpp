// The family's preference singleton and its cached flags.
#include "Common/UserInterface/Application/QVPreferences.h"

KT_IMPLEMENT_CLASS(QVPreferences, KTObject)

namespace {
// Installed on the main thread at start, before the audio thread reads the
// flags through it.
QVPreferences* installedPreferences = nullptr;
} // namespace

QVPreferences* QVPreferences::si()
{
    if (!installedPreferences)
        installedPreferences = KTNewObject<QVPreferences>();
    return installedPreferences;
}

QVPreferences* QVPreferences::setSI(QVPreferences* preferences)
{
    if (!installedPreferences && preferences) {
        preferences->retain();
        installedPreferences = preferences;
    }
    return si();
}
