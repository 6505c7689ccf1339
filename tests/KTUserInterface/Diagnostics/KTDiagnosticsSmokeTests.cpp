// On the real backend: "newBugReport" opens the report window with its fields
// on GTK, and the report it shows is saved and read back equal. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "Documents/KTShellTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(KTDiagnosticsSmokeTest, NewBugReportOpensItsWindowAndTheReportSurvivesASave)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTScopedAutoreleasePool pool;
    char pattern[] = "/tmp/kt-report-smoke-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(posixPathOf(folder + "/Test Preferences"));
    const int searchPaths = KTUIDLoader::getSearchPaths()->getCount();
    KTUIDLoader::addSearchPath(KTFilePath::createWithPosixPath(KTSTR(KT_SHIPPED_RESOURCES_DIR)));
    PlatformHeadlessAudioSystem audio;
    PlatformAudioSystem::setDefault(&audio);
    KTApplication* application = KTNewObject<KTApplication>();
    ASSERT_EQ(KTApplication::getApplication(), application);

    application->handleAction(KTAction::createWithName(KTSTR("newBugReport")));
    ASSERT_EQ(application->getDocuments()->getCount(), 1);
    KTRef<KTBugReportDocument> document = KTRef<KTBugReportDocument>::retain(KTCast<KTBugReportDocument>(application->getDocuments()->getObjectAtIndex(0)));
    ASSERT_NE(document.get(), nullptr);
    auto* controller = KTCast<KTBugReportWindowController>(document->getWindowControllers()->getObjectAtIndex(0));
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->getWindow(), nullptr);
    GdkWindow* shown = showAndDrawWindow(display.loop.get(), controller->getWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(gdk_window_is_viewable(shown));
    EXPECT_TRUE(controller->getWindow()->isVisible());
    EXPECT_TRUE(controller->getModuleView()->isUILoaded());
    EXPECT_GT(controller->getTextView()->getString()->getLength(), 0);

    document->getBugReport()->setBugReport(KTSTR("It stops when the window opens."));
    const std::string path = folder + "/Smoke.ktbr";
    ASSERT_TRUE(document->writeToFile(posixPathOf(path)));
    KTRef<KTBugReportDocument> reread = KTRef<KTBugReportDocument>::adopt(KTNewObject<KTBugReportDocument>());
    ASSERT_TRUE(reread->loadContentsOfFile(posixPathOf(path)));
    for (const char* key : {"bugReport", "systemDescription", "appData", "reproducable", "preferences"}) {
        KTString* name = KTString::createWithCString(key);
        EXPECT_EQ(utf8Of(KTCast<KTString>(reread->getBugReport()->getValueForKey(name))),
            utf8Of(KTCast<KTString>(document->getBugReport()->getValueForKey(name))))
            << key;
    }

    controller->handleAction(KTAction::createWithName(KTSTR("performCancel")));
    EXPECT_EQ(application->getDocuments()->getCount(), 0);
    application->release();
    PlatformAudioSystem::setDefault(nullptr);
    KTList* paths = KTUIDLoader::getSearchPaths();
    while (paths->getCount() > searchPaths)
        paths->removeLastObject();
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
