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
class KTEQFreqFormatter;
class KTEQQFormatter;
class KTNumberFormatter;
class KTPopUpButton;
class KTStorage;

class KTAudioMixerTrackEQController : public KTAudioMixerTrackControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerTrackEQController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    KTString* getUIName() override;
    // Gives the gain, frequency and Q controls their tool-tip formatters and
    // a default value of 0.
    void loadUI() override;
    // The type pop-up, the three parameters and the bypass button; each edit
    // is named for undo, then the track's active equalisers are announced.
    void handleAction(KTAction* action) override;
    // The gain control's tool-tip formatter, shared by every EQ section.
    static KTNumberFormatter* getGainFormatter();
    static KTString* selectedEqualizerNotificationName();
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
    KTEQFreqFormatter* getFreqFormatter() const { return _freqFormatter; }


private:
    void postSelectedEqualizers();

    KTControl* _gainControl = nullptr;
    KTControl* _freqControl = nullptr;
    KTControl* _qControl = nullptr;
    KTPopUpButton* _popUp = nullptr;
    KTButton* _bypassButton = nullptr;
    KTAudioMixerEqualizer* _equalizer = nullptr;
    KTStorage* _changeFlags = nullptr;
    KTAudioProcessor* _processor = nullptr;
    KTEQFreqFormatter* _freqFormatter = nullptr;
    KTEQQFormatter* _qFormatter = nullptr;
};

KTObject* _KTNew_KTAudioMixerTrackEQController();
