// The note editor: its defaults and pitch geometry, the melodies it shows and
// the current one, the played tracks, its tools with their sub-representation
// and hit types, its inspectors, and the simple melody-definition mode.
#include "EditorViewTestSupport.h"

#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <string>

namespace hrmvtest {
namespace {

// Octave height is the pixels per cent times 1200, cut to a whole number, and the cent height is
// then taken back from that whole octave, so the rows of the grid and the pitch geometry agree.
TEST_F(EditorViewTest, ANewEditorHasWholePixelsPerOctave)
{
    EXPECT_EQ(view->getRepresentationViewType(), 2);
    EXPECT_EQ(view->getOctaveHeight(), 120);
    // The truncated factor has to be repeated here: 120 * 0.000833333 is 0.09999996, more than the
    // four float steps EXPECT_FLOAT_EQ allows away from 0.1f.
    EXPECT_FLOAT_EQ(view->getCentHeight(), float(120 * 0.000833333));
    EXPECT_FLOAT_EQ(view->getTileOffset().y, 5);
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 200);
    EXPECT_EQ(view->getPlayedTracksMode(), 1);
    EXPECT_EQ(view->getToneScale()->notesPerOctave(), 12);

    // 0.2504 asks for 300.48 pixels and gets 300. 0.01 would give 12 but ends at 36, so small
    // scales meet a lower limit.
    struct Case {
        float pixPerCent;
        int octave;
    } cases[] = {{0.01f, 36}, {0.1f, 120}, {0.2504f, 300}, {1.5f, 1800}};
    for (const Case& c : cases) {
        view->setPixPerCent(c.pixPerCent);
        EXPECT_EQ(view->getOctaveHeight(), c.octave) << c.pixPerCent;
        EXPECT_FLOAT_EQ(view->getCentHeight(), float(c.octave * 0.000833333)) << c.pixPerCent;
    }
    // Pitch upward: a view y maps to cents above the scale's note 0.
    view->setPixPerCent(0.1f);
    view->setContentAnchor(KTMakePoint(0, 1000));
    // At 120 pixels per octave a point 120 above the anchor lies 1200 cents higher. The tolerance
    // absorbs the truncated cent factor.
    EXPECT_NEAR(view->getCentForViewY(1000 - 120), 1200 - view->getToneScale()->centForNote(0), 0.01);
    for (int step = 0; step < 12; ++step)
        EXPECT_EQ(view->isKeyDisplayedAsBlackKey(step), step == 1 || step == 3 || step == 6 || step == 8 || step == 10) << step;
}

// The note height is 100 divided by the mean energy, lowered to 240 divided by the largest energy
// when that is smaller. A result close to the current height is dropped, so the order of the cases
// below matters: each starts from the height the one before left.
TEST_F(EditorViewTest, TheAmplitudeScaleMapsTheMeanTo100CentsAndTheLargestToAtMost240)
{
    // Fitting is switched off so that adding the melody does not also change the horizontal scale.
    view->setFitsOnNextAdd(false);
    // Mean 0.5, largest 2: 200 would put the largest at 400 cents.
    addNotes(melody, {6000, 6100, 6200, 6300}, 1, {0, 0, 0, 2});
    view->addMelodies(KTList::createWithObjects(melody, nullptr));
    // The mean 0.5 asks for 100 / 0.5 = 200, the largest allows 240 / 2 = 120, and the smaller
    // wins.
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 120);
    // Mean 0.5, largest 1.
    melody->noteAt(3)->setMaximumEnergy(1, 3);
    melody->noteAt(2)->setMaximumEnergy(1, 2);
    // Energies are now 0, 0, 1 and 1. The mean asks for 200 and the largest would allow 240, so
    // the limit does not apply.
    view->calcNoteHeight();
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 200);
    // 100 / 0.47 is within 10 % of 200: kept.
    for (int i = 0; i < 4; ++i)
        melody->noteAt(i)->setMaximumEnergy(0.47f, i);
    // 100 / 0.47 is about 213, and a tenth above 200 would be 220.
    view->calcNoteHeight();
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 200);
    // Silence everywhere.
    for (int i = 0; i < 4; ++i)
        melody->noteAt(i)->setMaximumEnergy(i == 0 ? 1.2f : 0, i);
    // One note at 1.2 and three at 0 have a mean of 0.3, which asks for 333, but 240 / 1.2 brings
    // it down to 200.
    view->calcNoteHeight();
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 200);
    for (int i = 0; i < 4; ++i)
        melody->noteAt(i)->setMaximumEnergy(0, i);
    // With each energy at 0 there is no mean to divide by, and the height must still come out
    // usable.
    view->calcNoteHeight();
    EXPECT_FLOAT_EQ(view->getNoteHeight(), 200);
}

