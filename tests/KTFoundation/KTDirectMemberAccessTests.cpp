// Direct member access: change hooks, inverse calls for undo, inverse
// relationships, fault lists and direct coding.
#include "KTModelTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

#include <gtest/gtest.h>

namespace {

// A to-many list that stands in for one not loaded yet.
class KTTestFaultList : public KTList {
public:
    bool isFault() override { return true; }
};

class DirectMemberAccessTest : public ::testing::Test {
protected:
    DirectMemberAccessTest() { KTRegisterModelTestClasses(); }
    // Recorded calls retain their targets, and the songs own the recorders.
    ~DirectMemberAccessTest() override
    {
        song->getUndoManager()->clearStack();
        otherSong->getUndoManager()->clearStack();
    }
    ScopedPool pool;
    KTRef<KTModelTestSong> song = KTRef<KTModelTestSong>::adopt(KTNewObject<KTModelTestSong>());
    KTRef<KTModelTestSong> otherSong = KTRef<KTModelTestSong>::adopt(KTNewObject<KTModelTestSong>());
    KTRef<KTModelTestTrack> track = KTRef<KTModelTestTrack>::adopt(KTNewObject<KTModelTestTrack>());

    // Puts the track into song so that its changes reach song's undo manager.
    void attach()
    {
        song->_addObjectToRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), true);
        song->getUndoManager()->clearStack();
        track->log.hooks.clear();
        song->log.hooks.clear();
    }
    KTObject* get(const char* key) { return track->_getValueForKeyDirectly(KTString::createWithCString(key)); }
    void set(KTObject* value, const char* key) { track->_setValueForKeyDirectly(value, KTString::createWithCString(key), true); }
};

TEST_F(DirectMemberAccessTest, WritesConvertByTypeCode)
{
    struct Case {
        const char* key;
        KTObject* value;
        KTObject* expected;
    } cases[] = {
        {"muted", KTSTR("Yes"), KTNumber::createWithBoolValue(true)},
        {"muted", KTSTR("TRUE"), KTNumber::createWithBoolValue(false)},
        {"muted", KTSTR("1"), KTNumber::createWithBoolValue(false)},
        {"muted", KTNumber::createWithIntValue(3), KTNumber::createWithBoolValue(true)},
        {"ratio", KTSTR("0.1"), KTNumber::createWithDoubleValue(double(0.1f))},
        {"ratio", KTNumber::createWithDoubleValue(0.1), KTNumber::createWithDoubleValue(0.1)},
        {"pan", KTNumber::createWithIntValue(70000), KTNumber::createWithIntValue(int16_t(70000))},
        {"key", KTSTR("300"), KTNumber::createWithIntValue(char(300))},
        {"count", KTSTR("42"), KTNumber::createWithIntValue(42)},
        {"volume", KTNumber::createWithFloatValue(0.5f), KTNumber::createWithFloatValue(0.5f)},
        {"span", KTValue::createWithRange(KTMakeRange(3, 4)), KTValue::createWithRange(KTMakeRange(3, 4))},
    };
    for (const Case& c : cases) {
        set(c.value, c.key);
        EXPECT_TRUE(get(c.key)->isEqualTo(c.expected)) << c.key << " <- " << c.value->getObjectDescription()->getCString()
                                                       << " gave " << get(c.key)->getObjectDescription()->getCString();
        EXPECT_EQ(track->_guard, 0x5A) << "a write of " << c.key << " reached past its member";
    }
}

