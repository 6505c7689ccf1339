// Events, key descriptions, run-loop observers and the end-of-event processing.
#include "KTUserInterface/Events/KTEvent.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTCallbackBarrier.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTTimer.h"

#include <string>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTEvent, KTObject, KTEvent::setUpClassDescription)

void KTEvent::setUpClassDescription(KTClassDescription* d)
{
    d->setVersion(1);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _type);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _keyFlags);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _keySequence);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _mouseWheelAxis);
    // A point attribute, as the member is a point of two floats: an int
    // attribute would read and write the first float's bytes as an integer,
    // so "mouseLocation" by key would answer a meaningless number and a write
    // by key would leave x a garbled float and y as it was.
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _mouseLocation);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _mouseWheelDelta);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _mouseButton);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _clickCount);
    KT_ATTRIBUTE_MEMBER(d, KTEvent, _keyTitleCharacter);
}

// Class-wide state, main thread only.
static KTEvent* gCurrentEvent = nullptr;
static _KTPoint gLastMouseLocation = {0, 0};
static bool gIsProcessingEndOfEvent = false;
static KTTimer* gDistributedNotificationTimer = nullptr;

void KTEvent::initObject()
{
    KTObject::initObject();
    _mouseLocation = KTMakePoint(-1, -1);
    _mouseButton = KTPrimaryMouseButton;
    _clickCount = 1;
}

void KTEvent::releaseObjects()
{
    KTReleaseAndClear(_keySequence);
    KTReleaseAndClear(_platformEvent);
    KTObject::releaseObjects();
}

void KTEvent::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeInt(_type);
    if (_type != KTKeyDownEvent)
        return;
    coder->encodeInt(_keyFlags);
    coder->encodeObject(_keySequence);
    // The archive states the class's version; an older version has no title character.
    if (getClassDescriptionOfClass()->getVersion() >= 1)
        coder->encodeInt(_keyTitleCharacter);
}

void KTEvent::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    _type = coder->decodeInt();
    if (_type != KTKeyDownEvent)
        return;
    _keyFlags = coder->decodeInt();
    KTObject* text = coder->decodeObject();
    // The text comes from a file: anything but a string is a damaged archive.
    if (text && !KTCast<KTString>(text)) {
        coder->cancelCodingWithReason(KTSTR("The entered text of an archived key event is not a string."));
        return;
    }
    KTAssign(_keySequence, static_cast<KTString*>(text));
    if (coder->getVersionForClassname(KTSTR("KTEvent")) >= 1)
        _keyTitleCharacter = (unsigned short)coder->decodeInt();
}

KTString* KTEvent::getObjectDescription()
{
    return KTString::createWithFormat("%@ eventType:%d clickCount:%d", KTObject::getObjectDescription(), _type, _clickCount);
}

//==============================================================================
// Members

KTEvent* KTEvent::setEventType(KTEventType type)
{
    _type = type;
    return this;
}

KTEvent* KTEvent::setKeyFlags(int flags)
{
    _keyFlags = flags;
    return this;
}

KTEvent* KTEvent::setEnteredString(KTString* string)
{
    KTAssign(_keySequence, string);
    return this;
}

KTEvent* KTEvent::setMouseLocation(_KTPoint location)
{
    _mouseLocation = location;
    return this;
}

KTEvent* KTEvent::setClickCount(int count)
{
    _clickCount = count;
    return this;
}

KTEvent* KTEvent::setMouseButton(KTMouseButton button)
{
    _mouseButton = button;
    return this;
}

KTEvent* KTEvent::setMouseWheelDelta(int delta)
{
    _mouseWheelDelta = delta;
    return this;
}

KTEvent* KTEvent::setMouseWheelAxis(KTMouseWheelAxis axis)
{
    _mouseWheelAxis = axis;
    return this;
}

KTEvent* KTEvent::setKeyTitleCharacter(unsigned short character)
{
    _keyTitleCharacter = character;
    return this;
}

//==============================================================================
// Current event

