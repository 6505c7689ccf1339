// A row of the sound-bank browser drawn on an offscreen surface: the play
// button and waveform areas, the folder arrow, the overview in the display
// modes, and the section marking of bank folders.
#include "Common/Model/SoundbankTestSupport.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "Orvo/Browser/OVBrowserDataField.h"

#include <filesystem>
#include <string>
#include <utility>

namespace {

class BrowserRowTest : public SoundbankFolderTest {
protected:
    void SetUp() override
    {
        SoundbankFolderTest::SetUp();
        field = KTRef<OVBrowserDataField>::adopt(KTNewObject<OVBrowserDataField>());
        field->setFrame(KTMakeRect(0, 0, kRowWidth, kRowHeight));
    }
    void TearDown() override
    {
        field = KTRef<OVBrowserDataField>();
        KTGraphicsContext::rollbackToFocusIndex(0);
        SoundbankFolderTest::TearDown();
    }
    // A folder of the test's own with an "Info.plist" of those entries (none: no file).
    KTFilePath* folder(const std::string& name, KTDictionary* info = nullptr)
    {
        std::filesystem::create_directories(path(name));
        if (info) {
            KTData* data = info->getXMLData();
            std::ofstream(path(name + "/Info.plist"), std::ios::binary)
                .write(static_cast<const char*>(data->getBytes()), data->getLength());
        }
        return posixFilePath(path(name));
    }
    static KTDictionary* sectionInfo(KTObject* value)
    {
        KTDictionary* info = KTDictionary::create();
        info->setObjectForKey(value, KTSTR("section"));
        return info;
    }

    // The leftmost and rightmost painted columns of the row's text area
    // (left of the arrow's square), -1 when none is painted.
    static std::pair<int, int> paintedSpan(const ImageTarget& target)
    {
        std::pair<int, int> span{-1, -1};
        for (int x = 0; x < int(kRowWidth - kRowHeight); ++x)
            for (int y = 0; y < int(kRowHeight); ++y)
                if (target.isPainted(x, y)) {
                    if (span.first < 0)
                        span.first = x;
                    span.second = x;
                }
        return span;
    }

