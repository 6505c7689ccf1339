#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "../../Support/KTTestMainSupport.h"
#include "../../KTUserInterface/GtkWindowTestSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    displayLoopWillOpenHook() = [] {
        if (!KTAudioDevice::_getDefaultDevice())
            KTAudioDevice::getDefaultDevice();
    };
    KTFoundationStartUp();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    // Windows and panes load their shipped definitions, as in the program.
    KTUIDLoader::addSearchPath(KTFilePath::createWithPosixPath(KTSTR(ZEPHRA_RESOURCES_DIR)));
    return RUN_ALL_TESTS();
}
