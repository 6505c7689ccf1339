/*
 * Runs the whole start-up as one flat sequence of calls on the calling thread, each finished
 * before the next begins; the instrument's own registration can also be called alone once the
 * layers below are up.
 */
#include "Orvo/OVInstrumentStartUp.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

void OVRegisterInstrumentClasses() { KTRegisterRecordedClasses(5, 5); }

void OVStartUpWithEveryLayer()
{
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    KTRegisterUserInterfaceClasses();
    QVRegisterCommonModelClasses();
    QVRegisterCommonUserInterfaceClasses();
    OVRegisterInstrumentClasses();
}
