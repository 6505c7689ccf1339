// Platform input records into framework events, and menu key equivalents.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using Kind = Platform::InputEvent::Kind;
namespace Key = Platform::KeySymbol;

// One row of the translation table. Rows with makesEvent false leave the remaining columns at zero
// or null, because the loop stops before reading them. A non-null text marks a key or text row and
// puts title in use; a null text marks a mouse row and puts button in use.
struct TranslationCase {
    const char* name;
    Platform::InputEvent record;
    bool makesEvent;
    KTEventType type;
    int flags;
    const char* text;      // keys and text input
    unsigned short title;  // keys
    int button;            // mouse
};

// The position is fixed at (10, 20) so that one check fits every mouse row. Only a press carries a
// click count, 2, and other kinds carry 0.
Platform::InputEvent mouse(Kind kind, int button, unsigned modifiers, bool inContent = true)
{
    Platform::InputEvent record;
    record.kind = kind;
    record.x = 10;
    record.y = 20;
    record.button = button;
    record.clickCount = kind == Kind::MouseDown ? 2 : 0;
    record.modifiers = modifiers;
    record.isInContent = inContent;
    return record;
}

// The two characters are separate because they can differ: the Shift row passes 'A' typed and 'a'
// unmodified and expects "A", while keypad Enter passes 3 and 13 and expects the text "\r", which
// is 13.
Platform::InputEvent key(uint32_t symbol, uint32_t character, uint32_t unmodified, unsigned modifiers = 0)
{
    Platform::InputEvent record;
    record.kind = Kind::KeyDown;
    record.keySymbol = symbol;
    record.character = character;
    record.unmodifiedCharacter = unmodified;
    record.modifiers = modifiers;
    return record;
}

Platform::InputEvent text(const char* entered, unsigned modifiers)
{
    Platform::InputEvent record;
    record.kind = Kind::TextInput;
    record.text = entered;
    record.modifiers = modifiers;
    return record;
}

TEST(KTPlatformEventsTest, RecordsTranslateByTheTables)
{
    ScopedPool pool;
    // The rows fix these rules: Super turns a primary press into a secondary one; a drag is a
    // moved event that keeps its button, while a plain move has none; Caps Lock changes the
    // character but sets no flag; letter titles are upper case, so 'x' gives 'X'; function key
    // titles are numbers, so F1 + 4 gives 5; text input drops its modifiers. The last row holds a
    // lone UTF-8 lead byte, which is not a complete character and makes no event.
    const TranslationCase cases[] = {
        {"press outside the content", mouse(Kind::MouseDown, Platform::PrimaryButton, 0, false), false, 0, 0, nullptr, 0, 0},
        {"Super-click", mouse(Kind::MouseDown, Platform::PrimaryButton, Platform::SuperModifier), true, KTMouseDownEvent,
            0x40000010, nullptr, 0, KTSecondaryMouseButton},
        {"right click", mouse(Kind::MouseDown, Platform::SecondaryButton, 0), true, KTMouseDownEvent, 0, nullptr, 0,
            KTSecondaryMouseButton},
        {"drag", mouse(Kind::MouseDragged, Platform::PrimaryButton, Platform::ShiftModifier), true, KTMouseMovedEvent,
            KTShiftKeyFlag, nullptr, 0, KTPrimaryMouseButton},
        {"move", mouse(Kind::MouseMoved, Platform::PrimaryButton, 0), true, KTMouseMovedEvent, 0, nullptr, 0, KTNoMouseButton},
        {"Shift", key('a', 'A', 'a', Platform::ShiftModifier), true, KTKeyDownEvent, KTShiftKeyFlag, "A", 'A', 0},
        {"Caps Lock", key('a', 'A', 'a', Platform::CapsLockModifier), true, KTKeyDownEvent, 0, "A", 'A', 0},
        {"Ctrl, Alt and Super", key('x', 'x', 'x', Platform::ControlModifier | Platform::AltModifier | Platform::SuperModifier),
            true, KTKeyDownEvent, KTCommandKeyFlag | KTOptionKeyFlag | KTControlKeyFlag, "x", 'X', 0},
        {"keypad 5", key(0xffb5, '5', '5'), true, KTKeyDownEvent, KTKeypadKeyFlag, "5", '5', 0},
        {"keypad Enter", key(Key::KeypadEnter, 3, 13), true, KTKeyDownEvent, KTKeypadKeyFlag, "\r", 13, 0},
        {"Left", key(Key::Left, 0, 0), true, KTKeyDownEvent, KTLeftArrowKeyFlag, "", 0, 0},
        {"F5", key(Key::F1 + 4, 0, 0), true, KTKeyDownEvent, KTFunctionKeyFlag, "", 5, 0},
        {"F35", key(Key::F35, 0, 0), true, KTKeyDownEvent, KTFunctionKeyFlag, "", 35, 0},
        {"Backspace", key(Key::BackSpace, 8, 8), true, KTKeyDownEvent, KTBackspaceKeyFlag, "", 0, 0},
        {"Return", key(Key::Return, 13, 13), true, KTKeyDownEvent, 0, "\r", 13, 0},
        {"text input", text("h\xC3\xA9llo", Platform::ControlModifier), true, KTTextInputEvent, 0, "h\xC3\xA9llo", 0, 0},
        {"broken text", text("\xC3", 0), false, 0, 0, nullptr, 0, 0},
    };
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.name);
        KTEvent* event = KTEventForPlatformEvent(c.record);
        // A mismatch ends the test here, so a row that expects an event never goes on with a null
        // one.
        ASSERT_EQ(event != nullptr, c.makesEvent);
        if (!event)
            continue;
        EXPECT_EQ(event->getEventType(), c.type);
        EXPECT_EQ(event->getKeyFlags(), c.flags);
        // The choice depends on null, not on emptiness: Left, F5 and Backspace expect an empty
        // string that still exists.
        if (c.text) {
            ASSERT_NE(event->getEnteredString(), nullptr);
            EXPECT_EQ(testUtf8(event->getEnteredString()), c.text);
            EXPECT_EQ(event->getKeyTitleCharacter(), c.title);
        } else {
            EXPECT_EQ(event->getMouseButton(), c.button);
            EXPECT_EQ(event->getMouseLocation().x, 10);
        }
        // The way back from event to record matters because translation loses detail: a drag and a
        // move are both KTMouseMovedEvent, and only the record's kind tells them apart.
        ASSERT_NE(KTPlatformEventForKTEvent(event), nullptr);
        EXPECT_EQ(KTPlatformEventForKTEvent(event)->kind, c.record.kind);
    }
}