KTEvent* KTEvent::getCurrentEvent() { return gCurrentEvent; }
void KTEvent::setCurrentEvent(KTEvent* event)
{
    KTAssign(gCurrentEvent, event);
    // Model code below the user interface asks the main loop what kind of
    // event is being handled.
    KTMainLoop::setCurrentEventType(event ? event->_type : 0);
}
KTEventType KTEvent::getCurrentEventType() { return gCurrentEvent ? gCurrentEvent->_type : 0; }
_KTPoint KTEvent::getLastMouseLocation() { return gLastMouseLocation; }

//==============================================================================
// Making events

static KTEvent* createEvent(KTEventType type)
{
    KTEvent* event = KTNewObject<KTEvent>();
    event->setEventType(type);
    return static_cast<KTEvent*>(event->autorelease());
}

KTEvent* KTEvent::createMouseEventWith(KTEventType type, _KTPoint location, int clickCount, KTMouseButton button, int keyFlags)
{
    return createEvent(type)->setMouseLocation(location)->setClickCount(clickCount)->setMouseButton(button)->setKeyFlags(keyFlags);
}

KTEvent* KTEvent::createMouseWheelEventWith(_KTPoint location, int delta, KTMouseWheelAxis axis, int keyFlags)
{
    return createEvent(KTMouseWheelEvent)->setMouseLocation(location)->setMouseWheelDelta(delta)->setMouseWheelAxis(axis)->setKeyFlags(keyFlags);
}

KTEvent* KTEvent::setPlatformEvent(KTObject* platformEvent)
{
    KTAssign(_platformEvent, platformEvent);
    return this;
}

KTEvent* KTEvent::createKeyEventWithStringAndFlags(KTEventType type, KTString* enteredString, int keyFlags, unsigned short titleCharacter)
{
    return createEvent(type)->setEnteredString(enteredString)->setKeyFlags(keyFlags)->setKeyTitleCharacter(titleCharacter);
}

KTEvent* KTEvent::createKeyEventWithKeyDescription(KTString* description)
{
    unsigned short character = 0;
    int flags = 0;
    if (!getCharacterAndKeyFlagsForKeyDescription(character, flags, description))
        character = 0;
    return createEvent(KTKeyDownEvent)->setKeyFlags(flags)->setKeyTitleCharacter(character);
}

KTEvent* KTEvent::createKeyModifierChangedEventWithFlags(int keyFlags)
{
    return createEvent(KTKeyModifiersChangedEvent)->setKeyFlags(keyFlags)->setMouseLocation(gLastMouseLocation);
}

static KTEvent* sharedEvent(KTEvent*& event, KTEventType type)
{
    if (!event)
        event = KTNewObject<KTEvent>()->setEventType(type);
    return event;
}

KTEvent* KTEvent::createTimerEvent()
{
    static KTEvent* event = nullptr;
    return sharedEvent(event, KTTimerEvent);
}

KTEvent* KTEvent::createExternalDeviceEvent()
{
    static KTEvent* event = nullptr;
    return sharedEvent(event, KTExternalDeviceEvent);
}

KTEvent* KTEvent::createDistributedNotificationEvent()
{
    static KTEvent* event = nullptr;
    return sharedEvent(event, KTDistributedNotificationEvent);
}

//==============================================================================
// Key descriptions

namespace {

// The characters of a string, for searching without making strings.
std::u16string charactersOf(KTString* string)
{
    std::u16string characters;
    const int length = string->getLength();
    characters.reserve(size_t(length));
    for (int i = 0; i < length; ++i)
        characters.push_back(char16_t(string->getCharacterAtIndex(i)));
    return characters;
}

bool isLowerCaseLetter(unsigned short c) { return c >= 'a' && c <= 'z'; }
unsigned short upperCase(unsigned short c) { return isLowerCaseLetter(c) ? (unsigned short)(c - 'a' + 'A') : c; }

} // namespace

