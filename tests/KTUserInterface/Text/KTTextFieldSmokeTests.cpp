// A text field and two text views in a real GTK window: keys put into GTK's
// queue reach the field editor through the platform's text input and Return
// ends the editing; text copied in one view pastes into the other through the
// X clipboard. Needs a display (CI gives it a virtual one); skipped without.
#include "Controls/KTControlTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "Text/KTTextTestSupport.h"

#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

namespace {

GdkEvent* pressAt(GdkWindow* window, int x, int y)
{
    return createPointerEvent(GDK_BUTTON_PRESS, window, x, y, 0);
}

// A key press as the keyboard would make it, queued for GTK.
void putKey(GdkWindow* window, guint keyval, const char* text)
{
    putEvent(createKeyEvent(window, keyval, text));
}

TEST(KTTextFieldSmokeTest, TypedKeysEndInTheTitleAndCopiedTextPastesThroughTheClipboard)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    // Pasteboards made by earlier tests are bound to the in-memory server.
    KTPasteboardCleanUpHandler(nullptr);
    {
        RecordingApplicationScope application;
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(300, 200));
        KTRef<TestActionRecorder> recorder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
        KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
        field->setFrame(KTMakeRect(20, 20, 100, 22));
        field->setValueForKey(dejaVuSans(12), KTSTR("font"));
        field->setActionName(KTSTR("changed"));
        field->setResponder(recorder.get());
        window->addView(field.get());
        KTRef<KTTextView> source = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
        KTRef<KTTextView> target = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
        source->setFrame(KTMakeRect(20, 60, 200, 30));
        target->setFrame(KTMakeRect(20, 110, 200, 30));
        for (KTTextView* view : {source.get(), target.get()}) {
            view->setFont(dejaVuSans(12));
            view->setEditable(true);
            view->setSelectable(true);
            window->addView(view);
        }
        window->orderFront();
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        GdkWindow* areaWindow = gtk_widget_get_window(area);
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(areaWindow); }));
        runPendingEvents();

        GdkEvent* press = pressAt(areaWindow, 60, 31);
        gtk_main_do_event(press);
        gdk_event_free(press);
        ASSERT_TRUE(field->isEditing());
        GdkWindow* topWindow = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(window->getPrivate())));
        putKey(topWindow, GDK_KEY_1, "1");
        putKey(topWindow, GDK_KEY_2, "2");
        putKey(topWindow, GDK_KEY_Return, "\r");
        EXPECT_TRUE(runUntil([&] { return !field->isEditing(); }));
        EXPECT_EQ(testUtf8(field->getTitle()), "12");
        EXPECT_EQ(recorder->received.size(), 1u);

        source->setString(utf8("copied words"));
        source->setSelectedRange(KTMakeRange(7, 5));
        source->handleAction(KTAction::createWithName(KTSTR("KTCopy")));
        target->handleAction(KTAction::createWithName(KTSTR("KTPaste")));
        EXPECT_EQ(testUtf8(target->getString()), "words");
        window->close();
    }
    KTPasteboardCleanUpHandler(nullptr);
}

} // namespace
