#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackEQController.h"

#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackEQController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackEQController::setUpClassDescription)

namespace {

void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

// The equaliser kinds in the order of the type menu, after the blank item.
int typeIndexOf(KTAudioProcessor* processor)
{
    if (processor->isMemberOfClassWithName(KTSTR("KTHiShelfEqualizer")))
        return 1;
    if (processor->isMemberOfClassWithName(KTSTR("KTPeakingEqualizer")))
        return 2;
    if (processor->isMemberOfClassWithName(KTSTR("KTLoShelfEqualizer")))
        return 3;
    return -1;
}

void showParameter(KTControl* control, KTParametricEqualizer* equalizer, float value)
{
    if (!control)
        return;
    if (equalizer) {
        if (!control->isPressed())
            control->setFloatValue(value);
        control->setEnabled(true);
    } else {
        control->setFloatValue(0);
        control->setEnabled(false);
    }
}

} // namespace

void KTAudioMixerTrackEQController::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _gainControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _freqControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _qControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _popUp, "KTPopUpButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _bypassButton, "KTButton", false));
}

void KTAudioMixerTrackEQController::releaseObjects()
{
    _setEqualizerProcessor(nullptr);
    KTReleaseAndClear(_equalizer);
    KTReleaseAndClear(_gainControl);
    KTReleaseAndClear(_freqControl);
    KTReleaseAndClear(_qControl);
    KTReleaseAndClear(_popUp);
    KTReleaseAndClear(_bypassButton);
    KTAudioMixerTrackControllerComponent::releaseObjects();
}

KTString* KTAudioMixerTrackEQController::getUIName() { return KTSTR("AudioMixerTrackEQ"); }

void KTAudioMixerTrackEQController::setEqualizer(KTAudioMixerEqualizer* equalizer)
{
    KTAssign(_equalizer, equalizer);
    _setEqualizerProcessor(_equalizer ? _equalizer->getProcessor() : nullptr);
}

void KTAudioMixerTrackEQController::_setEqualizerProcessor(KTAudioProcessor* processor)
{
    if (processor == _processor)
        return;
    if (_changeFlags && _processor)
        _processor->unregisterChangeFlagStorage(_changeFlags);
    KTReleaseAndClear(_changeFlags);
    KTAssign(_processor, processor);
    if (_processor) {
        _changeFlags = KTNewObject<KTStorage>();
        _processor->registerChangeFlagStorage(_changeFlags);
    }
}

void KTAudioMixerTrackEQController::updateUIIfNeeded()
{
    if (!_changeFlags)
        return;
    bool changed = false;
    for (int i = 0; i < _changeFlags->getCount(); ++i)
        changed |= KTAudioProcessor::takeChangeFlag(_changeFlags, i);
    if (changed)
        updateUI();
}

void KTAudioMixerTrackEQController::updateUI()
{
    KTAudioMixerTrackController* strip = getTrackController();
    if (!strip || !strip->getMixerTrack())
        return;
    KTAudioProcessor* processor = _equalizer ? _equalizer->getProcessor() : nullptr;
    auto* equalizer = KTCast<KTParametricEqualizer>(processor);
    if (_popUp) {
        if (KTAudioMixerController* controller = getMixerController())
            _popUp->setMenu(controller->getTrackEQMenu());
        const int type = processor ? typeIndexOf(processor) : 0;
        if (type >= 0)
            _popUp->setIntValue(type);
    }
    showParameter(_gainControl, equalizer, equalizer ? equalizer->getDbGain() : 0);
    showParameter(_freqControl, equalizer, equalizer ? equalizer->getLogFreq() : 0);
    showParameter(_qControl, equalizer, equalizer ? equalizer->getLogQ() : 0);
    if (auto* slider = KTCast<KTSlider>(_qControl); slider && equalizer) {
        // Shelves take Q from about 0.41 to 0.81, peaks from 1/32 to 32.
        const bool shelf = typeIndexOf(equalizer) == 1 || typeIndexOf(equalizer) == 3;
        slider->setMinFloatValue(shelf ? -1.3f : -5.0f);
        slider->setMaxFloatValue(shelf ? -0.3f : 5.0f);
    }
    if (_bypassButton) {
        _bypassButton->setIntValue(processor && !_equalizer->isBypassing() ? 1 : 0);
        _bypassButton->setEnabled(processor != nullptr);
    }
}
