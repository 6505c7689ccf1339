/*
 * Retains the offered plug-in description, copies its title when one is set, and drops it on
 * release.
 */
#include "KTAudio/UserInterface/Mixer/KTMixerControllerEffectMenuItem.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"

void KTMixerControllerEffectMenuItem::releaseObjects()
{
    KTReleaseAndClear(_plugInDescription);
    KTMenuItem::releaseObjects();
}

void KTMixerControllerEffectMenuItem::setPlugInDescription(KTAudioPlugInDescription* description)
{
    KTAssign(_plugInDescription, description);
    // A null description leaves the title as it was.
    if (_plugInDescription)
        setTitle(_plugInDescription->getTitle());
}
