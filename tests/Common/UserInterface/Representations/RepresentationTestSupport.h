// What the representation tests share: items with sub-items and fixture
// rectangles, a representation that takes its rectangles from its item (moved
// by the view's content anchor) and records what reaches it, and a view that
// records the rectangles it is asked to display and the steps of its drawing.
#pragma once

#include "Support/KTGeometryTestSupport.h"
#include "KTFoundation/KTTestSupport.h"

#include "Common/Model/Melody/TZDisplayedItem.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Common/UserInterface/Representations/TZRepresentationView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace reptest {

inline KTNumber* type(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }

// One journal for every recorder, in call order.
inline std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

inline std::vector<std::string> describe(KTStorage* rects)
{
    std::vector<std::string> out;
    for (int i = 0; i < rects->getCount(); ++i)
        out.push_back(describe(*static_cast<_KTRect*>(rects->getElementAtIndex(i))));
    return out;
}

inline KTStorage* newRectStorage()
{
    KTStorage* rects = static_cast<KTStorage*>(KTNewObject<KTStorage>()->autorelease());
    rects->setStoresElementsByReference(false);
    rects->setElementSize(sizeof(_KTRect));
    return rects;
}

// An item with ordered sub-items and a rectangle per representation type
// (type -1 for every other type), in model coordinates.
class TestItem : public TZDisplayedItem {
    KT_DECLARE_CLASS(TestItem)
public:
    void initObject() override
    {
        TZDisplayedItem::initObject();
        children = KTNewObject<KTList>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(children);
        TZDisplayedItem::releaseObjects();
    }
    _KTRect frameFor(int typeNumber) const
    {
        auto it = frames.find(typeNumber);
        return it != frames.end() ? it->second : frame;
    }

    std::string name;
    KTList* children = nullptr;
    _KTRect frame = {0, 0, 0, 0};
    std::map<int, _KTRect> frames;
    // The colour its representations fill their rectangle with; none: not filled.
    float red = -1, green = 0, blue = 0;
};

inline KTRef<TestItem> makeItem(const std::string& name, _KTRect frame = {0, 0, 0, 0})
{
    KTRef<TestItem> item = KTRef<TestItem>::adopt(KTNewObject<TestItem>());
    item->name = name;
    item->frame = frame;
    return item;
}

inline KTList* listOf(std::initializer_list<KTObject*> objects)
{
    KTList* list = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    for (KTObject* o : objects)
        list->addObject(o);
    return list;
}

// Shows its item's children with every type it shows; its rectangles are
// the item's for its type, moved by the view's content anchor.
class TestRep : public TZDisplayRep {
    KT_DECLARE_CLASS(TestRep)
public:
    void setType(int number) { setRepresentationType(type(number)); }
    std::string name() const
    {
        auto* item = static_cast<TestItem*>(_displayedItem);
        const std::string base = item ? item->name : "?";
        return _representationType ? base + "/" + std::to_string(_representationType->getIntValue()) : base;
    }

