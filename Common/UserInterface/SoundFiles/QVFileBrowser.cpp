// The Tunebay window's controller: its singleton, the window it builds, the
// root folders, the selection and path pull-down, rescans, preferences,
// notifications and actions; the browser's content; preview playback and
// batch detection. The window's views follow in QVFileBrowserViews.cpp.
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "Common/UserInterface/Application/QVNames.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTSplitView.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>
#include <set>
#include <sys/stat.h>
#include <utility>

// Runs the Tunebay window: a list of root folders beside a column browser of sound files, with
// preview playback and batch detection. The controller is data source to both lists. Clicks arrive
// in handleAction, which stores them as _rootPath and _selectedPaths; the path pull-down, the play
// sequence and the commands' availability are derived from these. Directory listings come from
// process-wide caches, which the rescan methods have to clear before changes on disk show. Play
// requests, mounted volumes and finished detections arrive in handleNotification. The player
// belongs to the current mixer and is looked up at each use.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVFileBrowserController, KTWindowController, QVFileBrowserController::setUpClassDescription)

namespace {

const char* const kSourceName = "Common/UserInterface/QVFileBrowser";
constexpr int kDragOperation = 4;
constexpr int kKeyDownEvent = 2;
constexpr int kForwardDeleteKeyFlag = 0x1000;
constexpr int kBackspaceKeyFlag = 0x4000;
constexpr double kCursorInterval = 0.1;
// An arrangement file larger than this shows the loading state while it is read; one of exactly
// 102400 does not.
constexpr int kArrangementLoadingSize = 102400;

// Replaces the platform's list of root folders while set; null means KTFilePath is asked.
QVFileBrowserController::SystemRootPathsFunction gSystemRootPathsFunction = nullptr;
// Directory path -> its visible entries, and directory path -> contains a sound file.
KTDictionary* gDirectoryContents = nullptr;
KTDictionary* gContainsSoundFile = nullptr;

KTString* fileBrowserText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Tunebay"); }

KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }

// Made on first use, so _clearDirectoryCaches can drop the whole dictionary and the next call
// starts with an empty one. containsSoundFileCache works the same way.
KTDictionary* directoryContents()
{
    if (!gDirectoryContents)
        gDirectoryContents = KTNewObject<KTDictionary>();
    return gDirectoryContents;
}

KTDictionary* containsSoundFileCache()
{
    if (!gContainsSoundFile)
        gContainsSoundFile = KTNewObject<KTDictionary>();
    return gContainsSoundFile;
}

// Checks neither the index nor the element's class: the caller vouches for both.
KTFilePath* pathAt(KTList* list, int index) { return static_cast<KTFilePath*>(list->getObjectAtIndex(index)); }

// Equal to one of the list's paths: that element, else none.
KTFilePath* elementEqualTo(KTList* list, KTFilePath* path)
{
    // The list's own element is returned, not the equal path passed in, because _rootPath is an
    // unretained pointer into the root lists and handleEvent later looks it up by identity.
    const int index = list && path ? list->getIndexOfObject(path) : -1;
    return index >= 0 ? pathAt(list, index) : nullptr;
}

// Compares the POSIX strings: /media/usb/a.wav has the prefix /media/usb, and a path is a prefix
// of itself. A missing path on either side gives false.
bool posixHasPrefix(KTFilePath* path, KTFilePath* prefix)
{
    KTString* full = path ? path->getPosixPath() : nullptr;
    KTString* start = prefix ? prefix->getPosixPath() : nullptr;
    return full && start && full->hasPrefix(start);
}


// Uses the test of the browser's cells, so the listing and the play buttons agree on what a sound
// file is, including the answer remembered for the process.
bool isSoundFile(KTFilePath* path) { return KTSoundFileBrowserDataField::fileIsSoundfile(path); }

// A missing dictionary, a missing entry and a value that is no file path all come out as null, so
// the handlers have one case to test.
KTFilePath* userInfoPath(KTNotification* notification, const char* key)
{
    KTDictionary* info = notification->getUserInfo();
    return info ? KTCast<KTFilePath>(info->getObjectForKey(KTString::createWithCString(key))) : nullptr;
}

void postNow(const char* name, KTObject* sender, KTDictionary* userInfo)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), sender, userInfo);
}

} // namespace

// Sorts longer paths first: for "/" and "/media/usb" the lengths are 1 and 11, the result is 1,
// and "/" goes behind. A null entry counts as length 0 and ends up last.
int QVFileBrowserControllerSortPathsByLength(KTObject* a, KTObject* b, void*)
{
    const int la = a ? static_cast<KTFilePath*>(a)->getPosixPath()->getLength() : 0;
    const int lb = b ? static_cast<KTFilePath*>(b)->getPosixPath()->getLength() : 0;
    return la < lb ? 1 : (la > lb ? -1 : 0);
}

// The timer hands back the controller as a bare pointer, so the timer has to be stopped before the
// controller goes. releaseObjects and responderHierarchyWillBeReleased both do that.
void QVFileBrowserCursorTimerFunc(void* controller)
{
    static_cast<QVFileBrowserController*>(controller)->setNeedsDisplayPlayCursor();
}

//==============================================================================
// Class description and life

void QVFileBrowserController::setUpClassDescription(KTClassDescription* d)
{
    // The members registered here are not created by this class. The split view, the root table,
    // the real browser and the last column's scroller are built in makeWindow and therefore do not
    // appear.
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _showPopUp, "KTPopUpButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _playPopUp, "KTPopUpButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _actionPullDown, "KTPullDownButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _volumeSlider, "KTSlider", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _recentPullDown, "KTPullDownButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _pathPullDown, "KTPullDownButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _backwardButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _forewardButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVFileBrowserController, _browser, "QVSoundFileBrowser", false)->setSourceOwnsDestination(false);
}

namespace {
// Lives for the process, like its window once built.
QVFileBrowserController* gSharedFileBrowserController = nullptr;
} // namespace

QVFileBrowserController* QVFileBrowserController::getFileBrowserController()
{
    // Created on the first request and kept in the global with its creation reference, so callers
    // do not release it.
    if (!gSharedFileBrowserController)
        gSharedFileBrowserController = KTNewObject<QVFileBrowserController>();
    return gSharedFileBrowserController;
}

// Null until getFileBrowserController has run once. It suits code that has something to tell the
// browser but should not bring it into being.
QVFileBrowserController* QVFileBrowserController::getExistingFileBrowserController() { return gSharedFileBrowserController; }

void QVFileBrowserController::initObject()
{
    KTWindowController::initObject();
    _dataPrototype = KTNewObject<QVFileBrowserDataField>();
    _dataPrototype->setFrame(KTMakeRect(0, 0, 100, 20));
    _overView = KTNewObject<QVFileBrowserOverView>();
    // The overview points back at the field, while the field gets the overview in
    // setShowsOverview. releaseObjects cuts the back pointer before it releases either.
    _overView->setDataField(_dataPrototype);
    _overView->setFrame(KTMakeRect(0, 0, 100, kOverviewHeight));
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance()) {
        KTColor* white = appearance->getWhiteColor();
        KTColor* cursor = appearance->getSelectedTextBackgroundColor(KTControlTypeDataField, true);
        if (white)
            _overView->setBackgroundColor(white);
        if (cursor) {
            _overView->setCursorColor(cursor);
            // The selection's background is an even mix of white and the cursor colour; without a
            // white in the appearance the overview keeps its own.
            if (white)
                _overView->setSelectionBackgroundColor(KTColor::createWithColors(white, cursor, 0.5f));
        }
    }
    // Agrees with a prototype that has no overview yet. setShowsOverview returns early on an equal
    // value, so flag and prototype have to start out in step.
    _showsOverview = false;
    KTDictionary* stored = KTCast<KTDictionary>(preferences()->getObjectForKey(KTSTR("QVFileBrowserColumnWidths")));
    // Both branches end with one owned reference, the stored dictionary by retaining it and the
    // new one by its creation, so releaseObjects can release it either way.
    _columnWidths = stored ? static_cast<KTDictionary*>(stored->retain()) : KTNewObject<KTDictionary>();
    _systemRootPaths = KTNewObject<KTList>();
    _userRootPaths = KTNewObject<KTList>();
    _failedArchivePaths = KTNewObject<KTList>();
    _archives = KTNewObject<KTDictionary>();
    // The root lists must exist by now, because both loaders begin by emptying them. The system
    // roots come first in the combined order that the table rows follow.
    loadSystemRootPaths();
    loadUserRootPaths();
}

void QVFileBrowserController::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    stopCursorTimer();
    // Cut while both objects are still held, in case something else keeps the overview alive
    // beyond the field.
    if (_overView)
        _overView->setDataField(nullptr);
    KTReleaseAndClear(_failedArchivePaths);
    KTReleaseAndClear(_archives);
    KTReleaseAndClear(_columnWidths);
    KTReleaseAndClear(_overView);
    KTReleaseAndClear(_dataPrototype);
    KTReleaseAndClear(_selectedPaths);
    KTReleaseAndClear(_systemRootPaths);
    KTReleaseAndClear(_userRootPaths);
    // Cleared and not released, since it was borrowed from one of the two lists released just
    // above.
    _rootPath = nullptr;
    releaseWindowViews();
    KTWindowController::releaseObjects();
}

void QVFileBrowserController::responderHierarchyWillBeReleased()
{
    // This can run before releaseObjects, which unregisters and stops the timer again; the
    // repetition does no harm.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    stopCursorTimer();
    // The views are told first and released below in releaseWindowViews, so each one still exists
    // when its message arrives.
    KTResponder* views[] = {_fileBrowser, _rootTableView, _showPopUp, _playPopUp, _actionPullDown, _volumeSlider, _recentPullDown,
        _pathPullDown, _backwardButton, _forewardButton, _lastColumnScroller};
    for (KTResponder* view : views) {
        if (view)
            view->responderHierarchyWillBeReleased();
    }
    // The browser and the root table hold a pointer to this controller. It is cut before they are
    // released, as another owner may keep them a little longer.
    if (_fileBrowser)
        _fileBrowser->setFileBrowserController(nullptr);
    if (_rootTableView)
        _rootTableView->setFileBrowserController(nullptr);
    releaseWindowViews();
    KTWindowController::responderHierarchyWillBeReleased();
}

