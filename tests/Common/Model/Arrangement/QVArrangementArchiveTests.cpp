/*
 * Writes arrangements out, reads them back and checks what survives, what is rebuilt and what is
 * refused. Three routes lead into the reader: archiveRoundTrip copies a live arrangement,
 * decodeVersion scripts the value sequence of an old layout by hand, and the last tests go through
 * files on disk. Arrangements that are read successfully go to keep(), which holds them until
 * TearDown disposes their tracks. The path settings are static and so shared between tests, which
 * is why they are cleared after each one.
 */
#include "ArrangementTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

using namespace arrangementtest;

class ArchiveTest : public ArrangementFixture {
protected:
    void TearDown() override
    {
        // The copies' tracks are disposed before their references go, the order the base fixture
        // also uses for its own arrangement. The base TearDown comes last, so this happens while
        // the model set-up still stands.
        for (auto& other : others)
            other->disposeTracks();
        others.clear();
        QVArrangement::setStoredArrangementPosixPath(nullptr);
        QVArrangement::setCurrentArrangementPosixPath(nullptr);
        std::filesystem::remove_all(folder());
        ArrangementFixture::TearDown();
    }
    // Takes a reference of its own and hands the same pointer back, so it can wrap a reading call
    // directly. Null passes through unrecorded, which leaves it to the caller's ASSERT_NE to
    // report a failed read.
    QVArrangement* keep(QVArrangement* arrangement)
    {
        if (arrangement)
            others.push_back(KTRef<QVArrangement>::retain(arrangement));
        return arrangement;
    }
    // One folder per process: shards and other runs of the suite work beside each other.
    static std::string folder() { return ::testing::TempDir() + "zephra-arrangement-archive-" + std::to_string(getpid()); }
    // Makes the folder but not the file, so a name that nobody writes to stands for a missing
    // file.
    static KTFilePath* pathNamed(const char* name)
    {
        std::filesystem::create_directories(folder());
        return KTFilePathForSystemPath((folder() + "/" + name).c_str());
    }
    // An old archive as the given version wrote it, read into a new arrangement.
    QVArrangement* decodeVersion(int version, bool withRangeStart, double tempo = 1.5)
    {
        // The coder holds a plain sequence of values, and the reader has to take them in the order
        // and type in which they are put in here. Each version test below therefore mirrors one
        // change of layout; a value too many or too few shifts everything after it.
        ScriptedCoder* coder = ScriptedCoder::make();
        coder->versions["QVArrangement"] = version;
        KTRef<KTList> tracks = KTRef<KTList>::adopt(KTNewObject<KTList>());
        KTRef<QVTrack> t = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        t->createEmptyMelody();
        tracks->addObject(t.get());
        KTRef<TZToneScale> scale = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>());
        scale->initForNoteCount(12);
        KTRef<QVTimeTrack> map = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        if (version >= 9)
            coder->encodeObject(KTSTR("/old/place/song.hrmv"));
        coder->encodeObject(tracks.get());
        coder->encodeObject(scale.get());
        coder->encodeObject(map.get());
        // From version 7 on the tempo is a double; before that it is a float, and up to version 5
        // one more float follows it. That one is 99 so that a reader which fails to skip it shows
        // up at once: the pitch would come out as 99 instead of 1.25.
        if (version >= 7) {
            coder->encodeDouble(tempo);
        } else {
            coder->encodeFloat(float(tempo));
            if (version <= 5)
                coder->encodeFloat(99);
        }
        coder->encodeFloat(1.25f);
        coder->encodeFloat(0.75f);
        if (version >= 8)
            coder->encodeFloat(0.1f);
        // Current position, range start, range end: 3, 2 and 6. Without a range start only 3 and 6
        // are written, and the reader is expected to begin the range at the current position, 3.
        // The width changes with version 7, as for the tempo.
        if (version >= 7) {
            coder->encodeDouble(3.0);
            if (withRangeStart)
                coder->encodeDouble(2.0);
            coder->encodeDouble(6.0);
        } else {
            coder->encodeFloat(3.0f);
            if (withRangeStart)
                coder->encodeFloat(2.0f);
            coder->encodeFloat(6.0f);
        }
        coder->encodeBool(false);
        // The objects added by versions 4 and 5 are written as null, so the reader has to come up
        // with a user dictionary and a mixer itself, just as for older files that lack the values
        // altogether.
        if (version >= 4)
            coder->encodeObject(nullptr);
        if (version >= 5)
            coder->encodeObject(nullptr);
        // The very track that is in the list above, so the decoded quantize master has to be the
        // track at index 0 and not a second one.
        if (version >= 10)
            coder->encodeObject(t.get());
        // The temporary reference ends with this statement. By then keep() has taken its own, so
        // the raw pointer stays valid until TearDown.
        QVArrangement* decoded = keep(KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>()).get());
        decoded->initWithCoder(coder);
        decoded->awakeAfterUsingCoder(coder);
        // Comparing only the fields would miss values left over at the end of the script; this
        // catches a layout that reads too little.
        EXPECT_EQ(coder->position, coder->values.size()) << "every value read";
        EXPECT_EQ(coder->cancelReason, "");
        coder->release();
        return decoded;
    }
    std::vector<KTRef<QVArrangement>> others;
};

