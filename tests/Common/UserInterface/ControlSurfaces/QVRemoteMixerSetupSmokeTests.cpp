// The Mackie Control set-up window in a real GTK window: its pop-ups draw
// "None" and list the ports, and choosing a source and a destination there
// starts the surface, which asks the hardware who it is. Needs a display (CI
// gives it a virtual one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackieCtrl.h"
#include "KTAudio/KTMidiTestSupport.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <gtk/gtk.h>

#include <filesystem>

#include <stdlib.h>

namespace {

// How many pixels of the rectangle differ from the colour at (x, y).
int pixelsUnlike(GdkWindow* window, _KTRect rect, int x, int y)
{
    // The reference colour is read once and each pixel of the rectangle is compared with it. A
    // pixel counts when one channel is more than 2 away: 102 against 100 is still alike, 103 is
    // not.
    const Rgb reference = readPixel(window, x, y);
    int count = 0;
    for (int dy = 0; dy < int(rect.height); ++dy)
        for (int dx = 0; dx < int(rect.width); ++dx) {
            const Rgb p = readPixel(window, int(rect.x) + dx, int(rect.y) + dy);
            if (std::abs(p[0] - reference[0]) > 2 || std::abs(p[1] - reference[1]) > 2 || std::abs(p[2] - reference[2]) > 2)
                ++count;
        }
    return count;
}

TEST(RemoteMixerSetupSmokeTest, ChoosingBothPortsInTheMackieWindowStartsTheSurface)
{
    ScopedPool pool;
    DisplayLoopScope display;
    // GTEST_SKIP leaves the test body here, before the MIDI, device and preference settings below
    // are changed, so a skipped run has nothing to put back.
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    // The MIDI system is closed before the in-memory one is emptied and switched on, so the window
    // lists just the two ports added below.
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
    char pattern[] = "/tmp/zephra-surface-smoke-XXXXXX";
    // mkdtemp writes the folder's final name over the X characters, which is why pattern is a
    // writable array and not a pointer to a literal.
    const std::filesystem::path folder = mkdtemp(pattern);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences").c_str()));
    KTMidiDevice::_resetMidiDevices();
    KTMidiDevice::setAutorunEnabled(true);
    Platform::InMemoryMidi::addSource("Smoke Desk Out");
    const std::string destination = Platform::InMemoryMidi::addDestination("Smoke Desk In");
    {
        // The inner block ends the references to the surface and the controller before the devices
        // are reset and MIDI is closed below.
        KTRef<QVRemoteMixerMackie> surface = KTRef<QVRemoteMixerMackie>::adopt(KTNewObject<QVRemoteMixerMackie>());
        surface->setTitle(KTSTR("Desk"));
        KTMidiDevice::addMidiDevice(surface.get());
        KTMidiDevice::setMidiDeviceEnabled(surface.get(), true);
        KTRef<QVRemoteMixerMackieCtrl> controller = KTRef<QVRemoteMixerMackieCtrl>::adopt(KTNewObject<QVRemoteMixerMackieCtrl>());
        // The device is set before the window is ordered front, because the controls are made for
        // a device.
        controller->setMidiDevice(surface.get());
        controller->orderWindowFront();
        KTWindow* window = controller->getWindow();
        ASSERT_NE(window, nullptr);
        GdkWindow* area = showAndDrawWindow(display.loop.get(), window);
        ASSERT_NE(area, nullptr);

        KTPopUpButton* sources = controller->getSourcePopUp();
        KTPopUpButton* destinations = controller->getDestinationPopUp();
        // Two items are "None" at index 0 and the one port at index 1, so the port's index in the
        // pop-up is one above its place in the port list.
        ASSERT_EQ(sources->getItemCount(), 2);
        ASSERT_EQ(destinations->getItemCount(), 2);
        EXPECT_STREQ(sources->getStringValue()->getCString(), "None");
        EXPECT_STREQ(sources->getItemTitleAtIndex(1)->getCString(), "Smoke Desk Out");
        EXPECT_STREQ(destinations->getItemTitleAtIndex(1)->getCString(), "Smoke Desk In");
        // The pop-up draws its title; the window's empty corner shows the background.
        EXPECT_GT(pixelsUnlike(area, KTMakeRect(112, 22, 100, 16), 270, 390), 10);

        sources->setSelectedIndex(1);
        controller->handleAction(KTAction::createWithName(KTSTR("QVChooseMidiSourcePortAction")));
        // A source alone is not enough: the surface stays stopped until the destination is chosen
        // too.
        EXPECT_FALSE(surface->isRunning());
        destinations->setSelectedIndex(1);
        controller->handleAction(KTAction::createWithName(KTSTR("QVChooseMidiDestinationPortAction")));
        EXPECT_TRUE(surface->isRunning());
        // The wait ends as soon as one packet is there. It is an ASSERT because front() below
        // needs a packet.
        ASSERT_TRUE(Platform::InMemoryMidi::waitForSentPackets(destination, 1, 60.0));
        const auto packets = Platform::InMemoryMidi::takeSentPackets(destination);
        // This is the identity request of the MIDI standard: a universal non-real-time message
        // (7E) with the sub-IDs 06 01.
        EXPECT_EQ(packets.front().bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
        // The window is closed and its pending events run while the controller that owns it still
        // exists.
        window->close();
        runPendingEvents();
    }
    KTMidiDevice::_resetMidiDevices();
    KTMidiDevice::setAutorunEnabled(false);
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    KTPreferences::_resetDefaultPreferences();
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
