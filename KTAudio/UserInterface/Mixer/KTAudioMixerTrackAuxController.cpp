/*
 * Binds a level control and an on/off button to the strip track's send to one aux bus. updateUI
 * copies the track's values into the controls, and handleAction writes the value of the control
 * that sent the action back to the track. Both address the send by the bus's current index, looked
 * up again on each call, so a bus that moves within the mixer is still found. Without a track or
 * an index, neither touches the send.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackAuxController.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackAuxController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackAuxController::setUpClassDescription)

namespace {
KTDecibelFormatter* gLevelFormatter = nullptr;
KTString* localizedAuxText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioMixer"); }
void declareAuxOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }
} // namespace

void KTAudioMixerTrackAuxController::setUpClassDescription(KTClassDescription* d)
{
    declareAuxOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackAuxController, _gainControl, "KTControl", false));
    declareAuxOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackAuxController, _bypassButton, "KTButton", false));
}

void KTAudioMixerTrackAuxController::releaseObjects()
{
    KTReleaseAndClear(_aux);
    KTReleaseAndClear(_gainControl);
    KTReleaseAndClear(_bypassButton);
    KTAudioMixerTrackControllerComponent::releaseObjects();
}

KTString* KTAudioMixerTrackAuxController::getUIName() { return KTSTR("AudioMixerTrackAux"); }

void KTAudioMixerTrackAuxController::setAux(KTAudioMixerAux* aux) { KTAssign(_aux, aux); }

int KTAudioMixerTrackAuxController::getAuxIndex()
{
    KTAudioMixer* mixer = getMixer();
    return mixer && _aux ? mixer->getIndexOfAux(_aux) : -1;
}

void KTAudioMixerTrackAuxController::updateUI()
{
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    const int index = getAuxIndex();
    // The controls keep their last values here; they are not reset or disabled.
    if (!track || index < 0)
        return;
    // The track stores a gain factor and the control a fader position, so the value is converted
    // here and converted back in handleAction.
    if (_gainControl)
        _gainControl->setFloatValue(KTAudioFaderForFactor(track->getAuxGainFloatValueAtIndex(index)));
    // The button means "send on", the opposite of the track's bypass flag: a bypassing send shows
    // 0.
    if (_bypassButton)
        _bypassButton->setIntValue(track->isAuxBypassingAtIndex(index) ? 0 : 1);
}

KTDecibelFormatter* KTAudioMixerTrackAuxController::getLevelFormatter()
{
    if (!gLevelFormatter)
        gLevelFormatter = KTNewObject<KTDecibelFormatter>();
    return gLevelFormatter;
}

void KTAudioMixerTrackAuxController::loadUI()
{
    KTDecibelFormatter* formatter = getLevelFormatter();
    KTAudioMixerTrackControllerComponent::loadUI();
    if (!_gainControl)
        return;
    // The tip reads the fader position as if it were a gain factor.
    _gainControl->setToolTipFormatter(formatter);
    // A control that is not a slider keeps its own range.
    if (auto* slider = KTCast<KTSlider>(_gainControl))
        slider->setMaxFloatValue(1.5f);
    _gainControl->setDefaultObjectValue(KTNumber::createWithFloatValue(1.0f));
}

void KTAudioMixerTrackAuxController::handleAction(KTAction* action)
{
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    KTString* name = action ? action->getName() : nullptr;
    const int index = getAuxIndex();
    // A null action has a null name, so it also ends up in the base class; past this test, action
    // can be used without a check.
    if (!track || index == -1 || !name || !name->isEqualTo(componentActionName())) {
        KTAudioMixerTrackControllerComponent::handleAction(action);
        return;
    }
    KTAudioMixerController* controller = getMixerController();
    KTControl* sender = action->getSendingControl();
    const char* undoName = nullptr;
    // The null test on the outlet keeps a missing control from matching an action that has no
    // sender.
    if (_gainControl && sender == _gainControl) {
        track->setAuxGainFloatValueAtIndex(KTFactorForAudioFader(_gainControl->getFloatValue()), index);
        undoName = "Edit AUX Send Gain";
    } else if (_bypassButton && sender == _bypassButton) {
        // A button value of 1 clears the bypass flag and names the step "Enable AUX Send"; 0 sets
        // the flag and names it "Disable AUX Send".
        const bool on = _bypassButton->getIntValue() != 0;
        track->setIsAuxBypassingAtIndex(!on, index);
        undoName = on ? "Enable AUX Send" : "Disable AUX Send";
    }
    // undoName is still null when neither control sent the action, so no undo name is registered
    // for it. The track is edited even without a window controller.
    if (undoName && controller)
        controller->registerActionName(localizedAuxText(undoName));
}
