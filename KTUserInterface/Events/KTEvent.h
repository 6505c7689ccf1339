// KTEvent: the framework's input event (mouse, wheel, key, text) or one of the
// three synthetic events (timer, external device, distributed notification).
// The class also keeps the current event and the last mouse location, turns
// key descriptions ("Command-Shift-A", "F5", "Left", "5 (Num)") into key
// events and back, compares key events for the shortcut tables, and runs the
// end-of-event processing that follows every dispatched event, every timer
// fire and every handled platform event: run-loop observers at ten fixed
// points, the application's didDispatchEvents, queued notifications, the
// redisplay of windows, the pool drain and the idle step.
//
//     KTEvent* key = KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-Shift-A"));
//     key->getKeyFlags();                  // KTCommandKeyFlag | KTShiftKeyFlag
//     key->getKeyDescription();            // "Command-Shift-A"
//     KTEvent::didDispatchEvent(key);      // after the key was handled
//
// Archive (class version 1): after the object's data the type (int); for a key
// down only, then the key flags (int), the entered text (object) and the key
// title character (int, version 1 and later; version 0 reads 0).
//
// Threads: main thread only; the class-wide state is unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"

#include <cstdint>

using KTEventType = int;
enum : int {
    KTMouseDownEvent = 1,
    KTKeyDownEvent = 2,
    KTTimerEvent = 3,
    KTKeyModifiersChangedEvent = 4,
    KTMouseMovedEvent = 5, // moved (button 0) or dragged (the held button)
    KTMouseUpEvent = 6,
    KTMouseWheelEvent = 7,
    KTKeyRepeatEvent = 8,
    KTKeyUpEvent = 9,
    KTExternalDeviceEvent = 12,
    KTDistributedNotificationEvent = 13, // notifications posted on other threads are waiting
    KTTextInputEvent = 14,
};

// Bits of the key flags, the same wherever key flags are read.
enum : int {
    KTCommandKeyFlag = 0x0002,
    KTShiftKeyFlag = 0x0004,
    KTOptionKeyFlag = 0x0008,
    KTControlKeyFlag = 0x0010,
    KTKeypadKeyFlag = 0x0020,
    KTHelpKeyFlag = 0x0040,
    KTFunctionKeyFlag = 0x0080, // the key title character is the function key's number
    KTLeftArrowKeyFlag = 0x0100,
    KTRightArrowKeyFlag = 0x0200,
    KTUpArrowKeyFlag = 0x0400,
    KTDownArrowKeyFlag = 0x0800,
    KTForwardDeleteKeyFlag = 0x1000,
    KTInsertKeyFlag = 0x2000,
    KTBackspaceKeyFlag = 0x4000,
    // The keys that carry no text and no title character.
    KTSpecialKeyFlags = 0x7F40,
    // With KTControlKeyFlag on mouse events made while Control was held.
    KTControlClickFlag = 0x40000000,
};

using KTMouseButton = int;
enum : int { KTNoMouseButton = 0, KTPrimaryMouseButton = 1, KTSecondaryMouseButton = 2, KTTertiaryMouseButton = 3 };

using KTMouseWheelAxis = int;
enum : int { KTVerticalMouseWheelAxis = 0, KTHorizontalMouseWheelAxis = 1 };

class KTEvent : public KTObject {
    KT_DECLARE_CLASS(KTEvent)
public:
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Two key-down events of the same key (shortcut tables compare with it).
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;

    //==============================================================================
    // Members; each setter answers the event

    KTEventType getEventType() const { return _type; }
    KTEvent* setEventType(KTEventType type);
    int getKeyFlags() const { return _keyFlags; }
    KTEvent* setKeyFlags(int flags);
    KTString* getEnteredString() const { return _keySequence; }
    KTEvent* setEnteredString(KTString* string);
    _KTPoint getMouseLocation() const { return _mouseLocation; }
    KTEvent* setMouseLocation(_KTPoint location);
    int getClickCount() const { return _clickCount; }
    KTEvent* setClickCount(int count);
    KTMouseButton getMouseButton() const { return _mouseButton; }
    KTEvent* setMouseButton(KTMouseButton button);
    int getMouseWheelDelta() const { return _mouseWheelDelta; }
    KTEvent* setMouseWheelDelta(int delta);
    KTMouseWheelAxis getMouseWheelAxis() const { return _mouseWheelAxis; }
    KTEvent* setMouseWheelAxis(KTMouseWheelAxis axis);
    unsigned short getKeyTitleCharacter() const { return _keyTitleCharacter; }
    KTEvent* setKeyTitleCharacter(unsigned short character);
    // The platform's record the event was translated from (retained); nil
    // for events made otherwise.
    KTObject* getPlatformEvent() const { return _platformEvent; }
    KTEvent* setPlatformEvent(KTObject* platformEvent);

