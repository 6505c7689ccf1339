#include "Controls/KTControlTestSupport.h"

#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(TestActionRecorder, KTResponder)
KT_IMPLEMENT_CLASS(TestActionRecordingView, KTView)

namespace {

TestReceivedAction recordOf(KTAction* action)
{
    return TestReceivedAction{testUtf8(action->getName()), action->getTrackingState(), action->getSenderFloatValue(),
        action->getSendingControl()};
}

} // namespace

void TestActionRecorder::handleAction(KTAction* action) { received.push_back(recordOf(action)); }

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
