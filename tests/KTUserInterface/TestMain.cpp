#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    KTFoundationStartUp();
    KTRegisterUserInterfaceClasses();
    return RUN_ALL_TESTS();
}
