// KTTask and KTPipe. A task made by a caller describes a child process: the
// program, its arguments and up to three pipes for its standard input, output
// and error. The one task answered by getCurrentTask stands for the program
// itself and keeps the clean-up handlers that run, last registered first,
// before the process ends.
//
//     KTTask* task = KTNewObject<KTTask>();
//     KTPipe* output = KTNewObject<KTPipe>();
//     task->setExecutablePath(KTFilePath::createWithPosixPath(KTSTR("/bin/echo")));
//     task->setArguments(KTList::createWithObjects(KTSTR("a file; name"), nullptr));
//     task->setStandardOutPipe(output);
//     task->run();
//     while (task->isRunning())
//         KTThread::sleepCurrentThread(0.01);
//     KTData* text = output->readData();
//
// Children run without a shell: the program and its arguments reach exec as a
// vector, so spaces, quotes, "$(...)" or ";" in a name stay literal and can
// never run a command. getShellCommandLine quotes each word for callers that
// must hand a command line to a shell.
//
// Threads: a task belongs to the thread that runs it. A pipe's background
// reader fills its received data under the reader lock; readData may be
// called from any one thread meanwhile.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTCondition;
class KTData;
class KTFilePath;
class KTLock;
class KTPipe;
class KTStorage;
class KTThread;

class KTTask : public KTObject {
    KT_DECLARE_CLASS(KTTask)
public:
    using CleanUpFunction = void (*)(void*);

    void initObject() override;
    void releaseObjects() override;

    // The program's own task, created on the first call.
    static KTTask* getCurrentTask();

    //==============================================================================
    // Describing a child

    void setExecutablePath(KTFilePath* path);
    KTFilePath* getExecutablePath() const { return _executablePath; }
    // Keeps a new list holding the given list's objects; each argument is
    // passed as its string form (a string's text, any other object's description).
    void setArguments(KTList* arguments);
    KTList* getArguments() const { return _args; }
    void setStandardInPipe(KTPipe* pipe);
    void setStandardOutPipe(KTPipe* pipe);
    void setStandardErrorPipe(KTPipe* pipe);
    KTPipe* getStandardInPipe() const { return _standardInPipe; }
    KTPipe* getStandardOutPipe() const { return _standardOutPipe; }
    KTPipe* getStandardErrorPipe() const { return _standardErrorPipe; }
    // The program and its arguments as one line a POSIX shell reads back
    // word for word.
    KTString* getShellCommandLine();

    //==============================================================================
    // Running a child

    // Starts the child. A program that cannot be started logs "execv failed."
    // and ends the task as an aborted child would (status -6).
    void run();
    // Not offered here (no authorisation service): logs the failure to obtain
    // an authorisation and runs nothing.
    void runAsAdmin();
    // Polls the child without waiting; the current task always runs.
    bool isRunning();
    // On the current task: announces "KTTaskWillTerminateNotification", cleans
    // up and ends the process. On a child: SIGTERM, status -15, not running;
    // answers the signal call's result (0 or -1).
    int terminate();
    int getProcessIdentifier() const { return _processID; }

    //==============================================================================
    // Clean-up of the current task

    void registerCleanUpHandler(CleanUpFunction function, void* argument);
    void unregisterCleanUpHandler(CleanUpFunction function, void* argument);
    // Releases the object at clean-up; answers it.
    KTObject* registerStaticObject(KTObject* object);
    // Drains the calling thread's pool, runs the handlers registered when it
    // begins (last first, each once), forgets them and drains again.
    void cleanUp();
    int getCleanUpHandlerCount();

    // Clean-up, then the process ends with the termination status.
    [[noreturn]] void exitTask();
    [[noreturn]] static void exitCurrentTask();
    // Ends with the given status, which a fatal error sets to a failure.
    [[noreturn]] static void exitCurrentTask(int status);

    // The child's exit code, minus the signal number that ended it, -15 after
    // terminate, or what the owner set.
    int getTerminationStatus() { return _terminationStatus; }
    void setTerminationStatus(int status) { _terminationStatus = status; }

private:
    void reapIfEnded();

    KTStorage* _cleanUpHandlers = nullptr;
    int _processID = 0;
    bool _isRunning = false;
    int32_t _terminationStatus = 0;
    KTFilePath* _executablePath = nullptr;
    KTList* _args = nullptr;
    KTPipe* _standardInPipe = nullptr;
    KTPipe* _standardOutPipe = nullptr;
    KTPipe* _standardErrorPipe = nullptr;
    // The child has been waited for (its id may belong to another process now).
    bool _isReaped = true;
};

class KTPipe : public KTObject {
    KT_DECLARE_CLASS(KTPipe)
public:
    void releaseObjects() override;

    // What is available: without a background reader one read of at most 255
    // bytes (nil at end of file or on failure); with one, everything received
    // since the last call, each byte exactly once (nil when nothing new came).
    KTData* readData();
    // Reads at most size bytes straight into data's bytes (data holds at least
    // size bytes): the count read, 0 at end of file, negative on failure.
    int readDataOfSize(KTData* data, int size);
    // Not offered: raises "KTNotImplementedException".
    void writeData(KTData* data);
    // Starts the background reader once per pipe; it ends at end of file, on a
    // read failure or when the pipe is released. With postsNotifications each
    // arrival is announced as "KTPipeReceivedDataNotification" through the
    // distributed center.
    KTThread* readInBackground(bool postsNotifications);

    int getReadDescriptor() const { return _private[0]; }
    int getWriteDescriptor() const { return _private[1]; }
    // Closes whatever ends remain open.
    void closeDescriptors();

private:
    friend class KTTask;
    friend void KTPipeReader(void* argument);

    // Index 0 the read end, index 1 the write end; -1 when closed.
    int _private[2] = {-1, -1};
    KTThread* _reader = nullptr;
    KTData* _receivedData = nullptr;
    KTLock* _readerLock = nullptr;
    bool _postsNotifications = false;
    // Wakes the reader when the pipe is released; the reader signals
    // _readerEnded once it holds nothing of the pipe's any more.
    int _wakeDescriptors[2] = {-1, -1};
    KTCondition* _readerEnded = nullptr;
};

KTObject* _KTNew_KTTask();
KTObject* _KTNew_KTPipe();
void KTTaskReleaseStaticObjectHandler(void* object);
void KTPipeReader(void* argument);
