// KTViewLayer: a named group of subviews of one view, with flags saying
// whether the group is visible and editable, and a small overview picture of
// what the group shows. A view with layers enabled keeps a list of them
// (KTView::addViewLayer) and can tell to which layer a subview belongs. The
// layer only holds its data and draws its overview; the flags are plain data
// for the code that consults them.
//
//     KTRef<KTViewLayer> layer = KTRef<KTViewLayer>::adopt(KTNewObject<KTViewLayer>());
//     layer->setName(KTSTR("Controls"));
//     layer->addView(knob);                  // a subview of panel
//     panel->addViewLayer(layer.get());
//     KTImage* overview = layer->getOverviewImage();   // 48 x 32
//
// Threads: main thread only (making the overview focuses images and draws views).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTImage;
class KTList;
class KTView;

class KTViewLayer : public KTObject {
    KT_DECLARE_CLASS(KTViewLayer)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Answers "getOverviewImage" (a "KTImage *"); other names go to KTObject.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    void setName(KTString* name);
    KTString* getName() const { return _name; }
    void setVisible(bool flag) { _isVisible = flag; }
    bool isVisible() const { return _isVisible; }
    void setEditable(bool flag) { _isEditable = flag; }
    bool isEditable() const { return _isEditable; }
    // The layer's views (retained by the list), expected to share one superview.
    KTList* getViews() const { return _views; }
    void addView(KTView* view);
    void removeView(KTView* view);

    // A new 48 x 32 picture of the layer's views, reduced proportionally and
    // centred over the window background colour; nil without views, without
    // a superview or for an empty superview. The overview made before stays
    // valid until the current autorelease pool drains.
    KTImage* getOverviewImage();
    // Not implemented: "KTNotImplementedException".
    KTImage* getOverviewImageWithSize(_KTSize size);
    void invalidateOverviewImageCache();

private:
    KTImage* makeOverviewImage();

    KTString* _name = nullptr;
    bool _isEditable = true;
    bool _isVisible = true;
    KTList* _views = nullptr;
    KTImage* _overviewImage = nullptr;
};

KTObject* _KTNew_KTViewLayer();

// The rectangle of rect's size fitted proportionally into size and centred
// there; rect's origin is not used.
_KTRect KTProportionalyScaledRect(_KTRect rect, _KTSize size);
