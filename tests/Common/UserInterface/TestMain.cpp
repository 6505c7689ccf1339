#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "../../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    KTFoundationStartUp();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    return RUN_ALL_TESTS();
}
