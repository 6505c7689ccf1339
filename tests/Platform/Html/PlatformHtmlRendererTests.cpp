// The HTML renderer over small page fixtures in a temporary folder:
// addresses, the callbacks around loading and following links, clicks,
// scrolling, images and drawing into an offscreen surface.
#include "Platform/Html/PlatformHtmlRenderer.h"

#include "PlatformHtmlTestSupport.h"

#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Platform::HtmlRect;
using Platform::HtmlRenderer;
using Platform::HtmlRendererEvent;

TEST(PlatformHtmlAddresses, ResolvingAgainstAPage)
{
    const std::string base = "file://localhost/help/en/a.html";
    const struct {
        const char* href;
        const char* resolved;
    } cases[] = {
        {"b.html", "file://localhost/help/en/b.html"},
        {"../img/c.png", "file://localhost/help/img/c.png"},
        {"sub/./d.html#part", "file://localhost/help/en/sub/d.html#part"},
        {"/abs/e.html", "file://localhost/abs/e.html"},
        {"#top", "file://localhost/help/en/a.html#top"},
        {"f%20g.html", "file://localhost/help/en/f%20g.html"},
        {"file:///x/../y.html", "file://localhost/y.html"},
        {"FILE:/z.html?q=1", "file://localhost/z.html?q=1"},
        {"http://example.org/x.html", "http://example.org/x.html"},
        {"mailto:help@example.org", "mailto:help@example.org"},
        {"../../../../etc/h.html", "file://localhost/etc/h.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::resolveAddress(base, c.href), c.resolved) << c.href;
    // Slashes stay as separators, while characters with a meaning in addresses are escaped. A bare
    // # would begin an anchor, ? a query and % an escape.
    EXPECT_EQ(Platform::getAddressForFile("/a b/c#d?e%.html"), "file://localhost/a%20b/c%23d%3Fe%25.html");
    EXPECT_EQ(Platform::getAddressAnchor("file://localhost/a.html#sec"), "sec");
}

// Gives each test a folder of its own for its pages, and helpers that write into it and form the
// matching addresses.
class HtmlFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array is needed here, as mkdtemp replaces the X characters in place with the
        // name it has created.
        char pattern[] = "/tmp/zephra-html-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = folder + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The name is given as on disk and escaped on the way: "a b.html" ends up as a%20b.html.
    std::string address(const std::string& name) { return Platform::getAddressForFile(folder + "/" + name); }
    // The body calls the helper of the same name through ::, since the bare name would find this
    // method and call itself without end.
    std::string writeRedPng(const std::string& name, int width, int height)
    {
        ::writeRedPng(folder + "/" + name, width, height);
        return folder + "/" + name;
    }

    std::string folder;
};

TEST_F(HtmlFixture, FileAddressesResolveOnlyToLocalFilesThatExist)
{
    const std::string page = write("a b.html", "<p>x");
    std::string path;
    // With an empty root the address has to be complete. The escaped space is decoded again, so
    // the result equals the path that was written.
    EXPECT_EQ(Platform::getFileForAddress("", address("a b.html"), path), 0);
    EXPECT_EQ(path, page);
    // The refused addresses would lead to an existing file if the part in question were ignored:
    // the scheme, then the host. %00 decodes to a NUL, which would cut the name short in calls
    // that take C strings. A relative address has no root here to be resolved against.
    const struct {
        std::string address;
        int status;
    } cases[] = {
        {address("missing.html"), Platform::HtmlFileNotFoundError},
        {"http://localhost" + folder + "/a%20b.html", Platform::HtmlNotLocalAddressError},
        {"file://elsewhere" + folder + "/a%20b.html", Platform::HtmlNotLocalAddressError},
        {address("a") + "%00b.html", Platform::HtmlNotLocalAddressError},
        {"relative.html", Platform::HtmlNotLocalAddressError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::getFileForAddress("", c.address, path), c.status) << c.address;
}

// Records what the renderer tells and asks its owner.
struct Owner {
    struct Shown {
        std::string address;
        bool addToHistory;
    };
    // The pages reported as shown, in order. Tests clear it before the step they look at.
    std::vector<Shown> shown;
    struct Asked {
        std::string root, link;
        int sourceType;
    };
    std::vector<Asked> asked;
    std::vector<std::string> visited;
    // Answered instead of resolving, when not 0.
    int refuseWith = 0;

    // The callbacks are static because they are registered as plain function pointers. The object
    // comes back through refCon, so an attached Owner has to stay at its address while the
    // renderer may call.
    static int newAddress(const std::string& address, const std::string&, bool addToHistory, void* refCon)
    {
        static_cast<Owner*>(refCon)->shown.push_back(Shown{address, addToHistory});
        return 0;
    }
    // Compares whole strings, so a visited address must be listed exactly as the renderer writes
    // it.
    static bool wasVisited(const std::string& address, void* refCon)
    {
        auto& visited = static_cast<Owner*>(refCon)->visited;
        return std::find(visited.begin(), visited.end(), address) != visited.end();
    }
    // The request is recorded before the refusal is considered, so tests can count requests that
    // were turned down as well. Otherwise it resolves the link just as getFileForAddress does.
    static int addressToFile(const std::string& root, const std::string& link, std::string& path, int sourceType, void* refCon)
    {
        auto* owner = static_cast<Owner*>(refCon);
        owner->asked.push_back(Asked{root, link, sourceType});
        if (owner->refuseWith)
            return owner->refuseWith;
        return Platform::getFileForAddress(root, link, path);
    }

    void attach(HtmlRenderer& renderer)
    {
        renderer.registerNewAddressCallback(&newAddress, this);
        renderer.registerWasVisitedCallback(&wasVisited, this);
        renderer.registerAddressToFileCallback(&addressToFile, this);
    }
};

// A renderer with an attached owner and two small pages that link to each other. No page is loaded
// yet; each test goes to the one it needs.
class RendererTest : public HtmlFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because write() below needs the folder it creates.
        HtmlFixture::SetUp();
        // The number only has to differ from 0, which create() refuses. Tests that look at pixels
        // draw into image surfaces.
        renderer = HtmlRenderer::create(7);
        ASSERT_TRUE(renderer);
        owner.attach(*renderer);
        // The page occupies x from 10 to 310 and y from 20 to 220 in the window. The positions in
        // the tests below follow from this: (5, 5) is beside the page, and 200 is the height that
        // scrolling is reckoned with.
        renderer->setRenderingRect(HtmlRect{10, 20, 300, 200});
        write("a.html", "<title>A</title><h1>Page A</h1><p>Go to <a href='b.html'>page B</a> now.</p>");
        write("b.html", "<title>B</title><h1>Page B</h1><p><a href='a.html'>back</a></p>");
    }
    // A single click's worth of event at a point in window coordinates; tests set further fields
    // such as the key or the wheel themselves.
    HtmlRendererEvent at(HtmlRendererEvent::Kind kind, double x, double y)
    {
        HtmlRendererEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.clickCount = 1;
        return event;
    }
    // The centre of the first piece of the page's first link, window coordinates.
    std::pair<double, double> firstLinkCentre()
    {
        const auto links = renderer->getLinks();
        // The ASSERT macros need a function that returns nothing, so this one records the failure
        // and then returns a harmless point by hand.
        EXPECT_FALSE(links.empty());
        if (links.empty() || links[0].rects.empty())
            return {0, 0};
        const HtmlRect r = links[0].rects[0];
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    std::unique_ptr<HtmlRenderer> renderer;
    Owner owner;
};

TEST_F(RendererTest, NoWindowNoRenderer) { EXPECT_EQ(HtmlRenderer::create(0), nullptr); }

TEST_F(RendererTest, GoingToAnAddressShowsItAndTellsTheOwnerHowItWasAsked)
{
    // Runs once with and once without a history entry; the flag must reach the owner as it was
    // given.
    for (bool addToHistory : {true, false}) {
        owner.shown.clear();
        // This spelling has no host and a superfluous ./ in it, and both are gone from the address
        // that is read back.
        ASSERT_EQ(renderer->goToAddress("file://" + folder + "/./a.html", addToHistory, false), 0);
        EXPECT_EQ(renderer->getAddress(), address("a.html")) << "the address is written one way";
        EXPECT_EQ(renderer->getTitle(), "A");
        ASSERT_EQ(owner.shown.size(), 1u);
        EXPECT_EQ(owner.shown[0].address, address("a.html"));
        EXPECT_EQ(owner.shown[0].addToHistory, addToHistory);
    }
    // Only links and images are put to the address-to-file callback. An address handed to
    // goToAddress is resolved without it.
    EXPECT_TRUE(owner.asked.empty()) << "the page gone to is not a link";
}

TEST_F(RendererTest, AnAddressThatDoesNotLoadLeavesThePageShown)
{
    ASSERT_EQ(renderer->goToAddress(address("a.html"), true, false), 0);
    // A folder with the name of a page exists on disk, yet it cannot be read as one and counts as
    // not found.
    std::filesystem::create_directory(folder + "/folder.html");
    const struct {
        std::string address;
        int status;
    } cases[] = {
        {address("missing.html"), Platform::HtmlFileNotFoundError},
        {"http://example.org/", Platform::HtmlNotLocalAddressError},
        {address("folder.html"), Platform::HtmlFileNotFoundError},
        {"", Platform::HtmlNotLocalAddressError},
    };
    for (const auto& c : cases) {
        owner.shown.clear();
        EXPECT_EQ(renderer->goToAddress(c.address, true, false), c.status) << c.address;
        // A failed load must change neither the address nor tell the owner of a new page, or the
        // history would gain an entry for something never shown.
        EXPECT_EQ(renderer->getAddress(), address("a.html"));
        EXPECT_TRUE(owner.shown.empty());
    }
}

TEST_F(RendererTest, FollowingALinkAsksTheOwnerForItsFileWithThePageAsRoot)
{
    // Loaded without a history entry, in contrast to the link followed next, which always asks for
    // one here.
    ASSERT_EQ(renderer->goToAddress(address("a.html"), false, false), 0);
    owner.shown.clear();
    ASSERT_EQ(renderer->followLink("b.html"), 0);
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_EQ(owner.asked[0].root, address("a.html"));
    // The owner gets the link already resolved against the page, b.html as a full address,
    // together with the page itself as root.
    EXPECT_EQ(owner.asked[0].link, address("b.html"));
    EXPECT_EQ(owner.asked[0].sourceType, Platform::HtmlSourcePage);
    EXPECT_EQ(renderer->getAddress(), address("b.html"));
    ASSERT_EQ(owner.shown.size(), 1u);
    EXPECT_TRUE(owner.shown[0].addToHistory) << "a followed link is a new history entry";

    // A status of the owner's own passes through followLink unchanged, and the page on show stays.
    owner.refuseWith = -43;
    owner.shown.clear();
    EXPECT_EQ(renderer->followLink("a.html"), -43) << "the owner's status stops the link";
    EXPECT_EQ(renderer->getAddress(), address("b.html"));
    EXPECT_TRUE(owner.shown.empty());
}

TEST_F(RendererTest, AClickFollowsTheLinkItWentDownAndCameUpOn)
{
    ASSERT_EQ(renderer->goToAddress(address("a.html"), true, false), 0);
    // The position comes from the layout, so the test does not depend on the fonts that are
    // installed.
    const auto [x, y] = firstLinkCentre();
    EXPECT_GE(x, 10);
    EXPECT_GE(y, 20);

    // Down on the link, up beside the page: nothing followed, both taken.
    EXPECT_TRUE(renderer->takeEvent(at(HtmlRendererEvent::MouseDown, x, y)));
    // The release lies outside the page but is still taken, since it belongs to a press that began
    // inside. A press at the same point is not taken, as checked further down.
    EXPECT_TRUE(renderer->takeEvent(at(HtmlRendererEvent::MouseUp, 5, 5)));
    EXPECT_EQ(renderer->getAddress(), address("a.html"));
    // Down beside the link, up on it: not a click on the link.
    EXPECT_TRUE(renderer->takeEvent(at(HtmlRendererEvent::MouseDown, 15, 200)));
    EXPECT_TRUE(renderer->takeEvent(at(HtmlRendererEvent::MouseUp, x, y)));
    EXPECT_EQ(renderer->getAddress(), address("a.html"));
    // Outside the rendering rectangle nothing is the renderer's.
    EXPECT_FALSE(renderer->takeEvent(at(HtmlRendererEvent::MouseDown, 5, 5)));
    // An event of a kind the renderer does not handle is left to others even when it lies right
    // over a link.
    EXPECT_FALSE(renderer->takeEvent(at(HtmlRendererEvent::Other, x, y)));

    EXPECT_TRUE(renderer->takeEvent(at(HtmlRendererEvent::MouseDown, x, y)));
    EXPECT_TRUE(renderer->takeEvent(at(HtmlRendererEvent::MouseUp, x, y)));
    EXPECT_EQ(renderer->getAddress(), address("b.html"));
}

TEST_F(RendererTest, TheWheelScrollsWithinThePage)
{
    std::string longPage = "<h1>Long</h1>";
    for (int i = 0; i < 80; ++i)
        longPage += "<p>Paragraph " + std::to_string(i) + "</p>";
    longPage += "<h2 id=end>End</h2>";
    write("long.html", longPage);
    ASSERT_EQ(renderer->goToAddress(address("long.html"), true, false), 0);
    // The furthest offset: the height of the page less the 200 that are visible at once.
    const double most = renderer->getPageHeight() - 200;
    ASSERT_GT(most, 400);
    HtmlRendererEvent wheel = at(HtmlRendererEvent::MouseWheel, 50, 50);
    wheel.wheelDelta = -2;
    EXPECT_TRUE(renderer->takeEvent(wheel));
    // A negative delta moves down the page, 40 for each step, so -2 gives 80.
    EXPECT_EQ(renderer->getScrollOffset(), 80);
    // Five steps up would be 200, more than the 80 scrolled so far, and must end at 0 rather than
    // -120.
    wheel.wheelDelta = 5;
    EXPECT_TRUE(renderer->takeEvent(wheel));
    EXPECT_EQ(renderer->getScrollOffset(), 0) << "not above the top";
    wheel.wheelDelta = -1000;
    renderer->takeEvent(wheel);
    // The limit is rounded down, so the offset stays a whole number and text keeps to the pixel
    // grid.
    EXPECT_EQ(renderer->getScrollOffset(), std::floor(most)) << "not below the bottom";

    // The heading lies in the last 200 of the page, so it cannot be brought to the top edge. The
    // offset stops at the same limit as the wheel, and the anchor remains part of the address.
    ASSERT_EQ(renderer->goToAddress(address("long.html") + "#end", true, false), 0);
    EXPECT_EQ(renderer->getScrollOffset(), std::floor(most)) << "an anchor near the end scrolls as far as it goes";
    EXPECT_EQ(renderer->getAddress(), address("long.html") + "#end");
}

TEST_F(RendererTest, KeysScrollByLinePageAndToTheEnds)
{
    std::string longPage = "<h1>Long</h1>";
    for (int i = 0; i < 80; ++i)
        longPage += "<p>Paragraph " + std::to_string(i) + "</p>";
    write("long.html", longPage);
    ASSERT_EQ(renderer->goToAddress(address("long.html"), true, false), 0);
    const double most = std::floor(renderer->getPageHeight() - 200);
    // The steps below climb to 384 before End is pressed. The page has to be longer than that, or
    // the limit would hide a wrong step.
    ASSERT_GT(most, 600);
    auto press = [&](uint32_t key, bool shift = false) {
        // Keys belong to the page wherever the pointer is.
        HtmlRendererEvent event = at(HtmlRendererEvent::KeyDown, 0, 0);
        event.keySymbol = key;
        event.shift = shift;
        return renderer->takeEvent(event);
    };
    using namespace Platform::KeySymbol;
    // A page is the rendering rectangle's height less one line of 16.
    const struct {
        uint32_t key;
        bool shift;
        double offset;
    } steps[] = {
        {Down, false, 16}, {Down, false, 32}, {Up, false, 16}, {PageDown, false, 200}, {' ', false, 384},
        {' ', true, 200}, {PageUp, false, 16}, {Up, false, 0}, {Up, false, 0}, {End, false, most}, {Down, false, most},
        {PageDown, false, most}, {Home, false, 0}, {0xff9b /* keypad Page Down */, false, 184},
    };
    for (const auto& step : steps) {
        // A key that scrolls is taken even when the page is already at its end and does not move.
        EXPECT_TRUE(press(step.key, step.shift)) << step.key;
        EXPECT_EQ(renderer->getScrollOffset(), step.offset) << step.key << (step.shift ? " with Shift" : "");
    }
    // Other keys are not the page's.
    EXPECT_FALSE(press('a'));
    // Nothing scrolls sideways, so the left arrow is left to the owner.
    EXPECT_FALSE(press(Left));
    EXPECT_EQ(renderer->getScrollOffset(), 184);
}

TEST_F(RendererTest, TableCellsStandSideBySideInRowsAsTallAsTheirTallestCell)
{
    // Links mark where each cell's text lies.
    write("table.html", "<p><a href=above>above</a></p><table>"
                        "<tr><td><a href=a>a</a></td><td><a href=b>b</a><p><a href=b2>b2</a></p></td><td><a href=c>c</a></td></tr>"
                        "<tr><td><a href=d>d</a></td></tr></table><p><a href=below>below</a></p>");
    ASSERT_EQ(renderer->goToAddress(address("table.html"), true, false), 0);
    // Each link is found again by the last part of its address: the one written as href=b2 is
    // resolved to a full address ending in /b2.
    std::map<std::string, HtmlRect> at;
    for (const auto& link : renderer->getLinks()) {
        // The texts are too short to wrap, so each link must consist of a single piece whose
        // rectangle can stand for its cell.
        ASSERT_EQ(link.rects.size(), 1u) << link.address;
        at[link.address.substr(link.address.rfind('/') + 1)] = link.rects[0];
    }
    // Checked before the map is read, since looking up a missing name would quietly insert a
    // rectangle of zeros.
    ASSERT_EQ(at.size(), 7u);
    // One row: the same top, three columns of a third of the width each.
    EXPECT_EQ(at["a"].y, at["b"].y);
    EXPECT_EQ(at["a"].y, at["c"].y);
    // A third of the width less margins is a little over 90, and 80 leaves room for spacing
    // between the cells.
    EXPECT_GT(at["b"].x, at["a"].x + 80);
    EXPECT_GT(at["c"].x, at["b"].x + 80);
    EXPECT_LT(at["c"].x, 10 + 300);
    // A second block of a cell goes below the first in its column.
    EXPECT_EQ(at["b2"].x, at["b"].x);
    // Greater than the lower edge of b, not just its top, so the two blocks cannot overlap.
    EXPECT_GT(at["b2"].y, at["b"].y + at["b"].height);
    // The next row starts below the tallest cell; the page goes on below the table.
    EXPECT_EQ(at["d"].x, at["a"].x);
    // b2 is the lowest text of the first row. Comparing with a alone would miss a row that is only
    // as tall as its first cell.
    EXPECT_GT(at["d"].y, at["b2"].y + at["b2"].height);
    EXPECT_GT(at["a"].y, at["above"].y + at["above"].height);
    EXPECT_GT(at["below"].y, at["d"].y + at["d"].height);
    EXPECT_EQ(at["below"].x, at["above"].x);
}

// Pixels of a drawn page: white inside the rendering rectangle, untouched
// outside, the link's underline in the colour of its visited state.
TEST_F(RendererTest, DrawingThePageAndItsLinks)
{
    ASSERT_EQ(renderer->goToAddress(address("a.html"), true, false), 0);
    const auto links = renderer->getLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].address, address("b.html"));
    ASSERT_FALSE(links[0].rects.empty());
    const HtmlRect link = links[0].rects[0];

    // The page is loaded once and drawn in both states. Changing the owner's list in between must
    // be enough, so the state has to be asked for again and not kept from loading.
    for (bool visited : {false, true}) {
        owner.visited = visited ? std::vector<std::string>{address("b.html")} : std::vector<std::string>{};
        PlatformImageSurface surface(400, 300, 0);
        PlatformGraphicsContext* context = PlatformGraphicsContext::createForImageSurface(&surface);
        // The region covers the whole surface, so the drawing is held to the rendering rectangle
        // by the renderer itself.
        renderer->draw(context, HtmlRect{0, 0, 400, 300});
        context->flush();
        context->release();
        // Two pixels in from the corner is still margin, where no text can lie.
        EXPECT_EQ(surface.getPixel(12, 22), 0xFFFFFFFFu) << "the page's background";
        EXPECT_EQ(surface.getPixel(5, 5), 0u) << "outside the rendering rectangle";
        EXPECT_EQ(surface.getPixel(315, 100), 0u) << "outside the rendering rectangle";
        // The link's text and underline are in the colour of its state, and
        // nothing of it in the other one.
        const uint32_t linkColour = 0xFF0000CCu, visitedColour = 0xFF660080u;
        // Only exact matches are counted. The smoothed edges of letters are mixtures with the
        // white ground and match neither colour, while the underline is solid along the link.
        int wanted = 0, other = 0;
        // Three rows more than the rectangle are searched, as the underline may lie just below it.
        for (int y = int(link.y); y < int(link.y + link.height) + 3; ++y)
            for (int x = int(link.x); x < int(link.x + link.width); ++x) {
                const uint32_t pixel = surface.getPixel(x, y);
                wanted += pixel == (visited ? visitedColour : linkColour);
                other += pixel == (visited ? linkColour : visitedColour);
            }
        // One pixel less than the width allows for ends that do not fall on whole pixels.
        EXPECT_GE(wanted, int(link.width) - 1) << (visited ? "visited" : "not visited") << ": at least the underline";
        EXPECT_EQ(other, 0) << (visited ? "visited" : "not visited");
        EXPECT_EQ(renderer->getLinks()[0].isVisited, visited);
    }

    // Only the region is drawn.
    PlatformImageSurface surface(400, 300, 0);
    PlatformGraphicsContext* context = PlatformGraphicsContext::createForImageSurface(&surface);
    // The region runs from 100 to 109 both ways. Pixels 99 and 110 lie inside the page, so they
    // are clear only because the region leaves them out.
    renderer->draw(context, HtmlRect{100, 100, 10, 10});
    context->release();
    EXPECT_EQ(surface.getPixel(105, 105), 0xFFFFFFFFu);
    EXPECT_EQ(surface.getPixel(99, 105), 0u);
    EXPECT_EQ(surface.getPixel(110, 105), 0u);
}

