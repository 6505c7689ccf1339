// The note editor's mouse gestures put into the headless window's queue: each
// drag edits the selected notes with the acting tool and forms one named undo
// step that undoes and redoes exactly; clicks select, double clicks edit once.
#include "RecordedEditorTestSupport.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/KTAudioTestSupport.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/QVEditorNoteTimeHandleRep.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Support/KTUndoTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace hrmvtest {
namespace {

using Kind = Platform::InputEvent::Kind;

// Runs mouse gestures on recorded notes and checks pitches, times, selection, alerts and undo
// steps. gesture() sends a whole drag through the headless window's queue; tests that look at the
// state in the middle of a drag call mouseDown, mouseMoved and mouseUp on the view themselves.
// show() comes first, because the pointer is aimed with the note rectangles, which need the
// arrangement in the view. The names of the undo steps are read before a step is undone, and
// expectUndoRedo then takes the last step back and forth.
class EditorMouseTest : public RecordedEditorTest {
protected:
    // The notes, shown with the given tool and no pitch snap.
    void show(std::vector<float> pitches, int tool)
    {
        recordNotes(pitches);
        view->setArrangement(arrangement);
        view->setNoteSnapModeValue(0);
        view->setToolMode(tool);
        // The first note in the middle of the window, where the pointer can reach it.
        const _KTPoint first = middle(0);
        // Puts the middle of the first note 400 pixels right of and 150 below the corner of the
        // clip. It comes last, since the rectangle it uses depends on the arrangement being shown.
        clip->setDocumentViewOffset(KTMakePoint(first.x - 400, first.y - 150));
    }
    QVMelodyNote* note(int index) { return melody->noteAt(index); }
    TZDisplayRep* noteRep(int index)
    {
        return view->getCurrentMelodyRep()->getSubRepresentationForItem(note(index), type(QVEditorNoteRepType));
    }
    // Read anew with each call, since an edit moves the rectangle; a test that needs the old place
    // keeps a copy before it edits.
    _KTRect rect(int index) { return noteRep(index)->getAppearanceRect(); }
    // The middle of the note's blob, where no tool gives way to another.
    _KTPoint middle(int index)
    {
        const _KTRect r = rect(index);
        return KTMakePoint(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
    }
    Platform::InputEvent record(Kind kind, _KTPoint point, unsigned modifiers, int clicks)
    {
        // The tests give points in the view's own coordinates, while the record carries
        // transformed ones, so the view must be scrolled into place before a record is made.
        const _KTPoint p = view->transformPointToScreen(point);
        Platform::InputEvent event = mouseRecord(kind, view->getEffectiveWindow(), p.x, p.y, Platform::PrimaryButton, modifiers);
        // The click count belongs to the press; it tells a double click from a single one. Drags
        // and the release pass 0, which is not used.
        if (kind == Kind::MouseDown)
            event.clickCount = clicks;
        return event;
    }
    // A press at the first point, drags through the others and a release at
    // the last one, through the window's queue.
    void gesture(std::vector<_KTPoint> points, unsigned modifiers = 0, int clicks = 1)
    {
        // The drags and the release are queued before the press, because the press starts a
        // tracking loop that takes them from the queue until the release. Were the press delivered
        // first, the loop would find nothing to read.
        for (size_t i = 1; i < points.size(); ++i)
            loop.headless()->postInputEvent(record(Kind::MouseDragged, points[i], modifiers, 0));
        loop.headless()->postInputEvent(record(Kind::MouseUp, points.back(), modifiers, 0));
        loop.headless()->deliverInputEvent(record(Kind::MouseDown, points.front(), modifiers, clicks));
    }
    // y grows downward, so a negative dy moves up, toward higher pitch.
    _KTPoint offset(_KTPoint p, float dx, float dy) { return KTMakePoint(p.x + dx, p.y + dy); }
    KTUndoManager* undo() { return arrangement->getUndoManager(); }
    std::vector<std::string> undoSteps()
    {
        return closedUndoStepNames(undo());
    }
    std::vector<float> pitches()
    {
        std::vector<float> out;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            out.push_back(note(i)->pitchCenter());
        return out;
    }
    // Undoes and redoes the last step, expecting the values before and after.
    template <typename Values>
    void expectUndoRedo(Values values, decltype(values()) before, decltype(values()) after)
    {
        // The comparison is exact, for floats too, so an undo that merely comes close fails.
        // Callers read undoSteps() before this, so that the gesture's step is closed when undo()
        // looks for it.
        undo()->undo();
        EXPECT_EQ(values(), before) << "undone";
        undo()->redo();
        EXPECT_EQ(values(), after) << "redone";
    }
};

TEST_F(EditorMouseTest, APitchDragWithoutSnapMovesByTheDraggedCentsInOneStep)
{
    show({6000, 6200}, QVEditPitchTool);
    const _KTPoint start = middle(0);
    // Both drag points are measured from the start, so the note moves by 30 pixels in all, not by
    // 10 + 30. Divided by the height of a cent this gives the cents: at 0.1 pixel a cent, 300.
    gesture({start, offset(start, 0, -10), offset(start, 0, -30)});
    const float cents = 30 / view->getCentHeight();
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6000 + cents);
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), 6200) << "only the clicked note was selected";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Pitch"}));
    const std::vector<float> after = pitches();
    expectUndoRedo([&] { return pitches(); }, std::vector<float>{6000, 6200}, after);
    EXPECT_FALSE(view->isMouseDraggingActive());
    // The drag is over, yet the view still names the tool it dragged with; other tests rely on
    // this to check the acting tool after the release.
    EXPECT_EQ(view->getDragToolMode(), QVEditPitchTool);
}

