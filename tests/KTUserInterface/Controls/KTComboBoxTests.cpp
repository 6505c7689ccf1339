// The combo box: items, selection by index, identifier and item lists, the
// four modes of text and selection, menu choices, the arrow part's menu, typed
// text selecting items when editing ends, drawing and the archive.
#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

#include <gtest/gtest.h>

namespace {

// The list is autoreleased, so a caller that needs it beyond the current pool must retain it. It
// holds plain strings in the order given, which suits setItemTitles; titlesOf would misread it,
// since that casts to combo box items.
KTList* listOf(std::initializer_list<const char*> texts)
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    for (const char* text : texts)
        list->addObject(testString(text));
    return list;
}

// A null list gives an empty vector just as an empty list does, so a comparison through this
// helper can't tell the two apart. The cast is unchecked: the list must hold KTComboBoxItem
// objects.
std::vector<std::string> titlesOf(KTList* items)
{
    std::vector<std::string> titles;
    for (int i = 0; items && i < items->getCount(); ++i)
        titles.push_back(testUtf8(static_cast<KTComboBoxItem*>(items->getObjectAtIndex(i))->getTitle()));
    return titles;
}

using Titles = std::vector<std::string>;

// Counts the combo boxes of its class alive, so that a test sees a read one
// freed.
class TestLiveCountingComboBox : public KTComboBox {
    KT_DECLARE_CLASS(TestLiveCountingComboBox)
public:
    // The count belongs to the class and carries over from test to test, so a test compares it
    // with a value taken at its own start, not with zero.
    TestLiveCountingComboBox() { ++live; }
    ~TestLiveCountingComboBox() override { --live; }
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveCountingComboBox, KTComboBox)

class ComboBoxTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        window->getRootView()->setTextInputEventsEnabled(false);
        // KTNewObject hands over a reference that the caller owns, and adopt takes it without
        // retaining again. A retain here would leave the combo box alive after TearDown.
        combo = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
        combo->setActionName(KTSTR("chosen"));
        combo->setResponder(recorder.get());
        // Several tests depend on this size: a width of 140 and a height of 22 put the arrow
        // part's test point at (134, 11) and the field's lower-left corner at (0, 22).
        add(combo.get(), KTMakeRect(20, 20, 140, 22));
    }
    void TearDown() override
    {
        // The fixture gives up its reference while the window of the base fixture still stands;
        // the base class takes that down afterwards.
        combo = KTRef<KTComboBox>();
        ControlTest::TearDown();
    }
    // Replaces the items of an earlier call, so a test can run several modes on one combo box.
    // Pointers got from item() before the call no longer name the current items. The selection
    // isn't reset here; a test that depends on it sets or clears it afterwards.
    void setUpItems(KTComboBoxMode mode, std::initializer_list<const char*> titles)
    {
        combo->setMode(mode);
        combo->setItemTitles(listOf(titles));
    }
    // Chooses the menu item of that title as the user would.
    void choose(const char* title)
    {
        // No menu window opens: the menu is built and the item's action sent directly. That
        // reaches the combo box because the menu's items have it as their responder, so this
        // covers the choice but not the mouse handling.
        KTMenu* menu = combo->createMenu();
        KTMenuItem* item = menu->getItemWithTitle(testString(title));
        // A fatal assertion leaves this helper but not the test that called it, which goes on with
        // the old text and selection. The title in the message tells which choice was missing.
        ASSERT_NE(item, nullptr) << title;
        item->sendAction();
    }
    std::string text() { return testUtf8(combo->getTitle()); }
    Titles selected() { return titlesOf(combo->getSelectedItems()); }
    // Looks the item up in the current item list, not in the selection. The index must be within
    // the list, and after removeAllItems there is nothing left to ask for.
    KTComboBoxItem* item(int index) { return static_cast<KTComboBoxItem*>(combo->getItems()->getObjectAtIndex(index)); }
    // Types into the text part and ends with Return. With a completer
    // (modes 2 and 3) the text comes as text input, as an input method
    // delivers it, so that it reaches the field as typed; the completer takes
    // Return, so the field is then told to stop.
    void typeAndReturn(const char* typed)
    {
        const _KTRect bounds = combo->getBounds();
        // Ten points from the left edge lies in the text part; the arrow part is pressed six
        // points from the right edge.
        click(combo.get(), KTMakePoint(10, bounds.height / 2), {}, KTMakePoint(10, bounds.height / 2));
        ASSERT_TRUE(combo->isEditing());
        // Asks the field, not the mode, since a completer made under an earlier mode is still
        // there after a change to another.
        const bool completes = combo->getAutoCompleter() != nullptr;
        for (const char* c = typed; *c; ++c) {
            // Both branches pass on one byte at a time, so the typed text must be plain ASCII; a
            // character of several UTF-8 bytes would arrive in pieces.
            if (completes)
                combo->getEditor()->handleCharacterInput(static_cast<unsigned char>(*c));
            else
                pressKey(uint32_t(*c), uint32_t(*c));
        }
        // Return has a key code of its own beside its character 13, whereas the letters above use
        // one number for both.
        pressKey(0xff0d, 13);
        // Without a completer, Return must end the editing by itself; stopping the field there as
        // well would hide a failure, which the assertion below is meant to show.
        if (completes && combo->isEditing())
            combo->stopEditing();
        ASSERT_FALSE(combo->isEditing());
    }
    // A press on the arrow part; whether it opened a menu.
    bool clickArrowPart()
    {
        const _KTRect bounds = combo->getBounds();
        // For the fixture's field this is the point (134, 11). The size is read from the bounds,
        // so the helper also fits a field of another width.
        return opensMenu(recorder.get(), [&] { pressInsideAt(KTMakePoint(bounds.width - 6, bounds.height / 2)); });
    }
    // Delivers a press without a release, at a point given in the combo box's own coordinates. A
    // test that needs a full click uses click instead.
    void pressInsideAt(_KTPoint local)
    {
        const _KTPoint p = screen(combo.get(), local);
        headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::Kind::MouseDown, window.get(), p.x, p.y));
    }

    KTRef<KTComboBox> combo;
};

} // namespace

