// Key descriptions in both directions, equality of key events for the
// shortcut tables, the archived form, and the mouse location the events leave.
#include "KTUITestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <gtest/gtest.h>

namespace {

// Builds the log line expected when the key part matches no known key. The key part is what
// remains after the modifiers, so "Command-Space Bar" is reported as 'Space Bar'. The line names
// createKeyEventWithKeyDescription even when the parsing function was called directly.
std::string tooLong(const char* keyPart)
{
    char line[256];
    std::snprintf(line, sizeof(line), "KTEvent::createKeyEventWithKeyDescription(): key sequence '%s' is too long", keyPart);
    return line;
}

KTString* text(const char* characters) { return KTString::createWithCString(characters); }

} // namespace

TEST(KTEventKeyDescription, ParsesModifiersKeysAndFunctionKeys)
{
    ScopedPool pool;
    // Flags add up and the order of modifiers does not matter: Command 0x0002 and Shift 0x0004
    // give 0x0006 either way round. Arrow keys are flags too, with character 0, so "Command-Left"
    // is 0x0002 + 0x0100. A function key sets 0x0080 and stores its number as the character, so
    // F12 gives 12, while a lone "F" is the letter 70. Letters are stored in upper case.
    const struct {
        const char* description;
        int flags;
        unsigned short character;
    } cases[] = {
        {"Command-Shift-A", 0x0006, 65}, {"Shift-Command-a", 0x0006, 65}, {"F12", 0x0080, 12},
        {"Command-F5", 0x0082, 5}, {"F", 0, 70}, {"5 (Num)", 0x0020, 53}, {"Command-Left", 0x0102, 0},
        {"Esc", 0, 27}, {"Return", 0, 13}, {"Control-Alt-Down", 0x0818, 0}, {"Command-Backspace", 0x4002, 0},
        {"Delete", 0x1000, 0}, {"Command-v", 0x0002, 86}, {"Alt-Up", 0x0408, 0}, {"Right", 0x0200, 0},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Neither 99 nor the -1 below is an expected result, so an output the parser failed to
        // write would show up.
        unsigned short character = 99;
        int flags = -1;
        EXPECT_TRUE(KTEvent::getCharacterAndKeyFlagsForKeyDescription(character, flags, text(c.description))) << c.description;
        EXPECT_EQ(flags, c.flags) << c.description;
        EXPECT_EQ(character, c.character) << c.description;
        EXPECT_TRUE(log.lines().empty()) << c.description;
        KTEvent* event = KTEvent::createKeyEventWithKeyDescription(text(c.description));
        EXPECT_EQ(event->getEventType(), KTKeyDownEvent);
        EXPECT_EQ(event->getKeyFlags(), c.flags);
        EXPECT_EQ(event->getKeyTitleCharacter(), c.character);
        // A description names a key and not typed text, so the entered string stays null.
        EXPECT_EQ(event->getEnteredString(), nullptr);
    }
}

TEST(KTEventKeyDescription, WhatDoesNotParseFailsWithTheLogLine)
{
    ScopedPool pool;
    // A failed parse keeps the modifiers it has already read: "Command-Space Bar" still yields
    // 0x0002. "Escape" fails here although "Esc" parses, and F0 is no function key.
    const struct {
        const char* description;
        const char* keyPart;
        int flagsFound;
    } cases[] = {
        {"F0", "F0", 0}, {"Tab", "Tab", 0}, {"Escape", "Escape", 0}, {"Command-Space Bar", "Space Bar", 0x0002},
    };
    for (const auto& c : cases) {
        LogCapture log;
        unsigned short character = 0;
        int flags = 0;
        EXPECT_FALSE(KTEvent::getCharacterAndKeyFlagsForKeyDescription(character, flags, text(c.description))) << c.description;
        // Counted before the factory below is given the same text, so the single line belongs to
        // the direct call.
        EXPECT_EQ(log.count(tooLong(c.keyPart)), 1) << c.description;
        // The factory returns an event even for text that does not parse. Callers cannot test for
        // null; the sign of failure is title character 0, with no special key among the flags.
        KTEvent* event = KTEvent::createKeyEventWithKeyDescription(text(c.description));
        EXPECT_EQ(event->getKeyTitleCharacter(), 0) << c.description;
        EXPECT_EQ(event->getKeyFlags(), c.flagsFound) << c.description;
    }
    // Starting from 1 makes the zeros below meaningful: they are written by the calls and not left
    // over. Null and empty text fail without yielding a key.
    unsigned short character = 1;
    int flags = 1;
    EXPECT_FALSE(KTEvent::getCharacterAndKeyFlagsForKeyDescription(character, flags, nullptr));
    EXPECT_FALSE(KTEvent::getCharacterAndKeyFlagsForKeyDescription(character, flags, KTString::getEmptyString()));
    EXPECT_EQ(character, 0);
    EXPECT_EQ(flags, 0);
}