bool KTEvent::getCharacterAndKeyFlagsForKeyDescription(unsigned short& character, int& keyFlags, KTString* description)
{
    character = 0;
    keyFlags = 0;
    if (!description || description->getLength() == 0)
        return false;
    const std::u16string text = charactersOf(description);
    size_t keyStart = 0;
    const size_t command = text.find(u"Command-");
    if (command != std::u16string::npos) {
        keyFlags |= KTCommandKeyFlag;
        keyStart = command + 8;
    }
    static const struct {
        const char16_t* text;
        int flag;
    } modifiers[] = {{u"Control-", KTControlKeyFlag}, {u"Alt-", KTOptionKeyFlag}, {u"Shift-", KTShiftKeyFlag}};
    for (const auto& modifier : modifiers) {
        const size_t found = text.find(modifier.text);
        if (found == std::u16string::npos)
            continue;
        keyFlags |= modifier.flag;
        const size_t end = found + std::char_traits<char16_t>::length(modifier.text);
        if (end > keyStart)
            keyStart = end;
    }
    if (text.find(u" (Num)") != std::u16string::npos)
        keyFlags |= KTKeypadKeyFlag;

    std::u16string key = text;
    if (keyStart > 0 || (keyFlags & KTKeypadKeyFlag)) {
        const size_t cut = (keyFlags & KTKeypadKeyFlag) ? 6 : 0;
        // "Command-" alone, or " (Num)" overlapping the modifiers, leaves no key.
        if (keyStart + cut >= text.size())
            return true;
        key = text.substr(keyStart, text.size() - keyStart - cut);
    }

    static const struct {
        const char16_t* text;
        int flag;
        unsigned short character;
    } names[] = {
        {u"Left", KTLeftArrowKeyFlag, 0}, {u"Right", KTRightArrowKeyFlag, 0}, {u"Down", KTDownArrowKeyFlag, 0},
        {u"Up", KTUpArrowKeyFlag, 0}, {u"Return", 0, 13}, {u"Esc", 0, 27}, {u"Delete", KTForwardDeleteKeyFlag, 0},
        {u"Backspace", KTBackspaceKeyFlag, 0},
    };
    for (const auto& name : names)
        if (key == name.text) {
            keyFlags |= name.flag;
            character = name.character;
            return true;
        }
    if (key.size() >= 2 && key[0] == u'F' && key[1] >= u'1' && key[1] <= u'9') {
        keyFlags |= KTFunctionKeyFlag;
        unsigned number = 0;
        for (size_t i = 1; i < key.size() && key[i] >= u'0' && key[i] <= u'9' && number < 10000; ++i)
            number = number * 10 + unsigned(key[i] - u'0');
        character = (unsigned short)number;
        return true;
    }
    if (key.size() == 1) {
        character = upperCase((unsigned short)key[0]);
        return true;
    }
    KTString* keyPart = KTString::createWithCharacters(reinterpret_cast<const unsigned short*>(key.data()), int(key.size()));
    KTLog("KTEvent::createKeyEventWithKeyDescription(): key sequence '%s' is too long", keyPart->getCString());
    return false;
}

KTString* KTEventKeyDescriptionComponent(const char* component) { return KTString::createStaticWithConstCString(component); }

KTString* KTEventLocalizeKeyDescriptionComponent(const char* component)
{
    return KTLocale::getUserLocalizedCString(component, "Keyboard");
}