TEST_F(EditorMouseTest, APitchDragIsHeardWhenMonitoringIsOnAndOnlyThen)
{
    // Preferences of this test's own, with "Monitor Note Pitch on Editing" as the user sets it.
    const std::string file = testing::TempDir() + "editor-mouse-monitor-pitch.plist";
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(file.c_str()));
    struct Case {
        bool monitor;
        size_t playCalls;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        // The path was set first, so this value goes to the test's own file. The reset and the
        // removal at the end keep it away from the tests that follow.
        KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(c.monitor),
            KTSTR("QVShouldPlayNotesOnPitchChanges"));
        show({6000}, QVEditPitchTool);
        // Cleared after show, so that the journal holds the calls of the drag alone.
        application->calls.clear();
        const _KTPoint start = middle(0);
        gesture({start, offset(start, 0, -10), offset(start, 0, -30)});
        const std::vector<std::string>& calls = application->calls;
        // Two drag events, one start: playing begins once in the gesture, and the later move just
        // scrubs.
        EXPECT_EQ(size_t(std::count(calls.begin(), calls.end(), "play mode 1")), c.playCalls) << c.monitor;
        std::string journal;
        for (const std::string& call : calls)
            journal += call + "; ";
        if (!c.monitor)
            continue;
        // The drag's scrub times come after playing started.
        const auto play = std::find(calls.begin(), calls.end(), "play mode 1");
        // The search begins at the play call, so a scrub before it does not count. If playing did
        // not start, play is already the end and the check below fails as well.
        const auto scrub = std::find_if(play, calls.end(), [](const std::string& call) { return call.rfind("scrub ", 0) == 0; });
        EXPECT_NE(scrub, calls.end()) << journal;
        // The transport follows the dragged note's time.
        const double scrubbed = application->getScrubTime();
        EXPECT_GE(scrubbed, note(0)->externalTimeStart() - 0.05);
        EXPECT_LE(scrubbed, note(0)->externalTimeEnd() + 0.05);
    }
    KTPreferences::_resetDefaultPreferences();
    std::remove(file.c_str());
}

// With the real transport: while a pitch drag is heard, each buffer the
// device renders starts where the drag's scrub time put playback, inside the
// dragged note.
TEST_F(EditorMouseTest, APitchDragScrubsTheTransportToTheDraggedNote)
{
    const std::string file = testing::TempDir() + "editor-mouse-scrub-transport.plist";
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(file.c_str()));
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVShouldPlayNotesOnPitchChanges"));
    application->initTimeManager();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setBufferSize(512);
    KTAudioDevice::setDefaultDevice(device.get());
    device->run();
    manager->setAudioDevice(device.get());
    // Puts the shared transport, devices and preferences back when the test ends, also when a
    // failed ASSERT returns early. The hook is dropped first: it writes to targets and heard,
    // which are declared later and so are already destroyed when this destructor runs. Playback
    // stops before the device is taken away from the manager.
    struct TransportUndone {
        TestFamilyApplication* application;
        KTAudioTimeManager* manager;
        KTAudioNullDevice* device;
        std::string file;
        ~TransportUndone()
        {
            application->afterScrub = nullptr;
            application->forwardsTransport = false;
            if (manager->isPlaying())
                manager->stop();
            manager->setAudioDevice(nullptr);
            device->stop();
            KTAudioDevice::_resetDevices();
            KTPreferences::_resetDefaultPreferences();
            std::remove(file.c_str());
        }
    } undone{application, manager, device.get(), file};

    show({6000, 6200}, QVEditPitchTool);
    // The second note in the middle of the window, away from the melody's start.
    const _KTPoint second = middle(1);
    // The first note lies close to the melody's start, where playback that ignored the scrub time
    // could pass unnoticed; the second one shows the difference.
    clip->setDocumentViewOffset(KTMakePoint(second.x - 400, second.y - 150));
    application->forwardsTransport = true;
    std::vector<double> targets, heard;
    application->afterScrub = [&] {
        // Scrubs while nothing plays are left out, so targets and heard grow in pairs and an index
        // means the same scrub in both.
        if (!manager->isPlaying())
            return;
        targets.push_back(application->getScrubTime());
        // One buffer is rendered right after the scrub, so the song time read next belongs to that
        // scrub and not to a later one.
        runAsAudioThread([&] { device->ping(); });
        heard.push_back(manager->getCurrentTimeStamp()->getSongTime());
    };
    const _KTPoint start = middle(1);
    gesture({start, offset(start, 0, -10), offset(start, 0, -30)});
    std::string journal;
    for (const std::string& call : application->calls)
        journal += call + "; ";
    ASSERT_FALSE(heard.empty()) << "the drag was heard: " << journal;
    // The first buffer starts on the scrub time; every buffer lies in the dragged note.
    EXPECT_DOUBLE_EQ(heard.front(), targets.front());
    // The buffers are checked against the span of the note, with 50 ms to spare on both sides;
    // just the first is compared with its exact target.
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_GE(heard[i], note(1)->externalTimeStart() - 0.05) << "buffer " << i;
        EXPECT_LE(heard[i], note(1)->externalTimeEnd() + 0.05) << "buffer " << i;
    }
    EXPECT_GT(heard.front(), note(0)->externalTimeEnd() - 0.05) << "not the first note's time";
}

TEST_F(EditorMouseTest, ASnappedPitchDragJumpsOnlyWhenTheModelMovesAndResetsTheCorrections)
{
    show({6000}, QVEditPitchTool);
    view->setNoteSnapModeValue(3);
    const _KTPoint start = middle(0);
    const float pixelsPerCent = view->getCentHeight();
    // 40 cents: not yet half a semitone; then 70 cents in all.
    loop.headless()->postInputEvent(record(Kind::MouseDragged, offset(start, 0, -40 * pixelsPerCent), 0, 0));
    loop.headless()->postInputEvent(record(Kind::MouseDragged, offset(start, 0, -70 * pixelsPerCent), 0, 0));
    loop.headless()->postInputEvent(record(Kind::MouseUp, offset(start, 0, -70 * pixelsPerCent), 0, 0));
    loop.headless()->deliverInputEvent(record(Kind::MouseDown, start, 0, 1));
    // The drag ends 70 cents up, at 6070, past the half way mark of 6050, so the note lands on
    // 6100. At 40 cents it would still have gone back to 6000.
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6100);
    EXPECT_FLOAT_EQ(note(0)->pitchCorrection(), 0) << "folded into the offset at mouse up";
    EXPECT_FALSE(view->isPitchCorrectionResetPending());
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Pitch"}));
    expectUndoRedo([&] { return pitches(); }, std::vector<float>{6000}, std::vector<float>{6100});
    // Redo must not bring a leftover correction back either; the offset holds the whole 100 cents.
    EXPECT_FLOAT_EQ(note(0)->pitchCorrection(), 0);
}

