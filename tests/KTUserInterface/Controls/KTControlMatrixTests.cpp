// Control matrices: cells copied from the prototype, kept and re-tagged as the
// grid changes, laid out edge to edge; clicks turned into the matrix's value
// and action in each mode; the undoable size edit.
#include "KTButtonTestSupport.h"

#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <gtest/gtest.h>

namespace {

// The cell's action as it reached the responder: name, sender and its tag.
struct CellAction {
    std::string name;
    // Kept without a reference and used for comparing pointers, so it must not be followed once
    // the control may be gone.
    KTControl* sender;
    int senderTag;
};

class CellActionRecorder : public KTResponder {
    KT_DECLARE_CLASS(CellActionRecorder)
public:
    // Copies name, sender and tag at once, so nothing here depends on the action living on after
    // the call. The action isn't passed on to the base class.
    void handleAction(KTAction* action) override
    {
        received.push_back({testUtf8(action->getName()), action->getSendingControl(), action->getSenderTag()});
    }
    std::vector<CellAction> received;
};

KT_IMPLEMENT_CLASS(CellActionRecorder, KTResponder)

class ControlMatrixTest : public ControlTest {
protected:
    // The matrix isn't put into the window here; tests that click add it themselves. The base
    // fixture's recorder keeps names alone, hence a recorder of its own that also notes sender and
    // tag.
    void SetUp() override
    {
        ControlTest::SetUp();
        matrix->setActionName(testString("pickChannel"));
        matrix->setResponder(cellRecorder.get());
    }
    void TearDown() override
    {
        // Has to come before the base class takes down the window. Where a test replaces the
        // matrix, it makes this call itself on the one it drops.
        matrix->responderHierarchyWillBeReleased();
        ControlTest::TearDown();
    }
    // Cells are the matrix's subviews in row order: in a grid of two columns, index 1 is the right
    // neighbour and index 2 starts the second row.
    KTControl* cell(int index) { return static_cast<KTControl*>(matrix->getSubviews()->getObjectAtIndex(index)); }
    std::vector<int> tags()
    {
        std::vector<int> found;
        for (int i = 0; i < matrix->getSubviews()->getCount(); ++i)
            found.push_back(cell(i)->getTag());
        return found;
    }
    std::vector<int> values()
    {
        std::vector<int> found;
        for (int i = 0; i < matrix->getSubviews()->getCount(); ++i)
            found.push_back(cell(i)->getIntValue());
        return found;
    }
    // A matrix of the prototype's copies, columns by rows, in the mode.
    void build(KTControl* prototype, int columns, int rows, int mode)
    {
        matrix->setPrototype(prototype);
        matrix->takeAttributesFromPrototype();
        matrix->setMatrixMode(mode);
        matrix->setMatrixSize(KTMakeSize(float(columns), float(rows)));
    }
    template <class T>
    KTRef<T> make()
    {
        return KTRef<T>::adopt(KTNewObject<T>());
    }

    KTRef<KTControlMatrix> matrix = KTRef<KTControlMatrix>::adopt(KTNewObject<KTControlMatrix>());
    KTRef<CellActionRecorder> cellRecorder = KTRef<CellActionRecorder>::adopt(KTNewObject<CellActionRecorder>());
};

TEST_F(ControlMatrixTest, ANewMatrixHoldsOneTextFieldCellFillingIt)
{
    EXPECT_EQ(matrix->getMatrixMode(), 0);
    EXPECT_EQ(matrix->getIntValue(), 0);
    ASSERT_EQ(matrix->getSubviews()->getCount(), 1);
    EXPECT_NE(KTCast<KTTextField>(cell(0)), nullptr);
    // The matrix shows a copy even for its single cell; the prototype itself is not a subview.
    EXPECT_NE(cell(0), matrix->getPrototype());
    EXPECT_EQ(cell(0)->getTag(), 0);
    const _KTRect frame = cell(0)->getFrame();
    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y, 0);
    EXPECT_EQ(frame.width, 100);
    EXPECT_EQ(frame.height, 100);
    // Cells report to the matrix, under an action name of its own. That is how a click can become
    // a value before the matrix's responder hears of it.
    EXPECT_EQ(cell(0)->getResponder(), matrix.get());
    EXPECT_EQ(testUtf8(cell(0)->getActionName()), "KTControlMatrixAction");
}

