// On the real backend: "newBugReport" opens the report window with its fields
// on GTK, and the report it shows is saved and read back equal. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "Documents/KTShellTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Diagnostics/KTAllocationClassCtrl.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorCtrl.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorView.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistController.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// For one test: the preferences in a scratch folder, the shipped definitions
// as a search folder, a scripted sound card and an application.
class SmokeShell {
public:
    // The steps run in the order they depend on: first the folder, then the preferences that live
    // in it, then the search path and the sound card, and the application last. The destructor
    // lets go of the application first, so these settings hold for its whole life.
    explicit SmokeShell(const std::string& pattern)
    {
        // mkdtemp writes the unique name into its argument, so the pattern is copied into a string
        // of its own first. If it fails, folder stays empty.
        std::string name = pattern;
        if (mkdtemp(name.data()))
            folder = name;
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixPathOf(folder + "/Test Preferences"));
        // The count is taken before the shipped folder is added. With 2 paths beforehand the list
        // grows to 3, and the destructor takes entries off the end until 2 are left.
        _searchPaths = KTUIDLoader::getSearchPaths()->getCount();
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_SHIPPED_RESOURCES_DIR));
        PlatformAudioSystem::setDefault(&_audio);
        application = KTNewObject<KTApplication>();
    }
    ~SmokeShell()
    {
        // The application goes while its sound card and preferences are still set. The default
        // sound system is cleared next because it points at the member _audio, which is destroyed
        // when this body ends.
        application->release();
        PlatformAudioSystem::setDefault(nullptr);
        KTList* paths = KTUIDLoader::getSearchPaths();
        while (paths->getCount() > _searchPaths)
            paths->removeLastObject();
        KTPreferences::_resetDefaultPreferences();
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // process from inside a destructor. The test for an empty name skips the removal when no
        // folder was made.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    // Owned: created at the end of the constructor and released by the destructor.
    KTApplication* application = nullptr;

private:
    int _searchPaths = 0;
    PlatformHeadlessAudioSystem _audio;
};

TEST(KTDiagnosticsSmokeTest, NewBugReportOpensItsWindowAndTheReportSurvivesASave)
{
    // The order of the locals matters, since they are destroyed in reverse: the shell goes first,
    // then the pool drains what is still autoreleased, and the display is let go last.
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTScopedAutoreleasePool pool;
    SmokeShell shell("/tmp/kt-report-smoke-XXXXXX");
    ASSERT_FALSE(shell.folder.empty());
    const std::string folder = shell.folder;
    KTApplication* application = shell.application;
    ASSERT_EQ(KTApplication::getApplication(), application);

    application->handleAction(KTAction::createWithName(KTSTR("newBugReport")));
    ASSERT_EQ(application->getDocuments()->getCount(), 1);
    // The list keeps its own reference, so this one is retained, whereas the fresh document
    // further down is adopted. It keeps the document usable after performCancel has taken it off
    // the application's list. A document of another class would give a null reference here.
    KTRef<KTBugReportDocument> document = KTRef<KTBugReportDocument>::retain(KTCast<KTBugReportDocument>(application->getDocuments()->getObjectAtIndex(0)));
    ASSERT_NE(document.get(), nullptr);
    auto* controller = KTCast<KTBugReportWindowController>(document->getWindowControllers()->getObjectAtIndex(0));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->getWindow(), nullptr);
    GdkWindow* shown = showAndDrawWindow(display.loop.get(), controller->getWindow());
    ASSERT_NE(shown, nullptr);
    // Viewable is more than created: the GDK window and all its ancestors are mapped.
    EXPECT_TRUE(gdk_window_is_viewable(shown));
    EXPECT_TRUE(controller->getWindow()->isVisible());
    EXPECT_TRUE(controller->getModuleView()->isUILoaded());
    // Nothing has been typed or set yet, so the window has to bring this text itself.
    EXPECT_GT(controller->getTextView()->getString()->getLength(), 0);

    // The text is set on the report, not typed into the window, so the comparison below concerns
    // the document's data alone.
    document->getBugReport()->setBugReport(KTSTR("It stops when the window opens."));
    const std::string path = folder + "/Smoke.ktbr";
    ASSERT_TRUE(document->writeToFile(posixPathOf(path)));
    // A second, new document does the reading. Its values can come only from the file, not from
    // the document that wrote it.
    KTRef<KTBugReportDocument> reread = KTRef<KTBugReportDocument>::adopt(KTNewObject<KTBugReportDocument>());
    ASSERT_TRUE(reread->loadContentsOfFile(posixPathOf(path)));
    for (const char* key : {"bugReport", "systemDescription", "appData", "reproducable", "preferences"}) {
        KTString* name = KTString::createWithCString(key);
        EXPECT_EQ(utf8Of(KTCast<KTString>(reread->getBugReport()->getValueForKey(name))),
            utf8Of(KTCast<KTString>(document->getBugReport()->getValueForKey(name))))
            << key;
    }

    // Cancelling in the window also takes its document off the application's list, so the count
    // drops from 1 to 0.
    controller->handleAction(KTAction::createWithName(KTSTR("performCancel")));
    EXPECT_EQ(application->getDocuments()->getCount(), 0);
}