// Called on both ways out. KTReleaseAndClear leaves null behind, so the second call finds nothing
// to release.
void QVFileBrowserController::releaseWindowViews()
{
    KTReleaseAndClear(_splitView);
    KTReleaseAndClear(_rootTableView);
    KTReleaseAndClear(_fileBrowser);
    KTReleaseAndClear(_lastColumnScroller);
    KTReleaseAndClear(_showPopUp);
    KTReleaseAndClear(_playPopUp);
    KTReleaseAndClear(_actionPullDown);
    KTReleaseAndClear(_volumeSlider);
    KTReleaseAndClear(_recentPullDown);
    KTReleaseAndClear(_pathPullDown);
    KTReleaseAndClear(_backwardButton);
    KTReleaseAndClear(_forewardButton);
    KTReleaseAndClear(_browser);
}

// Takes effect at the next loadSystemRootPaths: set it before the controller is created, or call
// rescanRootPaths afterwards.
void QVFileBrowserController::setSystemRootPathsFunction(SystemRootPathsFunction function) { gSystemRootPathsFunction = function; }

//==============================================================================
// Window

void QVFileBrowserController::showPanel()
{
    // The window is built on the first showing and reused later, so observers and views are set up
    // once.
    if (!getWindow())
        makeWindow();
    orderWindowFront();
}

namespace {

// Draws into a bitmap of 10 by 10 points. The callers pass x = 7 for the left arrow and x = 3 for
// the right one, which mirrors the two about the centre. Without an appearance the image is
// returned blank.
KTImage* arrowImage(KTEdge edge, _KTPoint at)
{
    KTImage* image = KTImage::createOffscreenBitmapWithSize(KTMakeSize(10, 10));
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!image || !appearance)
        return image;
    // Focus has to be locked before the context is fetched, and it is unlocked even if there is no
    // context, so the two calls stay paired.
    image->lockFocus();
    if (KTGraphicsContext* context = image->getGraphicsContext()) {
        context->setColor(appearance->getBlackColor());
        KTAppearance::_drawArrow(context, edge, at, 4);
    }
    image->unlockFocus();
    return image;
}

// The title is translated but the action name is not: validateActionName and handleAction compare
// the name literally.
void addActionItem(KTMenu* menu, const char* title, const char* action, KTResponder* responder)
{
    menu->addMenuItem(fileBrowserText(title), KTString::createWithCString(action), nullptr, responder);
}

} // namespace

void QVFileBrowserController::makeWindow()
{
    loadWindowWithName(KTSTR("QVFileBrowser"));
    KTWindow* window = getWindow();
    KTAssert(window);
    KTAssert(_actionPullDown);
    window->setTitle(KTSTR("Tunebay"));
    window->getRootView()->registerForDraggedTypes(KTList::createWithObjects(KTSTR("KTPosixPathPboardType"), nullptr));
    window->setMinContentSize(KTMakeSize(500, 300));

    // The loaded _browser serves as a placeholder: its frame places the views built here, and then
    // it leaves the window. Without one they take the whole content area.
    const _KTRect f = _browser ? _browser->getFrame() : KTMakeRect(0, 0, window->getContentSize().width, window->getContentSize().height);
    if (_browser)
        _browser->removeFromSuperview();
    const float w = KTScroller::scrollerWidth();

    // KTAssign takes a reference of its own, so the creation reference is given up on the next
    // line. The views below follow the same pattern; leaving out the release would leak them.
    KTAssign(_lastColumnScroller, KTNewObject<KTScroller>());
    _lastColumnScroller->release();
    // With f at 0,0 and 600 by 400 and a scroller width of 15, the scroller stands at x = 585 and
    // is 385 high, which leaves a corner of 15 by 15 free.
    _lastColumnScroller->setFrame(KTMakeRect(f.x + f.width - w, f.y, w, f.height - w));
    _lastColumnScroller->setClipView(nullptr);
    _lastColumnScroller->setActionName(KTSTR("KTClipViewScrollerAction"));
    _lastColumnScroller->setAutoresizingMask(KTViewMinXMargin | KTViewHeightSizable);

    KTAssign(_splitView, KTNewObject<KTSplitView>());
    _splitView->release();
    _splitView->setIsVertical(true);
    // One point wider than the space beside the scroller, 586 of 600 in the same example, so the
    // two overlap by one point at their edge.
    _splitView->setFrame(KTMakeRect(f.x, f.y, f.width - (w - 1), f.height));
    _splitView->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Registered for this split view alone; the notifications further down are taken from any
    // sender.
    center->registerObserver(this, KTSTR("KTSplitViewDidResizeNotification"), _splitView);

    KTAssign(_fileBrowser, KTNewObject<QVSoundFileBrowser>());
    _fileBrowser->release();
    _fileBrowser->setFileBrowserController(this);
    // Read before the preferences can switch the overview on and raise the row height.
    // getRowHeightForBrowserItem adds the overview's height to this plain value, so a later
    // reading would count it twice.
    _initialRowHeight = _fileBrowser->getRowHeight();
    _fileBrowser->setBrowserDataSource(this);
    _fileBrowser->setBordered(true);
    _fileBrowser->setFrame(_splitView->getFrame());
    _fileBrowser->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    _fileBrowser->setActionName(KTSTR("QVFileBrowserDidSelectEntryAction"));
    _fileBrowser->setResponder(this);
    _fileBrowser->setDragEnabled(true);
    _fileBrowser->setAllowsInividualColumnWidths(false);

    KTAssign(_rootTableView, KTNewObject<QVFileBrowserRootTableView>());
    _rootTableView->release();
    _rootTableView->setFileBrowserController(this);
    _rootTableView->addTableColumnWithTitle(KTSTR("Title"), 100);
    _rootTableView->setTableViewDataSource(this);
    _rootTableView->setTableViewDelegate(this);
    _rootTableView->setDropEnabled(true);
    _rootTableView->setDrawsHorizontalGrid(false);
    // The first reload needs the data source set above, which supplies the row count and the
    // titles.
    _rootTableView->reload();
    _rootTableView->setActionName(KTSTR("QVFileBrowserSelectRootPathAction"));
    _rootTableView->setResponder(this);
    KTRef<KTScrollView> rootScroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    rootScroll->setBordered(true);
    rootScroll->setHasVerticalScroller(true);
    rootScroll->setFrame(KTMakeRect(f.x, f.y, 100, f.height));
    rootScroll->setDocumentView(_rootTableView);
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
        rootScroll->getClipView()->setBackgroundColor(appearance->getWhiteColor());

    _splitView->addItemForViewAndContrains(rootScroll.get(), KTMakeSize(50, 50), KTMakeSize(5000, 5000), true, false, KTSplitViewAutoscrollingKind(0));
    _splitView->addItemForViewAndContrains(_fileBrowser, KTMakeSize(100, 50), KTMakeSize(5000, 5000), false, true, KTSplitViewAutoscrollingKind(1));
    _splitView->adjustSubviews();
    _splitView->setGeometryPreferencesKey(KTSTR("QVFileBrowserSplitViewRatio"));
    // The key has to be set and both items added before this call, since the stored geometry is
    // found by the one and applied to the other.
    _splitView->loadGeometryFromPreferences();
    window->addView(_splitView);
    window->addView(_lastColumnScroller);

    KTMenu* menu = _actionPullDown->getMenu();
    if (!menu) {
        KTRef<KTMenu> made = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        _actionPullDown->setMenu(made.get());
        // menu outlives the local reference in made because the pull-down keeps the menu it was
        // given.
        menu = made.get();
    }
    menu->removeAllItems();
    // An application that handles arrangements opens a file into one, adds it
    // to the current one or defines it; any other only opens it.
    QVHarmovaApplication* family = QVHarmovaApplication::getFamilyApplication();
    if (family && family->handlesArrangements()) {
        addActionItem(menu, "Open in New Arrangement", "QVFileBrowserOpenSelectedFileAction", this);
        addActionItem(menu, "Add to Current Arrangement", "QVFileBrowserAddSelectedFileToArrangementAction", this);
        addActionItem(menu, "Open in QVD Editor", "QVFileBrowserEditSelectedFileDefinitionAction", this);
    } else {
        addActionItem(menu, "Open", "QVFileBrowserOpenSelectedFileAction", this);
    }
    addActionItem(menu, "Update QVD File", "QVFileBrowserUpdateQvdAction", this);
    addActionItem(menu, "Batch Detection", "QVFileBrowserBatchDetectAction", this);
    addActionItem(menu, "Rescan Directory", "QVFileBrowserRescanSelectedFolderAction", this);

    if (_playPopUp) {
        _playPopUp->setActionName(KTSTR("QVFileBrowserChoosePlayModeAction"));
        _playPopUp->setResponder(this);
    }
    if (_showPopUp) {
        _showPopUp->setActionName(KTSTR("QVFileBrowserChooseDisplayModeAction"));
        _showPopUp->setResponder(this);
    }
    if (_backwardButton)
        _backwardButton->setImage(arrowImage(KTEdgeLeft, KTMakePoint(7, 5)));
    if (_forewardButton)
        _forewardButton->setImage(arrowImage(KTEdgeRight, KTMakePoint(3, 5)));
    if (_recentPullDown && _recentPullDown->getMenu()) {
        _recentPullDown->getMenu()->removeAllItems();
        _recentPullDown->getMenu()->addMenuItem(KTSTR("..."), nullptr);
    }
    if (_volumeSlider) {
        // The slider holds a fader position from 0 to 2, not a gain factor; KTFactorForAudioFader
        // converts it wherever it is handed to the player.
        _volumeSlider->setToolTipFormatter(KTRef<KTDecibelFormatter>::adopt(KTNewObject<KTDecibelFormatter>()).get());
        _volumeSlider->setActionName(KTSTR("QVFileBrowserSetVolumeAction"));
        _volumeSlider->setResponder(this);
        _volumeSlider->setContinuouslySendingActions(true);
        _volumeSlider->setMinFloatValue(0);
        _volumeSlider->setMaxFloatValue(2);
        _volumeSlider->setFloatValue(1);
        _volumeSlider->setToolTip(fileBrowserText("Volume"));
    }
    if (_pathPullDown) {
        if (_pathPullDown->getMenu())
            _pathPullDown->getMenu()->removeAllItems();
        _pathPullDown->setActionName(KTSTR("QVFileBrowserChooseSuperpathAction"));
        _pathPullDown->setResponder(this);
        // Disabled until updatePathPullDown finds a parent folder to offer.
        _pathPullDown->setEnabled(false);
    }

    // Observed from any sender, because play requests come from temporary copies of a cell that
    // could not be named in advance. The handlers go by the user info or check the sender
    // themselves.
    for (const char* name : {"KTApplicationVolumeMountedNotification", "KTApplicationVolumeUnmountedNotification",
             "QVSoundbankRegisteredArchiveNotification", "QVDidExportAudioNotification",
             "QVSoundFileOverViewDidLoadImageNotification", "KTApplicationWillTerminateNotification",
             "QVSoundFileOverViewDidSelectNotification", "KTSourceWaveDidFinishDetectionNotification",
             "KTSoundFileBrowserRequestsPlayNotification", "KTSoundFileOverviewDidClickNotification",
             "KTAudioFilePlayerDidPlayRangeNotification", "KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification",
             "KTSoundFileBrowserRequestsStopNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);

    KTPreferences* prefs = preferences();
    // Without a stored value the member keeps its default instead of becoming 0.
    if (prefs->getObjectForKey(KTSTR("QVFileBrowserLastColumnWidth")))
        _lastColumnWidth = prefs->getFloatValueForKey(KTSTR("QVFileBrowserLastColumnWidth"));
    // Has to follow the creation of _fileBrowser, whose row height changes along with the flag.
    setShowsOverview(prefs->getBoolValueForKey(KTSTR("QVFileBrowserShowsOverview")));
    _overView->setDisplayMode(QVSoundFileOverViewDisplayMode(prefs->getIntValueForKey(KTSTR("QVFileBrowserDisplayMode"))));
    // No path is selected yet, so mode 2 gets no sequence here; selecting an entry in the browser
    // supplies it.
    setPlayMode(prefs->getIntValueForKey(KTSTR("QVFileBrowserPlayMode")));

    KTString* storedRoot = prefs->getStringValueForKey(KTSTR("QVFileBrowserRootPath"));
    KTFilePath* root = storedRoot ? KTFilePath::createWithPosixPath(storedRoot) : nullptr;
    int row = -1;
    // A stored root is accepted when it is still a folder and still among the known roots. An
    // unplugged volume fails one of the two and leads to the fallback below.
    if (root && root->isDirectory()) {
        if (KTFilePath* found = elementEqualTo(_systemRootPaths, root)) {
            _rootPath = found;
            row = _systemRootPaths->getIndexOfObject(found);
        } else if (KTFilePath* user = elementEqualTo(_userRootPaths, root)) {
            _rootPath = user;
            // The user's roots follow the system's in the table: with three system roots, the user
            // root at index 1 has row 3 + 1 = 4.
            row = _systemRootPaths->getCount() + _userRootPaths->getIndexOfObject(user);
        }
    }
    // Falls back to the first system root, so at least one must exist; the window cannot be built
    // without it.
    if (row < 0) {
        KTAssert(_systemRootPaths);
        KTAssert(_systemRootPaths->getCount());
        _rootPath = pathAt(_systemRootPaths, 0);
        row = 0;
    }
    _rootTableView->selectRow(row);

    _isReloading = true;
    // The first column lists _rootPath, so the root is settled before this reload and the
    // selection is restored after it.
    _fileBrowser->reload();
    KTString* storedSelection = prefs->getStringValueForKey(KTSTR("QVFileBrowserSelectedPath"));
    KTFilePath* selection = storedSelection ? KTFilePath::createWithPosixPath(storedSelection) : nullptr;
    // A path outside the root is not restored: selectFilePath builds the columns by climbing from
    // the path to _rootPath and would not meet it.
    if (selection && posixHasPrefix(selection, _rootPath))
        selectFilePath(selection);
    _isReloading = false;
    updateUI();
}

_KTSize QVFileBrowserController::windowWillSizeContentTo(_KTSize size)
{
    // The overview's image cache is limited to the width the content is about to get, ahead of the
    // resizing itself.
    if (_overView)
        _overView->setMaxImageCacheWidth(size.width);
    return KTWindowController::windowWillSizeContentTo(size);
}

void QVFileBrowserController::windowDidClose()
{
    // The player belongs to the mixer, not to this window, and would go on without any visible way
    // to stop it here.
    stopPlayback();
    KTWindowController::windowDidClose();
}

void QVFileBrowserController::updateUI()
{
    // Entry 0 stands for no overview, so display mode m is entry m + 1. handleAction undoes this
    // with value - 1.
    if (_showPopUp)
        _showPopUp->setSelectedIndex(_showsOverview ? int(_overView->getDisplayMode()) + 1 : 0);
    // The play modes are numbered like the entries of the pop-up and need no conversion.
    if (_playPopUp)
        _playPopUp->setSelectedIndex(_playMode);
}

void QVFileBrowserController::setShowsOverview(bool flag)
{
    // The row height below is changed by a difference, not set to a value, so a repeated call with
    // the same flag has to end here or the rows would keep growing or shrinking.
    if (flag == _showsOverview)
        return;
    _showsOverview = flag;
    // The prototype is switched even without a window, so a browser built later draws with the
    // right setting.
    _dataPrototype->setOverView(flag ? _overView : nullptr);
    if (_fileBrowser) {
        _fileBrowser->setRowHeight(_fileBrowser->getRowHeight() + (flag ? kOverviewHeight : -kOverviewHeight));
        _fileBrowser->_updateColumnGeometry();
        _fileBrowser->tile();
    }
}

//==============================================================================
// Roots

KTList* QVFileBrowserController::_getRootPaths()
{
    // A new list on each call, the system's roots before the user's. Table rows index this order:
    // a row below the system count is a system root, and any other is the user root at row minus
    // that count.
    KTList* roots = KTList::createWithList(_systemRootPaths);
    roots->addObjectsFromList(_userRootPaths);
    return roots;
}

void QVFileBrowserController::loadSystemRootPaths()
{
    // Emptying the list can free the very path that _rootPath points to. A caller with a root
    // selected must point it at an element of the new list, as rescanRootPaths does.
    _systemRootPaths->removeAllObjects();
    KTList* roots = gSystemRootPathsFunction ? gSystemRootPathsFunction() : KTFilePath::getSystemRootPathesOfType(KTSTR("fold"));
    if (roots)
        _systemRootPaths->addObjectsFromList(roots);
}

void QVFileBrowserController::loadUserRootPaths()
{
    _userRootPaths->removeAllObjects();
    if (KTList* stored = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("QVFileBrowserUserPaths")))) {
        for (int i = 0; i < stored->getCount(); ++i) {
            // Roots are stored as POSIX strings. One that gives no path is dropped, but whether
            // the folder exists is not checked, so a root on a volume that is not mounted keeps
            // its place.
            if (KTFilePath* path = KTFilePath::createWithPosixPath(KTCast<KTString>(stored->getObjectAtIndex(i))))
                _userRootPaths->addObject(path);
        }
    }
    // Comes after the stored roots, so the test for duplicates sees them.
    adoptAliasFiles();
}

