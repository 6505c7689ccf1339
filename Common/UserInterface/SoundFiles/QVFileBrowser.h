// Tunebay, the family's sound-file manager: one window with the root folders
// on the left and a column browser on the right that lists only folders,
// sound files, arrangement files and sound-library archives (opened like
// folders). Sound files of the last column can show an overview strip; each
// entry plays from its own button; files and selected time ranges drag out;
// whole folders are analysed in one batch.
//
//     QVFileBrowserController* tunebay = QVFileBrowserController::getFileBrowserController();
//     tunebay->showPanel();                           // builds the window on first use
//     tunebay->selectFilePathAndRootPath(path);       // the volume's root, then each folder down to the file
//
// The five classes of the window share this file: the controller (window,
// roots, selection, browser content, preview and batch detection), the
// column browser, its one entry field, the overview embedded in that field
// and the root list.
//
// Threads: main thread only; the class-wide listing caches take no lock.
#pragma once

#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTFoundation/Runtime/KTFloatRange.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTAudioFilePlayer;
class KTButton;
class KTDictionary;
class KTFileArchive;
class KTPopUpButton;
class KTPullDownButton;
class KTScroller;
class KTSlider;
class KTSplitView;
class KTTimer;
class QVArrangementPlayer;
class QVFileBrowserDataField;
class QVFileBrowserOverView;
class QVFileBrowserRootTableView;
class QVSoundFileBrowser;

// 0 plays once, 1 loops, 2 plays the folder's sound files one after another.
using QVFileBrowserPlayMode = int32_t;

