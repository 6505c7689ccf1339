// The arrangement view over a real arrangement document in a headless
// window: band geometry and hits, the bands following the arrangement's
// tracks, track selection, band resizing and resorting, the content size and
// the zoom limits.
#include "HrmvViewTestSupport.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTData.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts inspector updates and lets the test set the scale and the minimum.
class CountingArrangementView : public QVArrangementView {
    KT_DECLARE_CLASS(CountingArrangementView)
public:
    // Counts the call first and then forwards it, so the real inspector update still happens.
    // Tests compare the counter before and after an action and do not rely on its absolute value.
    void updateInspectors(bool flag) override
    {
        ++inspectorUpdates;
        QVArrangementView::updateInspectors(flag);
    }
    // Writes the scale straight into the member, without a zoom's limits or a new layout. A test
    // that wants the frame or the tiles to match has to call _adaptSizeToContent() or
    // makeBackImage() afterwards.
    void setPixPerSecond(float value) { _pixPerSecond = value; }
    void setMinimum(float seconds) { _minimalDisplayedDuration = seconds; }
    void setStandardHeight(int height) { _standardTrackHeight = height; }
    _KTSize getTileSize() const { return _backgroundTileSize; }
    KTList* getTiles() const { return _backImages; }
    // The step a click on a note's left end takes from the grid there.
    void setMoveStep(float seconds) { _moveStep = seconds; }
    // What the drop protocol found about the dragged file.
    void setDragNotesInfo(KTDictionary* info)
    {
        // The new dictionary is retained before the old one is released, so passing the one
        // already held cannot free it in between. Null just clears the member.
        if (info)
            info->retain();
        KTReleaseAndClear(_dragNotesInfo);
        _dragNotesInfo = info;
    }
    // Recorded while recordsInvalidRects is set.
    using QVArrangementView::setNeedsDisplayRect;
    // The rectangle is noted before the base class gets it, so the list holds what the view asked
    // for, in the order of the calls, and the drawing goes on as usual.
    void setNeedsDisplayRect(_KTRect rect) override
    {
        if (recordsInvalidRects)
            invalidRects.push_back(rect);
        QVArrangementView::setNeedsDisplayRect(rect);
    }
    // Looks for one recorded rectangle equal to the given one. A larger rectangle that covers it,
    // or several that add up to it, do not count, so a caller must know the exact strips the view
    // invalidates.
    bool invalidated(_KTRect rect) const
    {
        for (const _KTRect& r : invalidRects)
            if (KTEqualRects(r, rect))
                return true;
        return false;
    }
    int inspectorUpdates = 0;
    bool recordsInvalidRects = false;
    std::vector<_KTRect> invalidRects;
};

KT_IMPLEMENT_CLASS(CountingArrangementView, QVArrangementView)

class ArrangementViewTest : public testing::Test {
protected:
    // Builds a window with exactly three empty tracks. The application and its resource directory
    // come first, then the document, the window and the view. The arrangement is handed over last,
    // when the view already sits in its window and knows its controller.
    void SetUp() override
    {
        application = KTNewObject<hrmvtest::TestFamilyApplication>();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        arrangement = document->getArrangement();
        // A new document brings its own tracks; these tests want three.
        while (arrangement->getTracks()->getCount() > 3)
            arrangement->removeTrack(arrangement->getTrackAtIndex(arrangement->getTracks()->getCount() - 1));
        // The loop before this one trims a surplus from the end, this one fills a shortage, so the
        // count is three whatever a new document starts with.
        while (arrangement->getTracks()->getCount() < 3)
            arrangement->addTrack();
        controller = KTNewObject<QVHrmvViewController>();
        KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(600, 300));
        document->_addWindowController(controller);
        // This reference ends with SetUp. From then on the view lives through the window it was
        // added to, and the raw pointer kept in the fixture is good as long as the view stays
        // there.
        KTRef<CountingArrangementView> made = KTRef<CountingArrangementView>::adopt(KTNewObject<CountingArrangementView>());
        view = made.get();
        view->setFrame(KTMakeRect(0, 0, 600, 300));
        window->addView(view);
        controller->setHrmvView(view);
        controller->makeWindow();
        view->setArrangement(arrangement);
    }
    void TearDown() override
    {
        // The window is closed before the controller is released, and the document and application
        // go after it, the reverse of the order they were made in. The view is not released here
        // because the fixture does not own it.
        controller->close();
        controller->release();
        document->release();
        application->release();
    }

    // Takes the band from the view's display order. The cast is unchecked, so the index must lie
    // within the current bands. A pointer got this way may stand at another index after a resort.
    QVArrangementMelodyRep* band(int index)
    {
        return static_cast<QVArrangementMelodyRep*>(view->getTrackOrderList()->getObjectAtIndex(index));
    }
    QVMelody* melodyOf(int index) { return static_cast<QVMelody*>(band(index)->getDisplayedItem()); }
    // Compares by identity. The tests expect -1 for null, so "no band" can be compared like any
    // other index.
    int bandIndexOf(TZDisplayRep* rep) { return view->getTrackOrderList()->getIndexOfObjectIdenticalTo(rep); }
    // Appends at the end of the list without looking at the times, so callers add notes in time
    // order. The note's representations are not refreshed here. Tests that select or hit notes
    // call updateSubRepresentations() afterwards.
    void addNote(QVMelody* melody, double start, double end)
    {
        KTRef<QVMelodyNote> made = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        made->initWithValues(start, start, end, 6000);
        melody->_insertNoteAtIndex(made.get(), melody->melodyNotes()->getCount());
    }

    // Pool and loop are members declared ahead of everything else: they exist before SetUp runs
    // and are destroyed after TearDown, in reverse order.
    ScopedPool pool;
    HeadlessLoopScope loop;
    hrmvtest::TestFamilyApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    QVArrangement* arrangement = nullptr;
    CountingArrangementView* view = nullptr;
};

