// The melody view's reactions to notifications, first match wins, and its
// grid, snap and tone-scale settings.
#include "HrmvViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstdio>

using namespace hrmvtest;

namespace {

class NotificationTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        addNotes({6000, 6200});
        showMelody();
    }
    // Registers the view for just this one post. KTPostNow delivers before the call returns, so
    // the reaction can be checked on the next line. A null sender stands for the application.
    void post(const char* name, KTObject* sender)
    {
        KTString* key = KTString::createWithCString(name);
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->registerObserver(view, key, nullptr);
        center->postNotification(key, sender ? sender : application, nullptr, KTPostNow);
        center->unregisterObserver(view, key, nullptr);
    }
    // Counts only entries that match exactly, so whatever else the view logs on the way does not
    // matter.
    long logged(const char* entry) { return std::count(view->log.begin(), view->log.end(), std::string(entry)); }
};

} // namespace

TEST_F(NotificationTest, ArrangementNotificationsCountOnlyFromTheViewsOwnArrangement)
{
    KTRef<QVArrangement> other = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    struct Case {
        const char* name;
        const char* reaction;
    } cases[] = {{"ArrangementToneScaleDidChangeNotification", "takeToneScale"},
        {"ArrangementTimeScaleDidTempChangeNotification", "takeTimeScale temporary"},
        {"ArrangementTimeScaleDidChangeNotification", "takeTimeScale final"}};
    for (const Case& c : cases) {
        view->log.clear();
        // The other arrangement posts first and must leave the count at 0. The log is not cleared
        // in between, so the 1 afterwards belongs to the view's own arrangement.
        post(c.name, other.get());
        EXPECT_EQ(logged(c.reaction), 0) << c.name << " from another arrangement";
        post(c.name, arrangement);
        EXPECT_EQ(logged(c.reaction), 1) << c.name;
    }
}

TEST_F(NotificationTest, StoppingWhileRecordingEndsTheRecordingAndTakesTheDisplayedTime)
{
    application->setMidiMode(2);
    application->playing = true;
    application->songStamp = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(0)->setSystemTime(10));
    // With song time 0 at system time 10, the key lies at 0.2 s, and pressing it in mode 2 during
    // playback starts the recording.
    view->handleMidiEvent(KTMidiEvent::createNoteOnEvent(0, 62, 90), 10.2);
    ASSERT_TRUE(view->isRecordingMidiPitches());
    application->playing = false;
    application->displayTime = 3.25;
    // The notification alone ends the recording, without a call to checkMidiEventsState, and the
    // transport's 3.25 s becomes the arrangement's position.
    post("KTAudioTimeManagerDidStopPlayingNotification", nullptr);
    EXPECT_FALSE(view->isRecordingMidiPitches());
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 3.25);
}

TEST_F(NotificationTest, AnAppearanceChangeRedrawsEverythingWithNewBackgroundImages)
{
    // Marks everything as drawn first. Otherwise the flags could be false already and the checks
    // would pass without any reaction.
    view->setDisplayFlags(true);
    post("KTAppearanceDidChangeNotification", nullptr);
    EXPECT_FALSE(view->backImageIsValid());
    EXPECT_FALSE(view->displayIsCurrent());
    EXPECT_TRUE(view->needsFullDisplay());
    EXPECT_NE(melodyRep->getInvalidMask(), 0) << "every root";
}

TEST_F(NotificationTest, PreferencesAndUndoReachTheViewAndItsScoreStrip)
{
    const std::string file = testing::TempDir() + "melody-view-notification-preferences.plist";
    // The path is set before the default preferences are asked for, so that the values written
    // here go to the temporary file and not to the user's own.
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(file.c_str()));
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    preferences->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("QVShouldMakeGroupOnTrillOrSlideSeparation"));
    // The view is told after each change. Going to false and then to true shows that it follows
    // the stored value, whatever its default is.
    post(KTPreferencesDidChangeNotificationFunc()->getCString(), nullptr);
    EXPECT_FALSE(view->shouldMakeGroupOnTrillOrSlideSeparation());
    preferences->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVShouldMakeGroupOnTrillOrSlideSeparation"));
    post(KTPreferencesDidChangeNotificationFunc()->getCString(), nullptr);
    EXPECT_TRUE(view->shouldMakeGroupOnTrillOrSlideSeparation());
    // The default preferences are shared by the whole process, so they are reset before the file
    // is removed, and no later test works with these values.
    KTPreferences::_resetDefaultPreferences();
    std::remove(file.c_str());

    KTRef<QVScoreNoteView> strip = KTRef<QVScoreNoteView>::adopt(KTNewObject<QVScoreNoteView>());
    strip->setHrmvView(view);
    view->setScoreNoteView(strip.get());
    post("QVWantsNoteGroupSelectionChangedNotification", nullptr);
    ASSERT_NE(strip->getSelectedRepresentation(), nullptr);
    EXPECT_EQ(strip->getSelectedRepresentation()->getDisplayedItem(), melody);
    // The strip is released at the end of the test, so the links between it, the melody and the
    // view are undone while it still exists.
    strip->setMelody(nullptr);
    view->setScoreNoteView(nullptr);
}

TEST_F(NotificationTest, TheGridAndTheBeatSnapRedrawTheView)
{
    view->setDisplayFlags(true);
    view->setCurrentQuantizeQuanta(768);
    EXPECT_EQ(view->getQuantizeQuanta(), 768);
    EXPECT_FALSE(view->displayIsCurrent());
    // The new grid has just cleared the flag, so it is set again. Otherwise the last check would
    // pass without the snap doing anything.
    view->setDisplayFlags(true);
    view->setBeatSnapActive(false);
    EXPECT_FALSE(view->isBeatSnapActive());
    EXPECT_FALSE(view->displayIsCurrent()) << "also without a ruler that shows the snap";
}

TEST_F(NotificationTest, AdoptingTheArrangementsScaleIsOneNamedStep)
{
    KTRef<TZToneScale> previous = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>());
    previous->initForNoteCount(12);
    // The scale is copied before its base note changes, so the view is given the state the notes
    // were written in, while the arrangement already holds the new one.
    previous->setScaleTo(arrangement->getToneScale());
    arrangement->getToneScale()->setKeyBaseNote(2);
    undo()->clearStack();
    view->setAllArrangementNotesToArrangementToneScale(previous.get());
    const std::vector<std::string> steps = undoSteps();
    // Calling back() on an empty vector is undefined, so the test has to stop here if no step was
    // recorded.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Changing Note Pitch");
}
