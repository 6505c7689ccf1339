// The key table's drawn keyboard and highlights, and the panel's tabs,
// probed in the pixels of the panel's own key table drawn into an image.
#include "PanelTestSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"

#include <gtest/gtest.h>

#include <cstring>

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
    EXPECT_TRUE(isLight(image->pixel(5, y + 7)));
    EXPECT_FALSE(isLight(image->pixel(5, y + 7 + 16))) << "row 13 is not held";
    EXPECT_FALSE(isLight(image->pixel(5, y + 7 - 16))) << "row 11 is not held";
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