TEST_F(ArrangementViewTest, BandsFollowTheTracksAndTheFirstEmptyTrackIsSelected)
{
    ASSERT_EQ(view->getTrackRepCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(melodyOf(i), arrangement->getTrackAtIndex(i)->getMelody()) << i;
    EXPECT_EQ(view->getSelectedRepresentation(), band(0));
    EXPECT_TRUE(view->containsMelody(arrangement->getTrackAtIndex(2)->getMelody()));

    // A new track gets its melody after the arrangement announced it: the
    // next change notice brings its band.
    QVTrack* added = arrangement->addTrack();
    // Posted by hand because addTrack() alone does not yet bring the band. KTPostNow delivers it
    // before the call returns, so the count can be checked on the next line.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("ArrangementDidChangeNotification"), arrangement, nullptr, KTPostNow);
    ASSERT_EQ(view->getTrackRepCount(), 4);
    EXPECT_EQ(melodyOf(3), added->getMelody());
    // Removing needs no extra notice: the band is gone at once, and the added track's band moves
    // up from index 3 to index 2.
    arrangement->removeTrack(arrangement->getTrackAtIndex(1));
    ASSERT_EQ(view->getTrackRepCount(), 3);
    EXPECT_EQ(melodyOf(2), added->getMelody());
    EXPECT_FALSE(view->containsMelody(nullptr));
}

TEST_F(ArrangementViewTest, BandEdgesBelongToNoBandAndAreHitWithinFivePixels)
{
    // The other bands keep their 80 pixels, so the middle one ends at 80 + 120 = 200 and the last
    // at 280. The expected table below is built from these sums.
    band(1)->offsetTrackHeightBy(40); // factor 1.5 at 80
    struct Band {
        int origin, edge;
    } expected[] = {{0, 80}, {80, 200}, {200, 280}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->getTrackOriginFor(band(i), true), expected[i].origin) << i;
        EXPECT_EQ(view->getTrackMarginFor(band(i)), expected[i].edge) << i;
    }
    EXPECT_EQ(view->getTrackMarginFor(nullptr), 0);

    // An edge catches the pointer at a distance of less than five pixels on either side: 84 and 77
    // still resize band 0, while 85 and 75, five away, do not. The edge pixel itself, 80 or 280,
    // lies in no band but can be dragged. At 300 there is neither band nor edge.
    struct Hit {
        float y;
        int bandIndex; // -1: none
        int resizeIndex;
    } hits[] = {{79, 0, 0}, {80, -1, 0}, {77, 0, 0}, {84, 1, 0}, {85, 1, -1}, {75, 0, -1}, {199, 1, 1}, {240, 2, -1}, {280, -1, 2}, {300, -1, -1}};
    for (const Hit& h : hits) {
        EXPECT_EQ(bandIndexOf(view->trackRepForYCoord(h.y)), h.bandIndex) << h.y;
        // This call also sets the track that getResizeTrack() returns on the next line, so the
        // order matters. A miss clears it: after the hit at 84, the test at 85 expects no resize
        // track.
        EXPECT_EQ(view->trackMarginHit(h.y), h.resizeIndex >= 0) << h.y;
        EXPECT_EQ(bandIndexOf(view->getResizeTrack()), h.resizeIndex) << h.y;
        // Near an edge the number is -1 even where a band was found, as at 79 or 84, since a press
        // there means resizing. Elsewhere it is the track's own number, which need not equal the
        // band index.
        const int number = view->trackNumberForPos(h.y);
        if (h.resizeIndex >= 0 || h.bandIndex < 0)
            EXPECT_EQ(number, -1) << h.y;
        else
            EXPECT_EQ(number, arrangement->getTrackAtIndex(h.bandIndex)->getTrackNumber()) << h.y;
    }
    // The range test includes the origin and excludes the unrounded bottom.
    EXPECT_TRUE(view->isPointInRangeOfMelodyRep(KTMakePoint(10, 80), band(1)));
    // At 80 this test says yes for band 1 while trackRepForYCoord() finds no band there, so the
    // two cannot be swapped for each other on an edge.
    EXPECT_FALSE(view->isPointInRangeOfMelodyRep(KTMakePoint(10, 200), band(1)));
    EXPECT_FALSE(view->isPointInRangeOfMelodyRep(KTMakePoint(10, 100), nullptr));

    // Called for its side effect: it remembers the band under the position, and the height queries
    // that follow refer to that band. At 100 this is band 1, 120 high, with the 80 pixels of band
    // 0 above it.
    view->trackNumberForPos(100);
    EXPECT_FLOAT_EQ(view->getHitTrackHeight(), 120);
    EXPECT_FLOAT_EQ(view->getNextTrackHeight(-1), 80);
    EXPECT_FLOAT_EQ(view->getNextTrackHeight(0), 0);
    view->trackNumberForPos(20);
    EXPECT_FLOAT_EQ(view->getNextTrackHeight(-1), 0) << "no band above the first";
    EXPECT_EQ(view->getMelodyForDragPoint(KTMakePoint(5, 250)), melodyOf(2));
    // The drag point at 200 lies on the lower edge of band 1, so no melody is offered.
    EXPECT_EQ(view->getMelodyForDragPoint(KTMakePoint(5, 200)), nullptr);
}

TEST_F(ArrangementViewTest, TrackSelectionWrapsAndIgnoresIndexesOutsideTheBands)
{
    view->selectTrackAtIndex(1);
    EXPECT_EQ(view->getSelectedRepresentation(), band(1));
    // Taken after the valid selection, so the comparison below shows that an index outside the
    // bands, just before the first or just past the last, changes neither the selection nor the
    // inspectors.
    const int updates = view->inspectorUpdates;
    for (int index : {-1, 3}) {
        view->selectTrackAtIndex(index);
        EXPECT_EQ(view->getSelectedRepresentation(), band(1)) << index;
    }
    EXPECT_EQ(view->inspectorUpdates, updates);

    // Starts from band 1. The second step wraps from the last band to the first, the third and the
    // last wrap back from the first to the last.
    struct Step {
        bool next;
        int expected;
    } steps[] = {{true, 2}, {true, 0}, {false, 2}, {false, 1}, {false, 0}, {false, 2}};
    for (const Step& s : steps) {
        s.next ? view->selectNextTrack() : view->selectPreviousTrack();
        EXPECT_EQ(bandIndexOf(view->getSelectedRepresentation()), s.expected);
    }

    // A click selects the band under it and updates the inspectors.
    const int before = view->inspectorUpdates;
    // Unlike trackRepForYCoord(), this lookup acts as a click: it selects what it finds. The bands
    // are 80 high here, so 100 lies in band 1, well away from both edges.
    EXPECT_EQ(view->trackRepForPos(100), band(1));
    EXPECT_EQ(view->getSelectedRepresentation(), band(1));
    EXPECT_GT(view->inspectorUpdates, before);
    EXPECT_EQ(view->trackRepForPos(80), nullptr) << "an edge resizes";
    EXPECT_EQ(view->getResizeTrack(), band(0));
}

