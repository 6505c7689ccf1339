// The arrangement window of a three-track document in a real GTK window: the
// track headers show their names, a press on the second track's solo button
// (put into GTK's own queue) shows its yellow state, and Insert Tracks with
// two at the end gives five tracks. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "EditorWindowTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/EditorWindows/QVInsertTrackController.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Rulers/QVArrangeVertiRulerView.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

namespace editorwindowtest {
namespace {

gboolean answerInsertTracks(gpointer data)
{
    auto* dialog = static_cast<QVInsertTrackController*>(data);
    if (!dialog->getWindow() || !dialog->getWindow()->isVisible() || !dialog->getNumberField())
        return G_SOURCE_CONTINUE;
    dialog->getNumberField()->setIntValue(2);
    dialog->getPositionMatrix()->setIntValue(QVInsertTrackController::AtEnd);
    dialog->handleAction(KTAction::createWithName(KTSTR("performOK")));
    return G_SOURCE_REMOVE;
}

// Ends a run that nobody answered, so that the test fails instead of hanging.
gboolean giveUpInsertTracks(gpointer)
{
    if (KTApplication::getApplication()->getModalWindow())
        KTApplication::getApplication()->stopModalWithResult(1);
    return G_SOURCE_REMOVE;
}

TEST(ArrangementControllerSmokeTest, HeadersShowNamesAndSoloStateAndInsertTracksAddsTwo)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    TemporaryPreferences preferences;
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
    application->registerResourceDirectory(resources);
    if (!KTUIDLoader::getSearchPaths()->containsObject(resources))
        KTUIDLoader::addSearchPath(resources);
    // A window that becomes main hands the mixer the default device: a null
    // one, so that no alert about a missing sound card waits for a click.
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->loadDriver();
    KTRef<KTAudioDevice> previousDefault = KTRef<KTAudioDevice>::retain(KTAudioDevice::_getDefaultDevice());
    KTAudioDevice::setDefaultDevice(device.get());
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    QVArrangement* arrangement = document->getArrangement();
    while (arrangement->getTracks()->getCount() > 3)
        arrangement->removeTrack(arrangement->getTrackAtIndex(arrangement->getTracks()->getCount() - 1));
    QVArrangementController* controller = document->openArrangementController();
    KTWindow* window = controller->getWindow();
    QVArrangeVertiRulerView* headers = controller->getTrackRuler();
    QVArrangementView* bands = controller->getArrangementView();
    ASSERT_EQ(bands->getTrackRepCount(), 3);

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    const auto at = [&](float x, float y) {
        const _KTPoint w = headers->transformPointToWindow(KTMakePoint(x, y));
        return readPixel(area, int(w.x), int(w.y));
    };
    const auto origin = [&](int i) {
        return float(bands->getTrackOriginFor(static_cast<QVArrangementMelodyRep*>(bands->getTrackOrderList()->getObjectAtIndex(i)), false));
    };
    // Each name is drawn in black across the middle of its name area.
    for (int i = 0; i < 3; ++i) {
        int darkest = 3 * 255;
        for (float x = 20; x < 60; x += 1)
            for (float y = origin(i) + 6; y < origin(i) + 17; y += 1) {
                const Rgb rgb = at(x, y);
                darkest = std::min(darkest, rgb[0] + rgb[1] + rgb[2]);
            }
        EXPECT_LT(darkest, 120) << "track " << i;
    }

    const _KTRect solo = headers->getSoloButtonRect(origin(1));
    const _KTPoint press = headers->transformPointToWindow(KTMakePoint(solo.x + 6, solo.y + 6));
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(press.x), int(press.y), 0));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(press.x), int(press.y), GDK_BUTTON1_MASK));
    ASSERT_TRUE(runUntil([&] { return arrangement->getTrackAtIndex(1)->isInSoloState(); }));
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    const Rgb yellow = at(solo.x, solo.y);
    EXPECT_GT(yellow[0], 200);
    EXPECT_GT(yellow[1], 200);
    EXPECT_LT(yellow[2], 80);

    // The dialog, once its window is up, is answered: two tracks at the end.
    QVInsertTrackController* dialog = QVInsertTrackController::getInsertTrackController();
    const guint answer = g_timeout_add(50, answerInsertTracks, dialog);
    const guint failsafe = g_timeout_add(8000, giveUpInsertTracks, nullptr);
    EXPECT_EQ(dialog->runForArrangementAndSelectedTrack(arrangement, nullptr), 0);
    g_source_remove(failsafe);
    (void)answer;
    EXPECT_EQ(arrangement->getTracks()->getCount(), 5);
    dialog->close();
    controller->close();
    arrangement->getMixer()->setAudioDevice(nullptr);
    if (previousDefault)
        KTAudioDevice::setDefaultDevice(previousDefault.get());
}

} // namespace
} // namespace editorwindowtest