// The scale is eight tenths of the view's width divided by the melody's length. Two seconds at 320
// pixels make 640, so half a second would ask for 1280 and is held at 512, while twenty seconds
// would ask for 32 and stays at the 66 set beforehand.
TEST_F(EditorViewTest, TheFirstMelodyFillsEightTenthsOfTheWidthAtMost512PixelsPerSecond)
{
    struct Case {
        double length;
        float pixPerSecond;
    } cases[] = {{2, 320}, {0.5, 512}, {20, 66}};
    for (const Case& c : cases) {
        // Taking the arrangement away first makes the later setArrangement add the melody anew; an
        // arrangement already shown in full would be left as it is and not fitted.
        view->setArrangement(nullptr);
        view->setFitsOnNextAdd(true);
        view->setPixPerSecond(66);
        melody->disposeNotes();
        addNotes(melody, {6000}, c.length);
        view->setArrangement(arrangement);
        EXPECT_FLOAT_EQ(view->getPixPerSecond(), c.pixPerSecond) << c.length;
    }
    // An arrangement whose melodies are all shown, again: nothing is rebuilt.
    while (arrangement->getTracks()->getCount() > 1)
        arrangement->removeTrack(static_cast<QVTrack*>(arrangement->getTracks()->getLastObject()));
    view->setArrangement(arrangement);
    // Holding a reference keeps the old root alive, so a rebuilt one could not land at the same
    // address and pass the identity check.
    KTRef<TZDisplayRep> root = KTRef<TZDisplayRep>::retain(view->getCurrentMelodyRep());
    const float scale = view->getPixPerSecond();
    view->setArrangement(arrangement);
    EXPECT_EQ(view->getCurrentMelodyRep(), root.get());
    EXPECT_EQ(view->getObjectRepresentations()->getCount(), 1);
    EXPECT_FLOAT_EQ(view->getPixPerSecond(), scale);
}

