#include "Common/Model/QVCommonModelStartUp.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "Common/Model/Analysis/KTCubicInterpolator.h"

// Classes that only interface definitions and archives name (made by name
// through the registry, never named in code) are named here, so that every
// program that starts this layer links and registers them: the linker takes
// an object of a library only for a symbol some code uses.
void QVRegisterCommonModelClasses()
{
    KTRegisterRecordedClasses(3, 3);
    KTCubicInterpolator::getClassDescriptionOfClass();
}
