// The arrangement window's track headers: the column width and its
// preference, the buttons' hit rectangles and what they switch, the
// mono/stereo sign, renaming and dragging a header.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Rulers/QVArrangeVertiRulerView.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cstdlib>
#include <filesystem>

namespace hrmvtest {
namespace {

// Opens an arrangement window on the base fixture's document, with preferences in a folder of its
// own, so that a stored column width cannot leak between tests. The window is opened by each test
// that needs it, not by SetUp. Tests send mouse calls straight to the headers and read the result
// from the tracks, the bands, the undo steps and the preferences.
class TrackHeadersTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        char pattern[] = "/tmp/track-headers-XXXXXX";
        // mkdtemp replaces the X's in place, which is why the pattern is a writable array.
        folder = mkdtemp(pattern);
        // Has to come before a header view is created, because the view reads its width from the
        // preferences and writes it back.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
    }
    void TearDown() override
    {
        // Null in a test that never opened a window.
        if (window)
            window->close();
        // Undone in reverse order of SetUp: the preferences let go before their folder is removed,
        // and the base fixture goes last.
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        HrmvViewTest::TearDown();
    }
    void openWindow()
    {
        window = document->openArrangementController();
        headers = window->getTrackRuler();
        bands = window->getArrangementView();
    }
    QVArrangementMelodyRep* band(int i) { return static_cast<QVArrangementMelodyRep*>(bands->getTrackOrderList()->getObjectAtIndex(i)); }
    // The top of a band. Tests give their y coordinates relative to it, so they hold whatever the
    // height of the bands above.
    float origin(int i) { return float(bands->getTrackOriginFor(band(i), false)); }
    QVTrack* track(int i) { return arrangement->getTrackAtIndex(i); }
    float preferredWidth() { return KTPreferences::getDefaultPreferences()->getFloatValueForKey(KTSTR("QVArrangementVerticalRulerWidth")); }

    std::string folder;
    QVArrangementController* window = nullptr;
    QVArrangeVertiRulerView* headers = nullptr;
    QVArrangementView* bands = nullptr;
};

TEST_F(TrackHeadersTest, TheColumnIsAtLeastEightyPixelsWideAndRemembersItsWidth)
{
    openWindow();
    EXPECT_EQ(headers->getRulerWidth(), 80);
    EXPECT_EQ(preferredWidth(), 80) << "an absent width is written";

    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithFloatValue(60), KTSTR("QVArrangementVerticalRulerWidth"));
    // The stored width is read by a new view; the open one keeps the width it has.
    KTRef<QVArrangeVertiRulerView> fresh = KTRef<QVArrangeVertiRulerView>::adopt(KTNewObject<QVArrangeVertiRulerView>());
    EXPECT_EQ(fresh->getRulerWidth(), 80);
    EXPECT_EQ(preferredWidth(), 80) << "a stored 60 is raised and rewritten";

    // Dragging the right edge to the left stops at 80; to the right it widens.
    headers->mouseDown(KTMakePoint(78, origin(0) + 10), 0, 1);
    // The press at 78 is 2 pixels inside the edge at 80. Moving 30 to the left would give 50,
    // which is held at 80.
    headers->mouseMoved(KTMakePoint(48, origin(0) + 10), KTMakePoint(78, origin(0) + 10), 0);
    EXPECT_EQ(headers->getRulerWidth(), 80);
    // 20 to the right of the press gives 80 + 20 = 100. The earlier move beyond the limit must
    // leave nothing behind that shortens this one.
    headers->mouseMoved(KTMakePoint(98, origin(0) + 10), KTMakePoint(78, origin(0) + 10), 0);
    headers->mouseUp(KTMakePoint(98, origin(0) + 10), 0);
    EXPECT_EQ(headers->getRulerWidth(), 100);
    EXPECT_EQ(preferredWidth(), 100);
}

TEST_F(TrackHeadersTest, TheButtonsAreHitInTheirFourteenPixelSquares)
{
    openWindow();
    // The second track is used because its origin lies below the first band, so a rectangle that
    // ignored the origin would be noticed.
    const float o = origin(1);
    struct Case {
        _KTRect rect;
        float left;
    } cases[] = {{headers->getSoloButtonRect(o), 15}, {headers->getMuteButtonRect(o), 35}, {headers->getRecordButtonRect(o), 55}};
    // The squares start 20 apart and are 14 wide, which leaves 6 pixels between them that belong
    // to no button.
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.x, c.left);
        EXPECT_EQ(c.rect.y, o + 20);
        EXPECT_EQ(c.rect.width, 14);
        EXPECT_EQ(c.rect.height, 14);
    }
    // Mute at its last pixel (48, O + 33), and one pixel beyond it nothing.
    headers->mouseDown(KTMakePoint(48, o + 33), 0, 1);
    EXPECT_TRUE(track(1)->isInMutedState());
    // Each hit toggles, so a track that is still muted proves that this press missed.
    headers->mouseDown(KTMakePoint(49, o + 33), 0, 1);
    EXPECT_TRUE(track(1)->isInMutedState());
    // The opposite corner, the first pixel of the square, does hit and switches mute off.
    headers->mouseDown(KTMakePoint(35, o + 20), 0, 1);
    EXPECT_FALSE(track(1)->isInMutedState());
    // The step is called Mute although this press switched it off.
    EXPECT_EQ(undoSteps().back(), "Mute");
    headers->mouseDown(KTMakePoint(55, o + 20), 0, 1);
    EXPECT_TRUE(track(1)->isInRecordingState());
    EXPECT_EQ(undoSteps().back(), "Activate Recording");
}

