// KTRulerView: the strip a clip view shows beside its document, scrolled with
// it along one axis: the base of column headers and of the editors' time and
// pitch rulers. A clip view adopts a ruler as the document of a ruler clip
// view of its own (whose master it is); the ruler finds that clip view, its
// document and its axis through the tree. The base draws a plain grey ruler
// with a base line and twenty evenly spaced ticks; subclasses replace the
// drawing and the thickness.
//
//     KTRef<KTRulerView> ruler = KTRef<KTRulerView>::adopt(KTNewObject<KTRulerView>());
//     clipView->setHorizontalRulerView(ruler.get());
//     ruler->isHorizontalRuler();                    // true
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTClipView;

class KTRulerView : public KTView {
    KT_DECLARE_CLASS(KTRulerView)
public:
    // A square of the ruler width at the origin.
    void initObject() override;
    void drawRect(_KTRect rect) override;

    // The thickness of the strip: a horizontal ruler's height, a vertical
    // one's width. 15 here.
    virtual float getRulerWidth();
    // Where the ticks start: the first lies at indent - 1. Not redisplayed.
    void setIndent(float indent) { _indent = indent; }
    float getIndent() const { return _indent; }
    // The master of the nearest enclosing clip view; nil outside any.
    KTClipView* getClipView();
    // That clip view's document view, else the enclosing scroll view's.
    KTView* getDocumentView();
    // Both need a clip view (assertion "getClipView()").
    bool isHorizontalRuler();
    bool isVerticalRuler();

private:
    float _indent = 0;
};

KTObject* _KTNew_KTRulerView();
