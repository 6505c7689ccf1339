// KTBoxView: the titled group box. It draws a border in one of the
// appearance's border styles, optionally with a title, and clips its subviews
// to its bounds. Interface definitions group controls in it; the clip view
// keeps one to draw and measure its own border. All drawing and all border
// geometry come from the current appearance.
//
//     KTRef<KTBoxView> box = KTRef<KTBoxView>::adopt(KTNewObject<KTBoxView>());
//     box->setFrame(KTMakeRect(10, 30, 200, 120));
//     box->setTitle(KTSTR("Output"));
//     box->addSubview(levelSlider);            // cut off at the box's bounds
//     _KTRect inside = box->getContentRect();  // the bounds less the border
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTImage;
class KTLocale;

class KTBoxView : public KTView {
    KT_DECLARE_CLASS(KTBoxView)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Redisplays, also when the style is the same.
    void setBorderStyle(int style);
    int getBorderStyle() const { return _borderStyle; }
    // An equal title (in content) changes nothing and redisplays nothing.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    // Held for the box (retained) but not drawn by it; no redisplay.
    void setBackgroundTile(KTImage* image);
    KTImage* getBackgroundTile() const { return _backgroundTile; }
    void setLocalizesTitle(bool flag) { _localizesTitle = flag; }
    bool localizesTitle() const { return _localizesTitle; }

    // The area inside the border, by the current appearance (which must exist).
    _KTRect getContentRectForFrame(_KTRect rect);
    _KTRect getContentRect();

    // The appearance's box rectangle for this style, frame and title.
    _KTRect getDrawingFrame() override;
    void drawRect(_KTRect rect) override;
    // Clipped to the bounds.
    void drawSubviewsInRect(_KTRect rect) override;
    // Translates the title (when it localizes it), then the subviews.
    void localizeWithLocal(KTLocale* locale, KTString* hint) override;

private:
    int32_t _borderStyle = 3;
    KTImage* _backgroundTile = nullptr;
    KTString* _title = nullptr;
    bool _localizesTitle = true;
};

KTObject* _KTNew_KTBoxView();
