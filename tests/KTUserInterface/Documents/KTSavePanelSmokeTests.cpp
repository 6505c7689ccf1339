// The real save dialog end to end: "Save As" of a never-saved document opens
// a GtkFileChooserDialog offering the document's two types; the test types
// "Song" in it, picks the second type and accepts. The file is written as
// Song.mid with that type's code, and the window takes the name. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "GtkWindowTestSupport.h"
#include "KTShellTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Files/PlatformFileMetadata.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The document offers hva first and mid second, and the test relies on that order when it picks
// the second filter. Both pointers must be set before the save panel asks for the types, because a
// null argument ends the list early. They are plain pointers that hold no reference.
class TwoTypeDocument : public ShellTestDocument {
public:
    KTList* getWritableFileTypes() override { return KTList::createWithObjects(hva, mid, nullptr); }
    KTFileType* hva = nullptr;
    KTFileType* mid = nullptr;
};

// State shared between the test and its timer callback. It lives on the test's stack and is passed
// by address, so the timer must be gone before the driver goes out of scope. The ticks count only
// calls that found a mapped dialog.
struct DialogDriver {
    std::string folder;
    int ticks = 0;
    bool accepted = false;
    std::vector<std::string> offeredFilters;
};

// First fills in the folder, the name and the second type; a few ticks
// later, once the dialog has taken them, accepts.
gboolean driveSaveDialog(gpointer data)
{
    auto* driver = static_cast<DialogDriver*>(data);
    auto* dialog = static_cast<GtkWidget*>(Platform::GtkFileDialogs::getRunningDialogWidget());
    // The timer starts before the dialog exists, so early calls find no widget or one not yet on
    // screen; they keep polling without using up a tick.
    if (!dialog || !gtk_widget_get_mapped(dialog))
        return G_SOURCE_CONTINUE;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (driver->ticks++ == 0) {
        // GTK returns a new list whose filters still belong to the chooser, so only the list
        // itself is freed below, after its last use.
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (GSList* item = filters; item; item = item->next)
            driver->offeredFilters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
        if (g_slist_length(filters) >= 2)
            gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(g_slist_nth_data(filters, 1)));
        g_slist_free(filters);
        gtk_file_chooser_set_current_folder(chooser, driver->folder.c_str());
        gtk_file_chooser_set_current_name(chooser, "Song");
        return G_SOURCE_CONTINUE;
    }
    // The first tick fills in the fields and leaves the count at 1; the tenth reaches 10 and goes
    // on. At 30 ms a tick, that gives the dialog about 270 ms to apply the folder, name and
    // filter.
    if (driver->ticks < 10)
        return G_SOURCE_CONTINUE;
    // Besides reporting success, this flag tells the test that the timer source has removed
    // itself.
    driver->accepted = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_REMOVE;
}

TEST(KTSavePanelSmokeTest, SaveAsOfANeverSavedDocumentWritesTheChosenTypeThroughTheRealDialog)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    {
        // The inner block makes the pool drain while the display scope is still alive.
        KTScopedAutoreleasePool pool;
        char pattern[] = "/tmp/kt-save-smoke-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string folder = pattern;
        KTApplication* application = KTNewObject<KTApplication>();
        ASSERT_EQ(KTApplication::getApplication(), application);

        // The document is created with plain new and _initNewObject, and adopt takes over that
        // first reference instead of adding another.
        KTRef<TwoTypeDocument> document = KTRef<TwoTypeDocument>::adopt(static_cast<TwoTypeDocument*>((new TwoTypeDocument)->_initNewObject()));
        document->hva = registeredType("Harmova", "hva", "HVA1");
        document->mid = registeredType("MIDI", "mid", "Midi");
        KTRef<ShellTestController> controller = KTRef<ShellTestController>::adopt(KTNewObject<ShellTestController>());
        document->addWindowController(controller.get());
        application->addDocument(document.get());

        DialogDriver driver;
        driver.folder = folder;
        // If the driver never gets to accept, this cancels the dialog after ten seconds, so the
        // save call returns and the test fails instead of hanging.
        const guint watchdog = g_timeout_add(10000, [](gpointer) -> gboolean {
            if (auto* dialog = static_cast<GtkWidget*>(Platform::GtkFileDialogs::getRunningDialogWidget()))
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }, nullptr);
        // Both timers must be installed before the action is sent: the save call doesn't return
        // until the dialog ends, and the callbacks run from the loop inside it.
        const guint driverSource = g_timeout_add(30, &driveSaveDialog, &driver);
        document->handleAction(KTAction::createWithName(KTSTR("KTSaveDocumentAs")));
        g_source_remove(watchdog);
        // After accepting, the callback returned G_SOURCE_REMOVE and its source id is no longer
        // valid. Otherwise the source is still active and would go on using the driver on this
        // stack frame.
        if (!driver.accepted)
            g_source_remove(driverSource);

        EXPECT_TRUE(driver.accepted);
        EXPECT_EQ(driver.offeredFilters, (std::vector<std::string>{"Harmova", "MIDI"}));
        const std::string written = folder + "/Song.mid";
        EXPECT_TRUE(std::filesystem::is_regular_file(written));
        Platform::TypeAndCreator codes;
        EXPECT_EQ(Platform::getTypeAndCreator(written, codes), 0);
        // The code is read back from the file on disk, which shows that the picked format decided
        // the metadata as well as the extension.
        EXPECT_EQ(codes.type, Platform::makeFourCharCode("Midi"));
        ASSERT_NE(document->getFilePath(), nullptr);
        EXPECT_EQ(utf8Of(document->getFilePath()->getPosixPath()), written);
        EXPECT_EQ(utf8Of(controller->getWindow()->getTitle()), "Song.mid");
        EXPECT_EQ(application->getPanelLevel(), 0);

        application->removeDocument(document.get());
        // The controller is detached only if the document still lists it once the application has
        // let the document go.
        if (document->getWindowControllers()->containsObjectIdenticalTo(controller.get()))
            document->removeWindowController(controller.get());
        controller->close();
        application->release();
        // The overload with an error code doesn't throw, so a failed cleanup can't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace
