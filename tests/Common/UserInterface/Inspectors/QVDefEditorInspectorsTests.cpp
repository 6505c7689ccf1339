// The definition editor's pitch-assignment, separation, transition, time-grid
// and tone-scale inspectors: first over a melody view that answers a chosen
// selection and records what the inspectors send (strips, pop-up items, the
// numbers the actions carry, which menu items are enabled), then in the real
// definition editor of a recorded phrase, where the actions change the
// definition.
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Inspectors/QVDefEditorInspectors.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Preferences/QVDetectParametersController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <string>
#include <utility>
#include <vector>

namespace hrmvtest {
namespace {

// Answers the selection the test sets and records what reaches it.
class RecordingDefinitionView : public TestHrmvView {
public:
    static KTRef<RecordingDefinitionView> make()
    {
        // Does by hand what KTNewObject does for other classes: the object is allocated, then
        // initialised, and adopt takes over its first reference. The cast is needed because
        // _initNewObject returns a base type.
        return KTRef<RecordingDefinitionView>::adopt(static_cast<RecordingDefinitionView*>((new RecordingDefinitionView)->_initNewObject()));
    }
    KTList* getSelectedNotes() override
    {
        // The list is built anew from the vector on each call, so a test changes the selection by
        // assigning to it and then refreshing the inspector.
        KTList* list = KTList::createWithObjects(nullptr);
        for (QVMelodyNote* note : selection)
            list->addObject(note);
        return list;
    }
    QVArrangement* getArrangement() override { return arrangement; }
    // Inspectors reach the view by two routes. Actions they translate into a number arrive here
    // and go to sent; those they do not handle arrive in handleAction and go to passed. Keeping
    // them apart lets a test tell which route was taken.
    void handleInspectorAction(KTAction* action, float value, KTList*) override { sent.emplace_back(action->getName()->getCString(), value); }
    void handleAction(KTAction* action) override { passed.push_back(action->getName()->getCString()); }

    // Plain pointers: the notes belong to the melody they were inserted in and must stay there
    // while selected.
    std::vector<QVMelodyNote*> selection;
    QVArrangement* arrangement = nullptr;
    std::vector<std::pair<std::string, float>> sent;
    std::vector<std::string> passed;
};

// An inspector let go of as the melody views let go of theirs: its controls
// and menus first give up the inspector they report to.
template <class Inspector>
class HeldInspector {
public:
    explicit HeldInspector(Inspector* made) : _inspector(KTRef<Inspector>::adopt(made)) {}
    // Declaring the move constructor also removes copying, so two holders cannot both tear down
    // one inspector. The null check in the destructor covers a holder that was moved from.
    HeldInspector(HeldInspector&&) = default;
    ~HeldInspector()
    {
        // The destructor's body runs before its member is destroyed, so the inspector is still
        // alive while its controls and menus let go of it.
        if (_inspector)
            _inspector->responderHierarchyWillBeReleased();
    }
    Inspector* get() const { return _inspector.get(); }
    Inspector* operator->() const { return _inspector.get(); }

private:
    KTRef<Inspector> _inspector;
};

// A control without a title gives an empty string, so a comparison fails with a readable message
// and does not crash on null.
std::string titleOf(KTControl* control) { return control->getTitle() ? control->getTitle()->getCString() : ""; }

std::vector<std::string> menuTitles(KTMenu* menu)
{
    // Separators are written as "-", which keeps their positions in the comparison without asking
    // them for a title.
    std::vector<std::string> titles;
    for (int i = 0; i < menu->getItemCount(); ++i)
        titles.push_back(menu->getItemAtIndex(i)->isSeparatorItem() ? "-" : menu->getItemAtIndex(i)->getTitle()->getCString());
    return titles;
}

class DefInspectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The document is held by a plain pointer and released in TearDown. The arrangement and
        // melody are borrowed from it and must not be used after that.
        document = KTNewObject<QVArrangementDocument>();
        arrangement = document->getArrangement();
        melody = arrangement->getTrackAtIndex(0)->getMelody();
        view = RecordingDefinitionView::make();
        view->arrangement = arrangement;
        scalePanel = TZToneScaleController::si();
        // The scale panel is shared by the whole process, so the scale it showed is retained here
        // and put back in TearDown.
        previousPanelScale = KTRef<TZToneScale>::retain(scalePanel->currentScale());
        // The view hands the panel the scale of the definition it edits.
        view->_updateToneScaleDisplay();
        // The tests of scale templates depend on this: the panel changes the scale it currently
        // holds, which has to be this arrangement's.
        EXPECT_EQ(scalePanel->currentScale(), arrangement->getToneScale());
    }
    void TearDown() override
    {
        // The panel gets its earlier scale back before the document goes, so it is not left on the
        // scale of a released document.
        scalePanel->setCurrentScale(previousPanelScale.get());
        document->release();
    }
    template <class Inspector>
    HeldInspector<Inspector> make(QVHrmvView* shownIn)
    {
        // The view is handed over before the strip is built. The holder is returned by value, so
        // the teardown runs when the test's own variable ends.
        HeldInspector<Inspector> inspector(KTNewObject<Inspector>());
        inspector->initForHrmvView(shownIn);
        inspector->makeView();
        return inspector;
    }
    // Sounding notes, or silences for negative pitches.
    QVMelodyNote* addNote(float pitch)
    {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        // The count is the index behind the last note, so notes are appended. The second note gets
        // the values 1, 1 and 2 ahead of its pitch and follows on from the first.
        const int index = melody->melodyNotes()->getCount();
        note->initWithValues(index, index, index + 1, pitch < 0 ? 6000 : pitch);
        // A silence still carries a pitch, 6000, and is marked by type 1. The negative argument is
        // a signal to this helper and never reaches the note.
        if (pitch < 0)
            note->setNoteType(1);
        melody->_insertNoteAtIndex(note.get(), index);
        // The local reference ends here; the pointer stays valid because the melody holds the
        // note.
        return note.get();
    }
    static void send(QVInspector* inspector, const char* name) { inspector->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

    // As the first member the pool is destroyed last, after the view and the retained scale.
    ScopedPool pool;
    QVArrangementDocument* document = nullptr;
    QVArrangement* arrangement = nullptr;
    QVMelody* melody = nullptr;
    KTRef<RecordingDefinitionView> view;
    TZToneScaleController* scalePanel = nullptr;
    KTRef<TZToneScale> previousPanelScale;
};

} // namespace

