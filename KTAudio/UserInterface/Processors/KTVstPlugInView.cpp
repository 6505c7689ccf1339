/*
 * Ties a plug-in's editor to the time its view spends in a window and passes input to it. On
 * entering a window the view asks the current event loop for its child window service, creates a
 * child and opens the editor with its handle; on leaving it closes the editor and destroys the
 * child. Input arrives through skipsEvent, which offers it to the plug-in and notes the answer in
 * _plugInTookEvent, and handleEvent reads that flag to decide whether the view may still act.
 */
#include "KTAudio/UserInterface/Processors/KTVstPlugInView.h"

#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformChildWindows.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <vector>

KT_IMPLEMENT_CLASS(KTVstPlugInView, KTView)

namespace {

// The plug-in interface's virtual keys and modifiers.
enum : int32_t {
    kVstKeyBackspace = 1,
    kVstKeyReturn = 4,
    kVstKeySpace = 7,
    kVstKeyLeft = 11,
    kVstKeyUp = 12,
    kVstKeyRight = 13,
    kVstKeyDown = 14,
    kVstKeyInsert = 21,
    kVstKeyDelete = 22,
    kVstKeyFunctionBase = 39,
};
// Single bits that are combined with or: Shift and Control together give 5.
enum : int32_t { kVstModifierShift = 1, kVstModifierAlternate = 2, kVstModifierControl = 4 };

// The child windows of the current loop: the fake server headless, X11
// under GTK, none on another display.
Platform::ChildWindows* currentChildWindows()
{
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (!loop || loop->getHeadlessLoop())
        return &Platform::HeadlessChildWindows::shared();
    // The cast yields null for a loop of another kind, and the test stops there before isAvailable
    // would use the pointer.
    auto* gtkLoop = dynamic_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
    if (!gtkLoop || !Platform::GtkChildWindows::isAvailable(*gtkLoop))
        return nullptr;
    // One per display loop, never destroyed: a loop that ends takes its
    // windows with it.
    static uint64_t madeForLoop = 0;
    static std::vector<Platform::GtkChildWindows*>* const all = new std::vector<Platform::GtkChildWindows*>;
    // A changed serial number means a new loop, which gets its own entry at the end. Earlier
    // entries stay valid for views that still point at them, because the vector holds pointers and
    // growing it does not move the objects.
    if (madeForLoop != loop->getSerialNumber() || all->empty()) {
        all->push_back(new Platform::GtkChildWindows(*gtkLoop));
        madeForLoop = loop->getSerialNumber();
    }
    return all->back();
}

// One key in the plug-in interface's terms. While offered is false the other fields are not to be
// used, even though modifiers may already be filled in.
struct VstKey {
    int32_t character = 0;
    int32_t virtualKey = 0;
    int32_t modifiers = 0;
    bool offered = false;
};

VstKey translateKey(KTEvent* event)
{
    VstKey key;
    const int flags = event->getKeyFlags();
    if (flags & KTKeypadKeyFlag)
        return key;
    if (flags & KTShiftKeyFlag)
        key.modifiers |= kVstModifierShift;
    if (flags & KTOptionKeyFlag)
        key.modifiers |= kVstModifierAlternate;
    if (flags & KTControlKeyFlag)
        key.modifiers |= kVstModifierControl;
    KTString* entered = event->getEnteredString();
    const int32_t character = entered && entered->getLength() > 0 ? int32_t(entered->getCharacterAtIndex(0)) : 0;
    // The first match wins, and flags are tested ahead of most characters, so an arrow key counts
    // as an arrow whatever text it entered.
    if (flags & KTLeftArrowKeyFlag)
        key.virtualKey = kVstKeyLeft;
    else if (flags & KTUpArrowKeyFlag)
        key.virtualKey = kVstKeyUp;
    else if (flags & KTRightArrowKeyFlag)
        key.virtualKey = kVstKeyRight;
    else if (flags & KTDownArrowKeyFlag)
        key.virtualKey = kVstKeyDown;
    else if (flags & KTInsertKeyFlag)
        key.virtualKey = kVstKeyInsert;
    else if (flags & KTForwardDeleteKeyFlag)
        key.virtualKey = kVstKeyDelete;
    else if (character == 8 || (flags & KTBackspaceKeyFlag))
        key.virtualKey = kVstKeyBackspace;
    else if (character == 13)
        key.virtualKey = kVstKeyReturn;
    else if (character == 32)
        key.virtualKey = kVstKeySpace;
    else if (flags & KTFunctionKeyFlag)
        key.virtualKey = kVstKeyFunctionBase + int32_t(event->getKeyTitleCharacter());
    // The character is sent only for keys without a virtual key: Return gives virtual key 4 and
    // character 0, while "a" gives virtual key 0 and character 97. A key with neither, such as one
    // that enters no text, is not offered.
    if (key.virtualKey == 0) {
        if (character == 0)
            return key;
        key.character = character;
    }
    key.offered = true;
    return key;
}

} // namespace

// After willRemoveFromRootView both fields are already zero and nothing is destroyed here; the
// call matters for a view that is released while it still has its child window.
void KTVstPlugInView::releaseObjects()
{
    if (_server && _childWindow)
        _server->destroyChild(_childWindow);
    _childWindow = 0;
    _server = nullptr;
    KTView::releaseObjects();
}

// Asking may create the service for the running loop, which wasAddedToRootView then finds and
// reuses.
bool KTVstPlugInView::canEmbedEditors() { return currentChildWindows() != nullptr; }

