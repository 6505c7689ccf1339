// The renderer: addresses to files, files to laid-out pages, clicks to
// followed links. Pages and images are read whole with a ceiling on their
// size, so a link to a device or a huge file cannot stall or exhaust the
// program; reading is all it ever does with a file.
#include "Platform/Html/PlatformHtmlRenderer.h"

#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageDecoder.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Html/PlatformHtmlLayout.h"
#include "Platform/Values/PlatformPercentDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

namespace Platform {
namespace {

// Both ceilings are inclusive, since readWholeFile refuses only sizes above its limit: a page of
// exactly 8388608 bytes is still read.
constexpr size_t kMaxPageBytes = 8u << 20;
constexpr size_t kMaxImageBytes = 32u << 20;
constexpr double kWheelStep = 40;
constexpr double kLineStep = 16;
// The keypad's page and end keys (X key symbols) without Num Lock.
constexpr uint32_t kKeypadHome = 0xff95;
constexpr uint32_t kKeypadPageUp = 0xff9a;
constexpr uint32_t kKeypadPageDown = 0xff9b;
constexpr uint32_t kKeypadEnd = 0xff9c;

// Digits, '+', '-' and '.' count only after the first character, so "2a:b" has no scheme while
// "a2:b" has "a2".
bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The scheme before ':' in lower case, "" when the address has none.
std::string schemeOf(const std::string& address)
{
    size_t i = 0;
    while (i < address.size() && isSchemeCharacter(address[i], i == 0))
        ++i;
    // At least two characters must come before the colon, so "c:/a" counts as having no scheme.
    // Text that runs out or meets another character first, such as "page.html" or "a/b:c", has
    // none either.
    if (i < 2 || i >= address.size() || address[i] != ':')
        return {};
    std::string scheme = address.substr(0, i);
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return scheme;
}

// Splits off the query and anchor ("?..." and "#..."), which name no file.
std::string withoutSuffix(const std::string& address, std::string* suffix = nullptr)
{
    // The suffix keeps its leading mark, so path and suffix joined give the address back:
    // "a.html?q#x" splits into "a.html" and "?q#x".
    const size_t cut = address.find_first_of("?#");
    if (suffix)
        *suffix = cut == std::string::npos ? std::string() : address.substr(cut);
    return cut == std::string::npos ? address : address.substr(0, cut);
}

// "/a/./b/../c" to "/a/c"; ".." at the root stays at the root.
std::string normalizePath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound is inclusive so that start may equal the size after a closing slash; the last part
    // is then empty and skipped, and start moves past the end. Empty parts vanish, so "/a//b"
    // becomes "/a/b", and a relative path comes out absolute.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    // A path ending in "/", "/." or "/.." names a folder and keeps a closing slash, because
    // resolveAddress takes the text up to the last slash as the folder. Thus "/a/b/.." gives
    // "/a/", and an empty result gives "/".
    const bool endsInFolder = !path.empty() && (path.back() == '/' || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0)
        || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0));
    if (result.empty() || endsInFolder)
        result += "/";
    return result;
}

// The decoded path of a "file" address ("file://localhost/p", "file:///p",
// "file:/p"), false for any other address or another host.
bool filePathOf(const std::string& address, std::string& path)
{
    if (schemeOf(address) != "file")
        return false;
    // The suffix goes before decoding, so an escaped "%23" in the path stays part of the file name
    // instead of starting an anchor. The 5 skips "file:", whose length the scheme test has
    // settled.
    std::string rest = withoutSuffix(address).substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && host != "localhost")
            return false;
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    if (rest.empty() || rest.front() != '/')
        return false;
    // The path is written before the NUL test, so a caller must not use it when the answer is
    // false.
    path = percentDecode(rest);
    // A NUL would cut the path short for the system.
    return path.find('\0') == std::string::npos;
}

