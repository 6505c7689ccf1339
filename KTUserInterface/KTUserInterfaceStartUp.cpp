#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"

void KTRegisterUserInterfaceClasses() { KTRegisterRecordedClasses(2, 2); }
