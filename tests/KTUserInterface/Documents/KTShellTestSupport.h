// What the tests of documents, panels, the application's menus and action
// scripts share: an application whose menu items and readable types the test
// decides, a document that writes a real file (or fails to), an undo target
// whose steps undo and redo, and a scope with a headless loop, scripted file
// dialogs, a fresh folder as home and preferences, and no locales left over.
#pragma once

#include "KTUITestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <string>
#include <utility>
#include <vector>

class KTFileType;
class KTMenuItem;

inline std::string utf8Of(KTString* s) { return s ? std::string(s->getCString(), size_t(s->getLength())) : "(nil)"; }
inline KTString* utf8String(const std::string& text) { return KTString::createWithCStringAndEncoding(text.c_str(), KTStringEncodingUTF8); }
inline std::string xmlPlistOf(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}
inline KTFilePath* posixPathOf(const std::string& posix) { return KTFilePathForSystemPath(posix); }

class ShellTestApplication : public KTApplication {
    KT_DECLARE_CLASS(ShellTestApplication)
public:
    void releaseObjects() override;
    KTMenuItem* getOpenRecentMenuItem() override { return openRecentItem; }
    KTMenuItem* getUndoMenuItem() override { return undoItem; }
    KTMenuItem* getRedoMenuItem() override { return redoItem; }
    KTMenuItem* getUndoHistoryMenuItem() override { return undoHistoryItem; }
    KTMenuItem* getDocumentWindowMenuItem() override { return windowsAnchor; }
    KTList* getReadableFileTypes() override;
    // Refuses every path with "refused" in it.
    bool validateOpenPanelPosixPath(KTString* posixPath) override;
    bool openDocumentWithContentsOfFile(KTFilePath* path) override;
    // Script actions the test application handles: "scriptStep" writes
    // "<name> <user info>" to the script journal and logs it to the running
    // queue, "scriptPause" writes "pause" and asks the queue to wait, and
    // "scriptFail" raises "ScriptTestException" with "step broke"; every
    // other action goes to the framework application.
    void handleAction(KTAction* action) override;
    // "methodOnly" is answered only as a method of that name (it writes
    // "method" to the journal), as the responder chain calls it by name.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    std::vector<std::string> scriptJournal;

    // Retained by the test's setters; nil: the base class's nil.
    KTMenuItem* openRecentItem = nullptr;
    KTMenuItem* undoItem = nullptr;
    KTMenuItem* redoItem = nullptr;
    KTMenuItem* undoHistoryItem = nullptr;
    KTMenuItem* windowsAnchor = nullptr;
    std::vector<std::string> openedFiles;
};

class ShellTestDocument : public KTDocument {
    KT_DECLARE_CLASS(ShellTestDocument)
public:
    bool loadContentsOfFile(KTFilePath* path) override;
    bool writeToFile(KTFilePath* path) override;
    // The window controllers' revert calls and the loads, in order.
    std::vector<std::string> journal;
    bool failsWriting = false;
};

class ShellTestController : public KTViewController {
    KT_DECLARE_CLASS(ShellTestController)
public:
    void makeWindow() override;
    void documentWillRevert(KTDocument* document) override;
    void documentDidRevert(KTDocument* document) override;
    std::string name;
};

// Undo target: "step" registers its own inverse, so every step undoes and redoes.
class UndoStepTarget : public KTObject {
public:
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    KTUndoManager* manager = nullptr;
    int value = 0;
};

class ShellScope {
public:
    ShellScope();
    ~ShellScope();
    ShellTestApplication* operator->() const { return _application; }
    ShellTestApplication* get() const { return _application; }
    Platform::HeadlessEventLoop* platform() const { return _loop.headless(); }
    Platform::HeadlessFileDialogs& dialogs() const { return Platform::HeadlessFileDialogs::shared(); }
    const std::string& folder() const { return _folder; }
    // Writes a file below the folder; answers its full path.
    std::string write(const std::string& relative, const std::string& contents = "x") const;
    // An undo manager with undos + redos steps done, named "Step <n>", then
    // the last redos of them undone.
    KTUndoManager* makeUndoManager(int undos, int redos);
    // A document with one controller and its shown window, added to the application.
    ShellTestDocument* addDocumentWithWindow(const std::string& filePath, int controllers = 1);

private:
    KTScopedAutoreleasePool _pool;
    HeadlessLoopScope _loop;
    std::string _folder;
    std::vector<std::pair<std::string, std::string>> _savedEnvironment;
    ShellTestApplication* _application;
    std::vector<KTRef<UndoStepTarget>> _targets;
};

// A registered type with one extension and one type code; the identifier is
// made from both, so tests share nothing by accident.
KTFileType* registeredType(const char* title, const char* extension, const char* code);
