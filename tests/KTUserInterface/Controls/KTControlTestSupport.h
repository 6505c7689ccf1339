// What the control tests share: a responder and a view that record the
// actions reaching them.
#pragma once

#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTAction.h"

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
