// The toolbar's editing mode.
#include "KTUserInterface/Controls/KTToolbar.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Swaps a window's content for an editing panel and later puts it back. runWithToolbar takes the
// root view's other subviews out, keeps them in _savedViews and lays the panel out below the
// toolbar. The OK button sends its action to the panel, which asks the toolbar to stop editing;
// stop then returns the views and the window size. Both work from _savedViews and
// _savedContentSize, so a stop undoes the run before it.
KT_IMPLEMENT_CLASS(KTToolbarPalette, KTView)

void KTToolbarPalette::initObject()
{
    KTView::initObject();
    setFrame(KTMakeRect(0, 0, 200, 200));
    setAutoresizesSubviews(true);
    setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    KTRef<KTButton> ok = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    ok->setFrame(KTMakeRect(100, 160, 80, 20));
    ok->setBorderStyle(7);
    ok->setTitle(KTLocale::getUserLocalizedCString("OK", "ToolBar"));
    ok->setResponder(this);
    ok->setActionName(KTSTR("KTToolbarStopEditingAction"));
    // The left and top margins stretch, so the button stays 20 from the right and bottom edges it
    // starts at in the 200 by 200 frame.
    ok->setAutoresizingMask(KTViewMinXMargin | KTViewMinYMargin);
    addSubview(ok.get());
}

void KTToolbarPalette::releaseObjects()
{
    KTReleaseAndClear(_savedViews);
    KTReleaseAndClear(_toolbar);
    KTView::releaseObjects();
}

void KTToolbarPalette::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !name->isEqualTo(KTSTR("KTToolbarStopEditingAction"))) {
        KTView::handleAction(action);
        return;
    }
    // Keeps the palette alive until the call returns, even if stopEditing drops the other
    // references to it.
    KTRef<KTToolbarPalette> keep = KTRef<KTToolbarPalette>::retain(this);
    if (_toolbar && _toolbar->getPalette())
        _toolbar->stopEditing();
}

void KTToolbarPalette::runWithToolbar(KTToolbar* toolbar)
{
    KTAssert(toolbar);
    KTAssign(_toolbar, toolbar);
    KTRootView* root = toolbar->getRootView();
    KTAssert(root);
    if (KTWindow* window = root->getWindow())
        _savedContentSize = window->getContentSize();
    KTReleaseAndClear(_savedViews);
    _savedViews = KTNewObject<KTList>();
    KTList* subviews = root->getSubviews();
    // Walking backwards matters because each removal shortens the list: the indices still to come
    // do not shift.
    for (int i = subviews->getCount() - 1; i >= 0; --i) {
        auto* view = static_cast<KTView*>(subviews->getObjectAtIndex(i));
        if (view == toolbar)
            continue;
        _savedViews->addObject(view);
        view->removeFromSuperview();
    }
    // With bounds 400 by 300 at the origin and a toolbar 50 high, the palette gets y 50 and height
    // 250.
    const _KTRect bounds = root->getBounds();
    const float height = toolbar->getFrame().height;
    setFrame(KTMakeRect(bounds.x, bounds.y + height, bounds.width, bounds.height - height));
    root->addSubview(this);
}

void KTToolbarPalette::stop()
{
    KTRef<KTToolbarPalette> keep = KTRef<KTToolbarPalette>::retain(this);
    KTRootView* root = getRootView();
    KTWindow* window = root ? root->getWindow() : nullptr;
    // The size goes back while the saved views are still out; added earlier, they could be resized
    // along with the window.
    if (window) {
        const _KTSize size = window->getContentSize();
        if (size.width != _savedContentSize.width || size.height != _savedContentSize.height)
            window->setContentSize(_savedContentSize);
    }
    // The views were saved front-most first: they go back from the end of
    // the list so that their stacking order stays as it was.
    if (root && _savedViews)
        for (int i = _savedViews->getCount() - 1; i >= 0; --i)
            root->addSubview(static_cast<KTView*>(_savedViews->getObjectAtIndex(i)));
    // From here on the views belong to the root view alone, and a second stop finds none to add.
    KTReleaseAndClear(_savedViews);
    if (_superview)
        removeFromSuperview();
    // The OK button keeps this palette as its responder: letting go ends the cycle.
    KTList* subviews = getSubviews();
    for (int i = 0; subviews && i < subviews->getCount(); ++i)
        if (auto* control = KTCast<KTControl>(subviews->getObjectAtIndex(i)))
            control->setResponder(nullptr);
}
