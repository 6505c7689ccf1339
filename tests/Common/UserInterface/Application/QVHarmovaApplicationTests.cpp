// The family application as the resynthesis engine's host: its temporary
// playback switches, the export panel's flag and the preference flags, read
// as the audio thread reads them.
#include "KTAudio/KTAudioTestSupport.h"

#include "Common/Model/Resynthesis/QVResynthesisHost.h"
#include "Common/UserInterface/Application/QVAudioPlugInHostDelegate.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTUserInterface/Application/KTClassPriming.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Documents/KTDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs each test inside its own autorelease pool and puts the process-wide flags back afterwards.
// The export panel and the preferences are singletons that outlive a test, so a flag left on here
// would change the answers read by the next one.
class HarmovaApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { pool = KTNewObject<KTAutoreleasePool>(); }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT has left the test body early, so these resets also
        // cover a test that stopped halfway.
        QVExportPanel::exportPanel()->setExporting(false);
        QVPreferences::si()->setAlwaysUseBestQuality(false);
        QVPreferences::si()->setProcessStereoChannelsSeparately(false);
        // Released last, so that whatever the calls above autorelease still has a pool to go to.
        pool->release();
    }
    KTAutoreleasePool* pool = nullptr;
};

// What the processor asks once per buffer, asked the same way.
struct Answers {
    // The order counts, because the tests fill this positionally: {true, false, true, true, false,
    // false} means exporting, separate channels and original playback.
    bool exporting, bestQuality, separate, original, detectedPitch, scrub;
    // Compares member by member, which lets one EXPECT_EQ check the six flags together.
    bool operator==(const Answers&) const = default;
};

// Looks the host up anew on each call and reads its flags within runAsAudioThread(), so a getter
// that breaks the audio thread's rules is exercised there. It calls through the host pointer
// without testing it, so an application must be alive.
Answers askHost()
{
    // The lambda writes into this local by reference, so the audio-thread run has to be over
    // before the return.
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
    // adopt() takes over the reference from KTNewObject without adding one, so emptying this KTRef
    // later gives up the test's only hold on the application.
    KTRef<QVHarmovaApplication> application = KTRef<QVHarmovaApplication>::adopt(KTNewObject<QVHarmovaApplication>());
    // An ASSERT, because askHost() would otherwise call through a wrong or null host. The cast
    // compares the pointers as hosts, since a base class may lie at another address than the whole
    // object.
    ASSERT_EQ(QVResynthesisHost::getHost(), static_cast<QVResynthesisHost*>(application.get()));
    EXPECT_EQ(askHost(), (Answers{false, false, false, false, false, false}));

    application->setTemporaryPlayOriginal(true);
    application->setTemporaryScrubTimeMode(true);
    QVExportPanel::exportPanel()->setExporting(true);
    QVPreferences::si()->setProcessStereoChannelsSeparately(true);
    EXPECT_EQ(askHost(), (Answers{true, false, true, true, false, false})) << "scrubbing starts only while playing";

    // The second round turns off what the first turned on, except the separate channels, and turns
    // on the rest. Every flag but scrubbing has then been seen both off and on.
    application->setTemporaryPlayOriginal(false);
    application->setTemporaryPlayDetectedPitch(true);
    QVExportPanel::exportPanel()->setExporting(false);
    QVPreferences::si()->setAlwaysUseBestQuality(true);
    EXPECT_EQ(askHost(), (Answers{false, true, true, false, true, false}));

    // Dropping the last reference destroys the application, which must also withdraw it as host.
    // Otherwise getHost() would hand the audio thread a dangling pointer.
    application = KTRef<QVHarmovaApplication>();
    EXPECT_EQ(QVResynthesisHost::getHost(), nullptr) << "a released application answers no more";
}

// Identity is what the other tests build on: they set a flag through one call of the accessor and
// expect the application to read it through another.
TEST_F(HarmovaApplicationTest, ThePanelAndThePreferencesAreSingletons)
{
    EXPECT_EQ(QVExportPanel::exportPanel(), QVExportPanel::exportPanel());
    EXPECT_EQ(QVPreferences::si(), QVPreferences::si());
    EXPECT_FALSE(QVExportPanel::exportPanel()->isExporting());
    EXPECT_FALSE(QVPreferences::si()->alwaysUseBestQuality());
}

