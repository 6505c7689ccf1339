// Markers: the two bases, smart titles, ordering in the track and undo.
#include "TimeMap/TimeMapTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <gtest/gtest.h>

namespace {

// Exercises markers alone and inside a time track. A marker keeps its place either in quanta,
// which follow the tempo, or in seconds, which do not, and it needs its track to convert between
// the two. The tests build markers through addMarker(), change the track or the marker, and read
// the result back through the marker's getters. Undo and archiving are checked on the same data,
// with an undo manager and a coder from the test support.
class TimeMarkerTest : public testing::Test {
protected:
    // Returns a borrowed pointer. The local reference ends with the method, so the track has to
    // keep the marker alive.
    QVTimeMarker* addMarker(QVTimeTrack* track, const char* title, double start, double end)
    {
        KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
        // The track must be set before the times, since a new marker is based on quanta and
        // setStartTime() raises without a track. It is taken away again below, so addTimeMarker()
        // receives a marker that belongs to no track.
        marker->_setTimeTrack(track);
        marker->setTitle(KTString::createWithCString(title));
        marker->setStartTime(start);
        marker->setEndTime(end);
        marker->_setTimeTrack(nullptr);
        track->addTimeMarker(marker.get());
        return marker.get();
    }
    ScopedPool pool;
};

TEST_F(TimeMarkerTest, AQuantaMarkerFollowsTheTempoAndASecondsMarkerStays)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    QVTimeMarker* quanta = addMarker(track.get(), "A", 2.0, 3.0);
    EXPECT_EQ(quanta->getBase(), QVTimeMarkerBaseQuanta);
    // At the track's initial tempo of 120 a second is two beats of 3072 quanta, so 2 s is 4 * 3072
    // = 12288.
    EXPECT_EQ(quanta->getStartQuanta(), 12288);
    EXPECT_DOUBLE_EQ(quanta->getStartTime(), 2.0);

    KTRef<QVTimeMarker> seconds = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    // The base is changed first: a marker based on seconds stores its start without conversion and
    // needs no track yet.
    seconds->setBase(QVTimeMarkerBaseSeconds);
    seconds->setStartTime(2.0);
    track->addTimeMarker(seconds.get());

    track->getFirstTimeDefinition()->_setTempo(60);
    // At 60 a beat lasts a second, so 12288 quanta now lie at 4 s, while the fixed 2 s now
    // correspond to 6144 quanta.
    EXPECT_DOUBLE_EQ(quanta->getStartTime(), 4.0);
    EXPECT_DOUBLE_EQ(seconds->getStartTime(), 2.0);
    EXPECT_EQ(seconds->getStartQuanta(), 6144);
    // Quanta set on a seconds marker are converted at once: 3072 quanta at 60 are 1 s.
    seconds->setStartQuanta(3072);
    EXPECT_DOUBLE_EQ(seconds->getStartTime(), 1.0);
}

