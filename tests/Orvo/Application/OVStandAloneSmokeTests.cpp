// The stand-alone instrument on the real GTK backend: it comes up with one
// window titled with the instrument's name, and the window manager's close
// of that window ends the program in order.
#include "StandAloneTestSupport.h"

#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class StandAloneSmokeTest : public StandAloneTest {
protected:
    StandAloneSmokeTest() { usesDisplay = true; }
};

bool hasEntry(const char* entry)
{
    const std::vector<std::string>& journal = standAloneJournal();
    return std::find(journal.begin(), journal.end(), entry) != journal.end();
}

TEST_F(StandAloneSmokeTest, TheInstrumentShowsOneWindowWhoseCloseEndsTheProgram)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    // A device of the headless audio system, which the test drives: no alert.
    PlatformHeadlessAudioDeviceSettings output;
    output.name = "Test Out";
    audio.addDevice(output);
    application->runsTerminate = true;
    // As the launch does: the window manager's requests reach the framework.
    KTRegisterPlatformEventHandlersIfNeeded(application.get());
    application->awake();

    KTWindow* window = KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow();
    ASSERT_EQ(application->getOpenWindows()->getCount(), 1);
    EXPECT_EQ(display->loop->getPlatformLoop()->getWindowsFrontToBack().size(), 1u);
    EXPECT_EQ(display->loop->getPlatformLoop()->getWindowTitle(window->getPrivate()), "ZephraInstrument");
    GdkWindow* area = showAndDrawWindow(display->loop.get(), window);
    ASSERT_NE(area, nullptr);

    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(gdk_window_get_toplevel(area)));
    putEvent(close);
    EXPECT_TRUE(runUntil([] {
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        return hasEntry("exit");
    }));
    EXPECT_TRUE(hasEntry("terminate"));

    EXPECT_EQ(application->getOpenWindows()->getCount(), 0);
    _KTApplicationResetLaunchState();
}

} // namespace