TEST_F(ArrangementViewTest, ResizingAndResortingBands)
{
    // Picks band 0 as the one to resize. resizeTrackBy() takes no band argument and works on the
    // one found by the last margin hit.
    ASSERT_TRUE(view->trackMarginHit(80));
    view->resizeTrackBy(-40);
    EXPECT_EQ(band(0)->getTrackHeight(), 80) << "39 pixels is too low";
    // The refused step is dropped whole and not cut down to the lowest height, so this one starts
    // from 80 again and reaches 80 - 39 = 41, which is accepted.
    view->resizeTrackBy(-39);
    EXPECT_EQ(band(0)->getTrackHeight(), 41);
    EXPECT_EQ(view->getTrackOriginFor(band(1), false), 41);

    QVMelody* first = melodyOf(0);
    // Chooses the moving band by its position; 20 is far enough from the edge at 41. While it is
    // dragged, its origin shifts by 30 when asked for with true, and stays at its resting place
    // when asked for with false. Resetting the offset brings the two together again.
    view->trackNumberForPos(20);
    view->showTrackMovedBy(30);
    EXPECT_EQ(view->getTrackOriginFor(band(0), true), 30);
    EXPECT_EQ(view->getTrackOriginFor(band(0), false), 0);
    view->resetMoveOffset();
    EXPECT_EQ(view->getTrackOriginFor(band(0), true), 0);

    // The move reorders the arrangement's tracks along with the bands, so both lists have to be
    // checked. melodyOf() reads the list anew and therefore shows what now stands at each index.
    view->resortMovingTrackBy(1);
    EXPECT_EQ(melodyOf(1), first);
    EXPECT_EQ(arrangement->getTrackAtIndex(1)->getMelody(), first);
    EXPECT_EQ(band(1)->getTrackHeight(), 41) << "the height goes with the track";
    // From index 1, five places up would be -4. The move is refused and not shortened to the top
    // place.
    view->resortMovingTrackBy(-5);
    EXPECT_EQ(melodyOf(1), first) << "no place above the top";
}

TEST_F(ArrangementViewTest, TheWidthCoversTheSoundAndTheFirstBarSection)
{
    // Both values are set directly, which leaves the frame as it was. The explicit
    // _adaptSizeToContent() in the loop applies them.
    view->setPixPerSecond(100);
    view->setMinimum(30);
    struct Case {
        double noteEnd;
        double seconds;
    } cases[] = {{3, 30}, {40, 50}};
    // With a note ending at 3 s the minimum of 30 s decides, which gives 3000 pixels after the
    // content anchor. A note ending at 40 s goes beyond the minimum and gives 50 s, or 5000
    // pixels.
    for (const Case& c : cases) {
        QVMelody* melody = melodyOf(0);
        // Removes the first note until none is left, so the longer note of one case cannot widen
        // the next.
        while (melody->melodyNotes()->getCount() > 0)
            melody->_removeNote(melody->noteAt(0));
        addNote(melody, 0, c.noteEnd);
        view->_adaptSizeToContent();
        EXPECT_FLOAT_EQ(view->getFrame().width, view->getContentAnchor().x + float(c.seconds * 100)) << c.noteEnd;
    }
    // The return value tells whether the size changed. A second call with the same notes and scale
    // has nothing to do.
    EXPECT_FALSE(view->_adaptSizeToContent()) << "nothing changed";
    // Three bands of 80 make 240 pixels, and the height does not drop below the 300 of the window.
    EXPECT_FLOAT_EQ(view->getFrame().height, 300) << "three bands are lower than the window";
}

TEST_F(ArrangementViewTest, ZoomStopsAtItsLimitsAndNeverMakesABandTooLow)
{
    view->setPixPerSecond(100);
    // The scale is held at its limits: 100 × 20 = 2000 becomes 750, and then 750 × 0.001 = 0.75
    // becomes 10. The vertical factor of 1 keeps the bands out of it.
    view->_doZoom(20, 1, 2);
    EXPECT_FLOAT_EQ(view->getPixPerSecond(), 750);
    view->_doZoom(0.001f, 1, 2);
    EXPECT_FLOAT_EQ(view->getPixPerSecond(), 10);
    // The upper limit of a band also holds the value back: 80 × 4 = 320 becomes 200. The zoom back
    // then returns to the 80 from before this step, so exactly one step is undone.
    view->_doZoom(1, 4, 1);
    EXPECT_EQ(view->getTrackHeight(), 200);
    view->_zoomToPreviousSize();
    EXPECT_EQ(view->getTrackHeight(), 80);

    // 80 × 0.5 = 40 would be below 41: nothing happens, not even horizontally.
    view->_doZoom(2, 0.5f, 3);
    // Here the lower band limit differs from the others: it cancels the whole zoom. The scale
    // stays at 10 although doubling it would have been allowed.
    EXPECT_EQ(view->getTrackHeight(), 80);
    EXPECT_FLOAT_EQ(view->getPixPerSecond(), 10);
    // 80 × 0.6 = 48 is high enough, so now both directions take effect and the scale goes from 10
    // to 20.
    view->_doZoom(2, 0.6f, 3);
    EXPECT_EQ(view->getTrackHeight(), 48);
    EXPECT_FLOAT_EQ(view->getPixPerSecond(), 20);
}

