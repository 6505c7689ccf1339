// The control association: what a bound control shows and whether it is
// enabled for each selection, ranges, and a user action written back before
// the selector is performed.
#include "Bindings/KTBindingsTestSupport.h"

#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTSlider.h"

#include <gtest/gtest.h>

namespace {

// Counts the object values it is given.
class TestCountingControl : public KTControl {
    KT_DECLARE_CLASS(TestCountingControl)
public:
    // Counts a call even when it passes the value already held, so a test can tell a refresh that
    // was skipped from one that set the same value twice.
    void setObjectValue(KTObject* value) override
    {
        ++objectValueCount;
        KTControl::setObjectValue(value);
    }
    int objectValueCount = 0;
};

} // namespace

KT_IMPLEMENT_CLASS(TestCountingControl, KTControl)

namespace {

// Three items in one group and one association whose object is the counting control. Tests bind
// the aspects they need, establish, then change the selection, the model or the control. Members
// are built in the order written and destroyed in reverse, so the pool and the loop scope are
// there before the first toolkit object and outlast the references below them.
class ControlAssocTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<TestGroupDelegate> delegate = KTRef<TestGroupDelegate>::adopt(KTNewObject<TestGroupDelegate>());
    KTRef<TestCountingControl> control = KTRef<TestCountingControl>::adopt(KTNewObject<TestCountingControl>());
    KTRef<KTControlAssoc> association = KTRef<KTControlAssoc>::adopt(KTNewObject<KTControlAssoc>());
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    TestItem* c = TestItem::create("c");

    // Nothing is selected here, yet the tests treat a as the selected object: the group
    // autoselects its first object when it is given a list.
    void SetUp() override
    {
        group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        group->setObjects(KTList::createWithObjects(a, b, c, nullptr));
        association->setObject(control.get());
    }
    // Also runs after tests that never established the connection or have broken it already, so
    // both association calls have to work in that state too.
    void TearDown() override
    {
        association->breakConnection();
        association->unbind();
        group->responderHierarchyWillBeReleased();
    }
    // A null key binds the aspect to the group without a property, as the tests for "action" do:
    // the selector then goes to the selected object itself.
    void bind(const char* aspect, const char* key)
    {
        association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), key ? KTString::createWithCString(key) : nullptr,
            group.get());
    }
    // The refresh brings the control in step with the current selection, so later expectations
    // measure just what the test itself changes.
    void establish()
    {
        association->establishConnection();
        group->updateAssociations();
    }
    // A control without a title gives "", so tests can't tell a null title from an empty one.
    std::string shown()
    {
        KTString* title = control->getTitle();
        return title ? title->getCString() : "";
    }
};

} // namespace

TEST_F(ControlAssocTest, TheKindDescribesItself)
{
    EXPECT_STREQ(association->getName()->getCString(), "Control");
    KTList* aspects = association->getAspects();
    // An assertion rather than an expectation, because the loop below reads six positions.
    ASSERT_EQ(aspects->getCount(), 6);
    const char* expected[] = {"value", "enabled", "editable", "action", "minValue", "maxValue"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(static_cast<KTString*>(aspects->getObjectAtIndex(i))->isEqualToCString(expected[i]));
        // Signatures run parallel to the aspects: position i of one list belongs to position i of
        // the other, so a new aspect needs an entry in both.
        EXPECT_TRUE(static_cast<KTString*>(association->getAspectSignatures()->getObjectAtIndex(i))->isEqualToCString("A"));
    }
    EXPECT_TRUE(association->isValidForObject(control.get()));
    EXPECT_FALSE(association->isValidForObject(a));
    EXPECT_FALSE(association->isValidForObject(nullptr));
    EXPECT_TRUE(association->isMultipleSelectionSupported());

    KTList* prototypes = KTAssociation::getPrototypes();
    ASSERT_GE(prototypes->getCount(), 1);
    EXPECT_TRUE(prototypes->getObjectAtIndex(0)->isMemberOfClassWithName(KTSTR("KTControlAssoc")));
}

