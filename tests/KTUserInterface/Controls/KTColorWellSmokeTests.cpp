// The colour well over the real desktop picker: a press opens the GTK colour
// chooser at the well's colour; the colour the test then selects in it
// reaches the well while it is open, and choosing keeps it while cancelling
// gives the start colour back. Needs a display (CI gives it a virtual one);
// without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTColorWell.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTCocoaBundle.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformColorPicker.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace {

struct PickerDriver {
    GdkRGBA select;
    int response;
    int ticks = 0;
    bool answered = false;
    float redWhileOpen = -1;
    GdkRGBA shownAtStart{};
    KTColorWell* well = nullptr;
};

// Selects the colour once the chooser is up; a few ticks later, after the
// live report reached the well, answers.
gboolean drivePicker(gpointer data)
{
    auto* driver = static_cast<PickerDriver*>(data);
    auto* dialog = static_cast<GtkWidget*>(Platform::GtkColorPicker::getRunningDialogWidget());
    if (!dialog || !gtk_widget_get_mapped(dialog))
        return G_SOURCE_CONTINUE;
    if (driver->ticks++ == 0) {
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &driver->shownAtStart);
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &driver->select);
        return G_SOURCE_CONTINUE;
    }
    if (driver->ticks < 5)
        return G_SOURCE_CONTINUE;
    if (KTColor* color = driver->well->getColor())
        driver->redWhileOpen = color->getRedValue();
    driver->answered = true;
    gtk_dialog_response(GTK_DIALOG(dialog), driver->response);
    return G_SOURCE_REMOVE;
}

TEST(KTColorWellSmokeTest, TheGtkChooserReportsLiveAndTellsChoosingFromCancelling)
{
    // The chooser keeps its custom colours in the desktop's settings: not the tester's.
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    KTScopedAutoreleasePool pool;
    RecordingApplicationScope application;
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTAppearance::setCurrentAppearance(simple.get());
    _KTResetCocoaBundleState(KTSTR("/nonexistent-zephra-frameworks"));
    for (int response : {int(GTK_RESPONSE_OK), int(GTK_RESPONSE_CANCEL)}) {
        KTRef<KTColorWell> well = KTRef<KTColorWell>::adopt(KTNewObject<KTColorWell>());
        well->setFrame(KTMakeRect(0, 0, 40, 20));
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(100, 60));
        window->addView(well.get());
        well->setColor(KTColor::createWithRGBValues(0, 0, 1));
        PickerDriver driver{GdkRGBA{1, 0, 0, 1}, response};
        driver.well = well.get();
        const guint watchdog = g_timeout_add(10000, [](gpointer) -> gboolean {
            if (auto* dialog = static_cast<GtkWidget*>(Platform::GtkColorPicker::getRunningDialogWidget()))
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }, nullptr);
        const guint source = g_timeout_add(30, &drivePicker, &driver);
        well->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, well->transformPointToScreen(KTMakePoint(5, 5)), 1, 1, 0));
        g_source_remove(watchdog);
        if (!driver.answered)
            g_source_remove(source);

        ASSERT_TRUE(driver.answered) << response;
        EXPECT_EQ(driver.shownAtStart.blue, 1.0) << "the chooser starts at the well's colour";
        EXPECT_EQ(driver.redWhileOpen, 1.0f) << "the pick reached the well while the chooser was open";
        ASSERT_NE(well->getColor(), nullptr);
        if (response == GTK_RESPONSE_OK) {
            EXPECT_EQ(well->getColor()->getRedValue(), 1.0f);
            EXPECT_EQ(well->getColor()->getBlueValue(), 0.0f);
        } else {
            EXPECT_EQ(well->getColor()->getRedValue(), 0.0f);
            EXPECT_EQ(well->getColor()->getBlueValue(), 1.0f) << "cancelling gives the start colour back";
        }
        window->close();
    }
    _KTResetCocoaBundleState(nullptr);
    _KTAppearanceResetRegistry();
}

} // namespace
