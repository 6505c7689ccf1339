// The mixer window on a real GTK display, drawn by the simple appearance,
// while the null device plays a tone into track 1 under the real-time check:
// a screenshot of the window read back from the X server is probed at the
// strips, their sections, the two first meters and the master strip, not
// compared with a stored image. Needs a display (CI gives it a virtual one);
// without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTAudioMixerUITestSupport.h"
#include "KTAudioTestSupport.h"
#include "KTAudioUITestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/Processors/KTSimpleReverb.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerMasterController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <sstream>

namespace {

// Used in failure messages only; a probe that fell outside the screenshot prints as -1,-1,-1.
std::string text(const Rgb& rgb)
{
    std::ostringstream out;
    out << rgb[0] << "," << rgb[1] << "," << rgb[2];
    return out.str();
}

// Each channel is compared on its own and the tolerance is inclusive: with 3, a channel of 252
// matches 255 and 251 does not.
bool near(const Rgb& a, const Rgb8& b, int tolerance = 3)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// The rectangle of a view in its window's content.
_KTRect windowRectOf(KTView* view)
{
    // A frame is given in the superview's coordinates, so the conversion starts at the superview;
    // starting at the view itself would count its offset twice. The view must therefore be
    // installed in a superview. Width and height are passed on unchanged.
    const _KTRect frame = view->getFrame();
    const _KTPoint origin = view->getSuperview()->transformPointToRootView(KTMakePoint(frame.x, frame.y));
    return KTMakeRect(origin.x, origin.y, frame.width, frame.height);
}

// The whole window read back from the X server at once.
class Screenshot {
public:
    // The pixels are copied here, once, so anything drawn later does not show in this object.
    // Construct it only after drawing has reached the X server.
    explicit Screenshot(GdkWindow* area)
        : _pixels(gdk_pixbuf_get_from_window(area, 0, 0, gdk_window_get_width(area), gdk_window_get_height(area)))
    {
    }
    // gdk_pixbuf_get_from_window returns a new reference, which this object owns and gives back
    // here.
    ~Screenshot() { g_object_unref(_pixels); }
    // A copy would release the same single reference a second time.
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    // Coordinates count from the window's top left corner. A point outside gives -1 in each
    // channel, which no real pixel can have, instead of reading beyond the buffer.
    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(_pixels) || y >= gdk_pixbuf_get_height(_pixels))
            return Rgb{-1, -1, -1};
        // Rows can be padded, so the step from row to row is the rowstride and not width times
        // channels. With 3 channels and a rowstride of 1680, pixel (10, 2) starts at byte 2 * 1680
        // + 10 * 3 = 3390. An alpha byte, if there is one, is ignored.
        const guchar* p = gdk_pixbuf_read_pixels(_pixels) + y * gdk_pixbuf_get_rowstride(_pixels) + x * gdk_pixbuf_get_n_channels(_pixels);
        return Rgb{p[0], p[1], p[2]};
    }
    // How many pixels of the rectangle's middle row are not the background.
    int drawnPixelsIn(const Rgb8& background, _KTRect rect) const
    {
        // Two pixels at either end are left out, so a border there does not count as content. A
        // rectangle 100 wide at x 0 is probed from 2 to 97, which makes 96 the highest possible
        // count.
        int count = 0;
        const int y = int(rect.y + rect.height / 2);
        for (int x = int(rect.x) + 2; x < int(rect.x + rect.width) - 2; ++x)
            if (!near(at(x, y), background))
                ++count;
        return count;
    }

private:
    GdkPixbuf* _pixels;
};

