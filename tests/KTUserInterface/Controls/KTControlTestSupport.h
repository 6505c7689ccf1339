// What the control tests share: a responder and a view that record the
// actions reaching them.
#pragma once

#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <functional>
#include <string>
#include <vector>

// One received action: its name, tracking state and the sender's float value.
struct TestReceivedAction {
    std::string name;
    int state = 0;
    float senderValue = 0;
    KTControl* sender = nullptr;
};

// Takes every action and validates the names it is told to.
class TestActionRecorder : public KTResponder {
    KT_DECLARE_CLASS(TestActionRecorder)
public:
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    std::vector<TestReceivedAction> received;
    std::vector<std::string> validNames;
    // Runs after each action is recorded, while the sender is still busy with it.
    std::function<void()> whenReceived;
    // The tracking states received, in order.
    std::vector<int> states() const;
};

// A view that records the actions climbing through it.
class TestActionRecordingView : public KTView {
    KT_DECLARE_CLASS(TestActionRecordingView)
public:
    void handleAction(KTAction* action) override;
    std::vector<TestReceivedAction> received;
};

// A shown window drawn by the simple appearance, with helpers that send
// mouse records at points of a control's own coordinates.
class ControlWindowTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the control to the window at the frame, with a recorder as its
    // responder and an action name.
    void install(KTControl* control, _KTRect frame);
    Platform::InputEvent mouseAt(Platform::InputEvent::Kind kind, KTControl* control, float x, float y, unsigned modifiers = 0);
    // Hands a press to the window now (what was posted before follows it).
    void press(KTControl* control, float x, float y, unsigned modifiers = 0);
    // Queued for the tracking loop.
    void post(Platform::InputEvent::Kind kind, KTControl* control, float x, float y, unsigned modifiers = 0);
    void wheel(KTControl* control, int delta);

    KTRef<KTWindow> window;
    KTRef<KTAppearance> simple;
    KTRef<TestActionRecorder> recorder;
};
