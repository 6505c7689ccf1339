// The icons-view association: the icon of one model object, dragged out and
// replaced by a drop.
#include "KTUserInterface/Bindings/KTIconsViewAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

// Puts one model object's icon in a view and exchanges objects with the pasteboard. Connecting
// creates the item and makes this association the view's delegate; subjectChanged then resolves
// the current value from "value" or, failing that binding, "displayGroup", and loads its icon into
// the item. Dragging out writes the group's selected objects, while a drop is read back by editing
// context and class and stored through the "value" aspect. The item exists only while connected,
// so an update at another time does nothing.
KT_IMPLEMENT_CLASS(KTIconsViewAssoc, KTAssociation)

namespace {

constexpr const char* kIconsSourceName = "KTUserInterface/KTIconsViewAssoc";
constexpr uint8_t kGenericDragOperation = 4;

} // namespace

void KTIconsViewAssoc::initObject() { KTAssociation::initObject(); }

void KTIconsViewAssoc::releaseObjects()
{
    KTReleaseAndClear(_item);
    // Held without a retain, so it is only cleared, while _item above is owned and must be
    // released.
    _currentValue = nullptr;
    KTAssociation::releaseObjects();
}

intptr_t KTIconsViewAssoc::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    return KTAssociation::invokeMethodWithArguments(selector, arguments);
}

KTString* KTIconsViewAssoc::getName() { return KTSTR("IconsViews"); }

bool KTIconsViewAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTIconsView")); }

KTList* KTIconsViewAssoc::getAspects() { return KTList::createWithObjects(KTSTR("displayGroup"), KTSTR("value"), KTSTR("values"), nullptr); }

// Matches getAspects by position: "value" pairs with "1" and "values" with "M". Keep both lists in
// the same order and length.
KTList* KTIconsViewAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), KTSTR("1"), KTSTR("M"), nullptr); }

KTIconsView* KTIconsViewAssoc::getIconsView() const { return KTCast<KTIconsView>(_object); }

KTDisplayGroup* KTIconsViewAssoc::getDisplayGroup()
{
    // The order decides which group supplies the editing context for drops when several aspects
    // are bound.
    for (const char* aspect : {"value", "values", "displayGroup"})
        if (KTDisplayGroup* group = getDisplayGroupForAspect(KTString::createStaticWithConstCString(aspect)))
            return group;
    return nullptr;
}

KTEditingContext* KTIconsViewAssoc::getEditingContext()
{
    KTDisplayGroup* group = getDisplayGroup();
    return group ? group->getEditingContext() : nullptr;
}

KTClassDescription* KTIconsViewAssoc::getObjectClassDescription()
{
    KTDisplayGroup* valueGroup = getDisplayGroupForAspect(KTSTR("value"));
    KTString* valueKey = getDisplayGroupKeyForAspect(KTSTR("value"));
    // With "value" bound to "soundBank", the class is the one soundBank leads to, not that of the
    // group's own objects. Once both group and key exist, a missing description gives null without
    // trying "displayGroup".
    if (valueGroup && valueKey) {
        KTClassDescription* description = valueGroup->getObjectClassDescription();
        return description ? description->getDestinationClassDescriptionForKeyPath(valueKey) : nullptr;
    }
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    return group ? group->getObjectClassDescription() : nullptr;
}

//==============================================================================
// Connection

void KTIconsViewAssoc::establishConnection()
{
    // Connecting twice without a break in between would otherwise leak the earlier item.
    KTReleaseAndClear(_item);
    _item = KTNewObject<KTIconsViewItem>();
    if (KTIconsView* view = getIconsView())
        view->setIconsViewDelegate(this);
    KTAssociation::establishConnection();
}

void KTIconsViewAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    // The delegate is cleared only if it is still this association, so one that has since taken
    // over the view stays in place.
    if (KTIconsView* view = getIconsView(); view && view->getIconsViewDelegate() == this) {
        // The view may hold the last reference to this association.
        KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
        view->setIconsViewDelegate(nullptr);
    }
    KTReleaseAndClear(_item);
}

//==============================================================================
// Model to view

void KTIconsViewAssoc::subjectChanged()
{
    KTIconsView* view = getIconsView();
    if (!view || !_item)
        return;
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    // Cleared first because it is not retained; if neither aspect resolves, it stays null and no
    // stale pointer is left behind.
    _currentValue = nullptr;
    // The binding makes the choice, not the result: a bound "value" that reads null does not fall
    // back to the "displayGroup" selection.
    if (getDisplayGroupForAspect(KTSTR("value")) && getDisplayGroupKeyForAspect(KTSTR("value")))
        _currentValue = getValueForAspect(KTSTR("value"));
    else if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup")))
        _currentValue = group->getSelectedObject();

    if (!_currentValue) {
        // The exception leaves before setItem, so the view keeps the item it had.
        if (_isMultipleSelectionSupported)
            KTNotImplemented("subjectChanged", kIconsSourceName);
        view->setItem(nullptr);
        return;
    }
    KTApplication* application = KTApplication::getApplication();
    KTImage* icon = application ? application->getIconForObject(_currentValue, KTZeroSize) : nullptr;
    // A missing icon is logged but does not stop the update: the item is still shown, with a null
    // image.
    if (!icon) {
        KTString* description = _currentValue->getObjectDescription();
        KTLog("KTIconsViewAssoc::subjectChanged() not image for object %s", description ? description->getCString() : "");
    }
    _item->setImage(icon);
    view->setItem(_item);
}

//==============================================================================
// Dragging out and dropping in

bool KTIconsViewAssoc::iconsViewWillProvideItemAtIndex(KTIconsView*, KTPasteboard* pasteboard, int)
{
    // With "value" bound, the objects dragged are the ones selected in its group, not the object
    // its key reaches.
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"));
    if (!group)
        group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    KTList* selection = group ? group->getSelectedObjects() : nullptr;
    if (!selection || !pasteboard)
        return false;
    KTRef<KTList> keep = KTRef<KTList>::retain(selection);
    // Must come before the two writes below, which it would otherwise wipe out.
    pasteboard->reset();
    pasteboard->setObjectsOfEditingContext(selection, group->getEditingContext());
    pasteboard->setGlobalIDsOfObjects(selection);
    return true;
}

uint8_t KTIconsViewAssoc::iconsViewWillUpdateDraging(KTIconsView*, KTPasteboard* pasteboard, int)
{
    if (!pasteboard)
        return 0;
    // Asks with the same context and class that the drop uses; the number of objects and the
    // "value" binding are checked only at the drop.
    return pasteboard->canGetObjectsInEditingContext(getEditingContext(), getObjectClassDescription()) ? kGenericDragOperation : 0;
}

bool KTIconsViewAssoc::iconsViewWillPerformDragging(KTIconsView*, KTPasteboard* pasteboard, int)
{
    if (!pasteboard)
        return false;
    KTList* objects = pasteboard->getObjectsInEditingContext(getEditingContext(), getObjectClassDescription());
    // A view bound only through "displayGroup" refuses every drop, since there is no key to write
    // to. Two dropped objects also give false, and nothing is changed.
    if (!objects || objects->getCount() != 1 || !getDisplayGroupForAspect(KTSTR("value")) || !getDisplayGroupKeyForAspect(KTSTR("value")))
        return false;
    // Storing the value can set off updates that release this association, so it is held until the
    // return.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    setValueForAspect(objects->getObjectAtIndex(0), KTSTR("value"));
    return true;
}
