// The application hears of a change of the global selection when an ordinary
// window's first responder changes and when the main window changes.
#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Application/KTApplication.h"

namespace {

class GlobalSelectionTest : public ViewTest {
protected:
    // The count runs on through a whole test, and making a window may add to it, so the tests
    // compare it with a value taken just before the step they look at.
    int changes() const { return application->selectionChangeCount; }
};

} // namespace

TEST_F(GlobalSelectionTest, ANewFirstResponderOfAnOrdinaryWindowChangesTheSelection)
{
    struct Case {
        const char* label;
        int mask;
        // How far the count rises for one accepted change of first responder: the document window
        // reports it once, the panel not at all, though its responder changes just the same.
        int expected;
    } cases[] = {
        {"document window", KTClosableWindowMask, 1},
        {"panel", KTPanelWindowMask | KTClosableWindowMask, 0},
    };
    for (const Case& c : cases) {
        KTRef<KTWindow> window = makeWindow(c.mask);
        TestRecordingView* first = addView(window.get(), KTMakeRect(0, 0, 50, 50));
        TestRecordingView* second = addView(window.get(), KTMakeRect(50, 0, 50, 50));
        KTRootView* root = window->getRootView();
        int before = changes();
        ASSERT_TRUE(root->setFirstResponder(first));
        EXPECT_EQ(changes() - before, c.expected) << c.label;

        before = changes();
        EXPECT_TRUE(root->setFirstResponder(first));
        EXPECT_EQ(changes(), before) << c.label << ": the same responder changes nothing";
        // A first responder that won't resign keeps its place, so setFirstResponder answers false
        // and even the document window has nothing to report.
        first->resigns = false;
        EXPECT_FALSE(root->setFirstResponder(second));
        EXPECT_EQ(changes(), before) << c.label << ": a refused change changes nothing";
        first->resigns = true;
        EXPECT_TRUE(root->setFirstResponder(second));
        EXPECT_EQ(changes() - before, c.expected) << c.label;
    }
}

TEST_F(GlobalSelectionTest, AChangeOfTheMainWindowChangesTheSelection)
{
    KTRef<KTWindow> first = makeWindow();
    KTRef<KTWindow> second = makeWindow();
    int before = changes();
    first->orderFront();
    EXPECT_EQ(application->getMainWindow(), first.get());
    // At least one, not exactly one: the test leaves open whether coming to the front raises the
    // count by more than one.
    EXPECT_GE(changes() - before, 1);

    before = changes();
    second->orderFront();
    EXPECT_EQ(application->getMainWindow(), second.get());
    EXPECT_GE(changes() - before, 1);

    before = changes();
    second->orderFront();
    EXPECT_EQ(changes(), before) << "the main window again changes nothing";

    before = changes();
    // Closing the main window has to count as a change too, whichever window, if any, becomes main
    // after it.
    second->close();
    EXPECT_NE(application->getMainWindow(), second.get());
    EXPECT_GE(changes() - before, 1);
    first->close();
}