TEST(KTPlatformEventsTest, ClickCountsComeFromThePressOnly)
{
    ScopedPool pool;
    EXPECT_EQ(KTEventForPlatformEvent(mouse(Kind::MouseDown, Platform::PrimaryButton, 0))->getClickCount(), 2);
    EXPECT_EQ(KTEventForPlatformEvent(mouse(Kind::MouseUp, Platform::PrimaryButton, 0))->getClickCount(), 0);
    // An event built from a key description never had a platform record, so the lookup gives null.
    EXPECT_EQ(KTPlatformEventForKTEvent(KTEvent::createKeyEventWithKeyDescription(KTSTR("A"))), nullptr);
}

TEST(KTPlatformEventsTest, MenuKeyEquivalentsAreTheKeysTheDescriptionsName)
{
    ScopedPool pool;
    // Symbol and modifiers are compared for refused descriptions too, and both must then be 0.
    // Command stands for the platform's Control and Control for its Super. A letter becomes its
    // lower-case symbol, the last dash of "Command--" is the key itself, and Shift alone is not
    // enough for an equivalent.
    struct Case {
        const char* description;
        bool has;
        uint32_t symbol;
        unsigned modifiers;
    } cases[] = {
        {"Command-Return", true, Key::Return, Platform::ControlModifier},
        {"Shift-Command-Backspace", true, Key::BackSpace, Platform::ShiftModifier | Platform::ControlModifier},
        {"Alt-F3", true, Key::F1 + 2, Platform::AltModifier},
        {"Command-Left", true, Key::Left, Platform::ControlModifier},
        {"Command-Escape", true, Key::Escape, Platform::ControlModifier},
        {"Control-Space Bar", true, ' ', Platform::SuperModifier},
        {"Command-S", true, 's', Platform::ControlModifier},
        {"Command--", true, '-', Platform::ControlModifier},
        {"Shift-A", false, 0, 0},
        {"Command-Nowhere", false, 0, 0},
        {"Command-~", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Made anew for each row, so that a refused description cannot show the values of the row
        // before it.
        KTMenuKeyEquivalent equivalent;
        EXPECT_EQ(KTGetMenuKeyEquivalentForKeyDescription(KTString::createWithCString(c.description), equivalent), c.has);
        EXPECT_EQ(equivalent.keySymbol, c.symbol);
        EXPECT_EQ(equivalent.modifiers, c.modifiers);
    }
}

TEST(KTPlatformEventsTest, AnUnknownWheelAxisIsRefused)
{
    ScopedPool pool;
    EXPECT_EQ(KTMouseWheelAxisForPlatformWheelAxis(Platform::HorizontalWheelAxis), KTHorizontalMouseWheelAxis);
    EXPECT_NE(KTCatchException([] { KTMouseWheelAxisForPlatformWheelAxis(7); }), nullptr);
}

TEST(KTScrollerPagingBehavior, AChoiceRoundTripsThroughTheDesktopSetting)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zephra-paging-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. An empty optional
    // means the variable was not set, which differs from being set to an empty string.
    const std::optional<std::string> savedValue = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);

    EXPECT_FALSE(getAppleScrollerPagingBehavior()) << "nothing stored: the track pages";
    // Each value differs from the one before, starting from the unset state that reads as false,
    // so a write that did nothing would show up at once.
    for (bool jumps : {true, false, true}) {
        setAppleScrollerPagingBehavior(jumps);
        EXPECT_EQ(getAppleScrollerPagingBehavior(), jumps);
    }
    // A settings file it cannot keep intact is not written: logged, unchanged.
    std::filesystem::remove(root + "/gtk-3.0/settings.ini");
    {
        // The inner scope closes the stream, which flushes the text to disk before the setter
        // looks at the file.
        std::ofstream damaged(root + "/gtk-3.0/settings.ini");
        damaged << "damaged";
    }
    LogCapture log;
    setAppleScrollerPagingBehavior(true);
    EXPECT_EQ(log.count("Cannot store the scroll bar setting in " + root + "/gtk-3.0/settings.ini."), 1);
    // False here differs both from the true stored last in the loop and from the true just
    // requested, so neither has survived in the file.
    EXPECT_FALSE(getAppleScrollerPagingBehavior());

    // The environment belongs to the whole process, so tests that run later would otherwise look
    // for settings in the directory removed below.
    if (savedValue)
        setenv("XDG_CONFIG_HOME", savedValue->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root);
}

} // namespace
