// The HTML view in headless windows over a folder of small pages: the
// history under following, going back and forward, the delegate's say over
// links, the visited list shared by all views, the renderer's life with the
// window, clicks and drawing, and links to programs.
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTHtmlView.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Html/PlatformHtmlRenderer.h"
#include "Platform/Html/PlatformHtmlTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Loads small generated pages into HTML views and checks the history, the URL, the scroll offset
// and the pixels after links, keys and history calls. A view has a renderer and a history only
// while it is in a window, so tests add it there before they use follow or rendererOf. Links are
// mostly followed straight through the renderer, and one test sends real mouse events instead. All
// views share one visited list, which ends with the last of them, so the order in which views are
// released matters.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Records what the view asks and tells; answers as configured.
struct RecordingDelegate : KTHtmlViewDelegate {
    // Returned for each link; false refuses it unless the delegate has set another URL meanwhile.
    bool answer = true;
    // The redirect happens only when this view is the one asking.
    KTHtmlView* redirectView = nullptr;
    // A plain pointer that this struct does not retain, so the test has to keep the URL alive.
    // Null means no redirect.
    KTURL* redirectTo = nullptr;
    std::vector<std::string> asked;
    std::vector<std::string> opened;

    bool htmlViewWillHandleLink(KTHtmlView* view, KTURL* url) override
    {
        // The question is noted before the redirect, which loads another page from inside this
        // callback. A null URL is noted as an empty string.
        asked.push_back(url ? testUtf8(url->getStringValue()) : "");
        if (redirectTo && view == redirectView)
            view->setUrl(redirectTo);
        return answer;
    }
    void htmlViewDidOpenURL(KTHtmlView*, KTURL* url) override { opened.push_back(url ? testUtf8(url->getStringValue()) : ""); }
};

// Gives each test its own folder of pages and a view that is not yet in a window, so the test
// decides when the renderer begins.
class HtmlViewTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // The same size as the views from makeView, so such a view fills the window exactly.
        window->sizeContentTo(300, 200);
        char pattern[] = "/tmp/zephra-html-view-XXXXXX";
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::string links;
        // Every page links to all five, itself included, so any page can follow on to any other
        // and a page can show its own link as visited.
        for (const char* name : {"a", "b", "c", "d", "other"})
            links += std::string("<li><a href='") + name + ".html'>" + name + "</a>";
        std::string longTail;
        // Sixty paragraphs make the page much taller than the 200 points of the view, which the
        // scrolling tests need.
        for (int i = 0; i < 60; ++i)
            longTail += "<p>More text " + std::to_string(i) + "</p>";
        // The title is the bare name, which is how shown tells which page is loaded.
        for (const char* name : {"a", "b", "c", "d", "other"})
            write(std::string(name) + ".html", std::string("<title>") + name + "</title><ul>" + links + "</ul>" + longTail);
        writeRedPng(folder + "/red.png", 40, 20);
        write("red.html", "<img src='red.png'><p><a href='a.html'>a</a>");
        view = makeView();
    }
    void TearDown() override
    {
        {
            // Views end with their window, and the visited list with the last view.
            KTScopedAutoreleasePool inner;
            // Some tests never add the view to a window, and one releases it early, so both are
            // checked.
            if (view && view->getSuperview())
                view->removeFromSuperview();
            view = KTRef<KTHtmlView>();
            window->close();
        }
        // The pages go only after the views that show them have been released.
        std::filesystem::remove_all(folder);
        // Last, because the steps above still use the base class's window.
        ControlWindowTest::TearDown();
    }

    KTRef<KTHtmlView> makeView()
    {
        KTRef<KTHtmlView> made = KTRef<KTHtmlView>::adopt(KTNewObject<KTHtmlView>());
        made->setFrame(KTMakeRect(0, 0, 300, 200));
        return made;
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // page loads it. Binary mode writes the text byte for byte.
    void write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name, std::ios::binary) << text; }
    // Returns a plain pointer; a test that needs the URL for longer retains it, as the one with
    // other.html does.
    KTURL* urlOf(const std::string& name)
    {
        return KTURL::createWithFilePath(KTFilePathForSystemPath((folder + "/" + name).c_str()));
    }
    // The address in the renderer's own form, for comparison with the links it reports.
    std::string addressOf(const std::string& name) { return Platform::getAddressForFile(folder + "/" + name); }
    // Null while the view is outside a window, so callers check it or add the view first.
    static Platform::HtmlRenderer* rendererOf(KTHtmlView* htmlView) { return static_cast<Platform::HtmlRenderer*>(htmlView->getPrivate()); }
    // The page's name ("a" for .../a.html), "" without a renderer.
    std::string shown(KTHtmlView* htmlView)
    {
        Platform::HtmlRenderer* renderer = rendererOf(htmlView);
        return renderer ? renderer->getTitle() : "";
    }
    // File names in history order, without the folder: ".../b.html" becomes "b.html". An address
    // without a slash is kept whole, since npos + 1 is 0. Without a history the result is empty.
    std::vector<std::string> history(KTHtmlView* htmlView)
    {
        std::vector<std::string> names;
        KTList* list = htmlView->getHistory();
        for (int i = 0; list && i < list->getCount(); ++i) {
            const std::string address = testUtf8(static_cast<KTString*>(list->getObjectAtIndex(i)));
            names.push_back(address.substr(address.rfind('/') + 1));
        }
        return names;
    }
    // Needs a renderer, as there is no null check. Returns 0 when a page was loaded; the tests
    // below expect -43 for a refused or missing file and -50 for a web address.
    int follow(KTHtmlView* htmlView, const std::string& href) { return rendererOf(htmlView)->followLink(href); }
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    void draw() { window->getRootView()->displayIfNeeded(); }

    std::string folder;
    KTRef<KTHtmlView> view;
};