// Reads at most limit bytes of a regular file into bytes and answers a status. When the status is
// an error, bytes is left as it was.
int readWholeFile(const std::string& path, size_t limit, std::string& bytes)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before fstat can turn
    // it down. The checks below use the open descriptor, so the file tested is the file read even
    // if the path changes meanwhile.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return errno == ENOENT || errno == ENOTDIR ? HtmlFileNotFoundError : HtmlReadError;
    struct stat info {};
    int status = HtmlNoError;
    // Only regular files: a folder, a device or a pipe is no page.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        status = HtmlFileNotFoundError;
    else if (size_t(info.st_size) > limit)
        status = HtmlReadError;
    if (status == HtmlNoError) {
        // The size taken from fstat bounds the read, so a file that grows meanwhile cannot pass
        // the limit.
        bytes.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            // One read may return fewer bytes than asked, hence the loop; a signal that interrupts
            // it only causes another try.
            const ssize_t got = ::read(file, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        // A file that became shorter after fstat ends the loop early, and the unread tail is cut
        // off here.
        bytes.resize(done);
    }
    ::close(file);
    return status;
}

// Chooses the format from the leading bytes; the file's name plays no part. format is set only
// when the answer is true.
bool formatOf(const std::string& bytes, PlatformImageFormat& format)
{
    // The length is passed explicitly because the TIFF marks contain a NUL, at which a plain C
    // string comparison would stop. The size test keeps short files from matching.
    const auto starts = [&](const char* magic, size_t length) { return bytes.size() >= length && bytes.compare(0, length, magic, length) == 0; };
    if (starts("\x89PNG", 4))
        format = PlatformImageFormat::Png;
    else if (starts("\xFF\xD8", 2))
        format = PlatformImageFormat::Jpeg;
    else if (starts("GIF8", 4))
        format = PlatformImageFormat::Gif;
    else if (starts("BM", 2))
        format = PlatformImageFormat::Bmp;
    else if (starts("II*\0", 4) || starts("MM\0*", 4))
        format = PlatformImageFormat::Tiff;
    else
        return false;
    return true;
}

// Answers nil for a file that cannot be read, recognised or decoded, or that decodes to an empty
// picture. The order of the tests matters: format has no value until formatOf succeeds, and
// decoded is filled after that.
std::shared_ptr<PlatformImageSurface> decodeImageFile(const std::string& path)
{
    std::string bytes;
    PlatformImageFormat format;
    PlatformDecodedImage decoded;
    if (readWholeFile(path, kMaxImageBytes, bytes) != HtmlNoError || !formatOf(bytes, format)
        || !PlatformDecodeImage(bytes.data(), bytes.size(), format, decoded) || decoded.width <= 0 || decoded.height <= 0)
        return nullptr;
    auto surface = std::make_shared<PlatformImageSurface>(decoded.width, decoded.height, 0);
    surface->setStraightRGBA(decoded.rgba.data(), false);
    return surface;
}

// Holds one shown page with its scroll offset and link state. goToAddress and followLink turn an
// address into a path and both end in show, which alone replaces the page. Events and drawing work
// in context coordinates, and linkAt, getLinks and draw convert to or from page coordinates using
// _rect and _scroll.
class PageRenderer final : public HtmlRenderer {
public:
    explicit PageRenderer(WindowIdentifier window) : _window(window) {}

    WindowIdentifier getWindow() const override { return _window; }

    void registerNewAddressCallback(NewAddressCallback callback, void* refCon) override
    {
        _newAddress = callback;
        _newAddressRefCon = refCon;
    }
    void registerWasVisitedCallback(WasVisitedCallback callback, void* refCon) override
    {
        _wasVisited = callback;
        _wasVisitedRefCon = refCon;
    }
    // While a callback is set it chooses the files for followed links and images; with a null one
    // getFileForAddress does. goToAddress does not ask it.
    void registerAddressToFileCallback(AddressToFileCallback callback, void* refCon) override
    {
        _addressToFile = callback;
        _addressToFileRefCon = refCon;
    }

