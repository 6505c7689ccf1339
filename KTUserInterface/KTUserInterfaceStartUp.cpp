#include "KTUserInterface/KTUserInterfaceStartUp.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTCustomAssoc.h"
#include "KTUserInterface/Bindings/KTMatrixControllerAssoc.h"
#include "KTUserInterface/Bindings/KTMenuItemAssoc.h"
#include "KTUserInterface/Bindings/KTQualifierAssoc.h"
#include "KTUserInterface/Bindings/KTTabViewItemAssoc.h"
#include "KTUserInterface/Graphics/KTImageFileReader.h"
#include "KTUserInterface/Views/KTViewLayer.h"

// Classes that only interface definitions and archives name (made by name
// through the registry, never named in code) are named here, so that every
// program that starts this layer links and registers them: the linker takes
// an object of a library only for a symbol some code uses.
void KTRegisterUserInterfaceClasses()
{
    KTRegisterRecordedClasses(2, 2);
    KTCustomAssoc::getClassDescriptionOfClass();
    KTMatrixControllerAssoc::getClassDescriptionOfClass();
    KTMenuItemAssoc::getClassDescriptionOfClass();
    KTQualifierAssoc::getClassDescriptionOfClass();
    KTTabViewItemAssoc::getClassDescriptionOfClass();
    KTImageFileReader::getClassDescriptionOfClass();
    KTImageFileIcoReader::getClassDescriptionOfClass();
    KTViewLayer::getClassDescriptionOfClass();
}
