// Completion of typed text: what a key writes and selects, keys that continue
// no candidate, the separator of the multi-word completer, the keys that end
// or pass through, the floating list (when it shows, where and how tall, and
// moving through it with the arrows), aliases, lookups by value and offset,
// and the combo box's completer.
#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Text/KTTextAutoCompleter.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <gtest/gtest.h>

namespace {

KTList* stringsOf(std::initializer_list<const char*> texts)
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    for (const char* text : texts)
        list->addObject(testString(text));
    return list;
}

std::vector<std::string> completionsOf(KTList* items)
{
    std::vector<std::string> texts;
    for (int i = 0; items && i < items->getCount(); ++i)
        texts.push_back(testUtf8(static_cast<KTTextAutoCompleterItem*>(items->getObjectAtIndex(i))->getMenuTitle()));
    return texts;
}

using Texts = std::vector<std::string>;

class TextAutoCompleterTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        textView = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
        textView->setEditable(true);
        textView->setSelectable(true);
        textView->setVerticallyResizable(false);
        add(textView.get(), KTMakeRect(20, 30, 120, 20));
        textView->makeFirstResponder();
    }
    void TearDown() override
    {
        textView->setAutoCompleter(nullptr);
        textView = KTRef<KTTextView>();
        ControlTest::TearDown();
    }
    KTTextAutoCompleter* single(std::initializer_list<const char*> completions)
    {
        KTTextAutoCompleter* completer = KTTextSingleWordAutoCompleter::createWithCompletions(stringsOf(completions));
        textView->setAutoCompleter(completer);
        return completer;
    }
    KTTextAutoCompleter* multi(std::initializer_list<const char*> completions)
    {
        KTTextAutoCompleter* completer = KTTextMultiWordAutoCompleter::createWithCompletions(stringsOf(completions));
        textView->setAutoCompleter(completer);
        return completer;
    }
    // Types each character as its own key; answers whether the last was taken.
    bool type(const char* keys)
    {
        bool handled = false;
        for (const char* c = keys; *c; ++c) {
            const unsigned short character = static_cast<unsigned char>(*c);
            handled = textView->handleKeyDown(KTString::createWithCharacters(&character, 1), 0);
        }
        return handled;
    }
    bool arrow(int flag) { return textView->handleKeyDown(KTString::getEmptyString(), flag); }
    std::string text() { return testUtf8(textView->getString()); }
    std::string selectedText()
    {
        const KTRange range = textView->getSelectedRange();
        return testUtf8(textView->getString()->getSubstringWithRange(range));
    }
    bool listShown(KTTextAutoCompleter* completer)
    {
        KTWindow* list = completer->getMenuWindow();
        return list && headless()->isWindowVisible(list->getPrivate());
    }

    KTRef<KTTextView> textView;
};

TEST_F(TextAutoCompleterTest, TypedKeysCompleteTheOnlyCandidateAndSelectWhatWasAdded)
{
    KTTextAutoCompleter* completer = single({"Apple"});
    EXPECT_TRUE(type("a"));
    EXPECT_EQ(text(), "Apple");
    EXPECT_EQ(selectedText(), "pple");
    EXPECT_TRUE(type("p"));
    EXPECT_EQ(text(), "Apple");
    EXPECT_EQ(selectedText(), "ple");
    EXPECT_FALSE(listShown(completer)) << "one proposal never shows the list";
}

TEST_F(TextAutoCompleterTest, AKeyThatContinuesNoCandidateIsTakenAndChangesNothing)
{
    single({"Apple", "Banana"});
    type("ap");
    const KTRange before = textView->getSelectedRange();
    for (const char* key : {"x", "X", " "}) {
        EXPECT_TRUE(type(key)) << key;
        EXPECT_EQ(text(), "Apple") << key;
        EXPECT_EQ(textView->getSelectedRange().location, before.location) << key;
        EXPECT_EQ(textView->getSelectedRange().length, before.length) << key;
    }
}

TEST_F(TextAutoCompleterTest, ExactCaseComesFirstAndOtherCaseIsTheFallback)
{
    single({"apex", "Apricot"});
    type("A");
    EXPECT_EQ(text(), "Apricot");
    textView->setString(KTString::getEmptyString());
    textView->setSelectedRange(KTMakeRange(0, 0));
    type("a");
    EXPECT_EQ(text(), "apex") << "the candidate that matches as typed wins over one matching without case";
}