// An application with info texts, as a bundle's would be.
class InfoApplication : public QVHarmovaApplication {
public:
    // Objects come before their keys, so "KTVersionInfo" leads to "3.0", and the nullptr ends the
    // list. "KTVendorInfo" is left out on purpose of the lookup: the delegate must answer null for
    // it.
    KTDictionary* getInfoDictionary() override
    {
        return KTDictionary::createWithObjectsAndKeys(KTSTR("Zephra"), KTSTR("KTTitleInfo"), KTSTR("3.0"), KTSTR("KTVersionInfo"), nullptr);
    }
};

// Keeps the senders in the order of arrival as plain pointers without a reference, so they may
// only be compared while the sender is alive.
class LaunchMessages : public KTObject {
public:
    void handleNotification(KTNotification* notification) override { senders.push_back(notification->getSender()); }
    std::vector<KTObject*> senders;
};

TEST_F(HarmovaApplicationTest, PlugInHostingAsksTheApplicationWhileItLives)
{
    // Fetched before an application exists, so that the last check can tell whether this very
    // delegate comes back.
    KTAudioPlugInHostDelegate* headless = KTAudioPlugInHostDelegate::getDelegate();
    // An allocation by new is completed by _initNewObject(), whose result is cast back to the
    // derived type before the KTRef takes it over.
    KTRef<InfoApplication> application = KTRef<InfoApplication>::adopt(static_cast<InfoApplication*>((new InfoApplication)->_initNewObject()));
    KTAudioPlugInHostDelegate* delegate = KTAudioPlugInHostDelegate::getDelegate();
    // Nothing installs the delegate here: creating the application is enough to change what
    // getDelegate() returns.
    ASSERT_EQ(delegate, QVAudioPlugInHostDelegate::getSharedDelegate());

    EXPECT_STREQ(delegate->getInfoString(KTSTR("KTVersionInfo"))->getCString(), "3.0");
    EXPECT_EQ(delegate->getInfoString(KTSTR("KTVendorInfo")), nullptr);
    // beginModal() and endModal() work as a pair on the application's panel level, which goes from
    // 0 to 1 and back to 0.
    delegate->beginModal();
    EXPECT_EQ(application->getPanelLevel(), 1) << "clicks do not activate windows while a plug-in initialises";
    delegate->endModal();
    EXPECT_EQ(application->getPanelLevel(), 0);
    EXPECT_FALSE(delegate->receivedStopEvent());

    KTRef<LaunchMessages> observer = KTRef<LaunchMessages>::adopt(static_cast<LaunchMessages*>((new LaunchMessages)->_initNewObject()));
    // No sender is named here, so it is the recorded pointer that proves who posted.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTApplicationLaunchingNotification"), nullptr);
    delegate->postLaunchingMessage(KTSTR("Analysing: Reverb (1 of 2)"));
    // Unregistered before the ASSERT below, which may leave the test and destroy the observer
    // while the centre still knew it.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    ASSERT_EQ(observer->senders.size(), 1u);
    EXPECT_EQ(observer->senders[0], application.get()) << "the message comes from the application";

    KTFilePath* tool = delegate->getPlugInTestToolPath();
    ASSERT_NE(tool, nullptr);
    EXPECT_STREQ(tool->getPosixPath()->getCString(), application->getApplicationFilePath()->getPosixPath()->getCString())
        << "no PlugInTest beside the test executable: the executable itself";

    application = KTRef<InfoApplication>();
    EXPECT_EQ(KTAudioPlugInHostDelegate::getDelegate(), headless) << "the headless default returns with the application";
}

// Walks through the states in turn: no application gives true, an application without a document
// false, with one true, after its removal false, and after the release true again.
TEST_F(HarmovaApplicationTest, ClientDevicesLayOutTheMixerOnlyForAnOpenDocumentOfTheApplication)
{
    ASSERT_TRUE(KTClientDeviceHasDocument()) << "without an application every mixer counts as a document's";
    KTRef<QVHarmovaApplication> application = KTRef<QVHarmovaApplication>::adopt(KTNewObject<QVHarmovaApplication>());
    EXPECT_FALSE(KTClientDeviceHasDocument()) << "no document is open";
    // The test's own reference keeps the document alive past removeDocument().
    KTRef<KTDocument> document = KTRef<KTDocument>::adopt(KTNewObject<KTDocument>());
    application->addDocument(document.get());
    EXPECT_TRUE(KTClientDeviceHasDocument());
    application->removeDocument(document.get());
    EXPECT_FALSE(KTClientDeviceHasDocument());
    application = KTRef<QVHarmovaApplication>();
    EXPECT_TRUE(KTClientDeviceHasDocument()) << "a released application is asked no more";
}