TEST_F(DefInspectorTest, EachIsMadeByNameAndBuildsItsStripWithoutAMelodyView)
{
    // Each row gives the class name, the number the inspector answers as its type, the height of
    // its strip and how many controls lie directly on it.
    const struct {
        const char* name;
        int type;
        float height;
        int controls;
    } cases[] = {
        {"QVInspectorDefPitchAssign", 20, 20, 5},
        {"QVInspectorDefSeparation", 17, 34, 6},
        {"QVInspectorDefPitchTrans", 21, 34, 3},
        {"QVInspectorDefTimeTrack", 18, 20, 4},
        {"QVInspectorDefToneScale", 22, 20, 0},
    };
    for (const auto& c : cases) {
        // Lookup by name works only for registered classes, so a missing registration shows up
        // here as null.
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(c.name));
        ASSERT_NE(description, nullptr) << c.name;
        EXPECT_EQ(description->getSuperClassname(), nullptr) << c.name << " names no superclass";
        // newObject knows the class only at run time, hence the cast; the holder then releases the
        // inspector as it would one made directly.
        HeldInspector<QVInspector> inspector(static_cast<QVInspector*>(description->newObject()->_initNewObject()));
        EXPECT_EQ(inspector->getInspectorType(), c.type) << c.name;
        // initForHrmvView is left out on purpose here: the strip must be built, refreshed and sent
        // an action with no melody view behind it.
        inspector->makeView();
        const _KTRect strip = inspector->getView()->getFrame();
        EXPECT_EQ(strip.width, 500) << c.name;
        EXPECT_EQ(strip.height, c.height) << c.name;
        EXPECT_EQ(inspector->getView()->getSubviews()->getCount(), c.controls) << c.name;
        // Nothing to serve: actions and refreshes do nothing.
        inspector->updateControls(true);
        send(inspector.get(), "QVRedistributeNotesAction");
    }
}

TEST_F(DefInspectorTest, BaseNoteItemsRunInFourthsFromSixAndBack)
{
    auto inspector = make<QVInspectorDefPitchAssign>(view.get());
    KTPopUpButton* popUp = inspector->getBaseNotePopUp();
    ASSERT_EQ(popUp->getItemCount(), 12);
    // Each item lies five semitones above the one before, modulo 12: 6, then 11, then 16 - 12 = 4.
    // Item n is therefore (6 + 5n) mod 12, and item 11 gives 61 mod 12 = 1.
    const int expected[12] = {6, 11, 4, 9, 2, 7, 0, 5, 10, 3, 8, 1};
    TZToneScale* scale = arrangement->getToneScale();
    for (int item = 0; item < 12; ++item) {
        // Both directions are checked for each item, as the refresh uses one and the action the
        // other.
        EXPECT_EQ(QVInspectorDefPitchAssign::getBaseNoteForItem(item), expected[item]) << item;
        EXPECT_EQ(QVInspectorDefPitchAssign::getItemForBaseNote(expected[item]), item) << item;
        // The key shown is the scale's key base note.
        scale->setKeyBaseNote(expected[item]);
        inspector->updateControls(false);
        EXPECT_EQ(popUp->getSelectedIndex(), item) << expected[item];
        // Choosing the item sends its note.
        popUp->setSelectedIndex(item);
        send(inspector.get(), "QVTakeScaleBaseNoteAction");
        // One record more per round: the refresh and the selection by code send nothing, and the
        // action sends exactly once.
        ASSERT_EQ(view->sent.size(), size_t(item + 1));
        EXPECT_EQ(view->sent.back().first, "QVTakeScaleBaseNoteAction");
        // Whole numbers travel as floats with a half added, so cutting off the fraction gives the
        // number back even after a small rounding error: note 6 goes out as 6.5.
        EXPECT_FLOAT_EQ(view->sent.back().second, expected[item] + 0.5f) << item;
    }
    // Note 0 sits at item 6, since 6 + 5 * 6 = 36 is a multiple of 12.
    scale->setKeyBaseNote(0);
    inspector->updateControls(false);
    EXPECT_EQ(popUp->getSelectedIndex(), 6);
    EXPECT_EQ(titleOf(popUp), "C");
    // Each key is spelt by its own signature: C sharp major would have seven sharps.
    EXPECT_EQ(std::string(popUp->getItemTitleAtIndex(11)->getCString()), "Db");
}