TEST_F(ComboBoxTest, StartsAsFreeTextWithEmptyListsAndTheCommaSeparator)
{
    EXPECT_EQ(combo->getControlType(), KTControlTypeComboBox);
    EXPECT_EQ(combo->getMode(), KTComboBoxTextMode);
    EXPECT_EQ(combo->getItemCount(), 0);
    EXPECT_EQ(combo->getSelectedItems()->getCount(), 0);
    EXPECT_EQ(testUtf8(combo->getItemSeparator()), ", ");
    EXPECT_TRUE(combo->isAutoCompletionEnabled());
    // The index -1 stands for no single selected item; setSelectedItemIndex takes the same value
    // to clear the selection.
    EXPECT_EQ(combo->getSelectedItemIndex(), -1);
    // With nothing selected the identifiers come back as null, while getSelectedItems gives an
    // empty list that can be asked for its count. Callers have to treat the two differently.
    EXPECT_EQ(combo->getSelectedItemIdentifiers(), nullptr);

    KTRef<KTComboBoxItem> fresh = KTRef<KTComboBoxItem>::adopt(KTNewObject<KTComboBoxItem>());
    EXPECT_EQ(testUtf8(fresh->getTitle()), "");
    EXPECT_TRUE(fresh->isEnabled());
    EXPECT_EQ(fresh->getIdentifier(), nullptr);
    ASSERT_NE(fresh->getShortCuts(), nullptr);
    EXPECT_EQ(fresh->getShortCuts()->getCount(), 0);
}

TEST_F(ComboBoxTest, SelectionByItemIndexAndIdentifierWritesTheTitles)
{
    setUpItems(KTComboBoxIdentifierMode, {"Apricot", "Apron", "Banana"});
    // The middle item is left without an identifier, so that selecting it by index shows a
    // selected item whose identifier reads as null.
    item(0)->setIdentifier(KTNumber::createWithIntValue(10));
    item(2)->setIdentifier(KTNumber::createWithIntValue(30));
    EXPECT_EQ(testUtf8(combo->getItemTitleAtIndex(1)), "Apron");
    EXPECT_EQ(titlesOf(combo->getItems()), (Titles{"Apricot", "Apron", "Banana"}));

    combo->setSelectedItemIndex(1);
    EXPECT_EQ(text(), "Apron");
    EXPECT_EQ(combo->getSelectedItem(), item(1));
    EXPECT_EQ(combo->getSelectedItemIdentifier(), nullptr);
    combo->setSelectedItemIdentifier(KTNumber::createWithIntValue(30));
    EXPECT_EQ(text(), "Banana");
    EXPECT_EQ(combo->getSelectedItemIndex(), 2);
    // An unknown identifier clears the selection, unlike a text that names no item, which leaves
    // the selection as it was.
    combo->setSelectedItemIdentifier(KTNumber::createWithIntValue(99));
    EXPECT_EQ(combo->getSelectedItemIndex(), -1) << "an identifier of no item clears";
    EXPECT_EQ(text(), "");

    combo->setSelectedItemIndex(0);
    combo->setSelectedItemIndex(-1);
    EXPECT_EQ(combo->getSelectedItemIndex(), -1);
    EXPECT_EQ(text(), "");

    // The identifiers 30, 7 and 10 are looked up one after the other: 30 finds Banana, 7 finds
    // nothing and 10 finds Apricot. The selection keeps that order, but the text is joined in item
    // order, where Apricot comes first. The mode is still KTComboBoxIdentifierMode, so this setter
    // accepts several items even where a text isn't split.
    KTList* identifiers = KTNewObject<KTList>();
    identifiers->autorelease();
    identifiers->addObject(KTNumber::createWithIntValue(30));
    identifiers->addObject(KTNumber::createWithIntValue(7));
    identifiers->addObject(KTNumber::createWithIntValue(10));
    combo->setSelectedItemIdentifiers(identifiers);
    EXPECT_EQ(selected(), (Titles{"Banana", "Apricot"})) << "in the given order, unknown ones skipped";
    EXPECT_EQ(text(), "Apricot, Banana") << "the text in item order";
    EXPECT_EQ(combo->getSelectedItem(), nullptr) << "no single selection";
    KTList* back = combo->getSelectedItemIdentifiers();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getCount(), 2);
    EXPECT_EQ(static_cast<KTNumber*>(back->getObjectAtIndex(0))->getIntValue(), 30);
    // Null is ignored here and doesn't clear, in contrast to setSelectedItems, where null empties
    // the selection.
    combo->setSelectedItemIdentifiers(nullptr);
    EXPECT_EQ(selected(), (Titles{"Banana", "Apricot"}));

    // Removing items leaves the selection alone.
    combo->removeAllItems();
    // The titles are read from items that are no longer in the combo box's list, so selected items
    // have to outlive their removal.
    EXPECT_EQ(selected(), (Titles{"Banana", "Apricot"}));
}

TEST_F(ComboBoxTest, BadSelectionsAndNilArgumentsFailTheirAssertions)
{
    setUpItems(KTComboBoxIndexMode, {"A", "B"});
    combo->setSelectedItemIndex(0);
    KTRef<KTComboBoxItem> stranger = KTRef<KTComboBoxItem>::adopt(KTNewObject<KTComboBoxItem>());
    // failedAssertion gives the text of the failed expression, so these strings must match the
    // conditions in the combo box's code to the letter. Renaming a parameter or a member there
    // breaks the test even if the behaviour stays the same.
    EXPECT_EQ(failedAssertion([&] { combo->setSelectedItem(stranger.get()); }), "_items->containsObject(selectedItem)");
    EXPECT_EQ(failedAssertion([&] { combo->addItem(nullptr); }), "item");
    EXPECT_EQ(failedAssertion([&] { combo->removeItem(nullptr); }), "item");
    EXPECT_EQ(failedAssertion([&] { combo->setItemSeparator(nullptr); }), "kommaSpace");
    // With two items, 0 and 1 select and -1 clears. The value 2 is the first past the end and -2
    // the first below the clearing value. The test asks for some failed assertion, not for a
    // certain text.
    for (int index : {2, -2, 1000})
        EXPECT_NE(failedAssertion([&] { combo->setSelectedItemIndex(index); }), "") << index;
    EXPECT_EQ(selected(), (Titles{"A"})) << "nothing changed";
    EXPECT_EQ(text(), "A");
}

TEST_F(ComboBoxTest, TextSelectsTheItemsItNamesByMode)
{
    // The cases cover these rules: the text mode shows what it is given and leaves the selection
    // alone; the index and identifier modes take the whole text, without outer blanks, as one
    // title, so "Apricot, Banana" names nothing; case matters; an unknown title brings the old
    // text back; an empty text clears. The identifiers mode splits at the separator, skips
    // "Cherry" and keeps the order given, but shows the item order. An unknown mode such as 7
    // changes nothing.
    struct Case {
        KTComboBoxMode mode;
        const char* text;
        Titles selection;
        const char* shown;
    };
    // Each case starts with "Apron" selected and shown.
    const Case cases[] = {
        {KTComboBoxTextMode, "anything", {"Apron"}, "anything"},
        {KTComboBoxIndexMode, "  Banana ", {"Banana"}, "Banana"},
        {KTComboBoxIdentifierMode, "Apricot", {"Apricot"}, "Apricot"},
        {KTComboBoxIndexMode, "Cherry", {"Apron"}, "Apron"},
        {KTComboBoxIdentifierMode, "Apricot, Banana", {"Apron"}, "Apron"},
        {KTComboBoxIndexMode, "apricot", {"Apron"}, "Apron"},
        {KTComboBoxIndexMode, "", {}, ""},
        {KTComboBoxIdentifiersMode, "Banana ,Apricot, Cherry", {"Banana", "Apricot"}, "Apricot, Banana"},
        {KTComboBoxIdentifiersMode, "", {}, ""},
        {7, "Banana", {"Apron"}, "Apron"},
    };
    for (const Case& c : cases) {
        setUpItems(c.mode, {"Apricot", "Apron", "Banana"});
        // The selection is made anew for each case, because the case before may have changed it
        // and its items have been replaced. The null ends the argument list and is not an element.
        combo->setSelectedItems(KTList::createWithObjects(item(1), nullptr));
        combo->setStringValue(testString(c.text));
        EXPECT_EQ(selected(), c.selection) << c.mode << " '" << c.text << "'";
        EXPECT_EQ(text(), c.shown) << c.mode << " '" << c.text << "'";
    }
    // Another separator splits at itself without its blanks.
    setUpItems(KTComboBoxIdentifiersMode, {"Apricot", "Apron", "Banana"});
    // The separator serves two ways. Splitting looks for "/" alone, so "Banana/Apron" gives two
    // titles, while joining writes the full " / " between them, with Apron first because it comes
    // first among the items.
    combo->setItemSeparator(testString(" / "));
    combo->setStringValue(testString("Banana/Apron"));
    EXPECT_EQ(text(), "Apron / Banana");
}

TEST_F(ComboBoxTest, MenuChoicesToggleInTheMultipleModeAndSelectInTheOthers)
{
    setUpItems(KTComboBoxIdentifiersMode, {"A", "B", "C"});
    // C is chosen before A so that the two orders differ: the selection keeps the order of the
    // choices, the text that of the items.
    choose("C");
    choose("A");
    EXPECT_EQ(text(), "A, C") << "item order, not choice order";
    EXPECT_EQ(selected(), (Titles{"C", "A"}));
    // A second choice of a selected item takes it out again, and that sends the action too: three
    // choices, three actions.
    choose("A");
    EXPECT_EQ(text(), "C");
    EXPECT_EQ(recorder->received, (std::vector<std::string>{"chosen", "chosen", "chosen"}));

    setUpItems(KTComboBoxIndexMode, {"A", "B", "C"});
    choose("B");
    EXPECT_EQ(text(), "B");
    EXPECT_EQ(combo->getSelectedItemIndex(), 1);

    setUpItems(KTComboBoxTextMode, {"A", "B", "C"});
    // The text mode leaves an existing selection alone, so B from the part before could still be
    // selected at the end and hide what the choice of C does.
    combo->setSelectedItems(nullptr);
    choose("C");
    EXPECT_EQ(text(), "C");
    EXPECT_TRUE(selected().empty()) << "free text selects nothing";
}

TEST_F(ComboBoxTest, MenusCheckTheSelectedItemsOutsideTheTextMode)
{
    for (KTComboBoxMode mode : {KTComboBoxTextMode, KTComboBoxIndexMode, KTComboBoxIdentifierMode, KTComboBoxIdentifiersMode}) {
        setUpItems(mode, {"A", "B", "C"});
        // The disabled item is not among the selected ones, so the check mark and the enabled
        // state are tested apart from each other.
        item(2)->setEnabled(false);
        KTList* two = KTList::createWithObjects(item(0), nullptr);
        two->addObject(item(1));
        // Just the identifiers mode gets two selected items. The menu then has marks on A and B;
        // in the index and identifier modes it has one on B. In the text mode B is selected as
        // well but must stay unmarked.
        combo->setSelectedItems(mode == KTComboBoxIdentifiersMode ? two : KTList::createWithObjects(item(1), nullptr));
        KTMenu* menu = combo->createMenu();
        ASSERT_EQ(menu->getItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            KTMenuItem* menuItem = menu->getItemAtIndex(i);
            // Compares by identity, so an equal but different item would not count as selected.
            const bool selectedItem = combo->getSelectedItems()->containsObjectIdenticalTo(item(i));
            EXPECT_EQ(menuItem->isChecked(), mode != KTComboBoxTextMode && selectedItem) << mode << " " << i;
            EXPECT_EQ(menuItem->isEnabled(), i != 2);
            EXPECT_EQ(testUtf8(menuItem->getActionName()), "KTComboBoxMenuAction");
            // The menu's items report to the combo box, not to its responder. The combo box first
            // turns the choice into text and selection and then sends its own action name.
            EXPECT_EQ(menuItem->getResponder(), combo.get());
        }
    }
}

TEST_F(ComboBoxTest, TheArrowPartRunsTheMenuUnderTheFieldOnlyWhenEnabledAndEditable)
{
    setUpItems(KTComboBoxIndexMode, {"Apricot", "Apron", "Banana"});
    struct Case {
        bool enabled, editable, opens;
    };
    // The case that opens the menu comes last, because its choice changes the text and starts
    // editing, which would disturb the cases that expect no menu.
    for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        combo->setEnabled(c.enabled);
        combo->setEditable(c.editable);
        EXPECT_EQ(clickArrowPart(), c.opens) << c.enabled << c.editable;
    }
    EXPECT_EQ(text(), "Apricot") << "the opened menu chose its first item";
    EXPECT_EQ(window->getRootView()->getFirstResponder(), window->getRootView()->getFieldEditor())
        << "the combo box edits again after the choice";
    // A menu left without a choice shows where it opened: under the field's
    // lower-left corner, at least as large as the field.
    combo->stopEditing();
    // The same point as in clickArrowPart, but pressed without opensMenu, so that no item is
    // chosen and the menu window can still be measured.
    pressInsideAt(KTMakePoint(134, 11));
    std::vector<Platform::WindowIdentifier> menus = menuWindows(headless());
    ASSERT_FALSE(menus.empty());
    const Platform::ScreenRect menuRect = headless()->getWindowContentRect(menus.front());
    // The vertical coordinate grows downwards, so the lower-left corner of a field 22 high is at
    // (0, 22).
    const _KTPoint corner = screen(combo.get(), KTMakePoint(0, 22));
    EXPECT_EQ(menuRect.x, corner.x);
    EXPECT_EQ(menuRect.y, corner.y);
    EXPECT_GE(menuRect.width, 140);
    EXPECT_GE(menuRect.height, 22);
    EXPECT_EQ(text(), "Apricot");
}