TEST_F(EditorMouseTest, TheSnappedOutlineFollowsThePointerBeforeTheNoteMoves)
{
    show({6000}, QVEditPitchTool);
    view->setNoteSnapModeValue(3);
    const _KTPoint start = middle(0);
    // The view is called directly here, so that the state between the move and the release can be
    // looked at.
    view->mouseDown(start, 0, 1);
    view->mouseMoved(offset(start, 0, -3), start, 0);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6000) << "30 cents do not reach the next semitone";
    auto* blob = static_cast<QVEditorNoteRep*>(noteRep(0));
    EXPECT_FLOAT_EQ(blob->getMovingRect().y, rect(0).y) << "the moving rectangle stays the note's";
    EXPECT_GT(view->getFeedbackRect().height, 0);
    // Outline and note part ways: the note's rectangle is still the one of 6000, while the
    // feedback area already reaches 3 pixels higher.
    EXPECT_LE(view->getFeedbackRect().y, rect(0).y - 3) << "the outline drawn 3 pixels up is saved under";
    view->mouseUp(offset(start, 0, -3), 0);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6000);
}

TEST_F(EditorMouseTest, ATimeDragOnAGridMovesWholeStepsAndKeepsTheRemainder)
{
    show({6000, 6200}, QVEditTimeTool);
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    const _KTPoint start = middle(1);
    view->mouseDown(start, 0, 1);
    const int grid = view->getDragQuantizeQuanta();
    ASSERT_GT(grid, 0);
    const double step = view->getQuantizeStepDuration();
    const int position = note(1)->getCurrentScoreNotePositionQuanta();
    // A step lasts as long as one grid unit counted from the note's own score position on the time
    // track, which is how quanta become seconds here.
    EXPECT_NEAR(step, timeTrack->getTimeForQuanta(position + grid) - timeTrack->getTimeForQuanta(position), 1e-9);
    const double anchor = note(1)->timeAnchorInMelody();
    const float pps = view->getPixPerSecond();
    // Less than a step: nothing moves.
    view->mouseMoved(offset(start, float(0.9 * step * pps), 0), start, 0);
    EXPECT_DOUBLE_EQ(note(1)->timeAnchorInMelody(), anchor);
    // 2.5 steps in all: two steps move, half a step stays.
    view->mouseMoved(offset(start, float(2.5 * step * pps), 0), offset(start, float(0.9 * step * pps), 0), 0);
    // The second move adds 1.6 steps to the 0.9 kept from the first, 2.5 in all. Two whole steps
    // go to the note, and 0.5 stays in the accumulator instead of being lost.
    EXPECT_NEAR(note(1)->timeAnchorInMelody() - anchor, 2 * step, 1e-6);
    EXPECT_NEAR(view->getQuantizeStepAccumulator(), 0.5 * step, 1e-4);
    view->mouseUp(offset(start, float(2.5 * step * pps), 0), 0);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Moving Note Time"}));
    const double moved = note(1)->timeAnchorInMelody();
    expectUndoRedo([&] { return note(1)->timeAnchorInMelody(); }, anchor, moved);
}

TEST_F(EditorMouseTest, UndoingAStretchPutsEveryNoteBackInTime)
{
    show({6000, 6200, 6400}, QVEditTimeStretchTool);
    // Each note's start and end in the melody.
    auto times = [&] {
        std::vector<double> out;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i) {
            out.push_back(note(i)->timeAnchorInMelody());
            out.push_back(note(i)->anchorEndInMelody());
        }
        return out;
    };
    const std::vector<double> before = times();
    const _KTRect r = rect(1);
    const _KTPoint start = KTMakePoint(r.x + 0.8f * r.width, r.y + 0.5f * r.height);
    // The note is grabbed at 80 percent of its width, in its later part. Option is held through
    // the press, the moves and the release, so that the drag is free of the grid.
    view->mouseDown(start, KTOptionKeyFlag, 1);
    _KTPoint previous = start;
    for (float dx : {3.0f, 8.0f, 15.0f, 24.0f}) {
        view->mouseMoved(offset(start, dx, 0), previous, KTOptionKeyFlag);
        // The view is given the point of the event before along with the new one, so it is carried
        // from move to move.
        previous = offset(start, dx, 0);
    }
    view->mouseUp(previous, KTOptionKeyFlag);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Stretching Note Time"}));
    const std::vector<double> stretched = times();
    // Without this, a drag that changed nothing would pass the undo check below.
    ASSERT_NE(stretched, before) << "the drag stretched the note";
    expectUndoRedo(times, before, stretched);
}

TEST_F(EditorMouseTest, OptionDragsFreelyAndWithoutPitchSnapUnlessOptionShiftCopies)
{
    show({6000}, QVEditPitchTool);
    view->setNoteSnapModeValue(3);
    struct Case {
        int flags;
        int grid; // -2: the view's own
        int snap;
    } cases[] = {{0, -2, 3}, {KTOptionKeyFlag, 0, 0}, {KTOptionKeyFlag | KTShiftKeyFlag, 0, 3}};
    for (const Case& c : cases) {
        // Grid and snap are settled by the press, so no move is needed to read them. Option alone
        // gives grid 0 and snap 0; with Shift added, the view's snap mode 3 holds again while the
        // grid stays 0.
        view->mouseDown(middle(0), c.flags, 1);
        if (c.grid == -2)
            EXPECT_EQ(view->getDragQuantizeQuanta(), view->getDynamicQuantizeQuanta(c.flags)) << c.flags;
        else
            EXPECT_EQ(view->getDragQuantizeQuanta(), c.grid) << c.flags;
        EXPECT_EQ(view->getDragPitchSnapMode(), c.snap) << c.flags;
        view->mouseUp(middle(0), c.flags);
    }
}

TEST_F(EditorMouseTest, AnAmplitudeDragUpAndBackEndsAtFactorOne)
{
    show({6000}, QVEditAmplitudeTool);
    const _KTPoint start = middle(0);
    // Through the window: 40 cents up and back.
    gesture({start, offset(start, 0, -40 * view->getCentHeight()), start});
    EXPECT_NEAR(note(0)->amplitude(), 1, 1e-5);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Amplitude"}));
    // This height stands for 100 cents, a factor of 2, so the gain is 2 to the power of cents /
    // 100: 100 up gives 2, the start gives 1 and 100 down gives 0.5. The gain follows the distance
    // from the press, not the number of moves.
    const float px = 100 * view->getCentHeight();
    view->mouseDown(start, 0, 1);
    view->mouseMoved(offset(start, 0, -px), start, 0);
    EXPECT_NEAR(note(0)->amplitude(), 2, 1e-4) << "100 cents up is a gain of 2";
    view->mouseMoved(start, offset(start, 0, -px), 0);
    EXPECT_NEAR(note(0)->amplitude(), 1, 1e-4);
    view->mouseMoved(offset(start, 0, px), start, 0);
    EXPECT_NEAR(note(0)->amplitude(), 0.5, 1e-4) << "100 cents down halves";
    view->mouseUp(offset(start, 0, px), 0);
    // One step from the queued gesture and one from this drag, whose three moves count together.
    EXPECT_EQ(undoSteps().size(), 2u);
}