TEST(KTEventKeyDescription, FormatsAndReadsBack)
{
    ScopedPool pool;
    // Formatting covers more keys than parsing, so readsBack marks the rows that survive the
    // return trip. "Space Bar", "Escape" and "Tab" are written this way but rejected by the
    // parser. Modifiers come out in a fixed order: 0x081A is Command 0x0002, Alt 0x0008, Control
    // 0x0010 and Down 0x0800, written "Command-Control-Alt-Down".
    const struct {
        unsigned short title;
        const char* entered;
        int flags;
        const char* description;
        bool readsBack;
    } cases[] = {
        {'a', nullptr, 0x0006, "Command-Shift-A", true}, {5, nullptr, 0x0080, "F5", true},
        {'5', nullptr, 0x0020, "5 (Num)", true}, {0, nullptr, 0x0100, "Left", true}, {32, nullptr, 0, "Space Bar", false},
        {27, nullptr, 0, "Escape", false}, {13, nullptr, 0x0002, "Command-Return", true},
        {0, nullptr, 0x081A, "Command-Control-Alt-Down", true}, {0, nullptr, 0x2000, "Insert", false},
        {9, nullptr, 0, "Tab", false}, {0, "\xC3\xA9t\xC3\xA9", 0, "\xC3\xA9t\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        KTString* entered = c.entered ? text(c.entered) : nullptr;
        KTString* description = KTEvent::getKeyDescription(c.title, entered, c.flags, false);
        EXPECT_STREQ(description->getCString(), c.description);
        EXPECT_FALSE(description->isMutable());
        if (!c.readsBack)
            continue;
        unsigned short character = 0;
        int flags = 0;
        EXPECT_TRUE(KTEvent::getCharacterAndKeyFlagsForKeyDescription(character, flags, description)) << c.description;
        EXPECT_EQ(flags, c.flags) << c.description;
        // A lower-case title comes back in upper case, 97 - 32 = 65 for 'a'; other values, such as
        // 5 for F5, return unchanged.
        EXPECT_EQ(character, c.title >= 'a' && c.title <= 'z' ? c.title - 32 : c.title) << c.description;
    }
    // A new capture, so that only the fallback's own line is counted. With no title character and
    // no special key, the entered text is used, here in upper case.
    LogCapture log;
    EXPECT_STREQ(KTEvent::getKeyDescription(0, text("x"), 0, false)->getCString(), "X");
    EXPECT_EQ(log.count("KTEvent::getKeyDescription(): keyTitleCharacter == 0, using keySequence"), 1);
}

TEST(KTEventKeyDescription, InstanceDescriptionsUseTheEventsOwnKey)
{
    ScopedPool pool;
    KTEvent* event = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, text("s"), KTCommandKeyFlag, 'S');
    EXPECT_STREQ(event->getKeyDescription()->getCString(), "Command-S");
    // Without a translation the user's language shows the components as they are.
    EXPECT_STREQ(event->getLocalizedKeyDescription()->getCString(), "Command-S");
}

