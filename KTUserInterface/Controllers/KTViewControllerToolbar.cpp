// The view controller's toolbar.
#include "KTUserInterface/Controllers/KTViewController.h"

#include "KTUserInterface/Controls/KTToolbar.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Makes a controller's toolbar on first request and puts it into the window's root view once both
// exist.
void KTViewController::makeToolbar() {}

void KTViewController::setToolbar(KTToolbar* toolbar) { KTAssign(_toolbar, toolbar); }

KTToolbar* KTViewController::getToolbar()
{
    // While makeToolbar sets none, as in the base class, each call tries again.
    if (!_toolbar)
        makeToolbar();
    return _toolbar;
}

void KTViewController::_addToolbarToWindow()
{
    KTRootView* root = _window ? _window->getRootView() : nullptr;
    if (_toolbar && root && !_toolbar->getSuperview())
        _toolbar->addToRootView(root);
}