TEST_F(ComboBoxTest, TypedTextSelectsTheItemsAndTheFieldKeepsIt)
{
    setUpItems(KTComboBoxIndexMode, {"Apricot", "Apron", "Banana"});
    // The field starts with "Apricot" in it. The typed "Banana" names an item just because typing
    // after the click replaces that text and doesn't add to it.
    combo->setSelectedItemIndex(0);
    typeAndReturn("Banana");
    EXPECT_EQ(selected(), (Titles{"Banana"}));
    typeAndReturn("Cherry");
    EXPECT_EQ(selected(), (Titles{"Banana"})) << "a text naming no item keeps the selection";

    // Escape gives the typed text up without selecting anything.
    combo->setSelectedItemIndex(1);
    const _KTRect bounds = combo->getBounds();
    click(combo.get(), KTMakePoint(10, bounds.height / 2), {}, KTMakePoint(10, bounds.height / 2));
    // The typed text is the title of an item on purpose: had Escape ended the editing the way
    // Return does, Banana would be selected in place of Apron.
    for (const char* c = "Banana"; *c; ++c)
        pressKey(uint32_t(*c), uint32_t(*c));
    pressKey(0xff1b, 27);
    EXPECT_FALSE(combo->isEditing());
    EXPECT_EQ(selected(), (Titles{"Apron"}));
    EXPECT_EQ(text(), "Apron");

    // Last: a completer, once made, stays with the field whatever the mode.
    setUpItems(KTComboBoxIdentifiersMode, {"A", "B", "C"});
    // The typing above has already sent actions, so the test compares with the count at this
    // point.
    const size_t actionsBefore = recorder->received.size();
    typeAndReturn("C ,A");
    EXPECT_EQ(selected(), (Titles{"C", "A"}));
    // Text typed by the user stays as it was typed, although the selection follows it. Set through
    // setStringValue, a list in this mode is rewritten in item order with the separator, which
    // would give "A, C" here.
    EXPECT_EQ(text(), "C ,A");
    EXPECT_EQ(recorder->received.size(), actionsBefore + 1);
}

TEST_F(ComboBoxTest, DrawsAsAComboBoxWithItsTextUnlessEditing)
{
    setUpItems(KTComboBoxIndexMode, {"Apricot"});
    combo->setSelectedItemIndex(0);
    drawWindow();
    // One text call is expected for the whole window, so another control drawing text would fail
    // this as well.
    ASSERT_EQ(appearance->callsOf("text").size(), 1u);
    EXPECT_EQ(appearance->callsOf("text")[0].type, KTControlTypeComboBox);
    EXPECT_EQ(appearance->callsOf("text")[0].text, "Apricot");
    std::vector<TestDrawCall> backgrounds = appearance->callsOf("background");
    ASSERT_FALSE(backgrounds.empty());
    EXPECT_EQ(backgrounds[0].type, KTControlTypeComboBox);
    EXPECT_EQ(backgrounds[0].border, 8);
    EXPECT_TRUE(backgrounds[0].enabled);
    EXPECT_FALSE(backgrounds[0].focused);

    combo->setEditable(false);
    combo->setBordered(false);
    drawWindow();
    // The first drawing did record such a background, so this also depends on drawWindow starting
    // its record afresh. Backgrounds of other control types are allowed.
    for (const TestDrawCall& call : appearance->callsOf("background"))
        EXPECT_NE(call.type, KTControlTypeComboBox) << "no border";
}

TEST_F(ComboBoxTest, ArchivesItemsSelectionModeAndSeparator)
{
    // Takes the place of the fixture's combo box with one that is in no window and has neither
    // responder nor action name, so the archive starts from the control alone.
    combo = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
    setUpItems(KTComboBoxIdentifiersMode, {"A", "B", "C"});
    // A string serves as identifier here where other tests use numbers; the later cast to KTString
    // checks that its type comes back too.
    item(1)->setIdentifier(testString("b"));
    item(2)->setEnabled(false);
    combo->setItemSeparator(testString(" + "));
    // The separator has to be set before this line, because the text is split by it. "C + B"
    // selects C and then B, while the title becomes "B + C".
    combo->setStringValue(testString("C + B"));
    combo->setAutoCompletionEnabled(false);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* archive = archiver->getDataForRootObject(combo.get());
    ASSERT_NE(archive, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* decoded = KTCast<KTComboBox>(unarchiver->getRootObjectForData(archive));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->getMode(), KTComboBoxIdentifiersMode);
    EXPECT_EQ(titlesOf(decoded->getItems()), (Titles{"A", "B", "C"}));
    EXPECT_EQ(titlesOf(decoded->getSelectedItems()), (Titles{"C", "B"}));
    // The selection must refer to the decoded items themselves. Equal copies would pass the
    // comparison of titles above, but changes to an item would then miss its selected twin.
    EXPECT_EQ(decoded->getSelectedItems()->getObjectAtIndex(0), decoded->getItems()->getObjectAtIndex(2)) << "the same items";
    EXPECT_EQ(testUtf8(decoded->getItemSeparator()), " + ");
    EXPECT_FALSE(decoded->isAutoCompletionEnabled());
    EXPECT_FALSE(static_cast<KTComboBoxItem*>(decoded->getItems()->getObjectAtIndex(2))->isEnabled());
    EXPECT_EQ(testUtf8(KTCast<KTString>(static_cast<KTComboBoxItem*>(decoded->getItems()->getObjectAtIndex(1))->getIdentifier())), "b");
    EXPECT_EQ(testUtf8(decoded->getTitle()), "B + C");
}