TEST(KTEventEquality, KeyDownsOfTheSameKey)
{
    ScopedPool pool;
    // Takes the event type as a number, 2 for key down and 9 for key up, and passes a null text
    // through so that rows can leave it out.
    auto key = [](KTEventType type, const char* entered, int flags, unsigned short title) {
        return KTEvent::createKeyEventWithStringAndFlags(type, entered ? KTString::createWithCString(entered) : nullptr, flags, title);
    };
    // The rows fix the order of the comparison. Type and flags must match first. A special key
    // such as 0x0100 then ignores the text, so "x" equals "y". Otherwise equal texts decide, even
    // with titles 'A' and 'B', and different texts are unequal even with the same title. Only
    // without texts do the titles count, regardless of case, so 97 equals 65.
    const struct {
        KTEvent* a;
        KTEvent* b;
        bool equal;
        const char* what;
    } cases[] = {
        {key(2, "x", 0x0100, 0), key(2, "y", 0x0100, 0), true, "special keys compare by flags alone"},
        {key(2, nullptr, 0, 97), key(2, nullptr, 0, 65), true, "title characters compare case-insensitively"},
        {key(2, "a", 0x0002, 'A'), key(9, "a", 0x0002, 'A'), false, "a key down and a key up"},
        {key(2, "a", 0x0002, 'A'), key(2, "a", 0x0004, 'A'), false, "different flags"},
        {key(2, "a", 0, 'A'), key(2, "A", 0, 'A'), false, "entered texts compare case-sensitively"},
        {key(2, "a", 0, 'A'), key(2, "a", 0, 'B'), true, "equal texts win over title characters"},
        {key(2, nullptr, 0, 0), key(2, nullptr, 0, 0), true, "two empty keys"},
        {key(2, nullptr, 0, 'A'), key(2, nullptr, 0, 0), false, "one title character missing"},
        {KTEvent::createMouseEventWith(1, KTMakePoint(0, 0), 1, 1, 0), KTEvent::createMouseEventWith(1, KTMakePoint(0, 0), 1, 1, 0), false,
            "mouse events are never equal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a->isEqualTo(c.b), c.equal) << c.what;
    // An object of another class is simply unequal, even a string with the same text as the event.
    EXPECT_FALSE(key(2, "a", 0, 'A')->isEqualTo(KTString::createWithCString("a")));
    KTEvent* same = key(2, nullptr, 0, 0);
    EXPECT_TRUE(same->isEqualTo(same));
    // The parsed shortcut matches the typed key.
    EXPECT_TRUE(KTEvent::createKeyEventWithKeyDescription(text("Command-Left"))->isEqualTo(key(2, nullptr, 0x0102, 0)));
    // The parser stores 'S' and the typed event carries 's'. They match because neither has an
    // entered text, which leaves the case-insensitive title comparison to decide.
    EXPECT_TRUE(KTEvent::createKeyEventWithKeyDescription(text("Command-Shift-S"))->isEqualTo(key(2, nullptr, 0x0006, 's')));
}

namespace {

// The archiver is released on return, so the data must not depend on it; the caller's pool has to
// be open.
KTData* archive(KTObject* root)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(root);
}

// Returns null when the data cannot be read, which the truncation test relies on.
KTObject* unarchive(KTData* data)
{
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    return unarchiver->getRootObjectForData(data);
}

} // namespace

TEST(KTEventArchive, KeyDownsKeepTheirKeyAndOtherEventsOnlyTheirType)
{
    ScopedPool pool;
    KTEvent* key = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, text("q"), 0x0006, 'Q');
    auto* read = KTCast<KTEvent>(unarchive(archive(key)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getEventType(), KTKeyDownEvent);
    EXPECT_EQ(read->getKeyFlags(), 0x0006);
    EXPECT_STREQ(read->getEnteredString()->getCString(), "q");
    EXPECT_EQ(read->getKeyTitleCharacter(), 'Q');
    EXPECT_TRUE(read->isEqualTo(key));

    // Flags and click count differ from the defaults on purpose. After reading they are back at 0
    // and 1, which shows that a mouse event archives neither.
    KTEvent* mouse = KTEvent::createMouseEventWith(KTMouseUpEvent, KTMakePoint(3, 4), 2, 2, 0x0004);
    auto* readMouse = KTCast<KTEvent>(unarchive(archive(mouse)));
    ASSERT_NE(readMouse, nullptr);
    EXPECT_EQ(readMouse->getEventType(), KTMouseUpEvent);
    EXPECT_EQ(readMouse->getKeyFlags(), 0);
    EXPECT_EQ(readMouse->getClickCount(), 1);
}

TEST(KTEventArchive, VersionZeroReadsTitleCharacterZero)
{
    ScopedPool pool;
    KTClassDescription* description = KTEvent::getClassDescriptionOfClass();
    EXPECT_EQ(description->getVersion(), 1);
    // An archive of the older version, which had no title character.
    KTEvent* key = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, text("w"), 0x0002, 0);
    // The archiver takes the version from the class description, which all events share. It must
    // be back at 1 before anything else is archived or read, so no assertion that could leave the
    // test stands between the two calls.
    description->setVersion(0);
    KTData* old = archive(key);
    description->setVersion(1);
    auto* read = KTCast<KTEvent>(unarchive(old));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getKeyTitleCharacter(), 0);
    EXPECT_EQ(read->getKeyFlags(), 0x0002);
    EXPECT_STREQ(read->getEnteredString()->getCString(), "w");
}