TEST_F(TextAutoCompleterTest, TwoOrMoreProposalsShowTheListUnderTheViewWithTheFirstRowSelected)
{
    struct Case {
        std::initializer_list<const char*> completions;
        int rowsHigh;
    };
    for (const Case& c : {Case{{"Apricot", "Apron"}, 3}, Case{{"Ab", "Ac", "Ad", "Ae", "Af", "Ag"}, 5}}) {
        textView->setString(KTString::getEmptyString());
        textView->setSelectedRange(KTMakeRange(0, 0));
        KTTextAutoCompleter* completer = single(c.completions);
        type("A");
        ASSERT_TRUE(listShown(completer));
        const _KTPoint under = textView->transformPointToScreen(KTMakePoint(0, 20));
        const _KTRect frame = completer->getMenuWindow()->getFrame();
        EXPECT_FLOAT_EQ(frame.x, under.x);
        EXPECT_FLOAT_EQ(frame.y, under.y);
        EXPECT_FLOAT_EQ(frame.width, 120);
        EXPECT_FLOAT_EQ(frame.height, 20.0f * float(c.rowsHigh));
        EXPECT_EQ(completer->getListView()->getLastSelectedRow(), 0);
        EXPECT_EQ(completer->getSelectionGroup()->getSelectedObject(), completer->getProposedItems()->getFirstObject());
    }
}

TEST_F(TextAutoCompleterTest, ArrowsMoveThroughTheListWithoutWrappingAndWriteTheChoice)
{
    KTTextAutoCompleter* completer = single({"Apron", "Apricot", "Apex"});
    type("A");
    ASSERT_TRUE(listShown(completer));
    EXPECT_EQ(text(), "Apex");
    struct Step {
        int flag;
        const char* text;
    };
    for (const Step& step : {Step{KTDownArrowKeyFlag, "Apricot"}, Step{KTDownArrowKeyFlag, "Apron"},
             Step{KTDownArrowKeyFlag, "Apron"}, Step{KTUpArrowKeyFlag, "Apricot"}, Step{KTUpArrowKeyFlag, "Apex"},
             Step{KTUpArrowKeyFlag, "Apex"}}) {
        EXPECT_TRUE(arrow(step.flag));
        EXPECT_EQ(text(), step.text);
        EXPECT_EQ(selectedText(), std::string(step.text).substr(1)) << "the typed letter stays, the rest is selected";
    }
}

TEST_F(TextAutoCompleterTest, DownArrowWithTheListHiddenShowsEveryCandidateAndSelectsTheCurrentEntry)
{
    KTTextAutoCompleter* completer = single({"Banana", "Apple", "Cherry"});
    textView->setString(testString("Banana"));
    textView->setSelectedRange(KTMakeRange(6, 0));
    EXPECT_TRUE(arrow(KTDownArrowKeyFlag));
    ASSERT_TRUE(listShown(completer));
    EXPECT_EQ(completionsOf(completer->getProposedItems()), (Texts{"Apple", "Banana", "Cherry"}));
    EXPECT_EQ(completer->getListView()->getLastSelectedRow(), 1);
    EXPECT_EQ(textView->getSelectedRange().location, 0);
    EXPECT_EQ(textView->getSelectedRange().length, 6);
}

TEST_F(TextAutoCompleterTest, ReturnLineFeedAndEscapeSelectAllAndCloseTheListWhileTabPassesThrough)
{
    for (const char* key : {"\r", "\n", "\x1b"}) {
        textView->setString(KTString::getEmptyString());
        textView->setSelectedRange(KTMakeRange(0, 0));
        KTTextAutoCompleter* completer = single({"Apricot", "Apron"});
        type("A");
        ASSERT_TRUE(listShown(completer));
        EXPECT_TRUE(type(key));
        EXPECT_FALSE(listShown(completer));
        EXPECT_EQ(selectedText(), text());
    }
    KTTextAutoCompleter* completer = single({"Apricot"});
    EXPECT_FALSE(completer->tryCompletionInTextView(textView.get(), KTSTR("\t"), 0));
}