using Names = std::vector<std::string>;

TEST_F(HtmlViewTest, FollowingALinkAfterGoingBackDropsTheForwardPages)
{
    window->addView(view.get());
    view->setUrl(urlOf("a.html"));
    ASSERT_EQ(follow(view.get(), "b.html"), 0);
    ASSERT_EQ(follow(view.get(), "c.html"), 0);
    EXPECT_EQ(history(view.get()), (Names{"a.html", "b.html", "c.html"}));
    // Positions count from 1, so on the last page the position equals the length of the history; 0
    // means no page yet.
    EXPECT_EQ(view->getHistoryPosition(), 3);

    view->goBack();
    EXPECT_EQ(shown(view.get()), "b");
    view->goBack();
    EXPECT_EQ(shown(view.get()), "a");
    EXPECT_EQ(view->getHistoryPosition(), 1);
    // At position 1 this has to do nothing: neither step to 0 nor change the page.
    view->goBack();
    EXPECT_EQ(view->getHistoryPosition(), 1) << "nothing before the first page";
    view->goForward();
    EXPECT_EQ(shown(view.get()), "b");
    EXPECT_EQ(view->getHistoryPosition(), 2);
    view->goBack();
    EXPECT_EQ(history(view.get()), (Names{"a.html", "b.html", "c.html"})) << "going back and forth adds nothing";

    // From position 1 of a, b, c the new page replaces everything after a, which leaves a, d and
    // position 2.
    ASSERT_EQ(follow(view.get(), "d.html"), 0);
    EXPECT_EQ(history(view.get()), (Names{"a.html", "d.html"}));
    EXPECT_EQ(view->getHistoryPosition(), 2);
    view->goForward();
    EXPECT_EQ(shown(view.get()), "d") << "nothing after the last page";
    EXPECT_EQ(testUtf8(view->getUrl()->getStringValue()), "file://localhost" + folder + "/d.html") << "the URL follows the links";
}

TEST_F(HtmlViewTest, GoingHomeNeedsAPageBeforeTheCurrentOne)
{
    window->addView(view.get());
    // No page is loaded yet, so each of these four calls has to cope with an empty history.
    view->goHome();
    view->goBack();
    view->goForward();
    view->refresh();
    EXPECT_EQ(view->getHistoryPosition(), 0) << "nothing to go to before the first page";

    view->setUrl(urlOf("a.html"));
    Platform::HtmlRenderer* renderer = rendererOf(view.get());
    // The scroll offset serves as a witness for reloading: a reload puts it back to 0, so an
    // offset still at 100 proves that nothing was loaded.
    renderer->setScrollOffset(100);
    ASSERT_EQ(renderer->getScrollOffset(), 100);
    view->goHome();
    EXPECT_EQ(renderer->getScrollOffset(), 100) << "at position 1 going home does not even reload";
    view->refresh();
    EXPECT_EQ(renderer->getScrollOffset(), 0) << "refreshing reloads the page";

    follow(view.get(), "b.html");
    follow(view.get(), "c.html");
    // From position 3 this goes straight to the first page and keeps the later ones in the
    // history, unlike following a link.
    view->goHome();
    EXPECT_EQ(shown(view.get()), "a");
    EXPECT_EQ(view->getHistoryPosition(), 1);
    EXPECT_EQ(history(view.get()), (Names{"a.html", "b.html", "c.html"}));
}

