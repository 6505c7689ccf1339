// Tunebay's actions on the selected sound file that reach the rest of the
// application: adding it to the current arrangement (only under a note
// editor, not a definition editor) and opening its analysis in the
// definition editor, each enabled as the menu shows it.
#include "QVFileBrowserTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <gtest/gtest.h>

using namespace tunebaytest;

namespace tunebayactionstest {

// Runs the file browser's actions against an arrangement document, with take.wav selected at the
// start of each test. An action looks for its target through the application's current melody
// view, which showInEditor sets. Progress panel, audio player and default device outlive a test,
// so TearDown puts them back.
class TunebayActionsTest : public TunebayTest {
protected:
    void SetUp() override
    {
        TunebayTest::SetUp();
        KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
        // Remembered before anything can start the device, so TearDown stops it only if it was
        // started during the test.
        deviceWasRunning = device && device->isRunning();
        panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        KTProgressPanel::setProgressPanel(panel.get());
        document = KTNewObject<QVArrangementDocument>();
        document->getArrangement()->createMixer();
        // The file has to exist before the browser window is made and the path is selected.
        ASSERT_TRUE(writeWave(path("tree/take.wav")));
        makeWindowController();
        controller->selectFilePath(treePath("take.wav"));
    }
    void TearDown() override
    {
        // Cleared before the controller is closed and released, so the application doesn't keep a
        // pointer to it.
        application->setCurrentHrmvViewController(nullptr);
        if (editorController) {
            editorController->close();
            editorController->release();
        }
        KTList* documents = application->getDocuments();
        // Runs from the last document to the first, since closing one may take it off the list and
        // shift those behind it. Without a list the index starts at -1 and the loop is skipped.
        for (int i = documents ? documents->getCount() - 1 : -1; i >= 0; --i)
            static_cast<KTDocument*>(documents->getObjectAtIndex(i))->close();
        // The player is reached through a static getter and not owned by the fixture, so it has to
        // let go of the test's sound file before the folder is cleaned up.
        if (QVArrangementPlayer* player = QVFileBrowserController::getAudioFilePlayer())
            player->setSoundFile(nullptr);
        KTProgressPanel::setProgressPanel(nullptr);
        document->willRemoveFromApplication();
        document->release();
        // An editor that opened runs the default device for its mixer; it
        // is left as the test found it.
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice(); device && device->isRunning() && !deviceWasRunning)
            device->stop();
        TunebayTest::TearDown();
    }
    // The document's melody view of the given kind becomes the current one.
    void showInEditor(QVHrmvView* view)
    {
        editorController = KTNewObject<QVHrmvViewController>();
        editorController->makeWindowWithStyle(KTClosableWindowMask);
        document->_addWindowController(editorController);
        editorController->setHrmvView(view);
        // This makes the view count for the actions: they go by the application's current view,
        // not by which window is open.
        application->setCurrentHrmvViewController(editorController);
        ASSERT_EQ(application->getCurrentHrmvView(), view);
    }
    bool enabled(const char* name) { return controller->validateActionName(KTString::createWithCString(name)); }
    // Goes straight to handleAction without asking validateActionName, so sending a disabled
    // action checks that the action itself refuses as well.
    void send(const char* name) { controller->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    int definitionDocumentCount()
    {
        int count = 0;
        KTList* documents = application->getDocuments();
        // The cast gives null for documents of other kinds, so only definition documents add to
        // the count. No list gives 0.
        for (int i = 0; documents && i < documents->getCount(); ++i)
            count += KTCast<QVDefArrangementDocument>(documents->getObjectAtIndex(i)) ? 1 : 0;
        return count;
    }

    KTRef<KTProgressPanel> panel;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* editorController = nullptr;
    bool deviceWasRunning = false;
};

constexpr const char* kAdd = "QVFileBrowserAddSelectedFileToArrangementAction";
constexpr const char* kEdit = "QVFileBrowserEditSelectedFileDefinitionAction";

TEST_F(TunebayActionsTest, AddingToTheArrangementNeedsANoteEditorAndOneSoundFile)
{
    EXPECT_FALSE(enabled(kAdd)) << "no melody view";
    send(kAdd);
    EXPECT_EQ(document->getArrangement()->getNonEmptyMelodies()->getCount(), 0);

    KTRef<QVEditorView> editor = KTRef<QVEditorView>::adopt(KTNewObject<QVEditorView>());
    showInEditor(editor.get());
    EXPECT_TRUE(enabled(kAdd));
    // The editor stays current and only the selection changes, so the folder alone must disable
    // the action.
    controller->selectFilePath(treePath("Volumes"));
    EXPECT_FALSE(enabled(kAdd)) << "a folder";
    controller->selectFilePath(treePath("take.wav"));

    send(kAdd);
    KTList* melodies = document->getArrangement()->getNonEmptyMelodies();
    ASSERT_EQ(melodies->getCount(), 1) << "the file's notes went into the current arrangement";
}

TEST_F(TunebayActionsTest, TheDefinitionEditorsMelodyTakesNoFile)
{
    // take.wav is still selected and a melody view is current, so only the kind of view can make
    // the difference to the test above.
    KTRef<QVDefEditorView> definition = KTRef<QVDefEditorView>::adopt(KTNewObject<QVDefEditorView>());
    showInEditor(definition.get());
    EXPECT_FALSE(enabled(kAdd));
    send(kAdd);
    EXPECT_EQ(document->getArrangement()->getNonEmptyMelodies()->getCount(), 0);
}

TEST_F(TunebayActionsTest, OpeningInTheDefinitionEditorNeedsOneSoundFile)
{
    // Needs no melody view, unlike adding: it is enabled right after SetUp, with just the sound
    // file selected.
    ASSERT_TRUE(enabled(kEdit));
    send(kEdit);
    EXPECT_EQ(definitionDocumentCount(), 1) << testing::PrintToString(ScriptedAlerts::shown);
    // A second time brings the same editor back.
    send(kEdit);
    // Still 1: the second request finds the open definition document instead of making another for
    // the same file.
    EXPECT_EQ(definitionDocumentCount(), 1);

    controller->selectFilePath(treePath("Volumes"));
    EXPECT_FALSE(enabled(kEdit)) << "a folder";
    send(kEdit);
    // The count stays at the 1 opened before, so sending the action for a folder opened nothing.
    EXPECT_EQ(definitionDocumentCount(), 1);
}

} // namespace tunebayactionstest
