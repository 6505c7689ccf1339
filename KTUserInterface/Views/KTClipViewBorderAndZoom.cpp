// A clip view's zoom buttons at the ends of its scrollers and the border box
// behind it: making, placing, installing and letting them go.
#include "KTUserInterface/Views/KTClipView.h"

#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTBoxView.h"

namespace {

// A new zoom button (the caller holds it): border style 6, the picture of the
// resource number in green.
KTButton* makeZoomButton(const char* actionName, int resourceId)
{
    KTButton* button = KTNewObject<KTButton>();
    button->setBorderStyle(6);
    button->setActionName(KTString::createWithCString(actionName));
    button->setImage(KTImage::imageWithResourceId(resourceId, KTColor::createWithRGBValues(0, 1, 0)));
    return button;
}

// Puts the view into the superview unless it is there already.
void install(KTView* view, KTView* superview)
{
    if (view->getSuperview() == superview)
        return;
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    view->removeFromWindow();
    superview->addSubview(view);
}

} // namespace

_KTRect KTClipView::getLayoutRect()
{
    return _boxView ? _boxView->getContentRectForFrame(_enclosingFrame) : _enclosingFrame;
}

void KTClipView::setHasZoomButtons(bool flag, bool proportional)
{
    if (proportional) {
        KTLog("Proportional zooming not supported yet.");
        return;
    }
    if (!flag || _hZoomInButton)
        return;
    // A second call with only a vertical scroller must not make a second pair.
    if (_vScroller && !_vZoomInButton) {
        _vZoomInButton = makeZoomButton("KTZoomInVertically", 1);
        _vZoomOutButton = makeZoomButton("KTZoomOutVertically", 2);
        // Placed at once: the scroller's length depends on the buttons' size.
        _vZoomOutButton->setFrame(getVerticalZoomOutButtonFrame());
        _vZoomInButton->setFrame(getVerticalZoomInButtonFrame());
    }
    if (_hScroller) {
        _hZoomInButton = makeZoomButton("KTZoomInHorizontally", 1);
        _hZoomOutButton = makeZoomButton("KTZoomOutHorizontally", 2);
        _hZoomOutButton->setFrame(getHorizontalZoomOutButtonFrame());
        _hZoomInButton->setFrame(getHorizontalZoomInButtonFrame());
    }
    for (KTButton* button : {_vZoomInButton, _vZoomOutButton, _hZoomInButton, _hZoomOutButton}) {
        if (!button)
            continue;
        button->setBordered(true);
        button->setContinuouslySendingActions(true);
    }
    tile();
    // A button holds its responder: only installed buttons name this clip
    // view, so that one never installed is not kept alive by its own buttons.
    if (_superview)
        for (KTButton* button : {_vZoomInButton, _vZoomOutButton, _hZoomInButton, _hZoomOutButton})
            if (button) {
                install(button, _superview);
                button->setResponder(this);
            }
}

void KTClipView::tileZoomButtons()
{
    if (_vZoomOutButton)
        _vZoomOutButton->setFrame(getVerticalZoomOutButtonFrame());
    if (_vZoomInButton)
        _vZoomInButton->setFrame(getVerticalZoomInButtonFrame());
    if (_hZoomOutButton)
        _hZoomOutButton->setFrame(getHorizontalZoomOutButtonFrame());
    if (_hZoomInButton)
        _hZoomInButton->setFrame(getHorizontalZoomInButtonFrame());
}

void KTClipView::setBordered(bool flag)
{
    if (flag && !_boxView) {
        _boxView = KTNewObject<KTBoxView>();
        _boxView->setBorderStyle(2);
        if (_superview)
            _superview->addViewPositionedRelativeTo(_boxView, KTViewOrderedBelow, this);
    } else if (!flag && _boxView) {
        _boxView->removeFromWindow();
        KTReleaseAndClear(_boxView);
    }
}

void KTClipView::setBorderStyle(int style)
{
    if (_boxView)
        _boxView->setBorderStyle(style);
}

int KTClipView::getBorderStyle() const { return _boxView ? _boxView->getBorderStyle() : 0; }

void KTClipView::attachZoomButtonsAndBox()
{
    if (_boxView && _boxView->getSuperview() != _superview) {
        KTRef<KTBoxView> keep = KTRef<KTBoxView>::retain(_boxView);
        _boxView->removeFromWindow();
        _superview->addViewPositionedRelativeTo(_boxView, KTViewOrderedBelow, this);
    }
    attachScrollers();
    for (KTButton* button : {_vZoomInButton, _vZoomOutButton, _hZoomInButton, _hZoomOutButton}) {
        if (!button)
            continue;
        install(button, _superview);
        button->setResponder(this);
    }
}

void KTClipView::detachZoomButtonsAndBox()
{
    for (KTButton* button : {_vZoomInButton, _vZoomOutButton, _hZoomInButton, _hZoomOutButton}) {
        if (!button)
            continue;
        button->setResponder(nullptr);
        button->removeFromWindow();
    }
    if (_boxView)
        _boxView->removeFromWindow();
}

void KTClipView::releaseZoomButtonsAndBox()
{
    // Buttons left in a superview must not send to a released clip view.
    for (KTButton* button : {_vZoomInButton, _vZoomOutButton, _hZoomInButton, _hZoomOutButton})
        if (button && button->getResponder() == this)
            button->setResponder(nullptr);
    KTReleaseAndClear(_vZoomInButton);
    KTReleaseAndClear(_vZoomOutButton);
    KTReleaseAndClear(_hZoomInButton);
    KTReleaseAndClear(_hZoomOutButton);
    KTReleaseAndClear(_boxView);
}
