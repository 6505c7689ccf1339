/*
 * Checks the settings object that steers sound file detection: its defaults and presets, the tempo
 * taken from a file name, the ordering of its pitch limits, and its passage through archives,
 * logging and calls by name. Tests that depend on a user's choice store a set in the preferences
 * first and then ask for the parameters of a path, which looks that set up by title. Several flags
 * have a third state, 2, beside 0 and 1, and the archive tests watch that it is not flattened to a
 * boolean. Preferences are shared by the whole process, so the fixture points them at a file of
 * its own and resets them after each test.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using Parameters = QVDetectSoundfileParameters;

// Gives each test preferences of its own, so that a set selected in one test does not decide the
// outcome of the next.
class DetectionParametersTest : public ModelTest {
protected:
    static KTRef<Parameters> make() { return KTRef<Parameters>::adopt(KTNewObject<Parameters>()); }
    // Limits are kept in hertz, so they are compared as the nearest note of the default scale and
    // not as exact floats.
    static int note(float hz) { return TZToneScale::defaultScale()->closestNoteForFreq(hz); }

    // Puts a selected set into the preferences for one test.
    void select(Parameters* set)
    {
        // The set goes into a list under one key and its title under another. The title is read at
        // this moment, so a test must set it before it calls select.
        KTPreferences* preferences = KTPreferences::getDefaultPreferences();
        preferences->setObjectForKey(KTList::createWithObjects(set, nullptr), KTSTR("QVDetectSoundFileParameterSets"));
        preferences->setObjectForKey(set->getTitle(), KTSTR("QVSelectedDetectSoundFileParameterSetTitle"));
    }
    void SetUp() override
    {
        ModelTest::SetUp();
        // The process id in the name keeps test programs that run at the same time from sharing
        // one file.
        preferencesFile = "/tmp/zephra-detection-preferences-" + std::to_string(getpid()) + ".plist";
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(preferencesFile.c_str()));
    }
    // Undoes SetUp in reverse: preferences first, then their file, and the base fixture last.
    void TearDown() override
    {
        KTPreferences::_resetDefaultPreferences();
        std::remove(preferencesFile.c_str());
        ModelTest::TearDown();
    }
    std::string preferencesFile;
};

// A set that nobody has initialized further already carries the values of the pitched preset, down
// to its title.
TEST_F(DetectionParametersTest, NewSetsArePitched)
{
    auto p = make();
    EXPECT_EQ(note(p->getLowPitchLimit()), 12);
    EXPECT_EQ(note(p->getHighPitchLimit()), 108);
    EXPECT_EQ(p->notesHaveTonalMeaning(), 1);
    EXPECT_EQ(p->getNoteSeparationMode(), 0);
    EXPECT_FLOAT_EQ(p->getPitchDetectionSensitivity(), 0.4f);
    EXPECT_STREQ(p->getTitle()->getCString(), "Melodic");
    EXPECT_TRUE(p->needsChecking());
}

TEST_F(DetectionParametersTest, Presets)
{
    // The preset is held as a member function pointer, so one loop body can check all four against
    // their rows.
    struct Case {
        Parameters* (Parameters::*preset)();
        int high, tonal, eventBased, mode;
        float sensitivity;
        const char* title;
    };
    const Case cases[] = {
        {&Parameters::initWithDefaultValuesForPitchedSounds, 108, 1, 0, 0, 0.4f, "Melodic"},
        {&Parameters::initWithDefaultValuesForPercussiveSounds, 84, 0, 1, 1, 1.0f, "Percussive"},
        {&Parameters::initWithDefaultValuesForPolyphonicSounds, 84, 0, 1, 2, 1.0f, "Polyphonic"},
        {&Parameters::initWithDefaultValuesForUnpitchedSounds, 60, 0, 1, 1, 1.0f, "Unpitched, Percussive"},
    };
    for (const Case& c : cases) {
        auto p = make();
        // A tone scale and tempo mode 2 are put in beforehand to show that a preset clears them.
        // Without this, the null and 0 expected below would prove nothing.
        p->setToneScale(TZToneScale::defaultScale());
        p->setTempoDefinitionMode(2);
        (p.get()->*c.preset)();
        EXPECT_EQ(p->getHighPitchLimitNoteNumber(), c.high) << c.title;
        EXPECT_EQ(p->getLowPitchLimitNoteNumber(), 12) << c.title;
        EXPECT_EQ(p->notesHaveTonalMeaning(), c.tonal) << c.title;
        EXPECT_EQ(p->wantsEventBasedPlayAlgorithm(), c.eventBased) << c.title;
        EXPECT_EQ(p->getNoteSeparationMode(), c.mode) << c.title;
        EXPECT_FLOAT_EQ(p->getPitchDetectionSensitivity(), c.sensitivity) << c.title;
        EXPECT_STREQ(p->getTitle()->getCString(), c.title);
        EXPECT_EQ(p->getToneScale(), nullptr);
        EXPECT_EQ(p->getTempoDefinitionMode(), 0);
    }
    // The undefined state has markers of its own: 2 for the tonal flag and -1 for the separation
    // mode and the note number. They replace the pitched values that the new object starts with.
    auto automatic = make();
    automatic->initWithUndefinedValues();
    EXPECT_EQ(automatic->notesHaveTonalMeaning(), 2);
    EXPECT_EQ(automatic->getNoteSeparationMode(), -1);
    EXPECT_EQ(automatic->getLowPitchLimitNoteNumber(), -1);
    EXPECT_STREQ(automatic->getTitle()->getCString(), "QVAutomaticSoundfileParameters");
}

// The result is the first run of digits at or after the start index. In "x12y34" a start of 0
// finds 12 and a start of 3 finds 34, while a negative start counts as 0. Text without digits, a
// start at the end and a null string give 0, so 0 cannot be told apart from finding nothing.
TEST_F(DetectionParametersTest, DigitsInTheText)
{
    struct Case {
        const char* text;
        int start, value;
    };
    for (Case c : {Case{"abc", 0, 0}, Case{"x12y34", 0, 12}, Case{"x12y34", 3, 34}, Case{"x12y34", -5, 12}, Case{"", 0, 0}, Case{"12", 2, 0}})
        EXPECT_EQ(Parameters::getIntValueFromString(KTString::createWithCString(c.text), c.start), c.value) << c.text << " " << c.start;
    EXPECT_EQ(Parameters::getIntValueFromString(nullptr, 0), 0);
}

// Mode 2 asks for the tempo from the name, and the result reports how that went: mode 1 with the
// number found, or mode 3 with 120. The numbers 2 and 1200 are turned down as tempos, just like a
// name without digits. Offsets count from 1: in "Loop2_95" offset 7 is the character 9 and yields
// 95, whereas offset 1 meets the 2 first.
TEST_F(DetectionParametersTest, TempoFromTheFileName)
{
    struct Case {
        const char* file;
        int offset, mode;
        double tempo;
    };
    for (Case c : {Case{"/music/Groove 96bpm.wav", 1, 1, 96}, Case{"/music/Loop2_95.aif", 1, 3, 120}, Case{"/music/fast 1200.wav", 1, 3, 120},
             Case{"/music/drums.wav", 1, 3, 120}, Case{"/music/Loop2_95.aif", 7, 1, 95}}) {
        auto selected = make();
        selected->setTitle(KTSTR("From names"));
        selected->setTempoDefinitionMode(2);
        selected->setTempoFromNameDigitOffset(c.offset);
        select(selected.get());
        Parameters* p = Parameters::createWithCustomParametersForFilePath(KTFilePathForSystemPath(c.file));
        EXPECT_EQ(p->getTempoDefinitionMode(), c.mode) << c.file;
        EXPECT_DOUBLE_EQ(p->getUserDefinedTempo(), c.tempo) << c.file;
    }
}

// The name offers 96, but modes 0 and 1 keep the stored 100.
TEST_F(DetectionParametersTest, SetsInOtherModesIgnoreTheName)
{
    for (int mode : {0, 1}) {
        auto selected = make();
        selected->setTitle(KTSTR("Fixed"));
        selected->setTempoDefinitionMode(mode);
        selected->setUserDefinedTempo(100);
        select(selected.get());
        Parameters* p = Parameters::createWithCustomParametersForFilePath(KTFilePath::createWithPosixPath(KTSTR("/a/Groove 96.wav")));
        EXPECT_EQ(p->getTempoDefinitionMode(), mode);
        EXPECT_DOUBLE_EQ(p->getUserDefinedTempo(), 100);
    }
    // The list still holds the set "Fixed", but no title matches, so the values of the undefined
    // state come back. A null path is accepted on this way.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("No such set"), KTSTR("QVSelectedDetectSoundFileParameterSetTitle"));
    Parameters* automatic = Parameters::createWithCustomParametersForFilePath(nullptr);
    EXPECT_EQ(automatic->notesHaveTonalMeaning(), 2);
}

// The limit set last wins and pushes the other one out of its way by a single note. A high limit
// of 40 moves the low one from 48 to 39, and a low limit of 70 then moves the high one from 40 to
// 71.
TEST_F(DetectionParametersTest, PitchLimitsByNoteKeepTheirOrder)
{
    auto p = make();
    p->setLowPitchLimitNoteNumber(48);
    p->setHighPitchLimitNoteNumber(40);
    EXPECT_EQ(p->getHighPitchLimitNoteNumber(), 40);
    EXPECT_EQ(p->getLowPitchLimitNoteNumber(), 39);
    p->setLowPitchLimitNoteNumber(70);
    EXPECT_EQ(p->getHighPitchLimitNoteNumber(), 71);
}

TEST_F(DetectionParametersTest, BinaryArchiveKeepsEveryArchivedValueAndTheThirdState)
{
    auto p = make();
    p->initWithDefaultValuesForPercussiveSounds();
    p->setNotesHaveTonalMeaning(2);
    p->setShouldSetMargins(2);
    p->setTempoDefinitionMode(2);
    p->setTempoFromNameDigitOffset(4);
    p->setForwardHandleLimit(0.15f);
    Parameters* back = archiveRoundTrip(p.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->notesHaveTonalMeaning(), 2);
    EXPECT_EQ(back->shouldSetMargins(), 2);
    EXPECT_EQ(back->wantsEventBasedPlayAlgorithm(), 1);
    EXPECT_FLOAT_EQ(back->getPitchDetectionSensitivity(), 1.0f);
    EXPECT_FLOAT_EQ(back->getForwardHandleLimit(), 0.15f);
    EXPECT_EQ(back->getTempoDefinitionMode(), 2);
    EXPECT_EQ(back->getTempoFromNameDigitOffset(), 4);
    EXPECT_STREQ(back->getTitle()->getCString(), "Percussive");
}

TEST_F(DetectionParametersTest, KeyValueFormKeepsItsKeysAndTheThirdState)
{
    auto p = make();
    p->initWithDefaultValuesForPercussiveSounds();
    p->setShouldAdaptPitchTransition(2);
    p->setUserDefinedTempo(87);
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    KTData* data = archiver->getDataForRootObject(p.get());
    // The data must outlive the archiver, as the decoded object must outlive the unarchiver
    // further down.
    archiver->release();
    ASSERT_NE(data, nullptr);
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    // The cast gives null for a missing root as well as for one of another class, and the check
    // after the release catches both.
    Parameters* back = dynamic_cast<Parameters*>(unarchiver->getRootObjectForData(data));
    unarchiver->release();
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->getTitle()->getCString(), "Percussive");
    EXPECT_EQ(back->getHighPitchLimitNoteNumber(), 84);
    EXPECT_EQ(back->shouldAdaptPitchTransition(), 2);
    EXPECT_EQ(back->notesHaveTonalMeaning(), 0);
    EXPECT_EQ(back->getNoteSeparationMode(), 1);
    EXPECT_DOUBLE_EQ(back->getUserDefinedTempo(), 87);
    // Not part of this form: comes back with the pitched default.
    EXPECT_FLOAT_EQ(back->getPitchDetectionSensitivity(), 0.4f);
}

// Feeds the reader a version 3 stream value by value. The script has to follow the order and the
// types that the reader asks for, so a change to one needs the same change to the other.
TEST_F(DetectionParametersTest, OlderBinaryArchives)
{
    struct Case {
        bool isPitched, separation;
        int mode;
    };
    // The mode is derived from two old flags: separation switched off gives 3, and otherwise a
    // pitched sound gives 0 and an unpitched one 1.
    for (Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 3}}) {
        ScriptedCoder* coder = ScriptedCoder::make();
        coder->versions["QVDetectSoundfileParameters"] = 3;
        for (float v : {30.0f, 3000.0f, 3.5f, 0.95f, 0.7f, 0.3f, 0.2f, 0.2f, 0.1f})
            coder->values.emplace_back(v);
        // Flags with three states are scripted as characters, plain two-state flags as bool.
        coder->values.emplace_back('Y');        // notes have tonal meaning
        coder->values.emplace_back(c.isPitched); // old is-pitched flag
        coder->values.emplace_back('N');        // event based
        coder->values.emplace_back('Y');        // adapt pitch transition
        coder->values.emplace_back(true);       // skipped
        coder->values.emplace_back(c.separation);
        coder->values.emplace_back('Y');        // margins
        coder->values.emplace_back(false);
        coder->values.emplace_back(true);
        coder->values.emplace_back(0.0);        // tempo
        coder->values.emplace_back(static_cast<KTObject*>(KTSTR("Old")->retain()));
        coder->values.emplace_back(1.0f);       // max slope
        auto p = make();
        p->initWithCoder(coder);
        // The reader must have used up the script exactly. A value skipped or read twice would
        // shift everything after it.
        EXPECT_EQ(coder->position, coder->values.size());
        EXPECT_EQ(p->getNoteSeparationMode(), c.mode);
        EXPECT_EQ(p->getTempoDefinitionMode(), 0);
        // Neither 2.0 nor 0.02 occurs in the script, so the reader has to supply both limits
        // itself.
        EXPECT_FLOAT_EQ(p->getSeparationPeakLimit(), 2.0f);
        EXPECT_FLOAT_EQ(p->getSilenceNoteLimit(), 0.02f);
        // The scripted tempo of 0 is not taken over; 120 stands in its place.
        EXPECT_DOUBLE_EQ(p->getUserDefinedTempo(), 120);
        EXPECT_STREQ(p->getTitle()->getCString(), "Old");
        coder->release();
    }
}

// One old switch sets four values at once, and they match those of the percussive preset.
TEST_F(DetectionParametersTest, OldPitchedChoice)
{
    auto p = make();
    p->setOldIsPitchedSound(false);
    EXPECT_EQ(p->notesHaveTonalMeaning(), 0);
    EXPECT_EQ(p->wantsEventBasedPlayAlgorithm(), 1);
    EXPECT_EQ(p->getNoteSeparationMode(), 1);
    EXPECT_FLOAT_EQ(p->getPitchDetectionSensitivity(), 1.0f);
}

TEST_F(DetectionParametersTest, LogsEveryValueInItsFormat)
{
    auto p = make();
    // The collector has to exist before the call whose lines it gathers.
    LogLines log;
    p->logParameters();
    ASSERT_EQ(log.lines.size(), 16u);
    // The leading spaces belong to the search text, so the padding that aligns the names is
    // checked too.
    EXPECT_NE(log.lines[0].find("    lowPitchLimit "), std::string::npos);
    EXPECT_NE(log.lines[15].find("         shouldSetTempoZeroToSoundZero 0"), std::string::npos);
}

TEST_F(DetectionParametersTest, CallsByName)
{
    auto p = make();
    // The signature names the result first and then the arguments: "v@" returns nothing and takes
    // one object. Numbers therefore travel boxed as KTNumber, although the setter works with a
    // plain value.
    KTMethodInvocation* set = KTMethodInvocation::createWithParameters(p.get(), "setNotesHaveTonalMeaning", "v@", KTNumber::createWithIntValue(2));
    set->invoke();
    EXPECT_EQ(p->notesHaveTonalMeaning(), 2);
    KTMethodInvocation::createWithParameters(p.get(), "setUserDefinedTempo", "v@", KTNumber::createWithDoubleValue(133))->invoke();
    EXPECT_DOUBLE_EQ(p->getUserDefinedTempo(), 133);
    KTMethodInvocation* get = KTMethodInvocation::createWithParameters(p.get(), "getHighPitchLimitNoteNumber", "@", nullptr);
    get->invoke();
    KTObject* result = nullptr;
    // The result is there to fetch once invoke has run, and it comes back boxed as well.
    get->getReturnValue(&result);
    ASSERT_NE(dynamic_cast<KTNumber*>(result), nullptr);
    EXPECT_EQ(static_cast<KTNumber*>(result)->getIntValue(), 108);
}

} // namespace