    void setRenderingRect(const HtmlRect& rect) override
    {
        // Line breaks depend on the width alone, so a move or a new height needs no new layout.
        // After a layout the page height may differ, so the old offset is clamped again.
        const bool newWidth = rect.width != _rect.width;
        _rect = rect;
        if (newWidth && _hasPage) {
            _layout.layOut(_rect.width);
            setScrollOffset(_scroll);
        }
    }
    HtmlRect getRenderingRect() const override { return _rect; }

    // With an empty base, "/a/b.html" still resolves to a file, but "b.html" stays relative and
    // yields HtmlNotLocalAddressError. The bare status test relies on HtmlNoError being zero.
    int goToAddress(const std::string& address, bool addToHistory, bool forceRefresh) override
    {
        std::string path;
        // Addresses gone to are whole: none is read against the page shown.
        if (const int status = getFileForAddress(std::string(), address, path))
            return status;
        // Only images are cached; show reads the page itself anew each time. The layout holds its
        // own shared pointers, so the page on screen keeps its images if show then fails.
        if (forceRefresh)
            _images.clear();
        return show(path, getAddressAnchor(address), addToHistory);
    }

    void draw(PlatformGraphicsContext* context, const HtmlRect& region) override
    {
        if (!context)
            return;
        const double left = std::max(region.x, _rect.x), top = std::max(region.y, _rect.y);
        const double right = std::min(region.x + region.width, _rect.x + _rect.width);
        const double bottom = std::min(region.y + region.height, _rect.y + _rect.height);
        // Written as a negation so that a NaN edge, which fails both comparisons, also means
        // nothing to draw.
        if (!(right > left && bottom > top))
            return;
        const HtmlRect clip{left, top, right - left, bottom - top};
        context->saveState();
        context->clipToRect(clip.x, clip.y, clip.width, clip.height);
        context->setColor(1, 1, 1, 1);
        context->fillRect(clip.x, clip.y, clip.width, clip.height);
        // Scrolling just shifts the page origin: with _rect.y 20 and _scroll 100 the page's top
        // lies at -80, and the clip hides what falls outside the rectangle.
        if (_hasPage)
            _layout.draw(context, _rect.x, _rect.y - _scroll, clip, [this](int link) { return isVisited(link); });
        context->restoreState();
    }

    bool takeEvent(const HtmlRendererEvent& event) override
    {
        const bool inside = event.x >= _rect.x && event.x < _rect.x + _rect.width && event.y >= _rect.y && event.y < _rect.y + _rect.height;
        switch (event.kind) {
        case HtmlRendererEvent::MouseDown:
            if (!inside)
                return false;
            // A press on plain page stores -1 but still sets _isPressed, so its release is taken
            // as well.
            _pressedLink = linkAt(event.x, event.y);
            _isPressed = true;
            return true;
        case HtmlRendererEvent::MouseUp: {
            // A release with no press before it is taken only inside the rectangle; one that ends
            // a press is taken wherever the pointer is.
            if (!_isPressed)
                return inside;
            // The press is cleared before the link is followed, since followLink may replace the
            // page and its link numbers.
            _isPressed = false;
            const int pressed = _pressedLink;
            _pressedLink = -1;
            // A link is followed when the button comes up on the link it went down on.
            if (pressed >= 0 && inside && linkAt(event.x, event.y) == pressed)
                followLink(_layout.getDocument().links[size_t(pressed)]);
            return true;
        }
        case HtmlRendererEvent::MouseWheel:
            if (!inside)
                return false;
            // A positive delta moves towards the top: from offset 100, a delta of 1 gives 60 and
            // -1 gives 140.
            setScrollOffset(_scroll - event.wheelDelta * kWheelStep);
            return true;
        case HtmlRendererEvent::KeyDown:
            return scrollForKey(event.keySymbol, event.shift);
        default:
            return false;
        }
    }

