// The control base: its value in every form, sending actions, automatic
// enabling after events, archives and the edits by name.
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/KTRecordingCoder.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Text/KTFont.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Kind = Platform::InputEvent::Kind;

// Counts how often it is marked for redisplay.
class TestCountingControl : public KTControl {
    KT_DECLARE_CLASS(TestCountingControl)
public:
    // Counts instead of calling the base method, so nothing is really marked and the count shows
    // just how often a setter asked for it.
    void setNeedsDisplay() override { ++redisplays; }
    int redisplays = 0;
};
KT_IMPLEMENT_CLASS(TestCountingControl, KTControl)

template <class T = KTControl>
KTRef<T> makeControl()
{
    // Adopting takes over the reference that creation returned without adding another, so the
    // object goes when the last KTRef does.
    return KTRef<T>::adopt(KTNewObject<T>());
}

// Answers an empty string both when nothing was raised and when the exception has no reason.
// Callers search for a word in the result, so either case fails their check.
std::string raisedReason(const std::function<void()>& block)
{
    KTException* exception = KTCatchException(block);
    return exception && exception->getReason() ? exception->getReason()->getCString() : "";
}

// Works like raisedReason but gives the exception's name, which tells the kind of failure apart
// where the wording does not matter.
std::string raisedName(const std::function<void()>& block)
{
    KTException* exception = KTCatchException(block);
    return exception && exception->getName() ? exception->getName()->getCString() : "";
}

using ControlTest = ViewTest;

TEST_F(ControlTest, ANewControlHasTheDefaults)
{
    KTRef<KTControl> control = makeControl();
    EXPECT_EQ(control->getIntValue(), 0);
    EXPECT_EQ(control->getFloatValue(), 0.0f);
    EXPECT_EQ(control->getMinIntValue(), -32000);
    EXPECT_EQ(control->getMaxIntValue(), 32000);
    EXPECT_TRUE(control->isEnabled());
    EXPECT_FALSE(control->isAutoenabling());
    EXPECT_FALSE(control->isContinuouslySendingActions());
    EXPECT_FALSE(control->isPressed());
    EXPECT_EQ(control->getTag(), 0);
    EXPECT_EQ(control->getControlType(), 0);
    EXPECT_EQ(control->getTitle(), nullptr);
    EXPECT_EQ(control->getActionName(), nullptr);
    // With no responder set the control handles its own action, which is where the chain to the
    // superviews begins.
    EXPECT_EQ(control->getActionHandler(), control.get());
    int alignment = 0;
    // Makes sure there is an object before the unchecked cast below reads a number from it.
    ASSERT_TRUE(control->getValueForKey(KTSTR("textAlignment")));
    alignment = static_cast<KTNumber*>(control->getValueForKey(KTSTR("textAlignment")))->getIntValue();
    EXPECT_EQ(alignment, 255);
}

TEST_F(ControlTest, IntegerAndFloatValuesFollowEachOther)
{
    KTRef<TestCountingControl> control = makeControl<TestCountingControl>();
    control->setFloatValue(-2.9f);
    // The fraction is dropped towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(control->getIntValue(), -2);
    control->setFloatValue(2.9f);
    EXPECT_EQ(control->getIntValue(), 2);
    // Setting the floats above has already counted, so the count starts afresh for the two integer
    // calls.
    control->redisplays = 0;
    control->setIntValue(7);
    EXPECT_EQ(control->getFloatValue(), 7.0f);
    control->setIntValue(7);
    // Two calls but one redisplay: the second finds the integer already at 7 and does nothing.
    EXPECT_EQ(control->redisplays, 1);
    // The float is not compared: an integer equal to the truncated float keeps the fraction.
    control->setFloatValue(2.5f);
    control->setIntValue(2);
    EXPECT_EQ(control->getFloatValue(), 2.5f);
    // Nothing limits the value to the range.
    control->setIntValue(50000);
    // 50000 lies beyond the default maximum of 32000 and is still stored unchanged.
    EXPECT_EQ(control->getIntValue(), 50000);
    // Floats beyond the integers saturate.
    control->setFloatValue(1e20f);
    // A plain cast of 1e20 to a 32-bit integer would be undefined behaviour in C++, so the
    // conversion has to clamp to 2147483647.
    EXPECT_EQ(control->getIntValue(), INT32_MAX);
}