TEST_F(EditorMouseTest, AFormantDragIsOneStepAndARefusingAlgorithmAlertsOnceAtMouseUp)
{
    show({6000}, QVEditFormantTool);
    // Pitch-synchronous grains shift formants.
    KTRef<QVPlayAlgorithmParams> grains = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    grains->setPlaybackMode(2);
    grains->setTimeMode(2);
    grains->setAlgorithm(2);
    melody->setPlayAlgorithm(grains.get(), nullptr);
    // Cleared after the algorithm is set, so that the names read below are those of the drag
    // alone.
    undo()->clearStack();
    const _KTPoint start = middle(0);
    gesture({start, offset(start, 0, -5), offset(start, 0, -20)});
    // The shift follows the whole distance from the press: 20 pixels at 0.1 pixel a cent make 200
    // cents, and the first drag point of 5 pixels adds nothing to it.
    EXPECT_NEAR(note(0)->formantOffsetInCent(), 20 / view->getCentHeight(), 0.5);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Formant"}));
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty());

    // Plain playback cannot shift formants: nothing changes, one alert at the end.
    KTRef<QVPlayAlgorithmParams> plain = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    plain->setPlaybackMode(1);
    melody->setPlayAlgorithm(plain.get(), nullptr);
    undo()->clearStack();
    const float before = note(0)->formantOffsetInCent();
    // Three refused moves bring one alert, because it is held back until mouse up; otherwise it
    // would break into the drag and come again with the next move.
    gesture({start, offset(start, 0, -5), offset(start, 0, -10), offset(start, 0, -20)});
    EXPECT_FLOAT_EQ(note(0)->formantOffsetInCent(), before);
    EXPECT_TRUE(undoSteps().empty());
    const auto& alerts = loop.headless()->getShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Edit Formants");
    EXPECT_EQ(alerts[0].text, "The selected Play Algorithm doesn't support Formant Changes!");
}

TEST_F(EditorMouseTest, ShiftClickTogglesAndAShiftDragDrawsARubberBandCheckedEverySeventiethOfASecond)
{
    show({6000, 6200, 6400}, QVSelectTool);
    view->mouseDown(middle(0), 0, 1);
    view->mouseUp(middle(0), 0);
    ASSERT_EQ(view->getSelectedNotes()->getCount(), 1);
    view->mouseDown(middle(1), KTShiftKeyFlag, 1);
    view->mouseUp(middle(1), KTShiftKeyFlag);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 2);
    view->mouseDown(middle(1), KTShiftKeyFlag, 1);
    // The Shift press took the note out of the selection, so nothing is hit, and the move that
    // follows must leave the selection at one note.
    EXPECT_EQ(view->getHitRepresentation(), nullptr) << "a deselected note is not dragged";
    view->mouseMoved(offset(middle(1), 10, 40), middle(1), KTShiftKeyFlag);
    view->mouseUp(offset(middle(1), 10, 40), KTShiftKeyFlag);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 1);

    // A band from empty space across the last two notes, extending the selection.
    // The select tool also hits the separator strips, which reach 200 cents
    // above and below the notes at each note start, so the band starts
    // below the middle of a note, away from them.
    view->mouseDown(middle(0), 0, 1);
    view->mouseUp(middle(0), 0);
    ASSERT_EQ(view->getSelectedNotes()->getCount(), 1);
    const _KTRect a = rect(1), b = rect(2);
    // Two pixels right of the note's start and 20 below the lower of the two notes there is no
    // note, but there is a separator's strip.
    const _KTPoint below = KTMakePoint(a.x + 2, std::max(a.y + a.height, b.y + b.height) + 20);
    view->mouseDown(below, KTShiftKeyFlag, 1);
    ASSERT_NE(view->getHitRepresentation(), nullptr);
    EXPECT_EQ(view->getHitRepresentation()->getRepresentationType(), type(QVEditorNoteSeparatorRepType))
        << "the start of a note is a separator's strip";
    view->mouseUp(below, KTShiftKeyFlag);
    view->mouseDown(below, KTShiftKeyFlag, 1);
    view->mouseUp(below, KTShiftKeyFlag);
    ASSERT_EQ(view->getSelectedNotes()->getCount(), 1) << "a second Shift click toggles the separator off";
    // Half a note further right, at the same height, there is no strip, so this press starts a
    // band. It ends above the higher of the two notes and near the end of the last, and so covers
    // both.
    const _KTPoint from = KTMakePoint(a.x + 0.5f * a.width, below.y);
    const _KTPoint to = KTMakePoint(b.x + b.width - 2, std::min(a.y, b.y) - 5);
    view->mouseDown(from, KTShiftKeyFlag, 1);
    view->mouseMoved(to, from, KTShiftKeyFlag);
    EXPECT_TRUE(view->isRubberBandActive());
    EXPECT_TRUE(view->isSelectionCheckPending());
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 1) << "the band selects on its timer";
    // The check runs on a timer of about 0.07 seconds: nothing has happened at 0.069, and at 0.071
    // it has fired. The three notes are the first, kept by Shift, and the two under the band.
    loop.headless()->advanceTime(0.069);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 1);
    loop.headless()->advanceTime(0.002);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 3);
    EXPECT_TRUE(view->isSelectionCheckPending()) << "the check re-arms while the band is dragged";
    view->mouseUp(to, KTShiftKeyFlag);
    // The release takes the timer away; a check left pending would look at a band that is no
    // longer there.
    EXPECT_FALSE(view->isSelectionCheckPending());
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 3);
}