    // Keys scroll wherever the pointer is: the page has the keyboard.
    bool scrollForKey(uint32_t key, bool shift)
    {
        // A page keeps one line of the last in view.
        const double page = std::max(kLineStep, _rect.height - kLineStep);
        switch (key) {
        case KeySymbol::Up:
        case KeySymbol::KeypadUp:
            setScrollOffset(_scroll - kLineStep);
            return true;
        case KeySymbol::Down:
        case KeySymbol::KeypadDown:
            setScrollOffset(_scroll + kLineStep);
            return true;
        // In a view 400 high a page step is 384. Below a height of 32 the step stays at 16, so the
        // keys still move the page in a tiny view.
        case KeySymbol::PageUp:
        case kKeypadPageUp:
            setScrollOffset(_scroll - page);
            return true;
        case KeySymbol::PageDown:
        case kKeypadPageDown:
            setScrollOffset(_scroll + page);
            return true;
        case ' ':
            setScrollOffset(shift ? _scroll - page : _scroll + page);
            return true;
        case KeySymbol::Home:
        case kKeypadHome:
            setScrollOffset(0);
            return true;
        case KeySymbol::End:
        case kKeypadEnd:
            // Asks for more than can be scrolled and leaves the clamp to stop it: a page of 1000
            // in a view of 400 ends at 600.
            setScrollOffset(getPageHeight());
            return true;
        default:
            return false;
        }
    }

    // Resolves href against the current address, finds the file and shows it. On an error status
    // the present page stays.
    int followLink(const std::string& href) override
    {
        // href may refer into the document held by _layout, which show replaces, so it is used
        // here and not after show begins.
        const std::string link = resolveAddress(_address, href);
        std::string path;
        int status;
        if (_addressToFile)
            status = _addressToFile(_address, link, path, HtmlSourcePage, _addressToFileRefCon);
        else
            status = getFileForAddress(_address, link, path);
        if (status != HtmlNoError)
            return status;
        // The anchor applies when the file is the one the link names, not
        // one the callback put in its place.
        std::string linkPath;
        const std::string anchor = filePathOf(link, linkPath) && linkPath == path ? getAddressAnchor(link) : std::string();
        return show(path, anchor, true);
    }

    std::string getAddress() const override { return _address; }
    std::string getTitle() const override { return _hasPage ? _layout.getDocument().title : std::string(); }

    std::vector<HtmlLinkInfo> getLinks() override
    {
        std::vector<HtmlLinkInfo> links;
        if (!_hasPage)
            return links;
        // _linkAddresses runs parallel to these links; show fills it from the same document, so
        // one index serves both.
        const auto& hrefs = _layout.getDocument().links;
        for (size_t i = 0; i < hrefs.size(); ++i) {
            HtmlLinkInfo info;
            info.address = _linkAddresses[i];
            for (HtmlRect rect : _layout.getLinkRects(int(i))) {
                // The reverse of linkAt: with _rect.y 20 and _scroll 100, a piece at page y 130
                // lands at 50. Pieces scrolled out of view are listed too, with places outside the
                // rectangle.
                rect.x += _rect.x;
                rect.y += _rect.y - _scroll;
                info.rects.push_back(rect);
            }
            info.isVisited = isVisited(int(i));
            links.push_back(std::move(info));
        }
        return links;
    }