class QVFileBrowserController : public KTWindowController,
                                public KTBrowserDataSource,
                                public KTTableViewDataSource,
                                public KTTableViewDelegate {
    KT_DECLARE_CLASS(QVFileBrowserController)
public:
    static constexpr float kOverviewHeight = 34;
    static constexpr float kDefaultBrowserColumnWidth = 150;
    // Alias links in the configuration folder whose names begin with this
    // are adopted as user roots (and deleted) when the roots are loaded.
    static constexpr const char* kAliasFilePrefix = "org.zephra.family.tunebay";

    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    // Closing for good: the window's views let go of the controller (their
    // data source, delegate and responder) and the controller of them.
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // Creation and window

    // The one controller of the process, made (roots loaded, no window) on first use.
    static QVFileBrowserController* getFileBrowserController();
    // The one controller when it has been made, else none.
    static QVFileBrowserController* getExistingFileBrowserController();
    static float getOverviewHeight() { return kOverviewHeight; }
    static float getDefaultBrowserColumnWidth() { return kDefaultBrowserColumnWidth; }
    void showPanel();
    // Raises "KTAssertionException" without window, action pull-down or system root.
    void makeWindow() override;
    _KTSize windowWillSizeContentTo(_KTSize size) override;
    void windowDidClose() override;
    void updateUI();
    void setShowsOverview(bool flag);
    bool showsOverview() const { return _showsOverview; }

    //==============================================================================
    // Roots and selection

    KTList* getSystemRootPaths() const { return _systemRootPaths; }
    KTList* getUserRootPaths() const { return _userRootPaths; }
    KTFilePath* getRootPath() const { return _rootPath; }
    // New list: the system roots, then the user roots (the root list's rows).
    KTList* _getRootPaths();
    void loadSystemRootPaths();
    void loadUserRootPaths();
    void storeUserRootPaths();
    void rescanRootPaths();
    void selectRootPath(KTFilePath* path);
    void selectFilePath(KTFilePath* path);
    void selectFilePathAndRootPath(KTFilePath* path);
    void selectSuperFilePathAtIndex(int tag);
    void updatePathPullDown();
    void _rootPathWasSelected(KTFilePath* root);
    void _rootPathsDidChange();
    KTList* getSelectedFilePaths();
    KTFilePath* getSelectedFilePath();
    bool isOneFilePathSelected();
    bool areMultipleFilePathsSelected();
    bool isSoundFileSelected();
    // Raises "KTNotImplementedException".
    void selectFilePaths(KTList* paths);
    KTFloatRange getSelectedTimeRange() const { return _selectedTimeRange; }
    KTFloatRange getSelectedPixelRange() const { return _selectedPixelRange; }
    int getSelectionType() const { return _selectionType; }
    bool isSelectingFilePath() const { return _isSelecting; }
    bool isReloading() const { return _isReloading; }
    static bool fileIsPrimarySoundfile(KTFilePath* path);
    static bool fileIsHarmovaArrangement(KTFilePath* path);

    // Where the system roots come from: the mounted volumes, unless a test
    // stands in its own list (none restores the volumes).
    using SystemRootPathsFunction = KTList* (*)();
    static void setSystemRootPathsFunction(SystemRootPathsFunction function);

    //==============================================================================
    // Rescans

    void rescanDirectory(KTFilePath* path);
    void rescanFolder(KTFilePath* path);
    void rescanSelectedFolder();

    //==============================================================================
    // Browser content (the browser's data source)

    KTList* getSubitemsForBrowserItem(KTBrowser* browser, KTObject* item) override;
    KTObject* getValueForBrowserItem(KTBrowser* browser, KTObject* item) override;
    bool browserItemHasSubitems(KTBrowser* browser, KTObject* item) override;
    // Refuses any count but one item (no multiple drags).
    bool browserWillProvideItems(KTBrowser* browser, KTList* items, KTPasteboard* pasteboard) override;
    float getColumnWidthForBrowserItem(KTBrowser* browser, KTObject* item) override;
    void setColumnWidthForBrowserItem(KTBrowser* browser, float width, KTObject* item) override;
    float getRowHeightForBrowserItem(KTBrowser* browser, KTObject* item) override;

    // The visible entries, sorted by name; cached per directory until rescanned.
    static KTList* getDisplayedContentOfDirectory(KTFilePath* directory);
    static bool isFilePathVisible(KTFilePath* path);
    static int compareFilePathsByName(KTObject* a, KTObject* b, void* context);
    // Folders, primary sound files, arrangement files and sound-library archives.
    static KTList* getFilteredDirectoryContent(KTList* list);
    static bool _directoryContainsSoundFile(KTFilePath* directory);
    bool _directoryShowsOverviews(KTFilePath* path);
    static bool pathIndicatesFileArchive(KTFilePath* path);
    KTFileArchive* getArchiveForAtPath(KTFilePath* path);
    QVFileBrowserDataField* getBrowserDataPrototype() const { return _dataPrototype; }
    // Forgets both class-wide caches (between tests).
    static void _clearDirectoryCaches();

    //==============================================================================
    // Root list (table data source and delegate)

    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    int tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    bool tableViewWillPerformDragging(KTTableView* table, KTPasteboard* pasteboard, int row) override;

    //==============================================================================
    // Responder

    bool validateActionName(KTString* name) override;
    void handleAction(KTAction* action) override;
    bool handleEvent(KTEvent* event) override;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Preview playback and batch detection

    // The current mixer's file player when it is an arrangement player, else none.
    static QVArrangementPlayer* getAudioFilePlayer();
    void setPlayMode(QVFileBrowserPlayMode mode);
    QVFileBrowserPlayMode getPlayMode() const { return _playMode; }
    // The primary sound files of the selected sound file's folder, as listed; none otherwise.
    KTList* createSoundFileSequence();
    void stopPlayback();
    void setNeedsDisplayPlayCursor();
    KTList* getSoundFilesInFilePath(KTFilePath* path, bool recursive, KTList* list);
    KTTimer* getCursorTimer() const { return _cursorTimer; }

    //==============================================================================
    // Accessors

    QVFileBrowserOverView* getOverView() const { return _overView; }
    float getInitialRowHeight() const { return _initialRowHeight; }
    KTScroller* getLastColumnScroller() const { return _lastColumnScroller; }
    float getLastColumnWidth() const { return _lastColumnWidth; }
    void setLastColumnWidth(float width) { _lastColumnWidth = width; }
    QVSoundFileBrowser* getBrowser() const { return _fileBrowser; }
    QVFileBrowserRootTableView* getRootTableView() const { return _rootTableView; }
    KTSplitView* getSplitView() const { return _splitView; }
    KTPullDownButton* getPathPullDown() const { return _pathPullDown; }
    KTPullDownButton* getActionPullDown() const { return _actionPullDown; }
    KTPopUpButton* getShowPopUp() const { return _showPopUp; }
    KTPopUpButton* getPlayPopUp() const { return _playPopUp; }
    KTSlider* getVolumeSlider() const { return _volumeSlider; }

private:
    void releaseWindowViews();
    void setNoSelection();
    void storePreferences();
    void setSelectedPaths(KTList* paths);
    void handlePlayRequest(KTNotification* notification);
    void handleBatchDetection();
    void handleUpdateQvd();
    void startCursorTimer();
    void stopCursorTimer();
    void redrawItem(KTFilePath* path);
    void redrawBrowser();
    void adoptAliasFiles();
    KTFilePath* firstRootWithPrefixOf(KTFilePath* path, bool longestFirst);

    KTList* _selectedPaths = nullptr;
    KTSplitView* _splitView = nullptr;
    QVFileBrowserRootTableView* _rootTableView = nullptr;
    QVSoundFileBrowser* _fileBrowser = nullptr;
    QVFileBrowserDataField* _dataPrototype = nullptr;
    QVFileBrowserOverView* _overView = nullptr;
    bool _showsOverview = false;
    KTFloatRange _selectedTimeRange = {-1, 0};
    KTFloatRange _selectedPixelRange = {-1, 0};
    int _selectionType = 0;
    KTTimer* _cursorTimer = nullptr;
    KTDictionary* _columnWidths = nullptr;
    float _initialRowHeight = 0;
    QVFileBrowserPlayMode _playMode = 0;
    KTList* _systemRootPaths = nullptr;
    KTList* _userRootPaths = nullptr;
    KTFilePath* _rootPath = nullptr;
    float _lastColumnWidth = 300;
    bool _isSelecting = false;
    bool _isReloading = false;
    KTList* _failedArchivePaths = nullptr;
    KTDictionary* _archives = nullptr;
    KTPopUpButton* _showPopUp = nullptr;
    KTPopUpButton* _playPopUp = nullptr;
    KTPullDownButton* _actionPullDown = nullptr;
    KTSlider* _volumeSlider = nullptr;
    KTPullDownButton* _recentPullDown = nullptr;
    KTPullDownButton* _pathPullDown = nullptr;
    KTButton* _backwardButton = nullptr;
    KTButton* _forewardButton = nullptr;
    KTView* _browser = nullptr;
    KTScroller* _lastColumnScroller = nullptr;
};

