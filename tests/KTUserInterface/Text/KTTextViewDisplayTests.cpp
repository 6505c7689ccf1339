// The text view's display and input: mouse selection, the insertion point and
// its blinking, drawing by focus, sizing in a clip view, resigning and the
// shared context menu.
#include "Text/KTTextViewTestSupport.h"

#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

namespace {

// Sends mouse, key and focus events to text views placed in a test window and checks the
// selection, the rectangles marked for redrawing and the pixels drawn. Time moves only when a test
// advances the loop, which makes blinking exact. Points passed to a view are in its own
// coordinates, while pixels and invalid rectangles are in the window's, so the tests add the
// view's origin to go from one to the other. Focus decides much of the rest: it starts and stops
// the blinking and lets the selection and insertion point be seen.
constexpr uint32_t kBlack = 0xFF000000u;

// "aaaa bbbb cccc" wraps into three lines of five, five and four characters.
class WrappedTextViewTest : public TextViewTest {
protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        view = addTextView("aaaa bbbb cccc", KTMakeRect(10, 10, 50, 80));
        // Keeping the height fixed leaves empty room below the three lines, which the tests need
        // for clicks that hit no character. The size is then set once more, so the frame is 50 by
        // 80 whatever adding the text did to it.
        view->setVerticallyResizable(false);
        view->setFrameSize(KTMakeSize(50, 80));
        // The ranges expected by the tests are worked out from this wrapping, so a different line
        // count stops them here.
        ASSERT_EQ(view->getLineCount(), 3);
    }
    // A point in the middle of the line's height, at x.
    _KTPoint onLine(int line, float x)
    {
        // The height is taken from the line's first character, so the tests don't depend on the
        // font's exact line height. The x value is passed through unchanged.
        const KTRange range = view->getTextLayout()->getCharacterRangeOfLineAtIndex(line);
        const _KTRect rect = view->getEnclosingRectForCharacterAtIndex(range.location);
        return KTMakePoint(x, rect.y + rect.height / 2);
    }
    KTTextView* view = nullptr;
};

// The clicks of a triple click come one after the other, as the desktop
// counts them: the third keeps what the second selected.
TEST_F(WrappedTextViewTest, ClicksWhereNoCharacterLiesSelectAllOrGoToTheEnd)
{
    const _KTPoint below = KTMakePoint(5, 75);
    // At y = 75 the point is still inside the view, which is 80 high, but below the last line,
    // hence no character.
    ASSERT_EQ(view->getCharacterIndexForPoint(below), -1);
    const struct {
        int clickCount;
        // The text has 14 characters, so {14, 0} is the insertion point at its end and {0, 14} is
        // everything. The final single click shows that a new click sequence drops the full
        // selection again.
        KTRange selected;
    } clicks[] = {{1, KTMakeRange(14, 0)}, {2, KTMakeRange(0, 14)}, {3, KTMakeRange(0, 14)}, {1, KTMakeRange(14, 0)}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.clickCount);
        view->mouseDown(below, 0, click.clickCount);
        view->mouseUp(below, 0);
        EXPECT_TRUE(sameRange(view->getSelectedRange(), click.selected));
        EXPECT_EQ(root()->getFirstResponder(), view);
    }
}

TEST_F(WrappedTextViewTest, DoubleAndTripleClicksSelectWordsAndLinesAndDragsExtendThem)
{
    view->mouseDown(onLine(1, 10), 0, 2);
    // The word is "bbbb" alone, four characters from 5, without the space behind it. The triple
    // click below takes the whole line including its space, hence five.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(5, 4)));
    view->mouseUp(onLine(1, 10), 0);
    view->mouseDown(onLine(0, 5), 0, 3);
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 5)));
    // The button is still down from the triple click, so the drag extends by whole lines: 5 + 5 +
    // 4 = 14. Moving back to the second line shrinks the selection to 10, because it is measured
    // from the first clicked line and not just grown.
    view->mouseMoved(onLine(2, 5), onLine(0, 5), 0);
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 14)));
    view->mouseMoved(onLine(1, 5), onLine(2, 5), 0);
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 10)));
}

