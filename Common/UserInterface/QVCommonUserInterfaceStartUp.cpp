#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"

#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

void QVRegisterCommonUserInterfaceClasses()
{
    KTRegisterRecordedClasses(4, 4);
    TZRepresentationTypes::registerStandardTypes();
}
