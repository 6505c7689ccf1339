// The instrument never has a current arrangement: as the time manager's
// delegate it answers the defaults, its transport commands do nothing, and of
// the family's commands only those that need no arrangement are enabled.
#include "StandAloneTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <gtest/gtest.h>

namespace {

using InstrumentTransportTest = StandAloneTest;

// Run on the stand-alone fixture, whose application serves as the time manager's delegate here,
// with no arrangement set at any point.
TEST_F(InstrumentTransportTest, TheDelegateAnswersTheDefaultsAndTheCommandsDoNothing)
{
    // The time manager takes the application as its delegate in this call, so it has to come
    // before the delegate is fetched and compared.
    application->initTimeManager();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTAudioTimeManagerDelegate* delegate = manager->getAudioTimeManagerDelegate();
    ASSERT_EQ(delegate, static_cast<KTAudioTimeManagerDelegate*>(application.get()));
    manager->setCurrentTimeEnvironment(nullptr);
    // With no time environment the answer rests on 120 beats a minute: 3 beats * 60 / 120 = 1.5
    // seconds.
    EXPECT_DOUBLE_EQ(delegate->getSongTimeForBeat(manager, 3), 1.5);
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    environment->setTempo(90);
    manager->setCurrentTimeEnvironment(environment.get());
    // The environment's tempo now counts: 3 * 60 / 90 = 2 seconds, and the way back gives 2 * 90 /
    // 60 = 3 beats.
    EXPECT_DOUBLE_EQ(delegate->getSongTimeForBeat(manager, 3), 2);
    EXPECT_DOUBLE_EQ(delegate->getBeatForSongTime(manager, 2), 3);
    manager->setCurrentTimeEnvironment(nullptr);
    EXPECT_DOUBLE_EQ(delegate->incrementSongTime(manager, 0.5, 0.25), 0.75);
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("/recordings"), KTSTR("QVDefaultRecordingDirectory"));
    EXPECT_EQ(textOf(delegate->getRecordingDirectory(manager)), "/recordings");

    // The exception is caught and handed back as a pointer, so the test can check its name and go
    // on with the same application.
    KTException* refused = KTCatchException([&] { application->setCurrentHrmvViewController(nullptr); });
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(textOf(refused->getName()), "KTNotImplementedException");
    EXPECT_EQ(application->getCurrentArrangement(), nullptr);

    // None of these calls may reach for an arrangement. The manager's two flags afterwards show
    // that the fast-forward request was dropped as well.
    application->stop();
    application->goToNextBar();
    application->goToPreviousBar();
    application->handleJogWheel(5, 2.0, 1.0);
    application->performFastForward(true);
    application->takeArrangementCurrentPos();
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_FALSE(manager->isFastForwarding());
    EXPECT_EQ(application->getArrangementPlayRangeStartPos(), 0);
    EXPECT_EQ(application->getCurrentTempoFactor(), 1);
}

TEST_F(InstrumentTransportTest, OnlyTheCommandsThatNeedNoArrangementAreEnabled)
{
    EXPECT_TRUE(application->validateActionName(KTSTR("QVToggleAlwaysShowPitchCurveAction")));
    EXPECT_FALSE(application->validateActionName(KTSTR("QVShowMixerAction")));
    // The starting value is read first and compared for a change, so the test holds whichever way
    // the setting stood.
    const bool before = application->alwaysWantsToShowPitchCurve();
    application->handleAction(KTAction::createWithName(KTSTR("QVToggleAlwaysShowPitchCurveAction")));
    EXPECT_NE(application->alwaysWantsToShowPitchCurve(), before) << "without its menu item";
}

} // namespace
