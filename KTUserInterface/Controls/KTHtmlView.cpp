// The HTML view: the renderer's life with the window, the history and the
// visited list kept through the renderer's callbacks, and link following
// with the delegate's say and the refusal of programs.
#include "KTUserInterface/Controls/KTHtmlView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Html/PlatformHtmlRenderer.h"

#include <cerrno>
#include <cmath>
#include <strings.h>

KT_IMPLEMENT_CLASS(KTHtmlView, KTControl)

namespace {

// Counts the living views: the first creates the visited list and the last one to go releases it.
int gInstances = 0;
// Shared by all HTML views, so a page opened in one counts as visited in the others.
KTList* gVisited = nullptr;
bool gCallbacksCreated = false;
// Setting the URL loads it only while this is non-zero: the address-to-file
// callback lowers it, so that a delegate setting the URL from inside it
// redirects the link instead of starting a second load.
int gLoadGuard = 1;

KTString* stringOf(const std::string& text)
{
    return KTString::createWithCStringAndEncoding(text.c_str(), KTStringEncodingUTF8);
}

// What a link must never reach: anything the desktop would run rather than
// read (an executable file, a launcher, a file typed as an application).
bool isProgram(const std::string& path, const Platform::FileInfo& info, const Platform::TypeAndCreator& codes)
{
    // Any one of the three execute bits is enough. Folders are left out because on them these bits
    // only permit entry.
    if (info.isFile && (info.mode & 0111))
        return true;
    // Not limited to plain files, so a folder typed as an application is refused too.
    if (codes.type == Platform::makeFourCharCode("APPL"))
        return true;
    static constexpr char kLauncher[] = ".desktop";
    const size_t suffix = sizeof(kLauncher) - 1;
    // The length test keeps the pointer from going before the start of a path shorter than the
    // suffix's 8 characters. Case is ignored, so "Game.DESKTOP" matches as well.
    return path.size() >= suffix && strcasecmp(path.c_str() + path.size() - suffix, kLauncher) == 0;
}

// ENOTDIR means that a part of the path is no folder, so the target cannot exist and counts as not
// found.
int statusOfErrno(int error) { return error == ENOENT || error == ENOTDIR ? Platform::HtmlFileNotFoundError : Platform::HtmlReadError; }

} // namespace

// Keeps the renderer alive across one call into it: a callback may take the
// view out of its window meanwhile, and the renderer must not end under
// its own frame.
struct KTHtmlView::RendererCall {
    // Calls can nest, hence a depth instead of a flag. While it is above zero, disposeRenderer
    // sets the renderer aside instead of deleting it.
    explicit RendererCall(KTHtmlView* view) : view(view), keep(KTRef<KTHtmlView>::retain(view)) { ++view->_rendererCallDepth; }
    // Only the outermost call deletes a renderer set aside. The view is still alive here because
    // keep is destroyed after this body has run.
    ~RendererCall()
    {
        if (--view->_rendererCallDepth == 0 && view->_retiredRenderer) {
            delete view->_retiredRenderer;
            view->_retiredRenderer = nullptr;
        }
    }
    // A copy would lower the depth a second time and could free the renderer too early.
    RendererCall(const RendererCall&) = delete;
    RendererCall& operator=(const RendererCall&) = delete;

    KTHtmlView* view;
    KTRef<KTHtmlView> keep;
};

// The three callbacks, with the view as their reference constant.
struct KTHtmlViewCallbacks {
    // Records a page the renderer has opened. A page opened without addToHistory leaves the list
    // and the position alone, so goBack, goForward and goHome move the position themselves.
    static int newAddress(const std::string& address, const std::string&, bool addToHistory, void* refCon)
    {
        auto* view = static_cast<KTHtmlView*>(refCon);
        if (!addToHistory || !view || !view->_history)
            return 0;
        // Forward entries go: the new page follows the one shown.
        while (view->_history->getCount() > view->_historyPosition)
            view->_history->removeLastObject();
        KTString* entry = stringOf(address);
        view->_history->addObject(entry);
        // The position counts from 1, so the page shown is at index position - 1. With A, B, C and
        // B shown (position 2), opening D drops C and leaves A, B, D at position 3.
        ++view->_historyPosition;
        if (gVisited)
            gVisited->addObject(entry);
        return 0;
    }

    static bool wasVisited(const std::string& address, void*)
    {
        if (!gVisited)
            return false;
        // Releases the string made for the comparison before returning to the renderer.
        KTScopedAutoreleasePool pool;
        return gVisited->doesContain(stringOf(address));
    }

