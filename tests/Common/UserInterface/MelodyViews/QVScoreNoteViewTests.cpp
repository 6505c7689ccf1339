// The score strip below the note editor and its ruler: what they draw, read
// back from an image, and how clicks and drags in the strip select notes,
// move the position and step score positions and pitches.
#include "EditorViewTestSupport.h"
#include "Representations/ScoreTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Rulers/QVScoreVertiRulerView.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Support/KTUndoTestSupport.h"

#include <cmath>
#include <memory>

using namespace hrmvtest;

namespace {

// Drives one score strip: the fixture fills a melody, ties the strip to the editor view and draws
// it once. A test then either paints the strip into an image and probes pixels, or calls its mouse
// methods directly and looks for the effect in the editor view, the arrangement, the notes or the
// controller. Clicks are aimed by note rectangles that a drawing leaves behind, so a test that
// changes the zoom or the shown melody paints again before it asks for a note's centre.
constexpr int kWidth = 800;
constexpr int kHeight = 80;

// Paints a view's rectangle into an image and reads its pixels back.
struct Painted {
    // drawRect takes no context, so the painting has to happen between lockFocus and unlockFocus,
    // while the image's context is the current one. The platform context's own reference is given
    // up before drawing, so from there on the graphics context must keep it alive.
    explicit Painted(KTView* view, _KTRect rect) : surface(kWidth, kHeight, 0)
    {
        KTGrahicsContextPrivate target{};
        target.context = PlatformGraphicsContext::createForImageSurface(&surface);
        KTRef<KTGraphicsContext> gc = KTRef<KTGraphicsContext>::retain(KTGraphicsContext::createWithGraphicsContextPrivate(target));
        target.context->release();
        gc->lockFocus();
        view->drawRect(rect);
        gc->unlockFocus();
    }
    // Red alone stands for the brightness, which holds only where the probed colour is a pure
    // grey.
    int grey(int x, int y) { return PlatformPixelFromWord(surface.getPixel(x, y)).red; }
    PlatformImageSurface surface;
};

// Rounds to the nearest of 256 levels: 0.666 gives 169.83 and so 170.
int expectedGrey(float value) { return int(std::lround(value * 255)); }

class ScoreStripTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        scoretest::prepareScoreArrangement(arrangement);
        scoretest::addScoreNotes(melody, scoretest::standardNotes());
        // Adding the notes may leave undo steps; they go now, so that the steps a test reads are
        // its own.
        arrangement->getUndoManager()->clearStack();
        view->addMelodies(KTList::createWithObjects(melody, nullptr));
        strip = KTRef<QVScoreNoteView>::adopt(KTNewObject<QVScoreNoteView>());
        strip->setFrame(KTMakeRect(0, 0, kWidth, kHeight));
        // The pixel probes count on the strip staying exactly 800 by 80.
        strip->setAutosizeToRepresentations(false);
        strip->setHrmvView(view);
        strip->setMelody(melody);
        // The notes' rectangles are made by a first drawing.
        Painted first(strip.get(), strip->getBounds());
    }
    void TearDown() override
    {
        // The strip drops the melody and is itself released while the base fixture's objects still
        // stand, since it refers to both the view and the melody.
        strip->setMelody(nullptr);
        strip = KTRef<QVScoreNoteView>();
        EditorViewTest::TearDown();
    }
    _KTRect noteRect(int index)
    {
        // Tests use the same index for melody->noteAt, so the strip's sub-representations must
        // stand in the order of the notes. The rectangle is the one from the last drawing.
        KTList* reps = strip->getSelectedRepresentation()->getSubRepresentations();
        return static_cast<TZDisplayRep*>(reps->getObjectAtIndex(index))->getSelectionRect();
    }
    _KTPoint centreOf(int index)
    {
        const _KTRect r = noteRect(index);
        return KTMakePoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    // The written position, not the sung one: quanta go through the time track, so the result
    // follows the tempo.
    double scoreTime(int index) { return arrangement->getTimeTrack()->getTimeForQuanta(melody->noteAt(index)->getCurrentScoreNotePositionQuanta()); }
    // The x of the bar line at or after the time.
    int barLineX(double time)
    {
        // The client keeps its place between calls: the first finds a bar for the time, and if
        // that bar starts earlier, the second moves on to the next. It must be handed back to the
        // time track afterwards.
        QVTimeTrackClient* client = arrangement->getTimeTrack()->createTimeTrackClient();
        double start = 0;
        int number = 0;
        bool section = false;
        client->getBarStartTimeAndNumberForExternalTime(time, &start, &number, &section);
        if (start < time)
            client->getNextBarStartTime(&start, &number, &section);
        arrangement->getTimeTrack()->deleteTimeTrackClient(client);
        // Rounds to the nearest pixel column. With 100 pixels a second and an anchor at 40, a bar
        // starting at 2 s would lie at 240.
        return int(std::floor(start * view->getPixPerSecond() + view->getContentAnchor().x + 0.5));
    }

    std::vector<std::string> undoStepNames()
    {
        return closedUndoStepNames(arrangement->getUndoManager());
    }

    KTRef<QVScoreNoteView> strip;
};

} // namespace