// Turns links lying beside the preferences file into user roots. A link qualifies by its name's
// prefix; its target is added to the list, the link is deleted and the list is stored at once.
void QVFileBrowserController::adoptAliasFiles()
{
    KTFilePath* settings = KTPreferences::getDefaultFilePath();
    KTFilePath* folder = settings ? settings->getDirectory() : nullptr;
    if (!folder || !folder->isDirectory())
        return;
    KTList* entries = folder->getDirectoryContent();
    KTString* prefix = KTString::createWithCString(kAliasFilePrefix);
    bool adopted = false;
    for (int i = 0; entries && i < entries->getCount(); ++i) {
        KTFilePath* entry = pathAt(entries, i);
        KTString* name = entry->getPosixPath() ? entry->getPosixPath()->getLastPathComponent() : nullptr;
        if (!name || !name->hasPrefix(prefix) || !entry->isLink())
            continue;
        KTFilePath* target = entry->getLinkOriginal();
        // A link without a target is left on disk, so it can still be adopted once its target is
        // back.
        if (!target)
            continue;
        // A target that is already a root is not added twice, but its link is used up all the
        // same.
        if (!_userRootPaths->containsObject(target))
            _userRootPaths->addObject(target);
        adopted = true;
        // A deletion that fails or throws is logged and the loop goes on. The link remains, and
        // the next start finds its target already in the list.
        KTCatchException([&] {
            if (!entry->deleteFile())
                KTLog("Cannot delete %s", entry->getPosixPath() ? entry->getPosixPath()->getCString() : "");
        });
    }
    // The link is gone now: a root that waited for termination to be stored
    // would be lost with a run that never builds the window.
    if (adopted)
        storeUserRootPaths();
}

void QVFileBrowserController::storeUserRootPaths()
{
    KTRef<KTList> strings = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int i = 0; i < _userRootPaths->getCount(); ++i)
        strings->addObject(pathAt(_userRootPaths, i)->getPosixPath());
    preferences()->setObjectForKey(strings.get(), KTSTR("QVFileBrowserUserPaths"));
}

void QVFileBrowserController::_rootPathsDidChange()
{
    // Before the window is built there is no table to reload; makeWindow reads the lists itself.
    if (!_rootTableView)
        return;
    _isReloading = true;
    _rootTableView->reload();
    _isReloading = false;
}

void QVFileBrowserController::_rootPathWasSelected(KTFilePath* root)
{
    // The pointer is stored without a reference, so root must be an element of one of the two root
    // lists, not a path made for the call. It is set before the reload because the first column is
    // read from it.
    _rootPath = root;
    _isReloading = true;
    if (_fileBrowser)
        _fileBrowser->reload();
    // Selecting the root leaves the browser's columns without a selection but makes the root the
    // one selected path, from which the pull-down is built next.
    selectFilePath(root);
    updatePathPullDown();
    _isReloading = false;
}

void QVFileBrowserController::selectRootPath(KTFilePath* path)
{
    KTList* roots = _getRootPaths();
    // A path that is not a root changes nothing. When it is one, the list's equal element is
    // passed on rather than the argument, which may not live long enough.
    const int row = path ? roots->getIndexOfObject(path) : -1;
    if (row < 0)
        return;
    if (_rootTableView)
        _rootTableView->selectRow(row);
    _rootPathWasSelected(pathAt(roots, row));
}

