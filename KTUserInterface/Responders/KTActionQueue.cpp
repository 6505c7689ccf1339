// Scripts of actions: reading, running with pauses for the user, and the log.
#include "KTUserInterface/Responders/KTActionQueue.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cstdarg>
#include <cstring>

KT_IMPLEMENT_CLASS(KTActionQueue, KTObject)

// Retained while it is current: a queue that waits for the user must outlive
// the code that started it, until it ends or is stopped.
static KTActionQueue* gCurrentActionQueue = nullptr;

static void setCurrentActionQueue(KTActionQueue* queue)
{
    if (queue == gCurrentActionQueue)
        return;
    KTActionQueue* previous = gCurrentActionQueue;
    gCurrentActionQueue = queue;
    if (queue)
        queue->retain();
    if (previous)
        previous->release();
}

namespace {

[[noreturn]] void raiseScripting(const char* format, KTObject* argument = nullptr)
{
    KTException::raiseFormat(KTSTR("ScriptingException"), format, argument);
}

bool isExactly(KTObject* object, KTClassDescription* description) { return object && object->getClassDescription() == description; }

KTString* runsModalKey() { return KTSTR("_KTRunsModalEntry"); }

} // namespace

void KTActionQueue::initObject()
{
    KTObject::initObject();
    _actions = KTNewObject<KTList>();
}

void KTActionQueue::releaseObjects()
{
    if (gCurrentActionQueue == this)
        gCurrentActionQueue = nullptr;
    closeLogFile();
    KTReleaseAndClear(_logFilePath);
    KTReleaseAndClear(_actions);
    KTReleaseAndClear(_defaults);
    KTObject::releaseObjects();
}

//==============================================================================
// Reading

void KTActionQueue::initWithContentsOfFile(KTFilePath* path)
{
    KTDictionary* script = path ? KTDictionary::createWithXMLFilePath(path) : nullptr;
    if (!script)
        raiseScripting("Parsing XML property list failed.");
    initWithDictionary(script);
}

void KTActionQueue::initWithDictionary(KTDictionary* script)
{
    KTClassDescription* dictionaryClass = KTDictionary::getClassDescriptionOfClass();
    if (!isExactly(script, dictionaryClass))
        raiseScripting("The root entry has to be a 'dict'");
    KTObject* actions = script->getObjectForKey(KTSTR("actions"));
    KTObject* defaults = script->getObjectForKey(KTSTR("defaults"));
    if (!actions)
        raiseScripting("No 'actions' found.");
    if (!isExactly(actions, KTList::getClassDescriptionOfClass()))
        raiseScripting("Value of 'actions' is not an array");
    // A "defaults" that is anything but a list would be read as one below.
    if (defaults && !isExactly(defaults, KTList::getClassDescriptionOfClass()))
        raiseScripting("Value of 'defaults' is not an array");
    KTAssign(_defaults, static_cast<KTList*>(defaults));
    _actions->removeAllObjects();
    _currentActionIndex = -1;

    KTString* actionKey = KTSTR("action");
    auto* entries = static_cast<KTList*>(actions);
    for (int i = 0; i < entries->getCount(); ++i) {
        KTObject* entry = entries->getObjectAtIndex(i);
        if (!isExactly(entry, dictionaryClass))
            raiseScripting("An action has to be a 'dict'");
        auto* description = static_cast<KTDictionary*>(entry);
        auto* name = KTCast<KTString>(description->getObjectForKey(actionKey));
        if (!name)
            raiseScripting("Action %@ has no entry 'action'", description);
        KTAction* action = KTAction::createWithName(name);
        KTDictionary* userInfo = action->getUserInfo();
        const auto copyEntries = [&](KTDictionary* from) {
            KTList* keys = from->getAllKeys();
            for (int k = 0; k < keys->getCount(); ++k) {
                KTObject* key = keys->getObjectAtIndex(k);
                if (!key->isEqualTo(actionKey))
                    userInfo->setObjectForKey(from->getObjectForKey(key), key);
            }
        };
        for (int d = 0; _defaults && d < _defaults->getCount(); ++d) {
            KTObject* defaultEntry = _defaults->getObjectAtIndex(d);
            if (!isExactly(defaultEntry, dictionaryClass))
                raiseScripting("A default entry has to be a 'dict'");
            KTObject* defaultName = static_cast<KTDictionary*>(defaultEntry)->getObjectForKey(actionKey);
            if (defaultName && defaultName->isEqualTo(name))
                copyEntries(static_cast<KTDictionary*>(defaultEntry));
        }
        copyEntries(description);
        _actions->addObject(action);
    }
}

