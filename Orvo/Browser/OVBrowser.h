// OVBrowser: the sound-bank browser on the instrument panel's first tab, a
// column browser over the registered banks whose sound-file rows preview
// their phrases through the instrument's auxiliary voice. The panel's
// controller is its data source and tells it the controller.
//
//     browser->setProcessorController(controller);   // not retained
//     browser->setDisplayMode(1);                      // waveforms
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"

class OVInstrument;
class OVProcessorController;

class OVBrowser : public KTSoundFileBrowser {
    KT_DECLARE_CLASS(OVBrowser)
public:
    void setProcessorController(OVProcessorController* controller) { _processorController = controller; }
    OVProcessorController* getProcessorController() const { return _processorController; }
    // The controller's instrument, or nil.
    OVInstrument* getInstrument();

    // 0 titles, 1 waveforms, 2 waveforms with notes. A change redraws the
    // browser and reloads the last column.
    void setDisplayMode(int mode);
    int getDisplayMode() const { return _displayMode; }
    // 0 while the play button is held, 1 looping, 2 through the column.
    void setPlayMode(int mode) { _playMode = mode; }
    int getPlayMode() const { return _playMode; }

    // Redraws every row of the last column.
    void setNeedsDisplayLastColumn();
    // Nothing: the browser's controls follow the model by themselves.
    void updateControls() {}

private:
    OVProcessorController* _processorController = nullptr;
    int _displayMode = 0;
    int _playMode = 0;
};

KTObject* _KTNew_OVBrowser();
