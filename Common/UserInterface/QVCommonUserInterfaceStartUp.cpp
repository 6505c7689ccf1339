#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"

void QVRegisterCommonUserInterfaceClasses() { KTRegisterRecordedClasses(4, 4); }
