// The bitmap appearance: colour strings, the slicing and placing of images
// over control frames, reading bundles (and refusing damaged ones with their
// exact messages), re-reading, and drawing controls from bundle images.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Text/KTFont.h"

namespace {

// An image whose every pixel tells where it came from: red = 10 × (x + 1),
// green = 10 × (y + 1).
KTRef<KTImage> codedImage(int width, int height)
{
    // The code works for up to 24 columns or rows: the 25th would give 250, which the readers
    // below cannot tell from untouched white.
    std::vector<uint8_t> pixels = rgbaOf(width, height, Rgba{0, 0, 0, 255});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(pixels, width, x, y, Rgba{10 * (x + 1), 10 * (y + 1), 0, 255});
    // The creating call is paired with retain, whereas objects from KTNewObject are adopted; the
    // helper takes its own reference here.
    return KTRef<KTImage>::retain(KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(float(width), float(height))));
}

// The source column (or row) of each target pixel, from the red (or green) code.
std::vector<int> sourceColumns(const WhiteTarget& target, int y, int x0, int width)
{
    // Undoes the coding of codedImage: red 30 gives 30 / 10 - 1 = 2. A pixel that was never drawn
    // is white and reads 255 / 10 - 1 = 24, so gaps show up as a column the image does not have.
    std::vector<int> columns;
    for (int x = x0; x < x0 + width; ++x)
        columns.push_back(target.rgba(x, y)[0] / 10 - 1);
    return columns;
}

std::vector<int> sourceRows(const WhiteTarget& target, int x, int y0, int height)
{
    // The same decoding from green, going down a single column of the target.
    std::vector<int> rows;
    for (int y = y0; y < y0 + height; ++y)
        rows.push_back(target.rgba(x, y)[1] / 10 - 1);
    return rows;
}

// Writes the four components as whole steps out of 255, so that colours can be compared and
// reported as text.
std::string colorText(KTColor* c)
{
    return std::to_string(int(std::lround(c->getRedValue() * 255))) + "," + std::to_string(int(std::lround(c->getGreenValue() * 255)))
        + "," + std::to_string(int(std::lround(c->getBlueValue() * 255))) + ","
        + std::to_string(int(std::lround(c->getAlphaValue() * 255)));
}

class KTBitmapAppearanceTest : public AppearanceTest {
protected:
    // A bundle in the test folder with a 4 × 4 blue "Button" image, a 2 × 2
    // green "Knob" and a 4 × 4 red "ButtonDown".
    std::string bundleWith(const std::string& extra, const std::string& name = "Test.appearance")
    {
        // The extra entries follow a valid header inside the same dict. Tests that re-read a
        // bundle later write only Info.plist again under the same name, and the images made here
        // stay in place.
        const std::string folder = writeBundle(application.folder(), name, bitmapHeader("Test", "org.example.test") + extra);
        writeSolidPng(folder + "/Button.png", 4, 4, Rgba{0, 0, 255, 255});
        writeSolidPng(folder + "/ButtonDown.png", 4, 4, Rgba{255, 0, 0, 255});
        writeSolidPng(folder + "/Knob.png", 2, 2, Rgba{0, 255, 0, 255});
        // Gives the reader a file in the bundle that it has to skip, and that the test of the
        // controls then asks for by name.
        std::ofstream(folder + "/Notes.txt") << "not an image";
        return folder;
    }
    static std::string controls(const std::string& entries) { return "<key>controls</key><array>" + entries + "</array>"; }

    // The reason of the exception reading the bundle raises, or "(none)".
    std::string failureOf(const std::string& extra)
    {
        // No header is added, so a caller can leave out the title or the identifier. The same
        // folder serves each call, the plist being overwritten.
        const std::string folder = writeBundle(application.folder(), "Bad.appearance", extra);
        KTRef<KTBitmapAppearance> appearance = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
        KTException* failure = KTCatchException([&] { appearance->initWithFilePath(pathOf(folder + "/Info.plist")); });
        // The exception's name is checked only when there is one. A bundle that reads without
        // failure gives "(none)", which then fails against the expected message.
        if (failure) {
            EXPECT_EQ(exceptionName(failure), "KTAppearanceException");
        }
        return exceptionReason(failure);
    }
};

