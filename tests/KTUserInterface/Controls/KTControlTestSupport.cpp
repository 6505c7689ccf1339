/*
 * Connects controls under test to recorded results and simulated input. The fixture sets the
 * appearance, then makes the window and the recorder; install wires a control to both. Mouse
 * helpers turn points in the control's coordinates into screen points, then deliver the record at
 * once or queue it. Actions sent in response end up as plain records, which tests read directly or
 * as a list of states.
 */
#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(TestActionRecorder, KTResponder)
KT_IMPLEMENT_CLASS(TestActionRecordingView, KTView)

namespace {

TestReceivedAction recordOf(KTAction* action)
{
    // Name, state and value are taken at the moment of receipt, so later changes to the sender do
    // not alter them. The sender is a bare pointer and is not kept alive.
    return TestReceivedAction{testUtf8(action->getName()), action->getTrackingState(), action->getSenderFloatValue(),
        action->getSendingControl()};
}

} // namespace

void TestActionRecorder::handleAction(KTAction* action)
{
    received.push_back(recordOf(action));
    // An empty std::function throws when called, hence the check.
    if (whenReceived)
        whenReceived();
}

bool TestActionRecorder::validateActionName(KTString* name)
{
    for (const std::string& valid : validNames)
        if (valid == testUtf8(name))
            return true;
    return false;
}

std::vector<int> TestActionRecorder::states() const
{
    std::vector<int> result;
    for (const TestReceivedAction& action : received)
        result.push_back(action.state);
    return result;
}

void TestActionRecordingView::handleAction(KTAction* action) { received.push_back(recordOf(action)); }

void ControlWindowTest::SetUp()
{
    simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTAppearance::setCurrentAppearance(simple.get());
    window = makeWindow();
    window->orderFront();
    recorder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
}

// Keeps the appearance set for one test from reaching the next.
void ControlWindowTest::TearDown() { _KTAppearanceResetRegistry(); }

void ControlWindowTest::install(KTControl* control, _KTRect frame)
{
    control->setFrame(frame);
    control->setActionName(KTSTR("controlDidChange"));
    control->setResponder(recorder.get());
    window->addView(control);
}

Platform::InputEvent ControlWindowTest::mouseAt(Platform::InputEvent::Kind kind, KTControl* control, float x, float y, unsigned modifiers)
{
    // Converted at the time of the call, so the control must already be in its window.
    const _KTPoint screen = control->transformPointToScreen(KTMakePoint(x, y));
    return mouseRecord(kind, window.get(), screen.x, screen.y, Platform::PrimaryButton, modifiers);
}

void ControlWindowTest::press(KTControl* control, float x, float y, unsigned modifiers)
{
    headless()->deliverInputEvent(mouseAt(Platform::InputEvent::MouseDown, control, x, y, modifiers));
}

void ControlWindowTest::post(Platform::InputEvent::Kind kind, KTControl* control, float x, float y, unsigned modifiers)
{
    headless()->postInputEvent(mouseAt(kind, control, x, y, modifiers));
}

void ControlWindowTest::wheel(KTControl* control, int delta)
{
    Platform::InputEvent record = mouseAt(Platform::InputEvent::MouseWheel, control, 2, 2);
    record.wheelDelta = delta;
    headless()->deliverInputEvent(record);
}