KTString* KTEvent::getKeyDescription(unsigned short titleCharacter, KTString* enteredString, int keyFlags, bool localized)
{
    KTString* (*component)(const char*) = localized ? &KTEventLocalizeKeyDescriptionComponent : &KTEventKeyDescriptionComponent;
    unsigned short keyCharacter = titleCharacter;
    if (keyCharacter == 0 && enteredString && enteredString->getLength() == 1) {
        KTLog("KTEvent::getKeyDescription(): keyTitleCharacter == 0, using keySequence");
        keyCharacter = enteredString->getCharacterAtIndex(0);
    }
    KTString* description = KTNewObject<KTString>();
    description->autorelease();
    if (keyFlags & KTCommandKeyFlag)
        description->appendString(component("Command-"));
    if (keyFlags & KTControlKeyFlag)
        description->appendString(component("Control-"));
    if (keyFlags & KTOptionKeyFlag)
        description->appendString(component("Alt-"));
    if (keyFlags & KTShiftKeyFlag)
        description->appendString(component("Shift-"));

    if (keyFlags & KTFunctionKeyFlag) {
        description->appendFormat("F%i", int(keyCharacter));
    } else {
        static const struct {
            int flag;
            const char* text;
        } keys[] = {
            {KTForwardDeleteKeyFlag, "Delete"}, {KTInsertKeyFlag, "Insert"}, {KTHelpKeyFlag, "Help"},
            {KTLeftArrowKeyFlag, "Left"}, {KTRightArrowKeyFlag, "Right"}, {KTDownArrowKeyFlag, "Down"},
            {KTUpArrowKeyFlag, "Up"}, {KTBackspaceKeyFlag, "Backspace"},
        };
        static const struct {
            unsigned short character;
            const char* text;
        } characters[] = {
            {8, "Backspace"}, {9, "Tab"}, {10, "Line Feed"}, {12, "Form Feed"}, {13, "Return"}, {27, "Escape"}, {32, "Space Bar"},
        };
        const char* name = nullptr;
        for (const auto& key : keys)
            if (keyFlags & key.flag) {
                name = key.text;
                break;
            }
        if (!name)
            for (const auto& key : characters)
                if (keyCharacter == key.character) {
                    name = key.text;
                    break;
                }
        if (name) {
            description->appendString(component(name));
        } else {
            unsigned short shown = 0;
            if (titleCharacter != 0)
                shown = upperCase(titleCharacter);
            else if (isLowerCaseLetter(keyCharacter))
                shown = upperCase(keyCharacter);
            if (shown != 0)
                description->appendCharacters(&shown, 1);
            else if (enteredString)
                description->appendString(enteredString);
        }
    }
    if (keyFlags & KTKeypadKeyFlag)
        description->appendString(component(" (Num)"));
    description->makeImmutable();
    return description;
}

KTString* KTEvent::getKeyDescription() { return getKeyDescription(_keyTitleCharacter, _keySequence, _keyFlags, false); }
KTString* KTEvent::getLocalizedKeyDescription() { return getKeyDescription(_keyTitleCharacter, _keySequence, _keyFlags, true); }

//==============================================================================
// Equality of key events

bool KTEvent::isEqualTo(KTObject* object)
{
    if (object == this)
        return true;
    if (!object || object->getClassDescription() != getClassDescription())
        return false;
    auto* other = static_cast<KTEvent*>(object);
    if (_type != KTKeyDownEvent || other->_type != KTKeyDownEvent)
        return false;
    if ((_keyFlags & KTSpecialKeyFlags) && _keyFlags == other->_keyFlags)
        return true;
    if (_keyFlags != other->_keyFlags)
        return false;
    // An empty text is no text: the keys of shortcut tables that earlier
    // versions stored hold one, and they are the keys typed with that title.
    KTString* text = _keySequence && _keySequence->getLength() > 0 ? _keySequence : nullptr;
    KTString* otherText = other->_keySequence && other->_keySequence->getLength() > 0 ? other->_keySequence : nullptr;
    if (text && otherText)
        return text->isEqualTo(otherText);
    if (_keyTitleCharacter != 0 && other->_keyTitleCharacter != 0)
        return _keyTitleCharacter == other->_keyTitleCharacter || upperCase(_keyTitleCharacter) == upperCase(other->_keyTitleCharacter);
    return !text && !otherText && _keyTitleCharacter == 0 && other->_keyTitleCharacter == 0;
}

//==============================================================================
// Run-loop observers: one set of ten lists for the whole program, kept by the
// main loop, so that observers registered before the application existed stay.

void KTEvent::_registerRunLoopObserver(KTRunLoopObserver* observer) { KTMainLoop::registerRunLoopObserver(observer); }
void KTEvent::_unregisterRunLoopObserver(KTRunLoopObserver* observer) { KTMainLoop::unregisterRunLoopObserver(observer); }
void KTEvent::_notifyRunLoopObservers(KTEvent*, KTRunLoopState state) { KTMainLoop::passRunLoopState(state); }

