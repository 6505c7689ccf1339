// The edit-tool inspectors over a melody view that answers a chosen
// selection and records what the inspectors send: the values they show for
// one, several and no selected notes, the numbers their actions carry, the
// pitch inspector's fitting into narrow areas and the reference-track pop-up.
#include "MelodyViews/EditorViewTestSupport.h"

#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <optional>
#include <string>

namespace hrmvtest {
namespace {

// Answers the selection the test sets and records the inspector actions.
class SelectionView : public TestHrmvView {
public:
    static KTRef<SelectionView> make() { return KTRef<SelectionView>::adopt(static_cast<SelectionView*>((new SelectionView)->_initNewObject())); }
    KTList* getSelectedNotes() override
    {
        // Builds a new list on each call, so a test may change selection at any time and the next
        // query sees it. An empty selection gives an empty list, not null.
        KTList* list = KTList::createWithObjects(nullptr);
        for (QVMelodyNote* note : selection)
            list->addObject(note);
        return list;
    }
    QVArrangement* getArrangement() override { return arrangement; }
    bool canQuantizeToMasterTrack() override { return true; }
    // Name and value are copied into the record, so it doesn't depend on the action object living
    // on. The note list is not recorded.
    void handleInspectorAction(KTAction* action, float value, KTList*) override { sent.emplace_back(action->getName()->getCString(), value); }
    void handleAction(KTAction* action) override { passed.push_back(action->getName()->getCString()); }
    void setTool(int mode) { _toolMode = mode; }
    // Writes the drag state straight into the base class's members, so a test can show a drag in
    // progress without sending mouse events.
    void setDrag(bool active, float offset)
    {
        _mouseDraggingActive = active;
        _currentDragOffset = offset;
    }
    // Plain pointers that hold no reference; the notes must be kept alive by the melody they were
    // added to.
    std::vector<QVMelodyNote*> selection;
    QVArrangement* arrangement = nullptr;
    std::vector<std::pair<std::string, float>> sent;
    std::vector<std::string> passed;
};

// Hands the inspector its melody view first and then builds the strip, so the outlets can be
// looked up as soon as this returns. The values are not filled in yet: a test calls updateControls
// for that.
template <class Inspector>
KTRef<Inspector> makeInspector(QVHrmvView* view)
{
    KTRef<Inspector> inspector = KTRef<Inspector>::adopt(KTNewObject<Inspector>());
    inspector->initForHrmvView(view);
    inspector->makeView();
    return inspector;
}

// Looks a control up by its outlet name. The cast is unchecked, so the outlet must be a text
// field; a missing outlet comes back as null, which the callers test where it can happen.
KTTextField* fieldNamed(QVInspector* inspector, const char* outlet)
{
    return static_cast<KTTextField*>(inspector->getValueForKey(KTString::createWithCString(outlet)));
}

// The formatted text as displayed, in contrast to getIntValue and getFloatValue, which give the
// number behind it.
std::string shown(KTControl* control) { return control->getTitle()->getCString(); }

class ToolInspectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        document = KTNewObject<QVArrangementDocument>();
        arrangement = document->getArrangement();
        melody = arrangement->getTrackAtIndex(0)->getMelody();
        view = SelectionView::make();
        view->arrangement = arrangement;
    }
    // arrangement and melody were obtained from the document without taking a reference, so
    // neither may be used after this.
    void TearDown() override { document->release(); }
    QVMelodyNote* addNote(float pitch)
    {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        // The current count serves as index, start and end, so notes lie end to end, one unit
        // long: the first runs from 0 to 1, the second from 1 to 2. Pitches are in cents, 100 to a
        // semitone.
        const int index = melody->melodyNotes()->getCount();
        note->initWithValues(index, index, index + 1, pitch);
        melody->_insertNoteAtIndex(note.get(), index);
        // The local reference ends with this return, so the pointer stays valid only because the
        // melody holds the note.
        return note.get();
    }
    // Calls the inspector's handler directly with an action that carries just a name. The number
    // that reaches the view therefore has to come from the inspector's own control, which a test
    // sets beforehand.
    void sendFrom(QVInspector* inspector, const char* name)
    {
        inspector->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
    }