TEST_F(DirectMemberAccessTest, RefusedWritesRaiseAndKeepTheMember)
{
    track->_count = 5;
    struct Case {
        const char* key;
        KTObject* value;
    } cases[] = {
        {"count", nullptr},
        {"count", KTValue::createWithRange(KTMakeRange(1, 2))},
        {"span", KTNumber::createWithIntValue(1)},
        {"nothing", KTNumber::createWithIntValue(1)},
    };
    for (const Case& c : cases) {
        KTException* e = KTCatchException([&] { set(c.value, c.key); });
        ASSERT_TRUE(e) << c.key;
        EXPECT_STREQ(e->getName()->getCString(), "KTKeyValueCodingException");
    }
    EXPECT_EQ(track->_count, 5);
    KTException* e = KTCatchException([&] { set(nullptr, "count"); });
    EXPECT_STREQ(e->getReason()->getCString(), "Cannot set value NULL for key count directly.");
}

TEST_F(DirectMemberAccessTest, TheSetHookRunsBeforeAnyTestEvenForAFailedWrite)
{
    KTCatchException([&] { set(nullptr, "count"); });
    set(KTSTR("x"), "title");
    EXPECT_EQ(track->log.hooks, (std::vector<std::string>{"willSet count", "willSet title"}));
}

TEST_F(DirectMemberAccessTest, AddCallsTheAddHookThenTheInsertHook)
{
    song->_addObjectToRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), false);
    song->_removeObjectFromRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), false);
    EXPECT_EQ(song->log.hooks, (std::vector<std::string>{"willAdd tracks", "willInsert tracks", "willRemove tracks"}));
}

TEST_F(DirectMemberAccessTest, AttributeWritesUndoAndRedoThroughTheRootsUndoManager)
{
    attach();
    struct Case {
        const char* key;
        KTObject* before;
        KTObject* after;
    } cases[] = {
        {"title", KTSTR("Intro"), KTSTR("Verse")},
        {"muted", KTNumber::createWithBoolValue(false), KTNumber::createWithBoolValue(true)},
        {"volume", KTNumber::createWithFloatValue(0.25f), KTNumber::createWithFloatValue(0.75f)},
        {"ratio", KTNumber::createWithDoubleValue(1.5), KTNumber::createWithDoubleValue(2.5)},
        {"count", KTNumber::createWithIntValue(1), KTNumber::createWithIntValue(2)},
        {"pan", KTNumber::createWithIntValue(-3), KTNumber::createWithIntValue(9)},
    };
    KTUndoManager* undo = song->getUndoManager();
    for (const Case& c : cases) {
        set(c.before, c.key);
        undo->clearStack();
        track->setValueForKey(c.after, KTString::createWithCString(c.key));
        undo->newUndoFrame();
        ASSERT_TRUE(undo->canUndo()) << c.key;
        undo->undo();
        EXPECT_TRUE(get(c.key)->isEqualTo(c.before)) << c.key;
        undo->redo();
        EXPECT_TRUE(get(c.key)->isEqualTo(c.after)) << c.key;
    }
}

TEST_F(DirectMemberAccessTest, ARefusedWriteRegistersNothing)
{
    attach();
    KTCatchException([&] { set(KTValue::createWithRange(KTMakeRange(1, 2)), "count"); });
    EXPECT_FALSE(song->getUndoManager()->hasChangesInCurrentStackFrame());
}

TEST_F(DirectMemberAccessTest, ToOneWritesKeepTheInverseToManyInStep)
{
    set(song.get(), "song");
    EXPECT_EQ(song->_tracks->getCount(), 1);
    EXPECT_EQ(track->_song, song.get());

    set(otherSong.get(), "song");
    EXPECT_EQ(song->_tracks->getCount(), 0);
    EXPECT_EQ(otherSong->_tracks->getCount(), 1);

    // With the inverse flag off neither side's list is touched.
    track->_setValueForKeyDirectly(song.get(), KTSTR("song"), false);
    EXPECT_EQ(song->_tracks->getCount(), 0);
    EXPECT_EQ(otherSong->_tracks->getCount(), 1);
    EXPECT_EQ(track->_song, song.get());
    otherSong->_tracks->removeAllObjects();
}

