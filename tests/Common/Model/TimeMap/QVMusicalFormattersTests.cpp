// The musical-unit formatters: texts for values and values for texts, steps
// by arrow and by drag.
#include "TimeMap/TimeMapTestSupport.h"

#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs each formatter in both directions, value to text and text to value, and then steps texts up
// and down. A test creates its formatter through make(), which hands the new object to a reference
// that releases it. str() and text() convert between C strings and the library's strings. Steps
// count as arrow presses unless a Dragging object is alive, because that object changes the main
// loop's event type, which the formatters share.
template <class Formatter>
KTRef<Formatter> make()
{
    return KTRef<Formatter>::adopt(KTNewObject<Formatter>());
}

// A null result becomes "(nil)", so a formatter that returns no string fails the comparison with a
// readable message instead of a crash.
std::string text(KTString* s) { return s ? s->getCString() : "(nil)"; }
KTString* str(const char* s) { return KTString::createWithCString(s); }

// Handles the formatter's calls as a drag would.
struct Dragging {
    // The event type is global state. The destructor sets it back to 0, so the braces around a
    // Dragging object limit which steps count as a drag.
    Dragging() { KTMainLoop::setCurrentEventType(5); }
    ~Dragging() { KTMainLoop::setCurrentEventType(0); }
};

class MusicalFormattersTest : public testing::Test {
protected:
    ScopedPool pool;
};

TEST_F(MusicalFormattersTest, NoteNamesInMultipleMode)
{
    auto f = make<QVNoteNameFormatter>();
    f->setMultipleMode(true);
    EXPECT_EQ(text(f->getStringForIntValue(0)), "---");
    EXPECT_EQ(text(f->getStringForIntValue(5)), "+5");
    EXPECT_EQ(text(f->getStringForIntValue(-3)), "-3");
    EXPECT_EQ(f->getIntValueForString(str("---")), 0);
    // Offsets are limited to 60 either way: 75 reads as 60 and -99 as -60.
    EXPECT_EQ(f->getIntValueForString(str("+75")), 60);
    EXPECT_EQ(f->getIntValueForString(str("-99")), -60);
    EXPECT_EQ(text(f->getStringValueForObjectValue(KTNumber::createWithIntValue(0))), "---");
    // An object that is not a number gives an empty text.
    EXPECT_EQ(text(f->getStringValueForObjectValue(KTSTR("x"))), "");
}

TEST_F(MusicalFormattersTest, NoteNamesReadOffsetsFromTheCurrentNoteAndStepByDrag)
{
    auto f = make<QVNoteNameFormatter>();
    KTString* c3 = f->getStringForIntValue(60);
    EXPECT_EQ(f->getIntValueForString(c3), 60);
    EXPECT_TRUE(f->stringIsValid(c3));
    EXPECT_FALSE(f->stringIsValid(str("+2")));
    // An offset is added to the current note and the sum becomes the new current note: 60 + 2 =
    // 62. Line order matters, so the note is set back to 60 before the next offset.
    EXPECT_EQ(f->getIntValueForString(str("+2")), 62);
    EXPECT_EQ(f->getCurrentNote(), 62);
    f->setCurrentNote(60);
    // 60 + 90 = 150 lies above the highest note, 127, so the current note stays.
    EXPECT_EQ(f->getIntValueForString(str("+90")), 60);
    EXPECT_EQ(text(f->getStringForIntValue(200)), text(c3)) << "out of range shows the current note";

    EXPECT_EQ(text(f->getIncrementedValueForString(c3, 1)), text(f->getStringForIntValue(61)));
    {
        Dragging drag;
        // During a drag the 7 counts pixels, not notes, and moves the note by two.
        EXPECT_EQ(text(f->getIncrementedValueForString(c3, 7)), text(f->getStringForIntValue(62)));
    }
    // A step past the top stops at 127.
    EXPECT_EQ(text(f->getIncrementedValueForString(f->getStringForIntValue(127), 5)), text(f->getStringForIntValue(127)));
    f->setPixelsPerNoteChange(0);
    EXPECT_EQ(f->getPixelsPerNoteChange(), 1);
}

TEST_F(MusicalFormattersTest, BarPositions)
{
    auto f = make<QVBeatPosFormatter>();
    EXPECT_EQ(text(f->getStringForFloatValue(12.5f)), "0001.01.01.000");
    // Without a time track there is no map to convert with: every position shows as the first bar
    // and every text reads as 0.
    EXPECT_EQ(f->getFloatValueForString(str("3.2")), 0);

    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    f->setTimeTrack(track.get());
    // 4/4 at 120: a bar is 2 s, a beat 0.5 s.
    EXPECT_FLOAT_EQ(f->getFloatValueForString(str("3.2")), float(track->getTimeForPositionValues(3, 2, 1, 0)));
    // Two bars of 2 s and one beat of 0.5 s come to 4.5 s, the same place that "3.2" names. Parts
    // left out of a typed position count as sub-beat 1 and tick 0.
    EXPECT_EQ(text(f->getStringForFloatValue(4.5f)), "0003.02.01.000");
    // Sets the track already held, then none. Nothing is expected of the result; the calls only
    // have to run through.
    f->setTimeTrack(track.get());
    f->setTimeTrack(nullptr);
}

