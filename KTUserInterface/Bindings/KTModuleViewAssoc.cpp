// The module-view association: the module's name and objects from the model.
#include "KTUserInterface/Bindings/KTModuleViewAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Views/KTModuleView.h"

// On each refresh, works out a list of objects, an editing context and a definition name from the
// bound groups and applies them to the module view. The order matters: the name is set first, the
// definition is loaded next, and the objects go in last, either into the module view or into a
// named display group that the loading has created. A delegate, its own or the shared default, may
// replace the name on the way. The delegate and the display group name are also registered as
// members of the class description.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTModuleViewAssoc, KTAssociation, KTModuleViewAssoc::setUpClassDescription)

namespace {

const char* const kSourceName = "KTUserInterface/KTModuleViewAssoc";

// One pointer shared by all associations of this kind; getUsedDelegate falls back to it.
KTObject* gDefaultDelegate = nullptr;

} // namespace

KTString* KTModuleViewAssocDelegate::moduleViewAssocRequestsUIName(KTModuleViewAssoc*, KTList*, KTString* proposedName)
{
    return proposedName;
}

void KTModuleViewAssoc::setUpClassDescription(KTClassDescription* d)
{
    KTRelationship* delegate = KT_RELATIONSHIP_MEMBER(d, KTModuleViewAssoc, _delegate, "KTObject", false);
    // Neither owned nor retained, in step with releaseObjects, which clears the pointer without
    // releasing it.
    delegate->setSourceOwnsDestination(false);
    delegate->setSourceRetainsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTModuleViewAssoc, _displayGroupName);
}

void KTModuleViewAssoc::initObject() { KTAssociation::initObject(); }

void KTModuleViewAssoc::releaseObjects()
{
    KTReleaseAndClear(_displayGroupName);
    _delegate = nullptr;
    KTAssociation::releaseObjects();
}

//==============================================================================
// The kind

KTString* KTModuleViewAssoc::getName() { return KTSTR("ModuleView"); }

bool KTModuleViewAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTModuleView")); }

bool KTModuleViewAssoc::supportsMultipleAssociationsPerTarget() { return true; }

KTList* KTModuleViewAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("objects"), KTSTR("displayGroup"), KTSTR("uiName"), nullptr);
}

KTList* KTModuleViewAssoc::getAspectSignatures()
{
    // Listed in the order of getAspects, so an aspect added there needs its signature at the same
    // place here.
    return KTList::createWithObjects(KTSTR("1M"), KTSTR(""), KTSTR("A"), nullptr);
}

void KTModuleViewAssoc::establishConnection() { KTAssociation::establishConnection(); }

void KTModuleViewAssoc::breakConnection() { KTAssociation::breakConnection(); }

KTModuleView* KTModuleViewAssoc::getModuleView() const { return KTCast<KTModuleView>(_object); }

void KTModuleViewAssoc::setDisplayGroupName(KTString* name) { KTAssign(_displayGroupName, name); }

void KTModuleViewAssoc::setDefaultModuleViewAssocDelegate(KTObject* delegate) { gDefaultDelegate = delegate; }

KTObject* KTModuleViewAssoc::getDefaultModuleViewAssocDelegate() { return gDefaultDelegate; }

KTModuleViewAssocDelegate* KTModuleViewAssoc::getUsedDelegate() const
{
    // The choice is made before the cast: an own delegate that lacks the interface gives null, and
    // the default is not tried in its place.
    return dynamic_cast<KTModuleViewAssocDelegate*>(_delegate ? _delegate : gDefaultDelegate);
}

//==============================================================================
// Model to module view

void KTModuleViewAssoc::subjectChanged()
{
    KTModuleView* moduleView = getModuleView();
    if (!moduleView)
        return;
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);

    KTList* objects = nullptr;
    KTEditingContext* context = nullptr;
    // "objects" takes precedence; "displayGroup" is looked at if "objects" is unbound. With
    // neither bound, the objects and the context stay null.
    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("objects"))) {
        context = group->getEditingContext();
        KTString* keyPath = getDisplayGroupKeyForAspect(KTSTR("objects"));
        if (keyPath && keyPath->getLength() > 0) {
            // The key path may lead to a list or to a single object. A list is used as it is, one
            // object becomes a list of one, and null becomes an empty list rather than a null one.
            KTObject* value = group->getValueForKeyAtSelectedIndex(keyPath);
            if (auto* list = KTCast<KTList>(value))
                objects = list;
            else
                objects = value ? KTList::createWithObjects(value, nullptr) : KTList::createWithObjects(nullptr);
        } else {
            objects = group->getSelectedObjects();
        }
    } else if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"))) {
        context = group->getEditingContext();
        objects = group->getSelectedObjects();
    }
    // The module view may be the last holder of what it shows.
    KTRef<KTList> keptObjects = KTRef<KTList>::retain(objects);

    KTDisplayGroup* nameGroup = getDisplayGroupForAspect(KTSTR("uiName"));
    if (nameGroup) {
        KTObject* value = nameGroup->getValueForKeyAtSelectedIndex(getDisplayGroupKeyForAspect(KTSTR("uiName")));
        auto* proposed = KTCast<KTString>(value);
        // Null is not an error here: it goes on as a null proposal, which a delegate may still
        // turn into a name.
        if (value && !proposed) {
            KTLog("KTModuleViewAssoc: uiName aspect should return a string");
        } else if (proposed && !KTUIDLoader::isValidDefinitionName(proposed)) {
            KTLog("KTModuleViewAssoc: uiName %s is not a single file name", proposed->getCString());
        } else {
            KTString* name = proposed;
            if (KTModuleViewAssocDelegate* delegate = getUsedDelegate())
                name = delegate->moduleViewAssocRequestsUIName(this, objects, proposed);
            KTString* current = moduleView->getUIName();
            // A missing name on either side counts as a change, so with a null name the module
            // view is emptied and set again at each refresh.
            if (!name || !current || !name->isEqualTo(current)) {
                // The old module never sees the new objects.
                moduleView->setObjects(nullptr);
                moduleView->setUIName(name);
            }
        }
    }

    // Has to follow the name, so that the definition loaded is the one just chosen. A module view
    // that is already loaded is left alone.
    if (!moduleView->isUILoaded())
        moduleView->loadUIWithEditingContext(context);

    if (_displayGroupName && _displayGroupName->getLength() > 0) {
        if (nameGroup)
            _KTRaiseNotImplemented("subjectChanged", kSourceName);
        // The name is looked up among the loaded objects, so this works after the load above and
        // not before it.
        KTObject* named = moduleView->getLoadedObjectWithName(_displayGroupName);
        if (!named)
            KTLog("KTModuleViewAssoc: No object named %s loaded.", _displayGroupName->getCString());
        else if (auto* group = KTCast<KTDisplayGroup>(named))
            group->setObjects(objects);
        else
            KTLog("KTModuleViewAssoc: Object named %s is not a display group.", _displayGroupName->getCString());
        // In this mode the module view's own objects are not set; the named group is the one place
        // that receives them.
        return;
    }
    moduleView->setObjects(objects);
}
