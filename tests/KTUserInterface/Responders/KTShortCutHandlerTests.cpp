// Keyboard shortcuts: the user's and the default tables, dispatch of keys to
// actions, the menus' key equivalents, the preference and shortcuts files.
#include "Support/KTObjectTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Drives a shortcut handler with key events and checks which action reaches a recording responder.
// The handler keeps a user table and a default table, both from key event to action name; a lookup
// gives the name, the responder validates it, and only then is an action sent. Changes made
// through the handler's setter go to the preferences at once, and a new handler reads its user
// table from there, so each test gets its own folder and preferences. Shortcuts files carry the
// user table from one handler to another.
KTEvent* key(const char* description) { return KTEvent::createKeyEventWithKeyDescription(s(description)); }
std::string text(KTString* string) { return string ? string->getCString() : "(nil)"; }

// Plays the part of the first responder. It accepts only the names listed in valid and writes down
// what it receives, so a test can tell a refused action from one that was not sent.
class TestShortCutResponder : public KTResponder {
    KT_DECLARE_CLASS(TestShortCutResponder)
public:
    bool validateActionName(KTString* name) override { return name && valid.count(text(name)) > 0; }
    void handleAction(KTAction* action) override
    {
        std::string entry = text(action->getName());
        // The cast gives null when the user info has no number under "keyPressed", and the entry
        // is then the bare name. The suffix therefore shows both that the state was sent and which
        // state it was.
        if (KTNumber* pressed = KTCast<KTNumber>(action->getUserInfo()->getObjectForKey(s("keyPressed"))))
            entry += pressed->getBoolValue() ? " pressed" : " released";
        received.push_back(entry);
    }
    bool handleEvent(KTEvent* event) override
    {
        passedOn.push_back(event->getEventType());
        // False means not handled, so an event that ends up here cannot turn the handler's answer
        // into true.
        return false;
    }
    std::set<std::string> valid;
    std::vector<std::string> received;
    std::vector<int> passedOn;
};
KT_IMPLEMENT_CLASS(TestShortCutResponder, KTResponder)

// Registers its actions once in the shared pool, which lives for the process.
void registerSharedActions()
{
    // SetUp() runs for each test while the shared pool stays, so without this guard every further
    // test would register the same names again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    KTActionPool* shared = KTActionPool::getActionPool();
    // Lists key down and key up but not repeat: the action hears of the press and the release, and
    // holding the key sends nothing more.
    shared->registerAction(s("TestShortCutHold"), s("Hold"), nullptr, nullptr,
        KTList::createWithObjects(KTNumber::createWithIntValue(KTKeyDownEvent), KTNumber::createWithIntValue(KTKeyUpEvent), nullptr));
    // Lists key down and repeat but not key up, so the release is left unhandled.
    shared->registerAction(s("TestShortCutRepeat"), s("Repeat"), nullptr, nullptr,
        KTList::createWithObjects(KTNumber::createWithIntValue(KTKeyDownEvent), KTNumber::createWithIntValue(KTKeyRepeatEvent), nullptr));
}

class ShortCutTest : public ViewTest {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kt-shortcuts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        KTPreferences::_resetDefaultPreferences();
        // The path has to be set before the handler is made, because a new handler loads its table
        // from the default preferences.
        KTPreferences::setDefaultFilePath(pathOf("Preferences"));
        registerSharedActions();
        handler = KTRef<KTShortCutHandler>::adopt(KTNewObject<KTShortCutHandler>());
    }
    void TearDown() override
    {
        handler = KTRef<KTShortCutHandler>();
        // The shared handler outlives a test, and one test below assigns a key in it. Dropping it
        // here keeps that key out of later tests.
        KTShortCutHandler::_resetDefaultShortCutHandler();
        KTPreferences::_resetDefaultPreferences();
        // The folder goes last, after the handler and the preferences that use files in it have
        // been dropped.
        std::filesystem::remove_all(folder);
    }
    KTFilePath* pathOf(const std::string& name) { return KTFilePathForSystemPath((folder + "/" + name).c_str()); }
    KTDictionary* storedTable()
    {
        // Gives null both when nothing is stored and when the stored value is no dictionary.
        return KTCast<KTDictionary>(KTPreferences::getDefaultPreferences()->getObjectForKey(s("KTShortCuts")));
    }
    // createKeyEventWithKeyDescription() is given no event type, so repeat and key up events are
    // made by changing the type afterwards.
    KTEvent* withType(const char* description, KTEventType type) { return key(description)->setEventType(type); }

    std::string folder;
    KTRef<KTShortCutHandler> handler;
    KTRef<TestShortCutResponder> responder = KTRef<TestShortCutResponder>::adopt(KTNewObject<TestShortCutResponder>());
};

