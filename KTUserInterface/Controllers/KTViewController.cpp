// View and window controllers: the window's owner and its document's link.
#include "KTUserInterface/Controllers/KTViewController.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTViewController, KTResponder)

void KTViewController::releaseObjects()
{
    if (_window) {
        _window->setWindowController(nullptr);
        KTReleaseAndClear(_window);
    }
    KTResponder::releaseObjects();
}

KTResponder* KTViewController::getSuperresponder()
{
    KTApplication* application = KTApplication::getApplication();
    if (!_window || _window->isModal())
        return nullptr;
    if (_window->isPanel()) {
        KTWindow* main = application ? application->getMainWindow() : nullptr;
        if (main)
            return main->getFirstResponder() ? main->getFirstResponder() : main;
        return application;
    }
    if (_document)
        return _document;
    return application;
}

void KTViewController::makeWindow() {}

KTWindow* KTViewController::makeWindowWithStyle(int styleMask)
{
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(styleMask);
    window->setWindowController(this);
    if (_window)
        _window->setWindowController(nullptr);
    KTAssign(_window, window.get());
    return _window;
}

void KTViewController::orderWindowFront()
{
    if (!_window)
        makeWindow();
    if (_window)
        _window->orderFront();
}

bool KTViewController::shouldClose() { return _document ? _document->shouldCloseWindowController(this) : true; }

void KTViewController::close()
{
    KTRef<KTViewController> keep = KTRef<KTViewController>::retain(this);
    responderHierarchyWillBeReleased();
    if (_window) {
        if (_window->getPrivate() && _window->isVisible())
            _window->close();
        _window->setWindowController(nullptr);
        KTReleaseAndClear(_window);
    }
    if (KTDocument* document = _document) {
        KTRef<KTDocument> keepDocument = KTRef<KTDocument>::retain(document);
        document->removeWindowController(this);
        document->didCloseWindowController(this);
    }
}

void KTViewController::windowDidBecomeKey() {}
void KTViewController::windowWillResignKey() {}
void KTViewController::windowDidBecomeMain() {}
void KTViewController::windowWillResignMain() {}
void KTViewController::windowWillClose() {}
void KTViewController::windowDidClose() {}
_KTSize KTViewController::windowWillSizeContentTo(_KTSize size) { return size; }
void KTViewController::windowDidSize() {}
void KTViewController::windowDidMove() {}

void KTViewController::viewWasAddedToRootView() {}

void KTViewController::viewWillRemoveFromRootView() {}
void KTViewController::documentWillRevert(KTDocument*) {}
void KTViewController::documentDidRevert(KTDocument*) {}