TEST_F(ScoreStripTest, IsAScoreViewThatNeverBecomesTheNotesCurrentRepresentation)
{
    EXPECT_EQ(strip->getRepresentationViewType(), 4);
    EXPECT_FALSE(strip->shouldRegisterAsCurrentRepresentation());
    // Drawing in the strip must leave the note attached to its other representation, which is what
    // the editor works with.
    EXPECT_NE(melody->noteAt(0)->getCurrentRepresentation(), strip->getSelectedRepresentation()->getSubRepresentations()->getObjectAtIndex(0));
    // The anchor is at 80 / 2 = 40, the row from which the staff probes below are counted.
    EXPECT_FLOAT_EQ(strip->getContentAnchor().y, kHeight / 2);
}

TEST_F(ScoreStripTest, BackgroundProbes)
{
    // A column left of the music and clear of bar lines.
    const int bar = barLineX(0);
    const int x = bar - 20;
    // Guards the probes: a column outside the image would say nothing about the drawing.
    ASSERT_GT(x, 2);
    Painted painted(strip.get(), strip->getBounds());
    // The lines are six rows apart around the middle: i = 1 probes row 52, then come 46, 40, 34
    // and 28.
    for (int i = 1; i <= 5; ++i)
        EXPECT_LT(painted.grey(x, kHeight / 2 + 18 - 6 * i), 20) << "staff line " << i;
    EXPECT_NEAR(painted.grey(x, kHeight - 2), expectedGrey(0.666f), 2);
    EXPECT_LT(painted.grey(x, kHeight - 1), 20);
    // These rows avoid the staff (28 to 52) and the two border rows at the bottom, so only the
    // gradient shows there.
    for (int y : {3, 20, 60})
        EXPECT_NEAR(painted.grey(x, y), expectedGrey(QVScoreNoteView::gradientGreyAtRow(float(y), kHeight)), 2) << "row " << y;
    EXPECT_NEAR(QVScoreNoteView::gradientGreyAtRow(0, kHeight), 0.7f, 1e-6);
    EXPECT_NEAR(QVScoreNoteView::gradientGreyAtRow(kHeight, kHeight), 1.0f, 1e-6);
    EXPECT_NEAR(painted.grey(bar, 5), expectedGrey(0.3f), 2) << "the bar line";
    EXPECT_LT(painted.grey(bar, kHeight - 1), 20) << "bar lines stop above the black bottom line";

    // The same column is painted again. Row 40 stays dark because one line replaces the staff,
    // while row 52, a staff line before, must now show the light background.
    melody->setNotesHaveTonalMeaning(false);
    Painted rhythm(strip.get(), strip->getBounds());
    EXPECT_LT(rhythm.grey(x, kHeight / 2), 20) << "the rhythm line";
    EXPECT_GT(rhythm.grey(x, kHeight / 2 + 12), 150) << "no staff";
}