TEST_F(DirectMemberAccessTest, ToManyEditsSetTheInverseAndUndo)
{
    KTUndoManager* undo = song->getUndoManager();
    song->addObjectToRelationshipWithKey(track.get(), KTSTR("tracks"));
    EXPECT_EQ(track->_song, song.get());
    undo->newUndoFrame();
    undo->undo();
    EXPECT_EQ(song->_tracks->getCount(), 0);
    EXPECT_EQ(track->_song, nullptr);
    undo->redo();
    EXPECT_EQ(song->_tracks->getCount(), 1);
    EXPECT_EQ(track->_song, song.get());

    // The inverse of a remove puts the object back at its place.
    KTRef<KTModelTestTrack> second = KTRef<KTModelTestTrack>::adopt(KTNewObject<KTModelTestTrack>());
    song->_addObjectToRelationshipWithKeyDirectly(second.get(), KTSTR("tracks"), true);
    undo->newUndoFrame();
    song->_removeObjectFromRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), true);
    undo->newUndoFrame();
    EXPECT_EQ(song->_tracks->getFirstObject(), second.get());
    undo->undo();
    ASSERT_EQ(song->_tracks->getCount(), 2);
    EXPECT_EQ(song->_tracks->getFirstObject(), track.get());
    EXPECT_EQ(track->_song, song.get());
    song->_tracks->removeAllObjects();
}

TEST_F(DirectMemberAccessTest, AFaultListIsLeftAlone)
{
    KTList* fault = static_cast<KTList*>((new KTTestFaultList)->_initNewObject());
    song->_setValueForKeyDirectly(fault, KTSTR("tracks"), false);
    fault->release();
    song->log.hooks.clear();

    song->_addObjectToRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), true);
    song->_insertObjectIntoRelationshipWithKeyAtIndexDirectly(track.get(), KTSTR("tracks"), 0, true);
    song->_removeObjectFromRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), true);

    EXPECT_EQ(song->_tracks->getCount(), 0);
    EXPECT_EQ(track->_song, nullptr);
    EXPECT_FALSE(song->getUndoManager()->hasChangesInCurrentStackFrame());
    // Only the add hook, which comes before the list is read.
    EXPECT_EQ(song->log.hooks, (std::vector<std::string>{"willAdd tracks"}));
}