    // Turns a link into the path of a file the renderer may read. A result other than 0 refuses
    // the link. For pages the delegate is asked first, and the view's URL follows the link once
    // all checks have passed.
    static int addressToFile(const std::string& rootAddress, const std::string& link, std::string& filePath, int sourceType, void* refCon)
    {
        // Being tied to the scope, the guard is raised again on every return below, the early ones
        // included.
        struct LoadGuard {
            LoadGuard() { --gLoadGuard; }
            ~LoadGuard() { ++gLoadGuard; }
        } guard;
        KTScopedAutoreleasePool pool;
        auto* view = static_cast<KTHtmlView*>(refCon);
        const bool isPage = sourceType == Platform::HtmlSourcePage && view;
        std::string linkAddress = link;
        KTURL* linkUrl = nullptr;
        if (isPage) {
            // Held so that the comparison after the delegate's answer is sound: if the delegate
            // replaces the URL, the old object cannot be freed and its address taken by the new
            // one.
            KTRef<KTURL> held = KTRef<KTURL>::retain(view->_url);
            linkUrl = KTURL::createWithURLEncodedCString(link.c_str());
            if (KTHtmlViewDelegate* delegate = view->_delegate; delegate && !delegate->htmlViewWillHandleLink(view, linkUrl)) {
                // The delegate said no and left the URL as it was, or cleared it, so the link goes
                // nowhere. If it set another URL, that one is followed in place of the link.
                if (view->_url == held.get() || !view->_url)
                    return Platform::HtmlFileNotFoundError;
                linkUrl = view->_url;
                linkAddress = KTApplicationUTF8(linkUrl->getStringValue());
            }
        }
        std::string path;
        if (const int status = Platform::getFileForAddress(rootAddress, linkAddress, path))
            return status;
        int error = 0;
        // Symbolic links are followed, so the mode and kind examined below are those of the
        // target.
        const Platform::FileInfo info = Platform::getFileInfo(path, Platform::LinkPolicy::follow, &error);
        if (!info.exists)
            return statusOfErrno(error ? error : ENOENT);
        Platform::TypeAndCreator codes;
        if (const int codesError = Platform::getTypeAndCreator(path, codes))
            return statusOfErrno(codesError);
        // This applies to whatever the renderer asks for, not just to pages. The renderer is told
        // that the file was not found; the log has the real reason.
        if (isProgram(path, info, codes)) {
            KTLog("KTHtmlView: refused to open the program \"%s\" from a link", path.c_str());
            return Platform::HtmlFileNotFoundError;
        }
        // Written only after every check has passed, so a refused link leaves the caller's path
        // untouched.
        filePath = path;
        // Other sources a page needs must not change the view's URL or reach the delegate as
        // opened pages.
        if (isPage) {
            if (linkUrl)
                KTAssign(view->_url, linkUrl);
            if (gLoadGuard)
                view->loadUrl();
            if (KTHtmlViewDelegate* delegate = view->_delegate)
                delegate->htmlViewDidOpenURL(view, linkUrl);
        }
        return 0;
    }
};

//==============================================================================
// Lifecycle

KTHtmlView::KTHtmlView()
{
    if (gInstances++ == 0) {
        gVisited = KTNewObject<KTList>();
        gCallbacksCreated = true;
    }
}

KTHtmlView::~KTHtmlView()
{
    // At most one of the two is usually set, and deleting null does nothing. A view cannot get
    // here during a renderer call, because RendererCall retains it.
    delete _renderer;
    delete _retiredRenderer;
    if (_history)
        _history->release();
    if (--gInstances == 0)
        KTReleaseAndClear(gVisited);
}

void KTHtmlView::releaseObjects()
{
    KTReleaseAndClear(_url);
    KTControl::releaseObjects();
}

// Null while no HTML view exists. The list is not retained for the caller.
KTList* KTHtmlView::getVisitedList() { return gVisited; }

void* KTHtmlView::getPrivate() const { return _renderer; }

//==============================================================================
// The window