    double getPageHeight() const override { return _hasPage ? _layout.getHeight() : 0; }
    double getScrollOffset() const override { return _scroll; }
    void setScrollOffset(double offset) override
    {
        // A page shorter than the view gives a limit of 0 and cannot scroll.
        const double most = std::max(0.0, getPageHeight() - _rect.height);
        // Offsets are rounded down to whole pixels before clamping, so 12.7 becomes 12, though the
        // limit itself may be fractional. NaN and both infinities go to the top, so infinity is no
        // way to ask for the end.
        _scroll = std::isfinite(offset) ? std::clamp(std::floor(offset), 0.0, most) : 0;
    }

private:
    // Reads, parses and lays out a file as the new page, then reports its address. The read comes
    // first and is the only step that can return an error, so a failure leaves page, address and
    // scroll offset untouched.
    int show(const std::string& path, const std::string& anchor, bool addToHistory)
    {
        std::string bytes;
        if (const int status = readWholeFile(path, kMaxPageBytes, bytes))
            return status;
        const std::string address = getAddressForFile(path) + (anchor.empty() ? "" : "#" + anchor);
        HtmlDocument document = parseHtml(bytes.data(), bytes.size());
        const std::string previous = _address;
        // Must come before the images are loaded: loadImage resolves sources against _address and
        // hands it to the callback, so the old value would look beside the previous page.
        _address = address;
        // One entry per block, nil to begin with, as setDocument requires.
        std::vector<std::shared_ptr<PlatformImageSurface>> images(document.blocks.size());
        for (size_t b = 0; b < document.blocks.size(); ++b)
            if (document.blocks[b].kind == HtmlBlock::Image && !document.blocks[b].source.empty())
                images[b] = loadImage(document.blocks[b].source);
        _linkAddresses.clear();
        for (const std::string& href : document.links)
            _linkAddresses.push_back(resolveAddress(address, href));
        // setDocument forgets the last layout, so layOut has to follow before height, links or
        // anchors are asked for.
        _layout.setDocument(document, std::move(images));
        _layout.layOut(_rect.width);
        // Set before setScrollOffset, because getPageHeight answers 0 without a page and the first
        // page's anchor would be clamped to the top.
        _hasPage = true;
        // A pressed link is an index into the old document; kept, it could match an unrelated link
        // of the new page on release.
        _pressedLink = -1;
        _isPressed = false;
        // An unknown anchor gives -1, which becomes 0, the top of the page.
        setScrollOffset(anchor.empty() ? 0 : std::max(0.0, _layout.getAnchorTop(anchor)));
        // Called last, when the address, links, layout and offset already describe the new page.
        if (_newAddress)
            _newAddress(address, std::string(), addToHistory, _newAddressRefCon);
        return HtmlNoError;
    }

    // Answers the image for a source as written in the page, from the cache when its path has been
    // tried before. The key is the resolved path, so different spellings of one file share a
    // surface.
    std::shared_ptr<PlatformImageSurface> loadImage(const std::string& source)
    {
        const std::string link = resolveAddress(_address, source);
        std::string path;
        const int status = _addressToFile ? _addressToFile(_address, link, path, HtmlSourceImage, _addressToFileRefCon)
                                          : getFileForAddress(_address, link, path);
        if (status != HtmlNoError)
            return nullptr;
        auto cached = _images.find(path);
        // Tests for the entry and not for its pointer: failed decodes are cached as nil too and
        // are not tried again until a forced refresh.
        if (cached != _images.end())
            return cached->second;
        std::shared_ptr<PlatformImageSurface> image = decodeImageFile(path);
        _images[path] = image;
        return image;
    }

    int linkAt(double x, double y) const
    {
        if (!_hasPage)
            return -1;
        // Takes context coordinates: with _rect at (10, 20) and _scroll 100, the point (15, 50) is
        // page point (5, 130).
        return _layout.getLinkAt(x - _rect.x, y - _rect.y + _scroll);
    }

    bool isVisited(int link) const
    {
        // Without a callback no link counts as visited. The callback receives the resolved
        // address, not the href as written.
        return _wasVisited && link >= 0 && size_t(link) < _linkAddresses.size() && _wasVisited(_linkAddresses[size_t(link)], _wasVisitedRefCon);
    }

