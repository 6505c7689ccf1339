// KTException: a named failure with a reason and a user-info dictionary,
// raised to the innermost handler of the raising thread. Handlers form a chain
// per thread; raising unwinds to the innermost one with a C++ throw, so the
// frames in between run their destructors and give back their locks.
//
//     KT_DURING
//         riskyOperation();
//     KT_HANDLER(exception)
//         KTLog("%s", exception->getName()->getCString());
//     KT_ENDHANDLER
//
//
// Threads: each thread has its own chain of handlers; an exception never
// crosses threads (KTCallbackBarrier stops it at a C callback).
#pragma once

#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTException;

// One protected block's record; it lives in the protecting frame.
struct _KTExceptionHandler {
    _KTExceptionHandler* link = nullptr;
    KTException* exception = nullptr;
    bool isLinked = false;

    _KTExceptionHandler() = default;
    // A block left by return, break or a foreign C++ exception leaves the chain here.
    ~_KTExceptionHandler();
    _KTExceptionHandler(const _KTExceptionHandler&) = delete;
    _KTExceptionHandler& operator=(const _KTExceptionHandler&) = delete;
};

// What a raise throws: the C++ carrier of the jump to a handler.
struct _KTRaiseSignal {
    _KTExceptionHandler* handler;
};

// Thrown when a raise finds no handler and exit is disabled, so that the
// raising code never runs on past a failure.
struct KTUncaughtExceptionSignal {
    KTException* exception;
};

void _KTAddHandler(_KTExceptionHandler* handler);
void _KTRemoveHandler(_KTExceptionHandler* handler);

using KTUncaughtExceptionHandlerFunction = void (*)(KTException*);
extern KTUncaughtExceptionHandlerFunction KTUncaughtExceptionHandler;

class KTException : public KTObject {
    KT_DECLARE_CLASS(KTException)
public:
    void initObject() override;
    void releaseObjects() override;

    virtual void initWithNameReasonUserInfo(KTString* name, KTString* reason, KTDictionary* userInfo);
    [[noreturn]] virtual void raise();
    virtual KTString* getName();
    virtual KTString* getReason();
    virtual KTDictionary* getUserInfo();
    virtual void log();

    [[noreturn]] static void raise(KTString* name);
    [[noreturn]] static void raiseFormat(KTString* name, const char* format, ...);
    [[noreturn]] static void raiseUserInfoAndFormat(KTString* name, KTDictionary* userInfo, const char* format, ...);
    // An autoreleased exception, not raised.
    static KTException* createWithNameReasonUserInfo(KTString* name, KTString* reason, KTDictionary* userInfo);

private:
    KTString* _name = nullptr;
    KTString* _reason = nullptr;
    KTDictionary* _userInfo = nullptr;
};

KTObject* _KTNew_KTException();

// Raises name with the message formatted by printf rules (at most 1023
// characters) when code is not 0.
void KTRaiseExceptionOnErrorCode(int code, KTString* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Runs body inside a protected block; answers the exception that reached it,
// or nil. The exception is autoreleased: retain it to keep it past the pool.
template <class Body>
KTException* KTCatchException(Body&& body);

//==============================================================================
// Protected blocks

#define KT_DURING                                                          \
    {                                                                      \
        _KTExceptionHandler _ktHandler;                                    \
        _KTAddHandler(&_ktHandler);                                        \
        try {

#define KT_HANDLER(exceptionVariable)                                      \
        _KTRemoveHandler(&_ktHandler);                                     \
        } catch (const _KTRaiseSignal& _ktSignal) {                        \
            if (_ktSignal.handler != &_ktHandler)                          \
                throw;                                                     \
        }                                                                  \
        if (KTException* exceptionVariable = _ktHandler.exception) {       \
            (void)exceptionVariable;

#define KT_ENDHANDLER                                                      \
        }                                                                  \
    }

template <class Body>
KTException* KTCatchException(Body&& body)
{
    KTException* caught = nullptr;
    KT_DURING
        body();
    KT_HANDLER(exception)
        caught = exception;
    KT_ENDHANDLER
    return caught;
}

//==============================================================================
// Assertions

[[noreturn]] void _KTRaiseAssertion(int line, const char* file, const char* expression);
[[noreturn]] void _KTRaiseAssertionCode(int line, const char* file, int code);
[[noreturn]] void _KTRaiseAssertionCall(const char* call, int line, const char* file, int code);
// file is the source's identifier as the message shows it, e.g. "KTFoundation/KTLock".
[[noreturn]] void _KTRaiseNotImplemented(const char* function, const char* file);

#define KTAssert(condition)                                                \
    do {                                                                   \
        if (!(condition)) [[unlikely]]                                     \
            _KTRaiseAssertion(__LINE__, __FILE__, #condition);             \
    } while (0)

#define KTAssertNoErr(code)                                                \
    do {                                                                   \
        int _ktCode = (code);                                              \
        if (_ktCode != 0) [[unlikely]]                                     \
            _KTRaiseAssertionCode(__LINE__, __FILE__, _ktCode);            \
    } while (0)

#define KTAssertCall(call)                                                 \
    do {                                                                   \
        int _ktCode = (call);                                              \
        if (_ktCode != 0) [[unlikely]]                                     \
            _KTRaiseAssertionCall(#call, __LINE__, __FILE__, _ktCode);     \
    } while (0)

#define KTNotImplemented(function, file) _KTRaiseNotImplemented(function, file)