TEST_F(KTBitmapAppearanceTest, ColourStrings)
{
    KTRef<KTBitmapAppearance> appearance = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
    // Six characters are read as three pairs, each up to its first character that is no
    // hexadecimal digit: "1," gives 1 and ".5" gives 0. In the comma form 0.5 comes out as 127;
    // colorText would round 127.5 up to 128, so the component was already cut to a whole step when
    // the colour was made.
    const struct {
        const char* text;
        const char* expected;   // components out of 255, or the exception's reason
    } cases[] = {
        {"FF8000", "255,128,0,255"},
        {"1,1,.5", "1,1,0,255"},            // six characters are always hexadecimal
        {"0.5,0.5,0.5", "127,127,127,255"},
        {"1,0,0,0.5", "255,0,0,127"},
        {"0,1,0,1,9", "0,255,0,255"},        // five parts: the alpha is not read
        {"1.2,0,0", "color range mistmatch 1.2,0,0"},
        {"-0.5,0,0", "color range mistmatch -0.5,0,0"},
        {"1,2", "color format mistmatch 1,2"},
        {"red", "color format mistmatch red"},
    };
    // One column holds either the colour or the reason, since a string gives one or the other.
    for (const auto& c : cases) {
        std::string answer;
        KTException* failure = KTCatchException([&] { answer = colorText(appearance->colorWithString(str(c.text))); });
        EXPECT_EQ(failure ? exceptionReason(failure) : answer, c.expected) << c.text;
    }
    // A null string raises the same exception as a badly formed one, with no text after the
    // message.
    KTException* failure = KTCatchException([&] { appearance->colorWithString(nullptr); });
    EXPECT_EQ(exceptionReason(failure), "color format mistmatch");
    EXPECT_EQ(exceptionName(failure), "KTAppearanceException");
}

TEST_F(KTBitmapAppearanceTest, SlicesOfOneAxis)
{
    // The first part has (image - 1) / 2 pixels, the middle is one pixel and the last part takes
    // the rest, so 6 splits into 2, 1 and 3. The middle is repeated to fill the target: 2 + 7 + 3
    // = 12. If the target is smaller than the image, the middle is dropped and the two ends share
    // the target, 3 becoming 1 + 2. First, count and last always add up to the target in these
    // rows.
    const struct {
        int image, target, first, middlePosition, middleSize, middleCount, last;
    } cases[] = {
        {5, 12, 2, 2, 1, 8, 2},
        {6, 12, 2, 2, 1, 7, 3},
        {6, 4, 2, 2, 0, 0, 2},
        {5, 3, 1, 1, 0, 0, 2},
        {5, 5, 2, 2, 1, 1, 2},
        {6, 6, 2, 2, 1, 1, 3},
        {1, 7, 0, 0, 1, 7, 0},
    };
    for (const auto& c : cases) {
        // The results come back through references; starting at -1 shows one that was not written.
        int first = -1, position = -1, size = -1, count = -1, last = -1;
        KTBitmapAppearance_measureSubImageSizes(c.image, c.target, first, position, size, count, last);
        EXPECT_EQ((std::vector<int>{first, position, size, count, last}),
            (std::vector<int>{c.first, c.middlePosition, c.middleSize, c.middleCount, c.last}))
            << c.image << " -> " << c.target;
    }
}