TEST_F(ArrangementViewTest, ScoreNotesAreShownForEveryTrackAndHitsStayOnTheBars)
{
    // The number of representation kinds a band shows for its notes, read afresh at each call
    // because the toggle changes it.
    auto types = [&](int index) { return band(index)->getSubRepresentationTypes()->getCount(); };
    EXPECT_EQ(types(0), 1);
    view->toggleWantsToShowScoreNotes();
    EXPECT_TRUE(view->wantsToShowScoreNotes());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(types(i), 2) << i;
    // The hit types stay at one while two kinds are drawn, so showing the score notes does not
    // make them targets of a click.
    EXPECT_EQ(view->getHitSubrepTypes()->getCount(), 1);
    view->toggleWantsToShowScoreNotes();
    EXPECT_EQ(types(1), 1);
}

} // namespace

namespace {

TEST_F(ArrangementViewTest, TheSmartToolEditsTheTimeMapBesideABeatLine)
{
    view->setPixPerSecond(100);
    const float anchor = view->getContentAnchor().x;
    // Asked exactly on the beat line, where the smart tool would step in if it were enabled. This
    // shows that the switch decides and not the position.
    EXPECT_EQ(view->getActualUsedToolMode(QVSelectTool, nullptr, KTMakePoint(anchor + 100, 40), 0), QVSelectTool) << "without the smart tool";
    view->setTempoEditingByMovingBackgroundEnabled(true);
    // 120 quarters a minute: a beat every 0.5 s, the one at 1 s lies at anchor + 100.
    struct Case {
        int tool;
        float dx;
        int expected;
    } cases[] = {{QVSelectTool, 3, QVDefineScoreTimeTool}, {QVSelectTool, -3, QVDefineScoreTimeTool}, {QVSelectTool, 4, QVSelectTool},
        {QVSelectTool, 25, QVSelectTool}, {QVScrollTool, 0, QVScrollTool}, {QVEditTimeTool, 30, QVEditTimeTool}};
    // Three pixels to either side of the beat turn the select tool into the score time tool, four
    // do not, and 25 lies midway between the beats at 100 and 150. The scroll tool keeps its mode
    // even on the line itself, so the exchange depends on the chosen tool too.
    for (const Case& c : cases)
        EXPECT_EQ(view->getActualUsedToolMode(c.tool, nullptr, KTMakePoint(anchor + 100 + c.dx, 40), 0), c.expected) << c.tool << " " << c.dx;
}

TEST_F(ArrangementViewTest, ToolsOfTheNoteEditorAreDisabledHere)
{
    // The count is fixed on purpose: a name added to or taken from the list has to be matched
    // here. As each call returns the same list, a caller that altered it would alter it for
    // everyone.
    EXPECT_EQ(view->getInvalidActionsNames()->getCount(), 29);
    EXPECT_EQ(view->getInvalidActionsNames(), view->getInvalidActionsNames()) << "one shared list";
    for (const char* name : {"QVSetEditPitchToolAction", "QVSetDefineToneScaleToolAction", "QVSetTool7Action"})
        EXPECT_FALSE(view->validateActionName(KTString::createWithCString(name))) << name;
}

TEST_F(ArrangementViewTest, UndetectedNotesCanBeDeletedButNotCutOrCopied)
{
    view->selectTrackAtIndex(1);
    QVMelody* melody = melodyOf(1);
    addNote(melody, 0, 1);
    addNote(melody, 1, 2);
    ASSERT_FALSE(melody->hasDetectedNotes());
    // The notes were inserted directly into the melody, so its representations are brought up to
    // date before the selection is made.
    melody->updateSubRepresentations();
    view->_selectAll();
    ASSERT_EQ(melody->getSelectedNotes()->getCount(), 2);
    view->_cut();
    view->_copy();
    // The headless window system records alerts instead of waiting for an answer. They stand in
    // the order shown, so the refused cut comes before the refused copy.
    const auto& alerts = loop.headless()->getShownAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].title, "Cut");
    EXPECT_EQ(alerts[0].text, "Please use Backspace key for undetected notes!");
    EXPECT_EQ(alerts[1].title, "Copy");
    EXPECT_EQ(alerts[1].text, "Undetected notes cannot be copied!");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 2) << "a refused cut keeps the notes";
    // Works on the selection made before the two refusals. That both notes disappear shows that
    // the refused commands left the selection alone as well.
    view->_delete();
    EXPECT_EQ(melody->melodyNotes()->getCount(), 0);
}

TEST_F(ArrangementViewTest, ADroppedFileIsHighlightedOnTheBandUnderThePointer)
{
    const _KTRect dragged = KTMakeRect(0, 0, 1000, 100);
    // Bands are 80 high, so 170 falls into the third, from 160 to 240, and 81 into the second. On
    // the edges 80 and 160 and below the last band at 500 there is no band, and the dragged
    // rectangle comes back as it was.
    struct Case {
        float y;
        float top, height; // -1: unchanged
    } cases[] = {{170, 160, 80}, {81, 80, 80}, {80, -1, -1}, {160, -1, -1}, {500, -1, -1}};
    for (const Case& c : cases) {
        const _KTRect r = view->getDraggingHighlighRect(dragged, KTMakePoint(37, c.y));
        if (c.top < 0) {
            EXPECT_FLOAT_EQ(r.y, 0) << c.y;
            EXPECT_FLOAT_EQ(r.height, 100) << c.y;
        } else {
            EXPECT_FLOAT_EQ(r.y, c.top) << c.y;
            EXPECT_FLOAT_EQ(r.height, c.height) << c.y;
            // The band supplies position and height, while the width remains that of the dragged
            // sound.
            EXPECT_FLOAT_EQ(r.width, 1000) << c.y;
        }
    }
    EXPECT_TRUE(view->acceptsDraggedSoundfiles());
    EXPECT_TRUE(view->acceptsDraggedUndetectedSoundfiles());
}

} // namespace