TEST_F(EditorMouseTest, AClickOnASelectedNoteKeepsAMultipleSelection)
{
    show({6000, 6200, 6400}, QVSelectTool);
    view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), melody->melodyNotes());
    ASSERT_EQ(view->getSelectedNotes()->getCount(), 3);
    // A plain press on a selected note must not cut the selection down to that note, or several
    // notes could not be dragged together.
    view->mouseDown(middle(1), 0, 1);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 3);
    view->mouseUp(middle(1), 0);
    view->mouseDown(KTMakePoint(middle(1).x, middle(1).y + 200), 0, 1);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 0) << "a click on empty space deselects";
    view->mouseUp(KTMakePoint(middle(1).x, middle(1).y + 200), 0);
}

TEST_F(EditorMouseTest, ABeatWithinFourPixelsIsMarkedExceptTheScoreStartWithTheScoreTimeTool)
{
    show({6000}, QVSelectTool);
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    const float anchor = view->getContentAnchor().x;
    const float pps = view->getPixPerSecond();
    // The beat closest to two seconds; its place in the view is the anchor plus its time
    // multiplied by the pixels per second.
    const double beat = timeTrack->getClosestBeatStartForExternalTime(2.0);
    const float y = middle(0).y + 200;
    struct Case {
        int tool;
        float x;
        bool hit;
    } cases[] = {
        {QVSelectTool, float(anchor + beat * pps + 3), true},
        {QVSelectTool, float(anchor + beat * pps + 4.5), false},
        {QVEditScoreTimeTool, float(anchor + beat * pps - 2), true},
        {QVEditScoreTimeTool, float(anchor + timeTrack->getTimeForQuanta(0) * pps + 1), false},
    };
    // 3 pixels right of the beat is a hit and 4.5 is not, while 2 pixels to the left counts as
    // well. One pixel from quanta 0 would be near enough, but the score time tool leaves that beat
    // out.
    for (const Case& c : cases) {
        view->setToolMode(c.tool);
        view->mouseDown(KTMakePoint(c.x, y), 0, 1);
        EXPECT_EQ(view->isBeatStartHit(), c.hit) << c.tool << " " << c.x;
        view->mouseUp(KTMakePoint(c.x, y), 0);
        EXPECT_FALSE(view->isBeatStartHit());
    }
}

TEST_F(EditorMouseTest, DoubleClicksWithTheSeparationToolSplitAtThePointerAndCombine)
{
    show({6000, 6200}, QVNoteSeparationTool);
    const _KTRect r = rect(0);
    const _KTPoint at = KTMakePoint(r.x + 0.3f * r.width, r.y + 0.5f * r.height);
    // Worked out before the split, while the rectangle still belongs to the whole note: the
    // distance from the anchor divided by the pixels per second.
    const double time = (at.x - view->getContentAnchor().x) / view->getPixPerSecond();
    // The single click selects the note and makes the separation tool the acting one. The split
    // comes with the press whose click count is 2.
    view->mouseDown(at, 0, 1);
    view->mouseUp(at, 0);
    ASSERT_EQ(view->getDragToolMode(), QVNoteSeparationTool);
    view->mouseDown(at, 0, 2);
    view->mouseUp(at, 0);
    ASSERT_EQ(melody->melodyNotes()->getCount(), 3);
    // The split may land up to 10 pixels plus 0.03 seconds away from the pointer.
    EXPECT_NEAR(note(1)->externalTimeStart(), time, 10 / view->getPixPerSecond() + 0.03);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Splitting Note"}));

    undo()->undo();
    ASSERT_EQ(melody->melodyNotes()->getCount(), 2);
    undo()->redo();
    ASSERT_EQ(melody->melodyNotes()->getCount(), 3);
    // Undo and redo changed the number of notes, so the representations are brought up to date
    // before they are looked up by note again.
    melody->updateSubRepresentations();

    // Both halves selected: a click on one keeps both, a double click combines them.
    view->getCurrentMelodyRep()->deselectAllSubRepresentations();
    view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), KTList::createWithObjects(note(0), note(1), nullptr));
    const _KTPoint on = middle(0);
    view->mouseDown(on, 0, 1);
    view->mouseUp(on, 0);
    ASSERT_EQ(view->getSelectedNotes()->getCount(), 2);
    view->mouseDown(on, 0, 2);
    view->mouseUp(on, 0);
    // The same double click that splits one selected note combines two selected ones, and 3 notes
    // become 2.
    EXPECT_EQ(melody->melodyNotes()->getCount(), 2);
    EXPECT_EQ(undoSteps().back(), "Combining Notes");
}

// Undo replays the note's primitives only; the blob still hears of it.
TEST_F(EditorMouseTest, UndoAndRedoOfADragMoveTheBlobBackAndForth)
{
    show({6000, 6200}, QVEditPitchTool);
    const _KTRect before = rect(0);
    const _KTPoint start = middle(0);
    gesture({start, offset(start, 0, -30)});
    // Has the blob work out its place again before it is read; the same call follows the undo and
    // the redo below.
    noteRep(0)->getNewBackgroundRect();
    const _KTRect after = rect(0);
    ASSERT_NEAR(after.y, before.y - 30, 1);
    // The names are not needed here; the call stands before undo() so that the step of the drag is
    // closed.
    undoSteps();
    undo()->undo();
    noteRep(0)->getNewBackgroundRect();
    // The row must be exactly the old one, without the pixel of tolerance that the drag itself is
    // given.
    EXPECT_EQ(rect(0).y, before.y) << "undone";
    undo()->redo();
    noteRep(0)->getNewBackgroundRect();
    EXPECT_EQ(rect(0).y, after.y) << "redone";
}