//==============================================================================
// Running

KTActionQueue* KTActionQueue::getCurrentActionQueue() { return gCurrentActionQueue; }

KTList* KTActionQueue::getActions()
{
    KTAssert(_actions);
    return _actions;
}

KTAction* KTActionQueue::getCurrentAction()
{
    if (_currentActionIndex < 0 || _currentActionIndex >= _actions->getCount())
        return nullptr;
    return static_cast<KTAction*>(_actions->getObjectAtIndex(_currentActionIndex));
}

KTList* KTActionQueue::getActionsWithName(KTString* name)
{
    KTList* found = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _actions->getCount(); ++i) {
        auto* action = static_cast<KTAction*>(_actions->getObjectAtIndex(i));
        KTString* actionName = action->getName();
        if (name && actionName && actionName->isEqualTo(name))
            found->addObject(action);
    }
    return found;
}

void KTActionQueue::runModal()
{
    if (KTAction* action = getCurrentAction())
        action->getUserInfo()->setObjectForKey(KTNumber::createWithBoolValue(true), runsModalKey());
}

bool KTActionQueue::actionAllowsUserInteraction(KTAction* action)
{
    return action && action->getUserInfo()->getObjectForKey(runsModalKey()) != nullptr;
}

void KTActionQueue::stop()
{
    KTRef<KTActionQueue> keep = KTRef<KTActionQueue>::retain(this);
    finish();
}

void KTActionQueue::finish()
{
    _isRunning = false;
    closeLogFile();
    if (gCurrentActionQueue == this)
        setCurrentActionQueue(nullptr);
}

bool KTActionQueue::run()
{
    KTAssert(_actions);
    // The alert below and the actions may let the last reference go.
    KTRef<KTActionQueue> keep = KTRef<KTActionQueue>::retain(this);
    setCurrentActionQueue(this);
    _isRunning = true;
    _isPaused = false;
    while (_isRunning && !_isPaused) {
        KTException* raised = KTCatchException([&] {
            if (_currentActionIndex < _actions->getCount() - 1) {
                sendNextAction();
                if (actionAllowsUserInteraction(getCurrentAction()))
                    _isPaused = true;
            } else {
                finish();
            }
        });
        if (!raised)
            continue;
        _isRunning = false;
        KTString* reason = raised->getReason();
        KTString* text = reason ? KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Running script failed: %@", "Scripting"), reason)
                                : KTLocale::getUserLocalizedCString("Running script failed.", "Scripting");
        if (KTApplication* application = KTApplication::getApplication())
            application->runAlertPanel(KTLocale::getUserLocalizedCString("Scripting", "Scripting"), text, nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

void KTActionQueue::sendNextAction()
{
    KTAssert(_actions);
    if (_currentActionIndex >= _actions->getCount())
        return;
    ++_currentActionIndex;
    if (_currentActionIndex >= _actions->getCount())
        return;
    KTAction* action = getCurrentAction();
    KTApplication* application = KTApplication::getApplication();
    KTAssert(application != 0);
    KTRunInAutoreleasePool(1, [&] {
        application->getFirstResponder()->handleAction(action);
        // The work that follows a real event.
        application->didDispatchEvents();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        application->displayWindowsIfNeeded();
    });
}

//==============================================================================
// The log

void KTActionQueue::closeLogFile()
{
    if (!_logFile)
        return;
    KTFile* file = _logFile;
    _logFile = nullptr;
    file->close();
    file->release();
}

void KTActionQueue::setLogFilePath(KTFilePath* path)
{
    closeLogFile();
    KTAssign(_logFilePath, path);
}

void KTActionQueue::log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KTString* line = KTString::createWithFormatAndArguments(format, arguments);
    va_end(arguments);
    if (!_logFile) {
        if (!_logFilePath)
            return;
        KTFile* file = KTFile::createForWritingAtPath(_logFilePath);
        if (!file)
            return;
        _logFile = file;
        _logFile->retain();
    }
    const char* text = line ? line->getCString() : "";
    const size_t length = std::strlen(text);
    if (length > 0)
        _logFile->writeBytes(text, int(length));
    if (length > 0 && text[length - 1] != '\n')
        _logFile->writeBytes("\n", 1);
}
