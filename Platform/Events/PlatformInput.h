// The window layer's own records of input and window events: what the
// backends (GTK, headless) hand to the framework, in the platform's terms and
// screen coordinates, before the framework translates them into its events.
// Keys are named by their X key symbols (the numbering GDK uses), so that the
// framework can tell keypad, function and arrow keys apart without GDK.
//
//     Platform::InputEvent click;
//     click.kind = Platform::InputEvent::MouseDown;
//     click.window = window;
//     click.x = 210; click.y = 130;          // screen coordinates
//     click.button = Platform::PrimaryButton;
//     click.clickCount = 1;
//     loop->deliverInputEvent(click);        // headless: straight to the handler
//
// Threads: plain values.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

using WindowIdentifier = uint64_t;

// Modifier keys held, as bits.
enum : unsigned {
    ShiftModifier = 0x1,
    ControlModifier = 0x2,
    AltModifier = 0x4,
    SuperModifier = 0x8,
    CapsLockModifier = 0x10,
};

// Mouse buttons by role, not by the server's numbering.
enum : int { NoButton = 0, PrimaryButton = 1, SecondaryButton = 2, TertiaryButton = 3 };

enum : int { VerticalWheelAxis = 0, HorizontalWheelAxis = 1 };

// The key symbols the framework tells apart (X key symbols).
namespace KeySymbol {
enum : uint32_t {
    BackSpace = 0xff08,
    Tab = 0xff09,
    Return = 0xff0d,
    Escape = 0xff1b,
    Home = 0xff50,
    Left = 0xff51,
    Up = 0xff52,
    Right = 0xff53,
    Down = 0xff54,
    PageUp = 0xff55,
    PageDown = 0xff56,
    End = 0xff57,
    Insert = 0xff63,
    Help = 0xff6a,
    KeypadFirst = 0xff80, // KP_Space
    KeypadEnter = 0xff8d,
    KeypadLeft = 0xff96,
    KeypadUp = 0xff97,
    KeypadRight = 0xff98,
    KeypadDown = 0xff99,
    KeypadDelete = 0xff9f,
    KeypadLast = 0xffbd, // KP_Equal
    F1 = 0xffbe,
    F35 = 0xffe0,
    Delete = 0xffff,
    LeftTab = 0xfe20,
};
}

struct InputEvent {
    enum Kind {
        None,
        MouseDown,
        MouseUp,
        MouseMoved,   // no button held
        MouseDragged, // a button held
        MouseWheel,
        KeyDown,
        KeyRepeat,
        KeyUp,
        ModifiersChanged,
        TextInput,
        // Ends a wait for input: the application lost the focus.
        ApplicationDeactivated,
    };
    Kind kind = None;
    WindowIdentifier window = 0;
    // Screen coordinates of the pointer.
    double x = 0;
    double y = 0;
    // False for a press outside the window's content (its frame, the desktop).
    bool isInContent = true;
    int button = NoButton;
    int clickCount = 0;
    int wheelDelta = 0;
    int wheelAxis = VerticalWheelAxis;
    unsigned modifiers = 0;
    // Keys: the key symbol, its character as typed (Unicode, 0 for none) and
    // its character in the current layout without modifiers.
    uint32_t keySymbol = 0;
    uint32_t character = 0;
    uint32_t unmodifiedCharacter = 0;
    // Text input: the entered text, UTF-8.
    std::string text;
};

// Sides of a help tag around its hot rectangle.
enum : int {
    HelpTagDefaultSide = 0,
    HelpTagOutsideLeftCentered = 2,
    HelpTagOutsideRightBottomAligned = 12,
    HelpTagInsideLeftCentered = 16,
};

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct HelpTag {
    std::string text;
    // Screen coordinates: the area where the tag stays valid.
    ScreenRect hotRect;
    int side = HelpTagDefaultSide;
};

// A cursor image: ARGB32 pixels (0xAARRGGBB, premultiplied), row by row.
struct CursorImage {
    int width = 0;
    int height = 0;
    const uint32_t* pixels = nullptr;
    int hotSpotX = 0;
    int hotSpotY = 0;
};

// What happened to a window's bounds, as bits.
enum : unsigned {
    BoundsOriginChanged = 0x1,
    BoundsSizeChanged = 0x2,
    BoundsUserResize = 0x4,
    BoundsZoom = 0x8,
};

// A window's reports to its owner; each may be nil. All run on the loop's thread.
struct WindowHandlers {
    // The window's content must be drawn (first shown, exposed without pixels).
    void (*drawContent)(void* info) = nullptr;
    // The user drags the size: the proposed content size, which the handler may change.
    void (*boundsChanging)(int& width, int& height, void* info) = nullptr;
    // Bounds changes of BoundsOriginChanged... bits.
    void (*boundsChanged)(unsigned changes, void* info) = nullptr;
    void (*collapsedChanged)(bool collapsed, void* info) = nullptr;
    // The pointer rests at a screen point: fills the tag and answers true to show one.
    bool (*helpTagContent)(double x, double y, HelpTag& tag, void* info) = nullptr;
    void* info = nullptr;
};

// The input handler of a window: answers whether the event was handled.
using InputHandler = bool (*)(const InputEvent& event, void* info);

} // namespace Platform