TEST_F(HtmlViewTest, TheDelegateFollowsRefusesOrRedirectsALink)
{
    // Retained because the delegate holds only a plain pointer and the URL is used again in the
    // third case and its expected strings.
    KTRef<KTURL> other = KTRef<KTURL>::retain(urlOf("other.html"));
    const std::string linkAddress = "file://localhost" + folder + "/b.html";
    // In the third case the delegate answers false, yet the status is 0, because the URL it set in
    // the callback has already loaded. An empty opened string means that no page may be reported
    // as opened.
    const struct {
        const char* what;
        bool answer;
        bool redirects;
        int status;
        const char* shownAfter;
        Names historyAfter;
        std::string opened;
    } cases[] = {
        {"answering true", true, false, 0, "b", {"a.html", "b.html"}, linkAddress},
        {"answering false", false, false, -43, "a", {"a.html"}, ""},
        {"setting another URL, then false", false, true, 0, "other", {"a.html", "other.html"}, testUtf8(other->getStringValue())},
    };
    for (const auto& c : cases) {
        // A new view for each case, so the history starts with a.html alone.
        KTRef<KTHtmlView> fresh = makeView();
        window->addView(fresh.get());
        fresh->setUrl(urlOf("a.html"));
        RecordingDelegate delegate;
        delegate.answer = c.answer;
        delegate.redirectView = fresh.get();
        delegate.redirectTo = c.redirects ? other.get() : nullptr;
        // Set only after the first page has loaded; otherwise opened would also hold a.html, since
        // setUrl reports its page too.
        fresh->setHtmlViewDelegate(&delegate);

        EXPECT_EQ(follow(fresh.get(), "b.html"), c.status) << c.what;
        // Exactly one question: the page loaded by the redirect is not put to the delegate again.
        EXPECT_EQ(delegate.asked, Names{linkAddress}) << c.what;
        EXPECT_EQ(shown(fresh.get()), c.shownAfter) << c.what;
        EXPECT_EQ(history(fresh.get()), c.historyAfter) << c.what;
        EXPECT_EQ(delegate.opened, c.opened.empty() ? Names{} : Names{c.opened}) << c.what;
        // A refused link leaves the URL on a.html; otherwise it is the page that was opened.
        EXPECT_EQ(testUtf8(fresh->getUrl()->getStringValue()), c.status == 0 ? c.opened : testUtf8(urlOf("a.html")->getStringValue()))
            << c.what;
        // The delegate is a local that ends before the view does, so the view has to let go of it
        // first.
        fresh->setHtmlViewDelegate(nullptr);
        fresh->removeFromSuperview();
    }
}

TEST_F(HtmlViewTest, AVisitedLinkIsVisitedInEveryView)
{
    // The fixture's own view would keep the shared list alive, and the last check expects it to be
    // gone.
    view = KTRef<KTHtmlView>();
    // A missing link is reported as a failure of its own, so it cannot pass for an unvisited one.
    const auto isVisited = [&](KTHtmlView* htmlView, const std::string& name) {
        for (const Platform::HtmlLinkInfo& link : rendererOf(htmlView)->getLinks())
            if (link.address == addressOf(name))
                return link.isVisited;
        ADD_FAILURE() << "no link to " << name;
        return false;
    };
    {
        // References left to this pool are dropped at the end of the block, before the check that
        // the list has gone.
        KTScopedAutoreleasePool inner;
        KTRef<KTWindow> second = makeWindow();
        second->orderFront();
        KTRef<KTHtmlView> first = makeView();
        KTRef<KTHtmlView> other = makeView();
        window->addView(first.get());
        second->addView(other.get());
        first->setUrl(urlOf("a.html"));
        other->setUrl(urlOf("a.html"));
        EXPECT_TRUE(isVisited(other.get(), "a.html")) << "a page shown is visited";
        EXPECT_FALSE(isVisited(other.get(), "c.html"));
        ASSERT_EQ(follow(first.get(), "c.html"), 0);
        EXPECT_TRUE(isVisited(other.get(), "c.html")) << "visited through the other view";

        // The list outlives the view that filled it.
        first->removeFromSuperview();
        // With the first view released, the other one alone has to keep the list and what was
        // entered in it.
        first = KTRef<KTHtmlView>();
        EXPECT_TRUE(isVisited(other.get(), "c.html"));
        other->removeFromSuperview();
        second->close();
    }
    EXPECT_EQ(KTHtmlView::getVisitedList(), nullptr) << "the list goes with the last view";
}