TEST_F(KTBitmapAppearanceTest, StretchingReplicatesTheMiddleColumnPixelByPixel)
{
    // The same splits, seen in pixels. From 5 to 12, column 2 appears eight times between the two
    // ends. From 6 to 4 the ends are kept, columns 0, 1 and 4, 5, and the middle is lost.
    const struct {
        int imageWidth, targetWidth;
        std::vector<int> columns;
    } cases[] = {
        {5, 12, {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4}},
        {6, 12, {0, 1, 2, 2, 2, 2, 2, 2, 2, 3, 4, 5}},
        {6, 4, {0, 1, 4, 5}},
        {5, 5, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        KTRef<KTImage> image = codedImage(c.imageWidth, 1);
        // The frame starts at x 3 on a wider surface, so white pixels remain on both sides to show
        // any spill.
        WhiteTarget target(20, 3);
        // The stretching 18 is 2 | 16, the bits for growing in width and in height.
        KTBitmapAppearance::drawImageInRect(image.get(), image->getBounds(), KTMakeRect(3, 1, float(c.targetWidth), 1), 18);
        EXPECT_EQ(sourceColumns(target, 1, 3, c.targetWidth), c.columns) << c.imageWidth << " -> " << c.targetWidth;
        EXPECT_EQ(target.rgba(2, 1), (Rgba{255, 255, 255, 255})) << "nothing left of the frame";
        EXPECT_EQ(target.rgba(3 + c.targetWidth, 1), (Rgba{255, 255, 255, 255})) << "nothing right of the frame";
    }
}

TEST_F(KTBitmapAppearanceTest, StretchingInBothAxesReproducesEveryPixel)
{
    KTRef<KTImage> image = codedImage(5, 5);
    WhiteTarget target(20, 16);
    // The height goes from 5 to 9 by the same split as the width: two rows, five copies of row 2,
    // two rows.
    KTBitmapAppearance::drawImageInRect(image.get(), image->getBounds(), KTMakeRect(2, 3, 12, 9), 18);
    const std::vector<int> columns{0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4};
    const std::vector<int> rows{0, 1, 2, 2, 2, 2, 2, 3, 4};
    // Checking the columns in each row and the rows in each column covers corners, edges and
    // middle alike.
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(sourceColumns(target, 3 + y, 2, 12), columns) << "row " << y;
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(sourceRows(target, 2 + x, 3, 9), rows) << "column " << x;
}

TEST_F(KTBitmapAppearanceTest, BoundsAndStretchingPlaceTheImage)
{
    // The image is 6 wide; its bounds (1, 0, 4, 1) stand for the frame, so
    // the image reaches one pixel beyond the frame on each side.
    KTRef<KTImage> image = codedImage(6, 1);
    // The frame is 8 wide where the bounds are 4, so the image grows by 4, from 6 to 10, and
    // starts at 5 - 1 = 4. Only column 2 is repeated, five times.
    WhiteTarget grown(20, 2);
    KTBitmapAppearance::drawImageInRect(image.get(), KTMakeRect(1, 0, 4, 1), KTMakeRect(5, 0, 8, 1), 18);
    EXPECT_EQ(sourceColumns(grown, 0, 4, 10), (std::vector<int>{0, 1, 2, 2, 2, 2, 2, 3, 4, 5}));

    // Centred, not stretched: both margins grow by half the difference.
    KTRef<KTImage> small = codedImage(4, 1);
    WhiteTarget centred(20, 2);
    // Bits 1 and 4 let both margins grow. The difference is 10 - 4 = 6, half of it lies before the
    // image, so it starts at 2 + 3 = 5 and ends at 8, leaving pixels 4 and 9 white.
    KTBitmapAppearance::drawImageInRect(small.get(), small->getBounds(), KTMakeRect(2, 0, 10, 1), 1 | 4);
    EXPECT_EQ(sourceColumns(centred, 0, 5, 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(centred.rgba(4, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(centred.rgba(9, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(KTBitmapAppearanceTest, AutoresizeRules)
{
    // The growth is 5 across and 10 down, unequal so that mixed-up axes show.
    const _KTSize oldSize = KTMakeSize(10, 10);
    const _KTSize newSize = KTMakeSize(15, 20);
    // With both margin bits set, the growth is shared in proportion to the old margins: growth ×
    // before / (before + after), floored. For x 2 and width 4 in 10, that is 5 × 2 / 6, so the
    // rect moves by 1. With x 3 both margins are 3, and 5 × 3 / 6 gives 2. An axis without bits
    // keeps its position and size.
    const struct {
        int stretching;
        _KTRect rect;
        float x, y, width, height;
    } cases[] = {
        {2 | 16, KTMakeRect(1, 2, 4, 4), 1, 2, 9, 14},     // sizes grow
        {1 | 8, KTMakeRect(1, 2, 4, 4), 6, 12, 4, 4},      // leading margins grow
        {4 | 32, KTMakeRect(1, 2, 4, 4), 1, 2, 4, 4},      // trailing margins alone change nothing
        {0, KTMakeRect(1, 2, 4, 4), 1, 2, 4, 4},
        {1 | 4 | 8 | 32, KTMakeRect(3, 3, 4, 4), 5, 8, 4, 4},   // equal margins: half the growth, floored
        {1 | 4, KTMakeRect(0, 0, 4, 4), 0, 0, 4, 4},       // no space before: stays
        {1 | 4, KTMakeRect(6, 0, 4, 4), 11, 0, 4, 4},      // no space after: all of it
        {1 | 4, KTMakeRect(2, 0, 4, 4), 3, 0, 4, 4},       // 2 before, 4 after: a third of 5, floored
        {2 | 1 | 4, KTMakeRect(2, 0, 4, 4), 2, 0, 9, 4},   // the size bit wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("stretching " + std::to_string(c.stretching));
        expectRect(KTBitmapAppearance::autoresizeRect(c.rect, oldSize, newSize, c.stretching, nullptr), c.x, c.y, c.width, c.height);
    }
}

TEST_F(KTBitmapAppearanceTest, ReadsTitlesFontsColoursAndControls)
{
    // The bundle mixes the accepted spellings: a font height as a string and as an integer, an
    // image name with and without its extension, and stretching words joined by a bar.
    const std::string folder = bundleWith(
        "<key>fonts</key><dict><key>system</key><dict><key>name</key><string>Helvetica</string><key>height</key><string>11</string></dict>"
        "<key>fixedWidth</key><dict><key>name</key><string>Courier</string><key>height</key><integer>9</integer></dict></dict>"
        "<key>colors</key><dict><key>lightGrayColor</key><string>102030</string><key>lineColor</key><string>0,0,1</string></dict>"
        "<key>window</key><dict><key>image</key><string>Button</string></dict>"
        + controls("<dict><key>type</key><string>PushButton</string><key>image</key><string>Button</string>"
                   "<key>pressedImage</key><string>ButtonDown.png</string><key>stretching</key><string>stretchWidth|stretchTop</string>"
                   "<key>margins</key><dict><key>left</key><integer>2</integer></dict>"
                   "<key>sub</key><dict><key>image</key><string>Knob</string><key>bounds</key><string>0,0,1,1</string></dict></dict>"
                   "<dict><key>type</key><string>SliderKnob</string><key>image</key><string>Knob</string></dict>"
                   "<dict><key>type</key><string>Label</string><key>image</key><string>Notes</string></dict>"));
    KTRef<KTBitmapAppearance> appearance = loadBitmap(folder);
    EXPECT_EQ(textOf(appearance->getTitle()), "Test");
    EXPECT_EQ(textOf(appearance->getIdentifier()), "org.example.test");
    ASSERT_TRUE(appearance->getSystemFont());
    EXPECT_EQ(appearance->getSystemFont()->getHeight(), 11);
    EXPECT_EQ(appearance->getSmallSystemFont(), appearance->getSystemFont()) << "the system font stands in";
    EXPECT_EQ(appearance->getUserFont(), appearance->getSystemFont());
    ASSERT_TRUE(appearance->getFixedWidthFont());
    EXPECT_EQ(appearance->getFixedWidthFont()->getHeight(), 9);
    // Read as hexadecimal pairs, 10, 20 and 30 are 16, 32 and 48.
    EXPECT_EQ(colorText(appearance->getLightGrayColor()), "16,32,48,255");
    EXPECT_EQ(colorText(appearance->getWindowBackgroundColor()), "16,32,48,255") << "derived colours follow the palette";
    // A palette colour the bundle does not name keeps its built-in value.
    EXPECT_EQ(colorText(appearance->getBlackColor()), "0,0,0,255");
    EXPECT_EQ(colorText(appearance->getColorForIdentifier(KTSTR("lineColor"))), "0,0,255,255");
    // Asking twice gives the same object, not two equal colours.
    EXPECT_EQ(appearance->getColorWithName(KTSTR("lightGrayColor")), appearance->getColorWithName(KTSTR("lightGrayColor")));
    EXPECT_FALSE(appearance->getColorWithName(KTSTR("editorGidColor")));
    // Unlike the simple appearance, which gives light grey for the clip view and white for control
    // type 23, this one answers null here. Callers must be ready for a missing colour.
    EXPECT_FALSE(appearance->getClipViewBackgroundColor());
    EXPECT_FALSE(appearance->getControlBackgroundColor(23, true, false));

    const _KTControlBackInfo* button = appearance->getBackgroundRecord(1);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->image);
    // The record and the lookup by name share one image object.
    EXPECT_EQ(button->image.get(), appearance->getImageWithName(KTSTR("Button")));
    EXPECT_EQ(textOf(button->image->getResourceName()), "Button");
    EXPECT_TRUE(button->pressedImage) << "found by its full name";
    EXPECT_FALSE(button->alternateImage);
    // Without a 'bounds' entry the bounds are the whole image, here 4 by 4.
    expectRect(button->bounds, 0, 0, 4, 4);
    // stretchWidth is bit 2 and stretchTop is bit 8, the same bits that the autoresize rules use.
    EXPECT_EQ(button->stretching, 2 | 8);
    ASSERT_TRUE(button->margins);
    // The bundle gives only the left margin; the one left out counts as 0.
    EXPECT_EQ(*button->margins, (std::array<int, 2>{2, 0}));
    ASSERT_TRUE(button->sub);
    // The sub layer has no 'stretching' entry and gets the default 18, growing both ways.
    EXPECT_EQ(button->sub->stretching, 18);
    expectRect(button->sub->bounds, 0, 0, 1, 1);
    // The ending "Knob" of a type name decides which of two tables the record goes into.
    // "PushButton" fills only the background of type 1, and "SliderKnob" only the knob of type 14.
    EXPECT_FALSE(appearance->getKnobRecord(1));
    ASSERT_TRUE(appearance->getKnobRecord(14)) << "SliderKnob fills the knob of type 14";
    EXPECT_FALSE(appearance->getBackgroundRecord(14));
    EXPECT_FALSE(appearance->getImageWithName(KTSTR("Notes"))) << "files that are not images are skipped";
    // An image name that is not found is no error: the record exists, with a null image and empty
    // bounds, so drawing code must test the image and not only the record.
    const _KTControlBackInfo* label = appearance->getBackgroundRecord(7);
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->image);
    expectRect(label->bounds, 0, 0, 0, 0);
}

TEST_F(KTBitmapAppearanceTest, DamagedBundlesRaiseTheirMessages)
{
    // Rows that start with this valid header have only one thing wrong, so the message can come
    // only from that.
    const std::string header = bitmapHeader("T", "t");
    // Puts its entry under the key 'user', which is the name that the height message repeats.
    const auto font = [](const std::string& body) { return "<key>fonts</key><dict><key>user</key>" + body + "</dict>"; };
    const struct {
        std::string info;
        std::string reason;
    } cases[] = {
        {key("identifier", "t"), "'title' is required."},
        {key("title", "T"), "'identifier' is required."},
        {key("title", "T") + "<key>identifier</key><integer>3</integer>", "'identifier' is required."},
        {header + "<key>fonts</key><string>x</string>", "type mismatch: 'fonts' should be a dictionary"},
        {header + font("<string>Helvetica</string>"), "type mismatch: entries in 'fonts' should be dictionaries"},
        {header + font("<dict><key>height</key><integer>9</integer></dict>"), "fonts require a 'name'"},
        {header + font("<dict><key>name</key><integer>9</integer><key>height</key><integer>9</integer></dict>"),
            "type mismatch: a font name should be a string"},
        {header + font("<dict><key>name</key><string>Helvetica</string></dict>"), "fonts require a 'height'"},
        {header + font("<dict><key>name</key><string>Helvetica</string><key>height</key><string>tall</string></dict>"),
            "type mismatch: a font height should be a number or a string"},
        {header + font("<dict><key>name</key><string>Helvetica</string><key>height</key><integer>-4</integer></dict>"),
            "font height out of range in 'user'"},
        {header + "<key>colors</key><array/>", "type mismatch: 'colors' should be a dictionary"},
        {header + "<key>colors</key><dict><key>lineColor</key><string>1,2</string></dict>", "color format mistmatch 1,2"},
        {header + "<key>colors</key><dict><key>lineColor</key><integer>1</integer></dict>", "color format mistmatch"},
        {header + "<key>window</key><string>x</string>", "type mismatch: 'window' should be a dictionary"},
        {header + "<key>controls</key><dict/>", "type mismatch: 'control' should be a list of dictionaries"},
        {header + "<key>controls</key><array><string>x</string></array>", "type mismatch: 'control' should be a list of dictionaries"},
        {header + "<key>controls</key><array><dict><key>type</key><string>Knob</string></dict></array>", "type 'Knob' undefined."},
        {header + "<key>controls</key><array><dict><key>type</key><string>WheelKnob</string></dict></array>",
            "type 'WheelKnob' undefined."},
        {header + "<key>controls</key><array><dict/></array>", "type '' undefined."},
        {header + "<key>controls</key><array><dict><key>type</key><string>Tab</string><key>sub</key><string>x</string></dict></array>",
            "type mismatch: 'sub' should be a dictionary"},
        {header + "<key>controls</key><array><dict><key>type</key><string>Tab</string><key>margins</key><array/></dict></array>",
            "type mismatch: 'margins' should a dictionaries"},
        {header + "<key>controls</key><array><dict><key>type</key><string>Tab</string><key>bounds</key><string>0,0,1e30,4</string></dict></array>",
            "bounds out of range: 0,0,1e30,4"},
    };
    // Messages are compared letter by letter, as they are what the author of a bundle gets to see.
    // Note that "Knob" alone, an ending with no type before it, is refused like an unknown type,
    // and that 1e30 is read as a number and then refused for its range.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.info), c.reason) << c.info;

    std::filesystem::create_directories(application.folder() + "/Unreadable.appearance");
    // Written by hand, because writeBundle closes its dict and this case needs a plist that breaks
    // off. The failure comes before any entry is looked at, so it has a message of its own.
    std::ofstream(application.folder() + "/Unreadable.appearance/Info.plist") << "<plist><dict><key>";
    KTRef<KTBitmapAppearance> appearance = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
    KTException* failure = KTCatchException([&] { appearance->initWithFilePath(pathOf(application.folder() + "/Unreadable.appearance/Info.plist")); });
    EXPECT_EQ(exceptionReason(failure), "Info dictionary cannot be read.");
}

TEST_F(KTBitmapAppearanceTest, AMissingFontIsSubstitutedAndReportedOncePerRun)
{
    const std::string folder = bundleWith(
        "<key>fonts</key><dict><key>system</key><dict><key>name</key><string>Zephra Missing Family</string>"
        "<key>height</key><integer>14</integer></dict></dict>");
    KTRef<KTBitmapAppearance> appearance = loadBitmap(folder);
    ASSERT_TRUE(appearance->getSystemFont());
    // The substitute keeps the height that was asked for; only the family differs.
    EXPECT_EQ(appearance->getSystemFont()->getHeight(), 14);
    // An assertion and not an expectation, because the next check reads the first alert.
    ASSERT_EQ(alerts.size(), 1u);
    // Only the beginning is compared: which family stands in depends on the fonts of the machine.
    EXPECT_NE(alerts[0].find("Font 'Zephra Missing Family' not found. It's highly recommended to have this font installed. "
                             "For now we are using '"),
        std::string::npos)
        << alerts[0];
    // Reads the bundle again through the same object and then through a second one. Neither adds
    // an alert, so what has been reported is remembered outside the instance. The fixture makes it
    // forget before and after each test, or the order of the tests would matter.
    appearance->update();
    KTRef<KTBitmapAppearance> again = loadBitmap(folder);
    EXPECT_EQ(alerts.size(), 1u) << "the same substitution is reported once";
}

TEST_F(KTBitmapAppearanceTest, RereadingKeepsOrReplacesNamedColours)
{
    const std::string colours = "<key>colors</key><dict><key>lineColor</key><string>FF0000</string></dict>";
    const std::string folder = bundleWith(colours);
    KTRef<KTBitmapAppearance> appearance = loadBitmap(folder);
    // Replaces the plist under the loaded appearance; update then reads it again from the path it
    // was loaded from.
    writeBundle(application.folder(), "Test.appearance", bitmapHeader("Renamed", "org.example.test"));
    appearance->update();
    EXPECT_EQ(textOf(appearance->getTitle()), "Renamed");
    ASSERT_TRUE(appearance->getColorWithName(KTSTR("lineColor"))) << "a read without colours keeps them";

    writeBundle(application.folder(), "Test.appearance",
        bitmapHeader("Renamed", "org.example.test") + "<key>colors</key><dict><key>waveFillColor</key><string>00FF00</string></dict>");
    appearance->update();
    // A new 'colors' entry is not merged with the old one: lineColor is gone because the new dict
    // does not name it. Leaving the entry out, as above, is the only way here to keep the old
    // colours.
    EXPECT_FALSE(appearance->getColorWithName(KTSTR("lineColor"))) << "new colours replace all of them";
    EXPECT_TRUE(appearance->getColorWithName(KTSTR("waveFillColor")));
}

TEST_F(KTBitmapAppearanceTest, AFailedRereadLeavesTheAppearanceAsItWas)
{
    const std::string folder = bundleWith(
        "<key>colors</key><dict><key>lineColor</key><string>FF0000</string></dict>"
        + controls("<dict><key>type</key><string>PushButton</string><key>image</key><string>Button</string></dict>"));
    KTRef<KTBitmapAppearance> appearance = loadBitmap(folder);
    // Title, identifier and colour in the new plist are valid and only the control is bad. If the
    // reading changed the appearance as it went along, "Half" or the white blackColor would show
    // below.
    writeBundle(application.folder(), "Test.appearance",
        key("title", "Half") + key("identifier", "half") + "<key>colors</key><dict><key>blackColor</key><string>FFFFFF</string></dict>"
            + controls("<dict><key>type</key><string>Nothing</string></dict>"));
    // performUpdate reports the failure as an alert and lets no exception out. The alert calls the
    // appearance by its old title, "Test", since the new one was never taken over.
    appearance->performUpdate();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Appearance: Cannot update Test: type 'Nothing' undefined. (KTAppearanceException)"}));
    EXPECT_EQ(textOf(appearance->getTitle()), "Test");
    EXPECT_EQ(colorText(appearance->getBlackColor()), "0,0,0,255");
    EXPECT_TRUE(appearance->getColorWithName(KTSTR("lineColor")));
    EXPECT_TRUE(appearance->getBackgroundRecord(1));
}

TEST_F(KTBitmapAppearanceTest, BecomingCurrentRereadsTheBundle)
{
    const std::string folder = bundleWith("", "Live.appearance");
    // Moved with its images into the folder that is scanned, before the first appearance call
    // scans it.
    std::filesystem::rename(folder, resources() + "/Live.appearance");
    KTAppearance::getCurrentAppearance();
    KTAppearance* live = KTAppearance::getAppearanceWithIdentifier(KTSTR("org.example.test"));
    ASSERT_TRUE(live);
    // The plist changes after registration, so the registry still holds the old title at this
    // point. The identifier stays the same.
    writeBundle(resources(), "Live.appearance", bitmapHeader("Changed", "org.example.test"));
    // No update is called here: the switch itself makes the appearance read its bundle again.
    KTAppearance::setCurrentAppearance(live);
    EXPECT_EQ(textOf(live->getTitle()), "Changed");
}

TEST_F(KTBitmapAppearanceTest, ABundleImageStandsInForTheResourceOfItsNameWhileCurrent)
{
    // The two images named "Play" differ in size, 2 and 3, so the width tells which one the lookup
    // answered.
    writeSolidPng(resources() + "/Play.png", 2, 2, Rgba{0, 0, 0, 255});
    const std::string folder = writeBundle(resources(), "Skin.appearance", bitmapHeader("Skin", "org.example.skin"));
    writeSolidPng(folder + "/Play.png", 3, 3, Rgba{255, 0, 0, 255});
    KTAppearance::getCurrentAppearance();
    KTAppearance* skin = KTAppearance::getAppearanceWithIdentifier(KTSTR("org.example.skin"));
    ASSERT_TRUE(skin);
    KTAppearance::setCurrentAppearance(skin);
    KTImage* themed = KTImage::createWithResourceNamed(KTSTR("Play"));
    ASSERT_TRUE(themed);
    EXPECT_EQ(themed->getSize().width, 3);
    // The same name must give the plain image once more. An image found under the skin may
    // therefore not go on answering for its name after the switch.
    KTAppearance::setCurrentAppearance(KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance")));
    KTImage* plain = KTImage::createWithResourceNamed(KTSTR("Play"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getSize().width, 2);
}

TEST_F(KTBitmapAppearanceTest, ControlsDrawFromTheirImages)
{
    // Each control exercises one choice: the button has normal, pressed and alternate images and a
    // sub layer, the slider's knob has a disabled image, and the switch has a pressed image but no
    // normal one.
    const std::string folder = bundleWith(controls(
        "<dict><key>type</key><string>PushButton</string><key>image</key><string>Button</string>"
        "<key>pressedImage</key><string>ButtonDown</string><key>alternateImage</key><string>Knob</string>"
        "<key>sub</key><dict><key>image</key><string>Knob</string><key>stretching</key><string>stretchRight stretchBottom</string></dict></dict>"
        "<dict><key>type</key><string>SliderKnob</string><key>image</key><string>Knob</string><key>disabledImage</key><string>ButtonDown</string></dict>"
        "<dict><key>type</key><string>SwitchButton</string><key>pressedImage</key><string>Button</string></dict>"));
    KTRef<KTBitmapAppearance> appearance = loadBitmap(folder);
    const Rgba blue{0, 0, 255, 255}, redish{255, 0, 0, 255}, green{0, 255, 0, 255};
    // Placed 2 in from the corner of the surface, so that drawing outside the frame would colour
    // pixel (0, 0).
    const _KTRect r = KTMakeRect(2, 2, 20, 10);

    WhiteTarget normal(30, 16);
    appearance->drawControlBackground(normal.gc.get(), 1, r, 0, 0, true, false, true);
    EXPECT_EQ(normal.rgba(15, 8), blue) << "the image stretched over the frame";
    // The sub layer stretches only its trailing margins, so the 2 by 2 image stays at (2, 2) to
    // (3, 3), and the pixel at (4, 4) already belongs to the button below it.
    EXPECT_EQ(normal.rgba(2, 2), green) << "the sub layer keeps its size at the top left";
    EXPECT_EQ(normal.rgba(4, 4), blue);
    EXPECT_EQ(normal.rgba(0, 0), (Rgba{255, 255, 255, 255})) << "no focus ring";

    WhiteTarget pressed(30, 16);
    // Value 1 and pressed together: the pressed image is chosen before the alternate one that
    // value 1 would pick, as the next drawing shows without the press.
    appearance->drawControlBackground(pressed.gc.get(), 1, r, 0, 1, true, true, false);
    EXPECT_EQ(pressed.rgba(15, 8), redish) << "pressed wins over the on state";
    WhiteTarget on(30, 16);
    appearance->drawControlBackground(on.gc.get(), 1, r, 0, 1, true, false, false);
    EXPECT_EQ(on.rgba(15, 8), green) << "the alternate image when on";

    // The knob: a square of the track's height moved along it.
    WhiteTarget knob(40, 12);
    // At value 1 the knob, about 10 wide, lies against the right end of the 40 wide track: x 35 is
    // inside it, x 29 still white.
    appearance->drawControlKnob(knob.gc.get(), 14, KTMakeRect(0, 0, 40, 10), 1, 0, true, false, false);
    EXPECT_EQ(knob.rgba(35, 5), green);
    EXPECT_EQ(knob.rgba(29, 5), (Rgba{255, 255, 255, 255}));
    WhiteTarget disabled(40, 12);
    appearance->drawControlKnob(disabled.gc.get(), 14, KTMakeRect(0, 0, 40, 10), 0, 0, false, false, false);
    EXPECT_EQ(disabled.rgba(5, 5), redish) << "the disabled image";

    // A record without a normal image draws as the simple appearance.
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    WhiteTarget plain(30, 20), skinned(30, 20);
    simple->drawControlBackground(plain.gc.get(), 2, KTMakeRect(0, 0, 30, 16), 0, 1, true, true, false);
    // Pressed and on, although the record has a pressed image: without a normal image the whole
    // control falls back, and the result has to match the simple one pixel for pixel.
    appearance->drawControlBackground(skinned.gc.get(), 2, KTMakeRect(0, 0, 30, 16), 0, 1, true, true, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(plain.rgba(x, y), skinned.rgba(x, y)) << x << "," << y;
    // With no image there is nothing that reaches beyond the frame, so the drawing rect is the
    // frame itself.
    expectRect(appearance->getControlDrawingRect(2, KTMakeRect(1, 2, 3, 4)), 1, 2, 3, 4);
}

TEST_F(KTBitmapAppearanceTest, RectanglesOfSkinnedControls)
{
    // The button's image is 4 by 4 and its bounds, 1,1,2,2, leave one pixel on each side. The
    // drawing rect grows by these: 10 - 1 = 9 and 20 + 2 = 22. In the knob check the free length
    // is 100 - 2 = 98, and the knob is 2 high because its image is, not a tenth of the track as
    // the last argument would suggest.
    const std::string folder = bundleWith(controls(
        "<dict><key>type</key><string>PushButton</string><key>image</key><string>Button</string><key>bounds</key><string>1,1,2,2</string></dict>"
        "<dict><key>type</key><string>VerticalScrollerKnob</string><key>image</key><string>Knob</string></dict>"));
    KTRef<KTBitmapAppearance> appearance = loadBitmap(folder);
    // The image reaches one pixel beyond the frame on every side.
    expectRect(appearance->getControlDrawingRect(1, KTMakeRect(10, 10, 20, 8)), 9, 9, 22, 10);
    // Without buttons the content is the track inset by 1; the knob is the image's height.
    expectRect(appearance->getControlKnobRect(9, KTMakeRect(0, 0, 16, 100), 0.5f, 0.1f), 1, 1 + 0.5f * 98, 14, 2);
    // These three differ from the simple appearance, which has scroller buttons, separators 5 high
    // and a pressed text offset of 1. Layout code must ask the current appearance and not assume
    // the numbers.
    EXPECT_FALSE(appearance->scrollersHaveButtons());
    EXPECT_EQ(appearance->getMenuCellSize(KTSTR("-"), nullptr, false).height, 16);
    EXPECT_EQ(appearance->getPressedButtonTextOffset().width, 0);
}

} // namespace
