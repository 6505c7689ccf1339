// The slide show over temporary trees of small PNG files in a headless
// window: the order the slides are collected in, the chapter file, paging
// at both ends and the keys and click that end the show.
#include "Views/KTViewTestSupport.h"

#include "Common/UserInterface/Panels/QVPictureViewer.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Html/PlatformHtmlTestSupport.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// The viewer gets its window in SetUp but no images, so each test starts with an empty show and
// writes its own files.
class PictureViewerTest : public ViewTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zephra-slides-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        viewer = KTRef<QVPictureViewer>::adopt(KTNewObject<QVPictureViewer>());
        viewer->makeWindow();
    }
    void TearDown() override
    {
        // A show that has ended may have closed its window already, so it is closed here only if
        // it is still there.
        if (viewer->getWindow())
            viewer->closeWindow();
        viewer = KTRef<QVPictureViewer>();
        std::filesystem::remove_all(folder);
    }

    // Each slide is told apart by its width.
    void png(const std::string& name, int width)
    {
        // Parent folders are made on the way, so b/deeper/e.png needs no preparation.
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        writeRedPng(folder + "/" + name, width, 2);
    }
    void text(const std::string& name, const std::string& content) { std::ofstream(folder + "/" + name, std::ios::binary) << content; }
    // Without a name this is the folder itself, with no slash at the end.
    KTFilePath* path(const std::string& name = "") { return KTFilePathForSystemPath((folder + (name.empty() ? "" : "/" + name)).c_str()); }
    // Reads the slides in show order, so that a whole order can be compared as one list of
    // numbers.
    std::vector<int> widths()
    {
        std::vector<int> out;
        for (int i = 0; i < viewer->getImages()->getCount(); ++i)
            out.push_back(int(static_cast<KTImage*>(viewer->getImages()->getObjectAtIndex(i))->getSize().width));
        return out;
    }
    // Needs a current slide: with an empty show the index is -1 and there is no image to ask.
    int shownWidth() { return int(static_cast<KTImage*>(viewer->getImages()->getObjectAtIndex(viewer->getCurrentIndex()))->getSize().width); }
    // Returns whether the viewer took the key. Arrow keys come as a flag with empty text, digits
    // and Tab through the last argument.
    bool key(const char* entered, int flags = 0, unsigned short title = 0)
    {
        return viewer->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTString::createWithCString(entered), flags, title));
    }

    std::string folder;
    KTRef<QVPictureViewer> viewer;
};

// The file system's own order, walked depth first, is the order expected.
void expectedOrder(const std::filesystem::path& at, const std::map<std::string, int>& widthOf, std::vector<int>& out)
{
    // The order of a directory_iterator is unspecified, so the expected order is read from the
    // same tree and not written down. A folder's slides go in where the folder is met, and files
    // missing from the map are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(at)) {
        if (entry.is_directory())
            expectedOrder(entry.path(), widthOf, out);
        else if (auto found = widthOf.find(entry.path().filename().string()); found != widthOf.end())
            out.push_back(found->second);
    }
}

TEST_F(PictureViewerTest, FoldersAreWalkedDepthFirstInListingOrder)
{
    const std::map<std::string, int> widthOf = {{"a.png", 1}, {"c.png", 3}, {"d.png", 4}, {"e.png", 5}, {"f.png", 6}, {"g.png", 7}};
    png("a.png", 1);
    png("b/c.png", 3);
    png("b/d.png", 4);
    png("b/deeper/e.png", 5);
    png("f.png", 6);
    png("h/g.png", 7);
    text("notes.txt", "not a slide");
    // This file has a picture's extension but no picture data. It is not in the map, so it must
    // not turn up as a slide.
    text("broken.png", "not a picture either");

    viewer->takeImagesFromFilePath(path());

    std::vector<int> expected;
    expectedOrder(folder, widthOf, expected);
    EXPECT_EQ(widths(), expected);
    EXPECT_EQ(viewer->getCurrentIndex(), 0);
    EXPECT_FALSE(viewer->hasChapters());

    // A single image file is a show of one; nothing at all empties it.
    viewer->takeImagesFromFilePath(path("b/d.png"));
    // Taking images replaces the earlier show: only the one slide of width 4 is left of six.
    EXPECT_EQ(widths(), std::vector<int>{4});
    viewer->takeImagesFromFilePath(nullptr);
    EXPECT_TRUE(widths().empty());
    // An empty show has no current slide, which the index reports as -1 and not as 0.
    EXPECT_EQ(viewer->getCurrentIndex(), -1);
}

TEST_F(PictureViewerTest, ChapterLinesNameTheirFirstImagesAndDigitsJumpToThem)
{
    png("a.png", 1);
    png("b.png", 2);
    png("c.png", 3);
    // The text is split at each line feed, so the one at the end leaves a fourth, empty line. That
    // is why the log speaks of four chapters for three names.
    text("Chapters.txt", "c.png\nmissing.png\nb.png\n");
    LogCapture log;
    viewer->takeImagesFromFilePath(path());
    EXPECT_TRUE(viewer->hasChapters());
    EXPECT_TRUE(log.contains("Harmva Slide Show: 4 chapters and 3 images found."));
    EXPECT_TRUE(log.contains("Harmva Slide Show Chapters: No image named missing.png"));
    EXPECT_TRUE(log.contains("Harmva Slide Show Chapters: No image named ")) << "the empty last line is a chapter too";

    // The cases build on each other. 1 jumps to c.png and 3 to b.png; 2 has no image, 4 is the
    // empty line and 9 has no line, so all three stay on width 2. The last 1 shows that jumping
    // still works.
    const struct {
        unsigned short digit;
        int width;
    } cases[] = {{'1', 3}, {'3', 2}, {'2', 2}, {'4', 2}, {'9', 2}, {'1', 3}};
    for (const auto& c : cases) {
        // The digit counts as handled even when there is no chapter to jump to.
        EXPECT_TRUE(key("", 0, c.digit)) << char(c.digit);
        EXPECT_EQ(shownWidth(), c.width) << "after " << char(c.digit);
    }
}

