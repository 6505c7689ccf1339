// The family application's mixer window as its start makes it (strips from
// the shipped definitions), and what its strips and a mixer's tracks are
// titled, for the tests of the window following the current arrangement.
#pragma once

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <string>
#include <vector>

// Made afresh, in the event loop of the test that asks.
inline KTAudioMixerController* loadFamilyMixerWindow(QVHarmovaApplication* application)
{
    KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
    static bool searchesResources = false;
    if (!searchesResources) {
        KTUIDLoader::addSearchPath(resources);
        searchesResources = true;
    }
    application->registerResourceDirectory(resources);
    KTAudioMixerController::_resetDefaultMixerController();
    application->loadMixer();
    return KTAudioMixerController::getExistingDefaultMixerController();
}

// The installed strips' titles, left to right.
inline std::vector<std::string> getShownStripTitles(KTAudioMixerController* window)
{
    std::vector<std::string> titles;
    KTList* strips = window->getTrackControllers();
    for (int i = 0; strips && i < strips->getCount(); ++i) {
        auto* strip = static_cast<KTAudioMixerTrackController*>(strips->getObjectAtIndex(i));
        if (strip->isInstalled()) {
            KTString* title = strip->getIOComponent()->getTrackTitleTextField()->getStringValue();
            titles.push_back(title ? title->getCString() : "");
        }
    }
    return titles;
}

// The titles of the mixer's visible tracks, in order.
inline std::vector<std::string> getVisibleTrackTitles(KTAudioMixer* mixer)
{
    std::vector<std::string> titles;
    for (int i = 0; i < mixer->getVisibleTrackCount(); ++i) {
        KTString* title = mixer->getVisibleTrackAtIndex(i)->getTitle();
        titles.push_back(title ? title->getCString() : "");
    }
    return titles;
}