// The separation line follows the pointer; the separation moves at mouse up
// as one step, and a move of a tenth of a pixel or less changes nothing.
TEST_F(EditorMouseTest, ASeparatorDragMovesTheSeparationAtMouseUp)
{
    show({6000, 6200}, QVNoteSeparationTool);
    TZDisplayRep* separator = view->getCurrentMelodyRep()->getSubRepresentationForItem(note(1), type(QVEditorNoteSeparatorRepType));
    ASSERT_NE(separator, nullptr);
    const _KTRect strip = separator->getAppearanceRect();
    const _KTPoint grab = KTMakePoint(strip.x + 3, strip.y + 0.5f * strip.height);
    const double start = note(1)->startInSourceWave(), melodyStart = note(1)->externalTimeStart();

    view->mouseDown(grab, 0, 1);
    // The smallest move that counts is larger than 0.1 pixel, so this one must leave both the
    // note's start and the undo stack alone.
    view->mouseMoved(offset(grab, 0.1f, 0), grab, 0);
    view->mouseUp(offset(grab, 0.1f, 0), 0);
    EXPECT_EQ(note(1)->startInSourceWave(), start) << "a tenth of a pixel changes nothing";
    EXPECT_TRUE(undoSteps().empty());

    view->mouseDown(grab, 0, 1);
    EXPECT_EQ(view->getDragToolMode(), QVNoteSeparationTool);
    view->mouseMoved(offset(grab, 10, 0), grab, 0);
    EXPECT_TRUE(view->getFeedbackRect().width > 0) << "the moving line is drawn over saved pixels";
    view->mouseMoved(offset(grab, 20, 0), offset(grab, 10, 0), 0);
    EXPECT_EQ(note(1)->startInSourceWave(), start) << "the move waits for the release";
    view->mouseUp(offset(grab, 20, 0), 0);
    // 20 pixels divided by the pixels per second give the shift in seconds. The two moves reach 10
    // and then 20 from the grab and do not add up to 30.
    EXPECT_NEAR(note(1)->externalTimeStart(), melodyStart + 20 / view->getPixPerSecond(), 1e-4);
    EXPECT_EQ(note(0)->endInSourceWave(), note(1)->startInSourceWave()) << "the previous note ends where the next starts";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Moving Note Separation"}));
    const double moved = note(1)->startInSourceWave();
    expectUndoRedo([&] { return note(1)->startInSourceWave(); }, start, moved);

    // Not beyond the previous note's anchor.
    EXPECT_FALSE(melody->mayNoteStartMoveBy(note(1), note(0)->timeAnchorInMelody() - note(1)->externalTimeStart()));
    // No note stands before it in the segment to give or take time; the start of the segment
    // itself is moved with the segment separation tool.
    EXPECT_FALSE(melody->mayNoteStartMoveBy(note(0), 0.01)) << "the first note of a segment has no separation to move";
}

// A grabbed forward handle follows the pointer: its length grows by the
// ratio of the new to the old distance from the centre, in one step.
TEST_F(EditorMouseTest, ATimeHandleDragLengthensTheAttackInOneStep)
{
    show({6000, 6200}, 13);
    // The cast gives null for a missing representation and for one of another class, and the
    // ASSERT then stops the test before it is used.
    auto* handles = dynamic_cast<QVEditorNoteTimeHandleRep*>(
        view->getCurrentMelodyRep()->getSubRepresentationForItem(note(1), type(QVEditorNoteTimeHandleRepType)));
    ASSERT_NE(handles, nullptr);
    handles->getNewBackgroundRect();
    const _KTPoint centre = handles->centerLocation(), grab = handles->forwardHandleLocation();
    const double length = std::hypot(grab.x - centre.x, grab.y - centre.y);
    // The new length comes from a ratio of distances, so the grabbed point must lie clearly away
    // from the centre; close to zero the ratio would say nothing.
    ASSERT_GT(length, 4);
    const double extension = note(1)->getBezierHandle()->forwardExtension();
    view->mouseDown(grab, 0, 1);
    ASSERT_EQ(view->getDragToolMode(), 13);
    // The same direction at 1.5 times the distance, which must make the extension 1.5 times as
    // long, within 2 percent.
    const _KTPoint pulled = KTMakePoint(centre.x + float((grab.x - centre.x) * 1.5), centre.y + float((grab.y - centre.y) * 1.5));
    view->mouseMoved(pulled, grab, 0);
    view->mouseUp(pulled, 0);
    EXPECT_NEAR(note(1)->getBezierHandle()->forwardExtension(), extension * 1.5, extension * 0.02);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Attack"}));
    undo()->undo();
    EXPECT_NEAR(note(1)->getBezierHandle()->forwardExtension(), extension, 1e-9);
}

TEST_F(EditorMouseTest, ADoubleClickWithTheCorrectPitchToolRedetectsTheSelectedNotes)
{
    show({6903.9f, 6903.9f}, QVCorrectDetectedPitchTool);
    const _KTPoint at = middle(0);
    view->mouseDown(at, 0, 1);
    view->mouseUp(at, 0);
    // Set on the note directly, so that the double click finds a correction to use up. Its return
    // to 0 below shows that the detection ran.
    note(0)->_setPitchDetectCorrection(-1200);
    undoSteps();
    view->mouseDown(at, 0, 2);
    view->mouseUp(at, 0);
    EXPECT_FLOAT_EQ(note(0)->pitchDetectCorrection(), 0) << "the correction guided the detection";
    EXPECT_EQ(undoSteps().back(), "Redetecting Note Pitch");
}

TEST_F(EditorMouseTest, DragsDoNothingWithoutAHandledMouseDown)
{
    show({6000}, QVEditPitchTool);
    // No press came before, so there is no drag to carry on and the move must be ignored.
    view->mouseMoved(offset(middle(0), 0, -20), middle(0), 0);
    EXPECT_FLOAT_EQ(note(0)->pitchCenter(), 6000);
    EXPECT_TRUE(undoSteps().empty());
}

// The correction a drag leaves (or the octave a flick sets) guides the
// detection of the note again at mouse up: the recording's steady tone is
// found an octave lower after a downward flick, an octave higher after an
// upward one and where it is after a small move, and the correction is used up.
TEST_F(EditorMouseTest, AFlickAfterCorrectingTheDetectedPitchRedetectsAnOctaveAway)
{
    show({6903.9f}, QVCorrectDetectedPitchTool);
    const float ppc = view->getCentHeight();
    // The analysed pitch over the note's frames (441 a second, the note from 0.1 s to 1.1 s).
    auto detected = [&] {
        KTData* table = waves[0]->origCent();
        // The pointer to the values is taken after the lock, and the sum is finished before the
        // unlock.
        table->lockAddress();
        const float* cents = reinterpret_cast<const float*>(table->getBytes());
        double sum = 0;
        // At 441 entries a second, 100 to 399 lie at about 0.23 to 0.90 seconds, well inside the
        // note, so its edges stay out of the mean of the 300 values.
        for (int k = 100; k < 400; ++k)
            sum += cents[k];
        table->unlockAddress();
        return sum / 300;
    };
    struct Case {
        float first, second; // pixels, down positive
        double detected;
    } cases[] = {{6, 6, 6903.9 - 1200}, {-6, -6, 6903.9 + 1200}, {5, 4, 6903.9}};
    // Two moves of 6 pixels the same way make a flick, and the tone is found at 5703.9 or 8103.9.
    // Moves of 5 and 4 pixels do not, and it stays at 6903.9.
    for (const Case& c : cases) {
        // Each detection gives the note its new pitch centre: every case
        // starts again from the steady tone.
        fillTable(waves[0]->origPeriods(), 100);
        fillTable(waves[0]->origCent(), 6903.9f);
        fillTable(waves[0]->origTonality(), 0.9f);
        // The note takes its pitch from the refilled tables before its middle is read, because the
        // pitch decides where the blob lies.
        note(0)->findNoteProperties();
        const _KTPoint start = middle(0);
        const _KTPoint corrected = offset(start, 0, -10 * ppc); // 10 cents up
        const _KTPoint a = offset(corrected, 0, c.first);
        const _KTPoint b = offset(a, 0, c.second);
        view->mouseDown(start, 0, 1);
        ASSERT_EQ(view->getDragToolMode(), QVCorrectDetectedPitchTool);
        view->mouseMoved(corrected, start, 0);
        view->mouseMoved(a, corrected, 0);
        view->mouseMoved(b, a, 0);
        view->mouseUp(b, 0);
        EXPECT_NEAR(detected(), c.detected, 5) << c.first;
        EXPECT_FLOAT_EQ(note(0)->pitchDetectCorrection(), 0) << "used up by the detection";
    }
}