TEST_F(ShortCutTest, PlainActionsActOnKeyDownAndRepeatWhenValidated)
{
    // KTCut is given no list of event types here, so the rule for plain actions applies: key down
    // and repeat act, key up does not.
    handler->setKeyDownForActionName(key("Command-K"), s("KTCut"));
    responder->valid = {"KTCut"};
    struct Case {
        KTEventType type;
        bool handled;
        std::vector<std::string> received;
        std::vector<int> passedOn;
    } cases[] = {
        {KTKeyDownEvent, true, {"KTCut"}, {}},
        {KTKeyRepeatEvent, true, {"KTCut"}, {}},
        {KTKeyUpEvent, false, {}, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, since the comparison is with the whole list and entries of the row
        // before would spoil it.
        responder->received.clear();
        EXPECT_EQ(handler->handleEventForResponder(withType("Command-K", c.type), responder.get()), c.handled) << c.type;
        EXPECT_EQ(responder->received, c.received) << c.type;
    }
    // A key whose action the responder cannot take now is passed on, as an
    // unknown key is: the text field or the desktop may use it.
    responder->valid.clear();
    responder->received.clear();
    EXPECT_FALSE(handler->handleEventForResponder(key("Command-K"), responder.get()));
    EXPECT_TRUE(responder->received.empty());
    // Command-J is in no table, and the call after it has no responder to ask. Both answer false,
    // just as a refused action does.
    EXPECT_FALSE(handler->handleEventForResponder(key("Command-J"), responder.get()));
    EXPECT_FALSE(handler->handleEventForResponder(key("Command-K"), nullptr));
}

// A key typed has its text ("x" for Ctrl+X); the defaults, made from their
// descriptions, have none, and tables stored before held an empty one: the
// typed key finds its action in each, by the key it was typed on.
TEST_F(ShortCutTest, ATypedKeyFindsTheActionOfItsDescriptionWhateverTextTheTableHolds)
{
    // The last argument is the key itself, which stays 'X' whether the text is "x", empty or
    // absent. The match rests on that key and the flags.
    KTEvent* typed = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s("x"), KTCommandKeyFlag, 'X');
    KTEvent* typedWithShift = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s("Z"), KTCommandKeyFlag | KTShiftKeyFlag, 'Z');
    handler->setDefaultKeyDownForActionName(key("Command-x"), s("KTCut"));
    handler->setDefaultKeyDownForActionName(key("Command-Shift-z"), s("KTRedo"));
    EXPECT_EQ(text(handler->getActionNameForKeyDown(typed)), "KTCut");
    EXPECT_EQ(text(handler->getActionNameForKeyDown(typedWithShift)), "KTRedo");
    EXPECT_EQ(text(handler->getActionNameForKeyDown(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s("x"), 0, 'X'))), "(nil)")
        << "without Ctrl it is another key";
    // A table stored with an empty text for the key.
    KTRef<KTDictionary> stored = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    // The event is the dictionary's key and the action name its value. setObjectForKey() takes the
    // value first.
    stored->setObjectForKey(s("KTCopy"), KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s(""), KTCommandKeyFlag, 'C'));
    KTPreferences::getDefaultPreferences()->setObjectForKey(stored.get(), s("KTShortCuts"));
    // A handler made earlier keeps the table it loaded, so a new one is needed to read what was
    // just stored.
    KTRef<KTShortCutHandler> reopened = KTRef<KTShortCutHandler>::adopt(KTNewObject<KTShortCutHandler>());
    EXPECT_EQ(text(reopened->getActionNameForKeyDown(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s("c"), KTCommandKeyFlag, 'C'))),
        "KTCopy");
    // Different texts still tell keys apart.
    KTEvent* a = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s("a"), 0, 'A');
    // Same key and flags as a, with only the text different, so the text alone makes the two
    // unequal.
    KTEvent* b = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s("b"), 0, 'A');
    EXPECT_FALSE(a->isEqualTo(b));
    // An empty text matches "a" rather than counting as a different text. Without this, tables
    // stored with empty texts would no longer answer to typed keys.
    EXPECT_TRUE(a->isEqualTo(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, s(""), 0, 'A')));
}

