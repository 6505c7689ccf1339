// The key table's drawn keyboard and highlights, and the panel's tabs,
// probed in the pixels of the panel's own key table drawn into an image.
#include "PanelTestSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

class KeyboardTableViewTest : public PanelTest {
protected:
    // The table drawn whole into an image of its size.
    std::unique_ptr<ImageTarget> draw()
    {
        const _KTRect bounds = table->getBounds();
        auto target = std::make_unique<ImageTarget>(int(bounds.width), int(bounds.height));
        table->drawRect(bounds);
        return target;
    }
    static bool isLight(const PlatformPixel& p) { return p.green > 200 && p.red > 90 && p.red < 150; }
    static bool isGridColor(const PlatformPixel& p) { return p.alpha && p.red < 80 && p.green > 60 && p.green < 110; }
    static bool isLabel(const PlatformPixel& p) { return p.alpha && p.green > 180 && p.red < 150; }
};

TEST_F(KeyboardTableViewTest, HighlightingARangeKeepsInsideTheTable)
{
    const struct {
        int location;
        int length;
        int first;
        int last;
    } cases[] = {{-2, 5, 0, 2}, {126, 5, 126, 127}, {10, 1, 10, 10}, {-5, 3, -1, -1}, {130, 2, -1, -1}};
    for (const auto& c : cases) {
        table->highlightRowsInRange(KTMakeRange(c.location, c.length));
        for (int row = 0; row < 128; ++row)
            EXPECT_EQ(table->isRowHighlighted(row), c.first >= 0 && row >= c.first && row <= c.last)
                << c.location << "+" << c.length << " row " << row;
    }
}

TEST_F(KeyboardTableViewTest, HeldKeysLightTheirRowsFromKey36AtTheBottom)
{
    uint8_t keys[128] = {};
    keys[0] = 1;  // key 36
    keys[24] = 1; // key 60
    keys[36] = 1; // key 72
    table->setHighlightedRowsArray(keys);
    EXPECT_TRUE(table->isRowHighlighted(36));
    EXPECT_TRUE(table->isRowHighlighted(12));
    EXPECT_TRUE(table->isRowHighlighted(0));
    EXPECT_FALSE(table->isRowHighlighted(13));
    table->draggingExited(nullptr);
    for (int row = 0; row < 37; ++row)
        EXPECT_FALSE(table->isRowHighlighted(row));
}

TEST_F(KeyboardTableViewTest, APlayedKeyShowsTheLightKeyAfterTheNextPoll)
{
    mapPhrase(60);
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 60, 127), 0));
    ping();
    controller->idle();
    ASSERT_TRUE(table->isRowHighlighted(12));
    auto image = draw();
    const int y = 1 + 16 * 12;
    // Right of the octave label's plate, which the held key 60 carries.
    EXPECT_TRUE(isLight(image->pixel(22, y + 7)));
    EXPECT_FALSE(isLight(image->pixel(22, y + 7 + 16))) << "row 13 is not held";
    EXPECT_FALSE(isLight(image->pixel(22, y + 7 - 16))) << "row 11 is not held";
}

TEST_F(KeyboardTableViewTest, GridLinesOctaveLabelsAndTheTiledKeyboard)
{
    auto image = draw();
    KTImage* keyboard = KTImage::createWithResourceNamed(KTSTR("keyboard_plain"));
    ASSERT_NE(keyboard, nullptr);
    const int imageWidth = int(keyboard->getSize().width);
    const int width = int(table->getBounds().width);
    // Row 5's line at y - 2, from the keyboard image's width + 3 to width - 8.
    const int lineY = 1 + 16 * 5 - 2;
    EXPECT_TRUE(isGridColor(image->pixel(imageWidth + 4, lineY)));
    EXPECT_TRUE(isGridColor(image->pixel(width - 10, lineY)));
    EXPECT_FALSE(isGridColor(image->pixel(width - 4, lineY)));
    EXPECT_FALSE(isGridColor(image->pixel(imageWidth + 4, lineY + 6)));

    auto labelPixels = [&](int row) {
        const int y = 1 + 16 * row;
        int count = 0;
        for (int py = y + 1; py <= y + 13; ++py)
            for (int px = 2; px < 20; ++px)
                count += isLabel(image->pixel(px, py)) ? 1 : 0;
        return count;
    };
    for (int row : {0, 12, 24, 36})
        EXPECT_GT(labelPixels(row), 0) << "octave label at row " << row;
    for (int row : {3, 18})
        EXPECT_EQ(labelPixels(row), 0) << "no label at row " << row;
    // The keyboard covers column 0 at every row, the bottom one included.
    const int bottom = 1 + 16 * 36 + 8;
    EXPECT_NE(image->pixel(30, bottom).alpha, 0);
}