TEST_F(ControlMatrixTest, CellsAreIndependentCopiesOfThePrototype)
{
    auto prototype = make<KTButton>();
    prototype->setTitle(testString("Ch"));
    prototype->setBorderStyle(3);
    // The copies must not keep this name, or their clicks would not arrive as the matrix's cell
    // action.
    prototype->setActionName(testString("ignored"));
    build(prototype.get(), 2, 1, 1);
    ASSERT_EQ(matrix->getSubviews()->getCount(), 2);
    EXPECT_NE(cell(0), cell(1));
    for (int i = 0; i < 2; ++i) {
        KTButton* button = KTCast<KTButton>(cell(i));
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button, prototype.get());
        EXPECT_EQ(testUtf8(button->getTitle()), "Ch");
        EXPECT_EQ(button->getBorderStyle(), 3);
        EXPECT_EQ(testUtf8(button->getActionName()), "KTControlMatrixAction");
    }
    cell(0)->setTitle(testString("Left"));
    prototype->setTitle(testString("Changed"));
    EXPECT_EQ(testUtf8(cell(1)->getTitle()), "Ch");
    EXPECT_EQ(testUtf8(prototype->getTitle()), "Changed");
    // The connection to the matrix is made on the copies and leaves the prototype as it was.
    EXPECT_EQ(prototype->getResponder(), nullptr);
}

TEST_F(ControlMatrixTest, GrowingAndShrinkingKeepsTheExistingCells)
{
    // The prototype's temporary reference ends with this statement, yet the matrix makes more
    // copies below, so it has to hold the prototype itself.
    build(make<KTRadioButton>().get(), 1, 3, 1);
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2}));
    // Retained so that the comparisons mean something: a freed cell's address could be given to a
    // new one, and the pointers would match by chance.
    KTRef<KTView> first = KTRef<KTView>::retain(cell(0));
    KTRef<KTView> third = KTRef<KTView>::retain(cell(2));
    matrix->setMatrixSize(KTMakeSize(1, 5));
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(cell(0), first.get());
    EXPECT_EQ(cell(2), third.get());
    // Shrinking takes cells from the end, so the first three stay the same objects with their
    // tags.
    matrix->setMatrixSize(KTMakeSize(1, 3));
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(cell(2), third.get());
    matrix->setMatrixSize(KTMakeSize(-2, 3));
    EXPECT_EQ(matrix->getSubviews()->getCount(), 0) << "a negative size is an empty grid";
}

TEST_F(ControlMatrixTest, FlagModeRetagsOnlyTheCellsWhoseTagsAreNotWanted)
{
    build(make<KTSwitchButton>().get(), 4, 1, 1);
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2, 3}));
    // Four cells want the tags 1, 2, 4, 8. The cells tagged 1 and 2 keep theirs, and those tagged
    // 0 and 3 get the free ones in order, 4 and 8. Going back, 0 to 3 are wanted, so 4 becomes 0
    // and 8 becomes 3.
    matrix->setMatrixMode(2);
    EXPECT_EQ(tags(), (std::vector<int>{4, 1, 2, 8}));
    matrix->setMatrixMode(1);
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ControlMatrixTest, TheValueTurnsCellsOnByMode)
{
    // In mode 1 the cell whose tag equals the value is on; 7 matches none, yet it is stored. In
    // mode 2 a cell is on if its tag's bit is in the value: 5 is 1 + 4, 10 is 2 + 8. Modes 0 and 5
    // store nothing and read 0.
    struct Case {
        int mode;
        int value;
        std::vector<int> cells;
        int stored;
    };
    const Case cases[] = {
        {1, 2, {0, 0, 1, 0}, 2},
        {1, 7, {0, 0, 0, 0}, 7},
        {2, 5, {1, 0, 1, 0}, 5},  // tags 1, 2, 4, 8
        {2, 10, {0, 1, 0, 1}, 10},
        {0, 2, {0, 0, 0, 0}, 0},  // forwarding: nothing
        {5, 2, {0, 0, 0, 0}, 0},  // no such mode: nothing
    };
    for (const Case& c : cases) {
        matrix->responderHierarchyWillBeReleased();
        // A fresh matrix for each case, so that no value or tags are left from the one before. It
        // lacks the action name and responder from SetUp, which setting values doesn't need.
        matrix = KTRef<KTControlMatrix>::adopt(KTNewObject<KTControlMatrix>());
        build(make<KTSwitchButton>().get(), 4, 1, c.mode);
        matrix->setIntValue(c.value);
        EXPECT_EQ(values(), c.cells) << "mode " << c.mode << " value " << c.value;
        EXPECT_EQ(matrix->getIntValue(), c.stored) << "mode " << c.mode;
    }
}