TEST_F(ScoreStripTest, AClickSelectsOneNoteAndMovesThePositionToItsScoreTime)
{
    const _KTPoint point = centreOf(1);
    strip->mouseDown(point, 0, 1);
    KTList* selected = view->getSelectedNotes();
    ASSERT_EQ(selected->getCount(), 1);
    EXPECT_EQ(selected->getObjectAtIndex(0), melody->noteAt(1));
    // Checked before mouseUp: the press alone already moves the position.
    EXPECT_NEAR(arrangement->getArrangementCurrentPos(), scoreTime(1), 1e-6);
    strip->mouseUp(point, 0);
    EXPECT_EQ(strip->getDraggedNote(), nullptr);
}

TEST_F(ScoreStripTest, AClickBetweenNotesOnlyMovesThePosition)
{
    // Selects a note first, so that the click beside the notes has a selection it could wrongly
    // clear.
    strip->mouseDown(centreOf(0), 0, 1);
    const _KTPoint empty = KTMakePoint(barLineX(0) - 40, 5);
    strip->mouseDown(empty, 0, 1);
    strip->mouseUp(empty, 0);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 1) << "the selection stays";
    // The inverse of the mapping in barLineX: subtract the anchor, then divide by the pixels per
    // second.
    EXPECT_NEAR(arrangement->getArrangementCurrentPos(), (empty.x - view->getContentAnchor().x) / view->getPixPerSecond(), 1e-4);
}

TEST_F(ScoreStripTest, TheClickedTimeReachesTheEditorsMarkerAndTheWindowsControls)
{
    view->setShowsPositionMarker(true);
    const _KTPoint empty = KTMakePoint(barLineX(0) - 40, 5);
    strip->mouseDown(empty, 0, 1);
    // Counted after the press, so the one further update must come from the release.
    const int updates = controller->controlUpdates;
    strip->mouseUp(empty, 0);
    EXPECT_EQ(controller->controlUpdates, updates + 1) << "the window shows the new position";
    EXPECT_NEAR(view->getCurrentPositionMarkerCoord(), empty.x, 1) << "the editor's marker stands at the click";
}

TEST_F(ScoreStripTest, TheScoreTimeDragStepsAWholeGridAndNotBelowHalfAStep)
{
    // The steps the strip asks of the editor are collected in scoreSteps, with their sign and
    // order.
    view->recordsScoreSteps = true;
    view->setToolMode(QVEditQuantizeTool);
    view->setQuantizeQuanta(24);
    // At this zoom the dynamic grid is finer than 96 quanta.
    view->setPixPerSecond(2000);
    // A precondition: with a dynamic grid below 96 quanta, a step of 96 cannot come from the zoom.
    ASSERT_LT(view->getDynamicQuantizeQuanta(0), 96);
    Painted again(strip.get(), strip->getBounds());
    const float pixPerSecond = view->getPixPerSecond();
    // 96 quanta at 120 quarters a minute: 1/64 s.
    const float step = pixPerSecond * 96 / 3072 * 0.5f;
    // Must follow the new drawing, because the zoom has moved the note's rectangle.
    const _KTPoint start = centreOf(0);
    strip->mouseDown(start, 0, 1);
    const int updates = controller->controlUpdates;
    // At 2000 pixels a second a step is 31.25 pixels, so this is 12.5, short of the half step at
    // 15.6. The position still moves by 0.00625 s, as it follows the pointer and not the grid.
    strip->mouseMoved(KTMakePoint(start.x + step * 0.4f, start.y), start, 0);
    EXPECT_TRUE(view->scoreSteps.empty()) << "less than the step";
    EXPECT_NEAR(arrangement->getArrangementCurrentPos(), scoreTime(0) + step * 0.4f / pixPerSecond, 1e-4) << "the position runs ahead";
    EXPECT_EQ(controller->controlUpdates, updates + 1) << "and the window shows it";
    // About 31.6 pixels from the press, just past one whole step.
    strip->mouseMoved(KTMakePoint(start.x + step * 1.01f, start.y), start, 0);
    EXPECT_EQ(view->scoreSteps, (std::vector<int>{96}));
    // Goes back 1.02 steps, to a point 0.01 of a step left of the press. That yields one step back
    // and not a second one beyond the start.
    strip->mouseMoved(KTMakePoint(start.x + step * 1.01f - step * 1.02f, start.y), start, 0);
    EXPECT_EQ(view->scoreSteps, (std::vector<int>{96, -96}));
    strip->mouseUp(start, 0);
}

