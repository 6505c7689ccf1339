/*
 * Starts child processes, tracks and stops them, carries their standard streams through pipes, and
 * ends the program itself in order. A child task is described first; `run` then creates the pipes,
 * builds the argument vector, spawns, and leaves the caller's ends open for reading or writing.
 * `isRunning` and `reapIfEnded` poll without waiting and share `_isReaped`, which guards against
 * using a process id after its child was collected. A pipe is read either directly or through a
 * background thread that fills `_receivedData` under `_readerLock`. The task from `getCurrentTask`
 * takes separate branches: it has no child, and its exit paths run the clean-up handlers before
 * `_exit`.
 */
#include "KTFoundation/Threads/KTTask.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTCondition.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Processes/PlatformChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

KT_IMPLEMENT_CLASS(KTTask, KTObject)
KT_IMPLEMENT_CLASS(KTPipe, KTObject)

namespace {
// One entry of `_cleanUpHandlers`; the storage's element size is taken from this struct.
struct CleanUpHandler {
    KTTask::CleanUpFunction function;
    void* argument;
};

// What the child gets for an argument object: a string's own text, any
// other object's description, as UTF-8 for the system.
std::string argumentText(KTObject* argument)
{
    // A null argument or one without text becomes an empty string, so it still takes its place in
    // the vector and later arguments do not shift.
    KTString* text = nullptr;
    if (argument && argument->isKindOfClassWithName(KTSTR("KTString")))
        text = static_cast<KTString*>(argument);
    else if (argument)
        text = argument->getObjectDescription();
    if (!text)
        return std::string();
    char* utf8 = text->getCStringWithEncoding(KTStringEncodingUTF8);
    std::string result = utf8 ? utf8 : "";
    KTFree(utf8);
    return result;
}

// An empty result means there is no path or that it has no Unix form.
std::string executableText(KTFilePath* path)
{
    KTString* posixPath = path ? path->getPosixPath() : nullptr;
    if (!posixPath)
        return std::string();
    std::optional<std::string> unixPath = KTHFSFilePath::getUnixPathOfString(posixPath);
    return unixPath ? *unixPath : std::string();
}

// `expression` is the text the assertion reports when the pipe cannot be created.
void createPipeEnds(KTPipe* pipe, int* ends, const char* expression)
{
    // A pipe used again gets fresh ends.
    Platform::closeDescriptor(ends[0]);
    Platform::closeDescriptor(ends[1]);
    if (Platform::createPipe(ends) != 0) {
        ends[0] = ends[1] = -1;
        _KTRaiseAssertion(__LINE__, __FILE__, expression);
    }
}
} // namespace

void KTTaskReleaseStaticObjectHandler(void* object)
{
    if (object)
        static_cast<KTObject*>(object)->release();
}

//==============================================================================
// KTTask

void KTTask::initObject()
{
    KTObject::initObject();
    _cleanUpHandlers = KTNewObject<KTStorage>();
    // Entries are held by value, because `registerCleanUpHandler` passes the address of a local
    // struct that is gone once it returns.
    _cleanUpHandlers->setStoresElementsByReference(false);
    _cleanUpHandlers->setElementSize(int(sizeof(CleanUpHandler)));
    _args = KTNewObject<KTList>();
}

// Only collects a child that has already ended; one still running is neither signalled nor waited
// for.
void KTTask::releaseObjects()
{
    // A child that has ended is collected now, so that it does not linger.
    reapIfEnded();
    KTReleaseAndClear(_cleanUpHandlers);
    KTReleaseAndClear(_args);
    KTReleaseAndClear(_executablePath);
    KTReleaseAndClear(_standardInPipe);
    KTReleaseAndClear(_standardOutPipe);
    KTReleaseAndClear(_standardErrorPipe);
    KTObject::releaseObjects();
}

KTTask* KTTask::getCurrentTask()
{
    static KTTask* currentTask = KTNewObject<KTTask>();
    return currentTask;
}

void KTTask::setExecutablePath(KTFilePath* path) { KTAssign(_executablePath, path); }

void KTTask::setArguments(KTList* arguments)
{
    // The old list is autoreleased, not released, so that a caller may pass this task's own
    // `getArguments` result: it is still alive when its objects are copied below. A null list
    // leaves the task with no arguments.
    if (_args)
        _args->autorelease();
    _args = KTNewObject<KTList>();
    if (arguments)
        _args->addObjectsFromList(arguments);
}