    //==============================================================================
    // The current event and the last mouse location

    static KTEvent* getCurrentEvent();
    static void setCurrentEvent(KTEvent* event);
    // 0 without a current event.
    static KTEventType getCurrentEventType();
    // From every mouse down, moved and up that went through the end-of-event processing.
    static _KTPoint getLastMouseLocation();

    //==============================================================================
    // Making events (autoreleased, except the three shared synthetic events)

    static KTEvent* createMouseEventWith(KTEventType type, _KTPoint location, int clickCount, KTMouseButton button, int keyFlags);
    static KTEvent* createMouseWheelEventWith(_KTPoint location, int delta, KTMouseWheelAxis axis, int keyFlags);
    static KTEvent* createKeyEventWithStringAndFlags(KTEventType type, KTString* enteredString, int keyFlags, unsigned short titleCharacter);
    // A key down without text; a description that does not parse gives title
    // character 0 and the flags found before the failure.
    static KTEvent* createKeyEventWithKeyDescription(KTString* description);
    static KTEvent* createKeyModifierChangedEventWithFlags(int keyFlags);
    // Shared for the life of the process; never released.
    static KTEvent* createTimerEvent();
    static KTEvent* createExternalDeviceEvent();
    static KTEvent* createDistributedNotificationEvent();

    //==============================================================================
    // Key descriptions

    // Parses "Command-Shift-A", "F12", "5 (Num)", "Left", "Esc"; false (after the
    // log line "... key sequence '%s' is too long") for anything else.
    static bool getCharacterAndKeyFlagsForKeyDescription(unsigned short& character, int& keyFlags, KTString* description);
    // Writes "Escape", "Tab", "Space Bar", "Insert", "Help" as well, which
    // parsing does not take back.
    static KTString* getKeyDescription(unsigned short titleCharacter, KTString* enteredString, int keyFlags, bool localized);
    KTString* getKeyDescription();
    KTString* getLocalizedKeyDescription();

    //==============================================================================
    // Run-loop observers: the lists the observers of KTRunLoopObserver join.

    static void _registerRunLoopObserver(KTRunLoopObserver* observer);
    static void _unregisterRunLoopObserver(KTRunLoopObserver* observer);
    static void _notifyRunLoopObservers(KTEvent* event, KTRunLoopState state);

    //==============================================================================
    // End-of-event processing

    // After every dispatched event (nil for platform events handled without an
    // event). A call from inside one of its own steps returns at once; the
    // busy flag is cleared however the processing is left.
    static void didDispatchEvent(KTEvent* event);
    // Whether the 0.1-second timer that finishes a burst of distributed
    // notifications is armed.
    static bool isDistributedNotificationTimerArmed();

    static void setUpClassDescription(KTClassDescription* d);

private:
    KTEventType _type = 0;
    int32_t _keyFlags = 0;
    KTString* _keySequence = nullptr;
    KTMouseWheelAxis _mouseWheelAxis = 0;
    _KTPoint _mouseLocation = {-1, -1};
    int32_t _mouseWheelDelta = 0;
    KTMouseButton _mouseButton = KTPrimaryMouseButton;
    int32_t _clickCount = 1;
    unsigned short _keyTitleCharacter = 0;
    // The platform event it was translated from, retained; none for events made otherwise.
    KTObject* _platformEvent = nullptr;
};

KTObject* _KTNew_KTEvent();

// The fixed parts of key descriptions, as they are or in the user's language
// (the locale's "Keyboard" table).
KTString* KTEventKeyDescriptionComponent(const char* component);
KTString* KTEventLocalizeKeyDescriptionComponent(const char* component);

// The function of the timer that finishes a burst of distributed notifications.
void KTDistributedNotificationEventFunc(void* userData);
