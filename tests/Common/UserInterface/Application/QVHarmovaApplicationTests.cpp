// The family application as the resynthesis engine's host: its temporary
// playback switches, the export panel's flag and the preference flags, read
// as the audio thread reads them.
#include "KTAudio/KTAudioTestSupport.h"

#include "Common/Model/Resynthesis/QVResynthesisHost.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"

#include <gtest/gtest.h>

namespace {

class HarmovaApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { pool = KTNewObject<KTAutoreleasePool>(); }
    void TearDown() override
    {
        QVExportPanel::exportPanel()->setExporting(false);
        QVPreferences::si()->setAlwaysUseBestQuality(false);
        QVPreferences::si()->setProcessStereoChannelsSeparately(false);
        pool->release();
    }
    KTAutoreleasePool* pool = nullptr;
};

// What the processor asks once per buffer, asked the same way.
struct Answers {
    bool exporting, bestQuality, separate, original, detectedPitch, scrub;
    bool operator==(const Answers&) const = default;
};

Answers askHost()
{
    Answers answers{};
    runAsAudioThread([&] {
        QVResynthesisHost* host = QVResynthesisHost::getHost();
        answers = {host->isExporting(), host->alwaysUseBestQuality(), host->processStereoChannelsSeparately(),
            host->shouldTemporaryPlayOriginal(), host->shouldTemporaryPlayDetectedPitch(),
            host->isInTemporaryScrubTimeMode()};
    });
    return answers;
}

TEST_F(HarmovaApplicationTest, TheApplicationAnswersTheEngineWhileItLives)
{
    KTRef<QVHarmovaApplication> application = KTRef<QVHarmovaApplication>::adopt(KTNewObject<QVHarmovaApplication>());
    ASSERT_EQ(QVResynthesisHost::getHost(), static_cast<QVResynthesisHost*>(application.get()));
    EXPECT_EQ(askHost(), (Answers{false, false, false, false, false, false}));

    application->setTemporaryPlayOriginal(true);
    application->setTemporaryScrubTimeMode(true);
    QVExportPanel::exportPanel()->setExporting(true);
    QVPreferences::si()->setProcessStereoChannelsSeparately(true);
    EXPECT_EQ(askHost(), (Answers{true, false, true, true, false, true}));

    application->setTemporaryPlayOriginal(false);
    application->setTemporaryPlayDetectedPitch(true);
    QVExportPanel::exportPanel()->setExporting(false);
    QVPreferences::si()->setAlwaysUseBestQuality(true);
    EXPECT_EQ(askHost(), (Answers{false, true, true, false, true, true}));

    application = KTRef<QVHarmovaApplication>();
    EXPECT_EQ(QVResynthesisHost::getHost(), nullptr) << "a released application answers no more";
}

TEST_F(HarmovaApplicationTest, ThePanelAndThePreferencesAreSingletons)
{
    EXPECT_EQ(QVExportPanel::exportPanel(), QVExportPanel::exportPanel());
    EXPECT_EQ(QVPreferences::si(), QVPreferences::si());
    EXPECT_FALSE(QVExportPanel::exportPanel()->isExporting());
    EXPECT_FALSE(QVPreferences::si()->alwaysUseBestQuality());
}

} // namespace
