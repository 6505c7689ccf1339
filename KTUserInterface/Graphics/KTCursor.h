// KTCursor: a mouse cursor as an image with a hot spot, the point of the
// image that marks the mouse position. Views answer cursors for the points
// under the mouse and the window's root view shows them (through
// PlatformCursor.h); the class-wide current cursor is kept here.
//
//     KTCursor* cross = KTCursor::createWithImageAndHotSpot(image, KTMakePoint(7, 7));
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTImage;

class KTCursor : public KTObject {
    KT_DECLARE_CLASS(KTCursor)
public:
    void releaseObjects() override;

    // Autoreleased; the image is retained.
    static KTCursor* createWithImageAndHotSpot(KTImage* image, _KTPoint hotSpot);

    void setImage(KTImage* image);
    KTImage* getImage() const { return _image; }
    void setHotSpot(_KTPoint hotSpot) { _hotSpot = hotSpot; }
    _KTPoint getHotSpot() const { return _hotSpot; }

    // The previous current cursor goes to the autorelease pool; the new one is retained.
    static void setCurrentCursor(KTCursor* cursor);
    static KTCursor* getCurrentCursor();

    // A platform cursor (for PlatformSetWindowCursor) of the image and hot
    // spot, owned by the caller (PlatformReleaseCursor); nil without an image
    // or a display.
    void* createPlatformCursor();

private:
    KTImage* _image = nullptr;
    _KTPoint _hotSpot{0, 0};
};

KTObject* _KTNew_KTCursor();