// What a segment gesture may change, note by note: spans in the recording and
// the melody, score positions, pitch and the segment that plays the note.
struct SegmentNoteShot {
    double start, end, anchor, melodyStart, melodyEnd;
    int score, origScore;
    float pitch, quantizeRatio;
    // Compared as an address and not followed, so after an undo or redo the note must be back in
    // the very same segment object.
    const void* segment;
    // Compares field by field and exactly, doubles included, so a single comparison of two lists
    // shows whether a gesture or its undo left a trace in a note.
    bool operator==(const SegmentNoteShot&) const = default;
};

// Adds what the segment gestures need: snapshots of the notes for exact comparison around undo and
// redo, and boundary representations to aim at. The snapshots cover notes, so tests that split or
// join also count the segments.
class EditorSegmentMouseTest : public EditorMouseTest {
protected:
    std::vector<SegmentNoteShot> shots()
    {
        std::vector<SegmentNoteShot> out;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i) {
            QVMelodyNote* n = note(i);
            out.push_back({n->startInSourceWave(), n->endInSourceWave(), n->timeAnchorInSourceWave(), n->externalTimeStart(),
                n->externalTimeEnd(), n->getCurrentScoreNotePositionQuanta(), n->getOrigScoreNotePositionQuanta(), n->pitchCenter(),
                n->quantizeRatio(), n->containingWaveSegment()});
        }
        return out;
    }
    TZDisplayRep* repOf(int index, int repType)
    {
        TZDisplayRep* rep = view->getCurrentMelodyRep()->getSubRepresentationForItem(note(index), type(repType));
        // A note may have no representation of the type, so null can come back and callers check
        // for it. One that exists works out its rectangle again here, so that centreOf can use it
        // at once.
        if (rep)
            rep->getNewBackgroundRect();
        return rep;
    }
    _KTPoint centreOf(TZDisplayRep* rep)
    {
        const _KTRect r = rep->getAppearanceRect();
        return KTMakePoint(r.x + 0.5f * r.width, r.y + 0.5f * r.height);
    }
    void doubleClickAt(_KTPoint at)
    {
        // A double click arrives as two full clicks, the second press with the count 2. The first
        // click has an effect of its own, the selection on which the double click then acts.
        view->mouseDown(at, 0, 1);
        view->mouseUp(at, 0);
        view->mouseDown(at, 0, 2);
        view->mouseUp(at, 0);
    }
    int segmentCount() { return melody->getWaveSegments()->getCount(); }
};

// A segment's start or end follows the drag with every event, in one step.
TEST_F(EditorSegmentMouseTest, ASegmentBoundaryDragMovesTheSegmentsStartOrEndInOneStep)
{
    struct Case { int repType; int index; float dx; };
    // The start boundary is found through the first note and goes 6 pixels left, the end boundary
    // through the last note and goes 8 right, so both drags make the segment longer.
    const Case cases[] = {{QVEditorSegmStartSepaRepType, 0, -6}, {QVEditorSegmEndSepaRepType, 1, 8}};
    show({6000, 6200}, QVSegmentSeparationTool);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repType);
        TZDisplayRep* boundary = repOf(c.index, c.repType);
        ASSERT_NE(boundary, nullptr);
        // Taken inside the loop, because expectUndoRedo ends with a redo: the second case starts
        // from the segment that the first has already lengthened.
        const std::vector<SegmentNoteShot> before = shots();
        const double seconds = c.dx / view->getPixPerSecond();
        const _KTPoint grab = centreOf(boundary);
        // In sight, where the window's queue can reach it.
        clip->setDocumentViewOffset(KTMakePoint(grab.x - 400, grab.y - 150));
        gesture({grab, offset(grab, c.dx / 2, 0), offset(grab, c.dx, 0)});
        ASSERT_EQ(view->getDragToolMode(), QVSegmentSeparationTool);
        // The phrase begins at 0.1 seconds in the recording and ends at 2.1, one second a note. At
        // 100 pixels a second, for example, 6 pixels to the left would put the start at 0.04.
        if (c.repType == QVEditorSegmStartSepaRepType)
            EXPECT_NEAR(note(0)->startInSourceWave(), 0.1 + seconds, 1e-4);
        else
            EXPECT_NEAR(note(1)->endInSourceWave(), 2.1 + seconds, 1e-4);
        EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Moving Segment Separation"}));
        const std::vector<SegmentNoteShot> after = shots();
        EXPECT_NE(after, before);
        expectUndoRedo([&] { return shots(); }, before, after);
        // Emptied so that the next case finds one step name again, not two.
        undo()->clearStack();
    }
}

