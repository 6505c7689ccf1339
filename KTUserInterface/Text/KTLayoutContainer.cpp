// KTLayoutContainer and KTLayoutLine: limits, the list of lines, drawing.
#include "KTUserInterface/Text/KTLayoutContainer.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTParagraphLayout.h"
#include "KTUserInterface/Text/KTTypographicLayout.h"

// Keeps the lines that a layout pass produces and draws those that meet a given rectangle. The
// paragraph layout empties the container's list, cuts line rectangles with adjustLineRect and
// appends its lines with addLine. Drawing runs from drawRect through KTLayoutLine::draw back to
// the paragraph layout recorded in the line. A container does not retain its layout, nor a line
// its paragraph layout, while a line does retain the container given to setContainer.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTLayoutContainer, KTObject, KTLayoutContainer::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTLayoutLine, KTObject, KTLayoutLine::setUpClassDescription)

//==============================================================================
// KTLayoutContainer

void KTLayoutContainer::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTLayoutContainer, _size);
    KT_RELATIONSHIP_MEMBER(d, KTLayoutContainer, _lines, "KTLayoutLine", true);
    KTRelationship* layout = KT_RELATIONSHIP_MEMBER(d, KTLayoutContainer, _layout, "KTTypographicLayout", false);
    // The layout is a back reference, so the model is told not to own or retain it. This must
    // agree with setLayout, which stores the bare pointer.
    layout->setSourceOwnsDestination(false);
    layout->setSourceRetainsDestination(false);
}

void KTLayoutContainer::initObject()
{
    KTObject::initObject();
    if (!_lines)
        _lines = KTNewObject<KTList>();
}

void KTLayoutContainer::releaseObjects()
{
    KTReleaseAndClear(_lines);
    // Cleared without a release, because setLayout took no reference.
    _layout = nullptr;
    KTObject::releaseObjects();
}

KTList* KTLayoutContainer::getLines()
{
    KTAssert(_lines);
    return _lines;
}

void KTLayoutContainer::addLine(KTLayoutLine* object)
{
    KTAssert(_lines);
    KTAssert(object);
    _lines->addObject(object);
}

void KTLayoutContainer::insertLineAtIndex(KTLayoutLine* object, int index)
{
    KTAssert(_lines);
    KTAssert(object);
    _lines->insertObjectAtIndex(object, index);
}

void KTLayoutContainer::removeLine(KTLayoutLine* object)
{
    KTAssert(_lines);
    KTAssert(object);
    _lines->removeObject(object);
}

void KTLayoutContainer::removeAllLines()
{
    KTAssert(_lines);
    _lines->removeAllObjects();
}

void KTLayoutContainer::setLayout(KTTypographicLayout* layout)
{
    _layout = layout;
}

void KTLayoutContainer::validateLayout()
{
    if (_layout)
        _layout->validateLayout();
}

_KTRect KTLayoutContainer::adjustLineRect(_KTRect rect)
{
    // With a limit of 300 a width of 500 becomes 300 and a width of 200 stays; x, y and height
    // pass through unchanged.
    if (isWidthLimited() && _size.width < rect.width)
        rect.width = _size.width;
    return rect;
}

void KTLayoutContainer::drawRect(_KTRect rect)
{
    KTAssert(_layout);
    // The lines are read only after this, since a layout pass empties the list and fills it again.
    _layout->validateLayout();
    KTGraphicsContext* context = _layout->getGraphicsContext();
    KTAssert(context);
    context->saveState();
    context->addClipRect(rect);
    // Holds the list for the whole loop, so that it stays alive while the lines' drawing code
    // runs.
    KTRef<KTList> lines = KTRef<KTList>::retain(getLines());
    for (int i = 0; i < lines->getCount(); ++i) {
        KTLayoutLine* line = static_cast<KTLayoutLine*>(lines->getObjectAtIndex(i));
        if (KTIntersectsRect(line->getRect(), rect))
            line->draw();
    }
    context->restoreState();
}

void KTLayoutContainer::drawLineAtIndex(int index) { static_cast<KTLayoutLine*>(getLines()->getObjectAtIndex(index))->draw(); }

//==============================================================================
// KTLayoutLine

void KTLayoutLine::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTLayoutLine, _rect);
    KT_ATTRIBUTE_MEMBER(d, KTLayoutLine, _ascender);
    KT_ATTRIBUTE_MEMBER(d, KTLayoutLine, _descender);
    KT_ATTRIBUTE_MEMBER(d, KTLayoutLine, _characterRange);
    KT_RELATIONSHIP_MEMBER(d, KTLayoutLine, _container, "KTLayoutContainer", false);
    KTRelationship* paragraph = KT_RELATIONSHIP_MEMBER(d, KTLayoutLine, _paragraphLayout, "KTParagraphLayout", false);
    // Neither owned nor retained: the paragraph layout holds its lines in a list, and a reference
    // back would keep both alive for good.
    paragraph->setSourceOwnsDestination(false);
    paragraph->setSourceRetainsDestination(false);
}

void KTLayoutLine::releaseObjects()
{
    KTReleaseAndClear(_container);
    _paragraphLayout = nullptr;
    KTObject::releaseObjects();
}

void KTLayoutLine::setContainer(KTLayoutContainer* container)
{
    KTAssign(_container, container);
}

void KTLayoutLine::setParagraphLayout(KTParagraphLayout* layout)
{
    _paragraphLayout = layout;
}

void KTLayoutLine::draw()
{
    if (_paragraphLayout)
        _paragraphLayout->drawLine(this);
}