TEST_F(ScoreStripTest, TheAttachedStripShowsAndEditsTheMelodyTheToolsEdit)
{
    // From here the test never calls setMelody on the strip; each change of its melody has to come
    // through the editor.
    view->setScoreNoteView(strip.get());
    EXPECT_EQ(view->getScoreNoteStrip(), strip.get());
    arrangement->addTrack();
    QVMelody* other = melodyOfTrack(1);
    // Both melodies hold the same standard notes, so a mix-up would not show in the drawing, only
    // in which melody is displayed or edited.
    scoretest::addScoreNotes(other, scoretest::standardNotes());
    arrangement->getUndoManager()->clearStack();
    // Reads the melody from the strip's root representation; null if there is no root or it
    // displays something else.
    auto shownInStrip = [&]() -> QVMelody* {
        TZDisplayRep* root = strip->getSelectedRepresentation();
        return root ? dynamic_cast<QVMelody*>(root->getDisplayedItem()) : nullptr;
    };

    view->addMelodies(KTList::createWithObjects(other, nullptr));
    ASSERT_EQ(view->getCurrentMelody(), other);
    EXPECT_EQ(shownInStrip(), other);
    view->selectPreviousTrack();
    ASSERT_EQ(view->getCurrentMelody(), melody);
    EXPECT_EQ(shownInStrip(), melody);
    view->selectNextTrack();
    ASSERT_EQ(view->getCurrentMelody(), other);
    EXPECT_EQ(shownInStrip(), other);

    // A score-time drag moves the current melody's note, and only that.
    view->setToolMode(QVEditQuantizeTool);
    view->setQuantizeQuanta(24);
    view->setPixPerSecond(2000);
    Painted again(strip.get(), strip->getBounds());
    // Both positions are taken before the drag, so that the edit and the absence of one can each
    // be proved.
    const int before = other->noteAt(0)->getCurrentScoreNotePositionQuanta();
    const int untouched = melody->noteAt(0)->getCurrentScoreNotePositionQuanta();
    const float step = view->getPixPerSecond() * 96 / 3072 * 0.5f;
    const _KTPoint start = centreOf(0);
    strip->mouseDown(start, 0, 1);
    // Stops here if the press caught the wrong note, since the later checks would then mislead.
    ASSERT_EQ(strip->getDraggedNote(), other->noteAt(0));
    strip->mouseMoved(KTMakePoint(start.x + step * 1.01f, start.y), start, 0);
    strip->mouseUp(start, 0);
    EXPECT_EQ(other->noteAt(0)->getCurrentScoreNotePositionQuanta(), before + 96);
    EXPECT_EQ(melody->noteAt(0)->getCurrentScoreNotePositionQuanta(), untouched);
}