TEST_F(DirectMemberAccessTest, ScalarWritesCheckTheTypeAndUndo)
{
    attach();
    float volume = 0.5f;
    track->_setScalarForKeyDirectly(&volume, "f", KTSTR("volume"));
    EXPECT_EQ(track->_volume, 0.5f);
    int wrong = 1;
    KTException* e = KTCatchException([&] { track->_setScalarForKeyDirectly(&wrong, "i", KTSTR("volume")); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getReason()->getCString(), "Cannot set scalar for key volume directly. Type mismatch.");
    song->getUndoManager()->newUndoFrame();
    song->getUndoManager()->undo();
    EXPECT_EQ(track->_volume, 0.0f);
}

TEST_F(DirectMemberAccessTest, DirectCodingRoundTripsPersistentKeys)
{
    track->_title = static_cast<KTString*>(KTSTR("Bridge")->retain());
    track->_muted = true;
    track->_volume = 0.125f;
    track->_count = 12;
    track->_cache = 99;
    track->_span = KTMakeRange(5, 6);
    track->_song = song.get();

    KTRef<KTTestKeyedCoder> coder = KTRef<KTTestKeyedCoder>::adopt(KTTestKeyedCoder::make());
    KTException* signal = KTCatchException([&] { track->encodeWithCoder(coder.get()); });
    ASSERT_TRUE(signal);
    EXPECT_STREQ(signal->getName()->getCString(), "KTCodingDoneSignal");
    EXPECT_EQ(coder->objects.count("cache"), 0u) << "a transient key was archived";
    // The track does not own its song: only a reference is archived.
    EXPECT_EQ(coder->references.count("song"), 1u);
    EXPECT_EQ(coder->objects.count("song"), 0u);
    track->_song = nullptr;

    KTRef<KTModelTestTrack> copy = KTRef<KTModelTestTrack>::adopt(KTNewObject<KTModelTestTrack>());
    // A key the archive lacks keeps its initial value.
    coder->objects["ratio"]->release();
    coder->objects.erase("ratio");
    copy->_ratio = 4.0;
    signal = KTCatchException([&] { copy->initWithCoder(coder.get()); });
    ASSERT_TRUE(signal);
    EXPECT_STREQ(signal->getName()->getCString(), "KTCodingDoneSignal");
    EXPECT_TRUE(copy->_title->isEqualToCString("Bridge"));
    EXPECT_TRUE(copy->_muted);
    EXPECT_EQ(copy->_volume, 0.125f);
    EXPECT_EQ(copy->_count, 12);
    EXPECT_EQ(copy->_cache, 7);
    EXPECT_EQ(copy->_span.location, 5);
    EXPECT_EQ(copy->_span.length, 6);
    EXPECT_EQ(copy->_ratio, 4.0);
    // Decoding does not reach back into the song's list.
    EXPECT_EQ(copy->_song, song.get());
    EXPECT_EQ(song->_tracks->getCount(), 0);
}

TEST_F(DirectMemberAccessTest, OwnedRelationshipsAreArchivedInFull)
{
    song->_addObjectToRelationshipWithKeyDirectly(track.get(), KTSTR("tracks"), false);
    KTRef<KTTestKeyedCoder> coder = KTRef<KTTestKeyedCoder>::adopt(KTTestKeyedCoder::make());
    song->_encodeWithCoderDirectly(coder.get());
    EXPECT_EQ(coder->objects.count("tracks"), 1u);
    EXPECT_EQ(coder->references.count("tracks"), 0u);
    song->_tracks->removeAllObjects();
}

TEST_F(DirectMemberAccessTest, SerialCodersGetNoSignal)
{
    EXPECT_TRUE(track->_isDirectCodingEnabled());
    KTRef<KTCoder> serial = KTRef<KTCoder>::adopt(KTNewObject<KTCoder>());
    EXPECT_EQ(KTCatchException([&] { track->encodeWithCoder(serial.get()); }), nullptr);
    EXPECT_EQ(KTCatchException([&] { track->initWithCoder(serial.get()); }), nullptr);
    // Without registered members direct coding is off even for keyed coders.
    KTRef<KTObject> plain = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    KTRef<KTTestKeyedCoder> keyed = KTRef<KTTestKeyedCoder>::adopt(KTTestKeyedCoder::make());
    EXPECT_EQ(KTCatchException([&] { plain->encodeWithCoder(keyed.get()); }), nullptr);
}


// The last key of a path is read from what the keys before it lead to; a
// path through nil raises the assertion instead of reading through nil.
TEST_F(DirectMemberAccessTest, KeyPathsReadTheirLastKeyFromTheContainer)
{
    KTException* detached = KTCatchException([&] { track->_getValueForKeyPathDirectly(KTSTR("song.tracks")); });
    ASSERT_NE(detached, nullptr);
    EXPECT_STREQ(detached->getName()->getCString(), "KTAssertionException");

    attach();
    track->_setValueForKeyDirectly(KTSTR("Bass"), KTSTR("title"), false);
    EXPECT_EQ(track->_getValueForKeyPathDirectly(KTSTR("song.tracks")), song->_tracks);
    auto* titles = dynamic_cast<KTList*>(song->_getValueForKeyPathDirectly(KTSTR("tracks.title")));
    ASSERT_NE(titles, nullptr);
    ASSERT_EQ(titles->getCount(), 1);
    EXPECT_STREQ(static_cast<KTString*>(titles->getObjectAtIndex(0))->getCString(), "Bass");
    song->_tracks->removeAllObjects();
}

} // namespace
