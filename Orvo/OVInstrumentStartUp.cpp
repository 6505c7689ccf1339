#include "Orvo/OVInstrumentStartUp.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"

void OVRegisterInstrumentClasses() { KTRegisterRecordedClasses(5, 5); }