TEST_F(ControlAssocTest, EstablishingMakesTheAssociationTheControlsResponder)
{
    bind("enabled", "enabled");
    association->establishConnection();
    EXPECT_EQ(control->getResponder(), nullptr) << "neither value nor action bound";
    // The connection is broken before another aspect is bound, so the next establishing decides
    // anew. "enabled" stays bound beside "value".
    association->breakConnection();

    bind("value", "title");
    association->establishConnection();
    EXPECT_EQ(control->getResponder(), association.get());
    EXPECT_STREQ(control->getActionName()->getCString(), "KTControlAssocAction");
    association->breakConnection();
    EXPECT_EQ(control->getResponder(), nullptr);
    EXPECT_EQ(control->getActionName(), nullptr);
}

TEST_F(ControlAssocTest, WhatTheControlShowsForEachSelection)
{
    bind("value", "title");
    establish();
    // The cases build on each other: a secondTitle renames b for good. The third case gives b the
    // title "a", so two different objects agree and their common title is shown.
    struct Case {
        const char* name;
        std::vector<TestItem*> selection;
        const char* secondTitle;
        const char* shown;
        bool enabled;
    } cases[] = {
        {"one object", {a}, nullptr, "a", true},
        {"two that differ", {a, b}, nullptr, "<multiple selection>", true},
        {"two that agree", {a, b}, "a", "a", true},
        {"none", {}, nullptr, "", false},
    };
    for (const Case& each : cases) {
        if (each.secondTitle)
            b->setValueForKey(KTString::createWithCString(each.secondTitle), KTSTR("title"));
        // The null is the end mark of the argument list, so this creates an empty list to fill.
        KTList* selection = KTList::createWithObjects(nullptr);
        for (TestItem* item : each.selection)
            selection->addObject(item);
        group->setSelectedObjects(selection);
        // Needed for the third case: the selection is {a, b} as before and b was renamed behind
        // the group's back, so setting the selection alone would show nothing new.
        group->updateAssociations();
        EXPECT_EQ(shown(), each.shown) << each.name;
        EXPECT_EQ(control->isEnabled(), each.enabled) << each.name;
    }

    association->setMultipleSelectionSupported(false);
    // The titles "a" and "c" differ, but instead of the marker for several values the control is
    // treated as if nothing were selected. The selection change refreshes by itself here.
    group->setSelectedObjects(KTList::createWithObjects(a, c, nullptr));
    EXPECT_EQ(shown(), "") << "several while multiple selection is off";
    EXPECT_FALSE(control->isEnabled());
}

TEST_F(ControlAssocTest, AnEqualValueIsNotSetAgain)
{
    bind("value", "title");
    establish();
    // Taken after establishing, which has already set the value; the test compares with this count
    // rather than with 0.
    const int before = control->objectValueCount;
    group->updateAssociations();
    EXPECT_EQ(control->objectValueCount, before);
    group->takeValueForKeyAtSelectedIndex(KTSTR("z"), KTSTR("title"));
    // One write through the group leads to one set of the control, not one for the write and
    // another for the refresh.
    EXPECT_EQ(control->objectValueCount, before + 1);
    EXPECT_EQ(shown(), "z");
}

TEST_F(ControlAssocTest, TheEnabledAspectFollowsTheBooleanRule)
{
    bind("enabled", "enabled");
    establish();
    // Numbers count by their value, other objects by being there at all: the string "no" enables,
    // 0 and nil disable.
    struct Case {
        const char* name;
        KTObject* value;
        bool enabled;
    } cases[] = {
        {"nil", nullptr, false},
        {"a string", KTSTR("no"), true},
        {"KTNumber 0", KTNumber::createWithIntValue(0), false},
        {"KTNumber 1", KTNumber::createWithIntValue(1), true},
    };
    for (const Case& each : cases) {
        // Assigned to the field directly, so the group hears nothing of it and has to be refreshed
        // by hand.
        KTAssign(a->_enabled, each.value);
        group->updateAssociations();
        EXPECT_EQ(control->isEnabled(), each.enabled) << each.name;
    }
}

