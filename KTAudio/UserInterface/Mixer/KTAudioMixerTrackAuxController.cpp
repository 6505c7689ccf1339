#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackAuxController.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackAuxController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackAuxController::setUpClassDescription)

namespace {
void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }
} // namespace

void KTAudioMixerTrackAuxController::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackAuxController, _gainControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackAuxController, _bypassButton, "KTButton", false));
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
    if (!track || index < 0)
        return;
    if (_gainControl)
        _gainControl->setFloatValue(KTAudioFaderForFactor(track->getAuxGainFloatValueAtIndex(index)));
    if (_bypassButton)
        _bypassButton->setIntValue(track->isAuxBypassingAtIndex(index) ? 0 : 1);
}
