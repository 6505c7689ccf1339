/*
 * Tests a track together with what hangs on it: the chain of play structures its processor reads,
 * the melody, the mixer channel and the MIDI sender. The fixture starts with one empty track and
 * three wave segments that are not yet chained. Tests link the segments' play structures into the
 * track and read the order back as indexes. Several tests check that the track and its processor
 * still agree after a removal, an undo or the disposal of the melody.
 */
#include "ArrangementTestSupport.h"

#include "Common/Model/Arrangement/QVMelodyMidiSender.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"

namespace {

using namespace arrangementtest;

class TrackTest : public ArrangementFixture {
protected:
    void SetUp() override
    {
        ArrangementFixture::SetUp();
        // Needs the arrangement, so the base SetUp has to come first.
        addTracks({false});
        for (auto& s : segments)
            s = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    }
    // The chain as indexes into segments.
    std::vector<int> chain(QVTrack* t)
    {
        std::vector<int> order;
        // The limit of ten entries ends the walk if a faulty link closes these segments into a
        // ring, so the test fails instead of hanging.
        for (QVPlaySegStruct* s = t->getFirstPlaySegment(); s && order.size() < 10; s = s->next)
            for (int i = 0; i < 3; ++i)
                if (segments[i]->playStruct() == s)
                    order.push_back(i);
        return order;
    }
    KTRef<QVWaveSegment> segments[3];
};

// The first structure becomes the head, and later ones go in directly behind it: 0, then 0 1, then
// 0 2 1. The head changes only when it is removed itself.
TEST_F(TrackTest, NewStructuresAreLinkedInAfterTheHead)
{
    QVTrack* t = track(0);
    for (int i = 0; i < 3; ++i)
        t->_addWaveSegmentToPlayChain(segments[i].get());
    EXPECT_EQ(chain(t), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(t->getProcessor()->getFirstPlaySegment(), segments[0]->playStruct());
    // Taking out the head makes segment 2 the first one. The processor keeps its own pointer to
    // the start of the chain and would go on from a removed structure if that were not updated.
    t->_removeWaveSegmentFromPlayChain(segments[0].get());
    EXPECT_EQ(chain(t), (std::vector<int>{2, 1}));
    EXPECT_EQ(t->getProcessor()->getFirstPlaySegment(), segments[2]->playStruct()) << "the processor follows the new head";
    t->_removeWaveSegmentFromPlayChain(segments[1].get());
    EXPECT_EQ(chain(t), (std::vector<int>{2}));
    // Removing a structure that is no longer in the chain changes nothing.
    t->_removeWaveSegmentFromPlayChain(segments[1].get());
    EXPECT_EQ(chain(t), (std::vector<int>{2}));
}

TEST_F(TrackTest, UndoOfAddingAnAlreadyChainedStructureKeepsIt)
{
    QVTrack* t = track(0);
    t->_addWaveSegmentToPlayChain(segments[0].get());
    t->_addWaveSegmentToPlayChain(segments[1].get());
    step();
    t->_addWaveSegmentToPlayChain(segments[2].get());
    // Segment 1 is already chained, so this call leaves the order as it is. It must not record an
    // undo that would remove the segment, since segment 1 belongs to the step before.
    t->_addWaveSegmentToPlayChain(segments[1].get());
    step();
    EXPECT_EQ(chain(t), (std::vector<int>{0, 2, 1}));
    undo()->undo();
    EXPECT_EQ(chain(t), (std::vector<int>{0, 1})) << "the chain held the segment before the step";
    undo()->redo();
    EXPECT_EQ(chain(t), (std::vector<int>{0, 2, 1}));
    // The first undo takes out segment 2 again, the second one segments 0 and 1.
    undo()->undo();
    undo()->undo();
    EXPECT_EQ(chain(t), (std::vector<int>{}));
}

TEST_F(TrackTest, TheProcessorReadsThePlayInformationOfItsArrangement)
{
    // Holds a reference of its own, because the track is used after the arrangement has let go of
    // it.
    KTRef<QVTrack> t = KTRef<QVTrack>::retain(track(0));
    EXPECT_EQ(t->getProcessor()->getPlayInfo(), arrangement->getPlayInfo());
    arrangement->addTrack();
    arrangement->removeTrack(t.get());
    // Outside an arrangement there is no play information to read. Undoing the removal has to
    // connect the processor again, not just put the track back in the list.
    EXPECT_EQ(t->getProcessor()->getPlayInfo(), nullptr);
    step();
    undo()->undo();
    EXPECT_EQ(t->getProcessor()->getPlayInfo(), arrangement->getPlayInfo());
}

TEST_F(TrackTest, DisposingTheMelodyEmptiesTheChain)
{
    QVTrack* t = track(0);
    t->_addWaveSegmentToPlayChain(segments[0].get());
    t->_addWaveSegmentToPlayChain(segments[1].get());
    t->disposeMelody();
    EXPECT_EQ(t->getFirstPlaySegment(), nullptr);
    EXPECT_EQ(t->getProcessor()->getFirstPlaySegment(), nullptr);
    // Segment 0 pointed to segment 1. The link itself has to be cleared too, as the segments live
    // on after the chain is gone.
    EXPECT_EQ(segments[0]->playStruct()->next, nullptr);
}

// The destination is looked up from the melody's settings: an instrument channel wins over a
// ReWire identifier, and with neither usable, or without a melody, the result is null.
TEST_F(TrackTest, MidiGoesToTheInstrumentChannelTheMelodyNames)
{
    QVTrack* t = track(0);
    KTRef<KTAudioMixerTrack> instrument = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    instrument->initWithType(KTAudioMixerInstrumentTrack);
    arrangement->getMixer()->addTrack(instrument.get());
    ASSERT_NE(instrument->getInstrumentMidiInQueue(), nullptr);
    t->getMelody()->setMidiSendInstrumentTrack(instrument.get());
    EXPECT_EQ(QVTrack::getDestinationForMelodySettings(t->getMelody()), static_cast<KTMidiComponent*>(instrument->getInstrumentMidiInQueue()));
    // The instrument channel comes before a ReWire channel; a ReWire channel
    // that no ReWire device offers gives no destination.
    t->getMelody()->setMidiSendReWireIdentifier(KTSTR("Bus 1 Piano Channel 1 - Synth"));
    EXPECT_EQ(QVTrack::getDestinationForMelodySettings(t->getMelody()), static_cast<KTMidiComponent*>(instrument->getInstrumentMidiInQueue()));
    t->getMelody()->setMidiSendInstrumentTrack(nullptr);
    EXPECT_EQ(QVTrack::getDestinationForMelodySettings(t->getMelody()), nullptr);
    // Set again so that the sender has a destination to connect to, which gives the one outgoing
    // connection below.
    t->getMelody()->setMidiSendInstrumentTrack(instrument.get());
    t->connectMidiSender();
    ASSERT_NE(t->getMidiSender(), nullptr);
    EXPECT_EQ(t->getMidiSender()->getMelody(), t->getMelody());
    EXPECT_EQ(t->getMidiSender()->getOutgoingConnectionCount(), 1);
    t->disconnectMidiSender();
    // Disconnecting drops the sender itself, not only its connection.
    EXPECT_EQ(t->getMidiSender(), nullptr);
    EXPECT_EQ(QVTrack::getDestinationForMelodySettings(nullptr), nullptr);
}

TEST_F(TrackTest, RunningStateIsClearedForTheWholeChain)
{
    QVTrack* t = track(0);
    for (int i = 0; i < 3; ++i) {
        t->_addWaveSegmentToPlayChain(segments[i].get());
        // The flags are set by hand since nothing plays here; the reset has to reach each
        // structure in the chain, not just the head.
        segments[i]->playStruct()->started.store(true);
    }
    t->resetRunningState();
    for (auto& s : segments)
        EXPECT_FALSE(s->playStruct()->started.load());
}

// A title set on the mixer channel shows up as the track's name and as the melody's name. The
// channel takes its input from the track's processor.
TEST_F(TrackTest, RenamingTheMixerChannelRenamesTheMelody)
{
    QVTrack* t = track(0);
    KTAudioMixerTrack* channel = t->getMixerTrack();
    channel->setTitle(KTSTR("Track 1"));
    EXPECT_STREQ(t->getTrackName()->getCString(), "Track 1");
    channel->setTitle(KTSTR("Lead"));
    EXPECT_STREQ(t->getMelody()->getMelodyName()->getCString(), "Lead");
    EXPECT_EQ(channel->getPreviousProcessor(), static_cast<KTAudioProcessor*>(t->getProcessor()));
}

TEST_F(TrackTest, ATrackTakesOnlyOneMelody)
{
    QVTrack* t = track(0);
    QVMelody* melody = t->getMelody();
    // Setting the same melody again is accepted. A different one ends the process, which is why
    // that attempt runs inside a death test, apart from this process.
    t->setMelody(melody);
    EXPECT_EQ(t->getMelody(), melody);
    EXPECT_DEATH(
        {
            KTRef<QVMelody> other = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
            t->setMelody(other.get());
        },
        "");
}

TEST_F(TrackTest, NamesWithoutMelodyFollowThePlace)
{
    KTRef<QVTrack> loose = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    // The name counts from one while the track number counts from zero, so number 0 reads as Track
    // 1.
    EXPECT_STREQ(loose->getTrackName()->getCString(), "Track 1");
    EXPECT_EQ(loose->getTrackNumber(), 0);
    loose->createEmptyMelody();
    EXPECT_STREQ(loose->getMelody()->getMelodyName()->getCString(), "Track 1");
    arrangement->insertTrackAtIndex(loose.get(), 1);
    EXPECT_EQ(loose->getTrackNumber(), 1);
    // Setting the number moves the track within the arrangement: it goes from place 1 to place 0.
    loose->setTrackNumber(0);
    EXPECT_EQ(track(0), loose.get());
}

} // namespace