TEST_F(DefInspectorTest, TheScaleTypeFollowsTheTemplatesAndChoosingOneGoesToTheScalePanel)
{
    auto inspector = make<QVInspectorDefPitchAssign>(view.get());
    KTPopUpButton* types = inspector->getScaleTypePopUp();
    KTList* templates = scalePanel->getScaleStepTemplateScales();
    ASSERT_GT(templates->getCount(), 2);
    // The extra item is the "- - -" at the top, so item n stands for template n - 1. The checks
    // below pair item 2 with template 1 for that reason.
    ASSERT_EQ(types->getItemCount(), templates->getCount() + 1);
    EXPECT_EQ(std::string(types->getItemTitleAtIndex(0)->getCString()), "- - -");
    EXPECT_EQ(std::string(types->getItemTitleAtIndex(2)->getCString()),
        static_cast<TZToneScale*>(templates->getObjectAtIndex(1))->scaleName()->getCString());

    // Three used steps match no template.
    TZToneScale* scale = arrangement->getToneScale();
    // Steps 0, 4 and 7 are switched on and the other nine off, whatever the scale held before.
    for (int k = 0; k < 12; ++k)
        scale->setScaleNote_used(k, k == 0 || k == 4 || k == 7, true);
    inspector->updateControls(false);
    EXPECT_EQ(types->getSelectedIndex(), 0) << "no template: \"- - -\"";

    types->setSelectedIndex(2);
    send(inspector.get(), "QVTakeScaleStepTemplateTypeAction");
    // The steps are compared on the arrangement's scale and not on the panel, which shows that the
    // choice reached the scale being edited.
    EXPECT_TRUE(scale->hasSameScaleNoteSteps(static_cast<TZToneScale*>(templates->getObjectAtIndex(1))));
    inspector->updateControls(false);
    EXPECT_EQ(types->getSelectedIndex(), 2);

    // "- - -" leaves the steps as they are.
    types->setSelectedIndex(0);
    send(inspector.get(), "QVTakeScaleStepTemplateTypeAction");
    EXPECT_TRUE(scale->hasSameScaleNoteSteps(static_cast<TZToneScale*>(templates->getObjectAtIndex(1))));
    EXPECT_TRUE(view->sent.empty()) << "the melody view is not involved";
}

TEST_F(DefInspectorTest, TheTuningFieldWritesPlusForPositiveOffsetsAndHoldsThemWithinAHundredCents)
{
    auto inspector = make<QVInspectorDefPitchAssign>(view.get());
    KTTextField* tuning = inspector->getTuningOffsetField();
    arrangement->getToneScale()->setTuningOffset(12);
    inspector->updateControls(false);
    // rfind with position 0 matches at the start of the text only, so this asks whether the title
    // begins with "+12" and leaves open what follows the number.
    EXPECT_EQ(titleOf(tuning).rfind("+12", 0), 0u) << titleOf(tuning);
    arrangement->getToneScale()->setTuningOffset(-7);
    inspector->updateControls(false);
    EXPECT_EQ(titleOf(tuning).rfind("-7", 0), 0u) << titleOf(tuning);

    // Entries outside the range are moved to its nearer end: 250 becomes 100 and -150 becomes
    // -100, while 33 stays.
    const std::pair<const char*, float> typed[] = {{"250", 100}, {"-150", -100}, {"33", 33}};
    for (const auto& [text, held] : typed) {
        // Setting the title stands in for typing; the action is then sent by hand, as the field
        // would on confirmation.
        tuning->setTitle(KTString::createWithCString(text));
        send(inspector.get(), "QVTakeScaleTuningOffsetAction");
        ASSERT_FALSE(view->sent.empty());
        EXPECT_EQ(view->sent.back().first, "QVTakeScaleTuningOffsetAction");
        EXPECT_FLOAT_EQ(view->sent.back().second, held) << text;
    }
    // The snap range is a percentage of 0 to 100 %.
    KTTextField* snap = inspector->getSnapRangeField();
    snap->setTitle(KTSTR("250"));
    send(inspector.get(), "QVTakeDiatonicSnapRangeAction");
    EXPECT_EQ(view->sent.back().first, "QVTakeDiatonicSnapRangeAction");
    // The entry of 250 is held at 100 % and leaves as a fraction, so the view receives 1 and not
    // 100.
    EXPECT_FLOAT_EQ(view->sent.back().second, 1);
}