TEST(HarmovaApplicationClassesTest, TheFamilysClassesArePrimedInTheFamilysOrderEachAsOftenAsListed)
{
    // The family's list, repeats and all; the family's own panels, rulers and
    // inspectors follow it.
    const std::vector<std::string> family = {
        "KTValue", "KTNumber", "KTCompressor", "KTBzip2Compressor", "KTPopUpButtonAssoc", "KTReWire2AudioDevice",
        "KTBugReport", "KTBugReportWindowController", "KTBugReportDocument", "KTBetaChecklistLine", "KTBetaChecklistChapter",
        "KTBetaChecklistController", "KTBetaChecklistDocument", "KTBetaChecklistState", "KTBetaChecklistObjectPool",
        "KTBetaChecklistEnvironmentController", "KTBetaChecklistEnvironment", "KTBugReportController", "KTBetaChecklist",
        "KTBetaChecklist", "KTBetaChecklistChapterTemplate", "KTBetaChecklistLineTemplate", "KTAudioPlugInDescription",
        "KTAudioPlugInBinary", "KTAudioPlugInChannelFormat", "KTSoundFile", "KTMidiDevice", "KTMidiControllerDevice",
        "KTMidiControllerBank", "KTMidiControllerMapping", "KTMidiDeviceConfigCtrl", "KTMidiCtrlDevConfigCtrl",
        "QVRemoteMixerCtrl", "QVRemoteMixerMackie", "QVRemoteMixerMackieCtrl", "QVRemoteMixerLogic", "QVRemoteMixerLogicCtrl",
        "QVRemoteMixerSAC", "QVRemoteMixerSACCtrl", "QVArrangement", "QVArrangementController", "QVTrack", "QVMelody",
        "QVMelodyNote", "TZToneScale", "QVWaveSegment", "QVSourceWave", "QVBezierTimeHandle", "TZBezierSegment", "QVTimeTrack",
        "QVBarTimeDefinition", "TZColorTable", "TZDisplayedItem", "QVNote", "TZPosValue", "QVRawNoteSeparation",
        "QVEditorController", "QVDefEditorController", "QVAppearance", "QVAppearanceX", "QVAppearanceBlue",
        "QVPlayAlgorithmParams", "QVTimeMarker", "QVTransformationFilter", "QVDetectSoundfileParameters", "QVSoundFileBrowser",
        "QVSetupAssistant", "QVInspector", "QVTransportBarController", "QVFileBrowserController", "QVEditAssistantPanel",
        "QVCorrectPitchPanel", "QVQuantizeTimePanel", "QVNoteNameFormatter", "KTFrequencyFormatter", "KTPerCentFormatter",
        "KTDecibelFormatter", "QVTransportBarViewController", "QVInspectorMidiSend", "QVInspectorPlayAlgo",
        "KTFontDescription", "KTTextAssoc", "KTPopUpButtonAssoc", "KTBetaChecklistEnvironment", "KTPopUpButtonAssoc",
        "QVValueMapView", "QVDefArrangementDocument", "KTPopUpButtonSelectionAssoc", "QVImportPanel", "KTSoundFileRegionPanel",
        "QVArrangementDocument", "QVDefArrangementDocument", "QVEditorView", "QVDefEditorView", "KTByteFormatter",
        "QVAudioFolderPanel", "KTAudioFilePlayer", "QVArrangementPlayer", "QVSoundbank", "QVSoundbankController",
        "QVBrevantSoundbank", "QVDunmarrowSoundbank", "QVFileBrowserOverView", "KTSoundFileBrowserDataField",
        "QVSoundFileOverView", "QVFileBrowserDataField"};
    int count = 0;
    const KTPrimedClass* classes = QVGetFamilyPrimedClasses(&count);
    // Guards the loop below, which reads as many entries as the family list has.
    ASSERT_GE(count, int(family.size()));
    std::vector<std::string> primed;
    for (int i = 0; i < int(family.size()); ++i)
        primed.push_back(classes[i].name);
    // Comparing whole vectors checks order and repeats together. KTPopUpButtonAssoc, for example,
    // must turn up three times, each time at its own place; a comparison of sets would miss that.
    EXPECT_EQ(primed, family);
    // The entries from family.size() on are additions. One that named a class of the family again
    // would have it primed more often than the list says.
    for (int i = int(family.size()); i < count; ++i)
        EXPECT_EQ(std::count(family.begin(), family.end(), classes[i].name), 0) << classes[i].name << " is listed once, in the list";
}

} // namespace
