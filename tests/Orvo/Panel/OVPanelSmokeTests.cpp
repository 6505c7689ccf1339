// The instrument panel on the real GTK backend with the shipped "Tivorn": a
// held key shows the light key image in the pixels the X server holds after
// the next poll.
#include "PanelTestSupport.h"

#include <gtest/gtest.h>

namespace {

class PanelSmokeTest : public PanelTest {
protected:
    PanelSmokeTest() { usesDisplay = true; }
};

TEST_F(PanelSmokeTest, AHeldKeyIsLitAfterTheNextPoll)
{
    mapPhrase(60);
    KTWindow* window = panel->getWindow();
    GdkWindow* area = showAndDrawWindow(display->loop.get(), window);
    ASSERT_NE(area, nullptr);
    const int row = OVProcessorController::getTableViewRowForKey(60);
    // Right of the octave label's plate, which key 60's row carries.
    const _KTPoint key = table->transformPointToView(KTMakePoint(22, 16.0f * float(row) + 8.0f), nullptr);


    const Rgb before = readPixel(area, int(key.x), int(key.y));
    // The key goes down as the audio thread takes it; the device here is not driven.
    instrument->startNote(KTMidiEvent::createNoteOnEvent(0, 60, 127), 0);
    controller->idle();
    window->displayContent();
    runPendingEvents();
    gdk_display_sync(gdk_window_get_display(area));
    const Rgb lit = readPixel(area, int(key.x), int(key.y));
    EXPECT_NE(lit, before);
    EXPECT_GT(lit[1], 200) << "the light key is green";
    EXPECT_LT(lit[0], 160);
}

} // namespace
