/*
 * These tests check how an arrangement keeps its track list, its mixer channels, its quantize
 * master and its undo history in step. The fixture supplies a fresh arrangement, and addTracks
 * with a list of flags fills it, one track per flag, where true gives the track a note and so
 * makes it count as used. A change then goes through the arrangement, and the test reads back both
 * the list and the mixer, whose channels sit one place higher than their tracks. The undo tests
 * call step() after the change and before undo()->undo(), and compare object identity, not just
 * counts.
 */
#include "ArrangementTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Threads/KTAlertPanel.h"

namespace {

using namespace arrangementtest;

class ArrangementTest : public ArrangementFixture {};

TEST_F(ArrangementTest, AnArrangementWithoutTracksIsEmptyAndSpansOneSecond)
{
    EXPECT_TRUE(arrangement->isEmpty());
    EXPECT_EQ(arrangement->getNumberOfUsedTracks(), 0);
    EXPECT_EQ(arrangement->getArrangementSoundStart(), 0);
    // Without notes the end is 1.0 while the start is 0, so the span of an empty arrangement has a
    // length.
    EXPECT_EQ(arrangement->getArrangementSoundEnd(), 1.0);
    EXPECT_EQ(arrangement->getTrackAtIndex(0), nullptr);
    // An index outside the list, negative ones included, gives null, so callers can probe without
    // checking the count first.
    EXPECT_EQ(arrangement->getTrackAtIndex(-1), nullptr);
    KTList* parts = arrangement->getSubobjects();
    ASSERT_EQ(parts->getCount(), 2);
    EXPECT_EQ(parts->getObjectAtIndex(0), arrangement->getTimeTrack());
    EXPECT_EQ(parts->getObjectAtIndex(1), arrangement->getToneScale());
    EXPECT_EQ(arrangement->getToneScale()->notesPerOctave(), 12);
    EXPECT_EQ(arrangement->getToneScale()->getSuperobject(), arrangement.get());
    EXPECT_EQ(arrangement->getTimeTrack()->getSuperobject(), arrangement.get());
}

TEST_F(ArrangementTest, SoundStartAndEndComeFromTheMelodies)
{
    addTracks({false, false});
    addNote(track(0), -2, -1);
    addNote(track(1), 3, 5);
    // The flag draws beat zero into the search: with true, notes from -2 give -2, but notes that
    // begin at 3 give 0. With false the same notes give 3.
    EXPECT_EQ(arrangement->getArrangementSoundStart(true), -2);
    EXPECT_EQ(arrangement->getArrangementSoundEnd(), 5);
    // Emptying the melody leaves the track in the list. It merely stops counting as used, which is
    // why it is the first empty track afterwards.
    track(0)->getMelody()->deleteAllNotes();
    EXPECT_EQ(arrangement->getArrangementSoundStart(false), 3);
    EXPECT_EQ(arrangement->getArrangementSoundStart(true), 0);
    EXPECT_EQ(arrangement->getNumberOfUsedTracks(), 1);
    EXPECT_EQ(arrangement->getFirstEmptyTrack(), track(0));
}

TEST_F(ArrangementTest, AddedTracksAreNamedByCountAndJoinTheMixerInOrder)
{
    QVTrack* first = arrangement->addTrack();
    QVTrack* second = arrangement->addTrack();
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"Track 1", "Track 2"}));
    EXPECT_TRUE(second->getMelody()->melodyNameIsInitial());
    EXPECT_EQ(first->getArrangement(), arrangement.get());
    EXPECT_EQ(second->getMelody()->getTrack(), second);
    EXPECT_EQ(second->getMelody()->getArrangement(), arrangement.get());
    EXPECT_EQ(second->getMelody()->getTrackIndex(), 1);
    KTAudioMixer* mixer = arrangement->getMixer();
    EXPECT_EQ(mixer->getSuperobject(), arrangement.get());
    // Two tracks make three channels, because the time track's invisible click channel holds index
    // 0. Track i is therefore found at channel i + 1, an offset the later tests build on.
    ASSERT_EQ(mixer->getTrackCount(), 3);
    EXPECT_EQ(mixer->getTrackAtIndex(0), arrangement->getTimeTrack()->getMixerTrack()) << "the click comes first";
    EXPECT_TRUE(mixer->getTrackAtIndex(0)->isInvisible());
    EXPECT_EQ(mixer->getTrackAtIndex(1), first->getMixerTrack());
    EXPECT_EQ(mixer->getTrackAtIndex(2), second->getMixerTrack());
    EXPECT_EQ(mixer->getAuxCount(), 1);
    EXPECT_EQ(arrangement->getTrackForMixerTrack(second->getMixerTrack()), second);
    EXPECT_EQ(arrangement->getTrackForMixerTrack(nullptr), nullptr);
    EXPECT_STREQ(second->getMixerTrack()->getTitle()->getCString(), "Track 2");
}

