/*
 * Feeds small Scala tuning files to TZToneScale's importer and checks the pitches, the used steps
 * and the alerts that come back. A test passes its text to import(), which writes it to a folder
 * named after the process and returns the scale, or null when the file is refused. While a test
 * runs, an alert runner replaces the panels and stores their text in the fixture's vector, reached
 * through a global pointer. SetUp therefore has to run before an import and TearDown after the
 * last one.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Collects the alerts the import shows.
std::vector<std::string>* gAlerts = nullptr;
// The runner is installed as a plain function pointer and can carry no state, so it finds the
// current fixture's vector through gAlerts. It returns at once, so no test waits for a click.
int collectAlert(const KTString* title, const KTString* message, const KTString*, const KTString*, const KTString*, int)
{
    // Title and message are joined with ": ", the form the refusal test relies on when it looks
    // for the title at position 0.
    gAlerts->push_back(std::string(const_cast<KTString*>(title)->getCString()) + ": " + const_cast<KTString*>(message)->getCString());
    return 0;
}

class ScalaImportTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The pointer is set before the runner is installed and cleared after it is removed,
        // because collectAlert dereferences it unchecked.
        gAlerts = &alerts;
        KTSetAlertPanelRunner(&collectAlert);
    }
    void TearDown() override
    {
        KTSetAlertPanelRunner(nullptr);
        gAlerts = nullptr;
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder(), ignored);
        ModelTest::TearDown();
    }

    // Writes the text to a file of that name and imports it.
    TZToneScale* import(const char* name, const std::string& text)
    {
        // A second import in the same test finds the folder already there; mkdir then fails and
        // the result is ignored.
        mkdir(folder().c_str(), 0700);
        std::string path = folder() + "/" + name;
        // Binary mode keeps the CR and CR LF line endings exactly as the test wrote them.
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return TZToneScale::createScaleFromScalaFilePath(KTFilePathForSystemPath(path.c_str()));
    }

    // The process id keeps test processes running at the same time out of each other's files.
    static std::string folder() { return "/tmp/zephra-scala-" + std::to_string(getpid()); }

    // Twelve flags as text, the root first: "1010..." means steps 0 and 2 are used.
    static std::string usedSteps(TZToneScale* s)
    {
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += s->isKeyUsedNote(i) ? '1' : '0';
        return text;
    }

    std::vector<std::string> alerts;
};

TEST_F(ScalaImportTest, TwelveCentValuesGiveEqualTemperamentNamedAfterTheFile)
{
    std::string text = "! et.scl\n!\n12-tone equal temperament\n 12\n!\n";
    // The root is not listed in the file: the values run from 100.0 for step 1 to 1200.0, the
    // closing octave.
    for (int i = 1; i <= 12; ++i)
        text += " " + std::to_string(i * 100) + ".0\n";
    TZToneScale* s = import("et.scl", text);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(std::string(s->scaleName()->getCString()).find("et"), std::string::npos);
    EXPECT_EQ(std::string(s->scaleName()->getCString()).find(".scl"), std::string::npos);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(s->scaleCentForNote(i), 100.0f * i);
    // With twelve pitches there is nothing to choose from, and the scale shows the major steps
    // instead of twelve ones.
    EXPECT_EQ(usedSteps(s), "101011010101");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ScalaImportTest, RatiosBecomeCentsAndLineEndingsMayBeAnyKind)
{
    const char* ratios[] = {"16/15", "9/8", "6/5", "5/4", "4/3", "45/32", "3/2", "8/5", "5/3", "9/5", "15/8", "2/1"};
    std::string text = "Just intonation\r\n12\r\n";
    // Values end in a lone CR while the two header lines end in CR LF, so one file mixes both
    // kinds.
    for (const char* r : ratios)
        text += std::string(r) + "  ! a comment after the value\r";
    TZToneScale* s = import("just.scl", text);
    ASSERT_NE(s, nullptr);
    const double values[] = {16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3, 45.0 / 32, 3.0 / 2, 8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8};
    // 1731.234049 is 1200 / ln 2, which turns a natural logarithm into cents: 3/2 gives 0.405465 *
    // 1731.234 = 701.955. The 2/1 has no entry in values because it is the octave, not a step.
    for (int i = 1; i < 12; ++i)
        EXPECT_NEAR(s->scaleCentForNote(i), std::log(values[i - 1]) * 1731.234049, 1e-3) << i;
    EXPECT_NEAR(s->keyCentForNote(7), 701.955, 1e-2);
}

TEST_F(ScalaImportTest, SparseScalesSitOnTheNearestSteps)
{
    TZToneScale* s = import("penta.scl", "Pentatonic\n5\n200.0\n400.0\n700.0\n900.0\n1200.0\n");
    ASSERT_NE(s, nullptr);
    // 200, 400, 700 and 900 cents land on steps 2, 4, 7 and 9; 1200 only closes the octave.
    EXPECT_EQ(usedSteps(s), "101010010100");
    EXPECT_FLOAT_EQ(s->scaleCentForNote(7), 700.0f);
    EXPECT_FLOAT_EQ(s->scaleCentForNote(5), 500.0f); // unused steps keep equal temperament
}

TEST_F(ScalaImportTest, PitchesThatShareAGuessMoveUp)
{
    TZToneScale* s = import("close.scl", "Close\n3\n90.0\n110.0\n1200.0\n");
    ASSERT_NE(s, nullptr);
    // 90 and 110 cents both lie nearest to step 1. The first takes it and the second moves on to
    // step 2, each keeping its own cents.
    EXPECT_EQ(usedSteps(s), "111000000000");
    EXPECT_FLOAT_EQ(s->scaleCentForNote(1), 90.0f);
    EXPECT_FLOAT_EQ(s->scaleCentForNote(2), 110.0f);
}

TEST_F(ScalaImportTest, PitchesAboveTheirRoomAreLoweredToTheLimitStep)
{
    // Eleven pitches: the last two guess step 12, beyond the room they have left.
    std::string text = "Crowded\n11\n";
    for (double c : {100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0, 1150.0, 1160.0, 1200.0})
        text += std::to_string(c) + "\n";
    TZToneScale* s = import("crowded.scl", text);
    ASSERT_NE(s, nullptr);
    // 1150 and 1160 cents have only steps 10 and 11 left below the octave, so they go there. Step
    // 9 receives no pitch and stays unused at 900 cents.
    EXPECT_EQ(usedSteps(s), "111111111011");
    EXPECT_FLOAT_EQ(s->scaleCentForNote(9), 900.0f);
    EXPECT_FLOAT_EQ(s->scaleCentForNote(10), 1150.0f);
    EXPECT_FLOAT_EQ(s->scaleCentForNote(11), 1160.0f);
}

TEST_F(ScalaImportTest, ZeroLinesAreSkippedButUnisonRatiosCount)
{
    // The count of 3 covers 1/1, 700.0 and 2/1, not the 0.0 line. Step 0 belongs to the root, so
    // the unison takes step 1 with 0 cents.
    TZToneScale* s = import("unison.scl", "With unison\n3\n0.0\n1/1\n700.0\n2/1\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(usedSteps(s), "110000010000");
    EXPECT_FLOAT_EQ(s->scaleCentForNote(1), 0.0f);
    TZToneScale* onlyRoot = import("empty.scl", "Nothing\n0\n");
    ASSERT_NE(onlyRoot, nullptr);
    EXPECT_EQ(usedSteps(onlyRoot), "100000000000");
}

TEST_F(ScalaImportTest, UnusableFilesAlertAndGiveNothing)
{
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // In order: the text ends before a count, fewer pitches than counted, too many steps, an
    // octave half a cent wide, and a negative ratio. Messages are matched to the letter, including
    // the two spaces in the first.
    const Case cases[] = {
        {"short.scl", "! only a comment\nDescription\n", "Cannot Read  File short.scl!"},
        {"count.scl", "Wrong count\n3\n100.0\n1200.0\n", "Cannot Read File count.scl!"},
        {"many.scl", "Thirteen\n13\n100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n1150.0\n1200.0\n",
            "Scala File many.scl has more than 12 Steps per Octave!"},
        {"stretched.scl", "Stretched\n2\n700.0\n1200.5\n", "Scala File stretched.scl is not 2/1 Octave-Periodic!"},
        {"negative.scl", "Negative ratio\n2\n-3/2\n2/1\n", "Cannot Read File negative.scl!"},
    };
    for (const Case& c : cases) {
        // Emptied per case, so that a size of 1 proves this file raised exactly one alert.
        alerts.clear();
        EXPECT_EQ(import(c.name, c.text), nullptr) << c.name;
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_NE(alerts[0].find(c.message), std::string::npos) << alerts[0];
        EXPECT_EQ(alerts[0].find("Read Scala Format Scale: "), 0u);
    }
    alerts.clear();
    // A path that cannot be opened must also alert once and give null.
    EXPECT_EQ(TZToneScale::createScaleFromScalaFilePath(KTFilePath::createWithPosixPath(KTSTR("/nonexistent/x.scl"))), nullptr);
    EXPECT_EQ(alerts.size(), 1u);
}

} // namespace