void KTTask::setStandardInPipe(KTPipe* pipe) { KTAssign(_standardInPipe, pipe); }
void KTTask::setStandardOutPipe(KTPipe* pipe) { KTAssign(_standardOutPipe, pipe); }
void KTTask::setStandardErrorPipe(KTPipe* pipe) { KTAssign(_standardErrorPipe, pipe); }

// Uses the same text conversions as `run`, so the line names the same words that the child would
// receive.
KTString* KTTask::getShellCommandLine()
{
    std::string line = Platform::quoteForShell(executableText(_executablePath));
    for (int i = 0; _args && i < _args->getCount(); ++i) {
        line += ' ';
        line += Platform::quoteForShell(argumentText(_args->getObjectAtIndex(i)));
    }
    return KTString::createWithCStringAndEncoding(line.c_str(), KTStringEncodingUTF8);
}

void KTTask::run()
{
    KTAssert(_executablePath);
    // Clears the result of an earlier run, so that it is not taken for this one's.
    _terminationStatus = 0;
    _isRunning = true;
    if (_standardInPipe)
        createPipeEnds(_standardInPipe, _standardInPipe->_private, "pipe(_standardInPipe->_private) == 0");
    if (_standardOutPipe)
        createPipeEnds(_standardOutPipe, _standardOutPipe->_private, "pipe(_standardOutPipe->_private) == 0");
    if (_standardErrorPipe)
        createPipeEnds(_standardErrorPipe, _standardErrorPipe->_private, "pipe(_standardErrorPipe->_private) == 0");

    // The whole vector exists before the child does.
    std::vector<std::string> words;
    words.push_back(executableText(_executablePath));
    for (int i = 0; _args && i < _args->getCount(); ++i)
        words.push_back(argumentText(_args->getObjectAtIndex(i)));
    // These pointers reach into the strings of `words`, so `words` must stay unchanged and alive
    // until the spawn returns. For /bin/echo with the argument "a file; name", `argv` holds three
    // entries: the path, the argument as a single word, and the closing null.
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);

    // The child reads from end 0 of its input pipe and writes to end 1 of the other two. A stream
    // without a pipe keeps the default of `ChildDescriptors`.
    Platform::ChildDescriptors descriptors;
    if (_standardInPipe)
        descriptors.input = _standardInPipe->_private[0];
    if (_standardOutPipe)
        descriptors.output = _standardOutPipe->_private[1];
    if (_standardErrorPipe)
        descriptors.error = _standardErrorPipe->_private[1];
    pid_t pid = 0;
    int error = Platform::spawnChildProcess(words[0].c_str(), argv.data(), descriptors, &pid);

    // The child's ends belong to the child alone.
    if (_standardInPipe)
        Platform::closeDescriptor(_standardInPipe->_private[0]);
    // If this process kept its own copy of the write end, a reader would never see end of file,
    // even after the child had exited.
    if (_standardOutPipe)
        Platform::closeDescriptor(_standardOutPipe->_private[1]);
    if (_standardErrorPipe)
        Platform::closeDescriptor(_standardErrorPipe->_private[1]);

    if (error != 0) {
        KTLog("execv failed.\n");
        _processID = 0;
        _isRunning = false;
        // With no child to collect, this keeps `terminate` from signalling and `reapIfEnded` from
        // polling.
        _isReaped = true;
        _terminationStatus = -SIGABRT;
        return;
    }
    _processID = int(pid);
    _isReaped = false;
}

void KTTask::runAsAdmin()
{
    KTAssert(_executablePath);
    KTAssert(_args);
    // No authorisation service exists here: nothing runs with raised rights.
    KTLog("Failed to create the authref: %ld.", -60008L);
}

bool KTTask::isRunning()
{
    if (this == getCurrentTask())
        return true;
    // Once an end has been recorded, later calls stop here, so the stored status is not
    // overwritten by another poll.
    if (!_isRunning)
        return false;
    int code = 0;
    switch (Platform::pollChildProcess(pid_t(_processID), &code)) {
    case Platform::ChildState::running:
        return true;
    case Platform::ChildState::exited:
        _terminationStatus = code;
        break;
    // The sign tells the two endings apart: an exit code of 3 is stored as 3, a child ended by
    // signal 9 as -9.
    case Platform::ChildState::signalled:
        _terminationStatus = -code;
        break;
    case Platform::ChildState::unknown:
        break;
    }
    _isReaped = true;
    _isRunning = false;
    return false;
}