// Runs in a fixed order: the mixer is filled, the controller shows it, the device plays a few
// cycles, the meters are updated and the window is redrawn, and only then is the screenshot taken.
// Positions are checked on the views, drawing on the screenshot.
TEST(KTAudioMixerSmokeTest, TheWindowShowsFourStripsTheirSectionsAndTheMeterOfThePlayingTrack)
{
    // Declared first so that it is destroyed last, after the other scopes and references of the
    // test.
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    SimpleAppearanceScope simple;
    // Called again at the end, so that panel state is not carried from one test to the next.
    KTAudioProcessorPanel::_resetPanels();

    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->loadDriver();
    KTRef<KTAudioMixer> mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
    mixer->setReflectsTimeManager(false);
    mixer->setAudioDevice(device.get());
    // The section heights expected below follow from these counts: two equalizers, two inserts
    // and, further down, one aux. Change them together.
    for (int i = 0; i < 2; ++i) {
        mixer->addNewEqualizer();
        mixer->addNewInsert();
    }
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    mixer->addAux(aux.get());
    KTRef<SineSource> tone = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    // The order matters: index 0 receives the tone and index 1, the group, stays without a source,
    // and the meter checks rely on both.
    const int types[4] = {KTAudioMixerAudioTrack, KTAudioMixerGroupTrack, KTAudioMixerInstrumentTrack, KTAudioMixerAudioTrack};
    for (int type : types) {
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        track->initWithType(KTAudioMixerTrackType(type));
        mixer->addTrack(track.get());
    }
    auto* first = static_cast<KTAudioMixerTrack*>(mixer->getTracks()->getObjectAtIndex(0));
    first->setOutProcessor(tone.get());

    KTRef<KTAudioMixerController> controller = KTRef<KTAudioMixerController>::adopt(KTNewObject<KTAudioMixerController>());
    controller->setAutoconfigures(false);
    controller->setMixer(mixer.get());
    controller->showPanel();
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    // Only the width is forced. Strips are 100 wide, so the right end of the row may fall outside
    // the window, which the section loop allows for.
    window->setContentSize(KTMakeSize(560, window->getContentSize().height));
    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);

    device->run();
    // Pinging by hand fixes the number of audio cycles at four, where a timed wait would make the
    // level depend on the machine's speed.
    for (int cycle = 0; cycle < 4; ++cycle)
        runAsAudioThread([&] { device->ping(); });
    // The meters must take their new levels before the content is drawn, and the sync then waits
    // until the X server has handled the requests. Without it the screenshot could show an older
    // picture.
    controller->updateMeterViews();
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));

    const Screenshot shot(area);
    const Rgb8 background = rgbOf(KTAppearance::getCurrentAppearance()->getWindowBackgroundColor()->getRedValue(),
        KTAppearance::getCurrentAppearance()->getWindowBackgroundColor()->getGreenValue(),
        KTAppearance::getCurrentAppearance()->getWindowBackgroundColor()->getBlueValue());
    KTView* document = controller->getDocumentView();
    ASSERT_EQ(controller->getTrackControllers()->getCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("strip " + std::to_string(i));
        KTAudioMixerTrackController* strip = controller->getTrackControllerAtIndex(i);
        // This rectangle is in the document view's coordinates while the shown one is in the
        // window's, so its origin is converted before the two are compared.
        const _KTRect place = controller->getRectForTrackAtIndex(i);
        const _KTRect shown = windowRectOf(strip->getTrackView());
        const _KTPoint expected = document->transformPointToRootView(KTMakePoint(place.x, place.y));
        EXPECT_EQ(shown.x, expected.x);
        EXPECT_EQ(shown.y, expected.y);
        EXPECT_EQ(shown.width, 100);
        // 110 for an equalizer, 30 for an insert, 40 for the aux and 450 for the I/O section, 770
        // in all.
        EXPECT_EQ(shown.height, 2 * 110 + 2 * 30 + 40 + 450);
        // Every section at its place in the stack, with its controls drawn there.
        float y = 0;
        KTList* sections = strip->getComponents();
        // The list runs from bottom to top: its last component sits at the strip's upper edge, so
        // the walk goes backwards while y sums the heights already passed.
        for (int s = sections->getCount() - 1; s >= 0; --s) {
            auto* section = static_cast<KTAudioMixerControllerComponent*>(sections->getObjectAtIndex(s));
            const _KTRect frame = windowRectOf(section->getComponentView());
            EXPECT_EQ(frame.y, shown.y + y) << "section " << s;
            // Pixels beyond the window read as -1 and could pass for drawn ones, so a section cut
            // off by the right edge is checked for position only.
            if (frame.x + frame.width < window->getContentSize().width) {
                // The probed row is 10 below the section's top. Requiring more than 10 differing
                // pixels keeps a stray line from passing as controls.
                EXPECT_GT(shot.drawnPixelsIn(background, KTMakeRect(frame.x, frame.y, frame.width, 20)), 10) << "section " << s;
            }
            y += section->getSize().height;
        }
    }

    // The playing track's meter is lit to the tone's level, the silent group's dark.
    const Rgb8 lit = rgbOf(1, 1, 1);
    for (int i : {0, 1}) {
        KTAudioMeterView* meter = controller->getTrackControllerAtIndex(i)->getIOComponent()->getMeterView();
        ASSERT_NE(meter, nullptr);
        const _KTRect rect = windowRectOf(meter);
        // Bars rise from the bottom, so a point 8 above the lower edge is lit by any bar of real
        // height and stays dark at position 0.
        const Rgb low = shot.at(int(rect.x + rect.width / 2), int(rect.y + rect.height - 8));
        if (i == 0) {
            EXPECT_GT(meter->getBarPositionOfChannelAtIndex(0), int(rect.height / 2));
            EXPECT_TRUE(near(low, lit)) << "track 1: " << text(low);
        } else {
            EXPECT_EQ(meter->getBarPositionOfChannelAtIndex(0), 0);
            EXPECT_FALSE(near(low, lit)) << "track 2: " << text(low);
        }
    }

    // The master strip lies inside its container, its meters drawn.
    KTAudioMixerMasterController* master = controller->getMasterControllerAtIndex(0);
    // Two different getMasterView calls: the controller's gives the container, the master
    // controller's gives the strip in it.
    const _KTRect container = windowRectOf(controller->getMasterView());
    const _KTRect strip = windowRectOf(master->getMasterView());
    EXPECT_GE(strip.x, container.x);
    EXPECT_GE(strip.y, container.y);
    EXPECT_EQ(strip.x, container.x + 6);
    const _KTRect masterIO = windowRectOf(master->getIOComponent()->getComponentView());
    EXPECT_GT(shot.drawnPixelsIn(background, KTMakeRect(masterIO.x, masterIO.y, masterIO.width, 20)), 10);

    // The device stops first, so no cycle runs while the mixer is taken apart. The controller lets
    // go of the mixer before it closes, and pending events are handled before the device is
    // detached.
    device->stop();
    controller->setMixer(nullptr);
    controller->close();
    runPendingEvents();
    mixer->setAudioDevice(nullptr);
    KTAudioProcessorPanel::_resetPanels();
}

