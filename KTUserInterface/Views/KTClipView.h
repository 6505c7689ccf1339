// KTClipView: shows a rectangular part of a larger view, its document view,
// which is its subview. Scrolling moves the document view's frame origin to
// the negative of the offset, so that the part of the document at the offset
// shows at the clip view's top-left corner. So far the clip view keeps its
// document view inside itself; its scrollers, rulers, zoom buttons and border
// come with its layout.
//
//     KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
//     clip->setFrame(KTMakeRect(0, 0, 200, 100));
//     clip->setDocumentView(score);             // a view larger than the clip view
//     clip->setDocumentViewOffset(KTMakePoint(0, 40));
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTClipView : public KTView {
    KT_DECLARE_CLASS(KTClipView)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Replaces the document view (a subview; retained), then keeps it inside.
    void setDocumentView(KTView* view);
    KTView* getDocumentView() const { return _docView; }
    // The point of the document shown at the top-left corner: (-x, -y) of
    // the document view's origin; (0, 0) without one.
    _KTPoint getDocumentViewOffset();
    // Whole numbers (truncated), kept inside the document; redisplays the
    // clip view. Nothing for the current offset.
    void setDocumentViewOffset(_KTPoint offset);
    // Only writes the document view's origin, without autoresizing.
    void _setDocumentViewOffset(_KTPoint offset);
    // Keeps the document view inside the clip view (a vertically sizable
    // document is exactly as tall while there is no vertical scroller).
    void adjustViewOffsetAndRulers();
    void anySizeDidChange() { adjustViewOffsetAndRulers(); }

private:
    KTView* _docView = nullptr;
};

KTObject* _KTNew_KTClipView();