// Drops the exit code it polls, so the -SIGTERM that `terminate` has just stored survives.
void KTTask::reapIfEnded()
{
    if (_isReaped || _processID <= 0 || this == getCurrentTask())
        return;
    int code = 0;
    if (Platform::pollChildProcess(pid_t(_processID), &code) != Platform::ChildState::running)
        _isReaped = true;
}

int KTTask::terminate()
{
    if (this == getCurrentTask()) {
        // Announced before the clean-up, while the registered static objects still exist for the
        // observers.
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTTaskWillTerminateNotification"), this,
            nullptr, KTPostNow);
        cleanUp();
        // `_exit` does not flush stdio buffers, so buffered output would be lost without this.
        std::fflush(nullptr);
        _exit(_terminationStatus);
    }
    // A task that never started (or whose child was collected) has no process
    // to signal: the id could belong to somebody else by now.
    int result = -1;
    if (!_isReaped && _processID > 0)
        result = Platform::signalChildProcess(pid_t(_processID), SIGTERM) == 0 ? 0 : -1;
    // Set without waiting for the child, which may still be handling the signal. As `_isRunning`
    // is cleared too, `isRunning` answers false from here on.
    _terminationStatus = -SIGTERM;
    _isRunning = false;
    reapIfEnded();
    return result;
}

void KTTask::registerCleanUpHandler(CleanUpFunction function, void* argument)
{
    CleanUpHandler handler{function, argument};
    _cleanUpHandlers->addElement(&handler);
}

void KTTask::unregisterCleanUpHandler(CleanUpFunction function, void* argument)
{
    // The entry is looked up by an equal pair, so function and argument must both be the ones
    // registered.
    CleanUpHandler handler{function, argument};
    _cleanUpHandlers->removeElement(&handler);
}

// Takes no reference of its own: the caller's is given up at clean-up. Registering an object twice
// would release it twice.
KTObject* KTTask::registerStaticObject(KTObject* object)
{
    registerCleanUpHandler(KTTaskReleaseStaticObjectHandler, object);
    return object;
}

int KTTask::getCleanUpHandlerCount() { return _cleanUpHandlers->getCount(); }

void KTTask::cleanUp()
{
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->releaseCollectedObjects();
    int count = _cleanUpHandlers->getCount();
    if (count > 0) {
        // The run covers the handlers present now; changes they make wait.
        KTStorage* handlers = KTStorage::createWithStorage(_cleanUpHandlers);
        // Keeps the copy alive through the loop even if a handler drains the autorelease pool.
        handlers->retain();
        // Emptied before the first handler runs, so a handler that itself calls `cleanUp` or exits
        // does not start the same handlers again.
        _cleanUpHandlers->removeAllElements();
        // With A, B and C registered, `count` is 3 and `i` goes 2, 1, 0: C, B, A. Later
        // registrations can thus rely on earlier ones still being in place.
        for (int i = count - 1; i >= 0; --i) {
            auto* handler = static_cast<CleanUpHandler*>(handlers->getElementAtIndex(i));
            handler->function(handler->argument);
        }
        handlers->release();
    }
    // Collects what the handlers themselves autoreleased.
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->releaseCollectedObjects();
}

void KTTask::exitTask()
{
    if (this != getCurrentTask())
        KTException::raiseFormat(KTSTR("KTFunctionIsObsoleteException"), "Function %s in %s is obsolete.", "exitTask",
            "KTFoundation/KTTask");
    cleanUp();
    std::fflush(nullptr);
    // _exit: static destructors must not run while other threads still work.
    _exit(_terminationStatus);
}

void KTTask::exitCurrentTask() { getCurrentTask()->exitTask(); }

void KTTask::exitCurrentTask(int status)
{
    KTTask* task = getCurrentTask();
    // Must come before `exitTask`, which hands the stored status to `_exit`.
    task->setTerminationStatus(status);
    task->exitTask();
}

//==============================================================================
// KTPipe

void KTPipe::closeDescriptors()
{
    Platform::closeDescriptor(_private[0]);
    Platform::closeDescriptor(_private[1]);
}

void KTPipe::releaseObjects()
{
    if (_reader) {
        // The reader is woken and waited for instead of being cancelled, so it
        // never ends while holding the reader lock.
        char wake = 1;
        ssize_t ignored = ::write(_wakeDescriptors[1], &wake, 1);
        (void)ignored;
        // Two waits for two objects: the signal says the reader has finished with the pipe's data,
        // while `waitUntilFinished` covers the thread object, which its handler still touches
        // after the reader function returns.
        _readerEnded->waitForSignal();
        _reader->waitUntilFinished();
        KTReleaseAndClear(_reader);
    }
    // Closed only after the reader has ended, since it waits on these descriptors; a number closed
    // earlier could be reused for another file while still being watched.
    Platform::closeDescriptor(_wakeDescriptors[0]);
    Platform::closeDescriptor(_wakeDescriptors[1]);
    KTReleaseAndClear(_readerEnded);
    KTReleaseAndClear(_readerLock);
    KTReleaseAndClear(_receivedData);
    closeDescriptors();
    KTObject::releaseObjects();
}

