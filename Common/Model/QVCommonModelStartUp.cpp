#include "Common/Model/QVCommonModelStartUp.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"

void QVRegisterCommonModelClasses() { KTRegisterRecordedClasses(3, 3); }
