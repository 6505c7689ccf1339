// KTApplication: the application singleton at the top of every responder
// chain. It owns the main menu and the list of open documents, tracks the key
// and main windows, runs modal loops and alerts, finds the program's
// resources, locales and preferences file, answers what the program says
// about itself, and ends the program in order (terminate). A program's
// application class derives from it and overrides the virtual steps; the
// launch (KTApplicationLaunch.h) drives it.
//
//     int main(int argc, char** argv)
//     {
//         KTApplicationWillCreate();
//         KTApplication* application = KTNewObject<OVStandAloneApplication>();   // becomes the singleton
//         KTApplicationDidCreate(application);
//         return KTApplicationRun(application);
//     }
//
// Threads: main thread only; the panel and alert levels are plain counters.
#pragma once

#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTClassDescription;
class KTDictionary;
class KTDocument;
class KTException;
class KTFileArchive;
class KTFilePath;
class KTFileType;
class KTHFSFilePath;
class KTImage;
class KTMenu;
class KTMenuItem;
class KTQualifier;
class KTViewController;
class KTWindow;

class KTApplication : public KTResponder {
    KT_DECLARE_CLASS(KTApplication)
public:
    // The first application made becomes the singleton until it is deleted,
    // and installs itself as the foundation's alert runner and fatal-error
    // and low-memory handlers.
    KTApplication();
    ~KTApplication() override;
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    static KTApplication* getApplication();

    //==============================================================================
    // The program's own steps, overridden by subclasses

    virtual bool isStandAlone();
    virtual bool isUserInterfaceDesigner();
    // Registers the program's own classes; nothing in the base class.
    virtual void registerClasses();
    // The program's own start-up, once, from the launch; the base class
    // observes "KTAlertMessageNotification".
    virtual void awake();
    virtual void didBecomeActive();
    virtual void didResignActive();

    //==============================================================================
    // Information

    // Nil in the base class (logged).
    virtual KTDictionary* getInfoDictionary();
    // "KTTitleInfo" when present and not empty, else "Application".
    KTString* getTitle();
    // "KTVersionInfo" when present, else "1".
    KTString* getVersionInfo();
    // "APPL" in the base class (logged).
    virtual KTString* getCreatorTypeString();
    // The file types openDocument offers; empty in the base class.
    virtual KTList* getReadableFileTypes();
    static KTFileType* getXmlFileType();
    static KTFileType* getHtmlFileType();
    static KTFileType* getTextFileType();

    //==============================================================================
    // Locations and resources

    // The executable; without one the program cannot run (alert, then exit).
    virtual KTFilePath* getApplicationFilePath();
    // Two levels above the executable; nil when any step gives none.
    virtual KTFilePath* getApplicationDirectory();
    // The folder "Resources" beside the program's "bin", or the root of the
    // archive "Resources.rrr" in it when that opens (decided once).
    virtual KTFilePath* getResourceFilePath();
    // "<language>.lproj" in the resource folder; it need not exist.
    virtual KTFilePath* getResourceFilePathForLanguage(KTString* language);
    virtual KTFilePath* getResourceRootDirectoryOfFilePath(KTFilePath* path);
    void registerResourceDirectory(KTFilePath* directory);
    void unregisterResourceDirectory(KTFilePath* directory);
    virtual void willAccessResourceFork();
    virtual void didAccessResourceFork();
    virtual KTFilePath* getResourceFilePathWithNameAndType(KTString* name, KTFileType* fileType);
    // types: KTFileTypes or extensions, or nil for any.
    virtual KTFilePath* getResourceFilePathWithNameAndTypes(KTString* name, KTList* types);
    virtual KTFilePath* _getResourceFilePathWithNameAndTypes(KTString* name, KTList* types);
    // Every resource of the types, the user's language over the default one
    // over unlocalised files.
    virtual KTList* getResourceFilePathsWithTypes(KTList* types);
    // Resource name (without extension) to path.
    virtual KTDictionary* _getResourcesWithTypesInDirectory(KTList* types, KTFilePath* directory, KTList* languages);
    // "<name>_OSX": image variants made for this platform carry that suffix.
    virtual KTString* getPlatformSpecificResourceName(KTString* name);
    KTString* getPlatformSpecificResourceFileName(KTString* fileName);
    KTFilePath* getPlatformSpecificResourceFilePath(KTFilePath* path);

    //==============================================================================
    // Preferences and locales

    // In the user's preferences folder, named by "KTPreferencesNameInfo" or
    // "<title> Preferences", type "PREF".
    virtual KTFilePath* getPreferencesFilePath();
    virtual KTString* getPreferencesRegistryPath();
    virtual KTFilePath* getPreferencesDirectoryFromRegistry();
    // A new dictionary with the date and time formats; subclasses add theirs.
    virtual KTDictionary* getDefaultLocaleDictionary();