TEST_F(WrappedTextViewTest, DraggingAboveOrBelowTheTextExtendsToItsEnds)
{
    view->mouseDown(onLine(1, 10), 0, 1);
    // The clicked index is read back instead of being written down, since it depends on the widths
    // of the letters.
    const int anchor = view->getSelectedRange().location;
    view->mouseMoved(KTMakePoint(20, -30), onLine(1, 10), 0);
    // Above the text the selection runs from 0 to the anchor, and below it from the anchor to 14.
    // The anchor itself stays put when the drag changes sides.
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, anchor)));
    view->mouseMoved(KTMakePoint(20, 300), KTMakePoint(20, -30), 0);
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(anchor, 14 - anchor)));
}

TEST_F(WrappedTextViewTest, TheInsertionPointStaysAtTheEndOfAWrappedLineClickedAtItsRightEnd)
{
    // At x = 47 in a view 50 wide the click lands past the last letters of the first line.
    // Position 5 is both the end of that line and the start of the next, so the view has to
    // remember which of the two was meant.
    view->mouseDown(onLine(0, 47), 0, 1);
    const float firstLineY = view->getEnclosingRectForCharacterAtIndex(0).y;
    const _KTRect clicked = view->getCursorRectForCharacterAtIndex(view->getSelectedRange().location);
    EXPECT_FLOAT_EQ(clicked.y, firstLineY);
    EXPECT_GT(clicked.x, 20);
    // The position between the lines, where the second line starts, shows
    // at the end of the clicked line.
    const _KTRect atEnd = view->getCursorRectForCharacterAtIndex(5);
    EXPECT_FLOAT_EQ(atEnd.y, firstLineY);
    EXPECT_GT(atEnd.x, 20);
    // The next key forgets where the click was.
    view->handleKeyDown(KTSTR(""), KTShiftKeyFlag);
    const _KTRect atStart = view->getCursorRectForCharacterAtIndex(5);
    EXPECT_FLOAT_EQ(atStart.y, view->getEnclosingRectForCharacterAtIndex(5).y);
    // The same index now gives the left edge of the second line. The stored side of the click, not
    // the index, made the difference.
    EXPECT_LT(atStart.x, 2);
}

TEST_F(TextViewTest, OnlyTheFirstResponderDrawsTheInsertionPointAndTheSelection)
{
    // The window's background, which a view without its own shows through.
    addView(window.get(), KTMakeRect(0, 0, 300, 200))->red = 1;
    // An empty text: the insertion point is the only ink at the left edge.
    KTTextView* caretView = addTextView("", KTMakeRect(10, 10, 100, 30));
    // Spaces: a selection of them shows nothing but its background.
    KTTextView* spaces = addTextView("a      b", KTMakeRect(10, 60, 150, 30));
    spaces->setSelectedRange(KTMakeRange(2, 4));
    root()->displayIfNeeded();
    // This point lies outside both text views, so it gives the plain window colour to compare
    // with.
    const uint32_t background = pixel(150, 150);
    EXPECT_NE(pixel(10, 15), kBlack);
    // The rectangle is in the view's coordinates; adding 10 and 60, the view's origin, gives the
    // window pixel in the middle of the selected spaces.
    const _KTRect selected = spaces->getEnclosingRectForCharacterRange(KTMakeRange(2, 4));
    const int selectedX = 10 + int(selected.x + selected.width / 2);
    const int selectedY = 60 + int(selected.y + selected.height / 2);
    // The selection is set but the view has no focus, so the spaces must look just like the
    // background.
    EXPECT_EQ(pixel(selectedX, selectedY), background);

    ASSERT_TRUE(root()->setFirstResponder(caretView));
    root()->displayIfNeeded();
    // A black line one pixel wide, the height of the line less one.
    const _KTRect caret = caretView->getCursorRectForCharacterAtIndex(0);
    // The view's left edge is at window x = 10, so the line fills column 10. The next column and
    // the row at the full height must stay free of it.
    EXPECT_EQ(pixel(10, 10 + int(caret.height / 2)), kBlack);
    EXPECT_NE(pixel(11, 10 + int(caret.height / 2)), kBlack);
    EXPECT_NE(pixel(10, 10 + int(caret.height)), kBlack);

    ASSERT_TRUE(root()->setFirstResponder(spaces));
    // The range is set again after the focus change, so the check doesn't depend on what taking
    // the focus does to a selection.
    spaces->setSelectedRange(KTMakeRange(2, 4));
    root()->displayIfNeeded();
    EXPECT_NE(pixel(selectedX, selectedY), background);
    // The view that lost the focus must also have erased its insertion point, not merely stopped
    // blinking.
    EXPECT_NE(pixel(10, 10 + int(caret.height / 2)), kBlack);
}