// A number sets the value and leaves the title alone. A string becomes the title, and other
// objects give their string representation or description as the title. In those cases the value
// stays 0.
TEST_F(ControlTest, ObjectValuesSetTheFormOfTheirExactClass)
{
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(KTSTR("v"), KTSTR("k"), nullptr);
    KTValue* value = KTValue::createWithPoint(KTMakePoint(1, 2));
    struct Case {
        const char* label;
        KTObject* object;
        int intValue;
        std::string title;
    } cases[] = {
        {"number", KTNumber::createWithIntValue(3), 3, ""},
        {"string", KTSTR("Gain"), 0, "Gain"},
        {"value", value, 0, testUtf8(value->getStringRepresentation())},
        {"other", dictionary, 0, testUtf8(dictionary->getObjectDescription())},
        {"none", nullptr, 0, ""},
    };
    // A fresh control for each case, because a title or value left over from the previous one
    // could satisfy the check.
    for (const Case& c : cases) {
        KTRef<KTControl> control = makeControl();
        control->setObjectValue(c.object);
        EXPECT_EQ(control->getIntValue(), c.intValue) << c.label;
        EXPECT_EQ(control->getFloatValue(), float(c.intValue)) << c.label;
        // The number case needs null and not merely an empty title, so it is checked apart from
        // the others.
        if (std::string(c.label) == "number")
            EXPECT_EQ(control->getTitle(), nullptr);
        else
            EXPECT_EQ(testUtf8(control->getTitle()), c.title) << c.label;
    }
    KTRef<KTControl> control = makeControl();
    control->setIntValue(5);
    // Without a title the object form is a number made from the value; once a title is set, that
    // very string is answered although the value is still 5.
    auto* number = KTCast<KTNumber>(control->getObjectValue());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->getIntValue(), 5);
    control->setTitle(KTSTR("Five"));
    EXPECT_EQ(control->getObjectValue(), control->getTitle());
}

TEST_F(ControlTest, TheDescriptionNamesTheTitleElseANonZeroValue)
{
    KTRef<KTControl> control = makeControl();
    const std::string plain = testUtf8(control->getObjectDescription());
    // rfind with position 0 can match only at the start, so this tests the prefix. The rest is an
    // address that differs from run to run.
    EXPECT_EQ(plain.rfind("KTControl (0X", 0), 0u) << plain;
    control->setIntValue(-4);
    EXPECT_EQ(testUtf8(control->getObjectDescription()), "KTControl (-4)");
    control->setTitle(KTSTR("Volume"));
    // The value is still -4 here, so the title is shown to come first.
    EXPECT_EQ(testUtf8(control->getObjectDescription()), "KTControl (Volume)");
}

TEST_F(ControlTest, ActionsGoToTheResponderElseUpTheSuperviews)
{
    KTRef<TestActionRecordingView> superview = KTRef<TestActionRecordingView>::adopt(KTNewObject<TestActionRecordingView>());
    KTRef<KTControl> control = makeControl();
    superview->addSubview(control.get());
    KTRef<TestActionRecorder> responder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
    // No action name: nothing is sent.
    control->setResponder(responder.get());
    // A responder alone is not enough: without an action name the call ends without sending.
    control->sendAction();
    EXPECT_TRUE(responder->received.empty());
    control->setActionName(KTSTR("setGain"));
    control->setFloatValue(0.5f);
    // The tracking state travels with the action and arrives as 1, whereas a plain click arrives
    // as 0 in the next test.
    control->sendActionWithTrackingState(KTActionTrackingBegan);
    ASSERT_EQ(responder->received.size(), 1u);
    EXPECT_EQ(responder->received[0].name, "setGain");
    EXPECT_EQ(responder->received[0].state, 1);
    EXPECT_EQ(responder->received[0].senderValue, 0.5f);
    EXPECT_EQ(responder->received[0].sender, control.get());
    // Without responder the chain starts at the control.
    control->setResponder(nullptr);
    // With the responder gone the action starts at the control, which does not take it under this
    // name, so it climbs to the superview.
    control->sendAction();
    ASSERT_EQ(superview->received.size(), 1u);
    EXPECT_EQ(superview->received[0].name, "setGain");
    EXPECT_EQ(superview->received[0].sender, control.get());
    superview->removeAllSubviews();
}