TEST_F(ControlMatrixTest, ObjectValuesAreNumbersOnly)
{
    build(make<KTRadioButton>().get(), 3, 1, 1);
    matrix->setObjectValue(KTNumber::createWithIntValue(1));
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 0}));
    // Neither a string, even one that reads as a number, nor null changes the value: it stays at
    // the 1 set before.
    matrix->setObjectValue(testString("2"));
    matrix->setObjectValue(nullptr);
    EXPECT_EQ(matrix->getIntValue(), 1);
    auto* value = KTCast<KTNumber>(matrix->getObjectValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getIntValue(), 1);
}

TEST_F(ControlMatrixTest, ARadioClickMakesTheCellsTagTheValueAndSendsOnce)
{
    build(make<KTRadioButton>().get(), 1, 3, 1);
    add(matrix.get(), KTMakeRect(10, 10, 100, 62));
    // Setting the value in code sends no action, as the single one received after the click shows.
    matrix->setIntValue(0);
    clickInside(cell(2));
    EXPECT_EQ(matrix->getIntValue(), 2);
    EXPECT_EQ(values(), (std::vector<int>{0, 0, 1}));
    ASSERT_EQ(cellRecorder->received.size(), 1u);
    EXPECT_EQ(cellRecorder->received[0].name, "pickChannel");
    // In this mode the matrix itself is the sender, so the receiver asks it for the value and
    // needs no knowledge of the cell.
    EXPECT_EQ(cellRecorder->received[0].sender, matrix.get());
}

TEST_F(ControlMatrixTest, AFlagClickAddsOrTakesTheCellsBit)
{
    build(make<KTSwitchButton>().get(), 4, 1, 2);
    add(matrix.get(), KTMakeRect(0, 0, 200, 20));
    // 3 is 1 + 2, so the first two cells start on. The click on tag 4 gives 7, and the one on tag
    // 1 leaves 6, which is 2 + 4.
    matrix->setIntValue(3);
    clickInside(cell(2)); // tagged 4, off: turned on
    EXPECT_EQ(matrix->getIntValue(), 7);
    EXPECT_EQ(cellRecorder->received.size(), 1u);
    clickInside(cell(0)); // tagged 1, on: turned off
    EXPECT_EQ(matrix->getIntValue(), 6);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(cellRecorder->received.size(), 2u);
}

TEST_F(ControlMatrixTest, ForwardingPassesTheCellsActionUnderTheMatrixsName)
{
    build(make<KTButton>().get(), 3, 1, 0);
    add(matrix.get(), KTMakeRect(0, 0, 150, 20));
    clickInside(cell(1));
    ASSERT_EQ(cellRecorder->received.size(), 1u);
    EXPECT_EQ(cellRecorder->received[0].name, "pickChannel");
    // Here the cell stays the sender and the name alone is changed, so the receiver can tell the
    // cells apart by their tags.
    EXPECT_EQ(cellRecorder->received[0].sender, cell(1));
    EXPECT_EQ(cellRecorder->received[0].senderTag, 1);
    EXPECT_EQ(matrix->getIntValue(), 0);

    matrix->setActionName(nullptr);
    clickInside(cell(1));
    EXPECT_EQ(cellRecorder->received.size(), 1u) << "without a name nothing goes on";
}

