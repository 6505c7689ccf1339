// The quantise and scale-snap buttons: which menu item is checked and which
// face is shown for the view's grid and display, what choosing an item does,
// and the snap choices.
#include "EditorWindowTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

namespace editorwindowtest {
namespace {

// Gives each test a quantise button that the controller's logic has already made; no scale-snap
// button is made, which one test below relies on.
class QuantizeButtonTest : public ControllerTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since it provides the controller and scroll view used on the
        // next line.
        ControllerTest::SetUp();
        logic()->createQuantizeButton(scrollView, quantizeMenu());
    }
    QVHrmvViewControllerLogic* logic() { return controller->getLogic(); }
    KTPullDownButton* button() { return logic()->getQuantizeButton(); }
    // Collects the tags of all checked items, so comparing with a list of one tag also proves that
    // nothing else is checked.
    std::vector<int> checkedTags()
    {
        std::vector<int> tags;
        KTMenu* menu = button()->getMenu();
        for (int i = 0; i < menu->getItemCount(); ++i)
            if (menu->getItemAtIndex(i)->isChecked())
                tags.push_back(menu->getItemAtIndex(i)->getTag());
        return tags;
    }
    // Sets the three view values first and refreshes last, so the button is updated from the
    // complete new state.
    void show(int mode, int quanta, bool beatSnap)
    {
        view->setTimeDisplayModeValue(mode);
        view->setQuantizeQuanta(quanta);
        view->setBeatSnapValue(beatSnap);
        logic()->updateQuantizeButton(view, document);
    }
};

TEST_F(QuantizeButtonTest, TheMenuChecksTheGridOrDisplayAndTheFaceFollowsIt)
{
    // In mode 0 the quanta choose both the item and the face, and beat snap decides whether the
    // face is pressed. Modes 1 and 2 ignore both: 768 with beat snap on still checks item 10 and
    // shows the unpressed face -3.
    struct Case {
        int mode, quanta;
        bool beatSnap;
        int tag, face;
        bool pressed;
    } cases[] = {
        {0, 768, true, 6, 768, true},
        {0, 768, false, 6, 768, false},
        {0, -1, true, 1, -1, true},
        {0, 256, true, 9, 256, true},
        {0, 0, true, 2, 0, true},
        {1, 768, true, 10, -3, false},
        {2, 512, true, 11, -2, false},
    };
    for (const Case& c : cases) {
        show(c.mode, c.quanta, c.beatSnap);
        EXPECT_EQ(checkedTags(), std::vector<int>{c.tag}) << c.mode << " " << c.quanta;
        // Compares image pointers, which works because the logic returns the same cached image for
        // the same face and state.
        EXPECT_EQ(button()->getImage(), logic()->getQuantizePopUpImageForQuanta(c.face, c.pressed)) << c.mode << " " << c.quanta;
    }
}

TEST_F(QuantizeButtonTest, FacesAreCachedPerStateSizeAndAppearance)
{
    KTImage* pressed = logic()->getQuantizePopUpImageForQuanta(768, true);
    KTImage* unpressed = logic()->getQuantizePopUpImageForQuanta(768, false);
    EXPECT_NE(pressed, unpressed);
    EXPECT_EQ(pressed, logic()->getQuantizePopUpImageForQuanta(768, true));
    EXPECT_EQ(pressed->getSize().width, button()->getBounds().width);
    // A button of another thickness gets a face of its own size.
    const _KTRect frame = button()->getFrame();
    // Seven pixels more in height are enough to make the cached face unfit, so the same request
    // now returns another image.
    button()->setFrame(KTMakeRect(frame.x, frame.y, frame.width, frame.height + 7));
    KTImage* taller = logic()->getQuantizePopUpImageForQuanta(768, true);
    EXPECT_NE(taller, pressed);
    EXPECT_EQ(taller->getSize().height, frame.height + 7);
}

TEST_F(QuantizeButtonTest, AutostretchIsCheckedByTheDocumentsNoteAdaption)
{
    KTMenuItem* autostretch = button()->getMenu()->getItemWithActionName(KTSTR("QVToggleIsNoteAdaptionToTempoActiveAction"));
    document->setNoteAdaptionToTempoActive(true);
    show(0, 768, true);
    EXPECT_TRUE(autostretch->isChecked());
    document->setNoteAdaptionToTempoActive(false);
    // Only the document's flag has changed since the last refresh, so the check can have been
    // cleared by nothing else.
    logic()->updateQuantizeButton(view, document);
    EXPECT_FALSE(autostretch->isChecked());
}

