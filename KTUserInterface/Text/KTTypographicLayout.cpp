// KTTypographicLayout: text storage, the lazy-layout protocol and containers.
#include "KTUserInterface/Text/KTTypographicLayout.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTTypographicLayout, KTObject, KTTypographicLayout::setUpClassDescription)

namespace {

constexpr const char* kSource = "KTUserInterface/KTTypographicLayout";

} // namespace

void KTTypographicLayout::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTypographicLayout, _string, "KTString", false);
    KT_ATTRIBUTE_MEMBER(d, KTTypographicLayout, _isEditable);
    KT_RELATIONSHIP_MEMBER(d, KTTypographicLayout, _containers, "KTLayoutContainer", true);
}

void KTTypographicLayout::initObject()
{
    KTObject::initObject();
    _laidOutLength = -1;
    _isEditable = true;
    if (!_containers) {
        _containers = KTNewObject<KTList>();
        KTRef<KTLayoutContainer> container = KTRef<KTLayoutContainer>::adopt(KTNewObject<KTLayoutContainer>());
        container->setSize(KTMakeSize(KTLayoutUnlimited, KTLayoutUnlimited));
        container->setLayout(this);
        _containers->addObject(container.get());
    }
}

void KTTypographicLayout::releaseObjects()
{
    KTReleaseAndClear(_string);
    KTReleaseAndClear(_graphicsContext);
    KTReleaseAndClear(_containers);
    KTObject::releaseObjects();
}

//==============================================================================
// Text

void KTTypographicLayout::_setStringValue(KTString* string)
{
    if (!string)
        string = KTString::getEmptyString();
    if (!_isEditable) {
        KTAssign(_string, string);
        return;
    }
    if (_string == string && string->isMutable())
        return;
    if (_string && _string->isMutable()) {
        _string->setString(string);
        return;
    }
    // An own mutable string with the argument's characters.
    KTString* own = KTNewObject<KTString>();
    own->setString(string);
    KTReleaseAndClear(_string);
    _string = own;
}

void KTTypographicLayout::setStringValue(KTString* string)
{
    _setStringValue(string);
    invalidateLayoutInCharacterRange(KTMakeRange(0, _string->getLength()));
}

KTString* KTTypographicLayout::getStringValue() { return _string; }

void KTTypographicLayout::replaceStringInRangeWithString(KTRange, KTString*)
{
    KTNotImplemented("replaceStringInRangeWithString", kSource);
}

KTRange KTTypographicLayout::getEntireCharacterRange() { return KTMakeRange(0, _string ? _string->getLength() : 0); }

void KTTypographicLayout::setCharacterFormatInRange(KTCharacterFormat*, KTRange)
{
    KTNotImplemented("setCharacterFormatInRange", kSource);
}

KTCharacterFormat* KTTypographicLayout::getCharacterFormatAtIndex(int, KTRange*)
{
    KTNotImplemented("getCharacterFormatAtIndex", kSource);
}

//==============================================================================
// Lazy layout

void KTTypographicLayout::performLayoutInCharacterRange(KTRange) { KTNotImplemented("performLayoutInCharacterRange", kSource); }

void KTTypographicLayout::invalidateLayoutInCharacterRange(KTRange) { _laidOutLength = -1; }

void KTTypographicLayout::validateLayoutInCharacterRange(KTRange)
{
    if (isLayoutValid())
        return;
    performLayoutInCharacterRange(getEntireCharacterRange());
}

void KTTypographicLayout::validateLayoutInRect(_KTRect) { validateLayoutInCharacterRange(getEntireCharacterRange()); }

void KTTypographicLayout::validateLayout() { validateLayoutInCharacterRange(getEntireCharacterRange()); }

//==============================================================================
// Geometry

_KTRect KTTypographicLayout::getEnclosingRect() { KTNotImplemented("getEnclosingRect", kSource); }

KTStorage* KTTypographicLayout::getEnclosingRects(KTStorage*) { KTNotImplemented("getEnclosingRects", kSource); }

int KTTypographicLayout::getLineCount() { KTNotImplemented("getLineCount", kSource); }

int KTTypographicLayout::getLineIndexAtCharacterIndex(int) { KTNotImplemented("getLineIndexAtCharacterIndex", kSource); }

_KTRect KTTypographicLayout::getDrawingRectForCharacterAtIndex(int)
{
    KTNotImplemented("getDrawingRectForCharacterAtIndex", kSource);
}

//==============================================================================
// Drawing target

void KTTypographicLayout::setGraphicsContext(KTGraphicsContext* context) { KTAssign(_graphicsContext, context); }

KTGraphicsContext* KTTypographicLayout::getGraphicsContext()
{
    return _graphicsContext ? _graphicsContext : KTGraphicsContext::getCurrentContext();
}

//==============================================================================
// Containers

KTList* KTTypographicLayout::getContainers()
{
    KTAssert(_containers);
    return _containers;
}

KTLayoutContainer* KTTypographicLayout::getContainer()
{
    if (!_containers || _containers->getCount() != 1)
        return nullptr;
    // A decoded layout may hold anything in its list.
    return KTCast<KTLayoutContainer>(_containers->getObjectAtIndex(0));
}

void KTTypographicLayout::addContainer(KTLayoutContainer* object)
{
    KTAssert(_containers);
    KTAssert(object);
    willAddObjectToRelationshipWithKey(object, KTSTR("containers"));
    _containers->addObject(object);
}

void KTTypographicLayout::insertContainerAtIndex(KTLayoutContainer* object, int index)
{
    KTAssert(_containers);
    KTAssert(object);
    willInsertObjectIntoRelationshipWithKeyAtIndex(object, KTSTR("containers"), index);
    _containers->insertObjectAtIndex(object, index);
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
}

void KTTypographicLayout::removeContainer(KTLayoutContainer* object)
{
    KTAssert(_containers);
    KTAssert(object);
    willRemoveObjectFromRelationshipWithKey(object, KTSTR("containers"));
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
    _containers->removeObject(object);
}
