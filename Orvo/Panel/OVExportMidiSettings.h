// OVExportMidiSettings: the three choices of the MIDI export of a key
// (quantised timing, pitch bend and its range in semitones), kept by the
// instrument panel for the run and stored in the preferences when an export
// is confirmed. Its members are declared to the class description, so the
// "ExportMidi" sheet's controls edit them through their bindings.
//
//     OVExportMidiSettings* settings = controller->getMidiExportSettings();  // read from the preferences once
//     settings->setPitchBendRange(12);
//     settings->saveToPreferences();                                         // stored at once
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class OVExportMidiSettings : public KTObject {
    KT_DECLARE_CLASS(OVExportMidiSettings)
public:
    static void setUpClassDescription(KTClassDescription* d);

    // Each setter announces the change for its key first, so that bound
    // controls and observers follow.
    bool quantized() const { return _quantized; }
    void setQuantized(bool flag);
    bool usePitchBend() const { return _usePitchBend; }
    void setUsePitchBend(bool flag);
    int32_t getPitchBendRange() const { return _pitchBendRange; }
    void setPitchBendRange(int32_t semitones);

    // The stored keys that are present replace the members.
    void initFromPreferences();
    // Writes all three keys and stores the preferences at once.
    void saveToPreferences();

private:
    bool _quantized = false;
    bool _usePitchBend = false;
    int32_t _pitchBendRange = 2;
};

KTObject* _KTNew_OVExportMidiSettings();