    WindowIdentifier _window;
    NewAddressCallback _newAddress = nullptr;
    void* _newAddressRefCon = nullptr;
    WasVisitedCallback _wasVisited = nullptr;
    void* _wasVisitedRefCon = nullptr;
    AddressToFileCallback _addressToFile = nullptr;
    void* _addressToFileRefCon = nullptr;
    HtmlRect _rect;
    std::string _address;
    // The document's links resolved against the page's address, in the same order.
    std::vector<std::string> _linkAddresses;
    HtmlPageLayout _layout;
    // False until the first page is shown; from then on it stays true, as a failed show keeps the
    // earlier page.
    bool _hasPage = false;
    double _scroll = 0;
    // Index of the link under the last press, -1 for none; it has meaning only while _isPressed is
    // true.
    int _pressedLink = -1;
    bool _isPressed = false;
    // Decoded images by path, kept until a forced refresh.
    std::map<std::string, std::shared_ptr<PlatformImageSurface>> _images;
};

} // namespace

std::unique_ptr<HtmlRenderer> HtmlRenderer::create(WindowIdentifier window)
{
    if (window == 0)
        return nullptr;
    return std::make_unique<PageRenderer>(window);
}

std::string getAddressForFile(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string address = "file://localhost";
    for (char c : path) {
        // Taken as unsigned so that bytes from 0x80 up are not negative where char is signed; they
        // would pass the test below 0x20 and index before the table. Such bytes are copied
        // unescaped.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || c == '#' || c == '?' || c == ' ') {
            address.push_back('%');
            address.push_back(hex[byte >> 4]);
            address.push_back(hex[byte & 15]);
        } else {
            address.push_back(c);
        }
    }
    return address;
}

// The anchor is returned without '#' and still escaped, as written in the address.
std::string getAddressAnchor(const std::string& address)
{
    const size_t hash = address.find('#');
    return hash == std::string::npos ? std::string() : address.substr(hash + 1);
}

// Makes href whole against base. File addresses come out in one normalised form, so different
// spellings of a path compare equal; what cannot be read as a local file is returned unchanged.
std::string resolveAddress(const std::string& base, const std::string& href)
{
    if (!schemeOf(href).empty()) {
        std::string path;
        // Addresses with other schemes, and file addresses on another host, pass through as they
        // are.
        if (!filePathOf(href, path))
            return href;
        std::string suffix;
        withoutSuffix(href, &suffix);
        return getAddressForFile(normalizePath(path)) + suffix;
    }
    std::string basePath;
    const bool baseIsFile = filePathOf(base, basePath);
    // These name the base page itself, so only its suffix is replaced: "/a/b.html#x" as base and
    // "#y" as href lead to "/a/b.html#y". An empty href drops the suffix.
    if (href.empty() || href.front() == '#' || href.front() == '?')
        return baseIsFile ? getAddressForFile(basePath) + href : withoutSuffix(base) + href;
    std::string suffix;
    // The path is decoded here and escaped again by getAddressForFile, which avoids escaping
    // twice: "a%20b" stays "a%20b" and does not become "a%2520b". The suffix is carried over
    // undecoded.
    const std::string hrefPath = percentDecode(withoutSuffix(href, &suffix));
    if (hrefPath.find('\0') != std::string::npos)
        return href;
    if (hrefPath.front() == '/')
        return getAddressForFile(normalizePath(hrefPath)) + suffix;
    if (!baseIsFile)
        return href;
    // Keeps the base path through its last slash: "/a/b.html" gives "/a/", and with "../c.html"
    // the joined "/a/../c.html" normalises to "/c.html".
    const std::string folder = basePath.substr(0, basePath.rfind('/') + 1);
    return getAddressForFile(normalizePath(folder + hrefPath)) + suffix;
}

// Resolves address against rootAddress and checks that something exists at the path; filePath is
// written only on success. A folder passes here and is turned down later by readWholeFile.
int getFileForAddress(const std::string& rootAddress, const std::string& address, std::string& filePath)
{
    std::string path;
    if (!filePathOf(resolveAddress(rootAddress, address), path))
        return HtmlNotLocalAddressError;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return HtmlFileNotFoundError;
    filePath = path;
    return HtmlNoError;
}

} // namespace Platform