TEST_F(TextAutoCompleterTest, TheMultiWordCompleterAppendsOneSeparatorAndCompletesEachEntry)
{
    multi({"Apple", "Banana"});
    type("a");
    EXPECT_TRUE(type(","));
    EXPECT_EQ(text(), "Apple, ");
    EXPECT_TRUE(type(","));
    EXPECT_EQ(text(), "Apple, ") << "the separator is added once";
    EXPECT_EQ(textView->getSelectedRange().location, 7);
    type("b");
    EXPECT_EQ(text(), "Apple, Banana");
    EXPECT_EQ(selectedText(), "anana");
}

TEST_F(TextAutoCompleterTest, ACommaRightAfterTheCaretLeavesTheTypedEntryAsThePrefix)
{
    KTTextAutoCompleter* completer = multi({"Apple", "Banana"});
    textView->setString(testString("Apple,"));
    textView->setSelectedRange(KTMakeRange(5, 0));
    EXPECT_TRUE(type("s")) << "no candidate begins with the key alone";
    EXPECT_EQ(text(), "Apple,");
    EXPECT_TRUE(type("b"));
    EXPECT_EQ(text(), "AppleBanana,") << "the key starts a new prefix of its own";
    textView->setString(testString("Apple,"));
    textView->setSelectedRange(KTMakeRange(5, 0));
    KTString* prefix = completer->getPrefixToSearch(KTSTR("s"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(testUtf8(prefix), "s");
    const KTRange entry = completer->getCursorItemRange();
    EXPECT_GE(entry.length, 0);
}

TEST_F(TextAutoCompleterTest, AliasesComeFirstReadWithTheirTargetAndCompleteToIt)
{
    KTTextAutoCompleter* completer = single({"New York", "Newark"});
    KTTextAutoCompleterItem* alias = KTTextAutoCompleterItem::createWithCompletion(KTSTR("nyc"));
    alias->setCompletionItem(static_cast<KTTextAutoCompleterItem*>(completer->getItems()->getFirstObject()));
    completer->addItem(alias);
    EXPECT_EQ(testUtf8(alias->getMenuTitle()), "nyc -> New York");
    EXPECT_EQ(alias->getCompleter(), completer);

    KTList* found = completer->getItemsForKeyAndPrefix(KTSTR("completion"), KTSTR("n"), true);
    found->sortByFunction(
        [](KTObject* a, KTObject* b, void*) {
            auto* x = static_cast<KTTextAutoCompleterItem*>(a);
            auto* y = static_cast<KTTextAutoCompleterItem*>(b);
            return x->isAlias() == y->isAlias() ? 0 : (x->isAlias() ? -1 : 1);
        },
        nullptr);
    EXPECT_EQ(completionsOf(found).front(), "nyc -> New York");

    type("n");
    EXPECT_EQ(text(), "New York") << "an alias found by its own letters writes its target";
    EXPECT_EQ(selectedText(), "ew York");
    EXPECT_EQ(testUtf8(completer->getCompletion()), "New York");
    completer->setProposedItems(completer->getItems());
    EXPECT_EQ(completionsOf(completer->getProposedItems()), (Texts{"New York", "Newark"})) << "aliases are not proposed";
}

TEST_F(TextAutoCompleterTest, LookupsByValueStepOverAliasesAndStopAtTheEnds)
{
    KTTextAutoCompleter* completer = single({"A", "B", "C"});
    KTTextAutoCompleterItem* alias = KTTextAutoCompleterItem::createWithCompletion(KTSTR("bee"));
    alias->setCompletionItem(static_cast<KTTextAutoCompleterItem*>(completer->getItems()->getObjectAtIndex(1)));
    completer->getItems()->insertObjectAtIndex(alias, 1);
    auto completionOf = [&](const char* value, int offset) -> std::string {
        KTTextAutoCompleterItem* item = completer->getItemForKeyValueAndOffset(KTSTR("completion"), testString(value), offset);
        return item ? testUtf8(item->getOwnCompletion()) : "(none)";
    };
    struct Case {
        const char* value;
        int offset;
        const char* found;
    };
    for (const Case& c : {Case{"B", 0, "B"}, Case{"A", 1, "B"}, Case{"C", -1, "B"}, Case{"C", 1, "A"},
             Case{"A", -1, "C"}, Case{"", 1, "A"}, Case{"", -1, "C"}, Case{"bee", 0, "(none)"}, Case{"b", 0, "(none)"}})
        EXPECT_EQ(completionOf(c.value, c.offset), c.found) << c.value << " " << c.offset;
}

TEST_F(TextAutoCompleterTest, NullArgumentsFailTheirAssertions)
{
    KTTextAutoCompleter* completer = single({"A"});
    EXPECT_EQ(failedAssertion([] { KTTextSingleWordAutoCompleter::createWithCompletions(nullptr); }), "completions");
    EXPECT_EQ(failedAssertion([] { KTTextAutoCompleterItem::createWithCompletion(nullptr); }), "completion");
    EXPECT_EQ(failedAssertion([&] { completer->getItemsForKeyAndPrefix(nullptr, KTSTR("a"), false); }), "key");
    EXPECT_EQ(failedAssertion([&] { completer->getItemForKeyValueAndOffset(KTSTR("completion"), nullptr, 0); }), "value");
    EXPECT_EQ(failedAssertion([&] { completer->getValuesForKeyFromItems(KTSTR("completion"), nullptr); }), "items");
    EXPECT_EQ(failedAssertion([&] { completer->tryCompletionInTextView(nullptr, KTSTR("a"), 0); }), "textView");
}

TEST_F(TextAutoCompleterTest, TheListClosesWhenTheViewResigns)
{
    KTTextAutoCompleter* completer = single({"Apricot", "Apron"});
    type("A");
    ASSERT_TRUE(listShown(completer));
    window->getRootView()->setFirstResponder(window->getRootView());
    EXPECT_FALSE(listShown(completer));
}

//==============================================================================
// The combo box's completer

class ComboBoxCompletionTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        window->getRootView()->setTextInputEventsEnabled(false);
        combo = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
        add(combo.get(), KTMakeRect(20, 20, 140, 22));
    }
    void TearDown() override
    {
        combo = KTRef<KTComboBox>();
        ControlTest::TearDown();
    }
    KTRef<KTComboBox> combo;
};