TEST_F(ArrangementTest, InsertTrackGoesAfterTheLastUsedTrack)
{
    // Each case gives the used flags of the existing tracks and the index where the new one must
    // land. In {true, false, true, false} the last used track is at 2, so the new one goes to 3:
    // the gap at 1 is not filled and the trailing empty track moves to 4. Without a used track the
    // index is 0.
    struct Case {
        std::vector<bool> used;
        int index;
    } cases[] = {{{true, false, true, false}, 3}, {{false, false}, 0}, {{true, true}, 2}, {{}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case needs an arrangement without tracks from the case before. The old tracks are
        // disposed of before the reference is replaced, and the new object gets its own undo
        // manager before tracks are added.
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        addTracks(c.used);
        KTRef<QVTrack> fresh = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        fresh->createEmptyMelody();
        arrangement->insertTrack(fresh.get());
        EXPECT_EQ(arrangement->getTracks()->getIndexOfObjectIdenticalTo(fresh.get()), c.index);
        EXPECT_EQ(arrangement->getMixer()->getIndexOfTrack(fresh->getMixerTrack()), c.index + 1);
    }
}

// The alert runner is set as a plain function pointer, which cannot capture anything, so the count
// lives outside the test and is set to zero before use.
int alertCount = 0;
int countAlert(const KTString*, const KTString* text, const KTString*, const KTString*, const KTString*, int)
{
    ++alertCount;
    // The text names the 16 tracks that will really be inserted, not the 40 asked for.
    EXPECT_STREQ(const_cast<KTString*>(text)->getCString(), "16 Tracks will be inserted.");
    return 0;
}

TEST_F(ArrangementTest, AddTracksPlacesAndNamesByPosition)
{
    addTracks({true, true, true, true, true});
    // The second argument chooses the place: 1 puts the tracks at the front here, 3 at the end,
    // and 2 behind the reference track. Appended tracks take their number from their position, so
    // after 5 + 3 tracks the next are 9 and 10. Tracks placed elsewhere count from "New Track 1".
    arrangement->addTracks(nullptr, 1, 3);
    EXPECT_EQ(trackNames(), (std::vector<std::string>{"New Track 1", "New Track 2", "New Track 3", "Track 1", "Track 2", "Track 3",
                                "Track 4", "Track 5"}));
    arrangement->addTracks(nullptr, 3, 2);
    EXPECT_EQ(trackNames()[8], "Track 9");
    EXPECT_EQ(trackNames()[9], "Track 10");

    alertCount = 0;
    KTSetAlertPanelRunner(&countAlert);
    QVTrack* reference = track(4);
    // One call inserts 16 tracks at most, so 10 + 16 = 26. The reference stays at index 4, the new
    // tracks fill 5 to 20, and with the click the mixer holds 27 channels.
    arrangement->addTracks(reference, 2, 40);
    // The runner is a global setting and is taken back at once, so that no later test runs into
    // this counter.
    KTSetAlertPanelRunner(nullptr);
    EXPECT_EQ(alertCount, 1);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 26);
    EXPECT_EQ(track(4), reference);
    EXPECT_STREQ(track(5)->getTrackName()->getCString(), "New Track 1");
    EXPECT_STREQ(track(20)->getTrackName()->getCString(), "New Track 16");
    EXPECT_EQ(arrangement->getMixer()->getTrackCount(), 27);
    EXPECT_EQ(arrangement->getMixer()->getTrackAtIndex(21), track(20)->getMixerTrack());
    arrangement->addTracks(nullptr, 2, 0);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 26);
}

TEST_F(ArrangementTest, RemovingTheOnlyTrackKeepsIt)
{
    addTracks({true});
    // A removal that would leave the list empty is ignored: the count stays at 1.
    arrangement->removeTrack(track(0));
    EXPECT_EQ(arrangement->getTracks()->getCount(), 1);
}

TEST_F(ArrangementTest, UndoingARemovalRestoresTrackPlaceNotesMixerChannelAndQuantizeMaster)
{
    addTracks({true, true, true});
    // The test keeps its own reference, so the identity checks after the removal hold whatever
    // else still refers to the track.
    KTRef<QVTrack> removed = KTRef<QVTrack>::retain(track(1));
    KTAudioMixerTrack* channel = removed->getMixerTrack();
    // Removing the quantize master has to clear the arrangement's pointer to it, or it would name
    // a track outside the list. Undo sets it again, and redo clears it once more.
    arrangement->setQuantizeMasterTrack(removed.get());
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementDidChangeNotification"});
    arrangement->removeTrack(removed.get());
    step();
    EXPECT_EQ(arrangement->getTracks()->getCount(), 2);
    EXPECT_EQ(arrangement->getQuantizeMasterTrack(), nullptr);
    EXPECT_EQ(removed->getArrangement(), nullptr);
    EXPECT_EQ(arrangement->getMixer()->getTrackCount(), 3);
    EXPECT_EQ(recorder->count("ArrangementDidChangeNotification"), 1);

    undo()->undo();
    EXPECT_EQ(track(1), removed.get());
    EXPECT_EQ(removed->getArrangement(), arrangement.get());
    EXPECT_EQ(arrangement->getQuantizeMasterTrack(), removed.get());
    EXPECT_EQ(removed->getMelody()->melodyNotes()->getCount(), 1) << "the removed track keeps its notes";
    // The same channel object returns to its old place: track 1 plus the click gives index 2.
    EXPECT_EQ(arrangement->getMixer()->getIndexOfTrack(channel), 2);

    undo()->redo();
    EXPECT_EQ(arrangement->getTracks()->getCount(), 2);
    EXPECT_EQ(arrangement->getQuantizeMasterTrack(), nullptr);
}