// An item that names its own combo box (or the item itself) as identifier,
// alone or in a list, would keep the combo box alive for ever: such an
// identifier reads as absent, others stay, and the read combo box is freed
// with its last reference.
TEST_F(ComboBoxTest, ArchivedItemIdentifiersThatLeadBackReadAsAbsent)
{
    // Taken before the first combo box is made; both later checks expect the count to be back at
    // this value.
    const int before = TestLiveCountingComboBox::live;
    KTData* archive = nullptr;
    {
        // Declared first in the block and so destroyed last: the references held by the locals go
        // before the pool drains.
        ScopedPool pool;
        KTRef<TestLiveCountingComboBox> source = KTRef<TestLiveCountingComboBox>::adopt(KTNewObject<TestLiveCountingComboBox>());
        source->setItemTitles(listOf({"box", "in a list", "itself", "kept"}));
        KTList* items = source->getItems();
        auto at = [&](int i) { return static_cast<KTComboBoxItem*>(items->getObjectAtIndex(i)); };
        // The first three items are the ones that lead back: straight to the combo box, through a
        // list that also holds a harmless string, and to the item itself. The fourth has a plain
        // string and shows that a harmless identifier is kept.
        at(0)->setIdentifier(source.get());
        at(1)->setIdentifier(KTList::createWithObjects(testString("x"), source.get(), nullptr));
        at(2)->setIdentifier(at(2));
        at(3)->setIdentifier(testString("kept"));
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        archive = archiver->getDataForRootObject(source.get());
        ASSERT_NE(archive, nullptr);
        // The archive is used after the block, but the pool would take it along at its end. The
        // matching release follows the second block.
        archive->retain();
        // Breaks the cycles in the source by hand. Otherwise its items would keep it alive, and
        // the count below could not return to its start.
        for (int i = 0; i < 3; ++i)
            at(i)->setIdentifier(nullptr);
    }
    ASSERT_EQ(TestLiveCountingComboBox::live, before);
    {
        // The test owns no reference to the decoded combo box, so whatever still holds it must let
        // go by the end of this block, before the last count is taken.
        ScopedPool pool;
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        auto* decoded = KTCast<KTComboBox>(unarchiver->getRootObjectForData(archive));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(titlesOf(decoded->getItems()), (Titles{"box", "in a list", "itself", "kept"}));
        // For the second item the whole list is gone, including the string that was in it, and not
        // just the element that led back.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(static_cast<KTComboBoxItem*>(decoded->getItems()->getObjectAtIndex(i))->getIdentifier(), nullptr) << i;
        EXPECT_EQ(testUtf8(KTCast<KTString>(static_cast<KTComboBoxItem*>(decoded->getItems()->getObjectAtIndex(3))->getIdentifier())), "kept");
        decoded->responderHierarchyWillBeReleased();
    }
    archive->release();
    EXPECT_EQ(TestLiveCountingComboBox::live, before) << "the read combo box is freed";
}

TEST_F(ComboBoxTest, AutoCompletionFlagIsEditableByNameAndAnnounced)
{
    // The method is found by its name. The signature "vb" stands for no result and one bool
    // argument, which follows it.
    KTMethodInvocation::createWithParameters(combo.get(), "_editAutoCompletionEnabled", "vb", false)->invoke();
    EXPECT_FALSE(combo->isAutoCompletionEnabled());
    combo->setValueForKey(KTNumber::createWithBoolValue(true), KTSTR("autoCompletionEnabled"));
    EXPECT_TRUE(combo->isAutoCompletionEnabled());
    // Modes are plain numbers when set by key, and 3 is KTComboBoxIdentifiersMode.
    combo->setValueForKey(KTNumber::createWithIntValue(3), KTSTR("mode"));
    EXPECT_EQ(combo->getMode(), KTComboBoxIdentifiersMode);
}
