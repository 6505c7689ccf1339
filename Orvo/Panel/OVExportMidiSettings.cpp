// The MIDI export's settings and their preference keys.
#include "Orvo/Panel/OVExportMidiSettings.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(OVExportMidiSettings, KTObject, OVExportMidiSettings::setUpClassDescription)

namespace {
// These names are the stored form and differ from the keys the setters announce. Under a changed
// name the value stored before would no longer be found, and the member would keep its default.
constexpr const char* kQuantizedPreference = "midiExportQuantized";
constexpr const char* kPitchBendPreference = "midiExportPitchBend";
constexpr const char* kPitchBendRangePreference = "midiExportPitchBendRange";
} // namespace

void OVExportMidiSettings::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, OVExportMidiSettings, _quantized);
    KT_ATTRIBUTE_MEMBER(d, OVExportMidiSettings, _usePitchBend);
    KT_ATTRIBUTE_MEMBER(d, OVExportMidiSettings, _pitchBendRange);
}

void OVExportMidiSettings::setQuantized(bool flag)
{
    // Announced before the assignment, so an observer that reads the member during the call still
    // gets the old value; the new one is passed by address. The type letter has to fit the
    // variable pointed to: "b" for the bools, "i" for the 32-bit range.
    willSetScalarForKey(&flag, "b", KTSTR("quantized"));
    _quantized = flag;
}

void OVExportMidiSettings::setUsePitchBend(bool flag)
{
    willSetScalarForKey(&flag, "b", KTSTR("usePitchBend"));
    _usePitchBend = flag;
}

void OVExportMidiSettings::setPitchBendRange(int32_t semitones)
{
    willSetScalarForKey(&semitones, "i", KTSTR("pitchBendRange"));
    _pitchBendRange = semitones;
}

void OVExportMidiSettings::initFromPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    // Presence is tested first so that a key never stored leaves its member alone: the pitch bend
    // range then stays at 2. Going through the setters announces each value that is loaded.
    if (preferences->getObjectForKey(KTSTR(kQuantizedPreference)))
        setQuantized(preferences->getBoolValueForKey(KTSTR(kQuantizedPreference)));
    if (preferences->getObjectForKey(KTSTR(kPitchBendPreference)))
        setUsePitchBend(preferences->getBoolValueForKey(KTSTR(kPitchBendPreference)));
    if (preferences->getObjectForKey(KTSTR(kPitchBendRangePreference)))
        setPitchBendRange(preferences->getIntValueForKey(KTSTR(kPitchBendRangePreference)));
}

void OVExportMidiSettings::saveToPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    preferences->setObjectForKey(KTNumber::createWithBoolValue(_quantized), KTSTR(kQuantizedPreference));
    preferences->setObjectForKey(KTNumber::createWithBoolValue(_usePitchBend), KTSTR(kPitchBendPreference));
    preferences->setObjectForKey(KTNumber::createWithIntValue(_pitchBendRange), KTSTR(kPitchBendRangePreference));
    // Called once, after all three values are set, so that they are stored together.
    preferences->storeNow();
}