TEST_F(ComboBoxCompletionTest, TheModeChoosesTheCompleterWhichIsMadeOnceFromTheTitlesOfThatMoment)
{
    struct Case {
        KTComboBoxMode mode;
        const char* className;
    };
    for (const Case& c : {Case{KTComboBoxTextMode, nullptr}, Case{KTComboBoxIndexMode, nullptr},
             Case{KTComboBoxIdentifierMode, "KTTextSingleWordAutoCompleter"},
             Case{KTComboBoxIdentifiersMode, "KTTextMultiWordAutoCompleter"}}) {
        KTRef<KTComboBox> box = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
        box->setMode(c.mode);
        box->setItemTitles(stringsOf({"Apricot", "Apron"}));
        KTTextAutoCompleter* completer = box->getAutoCompleter();
        if (!c.className) {
            EXPECT_EQ(completer, nullptr) << c.mode;
            continue;
        }
        ASSERT_NE(completer, nullptr) << c.mode;
        EXPECT_TRUE(completer->isKindOfClassWithName(testString(c.className))) << c.mode;
        box->addItemWithTitle(testString("Banana"));
        EXPECT_EQ(box->getAutoCompleter(), completer);
        EXPECT_EQ(completionsOf(completer->getItems()), (Texts{"Apricot", "Apron"})) << "later items are not offered";
    }
}

TEST_F(ComboBoxCompletionTest, TypingIntoTheFieldCompletesTheItemTitles)
{
    combo->setMode(KTComboBoxIdentifierMode);
    combo->setItemTitles(stringsOf({"Apricot", "Apron", "Banana"}));
    const _KTRect bounds = combo->getBounds();
    click(combo.get(), KTMakePoint(10, bounds.height / 2), {}, KTMakePoint(10, bounds.height / 2));
    ASSERT_TRUE(combo->isEditing());
    KTTextView* editor = combo->getEditor();
    EXPECT_EQ(editor->getAutoCompleter(), combo->getAutoCompleter());
    pressKey('a', 'a');
    pressKey('p', 'p');
    EXPECT_EQ(testUtf8(editor->getString()), "Apricot");
    EXPECT_EQ(testUtf8(editor->getString()->getSubstringWithRange(editor->getSelectedRange())), "ricot");
    KTWindow* list = combo->getAutoCompleter()->getMenuWindow();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(headless()->isWindowVisible(list->getPrivate()));
    combo->stopEditing();
    EXPECT_EQ(editor->getAutoCompleter(), nullptr) << "the field takes its completer back";
}

} // namespace