void QVFileBrowserController::rescanRootPaths()
{
    // Held, because reloading the system roots releases their path objects and the old root is
    // still needed for the comparison.
    KTRef<KTFilePath> remembered = KTRef<KTFilePath>::retain(_rootPath);
    loadSystemRootPaths();
    _rootPathsDidChange();
    KTList* roots = _getRootPaths();
    const int row = remembered ? roots->getIndexOfObject(remembered.get()) : -1;
    // The same root is still there, as an equal but possibly new object: the pointer and the table
    // row are renewed, and the browser keeps its columns and selection.
    if (row >= 0) {
        _rootPath = pathAt(roots, row);
        if (_rootTableView)
            _rootTableView->selectRow(row);
        return;
    }
    // Without any root left the pointer must not keep its old target; getSubitemsForBrowserItem
    // then returns no items.
    if (roots->getCount() == 0) {
        _rootPath = nullptr;
        return;
    }
    // The former root is gone, for instance with its volume, so the first remaining one is opened
    // as if it had been clicked.
    if (_rootTableView)
        _rootTableView->selectRow(0);
    _rootPathWasSelected(pathAt(roots, 0));
}

//==============================================================================
// Selection

void QVFileBrowserController::setSelectedPaths(KTList* paths) { KTAssign(_selectedPaths, paths); }

void QVFileBrowserController::setNoSelection()
{
    // A start of -1 is the mark for no selected range. handlePlayRequest tests for it and then
    // plays the file as a whole.
    _selectedTimeRange = KTMakeFloatRange(-1, 0);
    _selectedPixelRange = KTMakeFloatRange(-1, 0);
    _selectionType = 0;
}

void QVFileBrowserController::selectFilePath(KTFilePath* path)
{
    if (!path)
        return;
    // The former value is put back at the end instead of false, so a nested call does not end the
    // outer one's state.
    const bool wasSelecting = _isSelecting;
    _isSelecting = true;
    KTList* itemPath = KTList::createWithObjects(path, nullptr);
    // Collects the folders between the root and the path, outermost first: with the root /m, the
    // path /m/a/b.wav gives /m/a and /m/a/b.wav, one entry for each column.
    for (KTFilePath* parent = path->getDirectory(); parent && !parent->isEqualTo(_rootPath); parent = parent->getDirectory())
        itemPath->insertObjectAtIndex(parent, 0);
    // The root itself selects nothing: it is the browser's first column.
    if (path->isEqualTo(_rootPath))
        itemPath->removeAllObjects();
    if (_fileBrowser)
        _fileBrowser->setSelectedItemPath(itemPath);
    // Set directly, without waiting for the browser's action, so callers can rely on
    // getSelectedFilePath right after this call, also when path is the root.
    setSelectedPaths(KTList::createWithObjects(path, nullptr));
    _isSelecting = wasSelecting;
}

KTFilePath* QVFileBrowserController::firstRootWithPrefixOf(KTFilePath* path, bool longestFirst)
{
    // Searches the system roots alone, sorted with the longest first. For /media/usb/a.wav and the
    // roots "/" and "/media/usb", longestFirst gives "/media/usb"; otherwise the list is read from
    // its end and gives "/".
    KTList* sorted = _systemRootPaths->getSortedListUsingFunction(QVFileBrowserControllerSortPathsByLength, nullptr);
    const int count = sorted->getCount();
    for (int k = 0; k < count; ++k) {
        KTFilePath* root = pathAt(sorted, longestFirst ? k : count - 1 - k);
        if (posixHasPrefix(path, root))
            return root;
    }
    return nullptr;
}

void QVFileBrowserController::selectFilePathAndRootPath(KTFilePath* path)
{
    // A path that exists neither as a folder nor as a file leaves root and selection as they are.
    if (!path || (!path->isDirectory() && !path->isFile()))
        return;
    KTFilePath* root = firstRootWithPrefixOf(path, false);
    if (!root)
        return;
    // The root has to change first: selectFilePath climbs to _rootPath, and selectRootPath
    // replaces the selection with the root.
    selectRootPath(root);
    selectFilePath(path);
    if (_fileBrowser)
        _fileBrowser->scrollLastColumnToBeEntirelyVisible();
}

void QVFileBrowserController::updatePathPullDown()
{
    if (!_pathPullDown)
        return;
    // With several paths selected, the last one determines the menu.
    KTFilePath* base = _selectedPaths && _selectedPaths->getCount() ? static_cast<KTFilePath*>(_selectedPaths->getLastObject()) : _rootPath;
    KTMenu* menu = _pathPullDown->getMenu();
    if (!menu) {
        KTRef<KTMenu> made = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        _pathPullDown->setMenu(made.get());
        menu = made.get();
    }
    menu->removeAllItems();
    int tag = 0;
    // The tag counts the levels above the parent: for /m/a/b.wav with the system root /m, the menu
    // holds a with tag 0 and m with tag 1. The climb ends with the first system root, which is
    // still included.
    for (KTFilePath* parent = base ? base->getDirectory() : nullptr; parent; parent = parent->getDirectory(), ++tag) {
        KTString* posix = parent->getPosixPath();
        menu->addMenuItem(posix ? posix->getLastPathComponent() : KTString::getEmptyString(),
            KTSTR("QVFileBrowserChooseSuperpathAction"), nullptr, this);
        menu->getItemAtIndex(menu->getItemCount() - 1)->setTag(tag);
        if (_systemRootPaths->containsObject(parent))
            break;
    }
    // A path without a parent gives an empty menu, which is disabled.
    _pathPullDown->setEnabled(menu->getItemCount() > 0);
}

void QVFileBrowserController::selectSuperFilePathAtIndex(int tag)
{
    if (!_selectedPaths || _selectedPaths->getCount() == 0 || tag < 0)
        return;
    KTFilePath* ancestor = static_cast<KTFilePath*>(_selectedPaths->getLastObject());
    // The tags start at 0 for the parent, so tag + 1 steps lead from the selected path to the
    // chosen folder. Running out of parents on the way ends in null and selects nothing.
    for (int k = 0; k < tag + 1 && ancestor; ++k)
        ancestor = ancestor->getDirectory();
    if (!ancestor)
        return;
    // selectRootPath replaces _selectedPaths, from whose last entry this folder was derived, so it
    // is held until it has been selected.
    KTRef<KTFilePath> keep = KTRef<KTFilePath>::retain(ancestor);
    // The folder may lie above the current root. The longest matching system root is opened then,
    // which keeps the number of columns small.
    if (!posixHasPrefix(ancestor, _rootPath)) {
        KTFilePath* root = firstRootWithPrefixOf(ancestor, true);
        if (!root)
            return;
        selectRootPath(root);
    }
    selectFilePath(ancestor);
    if (_fileBrowser)
        _fileBrowser->scrollLastColumnToBeEntirelyVisible();
}

KTList* QVFileBrowserController::getSelectedFilePaths()
{
    // Gives an empty list before the first selection, so callers need no null check.
    if (_selectedPaths)
        return _selectedPaths;
    return KTList::createWithObjects(nullptr);
}

KTFilePath* QVFileBrowserController::getSelectedFilePath()
{
    // Null for no selection and for several alike, which makes the commands for a single file
    // unavailable in both cases.
    return isOneFilePathSelected() ? static_cast<KTFilePath*>(_selectedPaths->getObjectAtIndex(0)) : nullptr;
}

bool QVFileBrowserController::isOneFilePathSelected() { return _selectedPaths && _selectedPaths->getCount() == 1; }

bool QVFileBrowserController::areMultipleFilePathsSelected() { return _selectedPaths && _selectedPaths->getCount() > 1; }

bool QVFileBrowserController::isSoundFileSelected() { return isOneFilePathSelected() && isSoundFile(getSelectedFilePath()); }

void QVFileBrowserController::selectFilePaths(KTList*) { _KTRaiseNotImplemented("selectFilePaths", kSourceName); }

bool QVFileBrowserController::fileIsPrimarySoundfile(KTFilePath* path)
{
    if (!isSoundFile(path))
        return false;
    // The two files of a split stereo recording share one unified path. The file that equals it
    // counts as primary, so a pair appears once in the listing, in the sequence and in a batch.
    KTFilePath* unified = KTSoundFile::getUnifiedPath(path);
    return unified && unified->isEqualTo(path);
}

bool QVFileBrowserController::fileIsHarmovaArrangement(KTFilePath* path)
{
    KTFileType* type = path ? path->getFileType() : nullptr;
    return type && type->isEqualTo(QVArrangementDocument::getArrangementFileType());
}

//==============================================================================
// Rescans

void QVFileBrowserController::rescanDirectory(KTFilePath* path)
{
    if (!path)
        return;
    // Gives an archive that could not be opened another chance. The loop runs backwards because
    // removing an entry shifts those behind it.
    for (int i = _failedArchivePaths->getCount() - 1; i >= 0; --i) {
        if (_failedArchivePaths->getObjectAtIndex(i)->isEqualTo(path))
            _failedArchivePaths->removeObjectAtIndex(i);
    }
    // The flag for contained sound files is worked out from the cached listing, so it cannot exist
    // without one and both go together. Subfolders keep their own entries.
    if (directoryContents()->getObjectForKey(path)) {
        directoryContents()->removeObjectForKey(path);
        containsSoundFileCache()->removeObjectForKey(path);
    }
}

void QVFileBrowserController::rescanSelectedFolder()
{
    KTFilePath* selected = getSelectedFilePath();
    if (!selected)
        return;
    // A selected file stands for its folder. The path is held because reloading can replace the
    // selection it came from.
    KTRef<KTFilePath> folder = KTRef<KTFilePath>::retain(selected->isDirectory() ? selected : selected->getDirectory());
    if (!folder)
        return;
    rescanDirectory(folder.get());
    QVSoundFileOverView::clearFormatCaches();
    QVSoundFileOverView::clearImageCache();
    if (_fileBrowser)
        _fileBrowser->reload();
    // If the folder itself has disappeared, the root is selected instead of a path that no longer
    // exists.
    selectFilePath(folder->isDirectory() || folder->isFile() ? folder.get() : _rootPath);
}

void QVFileBrowserController::rescanFolder(KTFilePath* path)
{
    // Here the folder comes from outside, such as an export, so the user's own selection is
    // remembered and put back. With none or several paths selected nothing is restored.
    KTRef<KTFilePath> remembered = KTRef<KTFilePath>::retain(getSelectedFilePath());
    rescanDirectory(path);
    QVSoundFileOverView::clearFormatCaches();
    QVSoundFileOverView::clearImageCache();
    if (_fileBrowser)
        _fileBrowser->reload();
    if (remembered)
        selectFilePath(remembered->isDirectory() || remembered->isFile() ? remembered.get() : _rootPath);
}

//==============================================================================
// Browser content

void QVFileBrowserController::_clearDirectoryCaches()
{
    // The next request builds both dictionaries again. Lists taken from the cache before must not
    // be used afterwards unless they were retained.
    KTReleaseAndClear(gDirectoryContents);
    KTReleaseAndClear(gContainsSoundFile);
}

