// The application's icons of model objects.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTImage.h"

// Answers one default icon for every class description and size; getIconForObject passes the
// object's class description along, or nil for no object, and ends here too.
KTImage* KTApplication::getIconForClassDescription(KTClassDescription*, _KTSize)
{
    return KTImage::createWithResourceNamed(KTSTR("KTObjectDefaultIcon"));
}

KTImage* KTApplication::getIconForObject(KTObject* object, _KTSize size)
{
    return getIconForClassDescription(object ? object->getClassDescription() : nullptr, size);
}