// Covers what the first test leaves out: occupied slots, several auxes, the master's aux returns,
// and clip lights that must outlast the signal that lit them.
TEST(KTAudioMixerSmokeTest, OneStripsSectionsBesideTheMasterStripWhoseClipLightsHoldWhilePlaying)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    SimpleAppearanceScope simple;
    KTAudioProcessorPanel::_resetPanels();

    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->loadDriver();
    KTRef<KTAudioMixer> mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
    mixer->setReflectsTimeManager(false);
    mixer->setAudioDevice(device.get());
    mixer->addNewEqualizer();
    mixer->addNewEqualizer();
    mixer->addNewInsert();
    for (int i = 0; i < 2; ++i) {
        KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
        mixer->addAux(aux.get());
    }
    KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    track->initWithType(KTAudioMixerAudioTrack);
    mixer->addTrack(track.get());
    track->setChannelFormat(KTAudioChannelFormatStereo);
    KTRef<SineSource> tone = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    track->setOutProcessor(tone.get());
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    peak->setSampleRate(44100);
    // One equalizer slot and the insert slot are filled while the second equalizer stays empty, so
    // sections are drawn in both states.
    track->getEqualizerAtIndex(0)->setProcessor(peak.get());
    KTRef<KTSimpleReverb> reverb = KTRef<KTSimpleReverb>::adopt(KTNewObject<KTSimpleReverb>());
    track->getInsertAtIndex(0)->setProcessor(reverb.get());

    KTRef<KTAudioMixerController> controller = KTRef<KTAudioMixerController>::adopt(KTNewObject<KTAudioMixerController>());
    controller->setAutoconfigures(false);
    controller->setMixer(mixer.get());
    controller->showPanel();
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
    ASSERT_NE(area, nullptr);

    // A full-scale burst, then the tone at a third of it while the transport plays.
    KTAudioTimeManager* time = KTAudioTimeManager::getTimeManager();
    // Runs on every way out, including a failed ASSERT, so the shared time manager is not left
    // playing for later tests.
    KTScopeExit stopped([time] { time->_setPlayingDirectly(false); });
    time->_setPlayingDirectly(true);
    device->run();
    // The meters are updated at the end of each call, so the views see the burst before the
    // quieter tone replaces it.
    auto play = [&](float amplitude) {
        tone->amplitude = amplitude;
        for (int cycle = 0; cycle < 4; ++cycle)
            runAsAudioThread([&] { device->ping(); });
        controller->updateMeterViews();
    };
    play(1.0f);
    // At 0.3 the tone itself no longer reaches full scale, so a red light afterwards must have
    // been held from the first call.
    play(0.3f);
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));

    const Screenshot shot(area);
    KTColor* backgroundColor = KTAppearance::getCurrentAppearance()->getWindowBackgroundColor();
    const Rgb8 background = rgbOf(backgroundColor->getRedValue(), backgroundColor->getGreenValue(), backgroundColor->getBlueValue());
    ASSERT_EQ(controller->getTrackControllers()->getCount(), 1);
    KTAudioMixerTrackController* strip = controller->getTrackControllerAtIndex(0);
    const _KTRect shown = windowRectOf(strip->getTrackView());
    // Two equalizers, one insert, two auxes and the I/O section: 220 + 30 + 80 + 450 = 780.
    EXPECT_EQ(shown.height, 2 * 110 + 30 + 2 * 40 + 450);
    float y = 0;
    KTList* sections = strip->getComponents();
    ASSERT_EQ(sections->getCount(), 2 + 1 + 2 + 1);
    for (int s = sections->getCount() - 1; s >= 0; --s) {
        auto* section = static_cast<KTAudioMixerControllerComponent*>(sections->getObjectAtIndex(s));
        const _KTRect frame = windowRectOf(section->getComponentView());
        EXPECT_EQ(frame.x, shown.x) << "section " << s;
        EXPECT_EQ(frame.y, shown.y + y) << "section " << s;
        EXPECT_GT(shot.drawnPixelsIn(background, KTMakeRect(frame.x, frame.y, frame.width, 20)), 10) << "section " << s;
        y += section->getSize().height;
    }

    // The master strip: its I/O section level with the strip's, an aux return per bus above it.
    KTAudioMixerMasterController* master = controller->getMasterControllerAtIndex(0);
    ASSERT_NE(master, nullptr);
    KTAudioMixerMasterIOController* io = master->getIOComponent();
    const _KTRect masterIO = windowRectOf(io->getComponentView());
    EXPECT_EQ(masterIO.y, windowRectOf(strip->getIOComponent()->getComponentView()).y);
    EXPECT_GT(shot.drawnPixelsIn(background, KTMakeRect(masterIO.x, masterIO.y, masterIO.width, 20)), 10);
    KTList* returns = master->getAuxComponents();
    // The list may hold more returns than the mixer has buses; the loop expects just the first two
    // to be installed.
    ASSERT_GE(returns->getCount(), 2);
    for (int i = 0; i < returns->getCount(); ++i) {
        auto* section = static_cast<KTAudioMixerControllerComponent*>(returns->getObjectAtIndex(i));
        // Fatal on purpose: the frame is read next, and windowRectOf needs a view that has a
        // superview.
        ASSERT_EQ(section->isInstalled(), i < 2) << "return " << i;
        if (i >= 2)
            continue;
        const _KTRect frame = windowRectOf(section->getComponentView());
        // Returns stack upwards from the I/O section with the first on top: at a height of 40,
        // return 0 starts 80 above it and return 1 starts 40 above.
        EXPECT_EQ(frame.y, masterIO.y - float(2 - i) * frame.height) << "return " << i;
        EXPECT_GT(shot.drawnPixelsIn(background, KTMakeRect(frame.x, frame.y, frame.width, 20)), 10) << "return " << i;
    }

    // Both master meters lit to the tone's level, their clip lights still red.
    const Rgb8 lit = rgbOf(1, 1, 1);
    // Becomes 204, 26, 51 in bytes.
    const Rgb8 red = rgbOf(0.8f, 0.1f, 0.2f);
    for (KTAudioMeterView* meter : {io->getLeftMeterView(), io->getRightMeterView()}) {
        ASSERT_NE(meter, nullptr);
        EXPECT_TRUE(meter->showsClipLight());
        const _KTRect rect = windowRectOf(meter);
        EXPECT_GT(meter->getBarPositionOfChannelAtIndex(0), int(rect.height / 2));
        const Rgb low = shot.at(int(rect.x + rect.width / 2), int(rect.y + rect.height - 8));
        EXPECT_TRUE(near(low, lit)) << text(low);
        // A tenth of the height below the top lands in the clip light, well above the lower probe;
        // for a meter 200 high that is 20 down.
        const Rgb top = shot.at(int(rect.x + rect.width / 2), int(rect.y + rect.height / 10));
        EXPECT_TRUE(near(top, red, 6)) << text(top);
    }

    device->stop();
    controller->setMixer(nullptr);
    controller->close();
    runPendingEvents();
    mixer->setAudioDevice(nullptr);
    KTAudioProcessorPanel::_resetPanels();
}

} // namespace