// Records the background tiles it is asked for.
class ArrangementTileAppearance : public QVAppearance {
    KT_DECLARE_CLASS(ArrangementTileAppearance)
public:
    // Draws nothing and keeps the arguments as whole numbers in the order of the calls, so a test
    // can compare the complete list with the one it expects.
    void drawHrmvViewBackgroundTile(_KTSize size, QVKeyKind keyKind, int highlight, QVNoteEditorKind editorKind) override
    {
        tiles().push_back({int(size.width), int(size.height), int(keyKind), highlight, int(editorKind)});
    }
    // The record belongs to the class because the appearance is chosen by title and the test holds
    // no instance of it. It outlives each case, which is why the test clears it before making
    // tiles.
    static std::vector<std::vector<int>>& tiles()
    {
        static std::vector<std::vector<int>> calls;
        return calls;
    }
};

KT_IMPLEMENT_CLASS(ArrangementTileAppearance, QVAppearance)

namespace {

TEST_F(ArrangementViewTest, BackgroundTilesAreOneBeatWideAndAtMostAHundredHigh)
{
    // Touches the class before it is registered, since the registration knows it by its name
    // alone. The returned description is not needed.
    ArrangementTileAppearance::getClassDescriptionOfClass();
    QVAppearance::registerAppearanceWithTitle(KTSTR("ArrangementTileAppearance"), KTSTR("ArrangementTiles"));
    // Has to succeed before anything is measured: with another appearance in use no tile would be
    // recorded.
    ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTSTR("ArrangementTiles")));
    view->setPixPerSecond(100);
    struct Case {
        int standardHeight, tileHeight;
    } cases[] = {{80, 80}, {150, 100}};
    for (const Case& c : cases) {
        ArrangementTileAppearance::tiles().clear();
        // Sets the height without rebuilding anything, so makeBackImage() must follow. A standard
        // height of 80 gives tiles of 80, while 150 is cut to 100.
        view->setStandardHeight(c.standardHeight);
        view->makeBackImage();
        // Beats of 0.5 s at 100 px/s: 50 + 1 wide; both variants, no key kind, the arrangement's look.
        const std::vector<std::vector<int>> expected = {{51, c.tileHeight, 0, 0, 2}, {51, c.tileHeight, 0, 1, 2}};
        EXPECT_EQ(ArrangementTileAppearance::tiles(), expected) << c.standardHeight;
        EXPECT_EQ(view->getTiles()->getCount(), 2);
        EXPECT_FLOAT_EQ(view->getTileSize().height, float(c.tileHeight));
        EXPECT_EQ(view->getTileOffset().x, 0);
    }
    // The selected appearance is shared by all views, so it is let go here and does not reach into
    // later tests.
    QVAppearance::releaseCurrentAppearance();
}

TEST_F(ArrangementViewTest, ANewTempoRedrawsTheTimeRulerFromTilesOfTheNewBeat)
{
    // The view in a clip view under its time ruler, as the arrangement window holds it.
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    controller->getWindow()->addView(clip.get());
    clip->setEnclosingFrame(KTMakeRect(0, 0, 600, 300));
    // Taking the view out of the window gives up the window's hold on it. This reference keeps it
    // alive until the clip view has it, and to the end of the test.
    KTRef<CountingArrangementView> keep = KTRef<CountingArrangementView>::retain(view);
    view->removeFromSuperview();
    clip->setDocumentView(view);
    KTRef<QVHrmvHorizRulerView> ruler = KTRef<QVHrmvHorizRulerView>::adopt(KTNewObject<QVHrmvHorizRulerView>());
    clip->setHorizontalRulerView(ruler.get());
    view->setPixPerSecond(100);
    const _KTRect bounds = ruler->getBounds();
    // Makes sure that the ruler was laid out with a real width. An empty one would make the pixel
    // comparisons below meaningless.
    ASSERT_GT(bounds.width, 300);
    const int width = int(bounds.width), height = int(bounds.height);
    // Each call draws into a fresh target of the ruler's size and copies every pixel row by row,
    // so the three pictures can be compared index by index.
    auto drawRuler = [&] {
        ImageTarget target{width, height};
        ruler->drawRect(bounds);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(target.surface.getPixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> before = drawRuler();
    // Half the tempo: beats twice as long, as the tempo field sets it.
    const double tempo = arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo();
    view->performSetTempo(float(tempo / 2), nullptr, false, false);
    ASSERT_DOUBLE_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), tempo / 2);
    // Drawn before the tiles are thrown away by hand. This picture shows whether the tempo change
    // itself discarded them; the one after invalidateBackgroundTiles() serves as the reference.
    const std::vector<uint32_t> after = drawRuler();
    ruler->invalidateBackgroundTiles();
    const std::vector<uint32_t> fresh = drawRuler();
    // Guards the comparison below: if both tempi gave the same picture, stale tiles could not be
    // noticed.
    EXPECT_NE(before, fresh) << "the new tempo shows";
    size_t differing = 0;
    for (size_t i = 0; i < fresh.size(); ++i)
        differing += after[i] != fresh[i];
    EXPECT_EQ(differing, 0u) << "pixels drawn from tiles of the old beat";
}

} // namespace