_KTRect KTVstPlugInView::getFrameInWindow()
{
    // The frame's origin is relative to the superview, but the child window is placed in the
    // window's content, so the view's own zero point is converted. The size is taken over
    // unchanged.
    const _KTPoint origin = transformPointToWindow(KTMakePoint(0, 0));
    const _KTRect frame = getFrame();
    return KTMakeRect(origin.x, origin.y, frame.width, frame.height);
}

void KTVstPlugInView::wasAddedToRootView()
{
    KTView::wasAddedToRootView();
    // The plug-in has to be set before the view is added to a window; this raises before any child
    // window has been made.
    if (!_vstPlugIn)
        _KTRaiseAssertion(__LINE__, __FILE__, "this != 0 && _vstPlugIn != 0");
    KTRootView* root = getRootView();
    KTAssert(getRootView()->getEffectiveWindow() != 0);
    // The service is remembered, so that moving and destroying the child go to the one that
    // created it, not to whichever is current by then.
    _server = currentChildWindows();
    uint64_t child = 0;
    if (_server) {
        const _KTRect frame = getFrameInWindow();
        // A result other than 0 means failure. The handle is then reset to 0, which the other
        // methods read as having no child window.
        if (_server->createChild(root->getWindowPrivate(), Platform::ScreenRect{frame.x, frame.y, frame.width, frame.height}, child) != 0)
            child = 0;
    }
    _childWindow = child;
    // The pointer carries the window's number and is not an address to read from. It is null when
    // there is no service or no child could be made.
    _vstPlugIn->editorOpen(reinterpret_cast<void*>(uintptr_t(_childWindow)));
}

void KTVstPlugInView::willRemoveFromRootView()
{
    KTAssert(_vstPlugIn);
    // The editor closes first because it draws into the child window, which must still exist while
    // it shuts down.
    _vstPlugIn->editorClose();
    if (_server && _childWindow)
        _server->destroyChild(_childWindow);
    _childWindow = 0;
    _server = nullptr;
    KTView::willRemoveFromRootView();
}

void KTVstPlugInView::setFrame(_KTRect frame)
{
    // The base class must store the frame first, since getFrameInWindow reads it back. Before the
    // view is in a window there is no child to move, and the frame set here is used when the child
    // is created.
    KTView::setFrame(frame);
    if (_server && _childWindow) {
        const _KTRect inWindow = getFrameInWindow();
        _server->setChildFrame(_childWindow, Platform::ScreenRect{inWindow.x, inWindow.y, inWindow.width, inWindow.height});
    }
}

void KTVstPlugInView::drawRect(_KTRect rect)
{
    KTAssert(_vstPlugIn);
    const float area[4] = {rect.x, rect.y, rect.width, rect.height};
    _vstPlugIn->editorDraw(area);
}

bool KTVstPlugInView::offerKey(KTEvent* event)
{
    const VstKey key = translateKey(event);
    if (!key.offered)
        return false;
    switch (event->getEventType()) {
    case KTKeyDownEvent: return _vstPlugIn->editorKeyDown(key.character, key.virtualKey, key.modifiers);
    case KTKeyUpEvent: return _vstPlugIn->editorKeyUp(key.character, key.virtualKey, key.modifiers);
    case KTKeyRepeatEvent:
        // The answer to the key up is dropped; the key down alone decides whether the repeat
        // counts as taken.
        _vstPlugIn->editorKeyUp(key.character, key.virtualKey, key.modifiers);
        return _vstPlugIn->editorKeyDown(key.character, key.virtualKey, key.modifiers);
    default: return false;
    }
}

bool KTVstPlugInView::skipsEvent(KTEvent* event)
{
    // Cleared for each event, or a key taken earlier would keep handleEvent from acting on the
    // next event.
    _plugInTookEvent = false;
    if (!event || !_vstPlugIn)
        return KTView::skipsEvent(event);
    const KTEventType type = event->getEventType();
    const bool isKey = type == KTKeyDownEvent || type == KTKeyRepeatEvent || type == KTKeyUpEvent;
    if (isKey)
        _plugInTookEvent = offerKey(event);
    else if (type == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        // The event carries a screen position, while the plug-in is given one in the view's own
        // coordinates.
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        _plugInTookEvent = _vstPlugIn->editorMouse(point.x, point.y);
    }
    // This second offer is for presses and repeats that the first one did not settle; a refused
    // key up goes straight to the view.
    if (!_plugInTookEvent && (type == KTKeyDownEvent || type == KTKeyRepeatEvent)) {
        // The older interface's key: the key's code above its character. Linux
        // has no key codes of that interface; the key's title character stands in.
        KTString* entered = event->getEnteredString();
        const int32_t character = entered && entered->getLength() > 0 ? int32_t(entered->getCharacterAtIndex(0)) : 0;
        // Title character 65 with entered character 97 gives (65 << 8) | 97 = 16737. The mask
        // keeps a character above 255 from spilling into the code's bits, and a key with neither
        // value is not sent.
        if (character || event->getKeyTitleCharacter())
            _plugInTookEvent = _vstPlugIn->editorKey((int32_t(event->getKeyTitleCharacter()) << 8) | (character & 0xFF));
    }
    // False lets the event continue to this view, where handleEvent sees the flag and does nothing
    // more with it.
    if (_plugInTookEvent)
        return false;
    // A refused event is handled right here, with the flag false so that it reaches the base
    // class, and is then reported as skipped.
    handleEvent(event);
    return true;
}

bool KTVstPlugInView::handleEvent(KTEvent* event)
{
    // Relies on skipsEvent having run for the same event, as the flag keeps its value until the
    // next call there.
    if (!event || _plugInTookEvent)
        return false;
    return KTView::handleEvent(event);
}