TEST_F(ArchiveTest, TheCurrentVersionReadsBackWhatItWrote)
{
    addTracks({true, false, true});
    arrangement->setQuantizeMasterTrack(track(2));
    // These numbers differ from one another, so two swapped fields would be noticed. 1.5, 1.25 and
    // 0.75 are exact in binary, and 0.2f is compared as the same float, so plain equality works
    // below.
    arrangement->setArrangementPlayTempo(1.5);
    arrangement->setArrangementPitch(1.25f);
    arrangement->setArrangementFormant(0.75f);
    arrangement->setArrangementPortamentoTime(0.2f);
    arrangement->setArrangementCurrentPos(3);
    arrangement->setArrangementPlayRange(2, 6, false);
    arrangement->setArrangementLoopMode(false);
    arrangement->setSoundStartAndEndTime(1, 9);
    arrangement->setTestParameter(4, 7);
    arrangement->getUserInfo()->setObjectForKey(KTNumber::createWithIntValue(5), KTSTR("key"));
    arrangement->getTimeTrack()->setTempo(arrangement->getTimeTrack()->getFirstTimeDefinition(), 90, true);
    track(1)->setTrackName(KTSTR("Bass"));
    // What is the current path while writing comes back as the stored path after reading, which
    // the last line of this test checks.
    QVArrangement::setCurrentArrangementPosixPath(KTSTR("/songs/song.hrmv"));

    QVArrangement* copy = keep(archiveRoundTrip(arrangement.get()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getTracks()->getCount(), 3);
    EXPECT_STREQ(copy->getTrackAtIndex(1)->getTrackName()->getCString(), "Bass");
    EXPECT_EQ(copy->getTrackAtIndex(0)->getMelody()->melodyNotes()->getCount(), 1);
    EXPECT_EQ(copy->getTrackAtIndex(2)->getArrangement(), copy);
    // Compared with the copy's own track: a reference inside the archive must resolve to the
    // object read with it, not to the original or a duplicate.
    EXPECT_EQ(copy->getQuantizeMasterTrack(), copy->getTrackAtIndex(2));
    EXPECT_EQ(copy->getArrangementPlayTempo(), 1.5);
    EXPECT_EQ(copy->getArrangementPitch(), 1.25f);
    EXPECT_EQ(copy->getArrangementFormant(), 0.75f);
    EXPECT_EQ(copy->getArrangementPortamentoTime(), 0.2f);
    EXPECT_EQ(copy->getArrangementCurrentPos(), 3);
    EXPECT_EQ(copy->getArrangementPlayRangeStartPos(), 2);
    EXPECT_EQ(copy->getArrangementPlayRangeEndPos(), 6);
    // At 90 per minute a quarter lasts 2/3 s, so 2 s are 3 quarters of 3072 quanta, 9216 in all. A
    // map still at 120 would give 4 quarters, 12288.
    EXPECT_EQ(copy->getArrangementPlayRangeStartQuanta(), 2 * 4608) << "quanta from the decoded map (90 per minute)";
    EXPECT_FALSE(copy->getArrangementLoopMode());
    EXPECT_EQ(copy->getSoundStartTime(), 0) << "the sound range is not archived";
    EXPECT_EQ(copy->getSoundEndTime(), 0);
    // Set as 7 but expected as 1.0, so the parameter does not keep the number passed in.
    EXPECT_EQ(copy->getPlayInfo()->testParameters[4], 1.0f);
    EXPECT_EQ(copy->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 90);
    EXPECT_EQ(copy->getTimeTrack()->getSuperobject(), copy);
    EXPECT_EQ(copy->getToneScale()->getSuperobject(), copy);
    ASSERT_NE(copy->getMixer(), nullptr);
    EXPECT_EQ(copy->getMixer()->getSuperobject(), copy);
    // The time map's click comes first, then the three tracks, so track i sits at mixer index i +
    // 1.
    EXPECT_EQ(copy->getMixer()->getTrackCount(), 4);
    EXPECT_EQ(copy->getMixer()->getTrackAtIndex(0), copy->getTimeTrack()->getMixerTrack());
    EXPECT_EQ(copy->getMixer()->getTrackAtIndex(2), copy->getTrackAtIndex(1)->getMixerTrack());
    // The mixer track has to draw its sound from the processor of the copy's track, or the copy
    // would play nothing of its own.
    EXPECT_EQ(copy->getMixer()->getTrackAtIndex(2)->getPreviousProcessor(), static_cast<KTAudioProcessor*>(copy->getTrackAtIndex(1)->getProcessor()));
    KTNumber* value = static_cast<KTNumber*>(copy->getUserInfo()->getObjectForKey(KTSTR("key")));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getIntValue(), 5);
    EXPECT_STREQ(QVArrangement::getStoredArrangementPosixPath()->getCString(), "/songs/song.hrmv");
}