    KTList* _displayedSubItemsForType(KTNumber*) override
    {
        auto* item = static_cast<TestItem*>(_displayedItem);
        return item ? item->children : nullptr;
    }
    TZDisplayRep* _newSubrepForType(KTNumber* t) override
    {
        ++creations;
        if (refusedCreations.count(creations))
            return nullptr;
        TestRep* rep = KTNewObject<TestRep>();
        rep->setRepresentationType(t);
        return rep;
    }
    void newSubrepWasAdded() override { ++addedCalls; }
    bool shouldInvalidateNeighboursOfNewSubreps() override { return invalidatesNeighbours; }
    bool shouldKnowHitPosition() override { return knowsHitPosition; }
    void invalidate(int aspects, int mode) override
    {
        invalidations.push_back({aspects, mode});
        TZDisplayRep::invalidate(aspects, mode);
    }
    void calcRects() override
    {
        ++calcCount;
        auto* item = static_cast<TestItem*>(_displayedItem);
        _KTRect r = item && _representationType ? item->frameFor(_representationType->getIntValue()) : (item ? item->frame : KTZeroRect);
        if (TZRepresentationView* view = getRepresentationView()) {
            r.x += view->getContentAnchor().x;
            r.y += view->getContentAnchor().y;
        }
        _appearanceRect = _selectionRect = _newBackgroundRect = r;
        _invalidMask &= ~TZInvalidShape;
    }
    void draw(_KTRect rect) override
    {
        TZDisplayRep::draw(rect);
        TZRepresentationView* view = getRepresentationView();
        journal().push_back("draw " + name() + " level " + std::to_string(view ? view->getCurrentDrawingLevel() : -1));
        auto* item = static_cast<TestItem*>(_displayedItem);
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        if (item && item->red >= 0 && context && !_cachedImage) {
            context->setColor(KTColor::createWithRGBValues(item->red, item->green, item->blue));
            context->fillRect(_appearanceRect);
        }
        commitDrawing();
    }
    // A concrete parent commits once the base has drawn anything.
    int drawMarkedRepresentations(_KTRect rect) override
    {
        const int drawn = TZDisplayRep::drawMarkedRepresentations(rect);
        if (drawn > 0)
            commitDrawing();
        return drawn;
    }
    // Sub-representations of the type, in list order, by name.
    std::vector<std::string> order()
    {
        std::vector<std::string> names;
        for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i)
            names.push_back(static_cast<TestRep*>(_subRepresentations->getObjectAtIndex(i))->name());
        return names;
    }
    TestRep* sub(int index) { return static_cast<TestRep*>(_subRepresentations->getObjectAtIndex(index)); }
    TestRep* subFor(TZDisplayedItem* item, int number) { return static_cast<TestRep*>(getSubRepresentationForItem(item, type(number))); }

    std::vector<std::pair<int, int>> invalidations;
    int creations = 0;
    std::set<int> refusedCreations;
    int addedCalls = 0;
    int calcCount = 0;
    bool invalidatesNeighbours = false;
    bool knowsHitPosition = false;
};

// A root representation of the item, hosted by the view when one is given.
inline KTRef<TestRep> makeRoot(TestItem* item, TZRepresentationView* view = nullptr)
{
    KTRef<TestRep> rep = KTRef<TestRep>::adopt(KTNewObject<TestRep>());
    item->addRepresentation(rep.get());
    if (view)
        view->addRepresentation(rep.get());
    return rep;
}

// Records what it is asked to display and the steps of its drawing.
class TestRepresentationView : public TZRepresentationView {
    KT_DECLARE_CLASS(TestRepresentationView)
public:
    void setNeedsDisplayRect(_KTRect rect) override
    {
        displayed.push_back(rect);
        TZRepresentationView::setNeedsDisplayRect(rect);
    }
    void makeBackImage() override
    {
        journal().push_back("makeBackImage");
        TZRepresentationView::makeBackImage();
    }
    void willDrawRepresentationsInRect(_KTRect rect) override { journal().push_back("willDraw " + describe(rect)); }
    void drawBackgroundForRect(_KTRect rect, KTList* images) override
    {
        int marked = 0;
        for (int i = 0; i < _representations->getCount(); ++i)
            marked += static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i))->getMarkedRepresentations()->getCount();
        journal().push_back("background " + describe(rect) + " marked " + std::to_string(marked));
        TZRepresentationView::drawBackgroundForRect(rect, images);
    }
    void didDrawRepresentationsInRect(_KTRect rect) override
    {
        journal().push_back("didDraw " + describe(rect) + " level " + std::to_string(getCurrentDrawingLevel()));
    }
    int getDrawingLevelCount() override { return levels; }
    bool shouldRegisterAsCurrentRepresentation() override { return registersAsCurrent; }
    void setBackImageValid(bool flag) { _backImageIsValid = flag; }
    void setDisplayIsCurrent(bool flag) { _displayIsCurrent = flag; }

    std::vector<_KTRect> displayed;
    int levels = 1;
    bool registersAsCurrent = true;
};

} // namespace reptest
