// The framework's glue to the window layer's input records: the translation
// of a platform input record into a KTEvent (modifier, key and button
// tables), the end-of-event entry for platform events handled without a
// KTEvent, and the key equivalent a menu item's key description names.
//
// Modifiers: the platform's Control is Command (0x2), Super is Control
// (0x10; on mouse events also 0x40000000, and a Super-click is the secondary
// click), Alt is Option (0x8), either Shift 0x4; Caps Lock is ignored.
//
//     KTEvent* event = KTEventForPlatformEvent(record);   // nil: leave it to the platform
//     KTMenuKeyEquivalent key;
//     KTGetMenuKeyEquivalentForKeyDescription(KTSTR("Command-Left"), key);  // Control + Left
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "Platform/Events/PlatformInput.h"

#include <cstdint>

class KTRootView;

// A platform input record kept by the event made from it.
class KTPlatformInputRecord : public KTObject {
    KT_DECLARE_CLASS(KTPlatformInputRecord)
public:
    Platform::InputEvent record;
};

KTObject* _KTNew_KTPlatformInputRecord();

// The event of a platform record (autoreleased, keeping the record), or nil
// for records that make none: a press outside the content, a deactivation,
// and unreadable records (logged).
KTEvent* KTEventForPlatformEvent(const Platform::InputEvent& platformEvent);
// The record the event was made from, nil for events made otherwise. The
// event must be given ("event").
const Platform::InputEvent* KTPlatformEventForKTEvent(KTEvent* event);
// The end-of-event processing after a platform event handled without an event.
void KTDidHandlePlatformEvent(const Platform::InputEvent* platformEvent, bool handled);
KTMouseButton KTMouseButtonForPlatformMouseButton(int button);
// Raises the assertion for an axis other than the two.
KTMouseWheelAxis KTMouseWheelAxisForPlatformWheelAxis(int axis);
// The platform window of the root view's window, 0 without one.
uint64_t KTWindowRefForRootView(KTRootView* rootView);

// A menu item's key equivalent: a key symbol with the platform's modifier bits.
struct KTMenuKeyEquivalent {
    uint32_t keySymbol = 0;
    unsigned modifiers = 0;
};
// The key the description names ("Command-Return" is Control + Return,
// "Alt-F3" Alt + F3); false (no key equivalent) for an empty description, a
// key it does not know, or one without Command, Alt or Control. A character
// that cannot be a command key logs "KTMenuItem does not support %c as a
// command key.".
bool KTGetMenuKeyEquivalentForKeyDescription(KTString* description, KTMenuKeyEquivalent& equivalent);

//==============================================================================
// Colours as the platform's 16-bit RGB triples

class KTColor;
struct KTPlatformRGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};
// Each channel times 65535, truncated; no colour gives white.
KTPlatformRGBColor PlatformRGBColorForKTColor(KTColor* color);
// A new colour (autoreleased), each channel divided by 65535.
KTColor* KTColorForPlatformRGBColor(KTPlatformRGBColor color);

//==============================================================================
// The desktop's scroll-bar paging setting

// True exactly when the user chose that a click in a scroll bar's track jumps
// to the clicked spot instead of paging (the desktop setting is stored and on).
bool getAppleScrollerPagingBehavior();
// Stores the choice for the whole desktop: true makes track clicks jump.
void setAppleScrollerPagingBehavior(bool jumpsToClickedSpot);
