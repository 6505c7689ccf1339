#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Text/KTTextField.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackIOController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackIOController::setUpClassDescription)

namespace {

void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

// "<0>" in the centre, "<50" left of it, "25>" right of it.
KTString* panoramaText(float pan)
{
    if (pan == 0)
        return KTSTR("<0>");
    if (pan < 0)
        return KTString::createWithFormat("<%i", int(-100 * pan));
    return KTString::createWithFormat("%i>", int(100 * pan));
}

} // namespace

void KTAudioMixerTrackIOController::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _meterView, "KTAudioMeterView", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _gainControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _panoramaControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _muteButton, "KTButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _soloButton, "KTButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _recordButton, "KTButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _inputPopUp, "KTPopUpButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _outputPopUp, "KTPopUpButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _formatPopUp, "KTPopUpButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _panoramaLabel, "KTLabel", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _gainLabel, "KTLabel", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _trackTitleTextField, "KTTextField", false));
}

void KTAudioMixerTrackIOController::releaseObjects()
{
    KTReleaseAndClear(_meterView);
    KTReleaseAndClear(_gainControl);
    KTReleaseAndClear(_panoramaControl);
    KTReleaseAndClear(_muteButton);
    KTReleaseAndClear(_soloButton);
    KTReleaseAndClear(_recordButton);
    KTReleaseAndClear(_inputPopUp);
    KTReleaseAndClear(_outputPopUp);
    KTReleaseAndClear(_formatPopUp);
    KTReleaseAndClear(_panoramaLabel);
    KTReleaseAndClear(_gainLabel);
    KTReleaseAndClear(_trackTitleTextField);
    KTReleaseAndClear(_instrumentButton);
    KTReleaseAndClear(_groupOutputMenu);
    KTAudioMixerTrackControllerComponent::releaseObjects();
}

KTString* KTAudioMixerTrackIOController::getUIName() { return KTSTR("AudioMixerTrackIO"); }

void KTAudioMixerTrackIOController::loadUI()
{
    KTAudioMixerTrackControllerComponent::loadUI();
    for (KTButton* button : {_muteButton, _recordButton, _soloButton})
        if (button)
            button->setButtonType(KTToggleButton);
    for (KTLabel* label : {_gainLabel, _panoramaLabel})
        if (label)
            label->setTextAlignment(2);
    if (_gainControl)
        _gainControl->setDefaultObjectValue(KTNumber::createWithFloatValue(1.0f));
    if (_panoramaControl)
        _panoramaControl->setDefaultObjectValue(KTNumber::createWithFloatValue(0.0f));
}

void KTAudioMixerTrackIOController::updateUI()
{
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    KTAudioMixerController* controller = getMixerController();
    if (!track || !controller)
        return;
    if (_gainControl)
        _gainControl->setFloatValue(KTAudioFaderForFactor(track->getGainFloatValue()));
    if (_panoramaControl)
        _panoramaControl->setFloatValue(track->getPanFloatValue());
    if (_muteButton)
        _muteButton->setIntValue(track->isMuted() ? 1 : 0);
    if (_soloButton)
        _soloButton->setIntValue(track->isSolo() ? 1 : 0);
    if (_recordButton) {
        _recordButton->setIntValue(track->isRecording() ? 1 : 0);
        _recordButton->setEnabled(track->canSetRecording());
    }
    // Inside a host the host routes: the pop-ups only say so.
    const bool isClient = KTAudioTimeManager::getTimeManager()->getClientMode() == 2;
    if (_inputPopUp) {
        KTAudioMixer* mixer = getMixer();
        KTAudioDevice* device = mixer ? mixer->getAudioDevice() : nullptr;
        if (isClient || track->getType() != KTAudioMixerAudioTrack || !device || device->getInputChannelCount() == 0) {
            _inputPopUp->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
            _inputPopUp->setTitle(isClient ? KTSTR("<->") : KTSTR("-"));
            _inputPopUp->setEnabled(false);
        } else {
            _inputPopUp->setResponder(this);
            _inputPopUp->setMenu(controller->getTrackInMenu());
            _inputPopUp->setStringValue(track->getInChannelStringValue());
            _inputPopUp->setEnabled(true);
        }
    }
    if (_outputPopUp) {
        if (isClient) {
            _outputPopUp->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
            _outputPopUp->setTitle(KTSTR("<->"));
            _outputPopUp->setEnabled(false);
        } else {
            _outputPopUp->setMenu(controller->getTrackOutMenu());
            _outputPopUp->setStringValue(track->getOutChannelStringValue());
            _outputPopUp->setEnabled(true);
        }
    }
    if (_formatPopUp) {
        _formatPopUp->setMenu(controller->getTrackFormatMenu());
        _formatPopUp->setIntValue(track->getChannelFormat() - 1);
        _formatPopUp->setEnabled(track->canSetChannelFormat());
    }
    if (_gainLabel) {
        KTString* text = controller->getDecibelFormatter()->getStringForFloatValue(track->getGainFloatValue());
        _gainLabel->setStringValue(text && text->getFloatValue() == 0 ? KTSTR("0 db") : text);
    }
    if (_panoramaLabel)
        _panoramaLabel->setStringValue(panoramaText(track->getPanFloatValue()));
    if (_trackTitleTextField)
        _trackTitleTextField->setStringValue(track->getTitle() ? track->getTitle() : KTString::getEmptyString());
}

void KTAudioMixerTrackIOController::updateMeterViews()
{
    if (!_meterView)
        return;
    if (!isInstalled()) {
        _meterView->setFloatValueForChannelAtIndex(0, 0);
        return;
    }
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    const float value = track ? KTAudioFaderForFactor(track->getAndResetMaxUV()) : 0.0f;
    _meterView->setFloatValueForChannelAtIndex(value, 0);
    _meterView->setShowsClipLight(track && track->isRecording() && value > 0.8f);
}

void KTAudioMixerTrackIOController::editTitle()
{
    if (_trackTitleTextField)
        _trackTitleTextField->startEditing();
}

void KTAudioMixerTrackIOController::registerActionName(KTString* name)
{
    if (KTAudioMixerController* controller = getMixerController())
        controller->registerActionName(name);
}