TEST_F(TextViewTest, BlinkingEveryHalfSecondRedrawsOnlyTheInsertionPoint)
{
    KTTextView* view = addTextView("abc");
    view->setSelectedRange(KTMakeRange(1, 0));
    ASSERT_TRUE(root()->setFirstResponder(view));
    // Waiting notifications and drawing are dealt with first, so that whatever is invalid
    // afterwards comes from the blink alone.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    root()->displayIfNeeded();
    ASSERT_TRUE(view->isCursorVisible());
    // No timer is due after 0.4 seconds. The next 0.1 completes the half second, and exactly one
    // fires.
    EXPECT_EQ(loop.advanceTime(0.4), 0);
    EXPECT_EQ(loop.advanceTime(0.1), 1);
    EXPECT_FALSE(view->isCursorVisible());
    ASSERT_EQ(root()->getInvalidRects()->getCount(), 1);
    const _KTRect invalid = *static_cast<_KTRect*>(root()->getInvalidRects()->getElementAtIndex(0));
    const _KTRect caret = view->getCursorRectForCharacterAtIndex(1);
    // The view sits at (10, 10) in the window, so the invalid rectangle is the insertion point's
    // own shifted by that much, and nothing larger.
    expectRectEquals(invalid, KTMakeRect(10 + caret.x, 10 + caret.y, caret.width, caret.height));
    // A selection change shows the insertion point again at once.
    view->setSelectedRange(KTMakeRange(2, 0));
    EXPECT_TRUE(view->isCursorVisible());
}

TEST_F(TextViewTest, AReleasedViewStopsItsBlinkTimer)
{
    KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    view->setEditable(true);
    // The view is in no window, so it is told directly that it has the focus; this is what starts
    // the timer.
    view->didBecomeFirstResponder();
    // The test holds its own reference, so the timer can still be asked about after the view is
    // gone.
    KTRef<KTTimer> timer = KTRef<KTTimer>::retain(view->getBlinkTimer());
    ASSERT_TRUE(timer && timer->isValid());
    // Assigning an empty reference gives up the test's hold on the view. The running timer must
    // not keep the view alive, or it would stay valid and go on firing.
    view = KTRef<KTTextView>();
    EXPECT_FALSE(timer->isValid());
    // A whole second would cover two blinks, yet nothing may fire.
    EXPECT_EQ(loop.advanceTime(1.0), 0);
}

TEST_F(TextViewTest, ResigningStopsTheBlinkAndCollapsesTheSelection)
{
    KTTextView* view = addTextView("abcdef");
    ASSERT_TRUE(root()->setFirstResponder(view));
    view->setSelectedRange(KTMakeRange(2, 3));
    ASSERT_TRUE(view->getBlinkTimer());
    RecordingTextViewDelegate delegate;
    delegate.refusesResigning = true;
    view->setTextViewDelegate(&delegate);
    // While the delegate refuses, the focus change fails and the selection stays as it was. Once
    // it agrees, the selection collapses to the start of the text and the timer is gone.
    EXPECT_FALSE(root()->setFirstResponder(nullptr));
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(2, 3)));
    delegate.refusesResigning = false;
    EXPECT_TRUE(root()->setFirstResponder(nullptr));
    EXPECT_TRUE(sameRange(view->getSelectedRange(), KTMakeRange(0, 0)));
    EXPECT_EQ(view->getBlinkTimer(), nullptr);
    // The delegate is a local variable and the view outlives it, so the view must let go of its
    // pointer before the test ends.
    view->setTextViewDelegate(nullptr);
}

TEST_F(TextViewTest, AVerticallyResizableViewInAClipViewTakesItsWidth)
{
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    clip->setEnclosingFrame(KTMakeRect(0, 0, 150, 60));
    window->addView(clip.get());
    KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    view->setFrame(KTMakeRect(0, 0, 40, 10));
    view->setFont(dejaVuSans(12));
    view->setEditable(true);
    clip->setDocumentView(view.get());
    view->setString(utf8("one two three four five six seven eight nine ten eleven twelve"));
    // The view began 40 wide and takes the clip view's 150. Its height is at least the clip view's
    // 60, even if the text needs less.
    EXPECT_FLOAT_EQ(view->getFrame().width, 150);
    EXPECT_GE(view->getFrame().height, 60);
    EXPECT_GT(view->getLineCount(), 1);
    // A horizontally resizable one grows with its text instead.
    view->setHorizontallyResizable(true);
    view->setVerticallyResizable(false);
    view->sizeToFit();
    // With the text on one line the width follows the text, more than twice the 150 of the clip
    // view, and no longer follows the clip view.
    EXPECT_GT(view->getFrame().width, 300);
    EXPECT_EQ(view->getLineCount(), 1);
}

