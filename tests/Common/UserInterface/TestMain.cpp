#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "../../Support/KTTestMainSupport.h"
#include "../../KTUserInterface/GtkWindowTestSupport.h"

namespace {

// The program resolves the default audio device at launch, before any window
// or loop: a missing device is only logged then. Each test starts the same
// way, also after an earlier test reset the devices, and so does each display
// loop a test opens.
void resolveDefaultAudioDevice()
{
    if (!KTAudioDevice::_getDefaultDevice())
        KTAudioDevice::getDefaultDevice();
}

class ResolvedAudioDeviceListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resolveDefaultAudioDevice(); }
};

} // namespace

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    displayLoopWillOpenHook() = &resolveDefaultAudioDevice;
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResolvedAudioDeviceListener);
    KTFoundationStartUp();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    // Windows and panes load their shipped definitions, as in the program.
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    return RUN_ALL_TESTS();
}