// A grid choice is passed to the view as its tag + 0.5, so item 5 arrives as 5.5. Item 10 only
// changes the display: the number of recorded actions stays at one and the quanta stay at 768.
TEST_F(QuantizeButtonTest, ChoosingAGridReturnsToBarsAndSecondsKeepTheGrid)
{
    view->setTimeDisplayModeValue(2);
    view->setQuantizeQuanta(768);
    sendFromMenu("QVTakeQuantizeSizeAction", 5, controller);
    EXPECT_EQ(view->getTimeDisplayMode(), 0);
    ASSERT_EQ(view->inspectorActions.size(), 1u);
    EXPECT_EQ(view->inspectorActions[0].first, "QVTakeQuantizeSizeAction");
    EXPECT_FLOAT_EQ(view->inspectorActions[0].second, 5.5f);

    sendFromMenu("QVTakeQuantizeSizeAction", 10, controller);
    EXPECT_EQ(view->getTimeDisplayMode(), 1);
    EXPECT_EQ(view->inspectorActions.size(), 1u);
    EXPECT_EQ(view->getQuantizeQuanta(), 768);
}

// SetUp has already made the button, so this call is the second one and breaks the rule of one
// button for each logic object.
TEST_F(QuantizeButtonTest, ASecondButtonIsAnAssertionFailure)
{
    KTException* raised = KTCatchException([&] { logic()->createQuantizeButton(scrollView, quantizeMenu()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException");
    // Looks for the failed condition anywhere in the reason, so other text around it does not
    // matter.
    EXPECT_NE(std::string(raised->getReason()->getCString()).find("_quantizePullDownButton == 0 && _controller != 0"), std::string::npos);
}

TEST_F(QuantizeButtonTest, WithoutAScaleSnapButtonTheSnapActionsAreHandledAndChangeNothing)
{
    const int before = view->getNoteSnapMode();
    for (const char* name : {"QVToggleScaleSnapAction", "QVTakeSnapModeAction"}) {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        // True means the action was recognised, even though there is no button to act on; an
        // unknown name returns false, so a caller can tell the two apart.
        EXPECT_TRUE(logic()->handleAction(action, view)) << name;
    }
    EXPECT_EQ(view->getNoteSnapMode(), before);
    EXPECT_FALSE(logic()->handleAction(KTAction::createWithName(KTSTR("QVSomethingElseAction")), view));
}

TEST(ScaleSnapTest, TheSnapChoicesSetModeAndTitleAndOthersChangeNothing)
{
    ScopedPool pool;
    TemporaryPreferences preferences;
    // A plain responder is enough as the controller here, so no window is needed.
    KTRef<KTResponder> owner = KTRef<KTResponder>::adopt(KTNewObject<KTResponder>());
    KTRef<QVHrmvViewControllerLogic> logic = KTRef<QVHrmvViewControllerLogic>::retain(QVHrmvViewControllerLogic::createWithController(owner.get()));
    KTRef<QVEditorView> editor = KTRef<QVEditorView>::adopt(KTNewObject<QVEditorView>());
    // The button is also made without a scroll view, and its first title comes from the
    // preferences.
    logic->createScaleSnapButton(nullptr, editor.get());
    KTPullDownButton* button = logic->getScaleSnapButton();
    EXPECT_STREQ(button->getTitle()->getCString(), "Note");
    ASSERT_EQ(button->getMenu()->getItemCount(), 3);
    // Choice and snap mode are different numbers: choices 0, 1 and 2 stand for modes 0, 3 and 4.
    // The last row leaves "Note" and mode 3 for the checks after the loop.
    const struct {
        int choice, mode;
        const char* title;
    } cases[] = {{2, 4, "Scale"}, {0, 0, "None"}, {1, 3, "Note"}};
    for (const auto& c : cases) {
        logic->setScaleSnapModeForEditorView(c.choice, editor.get());
        EXPECT_EQ(editor->getCurrentNoteSnapMode(), c.mode);
        EXPECT_STREQ(button->getTitle()->getCString(), c.title);
        // The way back from mode to choice has to agree with the way there, for example 2 to 4 and
        // 4 to 2.
        EXPECT_EQ(QVHrmvViewControllerLogic::getScaleSnapModeForEditorView(editor.get()), c.choice);
    }
    // Choices run from 0 to 2, so 7 is ignored and both mode and title keep their last values.
    logic->setScaleSnapModeForEditorView(7, editor.get());
    EXPECT_EQ(editor->getCurrentNoteSnapMode(), 3);
    EXPECT_STREQ(button->getTitle()->getCString(), "Note");
    // The refresh follows the view's default scale snap, never the title.
    logic->updateScaleSnapButton(editor.get());
    EXPECT_EQ(button->getIntValue(), 0);
    EXPECT_STREQ(button->getTitle()->getCString(), "Note");

    preferences.get()->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("NewArrangementPitchSnapActive"));
    // A second logic object gets a new button for the same editor. Its title is "None" although
    // "Note" was chosen last, so the preference decides the title when a button is made.
    KTRef<QVHrmvViewControllerLogic> second = KTRef<QVHrmvViewControllerLogic>::retain(QVHrmvViewControllerLogic::createWithController(owner.get()));
    second->createScaleSnapButton(nullptr, editor.get());
    EXPECT_STREQ(second->getScaleSnapButton()->getTitle()->getCString(), "None");
}

} // namespace
} // namespace editorwindowtest
