#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    OVRegisterInstrumentClasses();
    return RUN_ALL_TESTS();
}