TEST_F(ControlTest, APerformClickActionSendsTheControlsOwnActionOnce)
{
    KTRef<KTControl> control = makeControl();
    KTRef<TestActionRecorder> responder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
    control->setResponder(responder.get());
    control->setActionName(KTSTR("play"));
    // The control recognises this name and clicks itself, which sends its own action "play" to the
    // responder. The incoming action is not passed on, hence exactly one record.
    control->handleAction(KTAction::createWithName(KTSTR("KTPerformClickAction")));
    ASSERT_EQ(responder->received.size(), 1u);
    EXPECT_EQ(responder->received[0].name, "play");
    EXPECT_EQ(responder->received[0].state, 0);
    // A control whose own action bears the name does not click itself again.
    KTRef<TestActionRecordingView> superview = KTRef<TestActionRecordingView>::adopt(KTNewObject<TestActionRecordingView>());
    superview->addSubview(control.get());
    // The responder is removed so that the action starts at the control itself, the one path on
    // which it could meet its own click action again.
    control->setResponder(nullptr);
    control->setActionName(KTSTR("KTPerformClickAction"));
    // The click sends an action that the control would normally answer with another click. Passing
    // it up to the superview instead ends what would be endless recursion, and the single record
    // there shows it.
    control->performClick();
    EXPECT_EQ(superview->received.size(), 1u);
    superview->removeAllSubviews();
}

// The enabled state is recomputed after an event and not when something it depends on changes.
// Each step therefore changes one thing and then delivers an event to see the effect.
TEST_F(ControlTest, AnAutoenablingControlFollowsTheValidationAfterEachEvent)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    KTRef<KTControl> control = makeControl();
    control->setFrame(KTMakeRect(0, 0, 20, 20));
    control->setActionName(KTSTR("KTNobodyValidates"));
    window->addView(control.get());
    control->setIsAutoenabling(true);
    // One key release serves for every step; its content is of no interest, only that the window
    // has handled an event.
    const Platform::InputEvent key = keyRecord(Kind::KeyUp, window.get(), 'x', 'x', 'x');
    EXPECT_TRUE(control->isEnabled());
    headless()->deliverInputEvent(key);
    // Nothing along the chain validates the action name, so the first event disables the control.
    EXPECT_FALSE(control->isEnabled());
    KTRef<TestActionRecorder> responder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
    responder->validNames = {"KTNobodyValidates"};
    control->setResponder(responder.get());
    // The new responder would validate the name, but the control stays disabled until the next
    // event arrives.
    EXPECT_FALSE(control->isEnabled());
    headless()->deliverInputEvent(key);
    EXPECT_TRUE(control->isEnabled());
    // Out of the window the observer is gone: nothing changes the state.
    control->removeFromSuperview();
    // Disabled by hand while the responder would still validate the action. An observer left
    // behind would enable the control again at the next event.
    control->setEnabled(false);
    headless()->deliverInputEvent(key);
    EXPECT_FALSE(control->isEnabled());
    // Back in the window a new one takes over.
    window->addView(control.get());
    headless()->deliverInputEvent(key);
    EXPECT_TRUE(control->isEnabled());
    // Switched off: the state stays as it is.
    control->setIsAutoenabling(false);
    // Without the responder nobody validates the action, so a control still following the
    // validation would be disabled by the next event.
    control->setResponder(nullptr);
    headless()->deliverInputEvent(key);
    EXPECT_TRUE(control->isEnabled());
}

