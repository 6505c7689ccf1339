// KTMidiPortPrefCtrl: a preference row that chooses a MIDI source or
// destination for its key: a pop-up of "None", "All" and the ports'
// descriptions, storing the chosen text. A row set up with the system's
// sources or destinations follows the MIDI configuration: a port that comes
// or goes shows at once, without reopening the window.
//
//     KTRef<KTMidiPortPrefCtrl> row = KTRef<KTMidiPortPrefCtrl>::adopt(KTNewObject<KTMidiPortPrefCtrl>());
//     row->setKey(KTSTR("QVMidiInputPort"));
//     row->setTitle(KTSTR("Input"));
//     row->setupWithMidiSoures();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"

class KTMidiPortPrefCtrl : public KTPopUpPrefCtrl {
    KT_DECLARE_CLASS(KTMidiPortPrefCtrl)
public:
    // Lets go of the ports and stops observing.
    void releaseObjects() override;
    // The values: "None", "All", then each port's description.
    void updateControls() override;
    // "KTMidiPortConfigurationDidChangeNotification": the followed ports again.
    void handleNotification(KTNotification* notification) override;

    // The system's sources (destinations) from now on, following changes.
    void setupWithMidiSoures();
    void setupWithMidiDestinations();
    // Exactly these ports.
    void setMidiPorts(KTList* ports);
    KTList* getMidiPorts() const { return _ports; }

private:
    void observe();

    KTList* _ports = nullptr;
    bool _followsSources = false;
    bool _followsDestinations = false;
    bool _isObserving = false;
};

KTObject* _KTNew_KTMidiPortPrefCtrl();
