#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "../Support/KTTestMainSupport.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    // Text is measured and drawn with the fonts of a pinned configuration,
    // the same on every machine.
    setenv("FONTCONFIG_FILE", KT_TEST_FONTS_CONF, 1);
    initTestMain(argc, argv);
    KTFoundationStartUp();
    KTRegisterUserInterfaceClasses();
    return RUN_ALL_TESTS();
}