KTData* KTPipe::readData()
{
    // `_reader` stays set after the thread has ended, so data received before end of file can
    // still be fetched through the locked branch. Without a reader, 600 bytes already waiting take
    // three calls: 255, 255 and 90.
    if (!_reader) {
        char buffer[255];
        if (_private[0] < 0)
            return nullptr;
        ssize_t n = Platform::readDescriptor(_private[0], buffer, sizeof(buffer));
        return n > 0 ? KTData::createWithBytes(buffer, int(n)) : nullptr;
    }
    KTLockGuard guard(_readerLock);
    if (!_receivedData || _receivedData->getLength() == 0)
        return nullptr;
    // Copy and replacement happen under one lock, so bytes arriving in between are neither lost
    // nor delivered twice.
    KTData* copy = KTData::createWithData(_receivedData);
    _receivedData->release();
    _receivedData = KTNewObject<KTData>();
    return copy;
}

int KTPipe::readDataOfSize(KTData* data, int size)
{
    KTAssert(data);
    KTAssert(size >= 0 && size <= data->getLength());
    if (_private[0] < 0)
        return -1;
    // A request for nothing answers 0 without reading, so 0 means end of file only when `size` is
    // above zero.
    if (size == 0)
        return 0;
    data->lockAddress();
    ssize_t n = Platform::readDescriptor(_private[0], data->getBytes(), size_t(size));
    data->unlockAddress();
    return int(n);
}

void KTPipe::writeData(KTData*) { KTNotImplemented("writeData", "KTFoundation/KTTask"); }

KTThread* KTPipe::readInBackground(bool postsNotifications)
{
    // Also fails after an earlier reader has reached end of file, because only `releaseObjects`
    // clears `_reader`.
    KTAssert(_reader == 0);
    _postsNotifications = postsNotifications;
    // Everything the reader uses must exist before the thread starts, as `KTPipeReader` does not
    // check for null. If the thread cannot be created, `_reader` stays null and a later call
    // reuses these objects.
    if (!_readerLock)
        _readerLock = KTNewObject<KTLock>();
    if (!_receivedData)
        _receivedData = KTNewObject<KTData>();
    if (!_readerEnded)
        _readerEnded = KTNewObject<KTCondition>();
    if (_wakeDescriptors[0] < 0 && Platform::createPipe(_wakeDescriptors) != 0)
        _KTRaiseAssertion(__LINE__, __FILE__, "pipe(_wakeDescriptors) == 0");
    _reader = KTThread::detachThreadWithFunction(KTPipeReader, this);
    return _reader;
}

void KTPipeReader(void* argument)
{
    KTPipe* pipe = static_cast<KTPipe*>(argument);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    char buffer[4096];
    for (;;) {
        // Waits on the data and the wake descriptor together, so a release can end the reader even
        // when the child writes nothing.
        int readable = Platform::waitUntilReadable(pipe->_private[0], pipe->_wakeDescriptors[0]);
        if (readable <= 0)
            break;
        ssize_t n = Platform::readDescriptor(pipe->_private[0], buffer, sizeof(buffer));
        if (n == 0)
            break;
        if (n < 0) {
            // Nothing was there to read after all; go back to waiting.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // Anything else will fail again: end instead of spinning.
            break;
        }
        {
            // The lock covers the append alone and is dropped before the post, so announcing data
            // does not hold up `readData`.
            KTLockGuard guard(pipe->_readerLock);
            pipe->_receivedData->appendBytes(buffer, int(n));
        }
        if (pipe->_postsNotifications)
            KTNotificationCenter::getDistributedCenter()->postNotification(KTSTR("KTPipeReceivedDataNotification"),
                pipe, nullptr, KTPostWhenIdle, 3);
        // Drained each round; otherwise a long-lived reader would pile up autoreleased objects
        // until it ended.
        pool->releaseCollectedObjects();
    }
    pool->release();
    // Must stay the last use of `pipe`: the signal lets `releaseObjects` go on to tear it down.
    pipe->_readerEnded->signal();
}