// A play range read from a file may begin ages before the map: its quanta
// stop at the first one there is. Moved by its own length in quanta, the
// range keeps the locator it moves onto and stops at the last (or first)
// quanta, instead of wrapping round to the other end of the song.
TEST_F(ArchiveTest, ARangeFromLongBeforeTheMapMovesToTheLimitsOfTheQuanta)
{
    // At 120 BPM a second is 6144 quanta, so an int reaches back only about 349,525 s. The start
    // lies far beyond that and stops at the smallest int, while the end at 1 s is exactly 6144.
    arrangement->setArrangementPlayRange(-1e15, 1, false);
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        // Moving changes the range, so each direction starts from a fresh copy.
        QVArrangement* copy = keep(archiveRoundTrip(arrangement.get()));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->getArrangementPlayRangeStartQuanta(), std::numeric_limits<int>::min());
        ASSERT_EQ(copy->getArrangementPlayRangeEndQuanta(), 6144);
        copy->moveArrangementPlayRange(direction, true);
        QVTimeTrack* map = copy->getTimeTrack();
        if (direction > 0) {
            // The old end becomes the new start, at 1 s. The length, 6144 + 2147483648 quanta, is
            // already larger than an int can hold, so the new end stops at the largest one.
            EXPECT_EQ(copy->getArrangementPlayRangeStartPos(), 1);
            EXPECT_EQ(copy->getArrangementPlayRangeEndPos(), map->getTimeForQuanta(std::numeric_limits<int>::max()));
            EXPECT_GT(copy->getArrangementPlayRangeEndPos(), 1) << "the end lies after the start";
        } else {
            EXPECT_EQ(copy->getArrangementPlayRangeStartPos(), map->getTimeForQuanta(std::numeric_limits<int>::min()));
            EXPECT_EQ(copy->getArrangementPlayRangeEndPos(), -1e15);
        }
    }
}

