// The note-editor window of a one-melody document in a real GTK window: the
// toplevel is titled with the document and melody names, choosing the pitch
// tool puts the pitch inspector into the inspector area, and after the user
// (here: GTK) resizes the window the melody selector is again 12 pixels from
// the right edge. Needs a display (CI gives it a virtual one); without one
// the test is skipped, never passed.
#include "EditorWindowTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/Inspectors/QVInspector.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"

#include <cmath>

namespace editorwindowtest {
namespace {

TEST(EditorControllerSmokeTest, TitleInspectorAndSelectorPlaceOnGtk)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    TemporaryPreferences preferences;
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
    melody->setMelodyName(KTSTR("Vocal"));
    KTRef<QVEditorController> controller = KTRef<QVEditorController>::adopt(KTNewObject<QVEditorController>());
    document->_addWindowController(controller.get());
    controller->makeWindow();
    KTRef<KTList> melodies = KTRef<KTList>::adopt(KTNewObject<KTList>());
    melodies->addObject(melody);
    controller->addMelodies(melodies.get());
    controller->updateControls(true);
    KTWindow* window = controller->getWindow();

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(
        static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop())->getWindowDrawingArea(window->getPrivate())));
    ASSERT_TRUE(GTK_IS_WINDOW(toplevel));
    const std::string title = gtk_window_get_title(GTK_WINDOW(toplevel));
    EXPECT_EQ(title.rfind("Untitled Arrangement - ", 0), 0u) << title;
    EXPECT_NE(title.find("Vocal"), std::string::npos) << title;

    auto* editor = dynamic_cast<QVEditorView*>(controller->getHrmvView());
    ASSERT_NE(editor, nullptr);
    editor->setToolMode(6);
    auto* inspector = dynamic_cast<QVInspector*>(editor->getCurrentInspector());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->getInspectorType(), 2);
    EXPECT_EQ(inspector->getView()->getSuperview(), static_cast<KTView*>(window->getRootView()));
    EXPECT_EQ(inspector->getView()->getFrame().x, controller->getInspectorFrame().x);

    gtk_window_resize(GTK_WINDOW(toplevel), 1100, 640);
    ASSERT_TRUE(runUntil([&] { return std::fabs(window->getContentSize().width - 1100) < 1; }));
    runPendingEvents();
    const _KTRect selector = controller->getMelodySelector()->getFrame();
    EXPECT_FLOAT_EQ(selector.x + selector.width, window->getContentSize().width - 12);
    const _KTRect played = controller->getPlayedTracksPopUp()->getFrame();
    EXPECT_FLOAT_EQ(played.x + played.width, selector.x - 8);

    controller->close();
}

} // namespace
} // namespace editorwindowtest