TEST_F(ShortCutTest, ActionsWithEventTypesActOnTheListedTypes)
{
    handler->setKeyDownForActionName(key("F5"), s("TestShortCutHold"));
    handler->setKeyDownForActionName(key("F6"), s("TestShortCutRepeat"));
    // Both names are valid throughout, so a row that expects false is decided by the event types
    // and not by validation.
    responder->valid = {"TestShortCutHold", "TestShortCutRepeat"};
    struct Case {
        const char* key;
        KTEventType type;
        bool handled;
        const char* received;
    } cases[] = {
        {"F5", KTKeyDownEvent, true, "TestShortCutHold pressed"},
        {"F5", KTKeyRepeatEvent, false, nullptr},
        {"F5", KTKeyUpEvent, true, "TestShortCutHold released"},
        {"F6", KTKeyRepeatEvent, true, "TestShortCutRepeat"},
        {"F6", KTKeyUpEvent, false, nullptr},
    };
    for (const Case& c : cases) {
        responder->received.clear();
        EXPECT_EQ(handler->handleEventForResponder(withType(c.key, c.type), responder.get()), c.handled) << c.key << c.type;
        // A null in the row stands for no action at all and becomes an empty list. F5 gives
        // "pressed" on key down and "released" on key up, while F6 on repeat gives the bare name.
        EXPECT_EQ(responder->received, c.received ? std::vector<std::string>{c.received} : std::vector<std::string>{})
            << c.key << c.type;
    }
}

TEST_F(ShortCutTest, KeysReachingTheApplicationGoToTheKeyWindowsFirstResponder)
{
    // Uses the shared handler and not the fixture's, because the application sends its keys
    // through the shared one.
    KTShortCutHandler::defaultShortCutHandler()->setKeyDownForActionName(key("Command-K"), s("KTCut"));
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    // No responder is handed to the handler in this test: it finds this one through the window, as
    // the getResponder() check shows.
    window->setFirstResponder(responder.get());
    responder->valid = {"KTCut"};
    EXPECT_EQ(KTShortCutHandler::defaultShortCutHandler()->getResponder(), responder.get());
    EXPECT_TRUE(application->handleEvent(key("Command-K")));
    EXPECT_FALSE(application->isKeyEventReachedApplication()) << "a key with an action counts as handled";
    EXPECT_EQ(responder->received, (std::vector<std::string>{"KTCut"}));
    EXPECT_FALSE(application->handleEvent(key("Command-J")));
    // Command-J has no action, so the event counts as having reached the application unhandled,
    // the opposite of Command-K above.
    EXPECT_TRUE(application->isKeyEventReachedApplication());
}

TEST_F(ShortCutTest, AssigningAKeyMovesItAndStoresTheTableAtOnce)
{
    handler->setKeyDownForActionName(key("Command-K"), s("KTCut"));
    // Giving KTCut a second key frees the first: Command-K then finds nothing.
    handler->setKeyDownForActionName(key("Command-L"), s("KTCut"));
    EXPECT_EQ(handler->getActionNameForKeyDown(key("Command-K")), nullptr) << "an action has one key";
    // The key moves the other way here. Command-L goes to KTCopy, which leaves KTCut without a
    // key.
    handler->setKeyDownForActionName(key("Command-L"), s("KTCopy"));
    EXPECT_EQ(text(handler->getActionNameForKeyDown(key("Command-L"))), "KTCopy");
    EXPECT_EQ(handler->getKeyDownEventForActionName(s("KTCut")), nullptr);
    KTDictionary* stored = storedTable();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isEqualTo(handler->getUserTable()));
    EXPECT_NE(stored, handler->getUserTable()) << "the preferences hold a copy";
    // A null event takes the action's key away. KTCopy held the last entry, so the table and its
    // stored copy both become empty.
    handler->setKeyDownForActionName(nullptr, s("KTCopy"));
    EXPECT_EQ(handler->getUserTable()->getCount(), 0);
    EXPECT_EQ(storedTable()->getCount(), 0);
}