    //==============================================================================
    // Windows

    // Open, visible, uncollapsed windows, front to back.
    KTList* getOpenWindows();
    // The root views of getOpenWindows, in the same order.
    virtual KTList* getVisibleRootViews();
    KTWindow* getKeyWindow() const { return _keyWindow; }
    KTWindow* getMainWindow() const { return _mainWindow; }
    // The innermost window running a modal loop, or nil.
    KTWindow* getModalWindow();
    KTWindow* getOpenWindowWithFrame(_KTRect rect);
    KTResponder* getFirstResponder();
    // The tracking protocol the window layer calls.
    void _setKeyWindow(KTWindow* window);
    void _setMainWindow(KTWindow* window);
    void _windowDidBecomeFront(KTWindow* window);
    void _windowWillClose(KTWindow* window);

    //==============================================================================
    // Documents

    KTList* getDocuments() const { return _documents; }
    KTList* getSubresponders() override;
    void addDocument(KTDocument* document);
    void removeDocument(KTDocument* document);
    // Nil in the base class (logged).
    virtual KTDocument* createNewDocument();
    virtual KTDocument* createNewDocumentForType(KTFileType* fileType);
    virtual KTDocument* createNewDocumentWithContentsOfFile(KTFilePath* path);
    virtual void newDocument();
    // An open document of the file comes to the front instead.
    virtual bool openDocumentWithContentsOfFile(KTFilePath* path);
    // The first document whose file path is equal to the path.
    virtual KTDocument* getDocumentForFile(KTFilePath* path);
    // Not available: raises "KTNotImplementedException".
    virtual KTDocument* getDocumentForQualifier(KTClassDescription* classDescription, KTQualifier* qualifier);
    virtual void openDocument();
    // Opening from a named interface definition: a new document (its editing
    // context learns the definition's "namesOfEditableClasses"), a window
    // controller of the definition for it, the definition's display group
    // tied to the document's root display group, and the document added.
    // Without a name a concrete application must do it: logged, false (nil).
    virtual bool openDocumentWithQualifier(KTClassDescription* classDescription, KTQualifier* qualifier);
    // The root display group fetches with the qualifier when there is one.
    virtual bool openDocumentWithQualifier(KTClassDescription* classDescription, KTQualifier* qualifier, KTString* uiName);
    // The root objects (a non-empty list) are new objects of the document's
    // editing context and are what its root display group shows.
    virtual KTDocument* openDocumentWithRootObjects(KTList* rootObjects, KTString* uiName);
    // A window of the definition without a document, in front; its display
    // group fetches with the qualifier, or with its own when there is none.
    // The application keeps the controller until its window closes.
    virtual bool openWindowControllerWithQualifier(KTClassDescription* classDescription, KTQualifier* qualifier, KTString* uiName);
    // Newest first, without repeats.
    virtual void addRecentlyOpenedPath(KTFilePath* path);
    // Read from the preferences on first need.
    KTList* getRecentlyOpenedPaths();
    virtual void updateOpenRecentMenu();
    // Runs the open-recent submenu as a pop-up menu, when it has items.
    virtual void runOpenRecentMenu();
    virtual void updateWindowsMenu();
    virtual void updateUndoMenu();
    KTMenu* getMainMenu();

    //==============================================================================
    // Events and the work after every event

    bool handleEvent(KTEvent* event) override;
    // Into the key window from its root view, else to the application itself.
    virtual void dispatchEvent(KTEvent* event);
    // To the key window's root view (its first responder, else the window),
    // else to the application when it accepts the action's name.
    virtual void dispatchAction(KTAction* action);
    // Called after every dispatched event; nothing in the base class.
    virtual void didDispatchEvents();
    static bool needsToDisplayWindows();
    virtual void displayWindowsIfNeeded();
    // The idle step: closes the current undo step and lets documents show
    // their change state.
    virtual void willWaitForNextEvent();
    virtual void willProcess();
    virtual void didProcess();
    int getProcessingLevel() const { return _processingLevel; }
    // Takes the next pending input event; true when it is a user cancel.
    bool receivedStopEvent();
    bool isKeyEventReachedApplication() const { return _keyEventReachedApplication; }
    void setKeyEventReachedApplication(bool flag) { _keyEventReachedApplication = flag; }
    bool isKeyboardNavigationEnabled() const { return _isKeyboardNavigationEnabled; }
    void setKeyboardNavigationEnabled(bool flag) { _isKeyboardNavigationEnabled = flag; }

    //==============================================================================
    // Modal loops, panels and alerts