// A checklist window and the allocation monitor's class window on GTK: the
// outline shows the plan and the detail module loads; a real double click on
// a class row opens the class window.
TEST(KTDiagnosticsSmokeTest, TheChecklistWindowAndAClassWindowOpenOnTheRealBackend)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTScopedAutoreleasePool pool;
    SmokeShell shell("/tmp/kt-checklist-smoke-XXXXXX");
    ASSERT_EQ(KTApplication::getApplication(), shell.application);
    {
        // The plan is a small tree: the chapter Plan holds the chapter Audio, whose list has the
        // single entry Play. The null ends the argument list of createWithObjects.
        KTBetaChecklistChapterTemplate* plan = KTBetaChecklistChapterTemplate::createWithTitleAndList(KTSTR("Plan"), nullptr);
        plan->addSubitem(KTBetaChecklistChapterTemplate::createWithTitleAndList(KTSTR("Audio"), KTList::createWithObjects(KTSTR("Play"), nullptr)));
        KTRef<KTBetaChecklist> checklist = KTRef<KTBetaChecklist>::adopt(KTNewObject<KTBetaChecklist>());
        checklist->initFromChapterTemplate(plan);
        KTRef<KTBetaChecklistDocument> document = KTRef<KTBetaChecklistDocument>::adopt(KTNewObject<KTBetaChecklistDocument>());
        // The checklist has to be in the document before the window controllers are made and their
        // window is drawn, as the outline takes its rows from it.
        document->setCheckList(checklist.get());
        document->makeWindowControllers();
        auto* controller = KTCast<KTBetaChecklistController>(document->getWindowControllers()->getObjectAtIndex(0));
        ASSERT_NE(controller, nullptr);
        GdkWindow* shown = showAndDrawWindow(display.loop.get(), controller->getWindow());
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(gdk_window_is_viewable(shown));
        EXPECT_TRUE(controller->getModuleView()->isUILoaded());
        // Of the three titles Plan, Audio and Play, one row is visible when the window opens.
        EXPECT_EQ(controller->getOutlineView()->getVisibleItems()->getCount(), 1);
        document->close();
    }
    {
        KTRef<KTAllocationMonitorCtrl> monitor = KTRef<KTAllocationMonitorCtrl>::adopt(KTNewObject<KTAllocationMonitorCtrl>());
        monitor->makeWindow();
        // The monitor is updated before it is drawn, so that there is a class row to click on.
        monitor->getMonitorView()->update();
        GdkWindow* shown = showAndDrawWindow(display.loop.get(), monitor->getWindow());
        ASSERT_NE(shown, nullptr);
        // Taken after the monitor's window is shown, so that window is already counted and just
        // the new one makes the difference.
        const int before = KTWindow::getOpenWindows()->getCount();
        // The first row, under the heading, in a view that starts 75 below the content's top.
        for (int clicks : {1, 2}) {
            // Together the loops send what GDK sends for a real double click: press, release,
            // press, double press, release. The double press comes after the second plain press
            // and before its release. The height is 75 + 19 = 94, and a release carries the button
            // mask because the button was still down until then.
            for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
                putEvent(createPointerEvent(type, shown, 40, 75 + 19, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0));
                if (type == GDK_BUTTON_PRESS && clicks == 2)
                    putEvent(createPointerEvent(GDK_2BUTTON_PRESS, shown, 40, 75 + 19, 0));
            }
        }
        // The events are only queued above and take effect when the loop runs. Waiting for exactly
        // one more window also catches a double click that opens two.
        EXPECT_TRUE(runUntil([&] { return KTWindow::getOpenWindows()->getCount() == before + 1; }));
        KTWindow* classWindow = nullptr;
        KTList* open = KTWindow::getOpenWindows();
        // The class window is found by its controller's type, so its place in the list of open
        // windows does not matter.
        for (int i = 0; i < open->getCount(); i++)
            if (KTCast<KTAllocationClassCtrl>(static_cast<KTWindow*>(open->getObjectAtIndex(i))->getWindowController()))
                classWindow = static_cast<KTWindow*>(open->getObjectAtIndex(i));
        ASSERT_NE(classWindow, nullptr);
        KTClassDescription* shownClass = static_cast<KTAllocationClassCtrl*>(classWindow->getWindowController())->getShownClassDescription();
        ASSERT_NE(shownClass, nullptr);
        // Which class stands in the first row is not fixed, so the title is compared with the
        // class the window says it shows.
        EXPECT_EQ(utf8Of(classWindow->getTitle()), utf8Of(shownClass->getClassname()));
        classWindow->close();
        monitor->close();
    }
}

} // namespace