namespace {

// Drags straight on the view: down, one move, up.
class ArrangementMouseTest : public ArrangementViewTest {
protected:
    // The second point given to mouseMoved() is the previous pointer position. With a single move
    // the whole distance arrives in one event.
    void drag(_KTPoint from, _KTPoint to, int flags)
    {
        view->mouseDown(from, flags, 1);
        view->mouseMoved(to, from, flags);
        view->mouseUp(to, flags);
    }
    std::string lastUndoName()
    {
        KTUndoManager* undo = arrangement->getUndoManager();
        // Starts a new undo frame before looking at the top of the stack, so asking for the name
        // also changes the undo manager. An empty stack gives an empty string and a frame without
        // a name gives "(unnamed)", which keeps the two apart in a failure message.
        undo->newUndoFrame();
        KTList* stack = undo->_getUndoStack();
        if (!stack || stack->getCount() == 0)
            return "";
        KTString* name = static_cast<KTUndoStackFrame*>(stack->getObjectAtIndex(stack->getCount() - 1))->getActionName();
        return name ? name->getCString() : "(unnamed)";
    }
};

TEST_F(ArrangementMouseTest, AMelodyMovesInWholeStepsAndBarsOneAtATime)
{
    view->setPixPerSecond(100);
    view->selectTrackAtIndex(1);
    QVMelody* melody = melodyOf(1);
    addNote(melody, 1, 3);
    melody->updateSubRepresentations();
    auto* noteRep = static_cast<TZDisplayRep*>(band(1)->getSubRepresentations()->getObjectAtIndex(0));
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    // The bar case relies on this length: 450 pixels are 4.5 s, which is two bars of 2 s with 0.5
    // s left over.
    ASSERT_DOUBLE_EQ(timeTrack->getBarDurationAtTime(1), 2.0);
    // The quantum of a quarter is measured from the time track as the distance between 0 s and 0.5
    // s, one beat at the starting tempo, and not written down as a number.
    const int quarter = timeTrack->getQuantaForTime(0.5, 1) - timeTrack->getQuantaForTime(0, 1);
    view->setToolMode(QVEditTimeTool);
    struct Case {
        int quanta; // -1: bars
        float step, drag;
        double moved, kept;
    } cases[] = {
        {quarter, 0.5f, 120, 1.0, 0.2}, // 1.2 s of quarters: two steps, 0.2 s stays
        {quarter, 0.5f, -120, -1.0, -0.2},
        {quarter, 0.5f, 50, 0, 0.5}, // exactly one step is not yet more than one
        {-1, 2.0f, 450, 4.0, 0.5}, // two bars in one fast move, each a bar long
    };
    for (const Case& c : cases) {
        // The same note is moved through all cases, so each one measures from where the previous
        // case left it: it starts at 1 s, goes to 2 s, back to 1 s, stays, and ends at 5 s.
        const double before = melody->noteAt(0)->timeAnchorInMelody();
        view->setQuantizeQuanta(c.quanta);
        const _KTPoint down = KTMakePoint(300, 120);
        view->mouseDown(down, 0, 1);
        ASSERT_EQ(view->getEffectiveToolMode(), QVEditTimeTool);
        // Note and step are set after the press, which works out its own. The pointer therefore
        // need not land on the note's left end for the move to use the step of the case.
        view->setHitRepresentation(noteRep);
        view->setMoveStep(c.step);
        view->mouseMoved(KTMakePoint(down.x + c.drag, down.y), down, 0);
        EXPECT_NEAR(melody->noteAt(0)->timeAnchorInMelody() - before, c.moved, 1e-6) << c.quanta << " " << c.drag;
        // Read before the button goes up, while the drag is still running. The part of the way
        // that did not fill a step waits here for the next move.
        EXPECT_NEAR(view->getAccumulatedMove(), c.kept, 1e-4) << c.quanta << " " << c.drag;
        view->mouseUp(KTMakePoint(down.x + c.drag, down.y), 0);
        // When nothing moved there is no new undo entry, and the top of the stack would still be
        // the move of the case before, so the name proves nothing.
        if (c.moved != 0) {
            EXPECT_EQ(lastUndoName(), "Moving Melody") << c.drag;
        }
    }
}

TEST_F(ArrangementMouseTest, HandAndZoomDragsLeaveSelectionAndPosition)
{
    view->setPixPerSecond(100);
    view->selectTrackAtIndex(1);
    addNote(melodyOf(1), 1, 3);
    melodyOf(1)->updateSubRepresentations();
    view->_selectAll();
    arrangement->setArrangementCurrentPos(7);
    // Flag 2 drags the view by hand and leaves the scale alone; together with 8 the same drag
    // zooms. Each of the 40 pixels to the right multiplies the scale by 1.005, so 100 becomes
    // about 122.1. The hand case comes first because the zoom changes the scale.
    struct Case {
        int flags;
        float pixPerSecond;
    } cases[] = {{2, 100}, {2 | 8, 100 * std::pow(1.005f, 40.0f)}};
    for (const Case& c : cases) {
        drag(KTMakePoint(150, 120), KTMakePoint(190, 120), c.flags);
        EXPECT_EQ(melodyOf(1)->getSelectedNotes()->getCount(), 1) << c.flags;
        EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 7) << c.flags;
        EXPECT_NEAR(view->getPixPerSecond(), c.pixPerSecond, 0.01f) << c.flags;
    }
}

TEST_F(ArrangementMouseTest, ABeatBesideTheClickIsHitOnlyWithinFourPixels)
{
    view->setPixPerSecond(100);
    view->setTempoEditingByMovingBackgroundEnabled(true);
    const float anchor = view->getContentAnchor().x;
    // A beat every 0.5 s: the one at 1 s lies at anchor + 100; the score starts at 0.
    struct Case {
        int tool;
        float x;
        bool hit;
        int effective;
    } cases[] = {
        {QVSelectTool, anchor + 103, true, QVDefineScoreTimeTool},
        {QVSelectTool, anchor + 104, false, QVSelectTool},
        {QVEditScoreTimeTool, anchor + 102, true, QVEditScoreTimeTool},
        {QVEditScoreTimeTool, anchor + 1, false, QVEditScoreTimeTool}, // the first beat stays
    };
    // The press decides about the beat and the release forgets it. A hit changes the select tool
    // into the score time tool, while the tool for editing the score time stays what it is with or
    // without a hit.
    for (const Case& c : cases) {
        view->setToolMode(c.tool);
        view->mouseDown(KTMakePoint(c.x, 120), 0, 1);
        EXPECT_EQ(view->isBeatStartHit(), c.hit) << c.tool << " " << c.x;
        EXPECT_EQ(view->getEffectiveToolMode(), c.effective) << c.tool << " " << c.x;
        view->mouseUp(KTMakePoint(c.x, 120), 0);
        EXPECT_FALSE(view->isBeatStartHit());
    }
}

