// The note-editor window with its MIDI-send and playback-algorithm panes in a
// real GTK window: the X server shows the velocity map's grey area under its
// curve, and a drag on the map, put into GTK's own queue, reaches the melody
// only when the button is let go. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "EditorWindows/EditorWindowTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/Inspectors/QVInspectorMidiSend.h"
#include "Common/UserInterface/Inspectors/QVInspectorPlayAlgo.h"
#include "Common/UserInterface/Inspectors/QVValueMapView.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Platform/Midi/PlatformMidi.h"

#include <chrono>
#include <cmath>

namespace editorwindowtest {
namespace {

TEST(InspectorPanesSmokeTest, TheVelocityMapShowsItsCurveAndADragReachesTheMelodyAtRelease)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    TemporaryPreferences preferences;
    // The destination pop-up lists the MIDI system's destinations: none here.
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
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
    QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
    KTRef<QVEditorController> controller = KTRef<QVEditorController>::adopt(KTNewObject<QVEditorController>());
    document->_addWindowController(controller.get());
    controller->makeWindow();
    KTRef<KTList> melodies = KTRef<KTList>::adopt(KTNewObject<KTList>());
    melodies->addObject(melody);
    controller->addMelodies(melodies.get());
    controller->setShowsViewControllerWithClassname(KTSTR("QVInspectorMidiSend"), true);
    controller->setShowsViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo"), true);
    KTWindow* window = controller->getWindow();
    auto* midiSend = dynamic_cast<QVInspectorMidiSend*>(controller->getViewControllerWithClassname(KTSTR("QVInspectorMidiSend")));
    auto* playAlgo = dynamic_cast<QVInspectorPlayAlgo*>(controller->getViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo")));
    ASSERT_NE(midiSend, nullptr);
    ASSERT_NE(playAlgo, nullptr);
    EXPECT_EQ(midiSend->getView()->getSuperview(), static_cast<KTView*>(window->getRootView()));
    EXPECT_EQ(playAlgo->getView()->getSuperview(), static_cast<KTView*>(window->getRootView()));

    melody->setVelocityMapValues(0.2f, 0.8f, 2);
    controller->updateControls(true);
    auto* map = dynamic_cast<QVValueMapView*>(midiSend->getVelocityMapView());
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->getCurvePow(), 2);

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);
    const _KTRect bounds = map->getBounds();
    const auto at = [&](float x, float y) {
        const _KTPoint w = map->transformPointToWindow(KTMakePoint(x, y));
        return readPixel(area, int(w.x), int(w.y));
    };
    const auto grey = [](const Rgb& c) { return c[0] > 140 && c[0] < 200 && std::abs(c[0] - c[2]) < 12; };
    const auto white = [](const Rgb& c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; };
    // At half width the curve lies at 35 % of the height: grey below, white above.
    const float midX = std::floor(bounds.width / 2);
    const float curveY = bounds.height * (1 - 0.35f);
    EXPECT_TRUE(grey(at(midX, curveY + 4))) << at(midX, curveY + 4)[0];
    EXPECT_TRUE(grey(at(midX, bounds.height - 3)));
    EXPECT_TRUE(white(at(midX, curveY - 4))) << at(midX, curveY - 4)[0];

    // A drag between the two limit lines bends the curve; the melody hears of
    // it once, when the button is let go. The press runs the map's tracking
    // loop, inside which a timer waits until the map has bent (half a minute
    // at most), looks at the melody and lets the button go.
    const _KTPoint press = map->transformPointToWindow(KTMakePoint(midX, bounds.height / 2));
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(press.x), int(press.y), 0));
    for (int step = 1; step <= 5; ++step)
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, int(press.x), int(press.y) - 2 * step, GDK_BUTTON1_MASK));
    struct DuringDrag {
        QVMelody* melody;
        QVValueMapView* map;
        GdkEvent* release;
        float melodyPower = -1;
        bool bent = false;
        std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    } during{melody, map, createPointerEvent(GDK_BUTTON_RELEASE, area, int(press.x), int(press.y) - 10, GDK_BUTTON1_MASK)};
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<DuringDrag*>(data);
            d->bent = d->map->getCurvePow() < 1.9f;
            if (!d->bent && std::chrono::steady_clock::now() < d->giveUp)
                return G_SOURCE_CONTINUE;
            d->melodyPower = d->melody->getVelocityMapPower();
            putEvent(d->release);
            return G_SOURCE_REMOVE;
        },
        &during);
    ASSERT_TRUE(runUntil([&] { return during.melodyPower >= 0; }));
    EXPECT_TRUE(during.bent) << "the map bends while dragged";
    ASSERT_TRUE(runUntil([&] { return melody->getVelocityMapPower() < 1.9f; }));
    EXPECT_FLOAT_EQ(during.melodyPower, 2) << "nothing sent while dragging";
    EXPECT_FLOAT_EQ(melody->getVelocityMapPower(), map->getCurvePow());
    EXPECT_FLOAT_EQ(melody->getVelocityMapLowLimit(), 0.2f);
    EXPECT_FLOAT_EQ(melody->getVelocityMapHighLimit(), 0.8f);

    controller->close();
    document->getArrangement()->getMixer()->setAudioDevice(nullptr);
    if (previousDefault)
        KTAudioDevice::setDefaultDevice(previousDefault.get());
    KTMidiPort::closeMidi();
}

} // namespace
} // namespace editorwindowtest
