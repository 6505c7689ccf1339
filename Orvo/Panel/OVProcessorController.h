// OVProcessorController: the controller of the instrument panel, the
// instrument's only window. The instrument names this class as its editor,
// so the processor panel makes it by class name, gives it the instrument and
// shows its view, built from the interface definition "Tivorn", calling
// idle every 0.05 s so that the panel follows the instrument's change flags.
//
//     KTAudioProcessorPanel::openPanelForAudioProcessor(instrument);   // makes an OVProcessorController
//     auto* controller = KTCast<OVProcessorController>(KTAudioProcessorPanel::getPanelForAudioProcessor(instrument)->getController());
//     controller->getInstrument();
//
// The panel's controls (key table, sound-bank browser, note editor, program
// and key controls, the sheets) are wired here as the definition gains them.
//
// Threads: main thread only; the instrument raises the change flags on the
// audio thread.
#pragma once

#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"

class KTList;
class OVInstrument;
class OVProgram;

class OVProcessorController : public KTAudioProcessorController {
    KT_DECLARE_CLASS(OVProcessorController)
public:
    // Makes the list of the banks the browser shows.
    void initObject() override;
    void releaseObjects() override;
    // The application's colour from "OVDefaultColorName", then "Tivorn".
    void makeView() override;

    // The controller's processor as the instrument; nil without one.
    OVInstrument* getInstrument();
    // The instrument's current program; nil without an instrument.
    OVProgram* getCurrentProgram();
    // The sound banks shown at the browser's top level.
    KTList* getSoundbanksOfBrowser() const { return _soundbanks; }

    // The instrument tempo's limits in beats per minute.
    static float getMinTempo() { return 10.0f; }
    static float getMaxTempo() { return 360.0f; }
    // Row r of the key table is MIDI key 72 - r.
    static int getTableViewRowForKey(int key) { return 72 - key; }
    static int getKeyForTableViewRow(int row) { return uint8_t(72 - row); }

private:
    KTList* _soundbanks = nullptr;
};

KTObject* _KTNew_OVProcessorController();
