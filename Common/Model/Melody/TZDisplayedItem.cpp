/*
 * Keeps the list of representations that show a model item and passes redraw, update and
 * suspension requests on to them. addRepresentation and _removeRepresentation keep the list and
 * each representation's back pointer in step, and removal also clears the current representation,
 * which is only a bare pointer. The disable methods gather what they suspended in a second list,
 * which reenableDisplays works off in one go. Either list can be absent, so the walks test for it
 * first. Releasing an item disposes its representations before the lists go.
 */
#include "Common/Model/Melody/TZDisplayedItem.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"

KT_IMPLEMENT_CLASS(TZDisplayedItem, KTModelObject)

void TZDisplayedItem::initObject()
{
    KTModelObject::initObject();
    _representations = KTNewObject<KTList>();
}

void TZDisplayedItem::releaseObjects()
{
    disposeRepresentations();
    KTReleaseAndClear(_disabledRepresentations);
    KTReleaseAndClear(_representations);
    KTModelObject::releaseObjects();
}

// The item writes nothing of its own; the version marks the layout of its
// subclasses' records.
void TZDisplayedItem::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("TZDisplayedItem"), kClassVersion);
}

void TZDisplayedItem::initWithCoder(KTCoder* coder) { KTModelObject::initWithCoder(coder); }

TZDisplayRepBase* TZDisplayedItem::representationAt(int index) const
{
    // Has no test for a missing list or a bad index; callers check both before they get here.
    return static_cast<TZDisplayRepBase*>(_representations->getObjectAtIndex(index));
}

void TZDisplayedItem::addRepresentation(TZDisplayRepBase* representation)
{
    if (!representation)
        return;
    if (!_representations)
        _representations = KTNewObject<KTList>();
    _representations->addObject(representation);
    representation->_setDisplayedItem(this);
}

void TZDisplayedItem::_removeRepresentation(TZDisplayRepBase* representation)
{
    if (!representation || !_representations)
        return;
    // The pointer is not retained, so it has to go before the representation might be deleted.
    if (_currentRepresentation == representation)
        _currentRepresentation = nullptr;
    // Holds the representation to the end of the method, since the list may own the last reference
    // to it.
    KTRef<TZDisplayRepBase> keep = KTRef<TZDisplayRepBase>::retain(representation);
    representation->_setDisplayedItem(nullptr);
    _representations->removeObjectIdenticalTo(representation);
}

void TZDisplayedItem::disposeRepresentations()
{
    while (_representations && _representations->getCount() > 0) {
        // Noted before the call, because disposeRepresentation normally removes the entry through
        // _removeRepresentation.
        int count = _representations->getCount();
        TZDisplayRepBase* last = representationAt(count - 1);
        last->disposeRepresentation();
        // A representation that did not take itself out would loop forever.
        if (_representations->getCount() == count)
            _removeRepresentation(last);
    }
    _currentRepresentation = nullptr;
}

void TZDisplayedItem::invalidate(int aspects)
{
    for (int i = _representations ? _representations->getCount() - 1 : -1; i >= 0; --i)
        representationAt(i)->invalidate(aspects, 3);
}

void TZDisplayedItem::invalidateRootOnly(int aspects)
{
    for (int i = _representations ? _representations->getCount() - 1 : -1; i >= 0; --i)
        representationAt(i)->invalidate(aspects, 1);
}

void TZDisplayedItem::invalidateRepsWithoutSubreps(int aspects)
{
    // Reaches only the leaves; a representation with sub-representations is left out altogether.
    for (int i = _representations ? _representations->getCount() - 1 : -1; i >= 0; --i)
        if (!representationAt(i)->hasSubRepresentations())
            representationAt(i)->invalidate(aspects, 1);
}

void TZDisplayedItem::updateSubRepresentations()
{
    for (int i = _representations ? _representations->getCount() - 1 : -1; i >= 0; --i)
        representationAt(i)->updateSubRepresentations();
}

void TZDisplayedItem::updateSubRepresentationsOfType(KTNumber* type)
{
    for (int i = _representations ? _representations->getCount() - 1 : -1; i >= 0; --i)
        representationAt(i)->updateSubRepresentationsOfType(type);
}

void TZDisplayedItem::disableDisplays()
{
    for (int i = 0; _representations && i < _representations->getCount(); ++i)
        disableRepresentation(representationAt(i), false);
}

void TZDisplayedItem::disableRepresentation(TZDisplayRepBase* representation, bool conditionally)
{
    if (!_disabledRepresentations)
        _disabledRepresentations = KTNewObject<KTList>();
    representation->disableViewDisplay(conditionally);
    // Listed once per suspension: a representation disabled twice stands here twice and is
    // re-enabled twice, which balances the view's count.
    _disabledRepresentations->addObject(representation);
}

void TZDisplayedItem::disableDisplaysConditionallyExcept(TZDisplayRepBase* representation)
{
    // Suspension acts on a whole view, so other representations in the kept view are spared as
    // well. With no representation given, all of them are suspended.
    KTObject* keptView = representation ? representation->getRepresentationViewObject() : nullptr;
    for (int i = 0; _representations && i < _representations->getCount(); ++i) {
        TZDisplayRepBase* rep = representationAt(i);
        if (rep != representation && (!keptView || rep->getRepresentationViewObject() != keptView))
            disableRepresentation(rep, true);
    }
}

void TZDisplayedItem::disableDisplaysExceptForViews(KTList* views)
{
    for (int i = 0; _representations && i < _representations->getCount(); ++i) {
        TZDisplayRepBase* rep = representationAt(i);
        // Without a list of views no view is spared.
        if (!views || !views->containsObjectIdenticalTo(rep->getRepresentationViewObject()))
            disableRepresentation(rep, false);
    }
}

// Only the views this item quietened: a view's suspension is counted.
void TZDisplayedItem::reenableDisplays()
{
    if (!_disabledRepresentations)
        return;
    KTRef<KTList> disabled = KTRef<KTList>::adopt(_disabledRepresentations);
    // The field is emptied before the walk, so a suspension made while a view redraws starts a new
    // list instead of changing the one being walked.
    _disabledRepresentations = nullptr;
    for (int i = 0; i < disabled->getCount(); ++i)
        static_cast<TZDisplayRepBase*>(disabled->getObjectAtIndex(i))->reenableViewDisplay();
}
