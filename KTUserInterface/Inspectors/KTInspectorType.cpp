// Inspector types and their registry.
#include "KTUserInterface/Inspectors/KTInspectorType.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTImage.h"

// Keeps named inspector types in one dictionary shared by the whole process, keyed by type name.
// registerTypeWithName builds a type, fills it in and hands it to registerType, which creates the
// dictionary on first use. Lookups and the name list work before that too and then find nothing.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTInspectorType, KTObject, KTInspectorType::setUpClassDescription)

namespace {

// Stays null until the first registration, so the other registry functions test it before use.
KTDictionary* gTypes = nullptr;

// The do/while (0) makes the macro a single statement, so it can stand in an unbraced if with an
// else after it.
#define KTInspectorTypeAssert(condition, expression)                       \
    do {                                                                   \
        if (!(condition)) [[unlikely]]                                     \
            _KTRaiseAssertion(__LINE__, __FILE__, expression);             \
    } while (0)

} // namespace

void KTInspectorType::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTInspectorType, _name);
    KT_ATTRIBUTE_MEMBER(d, KTInspectorType, _title);
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTInspectorType, _image, "KTImage");
}

void KTInspectorType::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_image);
    KTObject::releaseObjects();
}

void KTInspectorType::setName(KTString* name) { KTAssign(_name, name); }
KTString* KTInspectorType::getName() { return _name; }
void KTInspectorType::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTInspectorType::getTitle() { return _title; }
void KTInspectorType::setImage(KTImage* image) { KTAssign(_image, image); }
KTImage* KTInspectorType::getImage() { return _image; }

void KTInspectorType::registerType(KTInspectorType* type)
{
    KTInspectorTypeAssert(type, "type");
    KTInspectorTypeAssert(type->getName(), "type->getName()");
    if (!gTypes)
        gTypes = KTNewObject<KTDictionary>();
    // The key is the name held at this moment. A later setName does not move the entry, so
    // unregister a type before renaming it.
    gTypes->setObjectForKey(type, type->getName());
}

void KTInspectorType::unregisterType(KTInspectorType* type)
{
    KTInspectorTypeAssert(type, "type");
    KTInspectorTypeAssert(type->getName(), "type->getName()");
    // Removal goes by name, not identity: another type object with an equal name removes the entry
    // as well.
    if (gTypes)
        gTypes->removeObjectForKey(type->getName());
}

KTInspectorType* KTInspectorType::registerTypeWithName(KTString* name, KTString* title, KTImage* image)
{
    KTInspectorType* type = KTNewObject<KTInspectorType>();
    // The caller gets a reference it does not own and must retain the type to keep it beyond its
    // registration.
    type->autorelease();
    type->setName(name);
    type->setTitle(title);
    type->setImage(image);
    registerType(type);
    return type;
}

KTInspectorType* KTInspectorType::getRegisteredTypeWithName(KTString* name)
{
    KTInspectorTypeAssert(name, "name");
    return gTypes ? static_cast<KTInspectorType*>(gTypes->getObjectForKey(name)) : nullptr;
}

KTList* KTInspectorType::getRegisteredTypeNames()
{
    return gTypes ? KTList::createWithList(gTypes->getAllKeys()) : KTList::createWithObjects(nullptr);
}