TEST_F(MusicalFormattersTest, ClockTimes)
{
    auto f = make<QVSecondsFormatter>();
    const struct {
        float seconds;
        // 3725.25 s is 3600 + 2 * 60 + 5.25. The fractions are exact in a float, so the
        // milliseconds come out without rounding.
        const char* shown;
    } shown[] = {{3725.25f, "01:02:05.250"}, {-1.5f, "-00:00:01.500"}, {0, "00:00:00.000"}};
    for (auto& c : shown)
        EXPECT_EQ(text(f->getStringForFloatValue(c.seconds)), c.shown);
    const struct {
        // Parts count from the right, so "1:02:03.5" is 3600 + 120 + 3.5 = 3723.5. A leading minus
        // applies to the whole time.
        const char* typed;
        float seconds;
    } read[] = {{"1:30", 90}, {"-0:05", -5}, {"1:02:03.5", 3723.5f}, {"12.25", 12.25f}};
    for (auto& c : read)
        EXPECT_FLOAT_EQ(f->getFloatValueForString(str(c.typed)), c.seconds) << c.typed;
}

TEST_F(MusicalFormattersTest, SmpteTimes)
{
    auto f = make<QVSmpteFormatter>();
    const struct {
        // One part is seconds and two are minutes and seconds; with four parts the last one is
        // frames.
        const char* typed;
        double seconds;
    } read[] = {{"10", 10}, {"1:02", 62}, {"01:00:00:00", 3600}, {"-00:00:01:00", -1}};
    for (auto& c : read)
        EXPECT_NEAR(f->getFloatValueForString(str(c.typed)), c.seconds, 1e-3) << c.typed;
    // Three parts are minutes, seconds and frames: more than 62 s, less than 63.
    float withFrames = f->getFloatValueForString(str("1:02:03"));
    // Bounds are used instead of a value, so the check does not depend on the length of a frame.
    EXPECT_GT(withFrames, 62);
    EXPECT_LT(withFrames, 63);
    EXPECT_EQ(text(f->getStringForFloatValue(3600)), "01:00:00:00");
    EXPECT_EQ(text(f->getStringForFloatValue(-1)), "-00:00:01:00");
}

TEST_F(MusicalFormattersTest, SignatureNumeratorsAndDenominators)
{
    auto num = make<QVSignatureNumFormatter>();
    // Numerators are kept within 1 to 99, and a text that is no number reads as 4.
    EXPECT_EQ(num->getIntValueForString(str("0")), 1);
    EXPECT_EQ(num->getIntValueForString(str("150")), 99);
    EXPECT_EQ(num->getIntValueForString(str("x")), 4);
    EXPECT_EQ(text(num->getIncrementedValueForString(str("4"), 1)), "5");
    {
        Dragging drag;
        EXPECT_EQ(text(num->getIncrementedValueForString(str("4"), 25)), "6");
    }

    auto denom = make<QVSignatureDenomFormatter>();
    const struct {
        // Values go down to a power of two between 1 and 64: 6 gives 4, 100 gives 64 and 0.5 gives
        // 1.
        const char* typed;
        int value;
    } read[] = {{"6", 4}, {"100", 64}, {"0.5", 1}, {"x", 4}};
    for (auto& c : read)
        EXPECT_EQ(denom->getIntValueForString(str(c.typed)), c.value) << c.typed;
    EXPECT_EQ(text(denom->getStringForIntValue(6)), "4");
    EXPECT_EQ(text(denom->getStringForIntValue(12)), "8");
    EXPECT_EQ(text(denom->getStringForIntValue(0)), "1");
    // A step moves to the neighbouring power of two, not to the next integer, and stops at 1.
    EXPECT_EQ(text(denom->getIncrementedValueForString(str("8"), 1)), "16");
    EXPECT_EQ(text(denom->getIncrementedValueForString(str("1"), -1)), "1");
}

TEST_F(MusicalFormattersTest, Cents)
{
    auto f = make<QVCentFormatter>();
    EXPECT_FALSE(f->canFormatInt());
    EXPECT_TRUE(f->canFormatFloat());
    std::string octave = text(f->getStringForFloatValue(2.0f));
    EXPECT_NE(octave.find("1200.0"), std::string::npos) << octave;
    EXPECT_NE(octave.find("cent"), std::string::npos) << octave;
    float ratio = f->getFloatValueForString(str("1200"));
    // The ratio read for 1200 cents stays just below 2, so both the upper bound and the tolerance
    // are checked.
    EXPECT_LT(ratio, 2.0f);
    EXPECT_NEAR(ratio, 2.0f, 1e-3);
    // Cents are a logarithm of the ratio, which zero and negative ratios do not have. They show as
    // dashes, and dashes read back as 0.
    EXPECT_EQ(text(f->getStringForFloatValue(0)), "---");
    EXPECT_EQ(text(f->getStringForFloatValue(-1)), "---");
    EXPECT_EQ(f->getFloatValueForString(str("---")), 0);
}

} // namespace