// Guards the layout of the archive. A change to the number, kind or order of the encoding calls
// shows up here, and archives written before such a change would no longer match the decoder.
TEST_F(ControlTest, TheArchiveHoldsTheControlFieldsInTheirOrder)
{
    KTRef<KTControl> control = makeControl();
    KTRef<KTRecordingCoder> viewOnly = KTRef<KTRecordingCoder>::adopt(static_cast<KTRecordingCoder*>((new KTRecordingCoder)->_initNewObject()));
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    // A plain view is recorded first to learn how many calls the base class makes; the control's
    // own fields follow that many calls.
    view->encodeWithCoder(viewOnly.get());
    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(static_cast<KTRecordingCoder*>((new KTRecordingCoder)->_initNewObject()));
    control->encodeWithCoder(coder.get());
    std::vector<std::string> calls = coder->calls();
    // Must stop the test on a mismatch, because the erase below would run past the end of a list
    // shorter than the view's.
    ASSERT_EQ(calls.size(), viewOnly->calls().size() + 12);
    // Drops the view's part and leaves the twelve calls that belong to the control.
    calls.erase(calls.begin(), calls.begin() + long(viewOnly->calls().size()));
    EXPECT_EQ(calls, (std::vector<std::string>{"encodeInt", "encodeObject", "encodeInt", "encodeInt", "encodeInt",
                         "encodeObject", "encodeObject", "encodeBool", "encodeBool", "encodeFloat", "encodeInt", "encodeBool"}));
}

// Every field gets a value other than its default before archiving, so a field missing from the
// copy cannot pass by chance.
TEST_F(ControlTest, ADecodedControlKeepsItsArchivedFieldsOnly)
{
    KTRef<KTControl> control = makeControl();
    KTRef<TestActionRecorder> responder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
    control->setTag(12);
    control->setActionName(KTSTR("mute"));
    // Only one number is needed for both forms: 3.75 comes back as the float and, with the
    // fraction dropped, as the integer 3.
    control->setFloatValue(3.75f);
    control->setMinIntValue(-5);
    control->setMaxIntValue(9);
    control->setTitle(KTSTR("Mute"));
    control->setResponder(responder.get());
    control->setEnabled(false);
    control->setContinuouslySendingActions(true);
    control->setValueForKey(KTNumber::createWithIntValue(1), KTSTR("textAlignment"));
    // These are set by key, which reaches fields by their names; the copy is later read the same
    // way.
    control->setValueForKey(KTNumber::createWithBoolValue(true), KTSTR("isSmall"));
    control->setValueForKey(KTNumber::createWithIntValue(14), KTSTR("controlType"));
    control->setValueForKey(KTFont::getSystemFont(), KTSTR("font"));
    // Switched on only while the data is written, to show that this state does not come back with
    // the copy.
    control->setIsAutoenabling(true);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(control.get());
    control->setIsAutoenabling(false);
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* copy = KTCast<KTControl>(unarchiver->getRootObjectForData(data));
    // The cast gives null for another class, and every check below reads through the copy.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTag(), 12);
    EXPECT_EQ(testUtf8(copy->getActionName()), "mute");
    EXPECT_EQ(copy->getIntValue(), 3);
    EXPECT_EQ(copy->getFloatValue(), 3.75f);
    EXPECT_EQ(copy->getMinIntValue(), -5);
    EXPECT_EQ(copy->getMaxIntValue(), 9);
    EXPECT_EQ(testUtf8(copy->getTitle()), "Mute");
    // The responder is archived along with the control and decoded as an object of its own class,
    // so its kind is checked and not its address.
    EXPECT_NE(KTCast<TestActionRecorder>(copy->getResponder()), nullptr);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(copy->isContinuouslySendingActions());
    EXPECT_EQ(static_cast<KTNumber*>(copy->getValueForKey(KTSTR("textAlignment")))->getIntValue(), 1);
    EXPECT_TRUE(static_cast<KTNumber*>(copy->getValueForKey(KTSTR("isSmall")))->getBoolValue());
    // Reset to the defaults.
    EXPECT_FALSE(copy->isAutoenabling());
    EXPECT_EQ(copy->getValueForKey(KTSTR("font")), nullptr);
    // The type was 14 when archived. It is not among the stored fields, so the copy starts at 0
    // again, as the font starts at null.
    EXPECT_EQ(copy->getControlType(), 0);
}

