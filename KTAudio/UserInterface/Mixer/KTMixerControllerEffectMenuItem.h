// KTMixerControllerEffectMenuItem: an item of the mixer window's plug-in
// menus, holding the plug-in description it offers; the item without one
// stands for no plug-in. The strip section whose pull-down opened the menu
// reads the description from the sending item.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Menus/KTMenuItem.h"

class KTAudioPlugInDescription;

class KTMixerControllerEffectMenuItem : public KTMenuItem {
public:
    void releaseObjects() override;
    // Retained; a description also gives the item its title.
    void setPlugInDescription(KTAudioPlugInDescription* description);
    KTAudioPlugInDescription* getPlugInDescription() const { return _plugInDescription; }

private:
    KTAudioPlugInDescription* _plugInDescription = nullptr;
};