// With the assignment tool a double click gives the selected notes the beats
// of their recorded anchors on the time map, shown at those beats.
TEST_F(EditorSegmentMouseTest, ADoubleClickWithTheAssignmentToolReassignsTheRecordedBeatsInOneStep)
{
    show({6000, 6200}, QVAssignScoreNoteTool);
    QVTimeTrack* map = arrangement->getTimeTrack();
    // Gives the notes the beats of their recording first. The beat read next is the one to return
    // to after the offset of 1536 quanta.
    melody->findOriginalScoreNotePositions(melody->melodyNotes(), view->getPreferredAssignQuantaSize());
    const int recorded = note(1)->getOrigScoreNotePositionQuanta();
    melody->offsetOrigScoreNotePositionBy(note(1), 1536, map);
    undo()->clearStack();
    const std::vector<SegmentNoteShot> before = shots();
    ASSERT_EQ(note(1)->getOrigScoreNotePositionQuanta(), recorded + 1536);
    doubleClickAt(middle(1));
    EXPECT_EQ(note(1)->getOrigScoreNotePositionQuanta(), recorded) << "back on the recording's beat";
    EXPECT_FLOAT_EQ(note(1)->quantizeRatio(), 1) << "shown at the score position";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Assignment"}));
    const std::vector<SegmentNoteShot> after = shots();
    expectUndoRedo([&] { return shots(); }, before, after);
}

// The assignment command in a definition mode gives the recorded beats back,
// as the assignment tool's double click does; elsewhere it assigns the beats
// the notes stand on now.
TEST_F(EditorSegmentMouseTest, TheAssignmentCommandUsesTheRecordedBeatsOnlyInADefinitionMode)
{
    show({6000, 6200}, QVAssignScoreNoteTool);
    QVTimeTrack* map = arrangement->getTimeTrack();
    melody->findOriginalScoreNotePositions(melody->melodyNotes(), view->getPreferredAssignQuantaSize());
    const int recorded = note(1)->getOrigScoreNotePositionQuanta();
    melody->offsetOrigScoreNotePositionBy(note(1), 1536, map);
    undo()->clearStack();
    view->getCurrentMelodyRep()->deselectAllSubRepresentations();
    view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), KTList::createWithObjects(note(1), nullptr));
    KTAction* reassign = KTAction::createWithName(KTSTR("QVReAssignScoreNotesAction"));

    view->handleInspectorAction(reassign, 0, nullptr);
    EXPECT_EQ(note(1)->getOrigScoreNotePositionQuanta(), recorded + 1536) << "outside a definition mode the recording's beat stays";
    // The frame is closed before the stack is cleared, so that nothing of the first command is
    // left in the step checked below.
    undo()->newUndoFrame();
    undo()->clearStack();

    view->setIsInAdvancedMelodyDefinitionMode(true);
    const std::vector<SegmentNoteShot> before = shots();
    view->handleInspectorAction(reassign, 0, nullptr);
    EXPECT_EQ(note(1)->getOrigScoreNotePositionQuanta(), recorded);
    EXPECT_FLOAT_EQ(note(1)->quantizeRatio(), 1) << "shown at the score position";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Assignment"}));
    // The last argument is worked out before the call, so it holds the state after the command and
    // before the undo.
    expectUndoRedo([&] { return shots(); }, before, shots());
}

TEST_F(EditorSegmentMouseTest, SegmentDoubleClicksSplitAtASeparationAndJoinAtABoundary)
{
    show({6000, 6200, 6400}, QVSegmentSeparationTool);
    ASSERT_EQ(segmentCount(), 1);
    EXPECT_FALSE(melody->isComposedOfMultipleWaveSegments());
    const std::vector<SegmentNoteShot> whole = shots();
    TZDisplayRep* separation = repOf(1, QVEditorNoteSeparatorRepType);
    ASSERT_NE(separation, nullptr);
    // A double click on the strip before the second note cuts there: the first note stays in one
    // segment, and the other two go to the next.
    doubleClickAt(centreOf(separation));
    ASSERT_EQ(segmentCount(), 2);
    EXPECT_TRUE(melody->isComposedOfMultipleWaveSegments());
    EXPECT_TRUE(note(1)->isFirstNoteInSegment());
    EXPECT_NE(note(0)->containingWaveSegment(), note(1)->containingWaveSegment());
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Splitting Segment"}));
    const std::vector<SegmentNoteShot> split = shots();
    // The shots hold the addresses of the segments, so the redo has to bring back the same second
    // segment and not a new one like it.
    expectUndoRedo([&] { return shots(); }, whole, split);
    EXPECT_EQ(segmentCount(), 2);
    undo()->clearStack();
    // The cut made new boundaries, so the representations are updated before the one at the end of
    // the first segment is looked up.
    melody->updateSubRepresentations();

    // The first segment's end boundary joins the two again.
    TZDisplayRep* end = repOf(0, QVEditorSegmEndSepaRepType);
    ASSERT_NE(end, nullptr);
    doubleClickAt(centreOf(end));
    EXPECT_EQ(segmentCount(), 1);
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Combining Segments"}));
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty());
    // This undoes the join alone and leads back to two segments, since the step of the split was
    // cleared from the stack.
    undo()->undo();
    EXPECT_EQ(shots(), split);
    EXPECT_EQ(segmentCount(), 2);
}

TEST_F(EditorSegmentMouseTest, SegmentsTooFarApartAreNotJoinedAndSayWhy)
{
    show({6000, 6200, 6400}, QVSegmentSeparationTool);
    // The lambda lets the ASSERT take the result of the split after the note is selected; without
    // two segments there would be nothing to join.
    ASSERT_TRUE([&] {
        view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), KTList::createWithObjects(note(2), nullptr));
        return melody->splitSegmentAtSelectedNote();
    }());
    // Three times farther apart in the melody than in the recording.
    note(2)->containingWaveSegment()->offsetInMelodyBy(3);
    undo()->clearStack();
    melody->updateSubRepresentations();
    const std::vector<SegmentNoteShot> apart = shots();
    TZDisplayRep* start = repOf(2, QVEditorSegmStartSepaRepType);
    ASSERT_NE(start, nullptr);
    doubleClickAt(centreOf(start));
    EXPECT_EQ(segmentCount(), 2);
    EXPECT_EQ(shots(), apart);
    EXPECT_TRUE(undoSteps().empty()) << "nothing joined, nothing named";
    const auto& alerts = loop.headless()->getShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Combine Segments");
    EXPECT_EQ(alerts[0].text, "Segments don't fit for combining!");
    // Called again without the mouse, the command reports 3 for the segments that do not fit. It
    // can do so because the double click left both sides of the boundary selected.
    EXPECT_EQ(melody->combineSegmentsAtSelectedNotes(), 3) << "the boundary selected both sides";
}

} // namespace
} // namespace hrmvtest