TEST_F(DefInspectorTest, TheToneScaleMenuSendsEachActionFromTheInspectorWithZero)
{
    auto inspector = make<QVInspectorDefPitchAssign>(view.get());
    KTMenu* menu = inspector->getActionsMenu();
    EXPECT_EQ(inspector->getActionsButton()->getMenu(), menu);
    EXPECT_EQ(titleOf(inspector->getActionsButton()), "Define Tone Scale");
    EXPECT_FALSE(menu->autoenablesItems());
    const std::vector<std::string> titles = {"Find Scale with Standard Tuning considering Tuning Offset", "Find Scale with Standard Tuning",
        "Find Tuning Offset from Standard Tuning", "-", "Find Note Assignments for Current Tuning", "Reset all Manual Note Assignments", "-",
        "Tone Scale Panel..."};
    EXPECT_EQ(menuTitles(menu), titles);
    // Fires the items in menu order. The two separators are skipped, which leaves six actions for
    // the comparison below.
    for (int i = 0; i < menu->getItemCount(); ++i)
        if (!menu->getItemAtIndex(i)->isSeparatorItem())
            menu->getItemAtIndex(i)->sendAction();
    const std::vector<std::pair<std::string, float>> expected = {{"QVFindScaleAssumingOwnTuningAction", 0},
        {"QVFindScaleAssumingStandardTuningAction", 0}, {"QVFindTuningOffsetFromStandardTuning", 0},
        {"QVFindNoteAssignsForCurrentTuningAction", 0}, {"QVResetAllManualNoteAssignsAction", 0}, {"QVShowToneScalePanelAction", 0}};
    EXPECT_EQ(view->sent, expected);
    // An action the inspector does not know must still reach the view, by the other route and
    // without a number.
    send(inspector.get(), "QVSomeOtherAction");
    EXPECT_EQ(view->passed, std::vector<std::string>{"QVSomeOtherAction"});

    // Let go of by the melody views, the menu no longer reaches the inspector.
    inspector->responderHierarchyWillBeReleased();
    // The holder makes the same call again when the test ends, so responderHierarchyWillBeReleased
    // has to tolerate being called twice.
    EXPECT_EQ(menu->getItemAtIndex(0)->getFixedResponder(), nullptr);
}