TEST_F(PictureViewerTest, ChapterLinesInUTF8FindImagesNamedInAnyScript)
{
    png("a.png", 1);
    // The literal is split because a hex escape takes in every hex digit after it, and the b and e
    // of the name are hex digits.
    png("\xC3\x9C" "ber.png", 2);
    png("\xE9\x8C\xB2\xE9\x9F\xB3 \xF0\x9F\x8E\xB5.png", 3);
    // The third name has no file and the text ends in a line feed, which makes the two log lines
    // counted below. The chapters run against the order in which the files were written.
    text("Chapters.txt", "\xE9\x8C\xB2\xE9\x9F\xB3 \xF0\x9F\x8E\xB5.png\n\xC3\x9C" "ber.png\n\xD0\x9C.png\n");
    LogCapture log;
    viewer->takeImagesFromFilePath(path());
    EXPECT_TRUE(log.contains("Harmva Slide Show Chapters: No image named \xD0\x9C.png"));
    EXPECT_EQ(log.countContaining("No image named"), 2) << "the missing one and the empty last line";
    EXPECT_FALSE(log.contains("Harmva Slide Show Chapters: No image named \xC3\x9C" "ber.png"));
    EXPECT_FALSE(log.contains("Harmva Slide Show Chapters: No image named \xE9\x8C\xB2\xE9\x9F\xB3 \xF0\x9F\x8E\xB5.png"));
    EXPECT_TRUE(key("", 0, '1'));
    EXPECT_EQ(shownWidth(), 3);
    EXPECT_TRUE(key("", 0, '2'));
    EXPECT_EQ(shownWidth(), 2);
}

TEST_F(PictureViewerTest, PagingStopsAtBothEnds)
{
    // Paging back with no images must leave the index at -1 and not step below it.
    key("\t", KTShiftKeyFlag, '\t');
    EXPECT_EQ(viewer->getCurrentIndex(), -1) << "nothing to show";
    png("a.png", 1);
    png("b.png", 2);
    // A show is loaded, emptied and loaded again, to check that the second one starts at its first
    // slide.
    viewer->takeImagesFromFilePath(path("a.png"));
    viewer->setImages(nullptr);
    viewer->takeImagesFromFilePath(path());
    const int first = viewer->getCurrentIndex();
    ASSERT_EQ(first, 0);

    // The steps run on from each other over two slides, from index 0. Tab and right arrow go
    // forward, Shift-Tab and left arrow go back, and neither wraps round. The index is checked
    // because the listing order decides which picture comes first.
    const struct {
        const char* entered;
        int flags;
        unsigned short title;
        int index;
    } steps[] = {
        {"\t", KTShiftKeyFlag, '\t', 0}, // Shift-Tab at the first slide stays
        {"", KTLeftArrowKeyFlag, 0, 0},
        {"\t", 0, '\t', 1},
        {"", KTRightArrowKeyFlag, 0, 1}, // right arrow at the last slide stays
        {"\t", 0, '\t', 1},
        {"", KTLeftArrowKeyFlag, 0, 0},
        {"", KTRightArrowKeyFlag, 0, 1},
        {"\t", KTShiftKeyFlag, '\t', 0},
    };
    for (const auto& s : steps) {
        key(s.entered, s.flags, s.title);
        EXPECT_EQ(viewer->getCurrentIndex(), s.index);
    }
    EXPECT_FALSE(key("x", 0, 'x')) << "other keys are not the show's";
}

TEST_F(PictureViewerTest, SpaceEscapeReturnLineFeedOrAClickEndTheShow)
{
    png("a.png", 1);
    viewer->takeImagesFromFilePath(path());
    // The line feed is sent as a key repeat, so both kinds of key event are covered.
    const struct {
        const char* name;
        KTEvent* event;
    } cases[] = {
        {"space", KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(" "), 0, ' ')},
        {"escape", KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("\x1b"), 0, 0)},
        {"return", KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("\r"), 0, 0)},
        {"line feed", KTEvent::createKeyEventWithStringAndFlags(KTKeyRepeatEvent, KTSTR("\n"), 0, 0)},
        {"click", KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(5, 5), 1, KTPrimaryMouseButton, 0)},
    };
    for (const auto& c : cases) {
        // The case before has closed the window, so it is made again if it is gone.
        if (!viewer->getWindow())
            viewer->makeWindow();
        // The count is compared before and after the run, so loops left unstopped earlier do not
        // matter.
        const int unstopped = headless()->getUnstoppedModalLoopCount();
        bool visibleWhileRunning = false;
        // The step has to be queued before runModal, which returns only when the loop is over. It
        // notes that the window is visible before it sends the event that ends the show.
        headless()->queueModalStep([&] {
            visibleWhileRunning = viewer->isWindowVisible();
            viewer->handleEvent(c.event);
        });
        viewer->runModal();
        EXPECT_TRUE(visibleWhileRunning) << c.name;
        EXPECT_EQ(headless()->getUnstoppedModalLoopCount(), unstopped) << c.name << " stopped the loop";
        EXPECT_FALSE(viewer->isWindowVisible()) << c.name << " closed the window";
    }
}

} // namespace