int QVFileBrowserController::compareFilePathsByName(KTObject* a, KTObject* b, void*)
{
    // A missing path sorts before an existing one, and two missing ones are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    KTString* nameA = static_cast<KTFilePath*>(a)->getLastPathComponent();
    KTString* nameB = static_cast<KTFilePath*>(b)->getLastPathComponent();
    // A missing name compares as equal. The result is reduced to -1, 0 or 1 whatever the size of
    // the difference.
    const int order = nameA && nameB ? nameA->compareWithOptions(nameB, 1) : 0;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool QVFileBrowserController::isFilePathVisible(KTFilePath* path)
{
    if (!path)
        return false;
    KTString* posix = path->getPosixPath();
    // Tested ahead of the archive case, so these folders are hidden inside archives as well.
    if (posix && posix->hasSuffix(KTSTR(".lproj")) && path->isDirectory())
        return false;
    // Entries of an archive skip the tests below: dot names and ".hidden" lists apply to folders
    // on disk.
    if (path->isKindOfClassWithName(KTSTR("KTFileArchiveFilePath")))
        return true;
    KTString* name = posix ? posix->getLastPathComponent() : nullptr;
    if (name && name->hasPrefix(KTSTR(".")))
        return false;
    // Linux has no invisibility attribute: dot names (above) and the
    // desktops' ".hidden" list in the parent hide entries.
    KTFilePath* parent = path->getDirectory();
    if (!parent)
        return true;
    KTFilePath* hidden = parent->getPathToFileWithNameAndType(KTSTR(".hidden"), nullptr);
    if (!hidden || !hidden->isFile())
        return true;
    // Each line names one entry, and the whole name has to match: a line "Backup" hides Backup but
    // not Backup2. The list is read again for every entry tested, which
    // getDisplayedContentOfDirectory makes up for by keeping its result.
    KTString* text = KTString::createWithContentsOfFile(hidden);
    KTList* lines = text ? text->getComponentsSeparatedByLineEnding() : nullptr;
    for (int i = 0; lines && name && i < lines->getCount(); ++i) {
        if (lines->getObjectAtIndex(i)->isEqualTo(name))
            return false;
    }
    return true;
}

KTList* QVFileBrowserController::getDisplayedContentOfDirectory(KTFilePath* directory)
{
    if (!directory)
        return nullptr;
    // An empty listing is a valid answer and is not read again. The list returned is the cached
    // one itself, so callers must not change it; getFilteredDirectoryContent builds a new one for
    // that reason.
    if (KTList* cached = KTCast<KTList>(directoryContents()->getObjectForKey(directory)))
        return cached;
    KTRef<KTList> visible = KTRef<KTList>::adopt(KTNewObject<KTList>());
    KTList* content = directory->getDirectoryContent();
    for (int i = 0; content && i < content->getCount(); ++i) {
        KTFilePath* entry = pathAt(content, i);
        if (isFilePathVisible(entry))
            visible->addObject(entry);
    }
    // Sorted before it is stored, so the order is worked out once per scan.
    visible->sortByFunction(compareFilePathsByName, nullptr);
    // The dictionary's reference keeps the list alive after the local one ends. The returned
    // pointer is good until the folder is rescanned or the caches are cleared.
    directoryContents()->setObjectForKey(visible.get(), directory);
    return visible.get();
}

KTList* QVFileBrowserController::getFilteredDirectoryContent(KTList* list)
{
    // Null stays null and means no listing, as opposed to an empty one.
    if (!list)
        return nullptr;
    KTList* filtered = KTList::createWithObjects(nullptr);
    for (int i = 0; i < list->getCount(); ++i) {
        KTFilePath* entry = pathAt(list, i);
        // Passes folders, the primary file of each recording, arrangements and library archives.
        // The filtered list is not cached; its row numbers match the columns as long as the
        // underlying listing is the same.
        if (entry->isDirectory() || fileIsPrimarySoundfile(entry) || fileIsHarmovaArrangement(entry) || pathIndicatesFileArchive(entry))
            filtered->addObject(entry);
    }
    return filtered;
}

bool QVFileBrowserController::_directoryContainsSoundFile(KTFilePath* directory)
{
    if (!directory)
        return false;
    // The answer false is stored too, as a number object, so a folder without sound files is not
    // searched again.
    if (KTNumber* flag = KTCast<KTNumber>(containsSoundFileCache()->getObjectForKey(directory)))
        return flag->getBoolValue();
    bool found = false;
    KTList* content = getDisplayedContentOfDirectory(directory);
    // Stops at the first sound file and looks at direct entries alone; sound files in subfolders
    // do not count.
    for (int i = 0; content && i < content->getCount() && !found; ++i) {
        KTFilePath* entry = pathAt(content, i);
        found = entry->isFile() && isSoundFile(entry);
    }
    containsSoundFileCache()->setObjectForKey(KTNumber::createWithBoolValue(found), directory);
    return found;
}

bool QVFileBrowserController::_directoryShowsOverviews(KTFilePath* path)
{
    if (!_showsOverview || !path)
        return false;
    if (path->isDirectory())
        return _directoryContainsSoundFile(path);
    // An archive is judged by its root folder, as that is what its column lists. One that cannot
    // be opened shows no overviews.
    if (pathIndicatesFileArchive(path)) {
        KTFileArchive* archive = getArchiveForAtPath(path);
        return archive && _directoryContainsSoundFile(archive->getRootFilePath());
    }
    return false;
}

bool QVFileBrowserController::pathIndicatesFileArchive(KTFilePath* path)
{
    // Decided by the file type without opening the file, which makes it cheap enough for each row.
    // A file that passes can still fail in getArchiveForAtPath.
    KTFileType* type = path ? path->getFileType() : nullptr;
    return type && (type->isEqualTo(QVSoundbank::getFileType()) || type->isEqualTo(QVDunmarrowSoundbank::getFileType()));
}

KTFileArchive* QVFileBrowserController::getArchiveForAtPath(KTFilePath* path)
{
    // A path that failed once is refused until rescanDirectory takes it off the list, so drawing a
    // damaged library does not try to open it again and again.
    if (!path || _failedArchivePaths->containsObject(path) || !path->isFile() || !pathIndicatesFileArchive(path))
        return nullptr;
    if (KTFileArchive* archive = KTCast<KTFileArchive>(_archives->getObjectForKey(path)))
        return archive;
    if (QVSoundbank* library = QVSoundbank::getSoundbankForArchiveAtFilePath(path)) {
        // Looking up the library comes first because it supplies the identifier under which the
        // pool is asked for the archive.
        if (KTFileArchive* archive = QVSourceWavePool::si()->getFileArchiveForIdentifier(library->getIdentifier())) {
            _archives->setObjectForKey(archive, path);
            return archive;
        }
    }
    _failedArchivePaths->addObject(path);
    return nullptr;
}

KTList* QVFileBrowserController::getSubitemsForBrowserItem(KTBrowser*, KTObject* item)
{
    // A null item stands for the browser's first column and means the root. An item that is no
    // file path has no subitems.
    KTFilePath* path = item ? KTCast<KTFilePath>(item) : _rootPath;
    if (!path)
        return nullptr;
    if (path->isDirectory())
        return getFilteredDirectoryContent(getDisplayedContentOfDirectory(path));
    // A plain file ends here with null, since getArchiveForAtPath accepts library files alone.
    KTFileArchive* archive = getArchiveForAtPath(path);
    return archive ? getFilteredDirectoryContent(getDisplayedContentOfDirectory(archive->getRootFilePath())) : nullptr;
}

KTObject* QVFileBrowserController::getValueForBrowserItem(KTBrowser*, KTObject* item)
{
    auto* path = KTCast<KTFilePath>(item);
    KTString* posix = path ? path->getPosixPath() : nullptr;
    if (!posix)
        return KTString::getEmptyString();
    if (isSoundFile(path)) {
        // The pair's other file: the right one for the left, the left one for the right.
        KTFilePath* left = KTSoundFile::getComplementaryPathForSplitStereoPath(path, 0);
        KTFilePath* right = KTSoundFile::getComplementaryPathForSplitStereoPath(path, 1);
        // If path is the left file, left equals it and the right one is taken; if it is the right
        // file, left differs and is the partner. A file without a counterpart keeps its plain
        // name.
        KTFilePath* partner = left && !left->isEqualTo(path) ? left : (right && !right->isEqualTo(path) ? right : nullptr);
        if (partner)
            return KTString::createWithFormat("%@ + %@", posix->getLastPathComponent(), partner->getPosixPath()->getLastPathComponent());
    }
    return posix->getLastPathComponent();
}

bool QVFileBrowserController::browserItemHasSubitems(KTBrowser*, KTObject* item)
{
    auto* path = KTCast<KTFilePath>(item);
    // Answers without reading the folder or opening the archive, so an empty folder also shows as
    // having subitems.
    return path && (path->isDirectory() || pathIndicatesFileArchive(path));
}

bool QVFileBrowserController::browserWillProvideItems(KTBrowser*, KTList* items, KTPasteboard* pasteboard)
{
    // Several items cannot travel together yet: the drag is refused.
    if (!items || items->getCount() != 1 || !pasteboard)
        return false;
    auto* item = KTCast<KTFilePath>(items->getObjectAtIndex(0));
    if (!item)
        return false;
    // A folder can be dragged when it directly holds at least one entry and no further folder,
    // judged by the filtered listing. The receiver gets the folder's path and the number of
    // entries.
    if (item->isDirectory()) {
        KTList* content = getFilteredDirectoryContent(getDisplayedContentOfDirectory(item));
        if (!content || content->getCount() == 0)
            return false;
        for (int i = 0; i < content->getCount(); ++i) {
            if (pathAt(content, i)->isDirectory())
                return false;
        }
        // Emptied after the last test that can refuse the drag, so a refused drag leaves the
        // pasteboard as it was.
        pasteboard->reset();
        pasteboard->setObjectForType(KTNumber::createWithIntValue(content->getCount()), KTSTR("count"), 0);
        pasteboard->setObjectForType(item, KTSTR("KTPosixPathPboardType"), 0);
        return true;
    }
    pasteboard->reset();
    // The range travels as text. Without a selected range this is "-1.000000,0.000000", so the
    // receiver has to know the -1 mark as well.
    pasteboard->setObjectForType(KTString::createWithFormat("%f,%f", double(_selectedTimeRange.location), double(_selectedTimeRange.length)),
        KTSTR("QVTimeRangePBoardType"), 0);
    pasteboard->setObjectForType(KTString::createWithFormat("%d", _selectionType), KTSTR("QVSelectionTypePBoardType"), 0);
    pasteboard->setObjectForType(item, KTSTR("KTPosixPathPboardType"), 0);
    return true;
}

float QVFileBrowserController::getColumnWidthForBrowserItem(KTBrowser*, KTObject*) { return kDefaultBrowserColumnWidth; }

void QVFileBrowserController::setColumnWidthForBrowserItem(KTBrowser*, float width, KTObject* item)
{
    auto* path = KTCast<KTFilePath>(item);
    // The first column has no item, so its width is stored under "/".
    KTString* key = path && path->getPosixPath() ? path->getPosixPath() : KTSTR("/");
    _columnWidths->setObjectForKey(KTNumber::createWithFloatValue(width), key);
    preferences()->setObjectForKey(_columnWidths, KTSTR("QVFileBrowserColumnWidths"));
}

float QVFileBrowserController::getRowHeightForBrowserItem(KTBrowser*, KTObject* item)
{
    // item is the folder whose entries the column shows, so all rows of a column share one height:
    // the plain one, raised when the folder directly holds a sound file and overviews are on.
    auto* path = item ? KTCast<KTFilePath>(item) : _rootPath;
    return _initialRowHeight + (_directoryShowsOverviews(path) ? kOverviewHeight : 0);
}

//==============================================================================
// Root list

int QVFileBrowserController::getTableViewRowCount(KTTableView*) { return _systemRootPaths->getCount() + _userRootPaths->getCount(); }

KTObject* QVFileBrowserController::getValueForTableViewRow(KTTableView*, int row, KTTableColumn*)
{
    KTList* roots = _getRootPaths();
    // A row beyond the list gives null, which can happen while the table and the lists are briefly
    // out of step.
    return row >= 0 && row < roots->getCount() ? pathAt(roots, row)->getDisplayName() : nullptr;
}

// Any drag over the list gets the same answer; whether it carries a folder is checked when it is
// dropped.
int QVFileBrowserController::tableViewWillUpdateDraging(KTTableView*, KTPasteboard*, int) { return kDragOperation; }

bool QVFileBrowserController::tableViewWillPerformDragging(KTTableView*, KTPasteboard* pasteboard, int)
{
    auto* path = pasteboard ? KTCast<KTFilePath>(pasteboard->getObjectForType(KTSTR("KTPosixPathPboardType"))) : nullptr;
    if (!path || !path->isDirectory())
        return false;
    // Added in memory and shown at once; storePreferences writes it when the application
    // terminates.
    _userRootPaths->addObject(path);
    _rootPathsDidChange();
    return true;
}

//==============================================================================
// Responder

bool QVFileBrowserController::validateActionName(KTString* name)
{
    if (QVIsNamed(name, "QVPlaySelectionAction") || QVIsNamed(name, "QVTogglePlayingAction") || QVIsNamed(name, "QVFileBrowserOpenSelectedFileAction"))
        return isSoundFileSelected();
    if (QVIsNamed(name, "QVFileBrowserAddSelectedFileToArrangementAction")) {
        // Not into a definition editor, whose melody is its recording's analysis.
        QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
        QVHrmvView* view = application ? application->getCurrentHrmvView() : nullptr;
        return isSoundFileSelected() && view && view->getRepresentationViewType() != 3;
    }
    if (QVIsNamed(name, "QVFileBrowserEditSelectedFileDefinitionAction")) {
        if (!isSoundFileSelected())
            return false;
        QVSourceWavePool* pool = QVSourceWavePool::si();
        KTFilePath* definition = pool->sourceWaveFilePathForSoundFilePath(getSelectedFilePath());
        // The definition editor writes the analysis file, so a recording whose analysis may not be
        // written cannot be opened in it.
        return definition && pool->isAllowedToWriteSourceWaveToPath(definition);
    }
    if (QVIsNamed(name, "QVFileBrowserUpdateQvdAction")) {
        if (!isSoundFileSelected())
            return false;
        KTFilePath* path = getSelectedFilePath();
        QVSourceWavePool* pool = QVSourceWavePool::si();
        KTFilePath* definition = pool->sourceWaveFilePathForSoundFilePath(path);
        if (!definition || !pool->isAllowedToWriteSourceWaveToPath(definition))
            return false;
        // Rewriting needs an analysis to start from: a file without notes has nothing to update.
        return QVMidiFileFromQvdReader::hasNotes(QVMidiFileFromQvdReader::si()->getNotesInfoForSoundFilePath(nullptr, path));
    }
    if (QVIsNamed(name, "QVFileBrowserBatchDetectAction")) {
        KTFilePath* path = getSelectedFilePath();
        // Needs one selected folder that may be written to, because the analyses are created in
        // it.
        return path && QVSourceWavePool::si()->isAllowedToWriteSourceWaveToPath(path) && path->isDirectory();
    }
    // Approves the remaining commands of this window by their common prefix. A command with a
    // condition of its own must be tested above this line, or it would be enabled in every case.
    if (name && name->hasPrefix(KTSTR("QVFileBrowser")))
        return true;
    return KTWindowController::validateActionName(name);
}

void QVFileBrowserController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (QVIsNamed(name, "QVPlaySelectionAction") || QVIsNamed(name, "QVTogglePlayingAction")) {
        // The play command posts the same request as a cell's play button, so both end in
        // handlePlayRequest. Without a single selected path the request carries none, which that
        // method treats as a stop.
        KTFilePath* path = getSelectedFilePath();
        postNow("KTSoundFileBrowserRequestsPlayNotification", this,
            path ? KTDictionary::createWithObjectsAndKeys(path, KTSTR("path"), nullptr) : KTDictionary::createWithObjectsAndKeys(nullptr));
        return;
    }
    // The condition is checked again here because an action can arrive without its menu item
    // having been validated. When it fails, the action goes on to the base class at the end.
    if (QVIsNamed(name, "QVFileBrowserOpenSelectedFileAction") && validateActionName(name)) {
        if (KTApplication* application = KTApplication::getApplication())
            application->openDocumentWithContentsOfFile(getSelectedFilePath());
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserAddSelectedFileToArrangementAction") && validateActionName(name)) {
        QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
        QVArrangementDocument* document = application ? application->getCurrentArrangementDocument() : nullptr;
        if (isOneFilePathSelected() && document)
            document->addContentsOfFilesToArrangement(KTList::createWithObjects(getSelectedFilePath(), nullptr));
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserEditSelectedFileDefinitionAction") && validateActionName(name)) {
        if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication())
            application->openMelodyDefineEditorForSoundFilePath(getSelectedFilePath());
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserUpdateQvdAction") && validateActionName(name)) {
        handleUpdateQvd();
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserBatchDetectAction")) {
        handleBatchDetection();
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserRescanSelectedFolderAction")) {
        // The roots are renewed first, since rescanSelectedFolder selects relative to _rootPath
        // and falls back to it.
        rescanRootPaths();
        rescanSelectedFolder();
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserSelectRootPathAction")) {
        const int row = _rootTableView ? _rootTableView->getLastSelectedRow() : -1;
        KTList* roots = _getRootPaths();
        if (row >= 0 && row < roots->getCount())
            _rootPathWasSelected(pathAt(roots, row));
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserDidSelectEntryAction")) {
        KTList* items = _fileBrowser ? _fileBrowser->getSelectedItems() : nullptr;
        // A selection made by selectFilePath is already stored by the time the browser reports it.
        // Ending here spares the selected time range and the sequence.
        if (_selectedPaths && items && _selectedPaths->isEqualTo(items))
            return;
        setSelectedPaths(items ? KTList::createWithList(items) : KTList::createWithObjects(nullptr));
        // The time range belonged to the file selected before and must not be applied to the new
        // one.
        setNoSelection();
        // The sequence consists of the files in the selected file's folder, so in mode 2 it has to
        // follow the selection.
        if (_playMode == 2)
            if (QVArrangementPlayer* player = getAudioFilePlayer())
                player->setSoundFileSequence(createSoundFileSequence());
        updatePathPullDown();
        KTFilePath* path = getSelectedFilePath();
        if (path && path->isDirectory())
            QVSoundFileOverView::clearAsyncImageFileCache();
        if (path && pathIndicatesFileArchive(path))
            QVSoundbankController::getSoundbankController()->fileBrowserDidSelectArchiveWithFilePath(path);
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserChooseSuperpathAction")) {
        KTMenuItem* item = action->getSendingMenuItem();
        // The menu item's tag is preferred; without an item the tag of the action's sender is
        // used.
        selectSuperFilePathAtIndex(item ? item->getTag() : action->getSenderTag());
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserChoosePlayModeAction")) {
        setPlayMode(action->getSenderValue());
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserChooseDisplayModeAction")) {
        const int value = action->getSenderValue();
        // Entry 0 switches the overview off; entry n shows it in display mode n - 1, the reverse
        // of updateUI.
        if (value > 0) {
            setShowsOverview(true);
            _overView->setDisplayMode(QVSoundFileOverViewDisplayMode(value - 1));
            redrawBrowser();
        } else {
            setShowsOverview(false);
        }
        setNoSelection();
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserHideOverviewAction")) {
        setShowsOverview(false);
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserSetVolumeAction")) {
        if (QVArrangementPlayer* player = getAudioFilePlayer())
            if (_volumeSlider)
                player->setGain(KTFactorForAudioFader(_volumeSlider->getFloatValue()));
        return;
    }
    if (QVIsNamed(name, "QVFileBrowserCreateFolderAction")) {
        KTRunAlertPanel(nullptr, KTSTR("The computer would not suggest to create a folder today."), nullptr, nullptr, nullptr);
        return;
    }
    KTWindowController::handleAction(action);
}