//==============================================================================
// End-of-event processing

static bool isPanelOrModalWindowRunning(KTApplication* application)
{
    return application && (application->getPanelLevel() > 0 || application->getModalWindow());
}

static void drainCurrentPool()
{
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->releaseCollectedObjects();
}

static void cancelDistributedNotificationTimer()
{
    if (!gDistributedNotificationTimer)
        return;
    gDistributedNotificationTimer->invalidate();
    KTReleaseAndClear(gDistributedNotificationTimer);
}

bool KTEvent::isDistributedNotificationTimerArmed() { return gDistributedNotificationTimer != nullptr; }

void KTDistributedNotificationEventFunc(void*)
{
    KTApplication* application = KTApplication::getApplication();
    if (!gDistributedNotificationTimer || isPanelOrModalWindowRunning(application))
        return;
    KTReleaseAndClear(gDistributedNotificationTimer);
    if (application)
        application->displayWindowsIfNeeded();
    drainCurrentPool();
    if (application)
        application->willWaitForNextEvent();
}

void KTEvent::didDispatchEvent(KTEvent* event)
{
    if (gIsProcessingEndOfEvent)
        return;
    const KTEventType type = event ? event->_type : 0;
    if (type == KTMouseDownEvent || type == KTMouseMovedEvent || type == KTMouseUpEvent)
        gLastMouseLocation = event->_mouseLocation;
    gIsProcessingEndOfEvent = true;
    // Left by a raise from an observer, a handler or the application, the flag
    // would stay set and no later event would ever be processed.
    struct ClearBusyFlag {
        ~ClearBusyFlag() { gIsProcessingEndOfEvent = false; }
    } clearBusyFlag;

    KTApplication* application = KTApplication::getApplication();
    // What real-time threads and C callbacks left for the main thread joins
    // this event's work.
    KTRealTimeMailbox::drainAll();
    KTCallbackBarrier::reportAll();

    _notifyRunLoopObservers(event, KTRunLoopStateDidDispatchEvent);
    if (application)
        application->didDispatchEvents();
    _notifyRunLoopObservers(event, KTRunLoopStateDidDispatchEvents);

    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (center->hasQueuedNotifications()) {
        _notifyRunLoopObservers(event, KTRunLoopStateWillFireNotifications);
        center->fireQueuedNotifications();
        _notifyRunLoopObservers(event, KTRunLoopStateDidFireNotifications);
    }

    if (type != KTDistributedNotificationEvent && application) {
        _notifyRunLoopObservers(event, KTRunLoopStateWillCheckRedisplay);
        if (KTApplication::needsToDisplayWindows()) {
            _notifyRunLoopObservers(event, KTRunLoopStateWillRedisplay);
            application->displayWindowsIfNeeded();
            _notifyRunLoopObservers(event, KTRunLoopStateDidRedisplay);
        }
    }

    if (!event) {
        if (!isPanelOrModalWindowRunning(application)) {
            drainCurrentPool();
            if (application)
                application->willWaitForNextEvent();
        }
        return;
    }
    if (type == KTTimerEvent || type == KTMouseDownEvent || type == KTMouseMovedEvent)
        return;
    if (type == KTDistributedNotificationEvent) {
        // The redisplay, drain and idle step wait until the burst is over.
        cancelDistributedNotificationTimer();
        KTTimer* timer = new KTTimer;
        timer->_initNewObject();
        gDistributedNotificationTimer = timer;
        timer->initWithFunction(&KTDistributedNotificationEventFunc, nullptr, 0.1, false);
        return;
    }
    if (isPanelOrModalWindowRunning(application))
        return;
    if (KTAutoreleasePool::autoreleasePool()) {
        _notifyRunLoopObservers(event, KTRunLoopStateWillDrainPool);
        drainCurrentPool();
        _notifyRunLoopObservers(event, KTRunLoopStateDidDrainPool);
    }
    _notifyRunLoopObservers(event, KTRunLoopStateWillWait);
    if (application)
        application->willWaitForNextEvent();
    // The work the timer would do has just been done.
    cancelDistributedNotificationTimer();
}