TEST_F(RendererTest, ImagesComeThroughTheOwnerAndStandInWhenRefused)
{
    // Three pictures for three outcomes: one that can be read, one that exists but holds no valid
    // PNG, and one that is not there at all.
    writeRedPng("red.png", 20, 10);
    write("bad.png", "\x89PNG not really");
    write("img.html", "<p><img src='red.png'></p><p><img src='bad.png' width=30 height=15></p><p><img src='none.png' alt='gone'></p>");
    ASSERT_EQ(renderer->goToAddress(address("img.html"), true, false), 0);
    // The owner has been asked for all three although nothing has been drawn yet, so pictures are
    // requested while the page loads.
    ASSERT_EQ(owner.asked.size(), 3u);
    for (const auto& asked : owner.asked) {
        EXPECT_EQ(asked.sourceType, Platform::HtmlSourceImage);
        EXPECT_EQ(asked.root, address("img.html"));
    }
    EXPECT_EQ(owner.asked[0].link, address("red.png"));

    PlatformImageSurface surface(400, 300, 0);
    PlatformGraphicsContext* context = PlatformGraphicsContext::createForImageSurface(&surface);
    renderer->draw(context, HtmlRect{0, 0, 400, 300});
    context->release();
    // The page's margin is 8: the image's corner is at (18, 28) in the window.
    EXPECT_EQ(surface.getPixel(18, 28), 0xFFFF0000u);
    // The last pixel of the picture: 18 + 20 - 1 = 37 across and 28 + 10 - 1 = 37 down. The next
    // one across is page again.
    EXPECT_EQ(surface.getPixel(37, 37), 0xFFFF0000u);
    EXPECT_EQ(surface.getPixel(38, 37), 0xFFFFFFFFu) << "drawn at its own size";

    // Refused by the owner, the picture is left out but its place stays.
    owner.refuseWith = -43;
    owner.asked.clear();
    // The same page is gone to again, and the three new requests show that the pictures were not
    // simply kept from the first load.
    ASSERT_EQ(renderer->goToAddress(address("img.html"), true, true), 0);
    EXPECT_EQ(owner.asked.size(), 3u);
    PlatformImageSurface again(400, 300, 0);
    context = PlatformGraphicsContext::createForImageSurface(&again);
    renderer->draw(context, HtmlRect{0, 0, 400, 300});
    context->release();
    // This point was inside the red picture before. White shows that the page is still drawn there
    // and nothing of the earlier picture is left.
    EXPECT_EQ(again.getPixel(20, 30), 0xFFFFFFFFu);
}

} // namespace
