/*
 * Raises exceptions as C++ throws aimed at one handler record, and turns failed assertions and
 * nonzero error codes into such raises. Each thread holds the head of a linked list of records
 * living in the protecting stack frames; _KTAddHandler pushes one, and raise(), _KTRemoveHandler
 * or the record's destructor unlinks it. The static raise functions and the assertion functions
 * build an autoreleased exception and end in the member raise(), which stores it in the innermost
 * record and throws a signal naming that record. With an empty chain, the process-wide
 * KTUncaughtExceptionHandler is called instead.
 */
#include "KTFoundation/Runtime/KTException.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTThread.h"

#include <cstdarg>
#include <cstdio>
#include <string>

KT_IMPLEMENT_CLASS(KTException, KTObject)

KTUncaughtExceptionHandlerFunction KTUncaughtExceptionHandler = nullptr;

//==============================================================================
// The handler chain

_KTExceptionHandler::~_KTExceptionHandler()
{
    // raise() and _KTRemoveHandler clear the flag when they unlink a record, so there is nothing
    // left to undo here.
    if (!isLinked)
        return;
    KTThread* thread = KTThread::getCurrentThread();
    if (thread->_getExceptionHandler() == this)
        thread->_setExceptionHandler(link);
    isLinked = false;
}

void _KTAddHandler(_KTExceptionHandler* handler)
{
    KTThread* thread = KTThread::getCurrentThread();
    handler->link = thread->_getExceptionHandler();
    // KT_HANDLER reads this field after the block to decide whether its body runs; null means the
    // block ended without a raise.
    handler->exception = nullptr;
    handler->isLinked = true;
    thread->_setExceptionHandler(handler);
}

// Pops the head whatever record is passed, so blocks must nest strictly: with B inside A, the
// first call unlinks B and the second A. An empty chain is left alone.
void _KTRemoveHandler(_KTExceptionHandler*)
{
    KTThread* thread = KTThread::getCurrentThread();
    _KTExceptionHandler* innermost = thread->_getExceptionHandler();
    if (innermost) {
        thread->_setExceptionHandler(innermost->link);
        innermost->isLinked = false;
    }
}

static void ignoreUncaughtException(KTException*) {}

static void defaultUncaughtExceptionHandler(KTException* exception)
{
    // Swapped before any other step, so an uncaught raise during the reporting below calls the
    // empty function and does not re-enter this one.
    KTUncaughtExceptionHandler = ignoreUncaughtException;
    KTString* name = exception->getName();
    KTString* reason = exception->getReason();
    KTExitOnError("Uncaught exception %s, reason: %s", name ? name->getCString() : "", reason ? reason->getCString() : "");
}

// A quiet name only suppresses the log line in raise(); the exception is still delivered as usual.
static bool isQuietName(KTString* name)
{
    static const char* const quietNames[] = {
        "KTKeyValueCodingException",
        "KTSoundFileFormatNotSupportedException",
        "KTSoundFileCannotReadFileException",
        "KTSoundFileCannotOpenFileException",
        "KTUnsupportedFileFormatException",
    };
    if (!name)
        return false;
    for (const char* quiet : quietNames)
        if (name->isEqualToCString(quiet))
            return true;
    return false;
}

//==============================================================================

void KTException::initObject()
{
    KTObject::initObject();
}

void KTException::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_reason);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

// Each argument may be null, as raise(name) shows, so callers of the getters must test the result.
void KTException::initWithNameReasonUserInfo(KTString* name, KTString* reason, KTDictionary* userInfo)
{
    KTAssign(_name, name);
    KTAssign(_reason, reason);
    KTAssign(_userInfo, userInfo);
}

KTString* KTException::getName() { return _name; }
KTString* KTException::getReason() { return _reason; }
KTDictionary* KTException::getUserInfo() { return _userInfo; }

void KTException::log()
{
    const char* name = _name ? _name->getCString() : "";
    if (_reason)
        KTLog("%s: %s", name, _reason->getCString());
    else
        KTLog("%s", name);
}