TEST_F(ShortCutTest, DefaultsEnterOnlyForFreeKeysAndKeylessActions)
{
    // These two entries block the defaults in different ways: Command-C is taken by another
    // action, and KTRedo already has a key, though not the one its default asks for.
    handler->setKeyDownForActionName(key("Command-C"), s("KTOther"));
    handler->setKeyDownForActionName(key("Command-Y"), s("KTRedo"));
    // Copied so that the later comparison is with the state at this moment, even if the stored
    // table itself were changed.
    KTDictionary* stored = KTDictionary::createWithDictionary(storedTable());
    KTRef<KTActionPool> actions = KTRef<KTActionPool>::adopt(KTNewObject<KTActionPool>());
    // Of the three, only Undo can act by default: Command-C belongs to KTOther, and KTRedo is
    // already on Command-Y.
    actions->registerAction(s("KTCopy"), s("Copy"), s("Command-C"));
    actions->registerAction(s("KTUndo"), s("Undo"), s("Command-Z"));
    actions->registerAction(s("KTRedo"), s("Redo"), s("Command-Shift-Z"));
    handler->takeDefaultKeysFromActionPool(actions.get());
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTRef<KTMenu> edit = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    edit->addMenuItem(s("Paste"), s("KTPaste"), s("Command-V"));
    // An empty key description adds no default, which is why this item is missing from the count
    // of 4 below.
    edit->addMenuItem(s("Nothing"), s("KTNothing"), s(""));
    menu->addMenuItem(s("Edit"), nullptr);
    // The items with keys sit one level down, so finding Command-V proves that submenus are
    // searched too.
    menu->getLastItem()->setSubmenu(edit.get());
    handler->takeDefaultKeysFromMenu(menu.get());

    EXPECT_EQ(text(handler->getActionNameForKeyDown(key("Command-C"))), "KTOther") << "the user's key stays";
    EXPECT_EQ(text(handler->getActionNameForKeyDown(key("Command-Z"))), "KTUndo");
    EXPECT_EQ(handler->getActionNameForKeyDown(key("Command-Shift-Z")), nullptr) << "the action has a key already";
    EXPECT_EQ(text(handler->getActionNameForKeyDown(key("Command-V"))), "KTPaste");
    // Command-C, Command-Z, Command-Shift-Z and Command-V make 4. The default table also keeps the
    // keys that lose to the user's, since resetToDefaults() needs them.
    EXPECT_EQ(handler->getDefaultTable()->getCount(), 4);
    EXPECT_TRUE(storedTable()->isEqualTo(stored)) << "defaults are not stored by themselves";

    handler->resetToDefaults();
    // The reset replaces the user table instead of merging: KTOther on Command-C and KTRedo on
    // Command-Y are gone, and the result is stored at once.
    EXPECT_TRUE(handler->getUserTable()->isEqualTo(handler->getDefaultTable()));
    EXPECT_TRUE(storedTable()->isEqualTo(handler->getDefaultTable()));
    EXPECT_EQ(text(handler->getActionNameForKeyDown(key("Command-V"))), "KTPaste") << "the menu's defaults are included";
}

TEST_F(ShortCutTest, UpdateMenuShowsTheFirstKeyOfEachAction)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTRef<KTMenu> edit = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    edit->addMenuItem(s("Cut"), s("KTCut"), s("Command-X"));
    edit->addMenuItem(s("Keep"), s("KTKeep"), s("Command-E"));
    menu->addMenuItem(s("Edit"), nullptr);
    menu->getLastItem()->setSubmenu(edit.get());
    // Written straight into the table, because setKeyDownForActionName() allows an action one key
    // only and would drop Command-K when Command-J came.
    handler->getUserTable()->setObjectForKey(s("KTCut"), key("Command-K"));
    handler->getUserTable()->setObjectForKey(s("KTCut"), key("Command-J"));
    handler->updateMenu(menu.get());
    EXPECT_EQ(text(edit->getItemAtIndex(0)->getEquivalentKeyDescription()), "Command-K");
    // KTKeep has no entry in the table, so updateMenu() leaves the key that the item was made
    // with.
    EXPECT_EQ(text(edit->getItemAtIndex(1)->getEquivalentKeyDescription()), "Command-E");
    EXPECT_EQ(text(handler->getKeyDownEventForActionName(s("KTCut"))->getKeyDescription()), "Command-J") << "the last key";
}