    // Declared first, so it is destroyed last: the view reference below is released while the pool
    // still exists.
    ScopedPool pool;
    QVArrangementDocument* document = nullptr;
    QVArrangement* arrangement = nullptr;
    QVMelody* melody = nullptr;
    KTRef<SelectionView> view;
};

TEST_F(ToolInspectorTest, OneNoteShowsItsNameCentOffsetAndFrequency)
{
    // 6930 cents splits into note 69 and an offset of 30 cents. With note 69 at 440 Hz the
    // frequency is 440 * 2^(30/1200), about 447.7, which is displayed as 448.
    view->selection = {addNote(6930)};
    view->setTool(6);
    auto pitch = makeInspector<QVInspectorEditPitch>(view.get());
    pitch->updateControls(true);
    KTTextField* name = fieldNamed(pitch.get(), "noteNameField");
    KTTextField* cents = fieldNamed(pitch.get(), "centOffsetField");
    KTTextField* hertz = fieldNamed(pitch.get(), "hertzField");
    EXPECT_EQ(name->getIntValue(), 69);
    EXPECT_NEAR(cents->getFloatValue(), 30, 0.01);
    // rfind with position 0 tests for a prefix, so whatever the formatter writes after the number
    // doesn't matter.
    EXPECT_EQ(shown(cents).rfind("+30", 0), 0u) << shown(cents);
    EXPECT_EQ(shown(hertz).rfind("448", 0), 0u) << shown(hertz);
    EXPECT_TRUE(name->isEnabled());
    EXPECT_FALSE(hertz->isEnabled());
    // Another tool shows the values but keeps them from being edited.
    view->setTool(0);
    // setTool only stores the mode, so the fields must be updated again before their enabled state
    // follows it.
    pitch->updateControls(true);
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(cents->isEnabled());
}

TEST_F(ToolInspectorTest, SeveralNotesShowDashesAndSendRelativeSteps)
{
    // Two different pitches, so there is no common name, offset or frequency to show and all three
    // fields fall back to dashes.
    view->selection = {addNote(6000), addNote(6200)};
    view->setTool(6);
    auto pitch = makeInspector<QVInspectorEditPitch>(view.get());
    pitch->updateControls(true);
    KTTextField* name = fieldNamed(pitch.get(), "noteNameField");
    EXPECT_EQ(shown(name), "---");
    EXPECT_EQ(shown(fieldNamed(pitch.get(), "centOffsetField")), "---");
    EXPECT_EQ(shown(fieldNamed(pitch.get(), "hertzField")), "---");
    // With several notes the typed text is a step for all of them, not a note number: "+2" has to
    // arrive at the view as 2.
    name->setTitle(KTSTR("+2"));
    sendFrom(pitch.get(), "QVTakeNoteNameAction");
    ASSERT_EQ(view->sent.size(), 1u);
    EXPECT_EQ(view->sent[0].first, "QVTakeNoteNameAction");
    EXPECT_FLOAT_EQ(view->sent[0].second, 2);
    // Names not its own go on to the view.
    sendFrom(pitch.get(), "QVSomeOtherAction");
    EXPECT_EQ(view->passed, std::vector<std::string>{"QVSomeOtherAction"});
}