TEST_F(TimeMarkerTest, ConversionsWithoutATrackRaiseAndChangeNothing)
{
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    // A recognisable value, to show below that the failed conversion stored nothing.
    marker->_setStartQuanta(5);
    KTException* caught = KTCatchException([&] { marker->setStartTime(1.0); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTAssertionException");
    EXPECT_NE(std::string(caught->getReason()->getCString()).find("of Common/Model/QVTimeMarker: _timeTrack."), std::string::npos);
    EXPECT_EQ(marker->getStartQuanta(), 5);
}

TEST_F(TimeMarkerTest, SmartTitlesSkipTheTitlesOfOtherMarkers)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    addMarker(track.get(), "Marker", 1, 2);
    QVTimeMarker* second = addMarker(track.get(), "Marker 1", 3, 4);
    KTRef<QVTimeMarker> third = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    third->_setTimeTrack(track.get());
    third->setSmartTitle(KTSTR(""));
    // "Marker" and "Marker 1" belong to other markers of the track, so the first free number is 2.
    // The third marker only refers to the track and is not in its list.
    EXPECT_STREQ(third->getTitle()->getCString(), "Marker 2");
    // A marker's own title does not count as taken, otherwise setting it again would change the
    // number.
    second->setSmartTitle(KTSTR("Marker 1"));
    EXPECT_STREQ(second->getTitle()->getCString(), "Marker 1");
    KTRef<QVTimeMarker> loose = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
    // Without a track there are no titles to compare with, and the plain default remains.
    loose->setSmartTitle(nullptr);
    EXPECT_STREQ(loose->getTitle()->getCString(), "Marker");
}

TEST_F(TimeMarkerTest, MarkersAreKeptInStartOrderAndEqualStartsGoAfter)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    addMarker(track.get(), "late", 5, 6);
    // Added out of order on purpose: the track sorts by start, and "same" goes behind "early",
    // which was there first.
    addMarker(track.get(), "early", 1, 2);
    addMarker(track.get(), "same", 1, 3);
    const char* order[] = {"early", "same", "late"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(track->getMarkerAtIndex(i)->getTitle()->getCString(), order[i]);
    EXPECT_EQ(track->getMarkerAtIndex(3), nullptr);
    EXPECT_EQ(track->getMarkerAtIndex(-1), nullptr);
    // Refused because markers already start at 1; the next span is refused because it has no
    // length.
    EXPECT_FALSE(track->canAddMarkerWithStartAndEndTime(1, 4));
    EXPECT_FALSE(track->canAddMarkerWithStartAndEndTime(7, 7));
    EXPECT_TRUE(track->canAddMarkerWithStartAndEndTime(7, 8));
    EXPECT_EQ(track->getMarkerWithTitle(KTSTR("none")), nullptr);
}

class MarkerNotificationCounter : public KTObject {
public:
    void handleNotification(KTNotification*) override { ++count; }
    int count = 0;
};

TEST_F(TimeMarkerTest, ChangesAreUndoneAndAnnouncedAtOnce)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(makeUndoRoot());
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    track->_setArrangement(root.get());
    auto* counter = static_cast<MarkerNotificationCounter*>((new MarkerNotificationCounter)->_initNewObject());
    KTNotificationCenter::getDefaultCenter()->registerObserver(counter, KTSTR("QVTimeMakerDidChangeNotification"), nullptr);

    // Frames separate the undo steps. Adding the marker with all its settings is one step, moving
    // it is another.
    root->manager->newUndoFrame();
    QVTimeMarker* marker = addMarker(track.get(), "Verse", 2.0, 4.0);
    root->manager->newUndoFrame();
    EXPECT_EQ(counter->count, 2); // the title, then the insertion
    marker->setStartTime(1.0);
    root->manager->newUndoFrame();
    EXPECT_EQ(marker->getStartQuanta(), 6144);
    root->manager->undo();
    // The first undo takes back only the move, from 6144 to 12288 quanta; the second takes back
    // the whole of addMarker().
    EXPECT_EQ(marker->getStartQuanta(), 12288);
    root->manager->undo();
    EXPECT_EQ(track->getTimeMarkers()->getCount(), 0);
    root->manager->redo();
    EXPECT_EQ(track->getTimeMarkers()->getCount(), 1);
    // The pointer from before the undo is used again, so redo has to bring back the same object
    // and not a copy.
    track->removeTimeMarker(marker);
    EXPECT_EQ(track->getTimeMarkers()->getCount(), 0);

    // The counter is unregistered before its release, so the centre cannot notify an object the
    // test has let go.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(counter, nullptr, nullptr);
    counter->release();
}

TEST_F(TimeMarkerTest, BothArchiveVersionsReadBack)
{
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    for (int version = 0; version <= 1; ++version) {
        KTRef<SerialTestCoder> coder = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
        coder->setVersionForClassname(KTSTR("QVTimeMarker"), version);
        // The values must be written in the order in which initWithCoder() reads them: title, two
        // times, two quanta, base and, from version 1 on, the track.
        coder->encodeObject(KTSTR("Bridge"));
        coder->encodeDouble(1.5);
        coder->encodeDouble(2.5);
        coder->encodeInt(100);
        coder->encodeInt(200);
        coder->encodeInt(0);
        if (version >= 1)
            coder->encodeObjectReference(track.get());
        KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
        marker->initWithCoder(coder.get());
        // The reader must use up exactly the values of its version. A leftover or extra read would
        // shift whatever follows in an archive.
        EXPECT_EQ(coder->position, coder->values.size()) << version;
        EXPECT_STREQ(marker->getTitle()->getCString(), "Bridge");
        EXPECT_EQ(marker->getBase(), QVTimeMarkerBaseSeconds);
        // The base written as 0 means seconds, so the times count and come back unchanged.
        EXPECT_EQ(marker->getStartTime(), 1.5);
        EXPECT_EQ(marker->getEndTime(), 2.5);
        EXPECT_EQ(marker->getTimeTrack(), version >= 1 ? track.get() : nullptr);

        KTRef<SerialTestCoder> out = KTRef<SerialTestCoder>::adopt(SerialTestCoder::make());
        marker->encodeWithCoder(out.get());
        // Writing uses the seven values of version 1, even for a marker read from version 0 that
        // has no track.
        EXPECT_EQ(out->values.size(), 7u);
    }
}

} // namespace