bool QVFileBrowserController::handleEvent(KTEvent* event)
{
    // Either delete key counts, and other modifier flags do not matter, since one of the two bits
    // is enough.
    const bool deleteKey = event && event->getEventType() == kKeyDownEvent
        && (event->getKeyFlags() & (kForwardDeleteKeyFlag | kBackspaceKeyFlag));
    KTWindow* window = getWindow();
    // The key removes a root when the root list has the focus; anywhere else it keeps its usual
    // meaning.
    if (!deleteKey || !window || !_rootTableView || window->getFirstResponder() != _rootTableView)
        return KTWindowController::handleEvent(event);
    // Searched by identity among the user's roots. A system root gives -1 and cannot be removed,
    // even if the user's list contains an equal path.
    const int userIndex = _rootPath ? _userRootPaths->getIndexOfObjectIdenticalTo(_rootPath) : -1;
    if (userIndex < 0)
        return KTWindowController::handleEvent(event);
    // Read before the reload, which may reset the table's selection.
    const int selected = _rootTableView->getLastSelectedRow();
    _userRootPaths->removeObjectAtIndex(userIndex);
    _rootPathsDidChange();
    // The row above takes over: removing row 4 selects row 3, and row 0 stays row 0.
    const int row = selected > 0 ? selected - 1 : 0;
    _rootTableView->selectRow(row);
    KTList* roots = _getRootPaths();
    // The removal may have freed the old root, so the pointer is set anew, or to null when no root
    // is left.
    _rootPath = row < roots->getCount() ? pathAt(roots, row) : nullptr;
    return true;
}