// The column browser of the window: its last column is as wide as the
// visible browser, uses the window's own scroller and animates row-height
// changes; the controller's entry field draws every entry.
class QVSoundFileBrowser : public KTSoundFileBrowser {
    KT_DECLARE_CLASS(QVSoundFileBrowser)
public:
    void setFileBrowserController(QVFileBrowserController* controller) { _controller = controller; }
    QVFileBrowserController* getFileBrowserController() const { return _controller; }
    KTControl* getDataPrototype() override;
    void willDrawItem(KTObject* item, KTControl* field, KTBrowserColumn* column) override;
    void _scrollLastColumnToVisible() override;
    void _setColumnWidthForColumn(float width, KTBrowserColumn* column) override;
    void _updateColumnGeometry() override;
    void _updateLastColumnGeometry();
    void _setColumnRowHeight(KTBrowserColumn* column, float height);
    bool isAnimating() const { return _isAnimating; }

    // Frames of the next row-height animation (5 before the first one).
    static int getAnimationFrameCount();
    // The frames that fill 0.2 s at the speed of n frames drawn in the time,
    // between 4 and 25; a time of 0 counts as the fastest drawing.
    static int getFrameCountForMeasuredTime(int frames, double seconds);
    static void _setAnimationFrameCount(int frames);

private:
    QVFileBrowserController* _controller = nullptr;
    bool _isAnimating = false;
};

// The one entry field with which the browser draws every entry.
class QVFileBrowserDataField : public KTSoundFileBrowserDataField {
    KT_DECLARE_CLASS(QVFileBrowserDataField)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    bool _isDirectCodingEnabled() override { return false; }
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;
    float getMargin() override;
    void setFilePath(KTFilePath* path) override;

    void setOverView(QVFileBrowserOverView* view);
    QVFileBrowserOverView* getOverView() const { return _overView; }
    void setShowsOverview(bool flag) { _showsOverview = flag; }
    bool showsOverview() const { return _showsOverview; }
    void setIsPlaying(bool flag) { _isPlaying = flag; }
    bool isPlaying() const { return _isPlaying; }
    void setIsLoading(bool flag) { _isLoading = flag; }
    bool isLoading() const { return _isLoading; }
    bool isArrangement();
    bool isFileArchive();
    _KTRect getButtonRect();
    // Where a folder entry's arrow points from.
    float getFolderArrowX();
    // The title as drawn: " ... loading." appended while loading.
    KTString* getDrawnTitle();
    virtual void performDragWithEvent(KTEvent* event);
    // What a drag puts on the pasteboard (the drag itself needs a window).
    void writeDragPasteboard(KTPasteboard* pasteboard);

private:
    QVFileBrowserOverView* _overView = nullptr;
    bool _showsOverview = false;
    bool _isPlaying = false;
    bool _isLoading = false;
};

// The overview embedded in the entry field: dragging its selection drags the entry.
class QVFileBrowserOverView : public QVSoundFileOverView {
    KT_DECLARE_CLASS(QVFileBrowserOverView)
public:
    void setDataField(QVFileBrowserDataField* field) { _dataField = field; }
    QVFileBrowserDataField* getDataField() const { return _dataField; }
    void performDragWithEvent(KTEvent* event) override;

private:
    QVFileBrowserDataField* _dataField = nullptr;
};

// The root list: a line separates the system roots from the user roots.
class QVFileBrowserRootTableView : public KTTableView {
    KT_DECLARE_CLASS(QVFileBrowserRootTableView)
public:
    void setFileBrowserController(QVFileBrowserController* controller) { _controller = controller; }
    void drawRect(_KTRect rect) override;

private:
    QVFileBrowserController* _controller = nullptr;
};

void QVFileBrowserCursorTimerFunc(void* controller);
int QVFileBrowserControllerSortPathsByLength(KTObject* a, KTObject* b, void* context);

KTObject* _KTNew_QVFileBrowserController();
KTObject* _KTNew_QVSoundFileBrowser();
KTObject* _KTNew_QVFileBrowserDataField();
KTObject* _KTNew_QVFileBrowserOverView();
KTObject* _KTNew_QVFileBrowserRootTableView();
