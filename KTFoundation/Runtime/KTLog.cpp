#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTBeepFunction.h"

#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTTask.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

static std::atomic<bool> gLogDisabled{false};
static KTFilePath* gLogFilePath = nullptr;
static KTLogSink gLogSink = nullptr;
static void* gLogSinkContext = nullptr;

static void (*gErrorHandler)(const char*) = nullptr;
static void (*gExitHandler)() = nullptr;
static bool gExitDisabled = false;
static std::atomic<bool> gExitInProgress{false};

// The log lock is created once, whichever thread logs first.
static KTLock* getLogLock()
{
    static KTLock* lock = KTNewObject<KTLock>();
    return lock;
}

static void writeLogLine(const std::string& utf8)
{
    KTLock* lock = getLogLock();
    lock->lock();
    if (gLogSink)
        gLogSink(utf8.c_str(), gLogSinkContext);
    else {
        std::fputs(utf8.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    lock->unlock();
}

void KTLogText(const char* text)
{
    KTRealTimeCheckPoint("KTLog");
    if (gLogDisabled.load(std::memory_order_relaxed))
        return;
    writeLogLine(KTValidUTF8ForSystemText(text, int(std::strlen(text))));
}

void KTLogSystemText(const char* format, ...)
{
    KTRealTimeCheckPoint("KTLog");
    if (gLogDisabled.load(std::memory_order_relaxed))
        return;
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(size_t(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    text.resize(size_t(length > 0 ? length : 0));
    writeLogLine(text);
}

void KTLogv(const char* format, va_list arguments)
{
    KTRealTimeCheckPoint("KTLog");
    if (gLogDisabled.load(std::memory_order_relaxed))
        return;
    size_t formatLength = std::strlen(format);
    if (formatLength >= 8192) {
        KTLogText(format);
        return;
    }
    int size = int(3 * formatLength + 1024);
    char* buffer = (char*)KTMalloc(size);
    vsnprintf(buffer, size_t(size), format, arguments);
    KTLogText(buffer);
    KTFree(buffer);
}

void KTLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KTLogv(format, arguments);
    va_end(arguments);
}

void KTDisableLog() { gLogDisabled = true; }
void KTReenableLog() { gLogDisabled = false; }
bool KTIsLogEnabled() { return !gLogDisabled; }

void KTSetLogFilePath(KTFilePath* path)
{
    KTObject* object = reinterpret_cast<KTObject*>(path);
    KTObject* old = reinterpret_cast<KTObject*>(gLogFilePath);
    if (object == old)
        return;
    if (object)
        object->retain();
    if (old)
        old->release();
    gLogFilePath = path;
}

KTFilePath* KTGetLogFilePath() { return gLogFilePath; }

void KTSetLogSink(KTLogSink sink, void* context)
{
    KTLock* lock = getLogLock();
    lock->lock();
    gLogSink = sink;
    gLogSinkContext = context;
    lock->unlock();
}

//==============================================================================

void KTRegisterErrorHandler(void (*handler)(const char*)) { gErrorHandler = handler; }
void KTRegisterExitHandler(void (*handler)()) { gExitHandler = handler; }
void KTDisableExit() { gExitDisabled = true; }
void KTReenableExit() { gExitDisabled = false; }
bool KTIsExitDisabled() { return gExitDisabled; }
void _KTResetExitInProgress() { gExitInProgress = false; }
// The user interface installs the display's beep; without one a beep is silent.
static void (*gBeepFunction)() = nullptr;
void KTSetBeepFunction(void (*function)()) { gBeepFunction = function; }

void KTBeep()
{
    if (gBeepFunction)
        gBeepFunction();
}

void KTExit()
{
    if (gExitHandler)
        gExitHandler();
    if (!gExitDisabled)
        KTTask::exitCurrentTask();
}

void KTExitWithFailure()
{
    if (!gExitDisabled)
        KTTask::getCurrentTask()->setTerminationStatus(EXIT_FAILURE);
    KTExit();
}

void KTExitOnError(const char* format, ...)
{
    if (gExitInProgress.exchange(true))
        return;
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    KTLogText(message);
    // The error handler may end the process itself (the application's alert
    // quits through KTExit): whichever way it ends, it ends as a failure.
    if (!gExitDisabled)
        KTTask::getCurrentTask()->setTerminationStatus(EXIT_FAILURE);
    if (gErrorHandler)
        gErrorHandler(message);
    if (gExitHandler)
        gExitHandler();
    if (!gExitDisabled)
        KTTask::exitCurrentTask(EXIT_FAILURE);
}

void KTExitOnErrorCode(int code, const char* format, ...)
{
    if (code == 0)
        return;
    if (code > 0) {
        KTLogText("Error Code > 0 ?");
        return;
    }
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    KTExitOnError("%s (Code %i)", message, code);
}