TEST_F(EditorViewTest, ArrangementsWithoutMelodiesAreRefusedAndAllEmptyOnesShowTheFirst)
{
    KTRef<QVArrangement> bare = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    // A new arrangement may come with tracks of its own; they are removed until none is left to
    // supply a melody.
    while (bare->getTracks()->getCount())
        bare->removeTrack(static_cast<QVTrack*>(bare->getTracks()->getLastObject()));
    KTException* raised = KTCatchException([&] { view->setArrangement(bare.get()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException");
    EXPECT_NE(std::string(raised->getReason()->getCString()).find("melodies"), std::string::npos);

    // None of the tracks has notes here, so the view falls back to the first track's melody
    // instead of showing nothing.
    arrangement->addTrack();
    view->setArrangement(arrangement);
    KTList* shown = view->getMelodies();
    ASSERT_EQ(shown->getCount(), 1);
    EXPECT_EQ(shown->getObjectAtIndex(0), melodyOfTrack(0));
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(0));
}

// Stepping runs through the shown melodies in track order and wraps at both ends. The muting is
// worked out again on a change of mode and on a change of the current melody.
TEST_F(EditorViewTest, TrackSteppingWrapsAndPlayedTracksFollowTheMode)
{
    makeThreeMelodies();
    arrangement->addTrack();
    view->setArrangement(arrangement);
    ASSERT_EQ(view->getMelodies()->getCount(), 3);
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(2));
    view->selectNextTrack();
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(0));
    view->selectPreviousTrack();
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(2));
    view->selectPreviousTrack();
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(1));

    // Mode 1 sounds the shown melodies' tracks: the fourth, empty, is muted.
    EXPECT_EQ((std::vector<bool>{muted(0), muted(1), muted(2), muted(3)}), (std::vector<bool>{false, false, false, true}));
    view->setPlayedTracksMode(0);
    // In mode 0 the current melody's track alone sounds, here track 1; stepping on moves the sound
    // to track 2.
    EXPECT_EQ((std::vector<bool>{muted(0), muted(1), muted(2), muted(3)}), (std::vector<bool>{true, false, true, true}));
    view->selectNextTrack();
    EXPECT_EQ((std::vector<bool>{muted(0), muted(1), muted(2), muted(3)}), (std::vector<bool>{true, true, false, true}));
    view->setPlayedTracksMode(2);
    // Mode 2 sounds the empty fourth track too, which mode 1 muted.
    EXPECT_EQ((std::vector<bool>{muted(0), muted(1), muted(2), muted(3)}), (std::vector<bool>{false, false, false, false}));

    // Choosing the empty track shows it; choosing another drops it again.
    view->setPlayedTracksMode(1);
    view->selectMelodyWithTrackIndex(3);
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(3));
    EXPECT_EQ(view->getMelodies()->getCount(), 4);
    view->selectMelodyWithTrackIndex(0);
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(0));
    EXPECT_EQ(view->getMelodies()->getCount(), 3);
    // An index beyond the last track leaves the current melody alone.
    view->selectMelodyWithTrackIndex(17);
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(0));
}

TEST_F(EditorViewTest, TheToolBoxOffersSixToolsWithTheirSubtools)
{
    view->_setupToolBox();
    KTToolBox* box = view->getToolBox();
    ASSERT_NE(box, nullptr);
    // Each row holds a tool's tooltip and action name, followed by the same pair for each of its
    // subtools in order.
    const std::vector<std::vector<std::string>> expected = {
        {"Select", "QVSetSelectToolAction"},
        {"Edit Pitch", "QVSetEditPitchToolAction", "Pitch Modulation", "QVSetPitchAlignToolAction", "Pitch Drift",
            "QVSetPitchWideAlignToolAction"},
        {"Edit Formant", "QVSetEditFormantToolAction"},
        {"Edit Amplitude", "QVSetEditAmplitudeToolAction"},
        {"Move Notes", "QVSetEditTimeToolAction", "Edit Time Handle", "QVSetEditTimeHandleToolAction"},
        {"Note Separation", "QVSetNoteSeparationToolAction", "Segment Separation", "QVSetSegmentSeparationToolAction"},
    };
    // The action of a tool is kept in its user info under the key "action"; subtools are read the
    // same way.
    auto describe = [](KTToolBoxTool* tool) {
        auto* action = static_cast<KTAction*>(tool->getUserInfo()->getObjectForKey(KTSTR("action")));
        return std::vector<std::string>{tool->getToolTip()->getCString(), action->getName()->getCString()};
    };
    ASSERT_EQ(box->getTools()->getCount(), 6);
    for (int i = 0; i < 6; ++i) {
        KTToolBoxTool* tool = box->toolAtIndex(i);
        std::vector<std::string> seen = describe(tool);
        for (int j = 0; j < tool->numberOfSubtools(); ++j)
            for (const std::string& part : describe(tool->subtoolAtIndex(j)))
                seen.push_back(part);
        EXPECT_EQ(seen, expected[i]) << i;
    }
}