TEST_F(ControlAssocTest, AnActionTheSelectedObjectMayNotPerformDisables)
{
    bind("action", nullptr);
    association->setSelector(KTSTR("touch"));
    establish();
    EXPECT_TRUE(control->isEnabled());
    group->setDelegate(delegate.get());
    delegate->refusesSelectors = true;
    // Changing the delegate's flag tells nobody; the control learns of the refusal at the next
    // refresh.
    group->updateAssociations();
    EXPECT_FALSE(control->isEnabled());
}

TEST_F(ControlAssocTest, AUserActionWritesTheValueFirstThenPerformsTheSelector)
{
    bind("value", "title");
    bind("action", nullptr);
    association->setSelector(KTSTR("touch"));
    establish();
    group->setDelegate(delegate.get());
    // Drops what setting up may have recorded, so the journal starts with the user action.
    delegate->journal.clear();

    // Stands for the user's input: the control holds the new value, but the model gets it when the
    // action is sent.
    control->setObjectValue(KTSTR("typed"));
    control->sendAction();
    // The order matters: the selector has to find "typed" in the object already, and the refresh
    // comes last so the control shows what the selector left behind.
    EXPECT_EQ(delegate->journal, (std::vector<std::string>{"willTakeValue title", "didTakeValue title", "perform touch",
                                     "didUpdateAssociation"}));
    EXPECT_STREQ(a->_title->getCString(), "typed");
    EXPECT_EQ(a->touchCount, 1);
}

TEST_F(ControlAssocTest, AUserActionWithOnlyTheActionBoundPerformsTheSelector)
{
    bind("action", nullptr);
    association->setSelector(KTSTR("touch"));
    establish();
    control->setObjectValue(KTSTR("typed"));
    control->sendAction();
    EXPECT_EQ(a->touchCount, 1);
    // Without a bound value the typed text stays in the control and the title is untouched.
    EXPECT_STREQ(a->_title->getCString(), "a");
}

TEST_F(ControlAssocTest, RangesReachASliderAndIgnoreStrings)
{
    KTRef<KTSlider> slider = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
    KTRef<KTControlAssoc> ranged = KTRef<KTControlAssoc>::adopt(KTNewObject<KTControlAssoc>());
    ranged->setObject(slider.get());
    ranged->bindAspectToKeyOfDisplayGroup(KTSTR("minValue"), KTSTR("count"), group.get());
    // "enabled" serves here as a property that can hold any object: first a number, later a
    // string.
    ranged->bindAspectToKeyOfDisplayGroup(KTSTR("maxValue"), KTSTR("enabled"), group.get());
    a->_count = -6;
    KTAssign(a->_enabled, KTNumber::createWithFloatValue(12.5f));
    ranged->establishConnection();
    group->updateAssociations();
    EXPECT_FLOAT_EQ(slider->getMinFloatValue(), -6.0f);
    EXPECT_FLOAT_EQ(slider->getMaxFloatValue(), 12.5f);

    KTAssign(a->_enabled, KTSTR("20"));
    // The maximum keeps the last number, 12.5; it becomes neither 20 nor 0.
    group->updateAssociations();
    EXPECT_FLOAT_EQ(slider->getMaxFloatValue(), 12.5f) << "a string is ignored";

    bind("minValue", "count");
    establish();
    EXPECT_EQ(control->getIntValue(), 0) << "a plain control has no range";
    // TearDown knows just the fixture's association, so this one is taken apart here, while the
    // slider and the group still exist.
    ranged->breakConnection();
    ranged->unbind();
}