TEST_F(ArrangementMouseTest, DraggingABeatChangesTheTempo)
{
    view->setPixPerSecond(100);
    view->setTempoEditingByMovingBackgroundEnabled(true);
    const float anchor = view->getContentAnchor().x;
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    const double tempoBefore = timeTrack->getTempoAtTime(0.5);
    // Grabs the beat at 1 s one pixel beside its line and pulls it 20 pixels, or 0.2 s, to the
    // right. The tempo is read at 0.5 s, before the grabbed beat, in the stretch that this drag
    // lengthens.
    drag(KTMakePoint(anchor + 101, 120), KTMakePoint(anchor + 121, 120), 0);
    EXPECT_NE(timeTrack->getTempoAtTime(0.5), tempoBefore);
    EXPECT_EQ(lastUndoName(), "Changing Tempo");
}

TEST_F(ArrangementMouseTest, AShiftedBandOnTheBackgroundAddsToTheSelectionTheTrackHad)
{
    constexpr int shift = 4;
    view->setPixPerSecond(100);
    const float anchor = view->getContentAnchor().x;
    // The band runs over empty space, right of every note.
    const _KTPoint from = KTMakePoint(anchor + 520, 110);
    const _KTPoint to = KTMakePoint(anchor + 560, 130);

    // A track without notes has nothing to add to.
    view->selectTrackAtIndex(2);
    // The drag runs at 110 to 130, over the second band, although the third track is selected. The
    // check allows for a missing selection list as well as an empty one.
    drag(from, to, shift);
    EXPECT_EQ(melodyOf(2)->getSelectedNotes() ? melodyOf(2)->getSelectedNotes()->getCount() : 0, 0);

    // A selected note stays selected under a shifted band, and only there.
    view->selectTrackAtIndex(1);
    addNote(melodyOf(1), 1, 3);
    melodyOf(1)->updateSubRepresentations();
    // Everything is selected anew for each pass. The shifted drag keeps the one note; the plain
    // one, over the same empty space, clears the selection.
    for (const int flags : {shift, 0}) {
        view->_selectAll();
        ASSERT_EQ(melodyOf(1)->getSelectedNotes()->getCount(), 1);
        drag(from, to, flags);
        EXPECT_EQ(melodyOf(1)->getSelectedNotes()->getCount(), flags ? 1 : 0) << flags;
    }
}


TEST_F(ArrangementMouseTest, ARubberBandRedrawsItsOutlineWhileItGrowsAndWhenItEnds)
{
    view->setPixPerSecond(100);
    view->selectTrackAtIndex(1);
    addNote(melodyOf(1), 1, 3);
    melodyOf(1)->updateSubRepresentations();
    const float anchor = view->getContentAnchor().x;
    // Over empty space, right of the note: no selected note redraws anything there.
    const _KTPoint from = KTMakePoint(anchor + 520, 110);
    const _KTPoint to = KTMakePoint(anchor + 560, 130);
    const _KTPoint further = KTMakePoint(anchor + 580, 140);
    // The four strips of an outline, three pixels thick.
    auto outlineRedrawn = [&](_KTRect r) {
        // For a band 40 wide and 20 high the left strip starts one pixel outside and is 3 wide and
        // 21 high, the right one starts at 37 and the bottom one at 17. All four must have been
        // invalidated with exactly these rectangles.
        return view->invalidated(KTMakeRect(r.x - 1, r.y - 1, 3, r.height + 1))
            && view->invalidated(KTMakeRect(r.x + r.width - 3, r.y - 1, 3, r.height + 1))
            && view->invalidated(KTMakeRect(r.x - 1, r.y - 1, r.width + 1, 3))
            && view->invalidated(KTMakeRect(r.x - 1, r.y + r.height - 3, r.width + 1, 3));
    };
    const _KTRect first = KTMakeRect(from.x, from.y, 40, 20);
    const _KTRect second = KTMakeRect(from.x, from.y, 60, 30);

    view->mouseDown(from, 0, 1);
    // Recording begins after the press, so that whatever the press itself invalidates cannot pass
    // for the outline.
    view->recordsInvalidRects = true;
    view->mouseMoved(to, from, 0);
    EXPECT_TRUE(KTEqualRects(view->getSelectionRect(), first));
    EXPECT_TRUE(outlineRedrawn(first)) << "the band is drawn where it is";
    view->invalidRects.clear();
    // The previous point is now the end of the first move, yet the band still grows from where the
    // button went down, which makes it 60 by 30.
    view->mouseMoved(further, to, 0);
    // The list was cleared before this move, so the old outline must have been invalidated again
    // by it. Otherwise its lines would remain inside the larger band.
    EXPECT_TRUE(outlineRedrawn(first)) << "its old outline is drawn over";
    EXPECT_TRUE(outlineRedrawn(second));
    view->invalidRects.clear();
    view->mouseUp(further, 0);
    EXPECT_TRUE(KTIsZeroRect(view->getSelectionRect()));
    EXPECT_TRUE(outlineRedrawn(second)) << "nothing of it stays after the mouse is up";
}

} // namespace

