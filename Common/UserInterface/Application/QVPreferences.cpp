// The family's preference singleton and its cached flags.
#include "Common/UserInterface/Application/QVPreferences.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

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

void QVPreferences::setupUserActions()
{
    struct UserAction {
        const char* name;
        const char* title;
        const char* shortcut; // none: no default
    };
    static constexpr UserAction tools[] = {
        {"QVSetSelectToolAction", "Select Main Tool", "F1"},
        {"QVSetEditPitchToolAction", "Select Pitch Tool", "F2"},
        {"QVSetPitchAlignToolAction", "Select Pitch Modulation Tool", nullptr},
        {"QVSetPitchWideAlignToolAction", "Select Pitch Drift Tool", nullptr},
        {"QVSetEditFormantToolAction", "Select Formant Tool", "F3"},
        {"QVSetEditAmplitudeToolAction", "Select Amplitude Tool", "F4"},
        {"QVSetEditTimeToolAction", "Select Time Tool", "F5"},
        {"QVSetEditTimeHandleToolAction", "Select Time Handle Tool", nullptr},
        {"QVSetNoteSeparationToolAction", "Select Note Separation Tool", "F6"},
        {"QVSetSegmentSeparationToolAction", "Select Segment Separation Tool", nullptr},
        {"QVTogglePreviousToolAction", "Select Previous Tool", "<"},
    };
    KTActionPool* pool = KTActionPool::getActionPool();
    pool->registerActionGroup(KTSTR("QVToolsActionGroup"), KTSTR("Tools Commands"), nullptr);
    for (const UserAction& action : tools)
        pool->registerAction(KTString::createWithCString(action.name), KTString::createWithCString(action.title),
            action.shortcut ? KTString::createWithCString(action.shortcut) : nullptr);
    KTShortCutHandler::defaultShortCutHandler()->takeDefaultKeysFromActionPool(pool);
}

void QVPreferences::setupDefaults() {}

void QVPreferences::installPreferenceControllers() {}