TEST_F(ToolInspectorTest, NoSelectionDisablesTheValueFields)
{
    // Tool 6 lets the pitch fields be edited when a note is selected, so here it is the empty
    // selection that disables them.
    view->setTool(6);
    auto pitch = makeInspector<QVInspectorEditPitch>(view.get());
    auto align = makeInspector<QVInspectorEditPitchAlign>(view.get());
    auto formant = makeInspector<QVInspectorEditFormant>(view.get());
    auto amp = makeInspector<QVInspectorEditAmp>(view.get());
    auto handle = makeInspector<QVInspectorEditTimeHandle>(view.get());
    // A null text marks a field that shows a number instead of dashes when nothing is selected; it
    // is then compared with 0.
    const struct {
        QVInspector* inspector;
        const char* field;
        const char* text;
    } cases[] = {
        {pitch.get(), "centOffsetField", "---"},
        {align.get(), "pitchAlignField", "---"},
        {formant.get(), "formantOffsetField", "---"},
        {amp.get(), "ampOffsetField", "---"},
        {handle.get(), "speedAngleField", nullptr},
    };
    for (const auto& c : cases) {
        c.inspector->updateControls(true);
        KTTextField* field = fieldNamed(c.inspector, c.field);
        EXPECT_FALSE(field->isEnabled()) << c.field;
        if (c.text)
            EXPECT_EQ(shown(field), c.text) << c.field;
        else
            EXPECT_FLOAT_EQ(field->getFloatValue(), 0) << c.field;
    }
}

TEST_F(ToolInspectorTest, AnAmplitudeDragOfMinusOneShowsHalfTheLevel)
{
    view->selection = {addNote(6000), addNote(6100)};
    view->setTool(16);
    // The drag offset of -1 stands for a factor of 0.5. In decibels that is 20 * log10(0.5) =
    // -6.02, shown as -6.0. Reading the text back gives 10^(-6.0/20) = 0.501, hence the tolerance
    // of 0.005 instead of an exact comparison.
    view->setDrag(true, -1);
    auto amp = makeInspector<QVInspectorEditAmp>(view.get());
    amp->updateControls(true);
    KTTextField* field = fieldNamed(amp.get(), "ampOffsetField");
    // The field reads its value back through its text, to a tenth of a decibel.
    EXPECT_NEAR(field->getFloatValue(), 0.5f, 0.005f);
    EXPECT_NE(shown(field).find("-6.0"), std::string::npos) << shown(field);
    EXPECT_TRUE(field->isEnabled());
    // The action sends what the field holds, so the rounding through the text applies to the sent
    // value as well.
    sendFrom(amp.get(), "QVTakeAmpOffsetAction");
    ASSERT_EQ(view->sent.size(), 1u);
    EXPECT_NEAR(view->sent[0].second, 0.5f, 0.005f);
}

TEST_F(ToolInspectorTest, TheTypedValuesAreHeldWithinTheFormattersLimits)
{
    view->selection = {addNote(6000), addNote(6100)};
    view->setTool(6);
    auto pitch = makeInspector<QVInspectorEditPitch>(view.get());
    auto align = makeInspector<QVInspectorEditPitchAlign>(view.get());
    auto handle = makeInspector<QVInspectorEditTimeHandle>(view.get());
    auto quant = makeInspector<QVInspectorEditQuant>(view.get());
    const struct {
        QVInspector* inspector;
        const char* field;
        const char* typed;
        float held;
    } cases[] = {
        {pitch.get(), "centOffsetField", "9000", 6000},
        {pitch.get(), "centOffsetField", "-7000", -6000},
        {align.get(), "pitchAlignField", "2000", 10},
        {handle.get(), "speedAngleField", "-150", -1},
        {quant.get(), "quantizeAmountField", "140", 1},
        {quant.get(), "quantizeAmountField", "-5", 0},
    };
    for (const auto& c : cases) {
        KTTextField* field = fieldNamed(c.inspector, c.field);
        // The text is set as if typed, and the limit already applies when the number is read back;
        // neither an action nor updateControls is needed. "9000" cents comes back as 6000, while
        // values within the limits are not covered here.
        field->setTitle(KTString::createWithCString(c.typed));
        EXPECT_NEAR(field->getFloatValue(), c.held, 1e-4) << c.field << " " << c.typed;
    }
}