TEST_F(TrackHeadersTest, APlainSoloClickIsExclusiveAndShiftAddsToIt)
{
    openWindow();
    // The point (20, 25) lies inside the solo square, which covers 15 to 28 across and 20 to 33
    // down.
    headers->mouseDown(KTMakePoint(20, origin(0) + 25), 0, 1);
    EXPECT_TRUE(track(0)->isInSoloState());
    headers->mouseDown(KTMakePoint(20, origin(1) + 25), 0, 1);
    EXPECT_FALSE(track(0)->isInSoloState());
    EXPECT_TRUE(track(1)->isInSoloState());
    headers->mouseDown(KTMakePoint(20, origin(0) + 25), KTShiftKeyFlag, 1);
    EXPECT_TRUE(track(0)->isInSoloState());
    EXPECT_TRUE(track(1)->isInSoloState());
    // With shift a press toggles its own track only, so the second track stays solo.
    headers->mouseDown(KTMakePoint(20, origin(0) + 25), KTShiftKeyFlag, 1);
    EXPECT_FALSE(track(0)->isInSoloState());
    EXPECT_TRUE(track(1)->isInSoloState());
}

TEST_F(TrackHeadersTest, OnlyBandsHigherThanFortyNinePixelsShowTheChannelSign)
{
    // The arguments are the top and bottom of a band. From 100 to 149 is exactly 49 high and still
    // shows no sign; 50 is the first height that does. The method is static, so no window is
    // opened.
    EXPECT_FALSE(QVArrangeVertiRulerView::showsChannelSign(0, 41));
    EXPECT_FALSE(QVArrangeVertiRulerView::showsChannelSign(100, 149));
    EXPECT_TRUE(QVArrangeVertiRulerView::showsChannelSign(0, 50));
}

TEST_F(TrackHeadersTest, RenamingOpensOneFieldAndNamesTheStep)
{
    openWindow();
    // The last argument is the click count. 10 pixels below the origin is above the buttons, which
    // start at 20.
    headers->mouseDown(KTMakePoint(40, origin(0) + 10), 0, 2);
    KTTextField* field = headers->getNameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(headers->getEditedMelody(), track(0)->getMelody());
    headers->mouseDown(KTMakePoint(40, origin(1) + 10), 0, 2);
    EXPECT_EQ(headers->getNameField(), field) << "a second double click opens no second field";
    field->setTitle(KTSTR("Lead"));
    // Sends the action by hand to finish the editing. The text must go to the first track, whose
    // field is open, even though the last double click was on the second.
    headers->handleAction(KTAction::createWithName(KTSTR("EditTrackTitle")));
    EXPECT_EQ(headers->getNameField(), nullptr);
    EXPECT_EQ(testUtf8(track(0)->getMelody()->getMelodyName()), "Lead");
    EXPECT_EQ(undoSteps().back(), "Editing Track Name");
}

TEST_F(TrackHeadersTest, AHeaderDragStartsAfterThreePixelsAndSwapsPastHalfTheNeighbour)
{
    openWindow();
    // Bands of 80 and 120 pixels.
    const float standard = float(bands->getTrackHeight());
    // The offset is added to the standard height, so subtracting that height gives the wanted one
    // whatever the default is.
    band(1)->offsetTrackHeightBy(120 - standard);
    band(0)->offsetTrackHeightBy(80 - standard);
    // The offsets count for origins and margins only after this, so the start point must be taken
    // later.
    bands->_calcScalesAndSizes();
    ASSERT_EQ(bands->getTrackMarginFor(band(0)) - bands->getTrackOriginFor(band(0), false), 80);
    QVTrack* first = track(0);
    // 50 pixels down is below the buttons, which end at 33, and still inside the band of 80.
    const _KTPoint start = KTMakePoint(40, origin(0) + 50);

    headers->mouseDown(start, 0, 1);
    headers->mouseMoved(KTMakePoint(40, start.y + 3), start, 0);
    EXPECT_EQ(headers->getMovingIndex(), -1) << "3 pixels are no drag yet";
    // The distance counts from the press, not from the previous move: 60 is half of the
    // neighbour's 120. The drag has begun, but swapping needs more than half.
    headers->mouseMoved(KTMakePoint(40, start.y + 60), KTMakePoint(40, start.y + 3), 0);
    EXPECT_EQ(headers->getMovingIndex(), 0);
    EXPECT_EQ(track(0), first) << "exactly half the neighbour's height does not swap";
    // At 61 the half is passed, and the dragged track changes places with its neighbour at once,
    // before the button is released.
    headers->mouseMoved(KTMakePoint(40, start.y + 61), KTMakePoint(40, start.y + 60), 0);
    EXPECT_EQ(track(1), first);
    headers->mouseUp(KTMakePoint(40, start.y + 61), 0);
    EXPECT_EQ(headers->getMovingIndex(), -1);

    // The top header does not move up.
    QVTrack* top = track(0);
    // Measured again, because the swap has put another track on top.
    const _KTPoint down = KTMakePoint(40, origin(0) + 50);
    headers->mouseDown(down, 0, 1);
    headers->mouseMoved(KTMakePoint(40, down.y - 70), down, 0);
    EXPECT_EQ(track(0), top);
    // Not only the order but also the drawn offset stays at 0, so the top header does not even
    // slide upwards.
    EXPECT_EQ(bands->getMoveOffset(), 0);
    headers->mouseUp(KTMakePoint(40, down.y - 70), 0);
}

} // namespace
} // namespace hrmvtest