TEST_F(TextViewTest, AClipViewThatScrollsSidewaysLeavesAWideTextItsWidth)
{
    for (bool scrollsSideways : {false, true}) {
        KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
        clip->setEnclosingFrame(KTMakeRect(0, 0, 150, 60));
        // The scroller is set before the document view is attached, so the first sizing already
        // knows about it. Without one the 400 wide view is narrowed to 150; with one it keeps 400.
        clip->setHasHorizontalScroller(scrollsSideways);
        window->addView(clip.get());
        KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
        view->setFrame(KTMakeRect(0, 0, 400, 10));
        view->setFont(dejaVuSans(12));
        view->setEditable(true);
        clip->setDocumentView(view.get());
        view->setString(utf8("one two three four five six seven eight nine ten eleven twelve"));
        EXPECT_FLOAT_EQ(view->getFrame().width, scrollsSideways ? 400 : 150) << "horizontal scroller " << scrollsSideways;
        // The clip view is taken out so that the second round starts without the first one's view
        // in the window.
        clip->removeFromSuperview();
    }
}

TEST_F(TextViewTest, TheSharedContextMenuActsOnTheViewThatShowsIt)
{
    KTTextView* first = addTextView("one");
    KTTextView* second = addTextView("two", KTMakeRect(10, 60, 200, 40));
    // The default menu is off until the class is told otherwise, so at first there is none.
    EXPECT_EQ(first->getContextMenuForPoint(KTMakePoint(1, 1)), nullptr);
    KTTextView::setDefaultContextMenuEnabled(true);
    KTMenu* menu = first->getContextMenuForPoint(KTMakePoint(1, 1));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getItemCount(), 3);
    const char* titles[] = {"Cut", "Copy", "Paste"};
    const char* actions[] = {"KTCut", "KTCopy", "KTPaste"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(testUtf8(menu->getItemAtIndex(i)->getTitle()), titles[i]);
        EXPECT_EQ(testUtf8(menu->getItemAtIndex(i)->getActionName()), actions[i]);
        // The items are aimed at the view that was asked, so a chosen command reaches it whatever
        // else could respond.
        EXPECT_EQ(menu->getItemAtIndex(i)->getFixedResponder(), first);
    }
    // Both views get the same menu object, and asking the second one aims the items away from the
    // first. The target is only right for the view that asked last.
    EXPECT_EQ(second->getContextMenuForPoint(KTMakePoint(1, 1)), menu);
    EXPECT_EQ(menu->getItemAtIndex(0)->getFixedResponder(), second);
    // A window going away takes its view out of the menu.
    second->responderHierarchyWillBeReleased();
    // The menu outlives the views it serves, so a departing view has to clear itself from the
    // items, or they would keep pointing at it.
    EXPECT_EQ(menu->getItemAtIndex(0)->getFixedResponder(), nullptr);
    // The setting holds for the whole class, so it is turned off again for the tests that follow.
    KTTextView::setDefaultContextMenuEnabled(false);
}

} // namespace

TEST_F(TextViewTest, TheInvalidMarkOfAScrollViewsDocumentIsTheScrollViews)
{
    KTRef<KTTextView> alone = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    // With no scroll view around it, the text view carries the mark itself.
    alone->setInvalidIndicator(true, nullptr);
    EXPECT_TRUE(alone->hasInvalidIndicator());

    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    window->addView(scroll.get());
    KTRef<KTTextView> document = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    scroll->setDocumentView(document.get());
    document->setInvalidIndicator(true, nullptr);
    EXPECT_TRUE(scroll->showsInvalidIndicator());
    // Inside a scroll view the mark is passed on and the document's own stays off, so it isn't
    // shown twice. Removing it through the document takes the same way.
    EXPECT_FALSE(document->hasInvalidIndicator());
    document->setInvalidIndicator(false, nullptr);
    EXPECT_FALSE(scroll->showsInvalidIndicator());
}