void KTException::raise()
{
    KTRealTimeCheckPoint("KTException::raise");
    // Filled in on demand, so a handler set before the first raise is kept, and setting null
    // brings the default back at the next raise.
    if (!KTUncaughtExceptionHandler)
        KTUncaughtExceptionHandler = defaultUncaughtExceptionHandler;
    if (!isQuietName(_name))
        KTLogSystemText("Realexception %s %s", KTSystemTextForString(_name).c_str(), KTSystemTextForString(_reason).c_str());

    KTThread* thread = KTThread::getCurrentThread();
    _KTExceptionHandler* handler = thread->_getExceptionHandler();
    if (handler) {
        // Unlinked before the throw, so a raise from the handler body reaches the next outer
        // block. With B inside A, the head becomes A while B receives this exception.
        thread->_setExceptionHandler(handler->link);
        handler->isLinked = false;
        handler->exception = this;
        // Each KT_HANDLER compares this address with its own record and rethrows on a mismatch.
        throw _KTRaiseSignal{handler};
    }
    KTUncaughtExceptionHandler(this);
    // Exit is disabled: the raising code must still not run on.
    throw KTUncaughtExceptionSignal{this};
}

KTException* KTException::createWithNameReasonUserInfo(KTString* name, KTString* reason, KTDictionary* userInfo)
{
    KTException* exception = KTNewObject<KTException>();
    exception->initWithNameReasonUserInfo(name, reason, userInfo);
    // The pool takes over the new reference, because no code after a raise could release it.
    exception->autorelease();
    return exception;
}

void KTException::raise(KTString* name)
{
    createWithNameReasonUserInfo(name, nullptr, nullptr)->raise();
    // Holds only while raise() leaves by a throw; an override that returned would make this
    // undefined behaviour.
    __builtin_unreachable();
}

void KTException::raiseFormat(KTString* name, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KTString* reason = KTString::createWithFormatAndArguments(format, arguments);
    // Must come before the raise, which never returns here.
    va_end(arguments);
    createWithNameReasonUserInfo(name, reason, nullptr)->raise();
    __builtin_unreachable();
}

void KTException::raiseUserInfoAndFormat(KTString* name, KTDictionary* userInfo, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KTString* reason = KTString::createWithFormatAndArguments(format, arguments);
    va_end(arguments);
    createWithNameReasonUserInfo(name, reason, userInfo)->raise();
    __builtin_unreachable();
}

void KTRaiseExceptionOnErrorCode(int code, KTString* name, const char* format, ...)
{
    // The code only decides whether to raise and is not added to the message, so a caller who
    // wants it shown must format it.
    if (code == 0)
        return;
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    KTException::createWithNameReasonUserInfo(name, KTString::createWithCString(message), nullptr)->raise();
}

//==============================================================================
// Assertions

// Assertion messages name the source file without folders and extension, as
// the classes name themselves in their own messages ("line %d of KTString"):
// one message names one file one way. Source paths are the compiler's, in
// the system's UTF-8.
static KTString* sourceName(const char* file)
{
    std::string name = KTNameOfFilenameInCPath(file);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "KTString.cpp" gives "KTString", "a.b.cpp" gives "a.b". A name
    // whose only dot comes first stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return KTStringForSystemText(name);
}

void _KTRaiseAssertion(int line, const char* file, const char* expression)
{
    KTException::raiseFormat(KTSTR("KTAssertionException"), "Assertion failed in line %d of %@: %s.", line,
        sourceName(file), expression);
}

void _KTRaiseAssertionCode(int line, const char* file, int code)
{
    KTException::raiseFormat(KTSTR("KTAssertionException"), "Assertion failed in line %d of %@. Error code: %i", line,
        sourceName(file), code);
}

void _KTRaiseAssertionCall(const char* call, int line, const char* file, int code)
{
    KTException::raiseFormat(KTSTR("KTAssertionException"), "Assertion failed while calling %s from line %d of %@. Error code: %i",
        call, line, sourceName(file), code);
}

void _KTRaiseNotImplemented(const char* function, const char* file)
{
    // The identifier is shown uncut, folders included, unlike in the assertion messages; null
    // becomes empty text.
    KTException::raiseFormat(KTSTR("KTNotImplementedException"), "Function %s not implemented yet in %@.", function,
        KTStringForSystemText(file ? file : ""));
}