TEST_F(HtmlViewTest, AUrlSetOutsideAWindowLoadsWhenTheViewJoinsOne)
{
    view->setUrl(urlOf("a.html"));
    EXPECT_EQ(view->getPrivate(), nullptr);
    EXPECT_EQ(view->getHistory(), nullptr);
    // Must cope with having neither a renderer nor a history.
    view->goBack();

    window->addView(view.get());
    ASSERT_NE(view->getPrivate(), nullptr);
    EXPECT_EQ(shown(view.get()), "a");
    EXPECT_EQ(history(view.get()), Names{"a.html"});
    // Moves the view's URL on to b.html, the page expected after it leaves the window and returns.
    follow(view.get(), "b.html");

    // Out of the window the renderer and the history go; back in, the URL
    // (now the followed link) loads into a new history.
    view->removeFromSuperview();
    EXPECT_EQ(view->getPrivate(), nullptr);
    EXPECT_EQ(view->getHistory(), nullptr);
    EXPECT_EQ(view->getHistoryPosition(), 0);
    window->addView(view.get());
    EXPECT_EQ(shown(view.get()), "b");
    EXPECT_EQ(history(view.get()), Names{"b.html"});
}

TEST_F(HtmlViewTest, LinksNeverStartPrograms)
{
    // Three ways to be a program: an executable script, a desktop entry with its extension in
    // capitals, and a plain file whose type code is APPL. The last one has neither an execute bit
    // nor an extension.
    write("tool", "#!/bin/sh\necho started\n");
    ::chmod((folder + "/tool").c_str(), 0755);
    write("launch.DESKTOP", "[Desktop Entry]\nExec=tool\n");
    write("typed", "anything");
    ASSERT_EQ(Platform::setTypeAndCreator(folder + "/typed", Platform::TypeAndCreator{Platform::makeFourCharCode("APPL"), Platform::kBlankCode}), 0);
    window->addView(view.get());
    view->setUrl(urlOf("a.html"));
    RecordingDelegate delegate;
    view->setHtmlViewDelegate(&delegate);
    // Only the programs leave the log message. A missing file gives the same -43 without it, so
    // the status alone does not tell the two apart.
    const struct {
        const char* href;
        int status;
        bool logged;
    } cases[] = {
        {"tool", -43, true},
        {"launch.DESKTOP", -43, true},
        {"typed", -43, true},
        {"missing.html", -43, false},
        {"http://example.org/help.html", -50, false},
    };
    for (const auto& c : cases) {
        // A new capture for each link, so a message from the previous one cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_EQ(follow(view.get(), c.href), c.status) << c.href;
        EXPECT_EQ(shown(view.get()), "a") << c.href;
        EXPECT_EQ(history(view.get()), Names{"a.html"}) << c.href;
        EXPECT_EQ(log.contains("KTHtmlView: refused to open the program \"" + folder + "/" + c.href + "\" from a link"), c.logged) << c.href;
    }
    EXPECT_TRUE(delegate.opened.empty()) << "nothing was opened";
    view->setHtmlViewDelegate(nullptr);
}

