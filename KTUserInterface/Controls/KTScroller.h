// KTScroller: the scroll bar of clip and scroll views, a slider whose value
// (0 to 1) is the scrolled position of a clip view's document and whose knob
// proportion is the visible fraction of it, drawn by the appearance as
// control type 9 ("Scroller"). It adds arrow buttons that repeat while held,
// paging by a Shift-click on the track, and the link to the clip view, which
// receives its actions unless another responder was set. A vertical
// scroller's value grows downward.
//
//     KTRef<KTScroller> bar = KTRef<KTScroller>::adopt(KTNewObject<KTScroller>());
//     bar->setFrame(KTMakeRect(0, 185, 200, KTScroller::scrollerWidth()));
//     bar->setKnobProportion(0.25f);     // a quarter of the document shows
//     bar->setClipView(clip);            // the clip view does this itself
//
// A held arrow steps once, waits 0.3 s for any event, then steps once per
// 0.05 s until one arrives.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTSlider.h"

class KTClipView;

class KTScroller : public KTSlider {
    KT_DECLARE_CLASS(KTScroller)
public:
    KTScroller();
    static void setUpClassDescription(KTClassDescription* d);

    // The standard thickness: 15.
    static float scrollerWidth();

    // Redisplays; not limited.
    void setKnobProportion(float proportion);
    float getKnobProportion() const { return _knobProportion; }
    // The clip view it scrolls: neither owned nor retained; the clip view
    // sets itself and clears itself.
    void setClipView(KTClipView* clipView) { _clipView = clipView; }
    KTClipView* getClipView() const { return _clipView; }
    // The control's responder when one is set, else the clip view.
    KTResponder* getResponder() override;
    // Whether the appearance draws arrows.
    bool hasButtons();
    // Zero without arrows; squares of the scroller's thickness at its end
    // (the decrease arrow at the start when the appearance uses single arrows).
    _KTRect getIncreaseArrowRect();
    _KTRect getDecreaseArrowRect();
    // Whether there is anything to scroll: a proportion below 1, a knob
    // shorter than the track and the scroller enabled.
    bool _isUsable();
    // One arrow step: a tenth of the proportion (a tenth of the range for
    // proportion 0) up or down by the held arrow, limited to the range, sent
    // as a single action.
    void _performButtonScrolling();
    // Not implemented: "KTNotImplementedException".
    void handleButtonEvent(KTEvent* event);

    // "KTScrollerButtonPressedAction" makes one arrow step; the rest goes to the control.
    void handleAction(KTAction* action) override;
    // Arrows repeat while held; other presses and the wheel go to the slider.
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;
    bool isSmall() override;
    bool isVerticallyFlipped() override;
    // The appearance's for type 9, moved along by the thickness when the
    // appearance puts one arrow at each end.
    _KTRect getKnobRect() override;
    _KTRect getContentRect() override;
    // One page: proportion / (1 - proportion).
    float getNormalizedClickIncrement() override;

    bool isIncreaseArrowPressed() const { return _isIncreaseArrowPressed; }
    bool isDecreaseArrowPressed() const { return _isDecreaseArrowPressed; }

private:
    _KTRect shiftedForSingleArrows(_KTRect rect);

    KTClipView* _clipView = nullptr;
    float _knobProportion = 0.33333f;
    bool _isIncreaseArrowPressed = false;
    bool _isDecreaseArrowPressed = false;
};

KTObject* _KTNew_KTScroller();

// The current appearance's scrollBarUsesSingleArrows.
bool KTCarbonScrollBarUsesSingleArrows();
