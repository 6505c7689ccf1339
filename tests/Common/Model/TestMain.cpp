/*
 * Starts the foundation, then registers the model classes, and only then runs the GoogleTest
 * tests.
 */
#include "Common/Model/QVCommonModelStartUp.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "../../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    KTFoundationStartUp();
    QVRegisterCommonModelClasses();
    return RUN_ALL_TESTS();
}