TEST_F(ToolInspectorTest, NarrowAreasDropTheSwitchThenTheFrequencyField)
{
    view->setTool(6);
    KTRef<KTView> root = KTRef<KTView>::adopt(KTNewObject<KTView>());
    root->setFrame(KTMakeRect(0, 0, 800, 100));
    // Room is given up in steps: 500 keeps everything, 300 loses the transition switch, 190 loses
    // the frequency field too. The cent field has to survive at each width.
    const struct {
        float width;
        bool hertz, transition;
    } cases[] = {{500, true, true}, {300, true, false}, {190, false, false}};
    for (const auto& c : cases) {
        // A new inspector for each width, so that what one area removed can't affect the next
        // case.
        auto pitch = makeInspector<QVInspectorEditPitch>(view.get());
        pitch->installInView(root.get(), KTMakeRect(0, 0, c.width, 20));
        // An outlet whose control was dropped reads as null, which is how the test sees that it is
        // gone.
        EXPECT_EQ(pitch->getValueForKey(KTSTR("hertzField")) != nullptr, c.hertz) << c.width;
        EXPECT_EQ(pitch->getValueForKey(KTSTR("wantsTransitionButton")) != nullptr, c.transition) << c.width;
        EXPECT_NE(pitch->getValueForKey(KTSTR("centOffsetField")), nullptr);
        // Updating has to cope with the dropped controls, so it also runs at the narrowest width.
        pitch->updateControls(true);
        pitch->removeFromView();
    }
}

TEST_F(ToolInspectorTest, TheReferenceTrackPopUpListsTheTracksAndSendsTheChoice)
{
    // Adds only the tracks that are still needed, since the document already starts with at least
    // one.
    while (arrangement->getTracks()->getCount() < 3)
        arrangement->addTrack();
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
        arrangement->getTrackAtIndex(i)->setTrackName(KTString::createWithCString(names[i]));
    // Item 0 means no reference track, so each track sits one item after its own index: track 1
    // must come up as selected item 2, and track 2, named "C", as item 3.
    arrangement->setQuantizeMasterTrack(arrangement->getTrackAtIndex(1));
    auto time = makeInspector<QVInspectorEditTime>(view.get());
    auto quant = makeInspector<QVInspectorEditQuant>(view.get());
    // The casts give both elements the same type, which the braced list needs for its element type
    // to be deduced.
    for (QVInspector* inspector : {static_cast<QVInspector*>(time.get()), static_cast<QVInspector*>(quant.get())}) {
        inspector->updateControls(true);
        auto* popUp = static_cast<KTPopUpButton*>(inspector->getValueForKey(KTSTR("quantizeMasterPopUp")));
        ASSERT_NE(popUp, nullptr);
        ASSERT_EQ(popUp->getItemCount(), arrangement->getTracks()->getCount() + 1);
        EXPECT_STREQ(popUp->getItemTitleAtIndex(0)->getCString(), "No Reference Track");
        EXPECT_STREQ(popUp->getItemTitleAtIndex(3)->getCString(), "C");
        EXPECT_EQ(popUp->getSelectedIndex(), 2);
        const _KTRect frame = popUp->getFrame();
        EXPECT_FLOAT_EQ(frame.x + frame.width, 499);
        // Picks the entry without a reference track. It is sent as 0.5, not as its plain index 0.
        popUp->setSelectedIndex(0);
        sendFrom(inspector, "QVTakeQuantizeSourceAction");
        // The record grows over both passes, so the last entry is the one this inspector has just
        // sent.
        EXPECT_EQ(view->sent.back().first, "QVTakeQuantizeSourceAction");
        EXPECT_FLOAT_EQ(view->sent.back().second, 0.5f);
    }
}

