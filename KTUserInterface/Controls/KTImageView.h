// KTImageView: a control that shows one image in its bounds, over an
// optional background colour and inside an optional border drawn by the
// appearance. The image is centred, shrunk to fit (scaling 1, each axis on
// its own), stretched over the bounds (scaling 3) or shown at its natural
// size (any other scaling). The object value is the image. An image loaded
// by resource name is reloaded when the appearance changes, so themed images
// follow the theme. With dragging on the user drags the image out; with
// dropping on, an image reference or an image file can be dropped in.
//
//     KTRef<KTImageView> view = KTRef<KTImageView>::adopt(KTNewObject<KTImageView>());
//     view->setFrame(KTMakeRect(0, 0, 64, 64));
//     view->setImageName(KTSTR("Logo"));     // the appearance's "Logo" first
//     view->setDropEnabled(true);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTColor;
class KTImage;

using KTImageAlignment = int;
using KTImageScaling = int;

class KTImageView : public KTControl {
    KT_DECLARE_CLASS(KTImageView)
public:
    static void setUpClassDescription(KTClassDescription* d);
    // Observes appearance changes from here until released.
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    // "setImageName" (one "KTString *") and "getImageName" (result
    // "KTString *"); other names go to the control.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    void responderHierarchyWillBeReleased() override;

    // Retained; a different image redisplays the whole view.
    void setImage(KTImage* image);
    KTImage* getImage() const { return _image; }
    // A KTImage (subclasses included) becomes the image; anything else clears it.
    void setObjectValue(KTObject* value) override;
    KTObject* getObjectValue() override;
    // Nil or empty clears; otherwise the image of that resource name (the
    // current appearance's first), nil when there is none.
    void setImageName(KTString* name);
    // The image's resource name; nil without image or for one not loaded by name.
    KTString* getImageName();
    void setImageAlignment(KTImageAlignment alignment);
    KTImageAlignment getImageAlignment() const { return _imageAlignment; }
    void setImageScaling(KTImageScaling scaling);
    KTImageScaling getImageScaling() const { return _imageScaling; }
    void setBorderStyle(KTBorderStyle style);
    KTBorderStyle getBorderStyle() const { return _borderStyle; }
    // Retained.
    void setBackgroundColor(KTColor* color);
    KTColor* getBackgroundColor() const { return _backgroundColor; }
    // The bounds, or inside the border by the appearance.
    _KTRect getContentRect();
    void setDragEnabled(bool flag) { _dragEnabled = flag; }
    bool isDragEnabled() const { return _dragEnabled; }
    void setDropEnabled(bool flag) { _dropEnabled = flag; }
    bool isDropEnabled() const { return _dropEnabled; }

    void drawRect(_KTRect rect) override;
    // While dragging is on and there is an image.
    bool respondsToMouseEvents() override;
    // Drags a snapshot of the view with a reference to the image.
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    // While dropping is on: image references and file paths answer the
    // generic operation (4); otherwise the responder's defaults.
    int draggingUpdated(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    // A file that does not load leaves the image and gives the default answer.
    bool performDragOperation(KTDraggingInfo* info) override;

private:
    bool offersImage(KTDraggingInfo* info);

    KTImage* _image = nullptr;
    KTImageAlignment _imageAlignment = 0;
    KTImageScaling _imageScaling = 1;
    KTBorderStyle _borderStyle = 0;
    KTColor* _backgroundColor = nullptr;
    bool _dragEnabled = false;
    bool _dropEnabled = false;
};

KTObject* _KTNew_KTImageView();