// Shown and hit types are separate lists compared in order. A tool can hit a type it does not
// show: tool 5 shows 8 and 17 but hits 11.
TEST_F(EditorViewTest, EachToolShowsAndHitsItsOwnSubRepresentations)
{
    addNotes(melody, {6000, 6200});
    view->setArrangement(arrangement);
    struct Case {
        int tool;
        std::vector<int> shown, hit;
        bool overlap;
    } cases[] = {
        {0, {8, 13, 21, 22}, {8, 13, 21, 22}, false},
        {3, {8, 13, 21, 22}, {8, 13, 21, 22}, false},
        {5, {8, 17}, {11}, false},
        {6, {8, 18, 14}, {14, 8}, true},
        {8, {8, 14}, {14, 8}, true},
        {10, {8, 9}, {8}, false},
        {13, {8, 19, 20}, {8, 19, 20}, true},
        {14, {8, 12, 15}, {15, 8, 12}, true},
        {16, {8, 16}, {16, 8}, true},
        {18, {8}, {18}, false},
        {32, {8, 12, 15}, {15, 8}, true},
    };
    for (const Case& c : cases) {
        view->setToolMode(c.tool);
        EXPECT_EQ(typeNumbers(view->getSubrepTypes()), c.shown) << c.tool;
        EXPECT_EQ(typeNumbers(view->getHitSubrepTypes()), c.hit) << c.tool;
        EXPECT_EQ(view->subrepsCanOverlap(), c.overlap) << c.tool;
    }
    // Without snapping the pitch tool shows no assignments.
    view->setToolMode(QVEditPitchTool);
    // Snap mode 0 takes type 18 out of the shown list, and mode 4 brings it back between 8 and 14.
    view->setCurrentNoteSnapMode(0);
    EXPECT_EQ(typeNumbers(view->getSubrepTypes()), (std::vector<int>{8, 14}));
    view->setCurrentNoteSnapMode(4);
    EXPECT_EQ(view->getCurrentNoteSnapMode(), 4);
    // The previous mode reads 4, not the 0 that was in force just before.
    EXPECT_EQ(view->getPreviousNoteSnapMode(), 4);
    EXPECT_TRUE(view->isScaleSnapDefaultActive());
    EXPECT_EQ(typeNumbers(view->getSubrepTypes()), (std::vector<int>{8, 18, 14}));

    // Two melodies shown: sub-representations may always overlap.
    arrangement->addTrack();
    addNotes(melodyOfTrack(1), {5000});
    view->addMelodyWithoutSizeChanges(melodyOfTrack(1));
    // These three tools refused overlap in the table above while one melody was shown.
    for (int tool : {0, 3, 10}) {
        view->setToolMode(tool);
        EXPECT_TRUE(view->subrepsCanOverlap()) << tool;
    }
    // The other melody shows its notes only.
    TZDisplayRep* other = view->getRepresentationForItem(melody);
    ASSERT_NE(other, view->getCurrentMelodyRep());
    EXPECT_EQ(typeNumbers(other->getSubRepresentationTypes()), (std::vector<int>{8}));
}

