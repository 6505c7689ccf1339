// Start-up shared by the audio user interface's benchmarks: the foundation,
// the audio, interface and audio-interface classes, and the shipped
// definitions on the loader's search path, once per process.
#pragma once

#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

inline void startAudioUserInterfaceBench()
{
    static bool started = [] {
        KTFoundationStartUp();
        KTRegisterAudioClasses();
        KTRegisterUserInterfaceClasses();
        KTRegisterAudioUserInterfaceClasses();
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_SHIPPED_RESOURCES_DIR));
        return true;
    }();
    (void)started;
}
