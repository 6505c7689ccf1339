// KTAudioMixerTrackEQController: the section of a track strip that shows one
// equaliser slot of the track (type, gain, frequency, Q, on/off). While the
// slot holds an equaliser, the section keeps a change-flag storage registered
// with it; the mixer window's timer clears set flags and refreshes the
// section once (updateUIIfNeeded), so edits made on the audio thread show
// without a notification.
//
// Threads: main thread only; the flag bytes are set by the equaliser on any
// thread.
#pragma once

#include "KTAudio/UserInterface/Mixer/KTAudioMixerControllerComponent.h"

class KTAudioMixerEqualizer;
class KTAudioProcessor;
class KTButton;
class KTControl;
class KTPopUpButton;
class KTStorage;

class KTAudioMixerTrackEQController : public KTAudioMixerTrackControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerTrackEQController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    KTString* getUIName() override;
    // The type, the gain, frequency and Q and the bypass from the slot's equaliser.
    void updateUI() override;

    // Retained; binds the slot's processor (or none).
    void setEqualizer(KTAudioMixerEqualizer* equalizer);
    KTAudioMixerEqualizer* getEqualizer() const { return _equalizer; }
    // Retained; the change-flag storage moves from the old processor to the new one.
    void _setEqualizerProcessor(KTAudioProcessor* processor);
    KTAudioProcessor* getEqualizerProcessor() const { return _processor; }
    // Exists exactly while a processor is bound.
    KTStorage* getChangeFlagStorage() const { return _changeFlags; }
    // Clears every set flag and refreshes once when one was set.
    void updateUIIfNeeded();

    KTControl* getGainControl() const { return _gainControl; }
    KTControl* getFreqControl() const { return _freqControl; }
    KTControl* getQControl() const { return _qControl; }
    KTPopUpButton* getPopUp() const { return _popUp; }
    KTButton* getBypassButton() const { return _bypassButton; }

private:
    KTControl* _gainControl = nullptr;
    KTControl* _freqControl = nullptr;
    KTControl* _qControl = nullptr;
    KTPopUpButton* _popUp = nullptr;
    KTButton* _bypassButton = nullptr;
    KTAudioMixerEqualizer* _equalizer = nullptr;
    KTStorage* _changeFlags = nullptr;
    KTAudioProcessor* _processor = nullptr;
};

KTObject* _KTNew_KTAudioMixerTrackEQController();
