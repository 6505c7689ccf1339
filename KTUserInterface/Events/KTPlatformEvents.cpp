// Platform input records into framework events.
#include "KTUserInterface/Events/KTPlatformEvents.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformScrollerSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

KT_IMPLEMENT_CLASS(KTPlatformInputRecord, KTObject)

namespace {

// The error the log lines carry for a record that cannot be read.
constexpr int kUnreadableRecord = -1;

int keyFlagsForModifiers(unsigned modifiers, bool isMouse)
{
    int flags = 0;
    if (modifiers & Platform::SuperModifier)
        flags |= KTControlKeyFlag | (isMouse ? KTControlClickFlag : 0);
    if (modifiers & Platform::AltModifier)
        flags |= KTOptionKeyFlag;
    if (modifiers & Platform::ShiftModifier)
        flags |= KTShiftKeyFlag;
    if (modifiers & Platform::ControlModifier)
        flags |= KTCommandKeyFlag;
    return flags;
}

bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::string utf8OfCharacter(uint32_t c)
{
    std::string out;
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

KTString* stringOfUtf8(const std::string& text) { return KTStringForSystemText(text); }

KTEvent* mouseEventFor(const Platform::InputEvent& input, int flags)
{
    if (!std::isfinite(input.x) || !std::isfinite(input.y)) {
        KTLog("KTEventForCarbonEvent(): Cannot GetEventParameter(kEventParamMouseLocation): %i", kUnreadableRecord);
        return nullptr;
    }
    const _KTPoint location = KTMakePoint(float(input.x), float(input.y));
    KTEventType type = KTMouseMovedEvent;
    int clickCount = 0;
    switch (input.kind) {
    case Platform::InputEvent::MouseDown:
        // A press on the frame or elsewhere is the platform's own.
        if (!input.isInContent)
            return nullptr;
        if (input.clickCount < 1) {
            KTLog("KTEventForCarbonEvent(): Cannot GetEventParameter(kEventParamClickCount): %i", kUnreadableRecord);
            return nullptr;
        }
        type = KTMouseDownEvent;
        clickCount = input.clickCount;
        break;
    case Platform::InputEvent::MouseUp:
        type = KTMouseUpEvent;
        break;
    case Platform::InputEvent::MouseDragged:
        type = KTMouseMovedEvent;
        break;
    case Platform::InputEvent::MouseMoved:
        return KTEvent::createMouseEventWith(KTMouseMovedEvent, location, 0, KTNoMouseButton, flags);
    case Platform::InputEvent::MouseWheel:
        return KTEvent::createMouseWheelEventWith(location, input.wheelDelta,
            KTMouseWheelAxisForPlatformWheelAxis(input.wheelAxis), flags);
    default:
        return nullptr;
    }
    // A Super-click is the secondary click, as a right click is.
    const KTMouseButton button = (input.modifiers & Platform::SuperModifier)
        ? KTSecondaryMouseButton
        : KTMouseButtonForPlatformMouseButton(input.button);
    return KTEvent::createMouseEventWith(type, location, clickCount, button, flags);
}

KTEvent* keyEventFor(const Platform::InputEvent& input, int flags)
{
    using namespace Platform::KeySymbol;
    const uint32_t key = input.keySymbol;
    uint32_t title = input.unmodifiedCharacter;
    if (title >= 'a' && title <= 'z')
        title -= 'a' - 'A';
    uint32_t character = input.character;
    if (character == 3)
        character = 13;
    if (key >= KeypadFirst && key <= KeypadLast) {
        flags |= KTKeypadKeyFlag;
        title = character;
    }
    int special = 0;
    switch (key) {
    case Left:
    case KeypadLeft:
        special = KTLeftArrowKeyFlag;
        break;
    case Right:
    case KeypadRight:
        special = KTRightArrowKeyFlag;
        break;
    case Up:
    case KeypadUp:
        special = KTUpArrowKeyFlag;
        break;
    case Down:
    case KeypadDown:
        special = KTDownArrowKeyFlag;
        break;
    case Delete:
    case KeypadDelete:
        special = KTForwardDeleteKeyFlag;
        break;
    case BackSpace:
        special = KTBackspaceKeyFlag;
        break;
    case Help:
        special = KTHelpKeyFlag;
        break;
    case Insert:
    case 0xff9e: // KP_Insert
        special = KTInsertKeyFlag;
        break;
    default:
        break;
    }
    if (special) {
        flags |= special;
        character = 0;
        title = 0;
    } else if (key >= F1 && key <= F35) {
        flags |= KTFunctionKeyFlag;
        character = 0;
        title = key - F1 + 1;
    }
    if (title > 0xFFFF)
        title = 0;
    KTString* text = character ? stringOfUtf8(utf8OfCharacter(character)) : KTSTR("");
    const KTEventType type = input.kind == Platform::InputEvent::KeyRepeat ? KTKeyRepeatEvent
        : input.kind == Platform::InputEvent::KeyUp                       ? KTKeyUpEvent
                                                                          : KTKeyDownEvent;
    return KTEvent::createKeyEventWithStringAndFlags(type, text, flags, static_cast<unsigned short>(title));
}

} // namespace

KTEvent* KTEventForPlatformEvent(const Platform::InputEvent& input)
{
    KTEvent* event = nullptr;
    switch (input.kind) {
    case Platform::InputEvent::MouseDown:
    case Platform::InputEvent::MouseUp:
    case Platform::InputEvent::MouseMoved:
    case Platform::InputEvent::MouseDragged:
    case Platform::InputEvent::MouseWheel:
        event = mouseEventFor(input, keyFlagsForModifiers(input.modifiers, true));
        break;
    case Platform::InputEvent::KeyDown:
    case Platform::InputEvent::KeyRepeat:
    case Platform::InputEvent::KeyUp:
        event = keyEventFor(input, keyFlagsForModifiers(input.modifiers, false));
        break;
    case Platform::InputEvent::ModifiersChanged:
        event = KTEvent::createKeyModifierChangedEventWithFlags(keyFlagsForModifiers(input.modifiers, false));
        break;
    case Platform::InputEvent::TextInput:
        // The text alone: modifiers are not carried.
        if (!isValidUtf8(input.text)) {
            KTLog("KTEventForCarbonEvent(): Cannot GetEventParameter(kEventParamTextInputSendText): %i", kUnreadableRecord);
            return nullptr;
        }
        event = KTEvent::createKeyEventWithStringAndFlags(KTTextInputEvent, stringOfUtf8(input.text), 0, 0);
        break;
    default:
        return nullptr;
    }
    if (event) {
        KTRef<KTPlatformInputRecord> record = KTRef<KTPlatformInputRecord>::adopt(KTNewObject<KTPlatformInputRecord>());
        record->record = input;
        event->setPlatformEvent(record.get());
    }
    return event;
}

const Platform::InputEvent* KTPlatformEventForKTEvent(KTEvent* event)
{
    KTAssert(event);
    KTObject* platformEvent = event->getPlatformEvent();
    if (!platformEvent || !platformEvent->isKindOfClassWithName(KTSTR("KTPlatformInputRecord")))
        return nullptr;
    return &static_cast<KTPlatformInputRecord*>(platformEvent)->record;
}

void KTDidHandlePlatformEvent(const Platform::InputEvent*, bool) { KTEvent::didDispatchEvent(nullptr); }

KTMouseButton KTMouseButtonForPlatformMouseButton(int button)
{
    switch (button) {
    case Platform::PrimaryButton:
        return KTPrimaryMouseButton;
    case Platform::SecondaryButton:
        return KTSecondaryMouseButton;
    case Platform::TertiaryButton:
        return KTTertiaryMouseButton;
    default:
        return KTNoMouseButton;
    }
}

KTMouseWheelAxis KTMouseWheelAxisForPlatformWheelAxis(int axis)
{
    KTAssert(axis == Platform::VerticalWheelAxis || axis == Platform::HorizontalWheelAxis);
    return axis == Platform::HorizontalWheelAxis ? KTHorizontalMouseWheelAxis : KTVerticalMouseWheelAxis;
}

uint64_t KTWindowRefForRootView(KTRootView* rootView)
{
    KTWindow* window = rootView ? rootView->getWindow() : nullptr;
    return window ? window->getPrivate() : 0;
}

//==============================================================================
// Menu key equivalents

namespace {

struct NamedKey {
    const char* name;
    uint32_t keySymbol;
};

// The names key descriptions give to keys without a character.
constexpr NamedKey kNamedKeys[] = {
    {"Left", Platform::KeySymbol::Left},
    {"Right", Platform::KeySymbol::Right},
    {"Up", Platform::KeySymbol::Up},
    {"Down", Platform::KeySymbol::Down},
    {"Delete", Platform::KeySymbol::Delete},
    {"Backspace", Platform::KeySymbol::BackSpace},
    {"Return", Platform::KeySymbol::Return},
    {"Enter", Platform::KeySymbol::KeypadEnter},
    {"Escape", Platform::KeySymbol::Escape},
    {"Esc", Platform::KeySymbol::Escape},
    {"Tab", Platform::KeySymbol::Tab},
    {"Space Bar", ' '},
    {"Space", ' '},
    {"Insert", Platform::KeySymbol::Insert},
    {"Help", Platform::KeySymbol::Help},
    {"Home", Platform::KeySymbol::Home},
    {"End", Platform::KeySymbol::End},
    {"Page Up", Platform::KeySymbol::PageUp},
    {"Page Down", Platform::KeySymbol::PageDown},
};

} // namespace

bool KTGetMenuKeyEquivalentForKeyDescription(KTString* description, KTMenuKeyEquivalent& equivalent)
{
    equivalent = KTMenuKeyEquivalent{};
    if (!description || description->getLength() == 0)
        return false;
    const std::string text = description->getCString();
    const bool hasCommand = text.find("Command") != std::string::npos;
    const bool hasShift = text.find("Shift") != std::string::npos;
    const bool hasAlt = text.find("Alt") != std::string::npos;
    const bool hasControl = text.find("Control") != std::string::npos;
    // The key is what follows the last separator; a description ending in
    // "-" names the minus key itself.
    std::string key;
    if (text == " ")
        key = " ";
    else if (text.size() >= 2 && text.back() == '-' && text[text.size() - 2] == '-')
        key = "-";
    else {
        const size_t dash = text.rfind('-');
        key = dash == std::string::npos ? text : text.substr(dash + 1);
    }
    uint32_t symbol = 0;
    for (const NamedKey& named : kNamedKeys)
        if (key == named.name)
            symbol = named.keySymbol;
    if (!symbol && key.size() >= 2 && key[0] == 'F') {
        char* end = nullptr;
        const long number = std::strtol(key.c_str() + 1, &end, 10);
        if (end && *end == '\0' && number >= 1 && number <= 35)
            symbol = Platform::KeySymbol::F1 + uint32_t(number - 1);
    }
    if (!symbol && key.size() == 1) {
        const char c = key[0];
        if ((c >= '!' && c <= '@') || (c >= 'A' && c <= 'Z') || (c >= '[' && c <= '_') || (c >= '{' && c <= '}'))
            symbol = uint32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (c >= 'a' && c <= 'z')
            symbol = uint32_t(c);
        else if (c == ' ')
            symbol = ' ';
        else {
            KTLog("KTMenuItem does not support %c as a command key.", c);
            return false;
        }
    }
    if (!symbol || !(hasCommand || hasAlt || hasControl))
        return false;
    equivalent.keySymbol = symbol;
    if (hasCommand)
        equivalent.modifiers |= Platform::ControlModifier;
    if (hasShift)
        equivalent.modifiers |= Platform::ShiftModifier;
    if (hasAlt)
        equivalent.modifiers |= Platform::AltModifier;
    if (hasControl)
        equivalent.modifiers |= Platform::SuperModifier;
    return true;
}

//==============================================================================
// Colours

KTPlatformRGBColor PlatformRGBColorForKTColor(KTColor* color)
{
    if (!color)
        return {65535, 65535, 65535};
    // Kept within the channel's range: a value outside 0 to 1 would not convert.
    auto channel = [](float value) { return uint16_t(std::clamp(value, 0.0f, 1.0f) * 65535.0f); };
    return {channel(color->getRedValue()), channel(color->getGreenValue()), channel(color->getBlueValue())};
}

KTColor* KTColorForPlatformRGBColor(KTPlatformRGBColor color)
{
    return KTColor::createWithRGBValues(color.red / 65535.0f, color.green / 65535.0f, color.blue / 65535.0f);
}

//==============================================================================
// The desktop's scroll-bar paging setting

bool getAppleScrollerPagingBehavior() { return Platform::readTrackClickJumps().value_or(false); }

void setAppleScrollerPagingBehavior(bool jumpsToClickedSpot)
{
    if (!Platform::writeTrackClickJumps(jumpsToClickedSpot))
        KTLog("Cannot store the scroll bar setting in %s.", Platform::getScrollerSettingsPath().c_str());
}