TEST(KTEventArchive, EveryTruncationFails)
{
    ScopedPool pool;
    KTData* data = archive(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, text("z"), 0x0010, 'Z'));
    const int length = data->getLength();
    // Runs over each proper prefix, from no bytes up to length - 1. The full length is left out
    // because it reads successfully.
    for (int cut = 0; cut < length; ++cut) {
        KTObject* read = unarchive(KTData::createWithBytes(data->getBytes(), cut));
        auto* event = KTCast<KTEvent>(read);
        // A cut inside the event's own fields must never give a key event with wrong values.
        if (event && event->getEventType() == KTKeyDownEvent) {
            EXPECT_EQ(event->getKeyTitleCharacter(), 'Z') << cut;
        }
        // A short archive has to yield no object at all, not an event whose missing fields are
        // filled with defaults.
        EXPECT_EQ(read, nullptr) << "cut at " << cut << " of " << length;
    }
}

TEST(KTEventMouse, MouseEventsLeaveTheirLocationForModifierEvents)
{
    ScopedPool pool;
    RecordingApplicationScope application;
    KTEvent::didDispatchEvent(KTEvent::createMouseEventWith(KTMouseMovedEvent, KTMakePoint(12, 34), 0, 0, 0));
    EXPECT_EQ(KTEvent::getLastMouseLocation().x, 12);
    EXPECT_EQ(KTEvent::getLastMouseLocation().y, 34);
    // A key event has no mouse position to leave behind, so it must not overwrite the 12, 34 from
    // the move.
    KTEvent::didDispatchEvent(KTEvent::createKeyEventWithKeyDescription(text("A")));
    // The factory is given only flags; the location comes from the last mouse event.
    KTEvent* modifiers = KTEvent::createKeyModifierChangedEventWithFlags(KTShiftKeyFlag);
    EXPECT_EQ(modifiers->getEventType(), KTKeyModifiersChangedEvent);
    EXPECT_EQ(modifiers->getMouseLocation().x, 12);
    EXPECT_EQ(modifiers->getMouseLocation().y, 34);

    // A bare event shows the defaults: location -1, which no dispatch has replaced, button 1 and
    // click count 1. It is owned here and therefore released by hand.
    KTEvent* fresh = KTNewObject<KTEvent>();
    EXPECT_EQ(fresh->getMouseLocation().x, -1);
    EXPECT_EQ(fresh->getMouseButton(), 1);
    EXPECT_EQ(fresh->getClickCount(), 1);
    const std::string description = fresh->getObjectDescription()->getCString();
    // Compares only the last 25 characters, the exact length of the expected tail. A description
    // shorter than that would make substr throw.
    EXPECT_EQ(description.substr(description.size() - 25), " eventType:0 clickCount:1");
    fresh->release();
    // Both calls return the same object, so timer events are shared, and a value stored in one
    // would be seen by each user of it.
    EXPECT_EQ(KTEvent::createTimerEvent(), KTEvent::createTimerEvent());
    EXPECT_EQ(KTEvent::createDistributedNotificationEvent()->getEventType(), 13);
    EXPECT_EQ(KTEvent::createExternalDeviceEvent()->getEventType(), 12);
}

// The location by key is the point the event holds, both ways: it is read and
// written as the two floats it is, never as an integer over their bytes.
TEST(KTEventByKey, TheMouseLocationIsThePointItself)
{
    ScopedPool pool;
    // The fractions would be lost in any conversion to integers, yet 12.5 and 30.25 are exact as
    // floats, so comparing with == is sound.
    KTEvent* event = KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(12.5f, 30.25f), 1, KTPrimaryMouseButton, 0);
    auto* location = KTCast<KTValue>(event->getValueForKey(KTSTR("mouseLocation")));
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->getPoint().x, 12.5f);
    EXPECT_EQ(location->getPoint().y, 30.25f);
    // The way back uses different numbers, one of them negative, so a setter that did nothing
    // would leave 12.5 and 30.25 and fail.
    event->setValueForKey(KTValue::createWithPoint(KTMakePoint(-3.5f, 700.75f)), KTSTR("mouseLocation"));
    EXPECT_EQ(event->getMouseLocation().x, -3.5f);
    EXPECT_EQ(event->getMouseLocation().y, 700.75f);
}