void QVFileBrowserController::storePreferences()
{
    KTPreferences* prefs = preferences();
    prefs->setObjectForKey(KTNumber::createWithIntValue(_playMode), KTSTR("QVFileBrowserPlayMode"));
    prefs->setObjectForKey(KTNumber::createWithBoolValue(_showsOverview), KTSTR("QVFileBrowserShowsOverview"));
    prefs->setObjectForKey(KTNumber::createWithIntValue(int(_overView->getDisplayMode())), KTSTR("QVFileBrowserDisplayMode"));
    prefs->setObjectForKey(KTNumber::createWithFloatValue(_lastColumnWidth), KTSTR("QVFileBrowserLastColumnWidth"));
    if (_splitView)
        _splitView->saveGeometryToPreferences();
    KTFilePath* selected = getSelectedFilePath();
    prefs->setObjectForKey(selected ? selected->getPosixPath() : nullptr, KTSTR("QVFileBrowserSelectedPath"));
    prefs->setObjectForKey(_rootPath ? _rootPath->getPosixPath() : nullptr, KTSTR("QVFileBrowserRootPath"));
    // The roots are written here together with the rest; adoptAliasFiles is the one that does not
    // wait for this.
    storeUserRootPaths();
}

void QVFileBrowserController::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (QVIsNamed(name, "KTApplicationVolumeMountedNotification") || QVIsNamed(name, "KTApplicationVolumeUnmountedNotification")) {
        rescanRootPaths();
    } else if (QVIsNamed(name, "QVSoundbankRegisteredArchiveNotification")) {
        // A library that is registered now may have failed to open before; rescanning its path
        // takes it off the list of failures.
        if (auto* library = KTCast<QVSoundbank>(notification->getSender()))
            rescanDirectory(library->getFilePath());
    } else if (QVIsNamed(name, "QVDidExportAudioNotification")) {
        if (KTFilePath* directory = userInfoPath(notification, "directory"))
            rescanFolder(directory);
    } else if (QVIsNamed(name, "QVSoundFileOverViewDidLoadImageNotification")) {
        KTFilePath* path = userInfoPath(notification, "path");
        KTBrowserColumn* column = _fileBrowser ? _fileBrowser->_getLastColumn() : nullptr;
        // Built by the same filter that fills the column, so an index in this list is also the row
        // in the table.
        KTList* items = column ? getSubitemsForBrowserItem(_fileBrowser, column->getItem()) : nullptr;
        const int row = path && items ? items->getIndexOfObject(path) : -1;
        // One row is redrawn rather than the browser, as images arrive one by one. An image for a
        // folder that is no longer in the last column is ignored.
        if (row >= 0 && column->getTableView())
            column->getTableView()->setNeedsDisplayRect(column->getTableView()->getRectForRow(row));
    } else if (QVIsNamed(name, "KTApplicationWillTerminateNotification")) {
        storePreferences();
    } else if (QVIsNamed(name, "KTSplitViewDidResizeNotification")) {
        if (_fileBrowser) {
            _fileBrowser->_updateLastColumnGeometry();
            _fileBrowser->tile();
        }
    } else if (QVIsNamed(name, "QVSoundFileOverViewDidSelectNotification")) {
        auto* overview = KTCast<QVSoundFileOverView>(notification->getSender());
        KTFilePath* selected = getSelectedFilePath();
        // The overview sending this may belong to another row. Its range is taken over when it
        // shows the selected file; otherwise the stored range is dropped, so it cannot be applied
        // to the wrong file.
        if (overview && selected && overview->getSoundFilePath() && overview->getSoundFilePath()->isEqualTo(selected)) {
            _selectedTimeRange = overview->getSelectedTimeRange();
            _selectedPixelRange = overview->getSelectedPixelRange();
            _selectionType = overview->getSelectionType();
        } else {
            setNoSelection();
        }
    } else if (QVIsNamed(name, "KTSourceWaveDidFinishDetectionNotification")) {
        // The cached notes come from the former analysis and have to go before the redraw, which
        // would otherwise show them again.
        if (auto* wave = KTCast<QVSourceWave>(notification->getSender()))
            QVMidiFileFromQvdReader::si()->uncacheNotesInfoForSoundFilePath(wave->getSoundFilePath());
        redrawBrowser();
    } else if (QVIsNamed(name, "KTSoundFileBrowserRequestsPlayNotification")) {
        handlePlayRequest(notification);
    } else if (QVIsNamed(name, "KTSoundFileOverviewDidClickNotification")) {
        QVArrangementPlayer* player = getAudioFilePlayer();
        // A click into the overview ends a running sound preview; without one nothing needs to be
        // redrawn.
        if (player && player->getSoundFile()) {
            player->setSoundFile(nullptr);
            redrawBrowser();
        }
    } else if (QVIsNamed(name, "KTAudioFilePlayerDidPlayRangeNotification")) {
        if (QVArrangementPlayer* player = getAudioFilePlayer()) {
            // Letting go of the sound file at the end of its range returns the player to its idle
            // state, and the redraw removes the cursor.
            player->setSoundFile(nullptr);
            redrawBrowser();
        }
    } else if (QVIsNamed(name, "KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification")) {
        QVArrangementPlayer* player = getAudioFilePlayer();
        if (player && player->getSoundFile()) {
            if (_fileBrowser)
                _fileBrowser->selectItem(player->getSoundFile()->getFilePath());
            // The player has moved on by itself, and the timer may have stopped in the pause
            // between two files. startCursorTimer does nothing if it is still running.
            startCursorTimer();
        }
    } else if (QVIsNamed(name, "KTSoundFileBrowserRequestsStopNotification")) {
        // A preview runs until it ends, is requested again or is stopped.
    } else {
        KTWindowController::handleNotification(notification);
    }
}

//==============================================================================
// Preview playback

QVArrangementPlayer* QVFileBrowserController::getAudioFilePlayer()
{
    // Looked up anew each time because the current mixer can change. A missing application, mixer
    // or player and a player of another class all give null, which callers have to expect.
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    KTAudioMixer* mixer = application ? application->getCurrentMixer() : nullptr;
    KTAudioProcessor* player = mixer ? mixer->getAudioFilePlayer() : nullptr;
    return player && player->isKindOfClassWithName(KTSTR("QVArrangementPlayer")) ? static_cast<QVArrangementPlayer*>(player) : nullptr;
}

void QVFileBrowserController::setPlayMode(QVFileBrowserPlayMode mode)
{
    _playMode = mode;
    QVArrangementPlayer* player = getAudioFilePlayer();
    if (!player)
        return;
    // Mode 1 repeats the file and mode 2 plays the folder's files in turn. Any other mode switches
    // both off, so the settings of the former mode do not linger.
    player->setIsCycling(mode == 1);
    player->setSoundFileSequence(mode == 2 ? createSoundFileSequence() : nullptr);
}

KTList* QVFileBrowserController::createSoundFileSequence()
{
    // Built from the selected file's folder without its subfolders, with a split stereo pair
    // counted once. Null instead of an empty list tells the player that there is no sequence.
    if (!isSoundFileSelected())
        return nullptr;
    KTFilePath* folder = getSelectedFilePath()->getDirectory();
    KTList* content = folder ? folder->getDirectoryContent() : nullptr;
    KTList* sequence = KTList::createWithObjects(nullptr);
    for (int i = 0; content && i < content->getCount(); ++i) {
        if (fileIsPrimarySoundfile(pathAt(content, i)))
            sequence->addObject(pathAt(content, i));
    }
    return sequence->getCount() ? sequence : nullptr;
}

void QVFileBrowserController::stopPlayback()
{
    if (QVArrangementPlayer* player = getAudioFilePlayer()) {
        // Cycling and the sequence go before the sound file, so nothing is left that could start
        // it or the next one again. _playMode is untouched, and handlePlayRequest applies cycling
        // afresh.
        player->setIsCycling(false);
        player->setSoundFileSequence(nullptr);
        player->setSoundFile(nullptr);
    }
}

void QVFileBrowserController::startCursorTimer()
{
    // One timer serves the whole window; a second one would be lost to stopCursorTimer.
    if (_cursorTimer)
        return;
    _cursorTimer = KTNewObject<KTTimer>();
    _cursorTimer->initWithFunction(QVFileBrowserCursorTimerFunc, this, kCursorInterval, true);
}

void QVFileBrowserController::stopCursorTimer()
{
    if (!_cursorTimer)
        return;
    // Invalidated before the release, because dropping this reference alone need not stop a timer
    // that is still scheduled.
    _cursorTimer->invalidate();
    KTReleaseAndClear(_cursorTimer);
}

void QVFileBrowserController::redrawItem(KTFilePath* path)
{
    if (_fileBrowser && path)
        _fileBrowser->setNeedsDisplayItem(path);
}

void QVFileBrowserController::redrawBrowser()
{
    if (_fileBrowser)
        _fileBrowser->setNeedsDisplay();
}

void QVFileBrowserController::setNeedsDisplayPlayCursor()
{
    QVArrangementPlayer* player = getAudioFilePlayer();
    if (!player)
        return;
    // The timer ends itself at the first tick after playback has stopped, however that came about,
    // so the ways of stopping need not all remember it.
    if (!player->isPlaying()) {
        stopCursorTimer();
        return;
    }
    // The play cursor moves in the row of the playing file alone, so nothing else is redrawn ten
    // times a second.
    if (player->getSoundFile())
        redrawItem(player->getSoundFile()->getFilePath());
}

