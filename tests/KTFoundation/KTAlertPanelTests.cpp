// The alert panel as the layers below the application shell reach it.
#include "KTTestSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Title, default button and alternate button of the last alert, in that order; a global because
// the runner is a plain function.
std::vector<std::string> gShown;

int scriptedRunner(const KTString* title, const KTString*, const KTString* defaultButton, const KTString* alternate,
    const KTString*, int)
{
    gShown = {const_cast<KTString*>(title)->getCString(), const_cast<KTString*>(defaultButton)->getCString(),
        alternate ? const_cast<KTString*>(alternate)->getCString() : "(nil)"};
    // An answer other than the 0 given without a runner, so the test can see it passed through.
    return 2;
}

} // namespace

TEST(KTAlertPanel, FillsInTheTitleAndTheDefaultButtonAndAnswersTheRunner)
{
    KTSetAlertPanelRunner(&scriptedRunner);
    EXPECT_EQ(KTRunAlertPanel(nullptr, KTSTR("Text"), KTSTR(""), nullptr, KTSTR("Later")), 2);
    // The runner is process-wide; it is removed so that other tests start without one.
    KTSetAlertPanelRunner(nullptr);
    ASSERT_EQ(gShown.size(), 3u);
    EXPECT_FALSE(gShown[0].empty()) << "nil stands for the application's title";
    EXPECT_EQ(gShown[1], "OK");
    EXPECT_EQ(gShown[2], "(nil)");
}

// The default's answer is 0, even though an alternate button is offered.
TEST(KTAlertPanel, WithoutARunnerLogsAndAnswersTheDefault)
{
    LogCapture log;
    EXPECT_EQ(KTRunAlertPanel(KTSTR("Audio Device"), KTSTR("No device available."), nullptr, KTSTR("No"), nullptr), 0);
    EXPECT_TRUE(log.contains("Audio Device: No device available."));
}
