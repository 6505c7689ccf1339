// The export panel in a real GTK window: it runs modally for a one-track
// arrangement on the offline device, and a click on "Cancel" ends the loop
// and closes the window. Needs a display (CI gives it a virtual one);
// without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Carries what the timer callback and the test share while the modal loop blocks the test: the
// panel and loop go in, and whether the click was sent and how many ticks passed come out. It
// lives on the test's stack, so the timer must be gone before the test's inner scope ends.
struct ClickState {
    QVExportPanel* panel = nullptr;
    KTEventLoop* loop = nullptr;
    bool clicked = false;
    int ticks = 0;
};

// Clicks the middle of "Cancel" once the window can be seen; gives up (and
// stops the loop, so the test fails instead of hanging) after five seconds.
gboolean giveUp(gpointer)
{
    // With no modal window there is nothing to stop, as when the run has already ended.
    if (KTApplication::getApplication()->getModalWindow())
        KTApplication::getApplication()->stopModal();
    return G_SOURCE_REMOVE;
}

// Runs every 50 ms from inside the modal loop. Each tick either finds the window not ready and
// asks to be called again, or acts once and removes its own source.
gboolean clickCancel(gpointer data)
{
    auto* state = static_cast<ClickState*>(data);
    KTWindow* window = state->panel->getWindow();
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(state->loop->getPlatformLoop());
    auto* area = window ? static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate())) : nullptr;
    GdkWindow* areaWindow = area ? gtk_widget_get_window(area) : nullptr;
    // Counted before anything else, so waiting ticks count too: the 101st tick, a little over 5
    // seconds in, ends the loop with clicked still false. A click can therefore happen at tick 100
    // at the latest.
    if (++state->ticks > 100) {
        KTApplication::getApplication()->stopModal();
        return G_SOURCE_REMOVE;
    }
    if (!areaWindow || !gdk_window_is_viewable(areaWindow))
        return G_SOURCE_CONTINUE;
    const _KTRect cancel = state->panel->getCancelButton()->getFrame();
    const int x = int(cancel.x + cancel.width / 2), y = int(cancel.y + cancel.height / 2);
    // Events still in the queue may belong to showing and laying out the window, so the click
    // waits for a tick that finds the queue empty.
    if (gtk_events_pending())
        return G_SOURCE_CONTINUE;
    state->clicked = true;
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, areaWindow, x, y, 0));
    // GDK reports the modifier state from just before an event: no button is down before the
    // press, but button 1 is down before the release.
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, x, y, GDK_BUTTON1_MASK));
    return G_SOURCE_REMOVE;
}

TEST(ExportPanelSmokeTest, TheModalPanelEndsWithAClickOnCancel)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    char pattern[] = "/tmp/zephra-export-smoke-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    // The shared preferences are dropped before the path changes, so that what the panel reads and
    // stores goes to the temporary folder rather than to a real preferences file.
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
    KTAudioTimeManager::getTimeManager();
    {
        RecordingApplicationScope application;
        KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        QVTrack* track = arrangement->addTrack();
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(0, 0, 1, 6000);
        track->getMelody()->_insertNoteAtIndex(note.get(), 0);
        KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
        device->loadDriver();
        arrangement->getMixer()->setAudioDevice(device.get());

        QVExportPanel* panel = QVExportPanel::exportPanel();
        ClickState state{panel, display.loop.get()};
        const guint timer = g_timeout_add(50, clickCancel, &state);
        // A second way out, at 8 seconds and so later than the 5 seconds of clickCancel. It does
        // not touch the state, the panel or its window, so it works even if those keep the first
        // timer from finishing.
        const guint failsafe = g_timeout_add(8000, giveUp, nullptr);
        // Blocks until the modal loop is stopped. Both timers have to be installed before this
        // call, because nothing after it runs until then.
        panel->runAudioExportWithArrangement(arrangement.get());
        if (!state.clicked)
            g_source_remove(timer);
        g_source_remove(failsafe);
        EXPECT_TRUE(state.clicked);
        EXPECT_LE(state.ticks, 100) << "the loop was ended by the click, not by the time-out";
        EXPECT_FALSE(panel->getWindow()->isVisible());
        EXPECT_FALSE(panel->isExporting());
        panel->close();
        // The panel comes from exportPanel() and is not owned here, so its link to the arrangement
        // is cut before the reference to the arrangement goes. The mixer lets go of the device for
        // the same reason.
        panel->setArrangement(nullptr);
        arrangement->getMixer()->setAudioDevice(nullptr);
        arrangement->disposeTracks();
    }
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
