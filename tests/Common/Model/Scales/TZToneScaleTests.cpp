/*
 * Checks TZToneScale from its pitch arithmetic to its archives: nearest-note queries, key and mode
 * changes, note names, mappings between scales, undo, notifications and decoding. Most tests build
 * a fresh scale through the fixture's helpers, change it with one or two calls and compare its
 * steps as a string of ones and zeros. Two helper classes stand in for the surroundings of a
 * scale, one supplying an undo manager from above it, the other recording what it posts. Naming
 * octaves and locales are shared by the whole process, so the tests that change them put them back
 * before they end.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <limits>
#include <string>
#include <vector>

namespace {

// Builds the scales under test. The helpers return owning references, so a scale made inside an
// expression lives until that expression ends.
class ToneScaleTest : public ModelTest {
protected:
    KTRef<TZToneScale> make(int n = 12) { return KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(n)); }

    // With key set, position i is a pitch class counted from C; otherwise it is a step of the
    // scale itself. A minor shows the difference: its key steps read the same as those of C major.
    static std::string steps(TZToneScale* s, bool key)
    {
        std::string text;
        for (int i = 0; i < s->notesPerOctave(); ++i)
            text += (key ? s->isKeyUsedNote(i) : s->isScaleUsedNote(i)) ? '1' : '0';
        return text;
    }
    static KTRef<TZToneScale> major(int keyBase)
    {
        KTRef<TZToneScale> s = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
        s->setKeyBaseNote(keyBase);
        return s;
    }
    // The mode is switched while the root is still C, then the minor pattern is carried to the new
    // root. minor(9) is thus A minor, which uses the white keys.
    static KTRef<TZToneScale> minor(int keyBase)
    {
        KTRef<TZToneScale> s = major(0);
        s->toggleMinorMajor();
        s->setKeyBaseNote(keyBase);
        return s;
    }
};

// An undo manager at the root of a scale, to see what the primitives record.
class ScaleUndoRoot : public KTModelObject {
public:
    // Created together with the root and owned by it, hence the release in the destructor. A scale
    // reaches it once the root is set as its superobject.
    KTUndoManager* manager = KTNewObject<KTUndoManager>();
    ~ScaleUndoRoot() override { manager->release(); }
    KTUndoManager* getUndoManager() override { return manager; }
};

// Counts the notifications a scale posts.
class NotificationCounter : public KTObject {
public:
    // Names are kept in the order they arrive, so a test can check the sequence as well as the
    // number.
    std::vector<std::string> names;
    void handleNotification(KTNotification* notification) override { names.emplace_back(notification->getName()->getCString()); }
};

TEST_F(ToneScaleTest, NewScalesAreEqualTemperedWithMajorSteps)
{
    auto s = make();
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(s->keyCentForNote(i), 100.0f * i);
        EXPECT_FLOAT_EQ(s->scaleCentForNote(i), 100.0f * i);
    }
    EXPECT_EQ(steps(s.get(), false), "101011010101");
    EXPECT_EQ(steps(s.get(), true), "101011010101");
    EXPECT_STREQ(s->scaleName()->getCString(), "Equal Temperament");
    EXPECT_FLOAT_EQ(s->centForNote(60), 6000.0f);
    EXPECT_NEAR(s->freqForNote(69), 440.0f, 0.01f);
    auto seven = make(7);
    // A seven-step scale starts with the first seven flags of the major pattern, and its steps
    // divide the octave evenly: step 3 lies at 1200 * 3 / 7 = 514.29 cents.
    EXPECT_EQ(steps(seven.get(), false), "1010110");
    EXPECT_NEAR(seven->scaleCentForNote(3), 1200.0f * 3 / 7, 1e-3);
}

TEST_F(ToneScaleTest, CentsAndFrequenciesConvertBothWays)
{
    // Cent 0 is MIDI note 0, 69 semitones below A at 440 Hz: 440 / 2^(69/12) = 8.1758 Hz.
    EXPECT_NEAR(tsFreqForCent(0), 8.1757989f, 1e-5);
    EXPECT_NEAR(tsCentForFreq(440.0f), 6900.0f, 0.01f);
    EXPECT_NEAR(tsCentForFreq(tsFreqForCent(4321.0f)), 4321.0f, 0.01f);
}

TEST_F(ToneScaleTest, NearestNotes)
{
    auto s = make();
    EXPECT_EQ(s->closestNoteForCent(1190), 12);
    EXPECT_EQ(s->closestNoteForCent(6049), 60);
    EXPECT_EQ(s->closestNoteForCent(6050), 60); // a tie keeps the lower step
    EXPECT_EQ(s->closestNoteForFreq(440), 69);
    // 6090 is nearest to C# among the twelve steps, but among the used ones C is 90 cents away and
    // D 110, so C wins.
    EXPECT_EQ(s->closestUsedNoteForCent(6090), 60);  // C# is not in C major
    EXPECT_EQ(s->closestUsedNoteForCent(6160), 62);
    // 6100 is exactly C#, which is unused, so the search goes on up to D.
    EXPECT_EQ(s->upperUsedNoteForCent(6100), 62);
    EXPECT_EQ(s->lowerUsedNoteForCent(6010), 60);    // not a step of the octave below
    EXPECT_EQ(s->lowerUsedNoteForCent(6250), 62);
    EXPECT_EQ(s->nextUsedNoteAboveNote(64), 65);
    EXPECT_EQ(s->nextUsedNoteBelowNote(65), 64);
    // The sign of the first argument gives the direction: up from 59 and down from 61 both reach
    // 60.
    EXPECT_EQ(s->nextUsedNote(1, 59), 60);
    EXPECT_EQ(s->nextUsedNote(-1, 61), 60);
    s->setTuningOffset(50);
    // The offset is taken off before the search: 1240 - 50 = 1190, which gives 12 as in the first
    // check above.
    EXPECT_EQ(s->closestNoteForCent(1240), 12);
    EXPECT_FLOAT_EQ(s->centForNote(60), 6050.0f);
}

TEST_F(ToneScaleTest, NearestNotesOfPitchesNoScaleHoldsStayInRange)
{
    // A pitch that is no number lies in octave 0; far pitches saturate
    // instead of wrapping round.
    auto s = make();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(s->closestNoteForCent(nan), s->closestNoteForCent(0));
    EXPECT_EQ(s->closestUsedNoteForCent(nan), s->closestUsedNoteForCent(0));
    // 3e38 is close to the largest float, far beyond what an int can hold once divided into
    // octaves. The bounds of a million octaves also fix the sign, so a result that wrapped round
    // would fail.
    const int farUp = s->closestUsedNoteForCent(3e38f);
    const int farDown = s->lowerUsedNoteForCent(-3e38f);
    EXPECT_GT(farUp, 12 * 1000000);
    EXPECT_LT(farDown, -12 * 1000000);
}

TEST_F(ToneScaleTest, AScaleWithoutUsedStepsStillAnswers)
{
    auto s = make();
    // Clears the root's flag as well, leaving the searches below no used step to stop at.
    for (int i = 0; i < 12; ++i)
        s->setScaleNote_used(i, false, true);
    EXPECT_EQ(s->getKeyUsedNotesCount(), 0);
    // Without used steps the queries must still end and return a note: 6040 gives 60 even when
    // searching upwards, and the note above 60 is 60 itself. Only the mapping gives up, with null.
    EXPECT_EQ(s->closestUsedNoteForCent(6040), 60);
    EXPECT_EQ(s->upperUsedNoteForCent(6040), 60);
    EXPECT_EQ(s->nextUsedNoteAboveNote(60), 60);
    EXPECT_EQ(s->getNoteMappingToScale(make().get(), 0, 0), nullptr);
}

TEST_F(ToneScaleTest, KeySignatures)
{
    struct Case {
        int base;
        bool isMinor;
        int signature;
    };
    // Positive numbers count sharps, negative ones flats. Root 6 is read as F# with six sharps
    // rather than Gb with six flats, root 1 as Db with five flats rather than C# with seven
    // sharps. The minor cases carry the signature of the major key three semitones higher: A 0, E
    // 1, D -1.
    for (Case c : {Case{0, false, 0}, Case{7, false, 1}, Case{5, false, -1}, Case{6, false, 6}, Case{1, false, -5},
             Case{9, true, 0}, Case{4, true, 1}, Case{2, true, -1}}) {
        auto s = c.isMinor ? minor(c.base) : major(c.base);
        EXPECT_EQ(s->getKeySignature(), c.signature) << c.base << (c.isMinor ? " minor" : " major");
    }
}

TEST_F(ToneScaleTest, MinorAndMajorToggles)
{
    auto s = make();
    // The toggle keeps the root and changes the steps, so a second call restores the first
    // pattern.
    s->toggleMinorMajor();
    EXPECT_EQ(steps(s.get(), true), "101101011010"); // C D Eb F G Ab Bb
    EXPECT_TRUE(s->isThirdMinor());
    s->toggleMinorMajor();
    EXPECT_EQ(steps(s.get(), true), "101011010101");

    auto relative = make();
    // This call does the reverse of the toggle: the notes stay and the root moves three semitones
    // down, from 0 to 9 round the octave.
    relative->setToParallelMinor();
    EXPECT_EQ(relative->keyBaseNote(), 9);
    EXPECT_EQ(steps(relative.get(), true), "101011010101"); // the notes of C major
    EXPECT_TRUE(relative->isThirdMinor());
    relative->setToParallelMajor();
    EXPECT_EQ(relative->keyBaseNote(), 0);
    EXPECT_TRUE(relative->isThirdMajor());

    // The factory's result is retained, not adopted, because the caller does not own the reference
    // it gets.
    KTRef<TZToneScale> wholeTone = KTRef<TZToneScale>::retain(TZToneScale::createWithNameAndScaleSteps(KTSTR("Whole"), KTSTR("101010101010")));
    // Whole-tone steps match neither the major nor the minor pattern, so none of the three calls
    // may alter them. They run one after another on the same scale, each check also covering the
    // calls before it.
    for (auto change : {&TZToneScale::toggleMinorMajor, &TZToneScale::setToParallelMajor, &TZToneScale::setToParallelMinor}) {
        (wholeTone.get()->*change)();
        EXPECT_EQ(steps(wholeTone.get(), true), "101010101010");
    }
}

TEST_F(ToneScaleTest, NewKeyRootKeepingTheKeySteps)
{
    auto s = make();
    // Only the root moves. Seen from A, the unchanged C lies three semitones up, which makes the
    // third minor.
    s->setKeyBaseNoteKeepingCurrentKeyUsedNotes(9);
    EXPECT_EQ(s->keyBaseNote(), 9);
    EXPECT_EQ(steps(s.get(), true), "101011010101");
    EXPECT_TRUE(s->isThirdMinor());
    s->setKeyBaseNoteKeepingCurrentKeyUsedNotes(10); // not a key step: nothing
    EXPECT_EQ(s->keyBaseNote(), 9);
}

TEST_F(ToneScaleTest, ScaleBaseNoteRootsTheKeyCents)
{
    auto s = make();
    // Moving the base of an equal-tempered scale must not move any pitch, since its steps are all
    // alike.
    s->setScaleBaseNote(2);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(s->keyCentForNote(i), 100.0f * i);
    // A just major third above the root lands on the root's pitch class + 4.
    s->setScaleNote_toCent(4, 386.3f);
    // Step 4 counted from D is pitch class 6, so its cents are 200 + 386.3 = 586.3. C is a
    // different step and stays at 0.
    EXPECT_NEAR(s->keyCentForNote(6), 586.3f, 1e-3);
    EXPECT_NEAR(s->keyCentForNote(0), 0.0f, 1e-3);
}

TEST_F(ToneScaleTest, TuningOffsetFromANotesFrequency)
{
    auto s = make();
    s->setTuningOffsetFromNote_freq(69, 442.0f);
    // 1200 * log2(442 / 440) = 7.85 cents. The 430 Hz below lies under 440, so the offset turns
    // negative.
    EXPECT_NEAR(s->tuningOffset(), 7.85f, 0.05f);
    EXPECT_NEAR(s->freqForNote(69), 442.0f, 0.05f);
    s->setTuningOffsetFromNote_freq(69, 430.0f);
    EXPECT_LT(s->tuningOffset(), 0);
}

TEST_F(ToneScaleTest, NoteNames)
{
    auto s = make();
    struct Case {
        int note;
        const char* name;
    };
    // The octave number is note / 12 minus a difference of 2: 60 / 12 - 2 = 3, and note 0 falls in
    // octave -2.
    for (Case c : {Case{60, "C 3"}, Case{61, "C# 3"}, Case{70, "A# 3"}, Case{71, "B 3"}, Case{0, "C -2"}})
        EXPECT_STREQ(s->getAbsoluteNoteNameForNote(c.note)->getCString(), c.name);
    auto flats = major(5);
    // F major has a flat in its signature, so 70 is spelled Bb; passing true asks for the sharp
    // spelling whatever the key.
    EXPECT_STREQ(flats->getRelativeNoteNameForNote(70)->getCString(), "Bb");
    EXPECT_STREQ(flats->getRelativeNoteNameForNote(70, true)->getCString(), "A#");
    // Names exist only for notes from 0 up and for scales of twelve steps; otherwise the result is
    // null.
    EXPECT_EQ(s->getRelativeNoteNameForNote(-1), nullptr);
    EXPECT_EQ(make(7)->getRelativeNoteNameForNote(3), nullptr);
    TZToneScale::setMidiOctaveToNamedOctaveDifference(1);
    EXPECT_STREQ(s->getAbsoluteNoteNameForNote(60)->getCString(), "C 4");
    // The difference is static and would shift the octave names in later tests, so the value the
    // checks above rely on is put back.
    TZToneScale::setMidiOctaveToNamedOctaveDifference(2);
}

TEST_F(ToneScaleTest, ParsingNoteNames)
{
    auto s = make();
    struct Case {
        const char* text;
        int note;
        bool hasOctave;
    };
    // The number is (octave + 2) * 12 plus the pitch class: c#-1 gives 12 + 1 = 13, a4 gives 72 +
    // 9 = 81. Without an octave only the pitch class remains, so Cb is 0 - 1 = -1. The same -1
    // reports an unknown letter, as in X4, and H is unknown under English names.
    for (Case c : {Case{"C3", 60, true}, Case{"c#-1", 13, true}, Case{"Cb", -1, false}, Case{"Cb3", 59, true}, Case{"Bb2", 58, true},
             Case{"B", 11, false}, Case{"X4", -1, true}, Case{"G#", 8, false}, Case{"a4", 81, true}, Case{"H2", -1, true}}) {
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool hasOctave = !c.hasOctave;
        EXPECT_EQ(s->getNoteNumberForNoteName(KTString::createWithCString(c.text), &hasOctave), c.note) << c.text;
        EXPECT_EQ(hasOctave, c.hasOctave) << c.text;
    }
    // A caller that does not need the octave flag may pass null.
    EXPECT_EQ(make(7)->getNoteNumberForNoteName(KTSTR("C3"), nullptr), -1);
}

TEST_F(ToneScaleTest, GermanNamingReadsHAndB)
{
    // The scale is never handed the new locale; it looks the titles up in the registered ones. The
    // list is emptied first so that the German titles registered as "English" are the ones found.
    KTLocale::_removeAllLocales();
    KTList* titles = KTNewObject<KTList>();
    // Position decides the meaning: sharps and flats stand between their naturals, nineteen titles
    // in all. B stands where English has Bb and H comes last, so B reads as 10 and H as 11.
    for (const char* name : {"C", "Cis", "Des", "D", "Dis", "Es", "E", "Eis", "Fes", "F", "Fis", "Ges", "G", "Gis", "As", "A", "Ais", "B", "H"})
        titles->addObject(KTString::createWithCString(name));
    KTLocale* german = KTNewObject<KTLocale>();
    german->initWithLanguageAndDictionary(KTSTR("English"), KTDictionary::createWithObjectsAndKeys(titles, KTSTR("ToneTitles"), nullptr));
    titles->release();
    auto s = make();
    EXPECT_EQ(s->getNoteNumberForNoteName(KTSTR("H"), nullptr), 11);
    EXPECT_EQ(s->getNoteNumberForNoteName(KTSTR("B"), nullptr), 10);
    EXPECT_STREQ(s->getRelativeNoteNameForNote(11)->getCString(), "H");
    german->release();
    // Later tests expect English note names, so the German titles must not stay registered.
    KTLocale::_removeAllLocales();
}

TEST_F(ToneScaleTest, FifthCircleAndGravity)
{
    // Starts below zero to cover the folding of negative notes: -5 becomes 7, and 7 * 7 = 49
    // leaves index 1, one fifth above C. The way back gives the pitch class, not the original
    // note.
    for (int note = -24; note < 24; ++note) {
        int index = TZToneScale::getFifthCircleIndexForNoteNumber(note);
        EXPECT_EQ(index, ((note % 12 + 12) * 7) % 12) << note;
        EXPECT_EQ(TZToneScale::getNoteNumberForFifthCircleIndex(index), (note % 12 + 12) % 12);
    }
    // G major lies one fifth above C major. Adding 11 modulo 12 steps back by one without going
    // negative.
    EXPECT_EQ(major(0)->getFifthCircleGravityIndex(), (major(7)->getFifthCircleGravityIndex() + 11) % 12);
    EXPECT_EQ(make(7)->getFifthCircleGravityIndex(), -1);
}

TEST_F(ToneScaleTest, NoteMappingBetweenKeys)
{
    auto c = major(0);
    // The mapping holds one int32 per pitch class, the semitones by which that note has to move to
    // fit the target scale.
    KTStorage* same = c->getNoteMappingToScale(major(0).get(), 0, 0);
    ASSERT_NE(same, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(*static_cast<int32_t*>(same->getElementAtIndex(i)), 0);
    // C major to C# major: every note a semitone up.
    KTStorage* up = c->getNoteMappingToScale(major(1).get(), 0, 0);
    ASSERT_NE(up, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(*static_cast<int32_t*>(up->getElementAtIndex(i)), 1);
    // C major to G major: only F moves, to F#.
    KTStorage* toG = c->getNoteMappingToScale(major(7).get(), 0, 0);
    ASSERT_NE(toG, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(*static_cast<int32_t*>(toG->getElementAtIndex(i)), i == 5 ? 1 : 0) << i;
    KTRef<TZToneScale> pentatonic = KTRef<TZToneScale>::retain(TZToneScale::createWithNameAndScaleSteps(KTSTR("Five"), KTSTR("101010010100")));
    // Seven used steps cannot be paired with five, so there is no mapping and the result is null.
    EXPECT_EQ(c->getNoteMappingToScale(pentatonic.get(), 0, 0), nullptr);
    EXPECT_EQ(c->getNoteMappingToScale(nullptr, 0, 0), nullptr);
}

TEST_F(ToneScaleTest, EqualityIgnoresNameAndTinyTuningDifferences)
{
    auto a = make(), b = make();
    b->setScaleName(KTSTR("Other"));
    // 0.005 cents is small enough to count as the same tuning.
    b->setTuningOffset(0.005f);
    EXPECT_TRUE(a->isEqual(b.get()));
    b->setKeyBaseNote(2);
    // The key root is part of full equality but not of the base scale comparison, which still
    // holds.
    EXPECT_FALSE(a->isEqual(b.get()));
    EXPECT_TRUE(a->isEqualBaseScale(b.get()));
    EXPECT_FALSE(a->isEqual(make(7).get()));
}

TEST_F(ToneScaleTest, CopyAndSetScaleToTakeEverythingButIdentity)
{
    auto s = minor(4);
    s->setTuningOffset(-12);
    s->setScaleName(KTSTR("E minor"));
    // The state tells the two ways of copying apart: copy() starts again at 0, while setScaleTo()
    // carries the 2 across.
    s->setDefinitionState(2);
    TZToneScale* copy = static_cast<TZToneScale*>(s->copy());
    EXPECT_TRUE(copy->isEqual(s.get()));
    EXPECT_STREQ(copy->scaleName()->getCString(), "E minor");
    EXPECT_EQ(copy->definitionState(), 0);
    auto target = make();
    target->setScaleTo(s.get());
    EXPECT_TRUE(target->isEqual(s.get()));
    EXPECT_EQ(target->definitionState(), 2);
    auto seven = make(7);
    seven->setScaleTo(s.get());
    // Taking over a scale with another number of steps leaves the target's own count at 7.
    EXPECT_EQ(seven->notesPerOctave(), 7);
}

TEST_F(ToneScaleTest, StepTemplatesFromText)
{
    TZToneScale* s = TZToneScale::createWithNameAndScaleSteps(KTSTR("Blues"), KTSTR("100101110010"));
    EXPECT_EQ(steps(s, false), "100101110010");
    EXPECT_EQ(steps(s, true), "100101110010");
    LogLines log;
    // Four characters do not describe twelve steps. The call still returns a scale, with the
    // default major steps, and logs one line.
    TZToneScale* wrong = TZToneScale::createWithNameAndScaleSteps(KTSTR("Odd"), KTSTR("1010"));
    EXPECT_EQ(steps(wrong, true), "101011010101");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("TZToneScale::createWithNameAndScaleSteps : usedSteps string has incompatible length"), std::string::npos);
}

TEST_F(ToneScaleTest, PrimitivesRecordUndoAndPostOnlyRealChanges)
{
    KTRef<ScaleUndoRoot> root = KTRef<ScaleUndoRoot>::adopt(static_cast<ScaleUndoRoot*>((new ScaleUndoRoot)->_initNewObject()));
    auto s = make();
    s->setSuperobject(root.get());
    KTRef<NotificationCounter> counter = KTRef<NotificationCounter>::adopt(KTNewObject<NotificationCounter>());
    // Registered for this one scale as sender, so notifications from other scales are not counted.
    for (const char* name : {"ToneScaleTuningDidChangeNotification", "ToneScaleKeyStepsDidChangeNotification", "ToneScaleNameDidChangeNotification"})
        KTNotificationCenter::getDefaultCenter()->registerObserver(counter.get(), KTString::createWithCString(name), s.get());
    s->setKeyBaseNote(0); // unchanged: an undo step but no notification
    EXPECT_TRUE(root->manager->hasChangesInCurrentStackFrame());
    EXPECT_TRUE(counter->names.empty());
    s->setTuningOffset(20);
    s->setScaleName(KTSTR("Tuned"));
    EXPECT_EQ(counter->names, (std::vector<std::string>{"ToneScaleTuningDidChangeNotification", "ToneScaleNameDidChangeNotification"}));
    // Closes the frame that gathered the changes so far, so the single undo takes back both the
    // tuning and the name.
    root->manager->newUndoFrame();
    root->manager->undo();
    EXPECT_FLOAT_EQ(s->tuningOffset(), 0);
    EXPECT_STREQ(s->scaleName()->getCString(), "Equal Temperament");
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter.get(), nullptr, nullptr);
    // The recorded calls hold the scale and its root: drop them first.
    root->manager->freezeMethodInvocations();
    root->manager->clearStack();
    s->setSuperobject(nullptr);
}

TEST_F(ToneScaleTest, TablePrimitivesAssertTheirIndex)
{
    auto s = make();
    // The index is the second argument. 12 is the first one past the tables and -1 the last one
    // before them; the exception's reason quotes the condition that failed.
    KTException* caught = KTCatchException([&] { s->_setScaleNoteCentAtIndex(5, 12); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("(indx < _notesPerOctave)"), std::string::npos);
    caught = KTCatchException([&] { s->_setKeyUsedNotesAtIndex(true, -1); });
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("(indx >= 0)"), std::string::npos);
}

TEST_F(ToneScaleTest, ArchiveRoundTripKeepsTheScale)
{
    auto s = minor(7);
    s->setTuningOffset(3.5f);
    s->setScaleNote_toCent(4, 390);
    s->setDefinitionState(1);
    TZToneScale* back = archiveRoundTrip(s.get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(s.get()));
    EXPECT_EQ(back->definitionState(), 1);
    // Puts a query to the decoded scale too, not just a comparison of its stored values.
    EXPECT_EQ(back->closestUsedNoteForCent(6700), s->closestUsedNoteForCent(6700));
}

TEST_F(ToneScaleTest, OldArchivesStoredTheRelativeMajorOfAMinorKey)
{
    // Version 1: no definition state, no superobject; the old minor flag set.
    auto relativeMajor = major(0);
    ScriptedCoder* coder = ScriptedCoder::make();
    relativeMajor->encodeWithCoder(coder);
    // The shortening has to come first: the minor flag is then addressed from the new end of the
    // list, where it is the last value but one.
    coder->values.resize(coder->values.size() - 2); // drop state and superobject
    coder->values[coder->values.size() - 2] = true; // old minor flag
    coder->versions["TZToneScale"] = 1;
    TZToneScale* decoded = KTNewObject<TZToneScale>();
    decoded->initWithCoder(coder);
    decoded->awakeAfterUsingCoder(coder);
    // The archive says root C with the minor flag set, meaning the minor key on the same notes.
    // Decoding moves the root to 9, A, and the steps keep their pitches.
    EXPECT_EQ(decoded->keyBaseNote(), 9);
    EXPECT_TRUE(decoded->isThirdMinor());
    // A version 1 archive carries no state, so it reads as 0.
    EXPECT_EQ(decoded->definitionState(), 0);
    decoded->release();
    coder->release();
}

TEST_F(ToneScaleTest, ArchiveWhoseStepCountDisagreesWithItsTablesIsRefused)
{
    auto s = make();
    ScriptedCoder* coder = ScriptedCoder::make();
    s->encodeWithCoder(coder);
    // Only the count is changed; the tables in the archive still hold twelve entries, so the two
    // disagree.
    coder->values[5] = int32_t(64); // the step count
    TZToneScale* decoded = KTNewObject<TZToneScale>();
    decoded->initWithCoder(coder);
    decoded->awakeAfterUsingCoder(coder);
    // The refusal is reported through the coder, while the object itself stays a twelve-step scale
    // that can be queried and released.
    EXPECT_FALSE(coder->cancelReason.empty());
    EXPECT_EQ(decoded->notesPerOctave(), 12); // usable, never read out of bounds
    decoded->release();
    coder->release();
}

} // namespace