TEST_F(HtmlViewTest, AClickOnALinkInTheWindowFollowsItAndTheNewPageIsDrawn)
{
    KTRef<KTView> box = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // The view sits at (5, 5) in a box at (10, 10), so its rendering rectangle has to start at
    // (15, 15) of the window.
    box->setFrame(KTMakeRect(10, 10, 280, 180));
    window->addView(box.get());
    // The fractions check the rounding: 250.7 by 160.2 becomes 250 by 160.
    view->setFrame(KTMakeRect(5, 5, 250.7, 160.2));
    box->addSubview(view.get());
    view->setUrl(urlOf("red.html"));
    Platform::HtmlRenderer* renderer = rendererOf(view.get());
    ASSERT_NE(renderer, nullptr);
    const Platform::HtmlRect rect = renderer->getRenderingRect();
    EXPECT_EQ(rect.x, 15);
    EXPECT_EQ(rect.y, 15);
    EXPECT_EQ(rect.width, 250) << "whole pixels";
    EXPECT_EQ(rect.height, 160);

    draw();
    // The page's margin is 8: the picture starts at (23, 23) of the window.
    EXPECT_EQ(pixel(23, 23), kRed);
    // The picture is 40 by 20, so it covers x 23 to 62 and y 23 to 42; x 63 is the first white
    // column.
    EXPECT_EQ(pixel(62, 23), kRed);
    EXPECT_EQ(pixel(62, 42), kRed);
    EXPECT_EQ(pixel(63, 42), kWhite);

    const auto links = renderer->getLinks();
    ASSERT_EQ(links.size(), 1u);
    const Platform::HtmlRect link = links[0].rects.at(0);
    // Link rectangles are in window coordinates, while press takes the view's own, so the origin
    // of 15 is taken off.
    const float x = float(link.x + link.width / 2 - 15), y = float(link.y + link.height / 2 - 15);
    press(view.get(), x, y);
    headless()->deliverInputEvent(mouseAt(Platform::InputEvent::MouseUp, view.get(), x, y));
    EXPECT_EQ(shown(view.get()), "a");
    draw();
    EXPECT_EQ(pixel(62, 23), kWhite) << "the new page was drawn";

    // The rendering rectangle follows the view.
    view->setFrame(KTMakeRect(0, 20, 100, 50));
    // Again the box's origin plus the view's: 10 + 0 and 10 + 20.
    EXPECT_EQ(renderer->getRenderingRect().x, 10);
    EXPECT_EQ(renderer->getRenderingRect().y, 30);
    EXPECT_EQ(renderer->getRenderingRect().width, 100);
    view->goBack();
    draw();
    // The new origin (10, 30) plus the margin of 8 gives (18, 38).
    EXPECT_EQ(pixel(18, 38), kRed) << "drawn where the view now is";
}

TEST_F(HtmlViewTest, KeysOfTheWindowScrollThePageOfTheFirstResponder)
{
    window->addView(view.get());
    view->setUrl(urlOf("a.html"));
    Platform::HtmlRenderer* renderer = rendererOf(view.get());
    ASSERT_NE(renderer, nullptr);
    // Leaves enough page below the 200 points of the view that the steps before End never reach
    // the bottom.
    ASSERT_GT(renderer->getPageHeight(), 600);
    // Keys go to the first responder, so without this the page would not get them.
    ASSERT_TRUE(window->getRootView()->setFirstResponder(view.get()));
    using namespace Platform::KeySymbol;
    using Kind = Platform::InputEvent::Kind;
    // From the platform, as the user types them; the page takes them.
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), PageDown, 0, 0)));
    // A page step is the view's height less 16, so 200 - 16 = 184; an arrow moves by 16. Shift
    // with the space bar goes a page step back, from 200 to 16.
    EXPECT_EQ(renderer->getScrollOffset(), 184);
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyRepeat, window.get(), Down, 0, 0)));
    EXPECT_EQ(renderer->getScrollOffset(), 200);
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), ' ', ' ', ' ', Platform::ShiftModifier)));
    EXPECT_EQ(renderer->getScrollOffset(), 16);
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), End, 0, 0)));
    // The furthest offset shows the last 200 points of the page, rounded down to a whole number.
    EXPECT_EQ(renderer->getScrollOffset(), std::floor(renderer->getPageHeight() - 200));
    EXPECT_TRUE(headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), Home, 0, 0)));
    EXPECT_EQ(renderer->getScrollOffset(), 0);
    // Other keys climb the chain as before and leave the page where it is.
    headless()->deliverInputEvent(keyRecord(Kind::KeyDown, window.get(), 'x', 'x', 'x'));
    EXPECT_EQ(renderer->getScrollOffset(), 0);
    // A key made by code, without a platform record, scrolls by its flags.
    view->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), KTDownArrowKeyFlag, 0));
    EXPECT_EQ(renderer->getScrollOffset(), 16);
}

} // namespace