TEST_F(ToolInspectorTest, TheSelectInspectorOnlyDisplaysAndTheSeparationStripIsEmpty)
{
    view->selection = {addNote(6930)};
    auto select = makeInspector<QVInspectorEditSelect>(view.get());
    select->updateControls(true);
    EXPECT_EQ(select->getView()->getFrame().height, 34);
    EXPECT_FALSE(fieldNamed(select.get(), "noteNameField")->isEnabled());
    EXPECT_EQ(fieldNamed(select.get(), "noteNameField")->getIntValue(), 69);
    // The pitch inspector handles this name itself; the select inspector must pass it on
    // unchanged, so it lands in passed and not in sent.
    sendFrom(select.get(), "QVTakeNoteNameAction");
    EXPECT_TRUE(view->sent.empty());
    EXPECT_EQ(view->passed, std::vector<std::string>{"QVTakeNoteNameAction"});

    auto separation = makeInspector<QVInspectorEditSeparation>(view.get());
    // A view without children may return null for its list, which counts as empty here.
    EXPECT_EQ(separation->getView()->getSubviews() ? separation->getView()->getSubviews()->getCount() : 0, 0);
    sendFrom(separation.get(), "QVAnyAction");
    EXPECT_EQ(view->passed.back(), "QVAnyAction");
}

TEST_F(ToolInspectorTest, ActionsWithoutAMelodyViewAreIgnored)
{
    // A selected note in a view the loose inspector does not know.
    QVMelodyNote* note = addNote(6000);
    view->selection = {note};
    const float amplitude = note->amplitude();
    // Created by hand because makeInspector would call initForHrmvView; without that call the
    // inspector has no view to read a selection from or to send to.
    KTRef<QVInspectorEditAmp> loose = KTRef<QVInspectorEditAmp>::adopt(KTNewObject<QVInspectorEditAmp>());
    loose->makeView();
    KTTextField* field = fieldNamed(loose.get(), "ampOffsetField");
    ASSERT_NE(field, nullptr);
    // 0.25 is about -12.04 dB, kept in the field as -12.0, which reads back as 0.251. The same
    // value is expected after the action and the update below, so neither may reset the field.
    field->setFloatValue(0.25f);
    EXPECT_NO_THROW(sendFrom(loose.get(), "QVTakeAmpOffsetAction"));
    EXPECT_NO_THROW(loose->updateControls(true));
    EXPECT_TRUE(view->sent.empty()) << "no melody view receives the value";
    EXPECT_TRUE(view->passed.empty());
    EXPECT_FLOAT_EQ(note->amplitude(), amplitude);
    EXPECT_NEAR(field->getFloatValue(), 0.25f, 0.005f) << "the field keeps what was typed (to a tenth of a decibel)";
}

TEST(ToolInspectorTypeTest, TypesAndTheFactoriesFallback)
{
    ScopedPool pool;
    const struct {
        const char* name;
        int type;
    } cases[] = {{"QVInspector", 0}, {"QVInspectorEditSelect", 1}, {"QVInspectorEditPitch", 2}, {"QVInspectorEditPitchAlign", 3},
        {"QVInspectorEditPitchTrans", 4}, {"QVInspectorEditFormant", 5}, {"QVInspectorEditAmp", 6}, {"QVInspectorEditTime", 7},
        {"QVInspectorEditTimeHandle", 8}, {"QVInspectorEditQuant", 9}, {"QVInspectorEditSeparation", 10}, {"QVInspectorPlayAlgo", 23},
        {"QVInspectorMidiSend", 24}};
    for (const auto& c : cases) {
        // Finds the class by its name at run time, so this also checks that each inspector is
        // registered under exactly that name.
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(c.name));
        ASSERT_NE(description, nullptr) << c.name;
        KTObject* object = description->newObject();
        // An object from newObject still needs this second step before use, just as one made with
        // plain new does in make().
        object->_initNewObject();
        // The checked cast yields null for a class that isn't an inspector, and the assertion
        // below then ends the test before the pointer is used.
        KTRef<QVInspector> inspector = KTRef<QVInspector>::adopt(dynamic_cast<QVInspector*>(object));
        ASSERT_NE(inspector.get(), nullptr) << c.name;
        EXPECT_EQ(inspector->getInspectorType(), c.type) << c.name;
    }
    KTRef<QVEditorView> editor = KTRef<QVEditorView>::adopt(KTNewObject<QVEditorView>());
    // 11, 25 and -3 belong to none of the types listed above and must fall back to type 1, the
    // select inspector, instead of giving null. 1 itself is the regular case.
    for (int type : {1, 11, 25, -3}) {
        KTRef<QVInspector> made = KTRef<QVInspector>::adopt(editor->createInspectorForType(type));
        EXPECT_EQ(made->getInspectorType(), 1) << type;
    }
}