namespace {

// A mono recording of a steady half-scale level.
std::string writeSteadyWave(double seconds)
{
    // The process number in the name keeps test processes running at the same time from writing to
    // each other's file.
    const std::string path = (std::filesystem::temp_directory_path() / ("arrangement-drop-" + std::to_string(getpid()) + ".wav")).string();
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // 16384 is half of the 16-bit range, so the peaks reach half way from the centre line. Three
    // seconds give 132300 samples.
    std::vector<short> pcm(size_t(seconds * 44100), short(16384));
    // This function counts frames. With one channel a frame is one sample, so the size of the
    // vector can be passed as it is.
    sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
    sf_close(file);
    return path;
}

class ArrangementDropTest : public ArrangementViewTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the view it makes receives the drag information
        // below.
        ArrangementViewTest::SetUp();
        path = writeSteadyWave(3);
        file = KTSoundFile::createWithContentsOfFile(KTFilePathForSystemPath(path.c_str()));
        // An empty dictionary stands for a file without analysis. The test with notes replaces it.
        view->setDragNotesInfo(KTDictionary::create());
    }
    void TearDown() override
    {
        std::filesystem::remove(path);
        ArrangementViewTest::TearDown();
    }
    // The drop at the view point, with a dragged time range when given.
    void drop(_KTPoint point, const char* range = nullptr)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        // The drag pasteboard is shared, so a range left by an earlier drop has to go. A drop
        // without a range must find none.
        pasteboard->reset();
        // The range is text of the form "start,duration" in seconds, stored without its
        // terminating zero.
        if (range)
            pasteboard->setDataForType(KTData::createWithBytes(range, int64_t(std::strlen(range))), KTSTR("QVTimeRangePBoardType"), 0);
        KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
        // The dragging information carries window coordinates, while the tests speak in those of
        // the view, hence the conversion.
        info->init(KTDragOperationEvery, view->transformPointToWindow(point), pasteboard, view->getEffectiveWindow());
        view->createInitialHighlightRectAndImage(file, notes, info.get());
    }
    bool inked(int x, int y)
    {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        view->getDragHighlightImage()->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
        // The drawing is darker than its background, so a red part below 200 counts as ink. The
        // other channels are read but do not matter.
        return r < 200;
    }

    // Whether a pixel of the colour (mostly red or mostly blue) lies in the rows above the baseline.
    bool captionIn(int baseline, bool red)
    {
        // Ten rows ending at the baseline: 15 covers rows 6 to 15 and 27 covers rows 18 to 27, so
        // the two captions cannot be taken for each other.
        for (int y = baseline - 9; y <= baseline; ++y)
            for (int x = 10; x < 120; ++x) {
                uint8_t r = 0, g = 0, b = 0, a = 0;
                view->getDragHighlightImage()->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
                // The colour must lead both other channels by more than 80, which leaves out grey
                // and the pale pixels at the edges of letters.
                if (red ? (r > b + 80 && r > g + 80) : (b > r + 80 && b > g + 80))
                    return true;
            }
        return false;
    }

    std::string path;
    KTSoundFile* file = nullptr;
    KTList* notes = nullptr;
};

TEST_F(ArrangementDropTest, TheHighlightCoversTheBandUnderThePointerAndAtMostAThousandPixels)
{
    ASSERT_TRUE(file);
    view->setPixPerSecond(500);
    drop(KTMakePoint(37, 170));
    const _KTRect r = view->getDragHighlightRect();
    EXPECT_FLOAT_EQ(r.width, 1000) << "3 s at 500 px/s, capped";
    EXPECT_FLOAT_EQ(r.y, 160);
    EXPECT_FLOAT_EQ(r.height, 80);
    ASSERT_TRUE(view->getDragHighlightImage());
    // In a row 80 high the centre line is at 40. Column 500 is the middle of the image and stands
    // for 1 s, well inside the recording.
    EXPECT_TRUE(inked(500, 40)) << "the peaks around the centre line";
    EXPECT_FALSE(inked(500, 2)) << "a half-scale level stays clear of the edges";
    // Without analysis the file keeps its tempo and pitch: both captions blue.
    EXPECT_TRUE(captionIn(15, false));
    EXPECT_FALSE(captionIn(15, true));
    EXPECT_TRUE(captionIn(27, false));

    // Over no band the row is 100 high at the origin.
    drop(KTMakePoint(37, 500));
    EXPECT_FLOAT_EQ(view->getDragHighlightRect().y, 0);
    EXPECT_FLOAT_EQ(view->getDragHighlightRect().height, 100);
}

TEST_F(ArrangementDropTest, ARangeReachingPastTheFileLeavesThoseColumnsEmpty)
{
    ASSERT_TRUE(file);
    view->setPixPerSecond(500);
    // The range runs from 2.9 s to 3.1 s, which is 100 pixels at this scale, but the file ends at
    // 3 s, or column 50. Column 20 is 2.94 s and has sound, column 80 is 3.06 s and has none.
    drop(KTMakePoint(37, 40), "2.9,0.2");
    EXPECT_FLOAT_EQ(view->getDragHighlightRect().width, 100);
    EXPECT_TRUE(inked(20, 40)) << "inside the file";
    EXPECT_FALSE(inked(80, 40)) << "past its end";
    drop(KTMakePoint(37, 40), "nonsense");
    EXPECT_FLOAT_EQ(view->getDragHighlightRect().width, 1000) << "an unreadable range counts as none";
}

TEST_F(ArrangementDropTest, AnAnalysedFileAdaptsToTheTempoWhenNotesFollowIt)
{
    ASSERT_TRUE(file);
    view->setPixPerSecond(500);
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("hasNotes"));
    view->setDragNotesInfo(info);
    // One note sounding from 0.5 s for 1 s, both tempi 120: a 500-pixel row either way.
    QVRawNote* note = QVRawNote::createWith(1, 0.5, 60, 0);
    // Start and length are the same in every set of times the note carries, so the width cannot
    // tell which set was used. The captions show the difference.
    note->secondDuration = 1;
    note->track2SecondStart = note->track3SecondStart = 0.5;
    note->track2SecondDuration = note->track3SecondDuration = 1;
    // The null ends the argument list. Stored in the fixture, the list is passed along by drop().
    notes = KTList::createWithObjects(note, nullptr);
    for (bool adapting : {false, true}) {
        document->setNoteAdaptionToTempoActive(adapting);
        // The setting is made on the document and read through the view, so this confirms that it
        // arrives before the drop depends on it.
        ASSERT_EQ(view->isNoteAdaptionToTempoActive(), adapting);
        drop(KTMakePoint(37, 40));
        EXPECT_FLOAT_EQ(view->getDragHighlightRect().width, 500) << adapting;
        // The upper caption changes its colour with the setting, red when adapting and blue when
        // not, while the lower one stays blue in both passes.
        EXPECT_EQ(captionIn(15, true), adapting) << "\"Adapting Tempo\" in red";
        EXPECT_EQ(captionIn(15, false), !adapting) << "\"Using Original Tempo\" in blue";
        EXPECT_TRUE(captionIn(27, false)) << adapting;
    }
}

} // namespace