// A melody sends its MIDI to an instrument track of the mixer; a file that
// names anything else there (the melody itself, which would then hold itself
// for ever, or one of its notes) reads as sending to none.
TEST_F(ArchiveTest, OnlyAnInstrumentTrackOfTheMixerIsReadAsAMelodysMidiTarget)
{
    addTracks({true});
    QVMelody* melody = track(0)->getMelody();
    KTRef<KTAudioMixerTrack> instrument = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    instrument->initWithType(KTAudioMixerInstrumentTrack);
    // The instrument has to be in the mixer before writing; only then does the copy's mixer have a
    // counterpart that the melody's target can be compared with.
    arrangement->getMixer()->addTrack(instrument.get());
    struct Case {
        const char* what;
        KTObject* target;
        bool kept;
    } cases[] = {
        {"an instrument track", instrument.get(), true},
        {"the melody itself", melody, false},
        {"one of its notes", melody->noteAt(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        melody->setMidiSendInstrumentTrack(c.target);
        QVArrangement* copy = keep(archiveRoundTrip(arrangement.get()));
        // Reset before the first assertion, because a failing ASSERT leaves the test at once and
        // the melody would stay its own target.
        melody->setMidiSendInstrumentTrack(nullptr);
        ASSERT_NE(copy, nullptr);
        KTObject* target = copy->getTrackAtIndex(0)->getMelody()->getMidiSendInstrumentTrack();
        if (c.kept) {
            ASSERT_EQ(copy->getMixer()->getInstrumentTrackCount(), 1);
            EXPECT_EQ(target, copy->getMixer()->getInstrumentTracks()->getObjectAtIndex(0));
        } else {
            EXPECT_EQ(target, nullptr);
        }
    }
}

// A damaged archive may name one list in two places: as a mixer track's
// equalizers and as the time map's markers (the equalizer the mixer then gives
// the track turned up among the markers, where the map took it for a marker),
// or as both the inserts and the equalizers of one track. Every reader keeps
// lists of its own, so each slot the mixer adds lands only where it belongs.
TEST_F(ArchiveTest, AListTheArchiveNamesTwiceChangesOnlyWhereItIsUsed)
{
    KTRef<KTAudioMixerTrack> written = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    written->initWithType(KTAudioMixerAudioTrack);
    for (bool sharedWithTheMarkers : {true, false}) {
        SCOPED_TRACE(sharedWithTheMarkers ? "equalizers and markers" : "inserts and equalizers");
        KTRef<KTList> shared = KTRef<KTList>::adopt(KTNewObject<KTList>());
        ScriptedCoder* trackCoder = ScriptedCoder::make();
        // The track writes itself into the script first, and the loop then swaps single entries.
        // That way the damaged archive differs from a regular one in nothing but the list it names
        // twice.
        written->encodeWithCoder(trackCoder);
        for (auto& value : trackCoder->values) {
            KTObject** object = std::get_if<KTObject*>(&value);
            if (!object || !*object)
                continue;
            // The script holds a reference to each object, so the old list is released and the
            // shared one retained in its place. With the markers only the equalizers are swapped
            // here, and the map's script names the list a second time; otherwise both lists of the
            // track become the same one.
            if (*object == written->getEqualizers() || (!sharedWithTheMarkers && *object == written->getInserts())) {
                (*object)->release();
                *object = shared.get()->retain();
            }
        }
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        track->initWithCoder(trackCoder);

        KTRef<QVBarTimeDefinition> section = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
        section->initWith(4, 4, 120, 0);
        ScriptedCoder* mapCoder = ScriptedCoder::make();
        // The map's values in order: a null object, the list of sections, an int, the mixer track
        // and the markers. One 4/4 section at 120 gives it a first definition to check afterwards.
        mapCoder->versions["QVTimeTrack"] = 7;
        mapCoder->encodeObject(nullptr);
        mapCoder->encodeObject(KTList::createWithObjects(section.get(), nullptr));
        mapCoder->encodeInt(0);
        mapCoder->encodeObject(track.get());
        mapCoder->encodeObject(sharedWithTheMarkers ? shared.get() : KTList::createWithObjects(nullptr));
        KTRef<QVTimeTrack> map = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
        map->initWithCoder(mapCoder);
        track->awakeAfterUsingCoder(trackCoder);
        map->awakeAfterUsingCoder(mapCoder);
        EXPECT_EQ(trackCoder->cancelReason, "");
        EXPECT_EQ(mapCoder->cancelReason, "");
        trackCoder->release();
        mapCoder->release();

        KTAudioMixer* mixer = arrangement->getMixer();
        ASSERT_TRUE(mixer->addTrack(track.get()));
        // Adding slots is what brings a shared list to light: the new equalizer would also turn up
        // among the markers or the inserts.
        mixer->addNewInsert();
        mixer->addNewEqualizer();
        EXPECT_EQ(map->getTimeMarkers()->getCount(), 0);
        EXPECT_EQ(map->getFirstTimeDefinition(), section.get());
        // Compared with the mixer's counts and not with fixed numbers, since both passes use the
        // same mixer.
        ASSERT_EQ(track->getInserts()->getCount(), mixer->getInsertCount());
        ASSERT_EQ(track->getEqualizers()->getCount(), mixer->getEqualizerCount());
        for (int i = 0; i < mixer->getInsertCount(); ++i)
            EXPECT_FALSE(KTCast<KTAudioMixerEqualizer>(track->getInserts()->getObjectAtIndex(i))) << "insert " << i;
        for (int i = 0; i < mixer->getEqualizerCount(); ++i)
            EXPECT_TRUE(KTCast<KTAudioMixerEqualizer>(track->getEqualizers()->getObjectAtIndex(i))) << "equalizer " << i;
        // The mixer belongs to the fixture and outlives this pass, so the track is taken out
        // before the next one adds its own.
        mixer->removeTrack(track.get());
    }
}

TEST_F(ArchiveTest, TheClickOfTheArrangementsTimeMapReadsItsPlayInformation)
{
    QVTimeTrack* map = arrangement->getTimeTrack();
    // Compares addresses, not contents: the click must read the arrangement's own record to see
    // later changes to it.
    EXPECT_EQ(map->getProcessor()->getPlayInfo(), arrangement->getPlayInfo());

    // Read from an archive: the map is made before its arrangement wakes.
    QVArrangement* copy = keep(archiveRoundTrip(arrangement.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTimeTrack()->getProcessor()->getPlayInfo(), copy->getPlayInfo());

    // A map that no arrangement holds reads no record.
    KTRef<QVTimeTrack> kept = KTRef<QVTimeTrack>::retain(map);
    // The extra reference in kept makes sure the map outlives being detached. It is attached again
    // below, so the arrangement is whole when TearDown gets to it.
    map->_setArrangement(nullptr);
    EXPECT_EQ(map->getProcessor()->getPlayInfo(), nullptr);
    map->_setArrangement(arrangement.get());
    EXPECT_EQ(map->getProcessor()->getPlayInfo(), arrangement->getPlayInfo());
    KTRef<QVTimeTrack> alone = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    EXPECT_EQ(alone->getProcessor()->getPlayInfo(), nullptr);
}

TEST_F(ArchiveTest, OlderVersionsAreReadWithTheirLayouts)
{
    // Expected results by version. Version 1 has no range start and takes 3.0, the current
    // position; a portamento time is stored from version 8 on, so earlier ones get 0.03; the path
    // comes with version 9.
    struct Case {
        int version;
        bool withRangeStart;
        double rangeStart;
        float portamento;
        bool storesPath;
    } cases[] = {
        {1, false, 3.0, 0.03f, false},
        {2, true, 2.0, 0.03f, false},
        {3, true, 2.0, 0.03f, false},
        {5, true, 2.0, 0.03f, false},
        {6, true, 2.0, 0.03f, false},
        {7, true, 2.0, 0.03f, false},
        {8, true, 2.0, 0.1f, false},
        {9, true, 2.0, 0.1f, true},
        {10, true, 2.0, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The stored path is static: left alone, the one read for version 9 would satisfy the
        // check for version 10 even if that read set nothing.
        QVArrangement::setStoredArrangementPosixPath(nullptr);
        QVArrangement* decoded = decodeVersion(c.version, c.withRangeStart);
        EXPECT_EQ(decoded->getArrangementPlayTempo(), 1.5);
        EXPECT_EQ(decoded->getArrangementPitch(), 1.25f);
        EXPECT_EQ(decoded->getArrangementFormant(), 0.75f);
        EXPECT_FLOAT_EQ(decoded->getArrangementPortamentoTime(), c.portamento);
        EXPECT_EQ(decoded->getArrangementCurrentPos(), 3.0);
        EXPECT_EQ(decoded->getArrangementPlayRangeStartPos(), c.rangeStart);
        EXPECT_EQ(decoded->getArrangementPlayRangeEndPos(), 6.0);
        EXPECT_FALSE(decoded->getArrangementLoopMode());
        EXPECT_NE(decoded->getUserInfo(), nullptr) << "an empty dictionary takes the missing one's place";
        EXPECT_EQ(decoded->getQuantizeMasterTrack(), c.version >= 10 ? decoded->getTrackAtIndex(0) : nullptr);
        EXPECT_EQ(QVArrangement::getStoredArrangementPosixPath() != nullptr, c.storesPath);
        EXPECT_EQ(decoded->getTrackAtIndex(0)->getArrangement(), decoded);
        EXPECT_EQ(decoded->getTimeTrack()->getSuperobject(), decoded);
        ASSERT_NE(decoded->getMixer(), nullptr) << "made on first use";
        // One for the time map and one for the single track.
        EXPECT_EQ(decoded->getMixer()->getTrackCount(), 2);
    }
}

TEST_F(ArchiveTest, DecodedFactorsAreClamped)
{
    // The zero goes into the script directly, past the arrangement's setter, so the limit has to
    // apply on reading.
    QVArrangement* decoded = decodeVersion(10, true, 0.0);
    EXPECT_EQ(decoded->getArrangementPlayTempo(), QVArrangement::kMinimumPlayTempo);
}

TEST_F(ArchiveTest, ADamagedArchiveIsRefused)
{
    ScriptedCoder* coder = ScriptedCoder::make();
    // The null stands where the path belongs, and the string where the list of tracks is expected.
    // Nothing follows, so the reader has to give up there.
    coder->versions["QVArrangement"] = 10;
    coder->encodeObject(nullptr);
    coder->encodeObject(KTSTR("not a list"));
    KTRef<QVArrangement> decoded = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    decoded->initWithCoder(coder);
    // Waking is still called after the refusal and has to cope with an arrangement that was only
    // partly read. The refusal itself shows in the coder's cancel reason.
    decoded->awakeAfterUsingCoder(coder);
    EXPECT_NE(coder->cancelReason, "");
    coder->release();
}

TEST_F(ArchiveTest, ReadingADocumentFileGivesAnUndoableArrangementAndRestoresEveryPath)
{
    addTracks({true, true});
    KTFilePath* path = pathNamed("song.hrmv");
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTDictionary* chunks = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
    // The reader looks for the arrangement under this tag; the same object under INFO gives none
    // in the next test.
    chunks->setObjectForKey(arrangement.get(), KTSTR("DATA"));
    ASSERT_TRUE(archiver->writeTaggedObjectsToFile(chunks, path));

    // Both settings are given recognisable values before reading, so the checks below can tell
    // restored from merely reset.
    KTFilePath* mainPath = KTFilePath::createWithPosixPath(KTSTR("/elsewhere/x.wav"));
    QVSourceWave::setCurrentMainFilePath(mainPath);
    QVSourceWavePool::si()->setAutorunsPanels(true);
    QVArrangement* read = keep(QVArrangement::createWithContentsOfFile(path));
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->getUndoManager(), nullptr);
    EXPECT_EQ(read->getTracks()->getCount(), 2);
    EXPECT_EQ(QVArrangement::getCurrentArrangementPosixPath(), nullptr);
    EXPECT_TRUE(QVSourceWavePool::si()->autorunsPanels());
    EXPECT_EQ(QVSourceWave::getCurrentMainFilePath(), mainPath) << "no path state stays behind";
    // TearDown does not clear this path, and the next test expects it to be null.
    QVSourceWave::setCurrentMainFilePath(nullptr);
}

TEST_F(ArchiveTest, UnreadableDocumentFilesGiveNone)
{
    // Three ways to fail: no file at all, a bare archive without the tagged container, and a
    // container that has no DATA entry.
    KTFilePath* missing = pathNamed("missing.hrmv");
    KTFilePath* untagged = pathNamed("untagged.hrmv");
    {
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTData* data = archiver->getDataForRootObject(arrangement.get());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(untagged->getPosixPath()->getCString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(data->getBytes()), data->getLength());
    }
    KTFilePath* withoutData = pathNamed("nodata.hrmv");
    {
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTDictionary* chunks = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
        chunks->setObjectForKey(arrangement.get(), KTSTR("INFO"));
        ASSERT_TRUE(archiver->writeTaggedObjectsToFile(chunks, withoutData));
    }
    // Set once before the loop and checked in each pass, so the pass whose failed read leaves it
    // switched off is the first to report it.
    QVSourceWavePool::si()->setAutorunsPanels(true);
    for (KTFilePath* path : {missing, untagged, withoutData}) {
        SCOPED_TRACE(path->getPosixPath()->getCString());
        EXPECT_EQ(QVArrangement::createWithContentsOfFile(path), nullptr);
        EXPECT_EQ(QVArrangement::getCurrentArrangementPosixPath(), nullptr);
        EXPECT_TRUE(QVSourceWavePool::si()->autorunsPanels());
        EXPECT_EQ(QVSourceWave::getCurrentMainFilePath(), nullptr);
    }
}

} // namespace