    int runModalForWindow(KTWindow* window);
    void stopModalWithResult(int result);
    void stopModal();
    int getModalResult() const { return _modalResult; }
    // Platform panels running now; while above 0 the idle work after events waits.
    int getPanelLevel() const { return _panelLevel; }
    void raisePanelLevel() { ++_panelLevel; }
    void lowerPanelLevel();
    // Alerts running now; menu items have no responder while above 0.
    int getAlertLevel() const { return _alertLevel; }
    // A caution alert; answers 0 for the default button ("OK" when nil or
    // empty), 1 for the cancel button, 2 for the other one. A nil title is
    // the application's title. harmlessAnswer (KTAlertPanel.h) names the
    // button that does nothing, which Escape and the close box answer; an
    // alert of more than one button that names none stays open on Escape.
    // (Taken as the cancel button, the second button answered Escape even
    // where it deletes or applies, as "Delete" of the banks' question did.)
    int runAlertPanel(KTString* title, KTString* text, KTString* defaultButton, KTString* cancelButton, KTString* otherButton,
        int harmlessAnswer = KTAlertNoHarmlessAnswer);

    //==============================================================================
    // Termination and the document questions

    // Asks about unsaved documents, then ends the process; returns only when
    // the user cancels.
    virtual void terminate();
    bool isTerminating() const { return _isTerminating; }
    virtual int runShouldTerminateApplicationPanel();
    virtual int runShouldCloseDocumentPanel(KTDocument* document);
    virtual int runShouldRevertDocumentPanel(KTDocument* document);
    // An exception that reached the event loop: an alert, then the end.
    virtual void handleRunLoopException(KTException* exception);
    virtual void handleFatalError(KTString* message);
    virtual void memoryIsGettingLow(int kind);
    virtual void memoryIsGettingVeryLow(int kind);
    bool isMemoryGettingLow(int kind);

    //==============================================================================
    // Open and save panels

    // The files (or folders) the user chose, as KTFilePaths: the same list on
    // every call, emptied first, empty when cancelled; valid until the next
    // call. types: KTFileTypes or extensions, nil for every file. The default
    // path and the flag have no effect.
    KTList* runOpenPanel(KTFilePath* defaultPath, KTList* types, bool choosesFolders, bool flag);
    // Where to save a file of one of the types (the first is the initial
    // one): the path carries the chosen type's extension and file type code;
    // nil when cancelled. suggestedPath gives the folder and the name to start
    // with (nil: "Untitled"). The answer lives until the next save panel.
    KTHFSFilePath* runSavePanel(KTFilePath* suggestedPath, KTList* types);
    // A file the program has written, for the desktop's list of recently
    // used files: told once the write succeeded, under the path written
    // (a save panel's answer is not listed by itself).
    void noteWrittenFile(KTFilePath* path);
    // False hides the file or folder from the open panel; true here.
    virtual bool validateOpenPanelPosixPath(KTString* posixPath);
    // The open panel's filter: folders unless refused above, and files of the
    // running panel's types by type code or extension (every file without types).
    bool openPanelShowsPath(KTFilePath* path);
    // The type chosen in the last save panel, nil when none was.
    KTFileType* getSaveFileType() const { return _saveFileType; }

    //==============================================================================
    // The application's menus; a subclass names the items that carry them
    // (none here, so the base class keeps no such menu).

    virtual KTMenuItem* getOpenRecentMenuItem();
    virtual KTMenuItem* getUndoMenuItem();
    virtual KTMenuItem* getRedoMenuItem();
    virtual KTMenuItem* getUndoHistoryMenuItem();
    virtual KTMenuItem* getDocumentWindowMenuItem();
    // "Scripting" with "Open Script" at the end of the main menu, once.
    virtual void addScriptMenu();
    virtual void removeScriptMenu();
    KTMenuItem* getScriptMenuItem() const { return _scriptMenuItem; }
    // Asks for an XML script and runs it; a script that cannot be read is
    // reported in an alert.
    virtual void openScript();
    // Runs the script with its log "<name>.log" beside it; answers what the
    // run answers. Raises "ScriptingException" for a script that cannot be read.
    virtual bool openScriptWithContentsOfFile(KTFilePath* path);

    //==============================================================================
    // Actions that reach the top of the chain

    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // Set by "KTProvokeExceptionWithinEventAction".
    bool isProvokingEventException() const { return _provokesEventException; }
    void setProvokesEventException(bool flag) { _provokesEventException = flag; }

private:
    void lowerAlertLevel();
    void addScriptMenuIfEnabled();
    void loadRecentlyOpenedPaths();
    // The window controller of the definition, its window named after it.
    KTViewController* createWindowControllerFromDefinition(KTString* uiName, KTDictionary* objects, KTDocument* document);
    // Steps shared by the two ways of opening a document from a definition:
    // the document with its window controller and synchronised root group.
    KTDocument* createDocumentFromDefinition(KTClassDescription* classDescription, KTString* uiName, bool requiresEditingContext);