TEST_F(ControlMatrixTest, CellsShareTheBoundsInWholePoints)
{
    // The spacing is taken off first and the rest divided, with fractions dropped. For a width of
    // 100, three columns and spacing 1, 98 / 3 gives 32; the columns start at 0, 33 and 66, and
    // the last ends at 98, leaving two points over.
    struct Case {
        _KTSize frame;
        _KTSize grid;
        _KTSize spacing;
        std::vector<_KTRect> cells;
    };
    const Case cases[] = {
        {{100, 20}, {3, 1}, {1, 1}, {{0, 0, 32, 20}, {33, 0, 32, 20}, {66, 0, 32, 20}}},
        {{50, 62}, {1, 3}, {1, 1}, {{0, 0, 50, 20}, {0, 21, 50, 20}, {0, 42, 50, 20}}},
        {{41, 41}, {2, 2}, {5, 5}, {{0, 0, 18, 18}, {23, 0, 18, 18}, {0, 23, 18, 18}, {23, 23, 18, 18}}},
    };
    for (const Case& c : cases) {
        matrix->setFrame(KTMakeRect(0, 0, c.frame.width, c.frame.height));
        matrix->setIntercellSpacing(c.spacing);
        build(make<KTButton>().get(), int(c.grid.width), int(c.grid.height), 1);
        // Must be fatal, because the loop below reads a cell for each expected frame.
        ASSERT_EQ(matrix->getSubviews()->getCount(), int(c.cells.size()));
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const _KTRect f = cell(int(i))->getFrame();
            EXPECT_EQ(f.x, c.cells[i].x) << i;
            EXPECT_EQ(f.y, c.cells[i].y) << i;
            EXPECT_EQ(f.width, c.cells[i].width) << i;
            EXPECT_EQ(f.height, c.cells[i].height) << i;
        }
    }
    // A size change lays the cells out again.
    matrix->setFrame(KTMakeRect(0, 0, 83, 83));
    // The grid is still the last case's two by two with spacing 5: (83 - 5) / 2 is 39, so the
    // second column starts at 39 + 5 = 44.
    EXPECT_EQ(cell(3)->getFrame().x, 44);
}

TEST_F(ControlMatrixTest, EditingTheSizeKeepsTheCellsSizeAndIsRecorded)
{
    build(make<KTRadioButton>().get(), 1, 3, 1);
    matrix->setFrame(KTMakeRect(0, 0, 80, 62));
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTUndoManager> manager = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    context->setUndoManager(manager.get());
    // Added after the grid is built, so the building doesn't count as a change and the context
    // starts with none.
    context->addObject(matrix.get());
    EXPECT_FALSE(context->hasChanges());
    KTMethodInvocation* edit = KTMethodInvocation::createWithParameters(matrix.get(), "_editMatrixSize", "v@",
        KTValue::createWithSize(KTMakeSize(1, 4)));
    edit->invoke();
    // The cells stay 20 high, as (62 - 2) / 3 gives, and the frame grows: 4 * 20 + 3 * 1 = 83. The
    // fourth cell starts at 3 * 21 = 63. The plain setMatrixSize has no such aim; there the cells
    // share the frame as it is.
    EXPECT_EQ(matrix->getFrame().height, 83);
    EXPECT_EQ(matrix->getSubviews()->getCount(), 4);
    EXPECT_EQ(cell(3)->getFrame().y, 63);
    EXPECT_EQ(cell(3)->getFrame().height, 20);
    EXPECT_TRUE(context->hasChanges());
    context->responderHierarchyWillBeReleased();
}

TEST_F(ControlMatrixTest, TakingAttributesAgainKeepsTheCellsValues)
{
    build(make<KTSwitchButton>().get(), 3, 1, 2);
    matrix->setIntValue(5);
    auto radio = make<KTRadioButton>();
    matrix->setPrototype(radio.get());
    EXPECT_EQ(KTCast<KTRadioButton>(cell(0)), nullptr) << "existing cells stay";
    KTMethodInvocation::createWithParameters(matrix.get(), "takeAttributesFromPrototype", "v")->invoke();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(KTCast<KTRadioButton>(cell(i)), nullptr) << i;
    // The cells are now new objects of another class, and the value 5 = 1 + 4 shows on them again.
    // Two radio buttons may be on together, because the mode decides this and not the kind of
    // cell.
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 1}));
}

TEST_F(ControlMatrixTest, EnablingReachesEveryCell)
{
    build(make<KTButton>().get(), 2, 2, 1);
    matrix->setEnabled(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(cell(i)->isEnabled()) << i;
}

TEST_F(ControlMatrixTest, APrototypeIsRequired)
{
    EXPECT_EQ(failedAssertion([&] { matrix->setPrototype(nullptr); }), "value");
    // Interface definitions write the member by key.
    matrix->setValueForKey(nullptr, testString("prototype"));
    // Writing by key gets past the setter's assertion and leaves the member null, so createCell
    // has to check it again before copying.
    EXPECT_EQ(failedAssertion([&] { matrix->createCell(); }), "_prototype");
}

} // namespace