// Handles a request as a toggle: asking for what is already playing stops it, and asking for
// something else replaces it. A request without a readable file counts as a stop.
void QVFileBrowserController::handlePlayRequest(KTNotification* notification)
{
    KTFilePath* path = userInfoPath(notification, "path");
    const bool arrangement = fileIsHarmovaArrangement(path);
    KTSoundFile* sound = nullptr;
    // A file that cannot be read may throw; sound then stays null and the request takes the
    // stopping branch below.
    if (path && !arrangement && path->isFile())
        KTCatchException([&] { sound = KTSoundFile::createWithContentsOfFile(path); });
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    KTAudioMixer* mixer = application ? application->getCurrentMixer() : nullptr;
    if (!mixer)
        return;
    KTAudioProcessor* processor = mixer->getAudioFilePlayer();
    QVArrangementPlayer* player = processor && processor->isKindOfClassWithName(KTSTR("QVArrangementPlayer"))
        ? static_cast<QVArrangementPlayer*>(processor) : nullptr;

    if (player && path && arrangement) {
        // A second request for the arrangement that is playing ends it.
        if (player->getArrangementFilePath() && player->getArrangementFilePath()->isEqualTo(path) && player->isPlaying()) {
            player->setArrangement(nullptr);
            player->setArrangementFilePath(nullptr);
            redrawItem(path);
            return;
        }
        auto* field = KTCast<QVFileBrowserDataField>(notification->getSender());
        const bool showsLoading = field && path->getFileSize() > kArrangementLoadingSize;
        if (showsLoading) {
            field->setIsLoading(true);
            // Drawn at once rather than at the next pass, because reading the file blocks this
            // thread and the loading state would never be seen.
            if (_fileBrowser)
                _fileBrowser->display();
        }
        QVArrangement* read = nullptr;
        // If reading fails, read stays null, and the player is left without an arrangement and
        // without a path instead of with a path it does not play.
        KTCatchException([&] { read = QVArrangement::createWithContentsOfFile(path); });
        if (showsLoading)
            field->setIsLoading(false);
        player->setArrangement(read);
        player->setArrangementFilePath(read ? path : nullptr);
        redrawItem(path);
        return;
    }
    // Nothing playable was named: running playback stops, and an idle player is left alone.
    if (!sound) {
        if (player && player->isPlaying()) {
            player->setSoundFile(nullptr);
            redrawBrowser();
            stopCursorTimer();
        }
        return;
    }
    if (!player)
        return;
    KTFilePath* playing = player->getSoundFile() ? player->getSoundFile()->getFilePath() : nullptr;
    if (playing && playing->isEqualTo(path) && player->isPlaying()) {
        player->setSoundFile(nullptr);
        redrawItem(path);
        stopCursorTimer();
        return;
    }
    // The row that was playing is redrawn before the change, so that it does not keep its playing
    // look; for an arrangement, its file path is used.
    if (player->isPlaying())
        redrawItem(playing ? playing : player->getArrangementFilePath());
    if (_volumeSlider)
        player->setGain(KTFactorForAudioFader(_volumeSlider->getFloatValue()));
    // Set again for each preview, since stopPlayback switches cycling off when the window closes.
    player->setIsCycling(_playMode == 1);

    float start = _selectedTimeRange.location;
    float length = _selectedTimeRange.length;
    // Without a selected range the whole file is played. If an overview in a mode other than 0 is
    // shown and the file has notes, playback begins at the beat origin: for 10 seconds with an
    // offset of 1.5, start becomes 1.5 and length 8.5. A negative offset counts as 0.
    if (start == -1) {
        start = 0;
        length = float(sound->getDuration());
        if (_showsOverview && _overView->getDisplayMode() != 0) {
            KTDictionary* info = QVMidiFileFromQvdReader::si()->getNotesInfoForSoundFilePath(nullptr, path);
            if (QVMidiFileFromQvdReader::hasNotes(info)) {
                start = std::max(0.0f, float(QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info)));
                length -= start;
            }
        }
        // Kept as the selected range, so another request for the same selection starts at the same
        // place. A new selection in the browser resets it.
        _selectedTimeRange = KTMakeFloatRange(start, length);
    }
    const double rate = sound->getSampleRate();
    // Seconds become sample frames: at 44100 per second a start of 1.5 gives frame 66150 and a
    // length of 8.5 gives 374850 frames.
    const int32_t first = int32_t(double(start) * rate);
    int32_t count = int32_t(double(length) * rate);
    // A range without length marks a position, and playback runs from there to the end: for a file
    // of 441000 frames and a first frame of 66150, count is 374850.
    if (count == 0)
        count = int32_t(sound->getSampleCount() - first);
    player->setSoundFileAndRange(sound, KTMakeRange(first, count), first);
    startCursorTimer();
}

//==============================================================================
// Analysis files and batch detection

void QVFileBrowserController::handleUpdateQvd()
{
    KTFilePath* path = getSelectedFilePath();
    if (!path)
        return;
    KTString* message = KTString::createWithFormatString(
        fileBrowserText("Do you really want to Re-Write the QVD File for %@ to Update it to the latest File Format?"),
        path->getPosixPath()->getLastPathComponent());
    // Dismissing the panel gives the alternate answer, so the file is rewritten on a clear yes
    // alone.
    if (KTRunAlertPanel(fileBrowserText("Update QVD File"), message, fileBrowserText("Update QVD File"), fileBrowserText("Cancel"), nullptr, KTAlertAlternateAnswer) != 0)
        return;
    QVSourceWavePool::si()->updateQVDToCurrentFormat(path);
    // The notes cached for this file were read from the old analysis and are dropped before the
    // redraw asks for them.
    QVMidiFileFromQvdReader::si()->uncacheNotesInfoForSoundFilePath(path);
    redrawBrowser();
}

KTList* QVFileBrowserController::getSoundFilesInFilePath(KTFilePath* path, bool recursive, KTList* list)
{
    // A list passed in is added to and returned; without one a new list is made. Null is never
    // returned.
    KTList* files = list ? list : KTList::createWithObjects(nullptr);
    // Each folder once (by device and inode), so that a link up the tree cannot loop.
    std::set<std::pair<dev_t, ino_t>> entered;
    // The lambda receives itself as an argument because it cannot name itself for the recursion.
    auto walk = [&](auto&& self, KTFilePath* folder) -> void {
        struct stat info {};
        const std::optional<std::string> unixPath = KTHFSFilePath::getUnixPathOfString(folder->getPosixPath());
        // A folder whose path cannot be converted or examined is skipped without an error. If
        // a/b/up links back to a, it has a's device and inode, the insertion reports them as
        // known, and the walk turns back.
        if (!unixPath || stat(unixPath->c_str(), &info) != 0 || !entered.insert({info.st_dev, info.st_ino}).second)
            return;
        KTList* content = folder->getDirectoryContent();
        for (int i = 0; content && i < content->getCount(); ++i) {
            KTFilePath* entry = pathAt(content, i);
            if (entry->isDirectory()) {
                // Without recursion, subfolders are passed over but the folder's own files are
                // still collected.
                if (recursive)
                    self(self, entry);
            } else if (fileIsPrimarySoundfile(entry)) {
                files->addObject(entry);
            }
        }
    };
    if (!path)
        return files;
    // A single sound file is accepted in place of a folder and gives a list of one.
    if (path->isDirectory())
        walk(walk, path);
    else if (fileIsPrimarySoundfile(path))
        files->addObject(path);
    return files;
}

void QVFileBrowserController::handleBatchDetection()
{
    KTFilePath* folder = getSelectedFilePath();
    if (!folder || !folder->isDirectory())
        return;
    const int answer = KTRunAlertPanel(fileBrowserText("Detect Sound Files"),
        fileBrowserText("Do you want to Detect the Sound Files in all Sub-Directories, or in the Selected Directory only?"),
        fileBrowserText("Selected Directory only"), fileBrowserText("All Sub-Directories"), fileBrowserText("Cancel"), KTAlertOtherAnswer);
    // Answer 0 is the selected folder only and 1 includes its subfolders; anything else, dismissal
    // included, cancels before any state has been changed.
    if (answer != 0 && answer != 1)
        return;
    const bool recursive = answer == 1;
    QVHarmovaApplication* family = QVHarmovaApplication::getFamilyApplication();
    // Held because setting the current arrangement to null below may drop the last reference to
    // it, and it has to be put back after the batch.
    KTRef<QVArrangement> remembered = KTRef<QVArrangement>::retain(family ? family->getCurrentArrangement() : nullptr);
    if (family)
        family->setCurrentArrangement(nullptr);
    preferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVAskIfCustomDetectionParametersAreActive"));
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    // The batch cannot be interrupted from the panel, so the loop does not ask for a cancellation.
    panel->setCancelEnabled(false);
    panel->setProgress(0);
    panel->setTitle(KTSTR(" "));
    panel->setText(KTSTR(" "));
    panel->open();
    // However the batch ends, the panel closes and the arrangement comes back.
    KTException* failure = KTCatchException([&] {
        KTList* files = getSoundFilesInFilePath(folder, recursive, nullptr);
        for (int i = 0; i < files->getCount(); ++i) {
            KTFilePath* file = pathAt(files, i);
            // A pool for each file frees its temporary objects before the next one; otherwise the
            // audio and analysis data of the whole folder could pile up until the end.
            KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
            // Caught for each file, so one that cannot be analysed is logged and the rest of the
            // batch still runs.
            KTException* fileFailure = KTCatchException([&] {
                QVDetectSoundfileParameters* parameters = QVDetectSoundfileParameters::createWithCustomParametersForFilePath(file);
                panel->setProgress(0);
                panel->setTitle(fileBrowserText("Batch Detect Sound Files"));
                KTString* fileName = file->getPosixPath() ? file->getPosixPath()->getLastPathComponent() : KTString::getEmptyString();
                panel->setText(KTString::createWithFormatString(fileBrowserText("Detecting %s"), fileName->getCString()));
                QVSourceWavePool::si()->detectSourceWaveFromFile(file, parameters);
                // Delivered inside the file's pool, so observers learn of a finished detection
                // file by file, not in one burst after the batch.
                KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
            });
            // The exception lives in the file's pool.
            if (fileFailure)
                KTLog("Batch detection skipped %s: %s", file->getPosixPath()->getCString(),
                    fileFailure->getReason() ? fileFailure->getReason()->getCString() : "");
            // Comes after the log entry, which still reads the exception's reason.
            pool->release();
        }
    });
    panel->close();
    if (family)
        family->setCurrentArrangement(remembered.get());
    // Reported last, once the panel is closed and the arrangement restored. It concerns a failure
    // outside the single files, such as one while the list was gathered.
    if (failure)
        KTLog("Batch detection ended early: %s", failure->getReason() ? failure->getReason()->getCString() : "");
}