// The named-views switch on for one test, with the shipped definitions found.
class NamedViewsScope {
public:
    NamedViewsScope()
    {
        KTFilePath* resources = KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR);
        // The search path stays in place when the scope ends, so it is added only if it isn't
        // there yet.
        if (!KTUIDLoader::getSearchPaths()->containsObject(resources))
            KTUIDLoader::addSearchPath(resources);
        QVInspector::setLoadsNamedViews(true);
    }
    // The switch is static and would otherwise carry over into later tests. Resetting it in the
    // destructor also covers an assertion that leaves the test early.
    ~NamedViewsScope() { QVInspector::setLoadsNamedViews(false); }
};

TEST_F(ToolInspectorTest, WithNamedViewsThePitchAndSelectStripsComeFromTheirDefinitionsAndShowTheSameValues)
{
    view->selection = {addNote(6930)};
    view->setTool(6);
    struct Case {
        bool named;
        float pitchWidth, selectWidth, selectHeight;
    };
    // The same checks run on both kinds of strip; only the sizes differ. The strips built in code
    // are 500 wide, those from the definitions have their own smaller sizes.
    for (const Case& c : {Case{false, 500, 500, 34}, Case{true, 302, 108, 18}}) {
        SCOPED_TRACE(c.named ? "named views" : "built in code");
        // Stays empty in the first pass. In the second it must be filled before makeInspector
        // builds the strips, and it switches named views off again at the end of the pass.
        std::optional<NamedViewsScope> named;
        if (c.named)
            named.emplace();
        auto pitch = makeInspector<QVInspectorEditPitch>(view.get());
        EXPECT_FLOAT_EQ(pitch->getView()->getFrame().width, c.pitchWidth);
        pitch->updateControls(true);
        KTTextField* name = fieldNamed(pitch.get(), "noteNameField");
        KTTextField* cents = fieldNamed(pitch.get(), "centOffsetField");
        KTTextField* hertz = fieldNamed(pitch.get(), "hertzField");
        ASSERT_TRUE(name && cents && hertz);
        ASSERT_NE(pitch->getValueForKey(KTSTR("wantsTransitionButton")), nullptr);
        EXPECT_EQ(name->getIntValue(), 69);
        EXPECT_EQ(shown(cents).rfind("+30", 0), 0u) << shown(cents);
        EXPECT_EQ(shown(hertz).rfind("448", 0), 0u) << shown(hertz);
        EXPECT_TRUE(name->isEnabled());
        EXPECT_TRUE(cents->isEnabled());
        EXPECT_FALSE(hertz->isEnabled());
        EXPECT_STREQ(cents->getToolTip()->getCString(), "Selected Note Offset (cent)");
        cents->setTitle(KTSTR("-20"));
        sendFrom(pitch.get(), "QVTakeCentOffsetAction");
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // sent.
        ASSERT_FALSE(view->sent.empty());
        EXPECT_EQ(view->sent.back().first, "QVTakeCentOffsetAction");
        EXPECT_FLOAT_EQ(view->sent.back().second, -20);

        auto select = makeInspector<QVInspectorEditSelect>(view.get());
        EXPECT_FLOAT_EQ(select->getView()->getFrame().width, c.selectWidth);
        EXPECT_FLOAT_EQ(select->getView()->getFrame().height, c.selectHeight);
        select->updateControls(true);
        ASSERT_NE(fieldNamed(select.get(), "noteNameField"), nullptr);
        EXPECT_EQ(fieldNamed(select.get(), "noteNameField")->getIntValue(), 69);
        EXPECT_FALSE(fieldNamed(select.get(), "noteNameField")->isEnabled());
        EXPECT_EQ(shown(fieldNamed(select.get(), "hertzField")).rfind("448", 0), 0u);
    }
}

} // namespace
} // namespace hrmvtest