// The octave labels are drawn in the data-field text colour, on a white key
// and on a held one alike readable: the colour most of the label's box shows
// around the letters stands off the text colour by at least 4.5:1, and the
// letters stand off it.
TEST_F(KeyboardTableViewTest, OctaveLabelsAreReadableOnWhiteAndOnHeldKeys)
{
    uint8_t keys[128] = {};
    keys[24] = 1; // key 60, the label "C3"
    table->setHighlightedRowsArray(keys);
    auto image = draw();
    KTAppearance* theme = KTAppearance::getCurrentAppearance();
    KTColor* textColor = theme->getControlTextColor(KTControlTypeDataField, true, false);
    ASSERT_NE(textColor, nullptr);
    auto component = [](float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    const PlatformPixel text{255, component(textColor->getRedValue()), component(textColor->getGreenValue()),
        component(textColor->getBlueValue())};
    KTFont* font = theme->getSystemFont();
    auto luminance = [](const PlatformPixel& p) {
        auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(p.red) + 0.7152 * channel(p.green) + 0.0722 * channel(p.blue);
    };
    auto contrast = [&](const PlatformPixel& a, const PlatformPixel& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (int row : {0, 12, 24, 36}) {
        SCOPED_TRACE(testing::Message() << "row " << row << (row == 12 ? " (held)" : ""));
        ASSERT_EQ(table->isRowHighlighted(row), row == 12);
        KTString* label = KTString::createWithFormat("C%i", 4 - row / 12);
        const _KTSize size = font->getSizeOfString(label);
        const int baseline = 1 + 16 * row + 12;
        std::map<std::tuple<int, int, int>, int> counts;
        std::vector<PlatformPixel> box;
        for (int y = baseline - int(font->getAscender()); y < baseline; ++y)
            for (int x = 2; x < 2 + int(size.width); ++x) {
                const PlatformPixel p = image->pixel(x, y);
                ++counts[{p.red, p.green, p.blue}];
                box.push_back(p);
            }
        const auto around = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
        ASSERT_NE(around, counts.end());
        const auto [red, green, blue] = around->first;
        const PlatformPixel background{255, uint8_t(red), uint8_t(green), uint8_t(blue)};
        EXPECT_GE(contrast(background, text), 4.5) << "around the letters: " << red << "," << green << "," << blue;
        // The letters: pixels that stand off the background by 3:1 and
        // more, of the text colour's hue (green above red and blue here).
        const int letters = int(std::count_if(box.begin(), box.end(), [&](const PlatformPixel& p) {
            return contrast(p, background) >= 3.0 && (p.green > p.red) == (text.green > text.red);
        }));
        EXPECT_GT(letters, 4) << "the letters are drawn in the text colour";
    }
}

TEST_F(KeyboardTableViewTest, TabsAreSeventyWideSeventyFourApartAndTheUnselectedAreLower)
{
    OVTabView* tabs = controller->getTabView();
    tabs->selectItemAtIndex(0);
    const _KTRect selected = tabs->getTabRectAtIndex(0);
    const _KTRect other = tabs->getTabRectAtIndex(2);
    EXPECT_FLOAT_EQ(selected.x, 10.0f);
    EXPECT_FLOAT_EQ(selected.width, 70.0f);
    EXPECT_FLOAT_EQ(other.x, 158.0f);
    EXPECT_FLOAT_EQ(other.width, 70.0f);
    EXPECT_FLOAT_EQ(other.height, selected.height - 2.0f);
}

} // namespace