void KTHtmlView::wasAddedToRootView()
{
    KTRootView* root = getRootView();
    // A renderer is bound to a window, so it is created here and not in the constructor. One that
    // already exists is kept.
    if (gCallbacksCreated && !_renderer && root) {
        std::unique_ptr<Platform::HtmlRenderer> renderer = Platform::HtmlRenderer::create(root->getWindowPrivate());
        if (renderer) {
            // The callbacks are registered before the first page is loaded, so that page already
            // passes the link checks and enters the history.
            renderer->registerWasVisitedCallback(&KTHtmlViewCallbacks::wasVisited, this);
            renderer->registerAddressToFileCallback(&KTHtmlViewCallbacks::addressToFile, this);
            renderer->registerNewAddressCallback(&KTHtmlViewCallbacks::newAddress, this);
            _renderer = renderer.release();
            updateRenderingRect();
            // The history lives as long as the renderer. A view put back into a window starts an
            // empty one and loads its kept URL again.
            _history = KTNewObject<KTList>();
            _historyPosition = 0;
        }
    }
    if (_renderer && _url)
        loadUrl();
    // The control base's automatic enabling has no part here.
    KTView::wasAddedToRootView();
}

void KTHtmlView::willRemoveFromRootView()
{
    // The renderer goes before the base class takes the view out of its root view.
    disposeRenderer();
    KTView::willRemoveFromRootView();
}

void KTHtmlView::disposeRenderer()
{
    if (!_renderer)
        return;
    // A callback of this renderer may be what removed the view. Deleting it now would pull it from
    // under its own running call, so RendererCall does that once the outermost call returns.
    if (_rendererCallDepth > 0) {
        delete _retiredRenderer;
        _retiredRenderer = _renderer;
    } else {
        delete _renderer;
    }
    // With the pointer cleared, loading, navigation and resizing do nothing until the view is in a
    // window again.
    _renderer = nullptr;
    // A callback arriving from the renderer set aside finds no history, and newAddress then
    // returns without recording.
    KTReleaseAndClear(_history);
    _historyPosition = 0;
}

void KTHtmlView::setFrame(_KTRect frame)
{
    KTControl::setFrame(frame);
    // The renderer keeps its own rectangle in root view coordinates and must be told of each new
    // frame.
    updateRenderingRect();
}

void KTHtmlView::updateRenderingRect()
{
    if (!_renderer)
        return;
    const _KTPoint origin = transformPointToRootView(KTMakePoint(0, 0));
    const _KTRect bounds = getBounds();
    Platform::HtmlRect rect;
    // Fractions are cut off toward zero: 10.7 becomes 10, and -0.5 becomes 0.
    rect.x = std::trunc(origin.x);
    rect.y = std::trunc(origin.y);
    rect.width = std::trunc(bounds.width);
    rect.height = std::trunc(bounds.height);
    _renderer->setRenderingRect(rect);
}

//==============================================================================
// Drawing and events

void KTHtmlView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context || !context->_getPrivate().context)
        return;
    const _KTPoint origin = transformPointToRootView(KTMakePoint(0, 0));
    if (!_renderer) {
        // No renderer (not in a window yet): an empty page.
        context->setColor(KTColor::whiteColor());
        context->fillRect(rect);
        return;
    }
    Platform::HtmlRect region;
    // With the view at (20, 50), a dirty rectangle at (5, 5) becomes a region at (25, 55).
    region.x = std::trunc(rect.x + origin.x);
    region.y = std::trunc(rect.y + origin.y);
    region.width = std::trunc(rect.width);
    region.height = std::trunc(rect.height);
    // The renderer draws in window coordinates.
    context->saveState();
    // Takes back the view's own offset, because the region already contains it. Without this the
    // page would be drawn shifted twice.
    context->translateByPoint(KTMakePoint(-origin.x, -origin.y));
    RendererCall call(this);
    _renderer->draw(context->_getPrivate().context, region);
    context->restoreState();
}

// Offers presses, releases and vertical wheel turns to the renderer. The result is true when the
// renderer took the event, and also when there is no renderer at all.
bool KTHtmlView::skipsEvent(KTEvent* event)
{
    if (!_renderer)
        return true;
    if (!event)
        return false;
    Platform::HtmlRendererEvent record;
    switch (event->getEventType()) {
    case KTMouseDownEvent:
        record.kind = Platform::HtmlRendererEvent::MouseDown;
        break;
    case KTMouseUpEvent:
        record.kind = Platform::HtmlRendererEvent::MouseUp;
        break;
    case KTMouseWheelEvent:
        if (event->getMouseWheelAxis() != KTVerticalMouseWheelAxis)
            return false;
        record.kind = Platform::HtmlRendererEvent::MouseWheel;
        record.wheelDelta = event->getMouseWheelDelta();
        break;
    default:
        return false;
    }
    if (!getRootView() || !getRootView()->getWindow())
        return false;
    // Root view coordinates, the same ones updateRenderingRect gives the renderer for its
    // rectangle.
    const _KTPoint point = getRootView()->transformPointFromScreen(event->getMouseLocation());
    record.x = point.x;
    record.y = point.y;
    record.clickCount = event->getClickCount();
    RendererCall call(this);
    const bool taken = _renderer->takeEvent(record);
    if (taken)
        setNeedsDisplay();
    return taken;
}