TEST_F(DefInspectorTest, TrillAndSlideNeedOneNoteOrOneNoteFollowedBySilences)
{
    QVMelodyNote* first = addNote(6000);
    QVMelodyNote* silence = addNote(-1);
    QVMelodyNote* second = addNote(6200);
    QVMelodyNote* noise = addNote(6300);
    // Type 2 makes this a note that is neither sounding nor silent, although it was added with an
    // ordinary pitch.
    noise->setNoteType(2);
    auto inspector = make<QVInspectorDefSeparation>(view.get());
    KTMenu* menu = inspector->getActionsMenu();
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Separate Note as Trill", "Separate Note as Slide"}));
    // The first note selected must sound and none after it may. The unpitched note counts like a
    // silence here, so second with noise is allowed; a silence alone or an empty selection is not.
    const struct {
        std::vector<QVMelodyNote*> selection;
        bool enabled;
    } cases[] = {
        {{first}, true},
        {{first, silence}, true},
        {{second, noise}, true},
        {{first, silence, second}, false},
        {{first, second}, false},
        {{silence}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        view->selection = c.selection;
        inspector->updateControls(false);
        EXPECT_EQ(menu->getItemAtIndex(0)->isEnabled(), c.enabled) << c.selection.size();
        EXPECT_EQ(menu->getItemAtIndex(1)->isEnabled(), c.enabled) << c.selection.size();
    }
    // The last case above left both items disabled, yet their actions are sent: sendAction does
    // not look at the enabled state.
    menu->getItemAtIndex(0)->sendAction();
    menu->getItemAtIndex(1)->sendAction();
    EXPECT_EQ(view->sent, (std::vector<std::pair<std::string, float>>{{"QVSeparateTrillAction", 0}, {"QVSeparateSlideAction", 0}}));
}

TEST_F(DefInspectorTest, TheSeparationSlidersSendAtReleaseAndTheSwitchItsStatePlusAHalf)
{
    auto inspector = make<QVInspectorDefSeparation>(view.get());
    KTSlider* separation = inspector->getSeparationSlider();
    KTSlider* silence = inspector->getSilenceSlider();
    EXPECT_FALSE(separation->isContinuouslySendingActions());
    EXPECT_FALSE(silence->isContinuouslySendingActions());
    // The functions are compared by address, so the sliders must use exactly these two and not
    // others with the same values.
    EXPECT_EQ(separation->getScalingFunction(), &QVSeparationPeakLimitScalingFunc);
    EXPECT_EQ(silence->getScalingFunction(), &QVSilenceNoteLimitScalingFunc);
    EXPECT_FLOAT_EQ(separation->getMaxFloatValue(), 2);
    EXPECT_FLOAT_EQ(silence->getMaxFloatValue(), 0.1f);
    separation->setFloatValue(1.25f);
    silence->setFloatValue(0.03f);
    inspector->getByPitchSwitch()->setIntValue(1);
    send(inspector.get(), "QVTakeSeparationSensitivityAction");
    send(inspector.get(), "QVTakeSilenceLimitAction");
    send(inspector.get(), "QVTakeShouldSeparateByPitchAction");
    ASSERT_EQ(view->sent.size(), 3u);
    // The tolerance leaves room for rounding in the slider, whose values are subject to a scaling
    // function.
    EXPECT_NEAR(view->sent[0].second, 1.25f, 1e-4);
    EXPECT_NEAR(view->sent[1].second, 0.03f, 1e-4);
    // The switch follows the rule for whole numbers: state 1 leaves as 1.5, and off would be 0.5.
    EXPECT_FLOAT_EQ(view->sent[2].second, 1.5f);
}

TEST_F(DefInspectorTest, TheTransitionSwitchIsOffAndDisabledWithoutSelectedNotes)
{
    auto inspector = make<QVInspectorDefPitchTrans>(view.get());
    KTSwitchButton* transition = inspector->getTransitionSwitch();
    // Switched on beforehand so that the refresh has something to undo; a switch that was already
    // off would prove nothing.
    transition->setIntValue(1);
    inspector->updateControls(true);
    EXPECT_FALSE(transition->isEnabled());
    EXPECT_EQ(transition->getIntValue(), 0);
    EXPECT_EQ(titleOf(inspector->getChangeNotesButton()), "Change Notes");
    // The buttons are clicked, which tests the action and target they were built with. The
    // switch's action is sent directly after its state has been set.
    inspector->getChangeNotesButton()->performClick();
    inspector->getResetNotesButton()->performClick();
    transition->setIntValue(1);
    send(inspector.get(), "QVTakeWantsTransitionAction");
    // The record also fixes the order and shows that the buttons carry 0 where the switch carries
    // its state.
    EXPECT_EQ(view->sent, (std::vector<std::pair<std::string, float>>{{"QVRedistributeNotesAction", 0},
                              {"QVResetRedistributedNotesAction", 0}, {"QVTakeWantsTransitionAction", 1.5f}}));
}

TEST_F(DefInspectorTest, TheTimeGridShowsTheBarAtTheCurrentPositionAndPassesItsFieldsOn)
{
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    // Replaces the first bar with 3/8 at tempo 90. calcClicks follows so that what the track
    // derives from its bars agrees with the new values before the inspector reads them.
    timeTrack->getFirstTimeDefinition()->initWith(3, 8, 90, 0);
    timeTrack->calcClicks();
    auto inspector = make<QVInspectorDefTimeTrack>(view.get());
    inspector->updateControls(true);
    EXPECT_EQ(inspector->getNumeratorField()->getIntValue(), 3);
    EXPECT_EQ(inspector->getDenominatorField()->getIntValue(), 8);
    EXPECT_FLOAT_EQ(inspector->getTempoField()->getFloatValue(), 90);

    KTTextField* tempo = inspector->getTempoField();
    EXPECT_TRUE(tempo->isContinuouslySendingActions());
    EXPECT_TRUE(tempo->isDragAndEditEnabled());
    // Tempos are held between 15 and 480: 500 comes back as 480 and 10 as 15, while 120.5 lies
    // inside and is kept.
    const std::pair<const char*, float> typed[] = {{"500", 480}, {"10", 15}, {"120.5", 120.5f}};
    for (const auto& [text, held] : typed) {
        tempo->setTitle(KTString::createWithCString(text));
        EXPECT_NEAR(tempo->getFloatValue(), held, 0.01f) << text;
    }
    // The display rounds and does not cut off: 120.26 appears as 120.3.
    tempo->setFloatValue(120.26f);
    EXPECT_EQ(titleOf(tempo), "120.3") << "one decimal";
    for (const char* name : {"QVTakeSignatureNumAction", "QVTakeSignatureDenomAction", "QVTakeTempoAction"})
        send(inspector.get(), name);
    EXPECT_TRUE(view->sent.empty());
    // These three take the route without a number, unlike the pitch fields, so whoever handles
    // them has to get the value elsewhere.
    EXPECT_EQ(view->passed, (std::vector<std::string>{"QVTakeSignatureNumAction", "QVTakeSignatureDenomAction", "QVTakeTempoAction"}));
}

TEST_F(DefInspectorTest, TheToneScaleStripIsEmptyAndPassesEveryActionOn)
{
    auto inspector = make<QVInspectorDefToneScale>(view.get());
    EXPECT_EQ(inspector->getView()->getSubviews()->getCount(), 0);
    // Other inspectors turn both of these into numbers. This one must hand them on untouched,
    // which the empty sent list confirms.
    for (const char* name : {"QVTakeWantsTransitionAction", "QVSeparateTrillAction"})
        send(inspector.get(), name);
    EXPECT_TRUE(view->sent.empty());
    EXPECT_EQ(view->passed, (std::vector<std::string>{"QVTakeWantsTransitionAction", "QVSeparateTrillAction"}));
}

//==============================================================================
// In the definition editor

namespace {

class DefEditorInspectorTest : public DefEditorWindowTest {
protected:
    void SetUp() override
    {
        // The base makes the document, window and editor that the lines below use, so it has to
        // run first.
        DefEditorWindowTest::SetUp();
        arrangement = document->getArrangement();
        window->orderFront();
        wave = makeWave(4.0);
        // The first pair names the element type for the rest. Each note is passed with its start,
        // a point 0.05 later and one 0.9 later, so the last has 3.0, 3.05 and 3.9 with 6500 cents.
        for (const auto& [start, cents] : {std::pair{0.0, 6000.0f}, {1.0, 6400.0f}, {2.0, 6700.0f}, {3.0, 6500.0f}})
            addNote(wave, start, start + 0.05, start + 0.9, cents + detuning())->setPitchQuality(1);
        // The notes are complete on the recording before the segment is made from it, and the
        // editor is given the segment's melody last.
        melody = makeSegmentInMelody(wave)->getMelody();
        editor->setEditedMelody(melody);
    }
    void selectNotes(std::initializer_list<int> indexes)
    {
        KTList* notes = KTList::createWithObjects(nullptr);
        for (int index : indexes)
            notes->addObject(melody->noteAt(index));
        TZDisplayRep* rep = editor->getCurrentMelodyRep();
        // Cleared first, so the result is exactly the notes asked for and not an addition to an
        // earlier selection.
        rep->deselectAllSubRepresentations();
        rep->selectRepsOfTypesForItems(editor->getHitSubrepTypes(), notes);
    }
    template <class Inspector>
    Inspector* inspectorForTool(int tool)
    {
        // Changing the tool makes the editor choose its inspector. The pointer returned is
        // borrowed from the editor, and it is null when the inspector is of another class, so
        // callers assert it before use.
        editor->setToolMode(tool);
        return dynamic_cast<Inspector*>(editor->getCurrentInspector());
    }
    // Cents the recorded notes lie above standard tuning.
    virtual float detuning() { return 0; }
    // The name given to the step being recorded, else to the last one closed;
    // the step is closed, as the event loop would close it.
    std::string lastStepName()
    {
        // The name is read before newUndoFrame, since that call replaces the current frame. An
        // unnamed current frame leads to the top of the undo stack, and an empty stack to
        // "(none)". Calling this has a side effect tests rely on: it ends the open step.
        KTUndoManager* undo = arrangement->getUndoManager();
        KTString* name = undo->_getCurrentFrame()->getActionName();
        undo->newUndoFrame();
        KTList* stack = undo->_getUndoStack();
        if (!name && stack->getCount())
            name = static_cast<KTUndoStackFrame*>(stack->getLastObject())->getActionName();
        return name ? name->getCString() : "(none)";
    }
    Platform::HeadlessEventLoop* headless() { return loopScope->headless(); }
    static void send(QVInspector* inspector, const char* name) { inspector->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

    QVArrangement* arrangement = nullptr;
    AnalysedWave* wave = nullptr;
    QVMelody* melody = nullptr;
};

class DetunedDefEditorInspectorTest : public DefEditorInspectorTest {
protected:
    // The notes become 6030, 6430, 6730 and 6530 cents, all off by the same amount, so one tuning
    // offset explains them.
    float detuning() override { return 30; }
};

} // namespace

TEST_F(DefEditorInspectorTest, TheEditorsFactoryMakesItsInspectorsAndTheSelectInspectorForOtherNumbers)
{
    // Covers numbers on both sides of the editor's own ranges: 19 lies in the gap between them, 24
    // just above, and 1 and -1 well below. All four must give type 15.
    for (int type : {15, 16, 17, 18, 20, 21, 22, 23, 1, 19, 24, -1}) {
        // The factory hands its caller a reference, which adopt takes over so that the inspector
        // is released each round.
        KTRef<QVInspector> made = KTRef<QVInspector>::adopt(editor->createInspectorForType(type));
        const bool own = type == 16 || type == 17 || type == 18 || (type >= 20 && type <= 23);
        EXPECT_EQ(made->getInspectorType(), own ? type : 15) << type;
    }
    const struct {
        int tool;
        int type;
    } tools[] = {{QVEditPitchAssignmentTool, 20}, {QVEditPitchTransitionTool, 21}, {QVDefineScoreTimeTool, 18}, {QVAssignScoreNoteTool, 22},
        {QVSelectTool, 15}};
    for (const auto& t : tools) {
        editor->setToolMode(t.tool);
        auto* inspector = dynamic_cast<QVInspector*>(editor->getCurrentInspector());
        ASSERT_NE(inspector, nullptr) << t.tool;
        EXPECT_EQ(inspector->getInspectorType(), t.type) << t.tool;
        // A superview shows that the strip was put into the window and not merely created.
        EXPECT_NE(inspector->getView()->getSuperview(), nullptr) << t.tool;
    }
}

TEST_F(DefEditorInspectorTest, ChoosingABaseNoteChangesTheKeyAsOneUndoStep)
{
    auto* inspector = inspectorForTool<QVInspectorDefPitchAssign>(QVEditPitchAssignmentTool);
    ASSERT_NE(inspector, nullptr);
    TZToneScale* scale = arrangement->getToneScale();
    // The key is set directly on the scale, past the editor, so the refresh below is needed before
    // the pop-up can be read.
    scale->setKeyBaseNote(0);
    inspector->updateControls(true);
    EXPECT_EQ(inspector->getBaseNotePopUp()->getSelectedIndex(), 6);
    EXPECT_FLOAT_EQ(inspector->getSnapRangeField()->getFloatValue(), 0.4f) << "a new editor's snap range";
    // Item 0 is base note 6 and item 11 is base note 1, by the pop-up's order of fourths.
    inspector->getBaseNotePopUp()->setSelectedIndex(0);
    send(inspector, "QVTakeScaleBaseNoteAction");
    EXPECT_EQ(scale->keyBaseNote(), 6);
    // Besides checking the name this closes the first step, so the second choice is recorded in a
    // step of its own.
    EXPECT_EQ(lastStepName(), "Changing Tone Scale");
    inspector->getBaseNotePopUp()->setSelectedIndex(11);
    send(inspector, "QVTakeScaleBaseNoteAction");
    EXPECT_EQ(scale->keyBaseNote(), 1);
    // The second step is still open and is closed here, so that undo takes back that choice as a
    // whole.
    arrangement->getUndoManager()->newUndoFrame();
    arrangement->getUndoManager()->undo();
    // The key returns to 6, the first choice, and not to the 0 it had at the start.
    EXPECT_EQ(scale->keyBaseNote(), 6) << "each choice its own step";
    // The test calls no updateControls after the undo, so the change of item has to come from the
    // editor.
    EXPECT_EQ(inspector->getBaseNotePopUp()->getSelectedIndex(), 0) << "the undo refreshed the inspector";
}

TEST_F(DetunedDefEditorInspectorTest, TheTuningOffsetAlertAppliesTheFoundTuning)
{
    auto* inspector = inspectorForTool<QVInspectorDefPitchAssign>(QVEditPitchAssignmentTool);
    ASSERT_NE(inspector, nullptr);
    KTMenuItem* find = inspector->getActionsMenu()->getItemWithActionName(KTSTR("QVFindTuningOffsetFromStandardTuning"));
    ASSERT_NE(find, nullptr);
    TZToneScale* scale = arrangement->getToneScale();
    // The alert blocks until answered, so the answer is queued before the command. Answer 0 is the
    // default button "Apply", as the changed scale below shows.
    headless()->queueAlertAnswer(0);
    find->sendAction();
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    const auto& alert = headless()->getShownAlerts()[0];
    EXPECT_EQ(alert.title, "Tuning Offset");
    EXPECT_EQ(alert.text, "A tuning offset of 30 cent was detected. Do you want to apply the offset to the tone scale's definition?");
    EXPECT_EQ(alert.defaultButton, "Apply");
    EXPECT_EQ(alert.cancelButton, "Don't Apply");
    // The offset is worked out from the recorded pitches, so it may differ from the 30 cents by up
    // to one.
    EXPECT_NEAR(scale->tuningOffset(), 30, 1);
    EXPECT_EQ(scale->definitionState(), 2);
    EXPECT_EQ(lastStepName(), "Changing Tone Scale");
    // The field was not refreshed by the test; the command itself has to bring it up to date.
    EXPECT_EQ(titleOf(inspector->getTuningOffsetField()).rfind("+30", 0), 0u) << titleOf(inspector->getTuningOffsetField());
}

TEST_F(DefEditorInspectorTest, TheFindCommandsDefineTheScaleOrTheAssignmentsEachAsANamedStep)
{
    auto* inspector = inspectorForTool<QVInspectorDefPitchAssign>(QVEditPitchAssignmentTool);
    ASSERT_NE(inspector, nullptr);
    // The last number is the state the scale must end in. The two scale searches leave 2, while
    // finding note assignments must leave the 0 it is given.
    const struct {
        const char* action;
        const char* step;
        int definitionState;
    } cases[] = {
        {"QVFindScaleAssumingStandardTuningAction", "Changing Tone Scale", 2},
        {"QVFindScaleAssumingOwnTuningAction", "Changing Tone Scale", 2},
        {"QVFindNoteAssignsForCurrentTuningAction", "Changing Note Assignments", 0},
    };
    TZToneScale* scale = arrangement->getToneScale();
    for (const auto& c : cases) {
        // Reset in each round, or the 2 left by one case would let the next pass without doing
        // anything.
        scale->setDefinitionState(0);
        // Closes whatever is open, so the name read after the command belongs to the command
        // alone.
        arrangement->getUndoManager()->newUndoFrame();
        KTMenuItem* item = inspector->getActionsMenu()->getItemWithActionName(KTString::createWithCString(c.action));
        ASSERT_NE(item, nullptr) << c.action;
        item->sendAction();
        EXPECT_EQ(lastStepName(), c.step) << c.action;
        EXPECT_EQ(scale->definitionState(), c.definitionState) << c.action;
    }
    // None asks anything; whether a test before left an audio device to
    // monitor the changed notes on is not this test's matter.
    for (const auto& alert : headless()->getShownAlerts())
        EXPECT_EQ(alert.title, "Audio Device") << alert.text;
}

TEST_F(DefEditorInspectorTest, ChangeNotesAlternatesItsDirectionAndResetStartsDownwardsAgain)
{
    auto* inspector = inspectorForTool<QVInspectorDefPitchTrans>(QVEditPitchTransitionTool);
    ASSERT_NE(inspector, nullptr);
    KTButton* change = inspector->getChangeNotesButton();
    const float original = melody->noteAt(0)->pitchCenter();
    auto firstNoteMoved = [&]() {
        const float pitch = melody->noteAt(0)->pitchCenter();
        // A move counts from more than one cent up or down; anything smaller is taken as no move,
        // so rounding in the pitch does not appear as a direction.
        return pitch < original - 1 ? -1 : (pitch > original + 1 ? 1 : 0);
    };
    std::vector<int> directions;
    for (int press = 0; press < 3; ++press) {
        change->performClick();
        directions.push_back(firstNoteMoved());
        // The direction the editor reports has to match what the first note really did, press by
        // press.
        EXPECT_EQ(editor->getRedistributionDirection(), directions.back());
    }
    EXPECT_EQ(directions, (std::vector<int>{-1, 1, -1}));
    // The second note goes the other way.
    EXPECT_GT(melody->noteAt(1)->pitchCenter(), 6400);
    inspector->getResetNotesButton()->performClick();
    EXPECT_FLOAT_EQ(melody->noteAt(0)->pitchCenter(), original);
    // Without the reset this fourth press would go upwards, as the three before went down, up and
    // down. Going down shows that the reset also restarted the sequence.
    change->performClick();
    EXPECT_EQ(firstNoteMoved(), -1);
}

TEST_F(DefEditorInspectorTest, TheTransitionSwitchShowsAMixedSelectionAndSetsEveryNote)
{
    auto* inspector = inspectorForTool<QVInspectorDefPitchTrans>(QVEditPitchTransitionTool);
    ASSERT_NE(inspector, nullptr);
    KTSwitchButton* transition = inspector->getTransitionSwitch();
    // The flags are set directly on the notes, which gives a mixed selection without involving the
    // inspector.
    melody->noteAt(0)->_setWantsPitchTransition(true);
    melody->noteAt(1)->_setWantsPitchTransition(false);
    selectNotes({0, 1});
    inspector->updateControls(false);
    EXPECT_TRUE(transition->isEnabled());
    // -1 is the switch's mixed state, shown when the selected notes disagree; with note 0 alone it
    // shows that note's 1.
    EXPECT_EQ(transition->getIntValue(), -1);
    selectNotes({0});
    inspector->updateControls(false);
    EXPECT_EQ(transition->getIntValue(), 1);

    selectNotes({0, 1});
    // Turning a mixed switch off must reach both notes: the first changes and the second, already
    // off, stays so.
    transition->setIntValue(0);
    send(inspector, "QVTakeWantsTransitionAction");
    EXPECT_FALSE(melody->noteAt(0)->wantsPitchTransition());
    EXPECT_FALSE(melody->noteAt(1)->wantsPitchTransition());
    EXPECT_EQ(lastStepName(), "Changing Transition Mode");
}

TEST_F(DefEditorInspectorTest, TheSeparationStripShowsTheDefinedWavesDetectionParameters)
{
    QVDetectSoundfileParameters* parameters = wave->getDetectSoundfileParameters();
    ASSERT_NE(parameters, nullptr);
    parameters->setSeparationPeakLimit(1.3f);
    parameters->setSilenceNoteLimit(0.05f);
    parameters->setNoteSeparationMode(1);
    // Made by its number and not through a tool, so the test does what the editor otherwise would:
    // connect it, build the strip and, at the end, release its hierarchy.
    KTRef<QVInspector> made = KTRef<QVInspector>::adopt(editor->createInspectorForType(17));
    auto* inspector = dynamic_cast<QVInspectorDefSeparation*>(made.get());
    ASSERT_NE(inspector, nullptr);
    inspector->initForHrmvView(editor);
    inspector->makeView();
    inspector->updateControls(true);
    EXPECT_NEAR(inspector->getSeparationSlider()->getFloatValue(), 1.3f, 0.01f);
    EXPECT_NEAR(inspector->getSilenceSlider()->getFloatValue(), 0.05f, 0.001f);
    // The switch is the reverse of the stored mode: mode 1 shows as 0 and mode 0, set next, as 1.
    EXPECT_EQ(inspector->getByPitchSwitch()->getIntValue(), 0) << "mode 1 separates by attack";
    parameters->setNoteSeparationMode(0);
    inspector->updateControls(false);
    EXPECT_EQ(inspector->getByPitchSwitch()->getIntValue(), 1);

    // A recording without separation data cannot be separated again: the
    // editor says so and keeps the parameters.
    inspector->getSeparationSlider()->setFloatValue(0.5f);
    // The slider stands at 0.5 while the parameters hold 1.3. Since the command cannot be carried
    // out, 1.3 must still be there afterwards.
    send(inspector, "QVTakeSeparationSensitivityAction");
    ASSERT_EQ(headless()->getShownAlerts().size(), 1u);
    EXPECT_EQ(headless()->getShownAlerts()[0].title, "Note Separations");
    EXPECT_FLOAT_EQ(parameters->getSeparationPeakLimit(), 1.3f);
    // The reference alone would only drop the object. Its controls and menus have to give it up
    // first, while it still exists.
    made->responderHierarchyWillBeReleased();
}

TEST_F(DefEditorInspectorTest, TheTempoFieldReachesTheWindowControllerWhichSetsTheBarsTempo)
{
    auto* inspector = inspectorForTool<QVInspectorDefTimeTrack>(QVDefineScoreTimeTool);
    ASSERT_NE(inspector, nullptr);
    inspector->getTempoField()->setTitle(KTSTR("90"));
    // The field sends its own action, so the whole way from the control through the inspector to
    // the time track is tested, and not just the inspector's handler.
    inspector->getTempoField()->sendAction();
    EXPECT_DOUBLE_EQ(arrangement->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 90);
    // The refresh reads the tempo back from the track, so the field shows the stored 90 and not
    // merely the text typed into it.
    inspector->updateControls(false);
    EXPECT_FLOAT_EQ(inspector->getTempoField()->getFloatValue(), 90);
}

} // namespace hrmvtest