// Several tools share one inspector type, so a tool change replaces the inspector when the type
// differs and otherwise keeps the object.
TEST_F(EditorViewTest, EveryToolHasItsInspector)
{
    addNotes(melody, {6000});
    view->setArrangement(arrangement);
    struct Case {
        int tool, type;
    } cases[] = {{0, 1}, {6, 2}, {8, 3}, {9, 3}, {31, 4}, {14, 5}, {32, 5}, {16, 6}, {17, 6}, {33, 6}, {10, 7}, {11, 7},
        {13, 8}, {12, 9}, {3, 10}, {4, 10}, {7, 16}, {43, 15}, {2, 1}, {35, 1}};
    for (const Case& c : cases) {
        view->setToolMode(c.tool);
        auto* inspector = dynamic_cast<QVInspector*>(view->getCurrentInspector());
        ASSERT_NE(inspector, nullptr) << c.tool;
        EXPECT_EQ(inspector->getInspectorType(), c.type) << c.tool;
        EXPECT_EQ(inspector->getHrmvView(), view) << c.tool;
        // A superview shows that the inspector's view was really put in place, not just created.
        EXPECT_NE(inspector->getView()->getSuperview(), nullptr) << c.tool;
    }
    // A tool of the same inspector type keeps the inspector and refreshes it.
    view->setToolMode(QVEditFormantTool);
    KTRef<KTViewController> formant = KTRef<KTViewController>::retain(view->getCurrentInspector());
    view->setToolMode(QVEditFormantTransitionTool);
    EXPECT_EQ(view->getCurrentInspector(), formant.get());
    // Defining score time asks for a type no inspector answers: a new select
    // inspector every time.
    view->setToolMode(QVDefineScoreTimeTool);
    // The reference keeps the replaced inspector alive, so its address cannot be reused and its
    // view can still be checked for having been taken out.
    KTRef<KTViewController> first = KTRef<KTViewController>::retain(view->getCurrentInspector());
    view->setInspectorForCurrentTool();
    EXPECT_NE(view->getCurrentInspector(), first.get());
    EXPECT_EQ(first->getView()->getSuperview(), nullptr);

    // Types 11, 25 and -3 have no inspector of their own and yield one of type 1.
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 23, 24, 25, 11, -3}) {
        KTRef<QVInspector> made = KTRef<QVInspector>::adopt(view->createInspectorForType(type));
        const bool known = type <= 10 && type >= 1 ? true : type == 15 || type == 16 || type == 23 || type == 24;
        EXPECT_EQ(made->getInspectorType(), known ? type : 1) << type;
    }
}

// Starting the mode keeps the current melody and sets the others aside in a hidden list. Stopping
// puts back those that still have notes, clears the list and returns to the select tool.
TEST_F(EditorViewTest, TheSimpleDefinitionModeHidesTheOtherMelodiesAndRestoresThoseStillPresent)
{
    makeThreeMelodies();
    view->setArrangement(arrangement);
    ASSERT_EQ(view->getCurrentMelody(), melodyOfTrack(2));
    view->startSimpleMelodyDefinitionMode();
    EXPECT_EQ(view->getToolMode(), QVCorrectDefinitionTool);
    EXPECT_TRUE(view->isInSimpleMelodyDefinitionMode());
    EXPECT_TRUE(view->wantsPaleNotes());
    ASSERT_EQ(view->getMelodies()->getCount(), 1);
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(2));
    ASSERT_NE(view->getHiddenMelodies(), nullptr);
    EXPECT_EQ(view->getHiddenMelodies()->getCount(), 2);

    // The first melody is emptied meanwhile: only the second comes back.
    melodyOfTrack(0)->disposeNotes();
    view->stopSimpleMelodyDefinitionMode();
    EXPECT_EQ(view->getToolMode(), QVSelectTool);
    EXPECT_EQ(view->getHiddenMelodies(), nullptr);
    KTList* shown = view->getMelodies();
    // Two remain: the current melody of track 2 and the restored one of track 1.
    ASSERT_EQ(shown->getCount(), 2);
    EXPECT_TRUE(shown->containsObjectIdenticalTo(melodyOfTrack(1)));
    EXPECT_EQ(view->getCurrentMelody(), melodyOfTrack(2));

    // On an empty current melody nothing changes.
    view->selectMelodyWithTrackIndex(0);
    ASSERT_EQ(view->getCurrentMelody(), melodyOfTrack(0));
    view->startSimpleMelodyDefinitionMode();
    EXPECT_EQ(view->getToolMode(), QVSelectTool);
}

} // namespace
} // namespace hrmvtest
