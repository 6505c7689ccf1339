// The HTML renderer of the online help: shows local HTML pages (the subset
// of PlatformHtmlDocument.h) inside a rectangle of one window, follows their
// links and scrolls with the wheel and the keyboard. Its owner tells it where to draw, which
// address to show and when to draw a region, and offers it the input events,
// of which it takes its own. Three callbacks let the owner keep the history
// and the visited links and decide what a followed link or an image turns
// into: a file to read, or a status that stops it.
//
//     std::unique_ptr<Platform::HtmlRenderer> renderer = Platform::HtmlRenderer::create(windowIdentifier);
//     renderer->registerNewAddressCallback(&onNewAddress, owner);
//     renderer->setRenderingRect({10, 10, 400, 300});       // window coordinates
//     renderer->goToAddress(Platform::getAddressForFile("/usr/share/help/index.html"), true, false);
//     renderer->draw(context, {10, 10, 400, 300});           // context in window coordinates
//
// Addresses are URLs. Only "file" addresses on this machine are ever read,
// and files are only read, never opened or started: any other address, or
// a file that is missing or cannot be read, ends in a status. Files the
// renderer shows itself are written "file://localhost/path", the path
// percent-encoded where it has to be, so that an address compares equal to
// itself however a page wrote the link.
//
// The same renderer runs with and without a display: it lays pages out with
// the text engine (PlatformParagraph.h) and draws with cairo into whatever
// context it is given.
//
// Threads: main thread only, as the text engine; callbacks are called on it,
// from inside goToAddress, followLink and takeEvent.
#pragma once

#include "Platform/Events/PlatformInput.h"

#include <memory>
#include <string>
#include <vector>

class PlatformGraphicsContext;

namespace Platform {

// Statuses the renderer answers and takes from its callbacks.
enum : int {
    HtmlNoError = 0,
    // The file is not there, or is refused.
    HtmlFileNotFoundError = -43,
    // Not a file on this machine.
    HtmlNotLocalAddressError = -50,
    // The file is there but could not be read whole (or is too large).
    HtmlReadError = -36,
};

// What an address-to-file callback is asked to resolve.
enum : int {
    HtmlSourcePage = 1,   // a page to show: a followed link
    HtmlSourceImage = 2,  // an image of the page being read
};

struct HtmlRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// An input event as the renderer takes it, at a point in window coordinates.
// Key presses scroll the page: the arrow keys by a line, the page keys and
// the space bar (with Shift: up) by a page, Home and End to the ends.
struct HtmlRendererEvent {
    enum Kind { MouseDown, MouseUp, MouseWheel, KeyDown, Other };
    Kind kind = Other;
    double x = 0;
    double y = 0;
    int clickCount = 0;
    int wheelDelta = 0;  // lines, positive up
    uint32_t keySymbol = 0;  // KeyDown: the key (KeySymbol, or ' ')
    bool shift = false;      // KeyDown: Shift is held
};

// A link of the page shown, for those who need to find it on the screen.
struct HtmlLinkInfo {
    std::string address;           // resolved against the page's address
    std::vector<HtmlRect> rects;   // window coordinates, one per piece
    bool isVisited = false;        // the was-visited callback's answer now
};

class HtmlRenderer {
public:
    // A page shown. addToHistory is what the caller of goToAddress asked
    // for, true for followed links. Answers 0.
    using NewAddressCallback = int (*)(const std::string& address, const std::string& targetFrame, bool addToHistory, void* refCon);
    // Whether links to the address are drawn as visited.
    using WasVisitedCallback = bool (*)(const std::string& address, void* refCon);
    // linkAddress (resolved against rootAddress, the page's address) to the
    // file to read, or a status that stops the link or leaves the image out.
    using AddressToFileCallback = int (*)(const std::string& rootAddress, const std::string& linkAddress, std::string& filePath,
        int sourceType, void* refCon);

    // A renderer that draws for the window; nil for window 0 (none).
    static std::unique_ptr<HtmlRenderer> create(WindowIdentifier window);
    virtual ~HtmlRenderer() = default;

    virtual WindowIdentifier getWindow() const = 0;

    //==============================================================================
    // The owner's side

    virtual void registerNewAddressCallback(NewAddressCallback callback, void* refCon) = 0;
    virtual void registerWasVisitedCallback(WasVisitedCallback callback, void* refCon) = 0;
    // Without one, links and images resolve with getFileForAddress.
    virtual void registerAddressToFileCallback(AddressToFileCallback callback, void* refCon) = 0;
    // Where the page is drawn, in window coordinates; a new width lays the
    // page out again.
    virtual void setRenderingRect(const HtmlRect& rect) = 0;
    virtual HtmlRect getRenderingRect() const = 0;
    // Reads and shows the page at the address (its anchor, if any, at the
    // top), then tells the new-address callback. forceRefresh reads the
    // page's images again too. Answers 0 or a status; on a status the page
    // shown stays.
    virtual int goToAddress(const std::string& address, bool addToHistory, bool forceRefresh) = 0;
    // Draws the part of the page inside the region (window coordinates)
    // into the context, which is in window coordinates.
    virtual void draw(PlatformGraphicsContext* context, const HtmlRect& region) = 0;
    // Whether the event is the renderer's (a click, release or wheel over
    // the page, the release that ends a press on it, a scrolling key); it
    // is handled then.
    virtual bool takeEvent(const HtmlRendererEvent& event) = 0;

    //==============================================================================
    // The page

    // Follows a link as a click on it does: href is resolved against the
    // page's address and handed to the address-to-file callback as a page;
    // the file it names is shown and added to the history. Answers 0 or the
    // status that stopped it.
    virtual int followLink(const std::string& href) = 0;
    // "" before the first page.
    virtual std::string getAddress() const = 0;
    virtual std::string getTitle() const = 0;
    virtual std::vector<HtmlLinkInfo> getLinks() = 0;
    // The laid-out page's height, and how far it is scrolled (0 at the top).
    virtual double getPageHeight() const = 0;
    virtual double getScrollOffset() const = 0;
    virtual void setScrollOffset(double offset) = 0;
};

//==============================================================================
// Addresses

// The address of a file path: "file://localhost" and the path, with '%',
// '#', '?', spaces and control characters percent-encoded.
std::string getAddressForFile(const std::string& path);
// href read against base: absolute addresses as they are ("file" ones in
// the form above), paths and relative paths against a "file" base's folder
// with "." and ".." taken out, "#anchor" against the base's page.
std::string resolveAddress(const std::string& base, const std::string& href);
// The file that address (read against rootAddress) names: 0 with the path,
// HtmlNotLocalAddressError for addresses that are not files on this
// machine, HtmlFileNotFoundError when nothing is at the path.
int getFileForAddress(const std::string& rootAddress, const std::string& address, std::string& filePath);
// The part after '#', "" when none.
std::string getAddressAnchor(const std::string& address);

} // namespace Platform