bool KTHtmlView::handleEvent(KTEvent* event)
{
    const KTEventType type = event ? event->getEventType() : 0;
    // Key repeats are passed on as key presses too, so holding a key keeps acting on the page. A
    // null event gets type 0 and goes to the base class.
    if (!_renderer || (type != KTKeyDownEvent && type != KTKeyRepeatEvent))
        return KTControl::handleEvent(event);
    Platform::HtmlRendererEvent record;
    record.kind = Platform::HtmlRendererEvent::KeyDown;
    record.shift = (event->getKeyFlags() & KTShiftKeyFlag) != 0;
    // The platform's own key symbol is used when the event has one.
    if (const Platform::InputEvent* input = KTPlatformEventForKTEvent(event))
        record.keySymbol = input->keySymbol;
    // Keys made by code carry no platform record: their flags and text tell.
    else if (event->getKeyFlags() & KTUpArrowKeyFlag)
        record.keySymbol = Platform::KeySymbol::Up;
    else if (event->getKeyFlags() & KTDownArrowKeyFlag)
        record.keySymbol = Platform::KeySymbol::Down;
    else if (KTString* text = event->getEnteredString(); text && text->isEqualTo(KTSTR(" ")))
        record.keySymbol = ' ';
    RendererCall call(this);
    // A key the renderer does not want goes back to the control, where a space can still count as
    // a click.
    if (!_renderer->takeEvent(record))
        return KTControl::handleEvent(event);
    setNeedsDisplay();
    return true;
}

//==============================================================================
// What is shown

void KTHtmlView::setUrl(KTURL* url)
{
    // The URL is stored even when loading is held back. That is how addressToFile notices that the
    // delegate has chosen another page.
    KTAssign(_url, url);
    if (gLoadGuard)
        loadUrl();
}

void KTHtmlView::loadUrl()
{
    // Without a renderer the URL just waits; wasAddedToRootView loads it once there is one.
    if (!_renderer)
        return;
    std::string address;
    // A path that exists as a file or folder is turned into a file address; any other URL is
    // passed on as its text. With no URL the address stays empty.
    KTFilePath* path = _url ? _url->getFilePath() : nullptr;
    if (path && (path->isFile() || path->isDirectory()))
        address = Platform::getAddressForFile(KTSystemTextForString(path->getPosixPath()));
    else if (_url)
        address = KTApplicationUTF8(_url->getStringValue());
    RendererCall call(this);
    _renderer->goToAddress(address, true, false);
    setNeedsDisplay();
}

// Takes an index from 0 and ignores one outside the list. It moves neither the position nor the
// URL, which is left to the callers and the callbacks.
void KTHtmlView::showHistoryEntry(int index)
{
    if (!_renderer || !_history || index < 0 || index >= _history->getCount())
        return;
    // Copied out of the list first, because the call into the renderer may release the history.
    const std::string address = KTApplicationUTF8(static_cast<KTString*>(_history->getObjectAtIndex(index)));
    RendererCall call(this);
    _renderer->goToAddress(address, false, true);
    setNeedsDisplay();
}

void KTHtmlView::goBack()
{
    // At position 1 the first page is shown and there is nothing before it. From position 3 the
    // view goes to position 2, which is index 1.
    if (!_renderer || _historyPosition <= 1)
        return;
    --_historyPosition;
    showHistoryEntry(_historyPosition - 1);
}

void KTHtmlView::goForward()
{
    if (!_renderer || !_history || _historyPosition >= _history->getCount())
        return;
    // The position counts from 1 and the index from 0, so the position is also the index of the
    // next entry: at position 1 of 3, index 1 is shown and the position becomes 2.
    showHistoryEntry(_historyPosition);
    ++_historyPosition;
}

void KTHtmlView::goHome()
{
    if (!_renderer || _historyPosition < 2)
        return;
    // The later entries stay in the list, so goForward works after going home.
    _historyPosition = 1;
    showHistoryEntry(0);
}

void KTHtmlView::refresh()
{
    if (!_renderer || _historyPosition <= 0)
        return;
    // Loads the history entry now shown again, not the view's URL, and leaves the position as it
    // is.
    showHistoryEntry(_historyPosition - 1);
}

void KTHtmlView::stop() {}
