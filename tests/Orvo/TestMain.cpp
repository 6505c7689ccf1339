#include "Common/Model/QVCommonModelStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    QVRegisterCommonModelClasses();
    OVRegisterInstrumentClasses();
    return RUN_ALL_TESTS();
}