    KTList* _modalWindows = nullptr;
    int _processingLevel = 0;
    KTList* _documents = nullptr;
    KTMenu* _mainMenu = nullptr;
    KTWindow* _mainWindow = nullptr;
    KTWindow* _keyWindow = nullptr;
    KTList* _recentlyOpenedPaths = nullptr;
    bool _isKeyboardNavigationEnabled = false;
    int _modalResult = 0;
    KTList* _resourceDirectories = nullptr;
    bool _isTerminating = false;
    int _panelLevel = 0;
    int _alertLevel = 0;
    bool _keyEventReachedApplication = false;
    KTList* _openPanelResult = nullptr;
    KTList* _openPanelTypeFilter = nullptr;
    KTHFSFilePath* _savePanelResult = nullptr;
    KTFileType* _saveFileType = nullptr;
    KTObject* _lastReflectedUndoFrame = nullptr;
    KTMenuItem* _scriptMenuItem = nullptr;
    bool _provokesEventException = false;
    bool _hasLoadedRecentlyOpenedPaths = false;
    // The windows the windows menu's items stand for, by tag.
    KTList* _windowsMenuWindows = nullptr;
    // Window controllers opened without a document, until their windows close.
    KTList* _documentlessWindowControllers = nullptr;

public:
    //==============================================================================
    // The global selection, which registered inspector windows follow

    // Calls gobalSelectionDidChange.
    void notifyChangedSelection() override;
    // Hands getGloballySelectedObjects to the registered inspector windows, if any.
    virtual void gobalSelectionDidChange();
    // The main window's root view's, else the application's own selected objects.
    virtual KTList* getGloballySelectedObjects();

    //==============================================================================
    // Icons of model objects (the icons-view association shows them)

    // The image resource "KTObjectDefaultIcon" for every class and size; nil
    // when the resource is missing.
    virtual KTImage* getIconForClassDescription(KTClassDescription* description, _KTSize size);
    // The icon of the object's class.
    virtual KTImage* getIconForObject(KTObject* object, _KTSize size);

    //==============================================================================
    // The information panel (KTApplicationInfoPanel.cpp)

    // Made on first use: the info view in a fixed-size panel of its preferred
    // size, titled with the application's title and version; every call
    // orders it front and draws it at once.
    virtual void showInfoPanel();
    // Closes the panel and hides its progress; nothing before the first show.
    virtual void hideInfoPanel();
    KTWindow* getInfoPanelWindow() const { return _infoPanelWindow; }

    //==============================================================================
    // Diagnostics: bug reports, beta checklists and the allocation monitor
    // (KTApplicationDiagnostics.cpp)

    // The information dictionary's description, for bug reports.
    virtual KTString* getBugReportApplicationDescription();
    // The preferences' description; empty without preferences.
    virtual KTString* getBugReportPreferencesDescription();
    // The actions of the same names; each takes the sending action. A new
    // report or checklist is made, and each chosen file loaded, between
    // willProcess and didProcess; the open panels start where the desktop's
    // file chooser decides.
    virtual void newBugReport(KTAction* action);
    virtual void newBugReportWithCrashLog(KTAction* action);
    virtual void openBugReport(KTAction* action);
    // Without the checklist template no document is added.
    virtual void newBetaCheckList(KTAction* action);
    virtual void openBetaCheckList(KTAction* action);
    // One environment window for the process, made on first use.
    virtual void openBetaCheckListEnvironment(KTAction* action);
    // Inverts the preference and checks the sending menu item to match.
    virtual void toggleAutosaveBugReportItem(KTAction* action);
    virtual void toggleAutocreateBugReportItem(KTAction* action);
    // The names of the eight actions above and "-9999" (the allocation monitor).
    static bool isDiagnosticsActionName(KTString* name);

private:
    // One allocation monitor for the process, made on first use ("-9999").
    void showAllocationMonitor();
    // A launch step's message and progress, shown when the panel has been made.
    void showLaunchProgressInInfoPanel(KTDictionary* userInfo);

    KTWindow* _infoPanelWindow = nullptr;
    KTViewController* _infoPanelController = nullptr;
};

KTObject* _KTNew_KTApplication();

// The functions the application registers with the foundation.
void KTFatalErrorHandler(const char* message);
void KTApplicationLowMemoryHandler(int kind);
// The foundation's alert runner: the application's alert panel.
int KTApplicationAlertPanelRunner(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton, int harmlessAnswer);
// Forgets the decision about "Resources.rrr" and the resource search list, for tests.
void _KTApplicationResetResourceState();
