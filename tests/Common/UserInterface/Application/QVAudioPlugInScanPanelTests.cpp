// Plug-in scans under the family application: the shared progress panel shows
// each test and Escape cancels the scan. The binaries are the audio tests'
// own VST modules, tested by the real test tool in a child process.
#include "Views/KTViewTestSupport.h"

#include "Common/UserInterface/Application/QVAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The application's delegate, with the test tool of the build in place of
// the one beside the test executable.
class ScanHostDelegate : public QVAudioPlugInHostDelegate {
public:
    // The path is fixed by the build, so the scan starts the tool that was built together with
    // these tests.
    KTFilePath* getPlugInTestToolPath() override
    {
        return KTFilePathForSystemPath(ZEPHRA_PLUGIN_TEST_TOOL);
    }
};

class PlugInScanPanelTest : public ViewTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zephra-scan-panel-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/vst");
        // Overwrites a value inherited from the environment, so that the scan searches the
        // temporary folder and does not pick up plug-ins installed on the machine.
        setenv("VST_PATH", (folder + "/vst").c_str(), 1);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/Scan Preferences.plist").c_str()));
        // Folder, catalogue and known binaries are cleared together. A result remembered from an
        // earlier test would spare a binary its test, and the panel would have nothing to show.
        KTAudioVSTPlugIn::setFolder(nullptr);
        KTAudioPlugInDescription::_releaseCatalogue();
        KTAudioPlugInDescription::setWellKnownBinaries(nullptr);
        KTAudioPlugInDescription::setPlugInKindEnabled(KTAudioPlugInKindVST, true);
        KTAudioPlugInHostDelegate::setDelegate(&delegate);
        // The fixture owns the panel and installs it as the shared one, so its text, bar and
        // window can still be read after the scan has closed it.
        panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        KTProgressPanel::setProgressPanel(panel.get());
    }
    void TearDown() override
    {
        // Needed when a test stops early with the panel still open; the panel is closed before it
        // gives up its place as the shared one.
        if (panel->isVisible())
            panel->close();
        KTProgressPanel::setProgressPanel(nullptr);
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
        KTAudioPlugInDescription::_releaseCatalogue();
        KTPreferences::_resetDefaultPreferences();
        unsetenv("VST_PATH");
        // With an error code the removal reports a failure there and does not throw out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void install(const char* name)
    {
        // Each plug-in is a copy of the same module under another file name, and the tests find it
        // by that name: First.so appears as First. Copying to a name already in use throws.
        std::filesystem::copy_file(std::string(ZEPHRA_FAKE_VST_FOLDER) + "/FakeVST_effect.so", folder + "/vst/" + name);
    }
    // Asking for the catalogue is also what sets off the scan, so this call is the action of a
    // test as well as its check. The result follows the order of the titles given, not that of the
    // catalogue. A title that is not found adds nothing, which makes the vector too short and
    // fails the comparison.
    static std::vector<int> statesOf(std::initializer_list<const char*> titles)
    {
        std::vector<int> states;
        KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
        for (const char* title : titles)
            for (int i = 0; i < catalogue->getCount(); ++i) {
                auto* description = static_cast<KTAudioPlugInDescription*>(catalogue->getObjectAtIndex(i));
                if (description->getTitle() && description->getTitle()->isEqualToCString(title))
                    states.push_back(description->getValidationState());
            }
        return states;
    }

    ScanHostDelegate delegate;
    KTRef<KTProgressPanel> panel;
    std::string folder;
};

} // namespace

TEST_F(PlugInScanPanelTest, TheScanShowsEachTestInTheApplicationsPanelAndClosesIt)
{
    install("First.so");
    install("Second.so");
    EXPECT_EQ(statesOf({"First", "Second"}), (std::vector<int>{KTAudioPlugInPassed, KTAudioPlugInPassed}));
    ASSERT_NE(panel->getWindow(), nullptr) << "the scan used the shared panel";
    const std::string shown = testUtf8(panel->getTextLabel()->getTitle());
    // The text is that of the last test, hence 2 of 2. Which of the two files is scanned last
    // depends on the order of the folder listing, so both names are accepted.
    EXPECT_TRUE(shown == "Analysing: First (2 of 2)" || shown == "Analysing: Second (2 of 2)") << shown;
    EXPECT_GT(panel->getProgressBar()->getFloatValue(), 0.5f) << "a finished test advances the bar toward its end";
    EXPECT_TRUE(panel->isCancelEnabled());
    EXPECT_FALSE(panel->isVisible()) << "the scan closes the panel it opened";
    // Opening and closing the panel must balance, or the application would still count a panel as
    // open after the scan.
    EXPECT_EQ(application->getPanelLevel(), 0);
}

TEST_F(PlugInScanPanelTest, EscapeInThePanelCancelsTheScanAndTheRestIsEnteredAsFailures)
{
    install("First.so");
    install("Second.so");
    // Escape pressed as the panel comes up: read at its first update.
    panel->setText(KTString::getEmptyString());
    // Posted before the scan starts and therefore already waiting when the panel first handles
    // events. The scan runs inside statesOf(), so there is no later moment at which the test could
    // press a key.
    headless()->postInputEvent(keyRecord(Platform::InputEvent::Kind::KeyDown, panel->getWindow(),
        Platform::KeySymbol::Escape, 27, 27));
    // Both binaries are copies of the module that passes in the test above, so the failures come
    // from the cancelling alone. Both still get an entry; neither is left out of the catalogue.
    EXPECT_EQ(statesOf({"First", "Second"}), (std::vector<int>{KTAudioPlugInFailed, KTAudioPlugInFailed}));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(application->getPanelLevel(), 0);
}

TEST_F(PlugInScanPanelTest, ARescanOfChosenBinariesShowsItsTestInThePanel)
{
    install("Only.so");
    ASSERT_EQ(statesOf({"Only"}), (std::vector<int>{KTAudioPlugInPassed}));
    KTAudioPlugInBinary* binary = nullptr;
    KTList* catalogue = KTAudioPlugInDescription::getPlugInDescriptions();
    for (int i = 0; i < catalogue->getCount(); ++i) {
        auto* description = static_cast<KTAudioPlugInDescription*>(catalogue->getObjectAtIndex(i));
        // The catalogue may hold plug-ins of other kinds as well. Only one VST module is installed
        // here, so the kind is enough to find its binary.
        if (description->getKind() == KTAudioPlugInKindVST)
            binary = description->getBinary();
    }
    ASSERT_NE(binary, nullptr);
    // The argument list ends with a null pointer.
    KTList* chosen = KTList::createWithObjects(binary, nullptr);
    KTAudioPlugInDescription::rescanPlugInDescriptionsOfBinaries(chosen);
    EXPECT_EQ(testUtf8(panel->getTextLabel()->getTitle()), "Analysing: Only (1 of 1)");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(statesOf({"Only"}), (std::vector<int>{KTAudioPlugInPassed}));
}