TEST_F(ShortCutTest, ValuesThatAreNotStringsNeverAct)
{
    handler->getUserTable()->setObjectForKey(KTNumber::createWithIntValue(3), key("Command-K"));
    // The responder would accept the name "3", so only the check for a string value can keep this
    // key from acting.
    responder->valid = {"3"};
    EXPECT_EQ(handler->getActionNameForKeyDown(key("Command-K")), nullptr);
    EXPECT_FALSE(handler->handleEventForResponder(key("Command-K"), responder.get()));
    EXPECT_TRUE(responder->received.empty());
}

TEST_F(ShortCutTest, ForeignPreferenceValuesAreIgnored)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // Two kinds of wrong value: an object that is no dictionary, and a dictionary whose keys are
    // strings where events are expected. The second shows that the contents are checked and not
    // just the type of the table.
    for (KTObject* foreign : {static_cast<KTObject*>(s("not a table")),
             static_cast<KTObject*>(KTDictionary::createWithObjectsAndKeys(s("KTCut"), s("Command-K"), nullptr))}) {
        preferences->setObjectForKey(foreign, s("KTShortCuts"));
        KTRef<KTShortCutHandler> fresh = KTRef<KTShortCutHandler>::adopt(KTNewObject<KTShortCutHandler>());
        EXPECT_EQ(fresh->getUserTable()->getCount(), 0);
    }
    // The same entry with an event as its key is accepted, so the key type is what made the
    // difference above.
    preferences->setObjectForKey(KTDictionary::createWithObjectsAndKeys(s("KTCut"), key("Command-K"), nullptr), s("KTShortCuts"));
    KTRef<KTShortCutHandler> fresh = KTRef<KTShortCutHandler>::adopt(KTNewObject<KTShortCutHandler>());
    EXPECT_EQ(text(fresh->getActionNameForKeyDown(key("Command-K"))), "KTCut");
}

TEST_F(ShortCutTest, ShortcutsFilesRoundTripAndBadFilesChangeNothing)
{
    handler->setKeyDownForActionName(key("Command-K"), s("KTCut"));
    handler->setKeyDownForActionName(key("F5"), s("KTPlay"));
    handler->setKeyDownForActionName(key("Command-Shift-Left"), s("KTBack"));
    ASSERT_TRUE(handler->writeToFileAtPath(pathOf("My.shortcuts")));
    KTRef<KTShortCutHandler> other = KTRef<KTShortCutHandler>::adopt(KTNewObject<KTShortCutHandler>());
    // The new handler has already loaded the same three keys from the preferences. Without
    // emptying it, the comparison below would hold even if the file had given nothing.
    other->getUserTable()->removeAllObjects();
    ASSERT_TRUE(other->readFromFileAtPath(pathOf("My.shortcuts")));
    EXPECT_TRUE(other->getUserTable()->isEqualTo(handler->getUserTable()));
    EXPECT_EQ(text(other->getActionNameForKeyDown(key("Command-Shift-Left"))), "KTBack");

    // Unreadable, empty, truncated and foreign files answer false and change nothing.
    std::ifstream in(folder + "/My.shortcuts", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // This file and the next are sound archives with the wrong contents: a list instead of a
    // dictionary, then a dictionary keyed by strings. They reach the checks made after decoding.
    ASSERT_TRUE(archiver->writeObjectToFile(KTList::createWithObjects(s("a"), nullptr), pathOf("List.shortcuts")));
    ASSERT_TRUE(archiver->writeObjectToFile(KTDictionary::createWithObjectsAndKeys(s("KTCut"), s("K"), nullptr), pathOf("Strings.shortcuts")));
    // The temporary stream creates the file and closes it at the end of the statement. The same
    // closing flushes the half archive on the next line before it is read.
    std::ofstream(folder + "/Empty.shortcuts");
    std::ofstream(folder + "/Half.shortcuts", std::ios::binary) << archive.substr(0, archive.size() / 2);
    for (const char* name : {"Missing.shortcuts", "Empty.shortcuts", "Half.shortcuts", "List.shortcuts", "Strings.shortcuts"}) {
        EXPECT_FALSE(other->readFromFileAtPath(pathOf(name))) << name;
        // The table is full when each bad file is read, so clearing it too early or loading it in
        // part would show here.
        EXPECT_TRUE(other->getUserTable()->isEqualTo(handler->getUserTable())) << name;
    }
    // The missing folder is not created for the caller; the failure comes back as false.
    EXPECT_FALSE(handler->writeToFileAtPath(pathOf("No folder/My.shortcuts")));
}

} // namespace