TEST_F(ArrangementTest, UndoOfASilentResortNotifies)
{
    addTracks({true, true, true});
    QVTrack* moved = track(0);
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementDidChangeNotification"});
    // The index is the final place: with three tracks, moving track 0 to 2 makes it the last. The
    // mixer channel moves along, to 3. This direct call posts no notification, but its undo posts
    // one, since observers must learn of a change they did not start.
    arrangement->resortTrackToIndex(moved, 2);
    step();
    EXPECT_EQ(track(2), moved);
    EXPECT_EQ(arrangement->getMixer()->getTrackAtIndex(3), moved->getMixerTrack());
    EXPECT_EQ(recorder->count("ArrangementDidChangeNotification"), 0);
    undo()->undo();
    EXPECT_EQ(track(0), moved);
    EXPECT_EQ(recorder->count("ArrangementDidChangeNotification"), 1);
    // A track that is not in the list cannot be resorted: the call leaves the list as it was and
    // does not add the stranger.
    KTRef<QVTrack> stranger = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    arrangement->resortTrackToIndex(stranger.get(), 0);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 3);
}

TEST_F(ArrangementTest, SetTracksIsUndoneWholeAndReattachesTheTracks)
{
    addTracks({true, false});
    KTRef<QVTrack> a = KTRef<QVTrack>::retain(track(0));
    KTRef<QVTrack> b = KTRef<QVTrack>::retain(track(1));
    // The new list keeps b and drops a, which thereby loses its arrangement. A single undo must
    // bring back the list and also the link from a to its arrangement.
    arrangement->_setTracks(KTList::createWithObjects(b.get(), nullptr));
    step();
    EXPECT_EQ(a->getArrangement(), nullptr);
    EXPECT_EQ(arrangement->getTracks()->getCount(), 1);
    undo()->undo();
    ASSERT_EQ(arrangement->getTracks()->getCount(), 2);
    EXPECT_EQ(track(0), a.get());
    EXPECT_EQ(a->getArrangement(), arrangement.get());
}

TEST_F(ArrangementTest, RemovedInstrumentChannelsAreForgottenByTheMelodies)
{
    addTracks({true, true, true});
    KTAudioMixer* mixer = arrangement->getMixer();
    KTRef<KTAudioMixerTrack> kept = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    KTRef<KTAudioMixerTrack> gone = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    kept->initWithType(KTAudioMixerInstrumentTrack);
    gone->initWithType(KTAudioMixerInstrumentTrack);
    mixer->addTrack(kept.get());
    mixer->addTrack(gone.get());
    track(0)->getMelody()->setMidiSendInstrumentTrack(kept.get());
    track(1)->getMelody()->setMidiSendInstrumentTrack(gone.get());
    // Only the melody that sends to the removed channel loses its target. The one sending to the
    // kept channel shows that the others are left alone.
    mixer->removeTrack(gone.get());
    EXPECT_EQ(track(0)->getMelody()->getMidiSendInstrumentTrack(), kept.get());
    EXPECT_EQ(track(1)->getMelody()->getMidiSendInstrumentTrack(), nullptr);
}

TEST_F(ArrangementTest, UserInfoAndPlainFlags)
{
    KTDictionary* info = arrangement->getUserInfo();
    ASSERT_NE(info, nullptr);
    // Setting the dictionary it already holds is the delicate case: a setter that released the old
    // value before taking the new one could destroy it.
    arrangement->setUserInfo(info);
    EXPECT_EQ(arrangement->getUserInfo(), info);
    EXPECT_TRUE(arrangement->shouldAdaptLocatorsBarRelated());
    EXPECT_FALSE(arrangement->importedSoundsShouldAdaptTempo());
    EXPECT_FALSE(arrangement->isSoundRangeLocked());
    // 0.03 has no exact binary form, so the comparison uses the float literal and allows for
    // rounding.
    EXPECT_FLOAT_EQ(arrangement->getPlayInfo()->portamentoTime, 0.03f);
    EXPECT_FLOAT_EQ(arrangement->getPlayInfo()->testParameters[19], 1.0f);
}

} // namespace
