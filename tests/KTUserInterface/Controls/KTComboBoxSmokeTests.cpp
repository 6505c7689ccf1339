// A combo box and a text field with stepper arrows in a real GTK window,
// driven by GTK's own pointer and key events: the arrow part's menu chooses
// an item by keys, typed text selects the item it names, a click on the
// arrows steps once and holding them repeats on the loop's timers. Needs a
// display (CI gives it a virtual one); skipped without.
#include "Controls/KTControlTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "Text/KTTextTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextFieldArrows.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

namespace {

// Handles a pointer event of the drawing area now (a press runs its
// tracking inside).
void pointerNow(GdkEventType type, GdkWindow* window, int x, int y)
{
    GdkEvent* event = createPointerEvent(type, window, x, y, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void putKey(GdkWindow* window, guint keyval, const char* text) { putEvent(createKeyEvent(window, keyval, text)); }

struct DelayedRelease {
    GdkWindow* window;
    int x, y;
};

TEST(KTComboBoxSmokeTest, MenuKeysTypedTextAndArrowsWorkThroughGtkEvents)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(300, 200));
    KTRef<TestActionRecorder> recorder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());

    KTRef<KTComboBox> combo = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
    combo->setFrame(KTMakeRect(20, 20, 160, 22));
    combo->setValueForKey(dejaVuSans(12), KTSTR("font"));
    combo->setMode(KTComboBoxIdentifierMode);
    KTList* titles = KTList::createWithObjects(utf8("Apricot"), utf8("Apron"), utf8("Banana"), nullptr);
    combo->setItemTitles(titles);
    combo->setActionName(KTSTR("chosen"));
    combo->setResponder(recorder.get());
    window->addView(combo.get());

    KTRef<KTNumberFormatter> steps = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    steps->setPrecision(0);
    steps->setMinFloatValue(-1000);
    steps->setMaxFloatValue(1000);
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    field->setFrame(KTMakeRect(20, 80, 80, 22));
    field->setValueForKey(dejaVuSans(12), KTSTR("font"));
    field->setFormatter(steps.get());
    field->setTitle(utf8("10"));
    window->addView(field.get());
    field->_createArrows();
    KTTextFieldArrows* arrows = field->getArrows();
    ASSERT_NE(arrows, nullptr);

    window->orderFront();
    GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
    ASSERT_NE(area, nullptr);
    GdkWindow* areaWindow = gtk_widget_get_window(area);
    ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(areaWindow); }));
    runPendingEvents();
    GdkWindow* topWindow = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(window->getPrivate())));

    // The arrow part: the menu runs under the field; three downs and Return
    // choose its third item.
    for (int i = 0; i < 3; ++i)
        putKey(topWindow, GDK_KEY_Down, "");
    putKey(topWindow, GDK_KEY_Return, "\r");
    pointerNow(GDK_BUTTON_PRESS, areaWindow, 20 + 160 - 8, 31);
    EXPECT_EQ(combo->getSelectedItemIndex(), 2);
    EXPECT_EQ(testUtf8(combo->getTitle()), "Banana");
    EXPECT_EQ(recorder->received.size(), 1u);
    runPendingEvents();

    // Typed text that names an item selects it when the editing ends (the
    // completer takes Return to select the whole title, so the field stops).
    combo->stopEditing();
    pointerNow(GDK_BUTTON_PRESS, areaWindow, 40, 31);
    ASSERT_TRUE(combo->isEditing());
    for (const char* c = "Apron"; *c; ++c)
        putKey(topWindow, gdk_unicode_to_keyval(guint32(*c)), std::string(1, *c).c_str());
    putKey(topWindow, GDK_KEY_Return, "\r");
    runPendingEvents();
    combo->stopEditing();
    EXPECT_TRUE(runUntil([&] { return !combo->isEditing(); }));
    EXPECT_EQ(combo->getSelectedItemIndex(), 1);
    EXPECT_EQ(testUtf8(combo->getTitle()), "Apron");

    // A click on the upper arrow steps once.
    const _KTRect arrowsFrame = arrows->getFrame();
    const int arrowsX = int(arrowsFrame.x + arrowsFrame.width / 2);
    const int upperY = int(arrowsFrame.y + 4);
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, arrowsX, upperY, GDK_BUTTON1_MASK));
    pointerNow(GDK_BUTTON_PRESS, areaWindow, arrowsX, upperY);
    EXPECT_EQ(testUtf8(field->getTitle()), "11");
    runPendingEvents();

    // Held for a second and a half, the lower arrow repeats on the loop's
    // timers (after half a second, then every third of one).
    static DelayedRelease release;
    release = DelayedRelease{areaWindow, arrowsX, int(arrowsFrame.y + arrowsFrame.height - 4)};
    g_timeout_add(1500, [](gpointer) -> gboolean {
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, release.window, release.x, release.y, GDK_BUTTON1_MASK));
        return G_SOURCE_REMOVE;
    }, nullptr);
    pointerNow(GDK_BUTTON_PRESS, areaWindow, release.x, release.y);
    const int held = field->getIntValue();
    EXPECT_LT(held, 10) << "more than one step down from 11";
    EXPECT_GE(held, 6);
    window->close();
}

} // namespace