TEST_F(ControlTest, EditingTheTagByNameCanBeUndone)
{
    KTRef<KTControl> control = makeControl();
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTUndoManager> manager = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    // The control has to be in a context with an undo manager before the edit, since the undo
    // below works through that manager.
    context->setUndoManager(manager.get());
    context->addObject(control.get());
    control->setTag(3);
    // Called by name, as an editor would do it. In the signature "vi" the first letter is the
    // result, void, and the second the integer argument.
    KTMethodInvocation::createWithParameters(control.get(), "_editTag", "vi", 8)->invoke();
    EXPECT_EQ(control->getTag(), 8);
    manager->newUndoFrame();
    manager->undo();
    // Undo returns to 3, the value before the edit, and not to the 0 of a new control: the direct
    // setTag call is not taken back.
    EXPECT_EQ(control->getTag(), 3);
    context->responderHierarchyWillBeReleased();
}

// Goes through the lookup by name from the control's own methods to those of the view, then
// through the three ways a call can fail.
TEST_F(ControlTest, ByNameCallsReachTheControlOrTheView)
{
    KTRef<KTControl> control = makeControl();
    KTMethodInvocation::createWithParameters(control.get(), "setTag", "vi", 21)->invoke();
    EXPECT_EQ(control->getTag(), 21);
    // An integer result comes straight back from invoke, while the rectangle further down has to
    // be copied out.
    EXPECT_EQ(KTMethodInvocation::createWithParameters(control.get(), "getTag", "i")->invoke(), 21);
    KTMethodInvocation::createWithParameters(control.get(), "setFrame", "vR", KTMakeRect(1, 2, 30, 40))->invoke();
    KTMethodInvocation* getFrame = KTMethodInvocation::createWithParameters(control.get(), "getFrame", "R");
    getFrame->invoke();
    // getReturnValue writes into memory of the caller, so the variable must have the type that the
    // "R" in the signature stands for.
    _KTRect frame{};
    getFrame->getReturnValue(&frame);
    EXPECT_EQ(frame.width, 30);
    EXPECT_EQ(frame.y, 2);
    KTMethodInvocation::createWithParameters(control.get(), "setIsAutoenabling", "vb", true)->invoke();
    EXPECT_TRUE(control->isAutoenabling());
    control->setIsAutoenabling(false);
    // The view's own edits still answer.
    KTMethodInvocation::createWithParameters(control.get(), "_editAutoresizesSubviews", "vb", true)->invoke();
    EXPECT_TRUE(control->autoresizesSubviews());
    // Arguments borrowed from a well-formed call, so that each failing call below has just one
    // thing wrong with it.
    KTStorage* arguments = KTMethodInvocation::createWithParameters(control.get(), "getTag", "i")->getArguments();
    EXPECT_NE(raisedReason([&] { control->invokeMethodWithArguments(nullptr, arguments); }).find("selector"), std::string::npos);
    EXPECT_NE(raisedReason([&] { control->invokeMethodWithArguments("getTag", nullptr); }).find("arguments"), std::string::npos);
    // The arguments are valid but neither the control nor the view knows the name. The exception's
    // name is compared here, as it sets an unknown method apart from a missing parameter.
    EXPECT_EQ(raisedName([&] { control->invokeMethodWithArguments("noSuchEdit", arguments); }), "KTKeyValueCodingException");
}

} // namespace