TEST_F(ScoreStripTest, TheAssignmentToolStepsOncePerSixPixels)
{
    view->setToolMode(QVEditPitchAssignmentTool);
    ASSERT_EQ(view->getToolMode(), QVEditPitchAssignmentTool);
    QVMelodyNote* note = melody->noteAt(2);
    const int assigned = note->assignedScaleNote();
    const _KTPoint start = centreOf(2);
    strip->mouseDown(start, 0, 1);
    // Without assignment marks in this editor the note's blob carries the selection.
    view->getCurrentMelodyRep()->selectRepsOfTypesForItems(
        KTList::createWithObjects(TZRepresentationTypes::si()->representationTypeFor(8), nullptr), KTList::createWithObjects(note, nullptr));
    ASSERT_EQ(view->getSelectedNotes()->getCount(), 1);
    // Coordinates grow downwards, so a smaller y drags the pitch up.
    strip->mouseMoved(KTMakePoint(start.x, start.y - 5), start, 0);
    EXPECT_EQ(note->assignedScaleNote(), assigned) << "five pixels do nothing";
    strip->mouseMoved(KTMakePoint(start.x, start.y - 6), start, 0);
    EXPECT_EQ(note->assignedScaleNote(), assigned + 1) << "up one step";
    // Seven pixels below the previous point and one below the press: enough for one step down, not
    // for two.
    strip->mouseMoved(KTMakePoint(start.x, start.y + 1), start, 0);
    EXPECT_EQ(note->assignedScaleNote(), assigned) << "and down again";
    strip->mouseUp(start, 0);
    // Read after mouseUp, because only closed steps are listed.
    const std::vector<std::string> steps = undoStepNames();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "Assigning Note Pitch");
}

TEST_F(ScoreStripTest, TheRulerDrawsTheClefAndTheKeyOfTheArrangement)
{
    KTRef<KTClipView> clipView = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    controller->getWindow()->addView(clipView.get());
    // The 840 pixels are the strip's 800 and the ruler's 40.
    clipView->setEnclosingFrame(KTMakeRect(0, 0, 840, kHeight));
    clipView->setDocumentView(strip.get());
    KTRef<QVScoreVertiRulerView> ruler = KTRef<QVScoreVertiRulerView>::adopt(KTNewObject<QVScoreVertiRulerView>());
    clipView->setVerticalRulerView(ruler.get());
    EXPECT_EQ(ruler->getRulerWidth(), 40);
    EXPECT_EQ(strip->getVerticalRulerView(), ruler.get());

    std::vector<scoretest::Drawn> drawn;
    // The observer is a plain function with a context pointer, so the lambda captures nothing and
    // reaches the vector through that pointer.
    QVScoreNoteImages::setDrawingObserver(
        [](void* context, const char* name, _KTPoint point) { static_cast<std::vector<scoretest::Drawn>*>(context)->push_back({name, point.x, point.y}); },
        &drawn);
    // Returns the x of the first image drawn, which is taken to be the clef; -1000 means that
    // nothing was drawn and lets the comparisons fail instead of reading an empty vector.
    auto clefX = [&](int key) {
        arrangement->getToneScale()->setKeyBaseNote(key);
        drawn.clear();
        Painted painted(ruler.get(), ruler->getBounds());
        return drawn.empty() ? -1000.0f : drawn.front().x;
    };
    const float natural = clefX(0);   // C major
    EXPECT_EQ(ruler->getShownKeySignature(), 0);
    EXPECT_EQ(drawn.size(), 1u) << "the clef alone";
    const float flats = clefX(8);     // A flat major: four flats
    EXPECT_EQ(ruler->getShownKeySignature(), -4);
    // The clef moves 8 pixels left to make room for the four flats.
    EXPECT_FLOAT_EQ(natural - flats, 8);
    EXPECT_EQ(drawn.size(), 5u) << "the clef and four flats";

    melody->setNotesHaveTonalMeaning(false);
    // The arrangement's key is still A flat, but the clef stands where it does in C major.
    EXPECT_FLOAT_EQ(clefX(8), natural) << "no key without tonal meaning";
    EXPECT_EQ(drawn.size(), 1u);
    // The observer points at the local vector and must be gone before that is. The checks above
    // only use EXPECT, so a failed one still gets here.
    QVScoreNoteImages::setDrawingObserver(nullptr, nullptr);
    // The fixture goes on owning the strip, so it is taken out before the clip view goes.
    clipView->setDocumentView(nullptr);
    clipView->removeFromSuperview();
}