    static constexpr float kRowWidth = 200;
    static constexpr float kRowHeight = 14;
    KTRef<OVBrowserDataField> field;
};

TEST_F(BrowserRowTest, ThePlayButtonIsASquareAtTheRightEndAndTheWaveformStartsAfterTheTitle)
{
    const std::string tone = path("a1.wav");
    ASSERT_TRUE(writeTone(tone, 0.3, 220.0));
    field->setFilePath(posixFilePath(tone));
    ASSERT_TRUE(field->isSoundfile());
    expectRect(field->getPlayButtonRect(), kRowWidth - kRowHeight, 0, kRowHeight, kRowHeight);
    ImageTarget target{int(kRowWidth), int(kRowHeight)};
    field->drawRect(field->getBounds());
    expectRect(field->getOverView()->getFrame(), 20, 0, kRowWidth - kRowHeight - 20, kRowHeight);
}

TEST_F(BrowserRowTest, AFolderRowEndsInAnArrowPointingRight)
{
    field->setIsLeaf(false);
    field->setFilePath(folder("plain"));
    ASSERT_FALSE(field->isSoundfile());
    ImageTarget target{int(kRowWidth), int(kRowHeight)};
    target.gc->setColor(KTColor::createWithRGBAValues(0, 0, 0, 1));
    field->drawRect(field->getBounds());
    // cx = int(200 - 1 - 7 + 0.5) = 192, cy = int(7 + 0.5) = 7: the tip at
    // (196, 7), the ends at (192, 11) and (192, 3).
    EXPECT_TRUE(target.isPainted(195, 7));
    EXPECT_TRUE(target.isPainted(193, 10));
    EXPECT_TRUE(target.isPainted(193, 4));
    EXPECT_FALSE(target.isPainted(189, 7));
    EXPECT_FALSE(target.isPainted(198, 7));
    EXPECT_FALSE(target.isPainted(194, 12));
}

TEST_F(BrowserRowTest, AFolderNameStartsWhereAPartlyHiddenRowComesIntoViewAndEndsInDotsBeforeTheArrow)
{
    // The room for the name ends a margin before the arrow's square: 183.
    const float roomEnd = kRowWidth - kRowHeight - 3;
    const struct {
        const char* name;
        float hidden;
        bool cropped;
    } cases[] = {
        {"Zephra Demo", 0, false},
        {"Zephra Demo", 140, true},
        {"Zephra Demo", 60, false},
        {"Zephra Demo Extended Library of Plucks and Pads", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " hidden " + std::to_string(c.hidden));
        field->setIsLeaf(false);
        field->setFilePath(folder("Zephra Demo"));
        field->setTitle(KTString::createWithCString(c.name));
        field->setHiddenLeftWidth(c.hidden);
        ImageTarget target{int(kRowWidth), int(kRowHeight)};
        target.gc->setColor(KTColor::createWithRGBAValues(0, 0, 0, 1));
        field->drawRect(field->getBounds());
        const auto [first, last] = paintedSpan(target);
        // The name begins a margin into the visible part, nothing of it under
        // the hidden part; a glyph's ink may reach a point past its advance.
        EXPECT_GE(first, int(c.hidden) + 1);
        EXPECT_LE(first, int(c.hidden) + 5);
        EXPECT_LE(last, int(roomEnd) + 1);
        // A cropped name fills its room up to the dots; a whole one is shorter.
        if (c.cropped)
            EXPECT_GT(last, int(roomEnd) - 12);
        else
            EXPECT_LT(last, int(roomEnd) - 20);
    }
    field->setHiddenLeftWidth(0);
}

TEST_F(BrowserRowTest, TheOverviewIsARowSubviewOnlyWhileWaveformsAreShown)
{
    QVSoundFileOverView* overview = field->getOverView();
    ASSERT_EQ(overview->getSuperview(), field.get());
    const struct {
        int mode;
        bool shown;
        QVSoundFileOverViewDisplayMode overviewMode;
    } cases[] = {{0, false, QVSoundFileOverViewDisplayModeSplitWaveform}, {1, true, QVSoundFileOverViewDisplayModeWaveform},
        {2, true, QVSoundFileOverViewDisplayModeSplitWaveform}, {0, false, QVSoundFileOverViewDisplayModeSplitWaveform}};
    for (const auto& c : cases) {
        field->setDisplayMode(c.mode);
        EXPECT_EQ(overview->getSuperview() == field.get(), c.shown) << c.mode;
        if (c.shown) {
            EXPECT_EQ(overview->getDisplayMode(), c.overviewMode) << c.mode;
        }
    }
}

TEST_F(BrowserRowTest, InfoPlistsMarkSectionFoldersAndSubfoldersInheritTheMarking)
{
    const struct {
        const char* name;
        KTDictionary* info;
        bool section;
    } cases[] = {
        {"yes", sectionInfo(KTSTR("YES")), true},
        {"one", sectionInfo(KTNumber::createWithIntValue(1)), true},
        {"text-one", sectionInfo(KTSTR("1")), true},
        {"no", sectionInfo(KTSTR("no")), false},
        {"zero", sectionInfo(KTNumber::createWithIntValue(0)), false},
        {"missing", KTDictionary::create(), false},
        {"marked/inner", nullptr, true},
    };
    folder("marked", sectionInfo(KTSTR("YES")));
    for (const auto& c : cases) {
        KTFilePath* path = folder(c.name, c.info);
        std::ofstream(this->path(std::string(c.name) + "/take.wav")) << "RIFF";
        field->setFilePath(path);
        EXPECT_EQ(field->isSectionDirectory(), c.section) << c.name;
        EXPECT_EQ(field->isSoundfile(), c.section) << c.name;
    }
    // A marked folder that holds a folder is browsed, not played.
    field->setFilePath(posixFilePath(path("marked")));
    EXPECT_FALSE(field->isSectionDirectory());
    EXPECT_TRUE(OVBrowserDataField::directoryReflectsSections(posixFilePath(path("marked"))));
    // A damaged "Info.plist" marks nothing.
    std::filesystem::create_directories(path("broken"));
    std::ofstream(path("broken/Info.plist")) << "<?xml version=\"1.0\"?><plist><dict><key>section";
    EXPECT_EQ(OVBrowserDataField::getInfoPlistForFilePath(posixFilePath(path("broken"))), nullptr);
    EXPECT_FALSE(OVBrowserDataField::directoryReflectsSections(posixFilePath(path("broken"))));
    EXPECT_TRUE(OVBrowserDataField::directoryRepresentsSection(folder("empty")));
}

} // namespace
