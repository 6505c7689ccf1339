#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "../../Support/KTTestMainSupport.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    // Text is measured and drawn with the fonts of a pinned configuration,
    // the same on every machine.
    setenv("FONTCONFIG_FILE", KT_TEST_FONTS_CONF, 1);
    initTestMain(argc, argv);
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    KTRegisterUserInterfaceClasses();
    KTRegisterAudioUserInterfaceClasses();
    // The editors load the rows' definitions that ship with the program.
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_SHIPPED_RESOURCES_DIR));
    return RUN_ALL_TESTS();
}
