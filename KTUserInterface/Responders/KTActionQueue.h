// KTActionQueue: a script of actions, read from an XML property list and sent
// one after the other to the application's first responder, exactly as if
// the user had chosen them, each followed by the work that follows an event.
// An action whose handling needs the user (a window to finish) suspends the
// queue with runModal and resumes it with stopModal. The queue keeps a log.
//
//     <dict>
//       <key>defaults</key> <array><dict><key>action</key><string>detect</string>
//                                        <key>quality</key><integer>2</integer></dict></array>
//       <key>actions</key>  <array><dict><key>action</key><string>detect</string>
//                                        <key>path</key><string>/songs/a.wav</string></dict></array>
//     </dict>
//
//     KTRef<KTActionQueue> queue = KTRef<KTActionQueue>::adopt(KTNewObject<KTActionQueue>());
//     queue->setLogFilePath(logPath);
//     queue->initWithContentsOfFile(scriptPath);   // raises "ScriptingException"
//     queue->run();
//
// An action's user info holds the entries of every "defaults" dictionary of
// its name in array order, then its own entries; "action" itself never.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTAction;
class KTDictionary;
class KTFile;
class KTFilePath;

class KTActionQueue : public KTObject {
    KT_DECLARE_CLASS(KTActionQueue)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Reading: every fault raises "ScriptingException" with its reason, and
    // the queue is then not to be run.

    void initWithContentsOfFile(KTFilePath* path);
    // The script's root dictionary as read.
    void initWithDictionary(KTDictionary* script);

    //==============================================================================
    // Running

    // Runs or resumes: sends actions until the last was sent, an action asked
    // to wait for the user, or one raised (the "Scripting" alert, then the
    // run ends). Answers false for a failed run.
    bool run();
    // The user's interaction is over: the queue goes on with the next action.
    bool stopModal() { return run(); }
    // Called by the current action's handler: the queue waits after it.
    void runModal();
    bool actionAllowsUserInteraction(KTAction* action);
    // Not running any more; closes the log.
    void stop();
    bool isRunning() const { return _isRunning; }
    bool isPaused() const { return _isPaused; }
    // The queue that runs (running or waiting, and kept alive meanwhile), nil
    // once it ended or was stopped.
    static KTActionQueue* getCurrentActionQueue();
    // Advances to the next action and sends it.
    void sendNextAction();

    KTList* getActions();
    KTList* getDefaults() const { return _defaults; }
    // Nil before the first action and after the last.
    KTAction* getCurrentAction();
    int getCurrentActionIndex() const { return _currentActionIndex; }
    // The queued actions of that name, in order.
    KTList* getActionsWithName(KTString* name);

    //==============================================================================
    // The log

    // Closes an open log: the next line starts the file at the new path.
    void setLogFilePath(KTFilePath* path);
    KTFilePath* getLogFilePath() const { return _logFilePath; }
    // One line, printf-style with "%@" for objects; "\n" is added unless the
    // line is empty or ends with one. Without a path, or when the file cannot
    // be made, the line is dropped.
    void log(const char* format, ...);

private:
    void finish();
    void closeLogFile();

    KTList* _actions = nullptr;
    KTList* _defaults = nullptr;
    int _currentActionIndex = -1;
    bool _isRunning = false;
    bool _isPaused = false;
    KTFile* _logFile = nullptr;
    KTFilePath* _logFilePath = nullptr;
};

KTObject* _KTNew_KTActionQueue();
