// Completion in a real GTK window: keys typed through GTK into a combo box
// that completes its item titles write the first matching title with the
// rest selected, and the list of the other candidates is mapped under the
// field. Needs a display (CI gives it a virtual one); skipped without.
#include "Controls/KTControlTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "Text/KTTextTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

namespace {

TEST(KTTextAutoCompleterSmokeTest, TypedKeysCompleteAComboBoxTitleAndMapTheListUnderTheField)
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

    KTRef<KTComboBox> combo = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
    combo->setFrame(KTMakeRect(20, 20, 160, 22));
    combo->setValueForKey(dejaVuSans(12), KTSTR("font"));
    combo->setMode(KTComboBoxIdentifierMode);
    combo->setItemTitles(KTList::createWithObjects(utf8("Apricot"), utf8("Apron"), utf8("Banana"), nullptr));
    window->addView(combo.get());

    window->orderFront();
    GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
    ASSERT_NE(area, nullptr);
    GdkWindow* areaWindow = gtk_widget_get_window(area);
    ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(areaWindow); }));
    runPendingEvents();
    GdkWindow* topWindow = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(window->getPrivate())));

    combo->startEditing();
    ASSERT_TRUE(combo->isEditing());
    KTTextView* editor = combo->getEditor();
    putEvent(createKeyEvent(topWindow, GDK_KEY_a, "a"));
    putEvent(createKeyEvent(topWindow, GDK_KEY_p, "p"));
    ASSERT_TRUE(runUntil([&] { return testUtf8(editor->getString()) == "Apricot" && editor->getSelectedRange().location == 2; }));
    EXPECT_EQ(testUtf8(editor->getString()->getSubstringWithRange(editor->getSelectedRange())), "ricot");

    KTTextAutoCompleter* completer = combo->getAutoCompleter();
    ASSERT_NE(completer, nullptr);
    KTWindow* list = completer->getMenuWindow();
    ASSERT_NE(list, nullptr);
    GtkWidget* listWidget = GTK_WIDGET(gtkLoop->getWindowWidget(list->getPrivate()));
    ASSERT_NE(listWidget, nullptr);
    EXPECT_TRUE(runUntil([&] { return gtk_widget_get_mapped(listWidget); }));
    const _KTRect bounds = editor->getBounds();
    const _KTPoint under = editor->transformPointToScreen(KTMakePoint(0, bounds.height));
    const _KTRect frame = list->getFrame();
    EXPECT_NEAR(frame.x, under.x, 1);
    EXPECT_NEAR(frame.y, under.y, 1);
    EXPECT_FLOAT_EQ(frame.height, bounds.height * 3) << "two proposals and one more row";

    combo->stopEditing();
    EXPECT_FALSE(list->isVisible()) << "the list goes with the editing";
    window->close();
}

} // namespace
