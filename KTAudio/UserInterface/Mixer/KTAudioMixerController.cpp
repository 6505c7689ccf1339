/*
 * Runs the mixer window: a strip for each visible track, a master section and the menus that the
 * strips share. Changes in the observed mixer arrive in handleNotification, which turns the change
 * kind into a reaction, rebuilds shared menus where needed and then calls updateUI to match strips
 * to tracks. updateUI makes the window on demand once there is a mixer; without one it only
 * empties the strips. A timer started by showPanel and stopped when the window closes drives the
 * meters and the strips' deferred updates. Menu choices return through handleAction, which edits
 * the mixer or passes a plug-in choice to the section that opened the menu.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTAudioMeterProcessor.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerMasterController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackAuxController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackEQController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackInsertController.h"
#include "KTAudio/UserInterface/Mixer/KTMixerControllerEffectMenuItem.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerController, KTWindowController, KTAudioMixerController::setUpClassDescription)

namespace {

// The pace of KTAudioMixerTimerFunc, and so of both the meters and the strips' deferred updates.
constexpr double kMixerUpdateInterval = 0.05;
// Lower limit applied in windowWillSizeContentTo: a proposed width of 150 becomes 200, while 640
// stays 640.
constexpr float kMinimumWindowWidth = 200;

// Holds the reference made by defaultMixerController until _resetDefaultMixerController gives it
// up.
KTAudioMixerController* gDefaultController = nullptr;
KTDecibelFormatter* gDecibelFormatter = nullptr;

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioMixer"); }

// Marks the relationship as not owning its destination in the model. The controller's fields still
// count as references, which releaseObjects lets go of.
void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

// A menu of the titles, each item sending the sections' action to the controller.
KTMenu* newRoutingMenu(KTList* titles, KTString* fallback, KTResponder* responder)
{
    // The caller owns the returned menu and must release it. Null or empty titles give a menu with
    // the fallback as its single item, so a pull-down has something to show before a mixer is set.
    auto* menu = KTNewObject<KTMenu>();
    menu->setAutoenablesItems(false);
    KTString* action = KTAudioMixerControllerComponent::componentActionName();
    if (!titles || titles->getCount() == 0) {
        menu->addMenuItem(fallback, action, nullptr, responder);
        return menu;
    }
    // An entry that is not a string is skipped, so item positions equal list positions only while
    // the list holds nothing but strings.
    for (int i = 0; i < titles->getCount(); ++i)
        if (auto* title = KTCast<KTString>(titles->getObjectAtIndex(i)))
            menu->addMenuItem(title, action, nullptr, responder);
    return menu;
}

// Lets go of the menu's items' responders, submenus included.
void clearResponders(KTMenu* menu)
{
    // A null menu ends the recursion, which is how items without a submenu are handled. The items
    // themselves stay in the menu; only their target is cleared.
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        item->setResponder(nullptr);
        clearResponders(item->getSubmenu());
    }
}

// A plug-in menu emptied but for the shared first item.
KTMenu* refillPlugInMenu(KTMenu* menu, KTMenuItem* first)
{
    // An existing menu is emptied and refilled rather than replaced, so whoever already holds the
    // pointer sees the new contents. A menu created here belongs to the caller, which stores the
    // result back in the same field.
    if (!menu)
        menu = KTNewObject<KTMenu>();
    menu->setAutoenablesItems(false);
    menu->removeAllItems();
    menu->addItem(first);
    return menu;
}

// Raised while a plug-in choice is with the section that opened the menu.
bool gIsForwardingPlugInChoice = false;

} // namespace

//==============================================================================
// What a mixer change asks of the window

KTAudioMixerChangeReaction KTAudioMixerController::getReactionToChangeKind(KTModelObjectChangeKind* kind)
{
    // Kinds are compared by identity, and the table stores the functions that return them, so each
    // kind is fetched at the moment of comparison and not when the static table is set up.
    struct Entry {
        KTModelObjectChangeKind* (*kind)();
        KTAudioMixerChangeReaction reaction;
    };
    // Tracks being added, removed or renamed count as output changes, so these rebuild the output
    // menus as well as refreshing the strips. A new kind must be entered here, or the window
    // ignores it.
    static const Entry table[] = {
        {&KTAudioMixer::audioDeviceChangeKind, KTAudioMixerRebuildRoutingMenus},
        {&KTAudioMixer::inputChannelCountChangeKind, KTAudioMixerRebuildInputMenu},
        {&KTAudioMixer::outputChannelCountChangeKind, KTAudioMixerRebuildOutputMenus},
        {&KTAudioMixerTrack::titleChangeKind, KTAudioMixerRebuildOutputMenus},
        {&KTAudioMixer::tracksChangeKind, KTAudioMixerRebuildOutputMenus},
        {&KTAudioMixer::insertsChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixer::equalizersChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixer::gainChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixer::mainOutChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixer::auxsChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::gainChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::panoramaChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::auxBypassChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::auxGainChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::soloChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::muteChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::recordingChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::inChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::outChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerTrack::channelFormatChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerAux::processorChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerInsert::processorChangeKind, KTAudioMixerRefresh},
        {&KTAudioMixerInsert::bypassChangeKind, KTAudioMixerRefresh},
    };
    for (const Entry& entry : table)
        if (kind && kind == entry.kind())
            return entry.reaction;
    // Reached for a null kind and for kinds that the table does not list; handleNotification then
    // leaves the window as it is.
    return KTAudioMixerIgnoreChange;
}

// The timer passes back the bare pointer given in startTimer and holds no reference through it, so
// the timer must be invalidated before the controller goes. Meters are skipped while the window is
// hidden, but the strips' deferred updates are not.
void KTAudioMixerTimerFunc(void* controller)
{
    auto* mixerController = static_cast<KTAudioMixerController*>(controller);
    mixerController->updateMeterViews();
    mixerController->updateUIIfNeeded();
}

//==============================================================================
// Class operations

void KTAudioMixerController::setUpClassDescription(KTClassDescription* d)
{
    // These names and classes are what loading the "AudioMixer" definition can connect. makeWindow
    // insists on the first two and treats the pull-down as optional.
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerController, _scrollView, "KTScrollView", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerController, _masterView, "KTView", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerController, _configurePullDown, "KTPullDownButton", false));
}

// Creates the shared controller on first use. The caller gets a borrowed pointer; use
// getExistingDefaultMixerController to ask without creating one.
KTAudioMixerController* KTAudioMixerController::defaultMixerController()
{
    if (!gDefaultController)
        gDefaultController = KTNewObject<KTAudioMixerController>();
    return gDefaultController;
}

KTAudioMixerController* KTAudioMixerController::getExistingDefaultMixerController() { return gDefaultController; }

void KTAudioMixerController::_resetDefaultMixerController()
{
    KTAudioMixerController* controller = gDefaultController;
    if (!controller)
        return;
    // The global is cleared first, so code that runs during the teardown below and asks for the
    // existing controller gets null rather than one that is half taken apart.
    gDefaultController = nullptr;
    // Ends the observation, closes the processor panels and detaches the strips from their tracks
    // while the window still exists. Then the window closes, and the last step drops the reference
    // taken at creation.
    controller->setMixer(nullptr);
    controller->close();
    controller->release();
}

void KTAudioMixerController::registerClasses()
{
    // Asking for each description registers the class before a definition names it.
    KTAudioMixerController::getClassDescriptionOfClass();
    KTAudioMixerControllerComponent::getClassDescriptionOfClass();
    KTAudioMixerMasterController::getClassDescriptionOfClass();
    KTAudioMixerMasterControllerComponent::getClassDescriptionOfClass();
    KTAudioMixerMasterAuxController::getClassDescriptionOfClass();
    KTAudioMixerMasterIOController::getClassDescriptionOfClass();
    KTAudioMixerTrackControllerComponent::getClassDescriptionOfClass();
    KTAudioMixerTrackEQController::getClassDescriptionOfClass();
    KTAudioMixerTrackInsertController::getClassDescriptionOfClass();
    KTAudioMixerTrackAuxController::getClassDescriptionOfClass();
    KTAudioMixerTrackIOController::getClassDescriptionOfClass();
    KTAudioMixerTrackController::getClassDescriptionOfClass();
    KTAudioMeterView::getClassDescriptionOfClass();
    KTHiShelfEqualizer::getClassDescriptionOfClass();
    KTLoShelfEqualizer::getClassDescriptionOfClass();
    KTParametricEqualizer::getClassDescriptionOfClass();
    KTPeakingEqualizer::getClassDescriptionOfClass();
    KTAudioMixer::getClassDescriptionOfClass();
    KTAudioMixerTrack::getClassDescriptionOfClass();
    KTAudioMixerInsert::getClassDescriptionOfClass();
}

KTDecibelFormatter* KTAudioMixerController::getDecibelFormatter()
{
    // One formatter is shared by all callers and kept in the global, so changing its settings
    // anywhere changes them everywhere. The unit is set to an empty string, which leaves the
    // number on its own, and positive values get a plus sign.
    if (!gDecibelFormatter) {
        gDecibelFormatter = KTNewObject<KTDecibelFormatter>();
        gDecibelFormatter->setPrecision(2);
        gDecibelFormatter->setUnitString(KTString::getEmptyString());
        gDecibelFormatter->setPositivePrefix(KTSTR("+"));
        gDecibelFormatter->setShouldRemoveTrailingZeros(true);
        gDecibelFormatter->setPrecisionRelatesToAllDigis(true);
    }
    return gDecibelFormatter;
}

KTString* KTAudioMixerController::instrumentTracksDidChangeNotificationName()
{
    return KTSTR("KTAudioMixerInstrumentTracksDidChangedNotification");
}

void KTAudioMixerController::initObject()
{
    KTWindowController::initObject();
    // The lists come first because the rest of the class uses the track and master lists without
    // testing them for null.
    _trackControllers = KTNewObject<KTList>();
    _masterControllers = KTNewObject<KTList>();
    _processorPanels = KTNewObject<KTList>();
    getDecibelFormatter();
    // No mixer is set yet, so the routing menus start with their fallbacks: "1" for input and
    // "1-2" for both outputs. The plug-in menus are left out here and built by makeWindow or by
    // the first getter that needs them.
    updateTrackInMenu();
    updateTrackOutMenu();
    updateTrackEQMenu();
    updateTrackFormatMenu();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("KTPreferencesDidChangeNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTAudioPlugInEnabledNotification"), nullptr);
}

void KTAudioMixerController::releaseObjects()
{
    // Must run before _processorPanels is released, since that list says which panels to close.
    closeAllAudioProcessorPanels();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The observation has to end while _mixer is still held, because a few lines further down the
    // reference is gone.
    if (_mixer)
        _mixer->unregisterObserverForChangeNotifications(this);
    // The timer calls back with a bare pointer to this controller, so it has to stop before the
    // fields that its callback reads are released.
    stopTimer();
    KTReleaseAndClear(_processorPanels);
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_mixer);
    KTReleaseAndClear(_documentView);
    KTReleaseAndClear(_trackControllers);
    KTReleaseAndClear(_sizingTrackController);
    KTReleaseAndClear(_masterControllers);
    KTReleaseAndClear(_masterView);
    KTReleaseAndClear(_configurePullDown);
    for (KTMenu** menu : {&_trackInMenu, &_trackOutMenu, &_mainOutMenu, &_trackEQMenu, &_trackFormatMenu, &_monoEffectMenu,
             &_stereoEffectMenu, &_monoToStereoEffectMenu, &_stereoInstrumentMenu, &_monoInstrumentMenu})
        KTReleaseAndClear(*menu);
    KTWindowController::releaseObjects();
}

void KTAudioMixerController::responderHierarchyWillBeReleased()
{
    // Clearing the responders below can drop the last outside references to this controller. This
    // one keeps it alive until the base class call at the end has returned.
    KTRef<KTAudioMixerController> keep = KTRef<KTAudioMixerController>::retain(this);
    // Menu items, strip controls and the configure menu hold their responders:
    // let go of them so the window's objects and this controller can go.
    for (KTMenu* menu : {_trackInMenu, _trackOutMenu, _mainOutMenu, _trackEQMenu, _trackFormatMenu, _monoEffectMenu,
             _stereoEffectMenu, _monoToStereoEffectMenu, _stereoInstrumentMenu, _monoInstrumentMenu})
        clearResponders(menu);
    if (_configurePullDown)
        clearResponders(_configurePullDown->getMenu());
    // Both lists hold responders, so one loop passes the message on to strips and master sections
    // alike, including strips that are currently out of the view.
    for (KTList* list : {_trackControllers, _masterControllers})
        for (int i = 0; list && i < list->getCount(); ++i)
            static_cast<KTResponder*>(list->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    // The strip used for measuring is in neither list and has to be told separately.
    if (_sizingTrackController)
        _sizingTrackController->responderHierarchyWillBeReleased();
    KTWindowController::responderHierarchyWillBeReleased();
}

//==============================================================================
// The mixer and the window

void KTAudioMixerController::setMixer(KTAudioMixer* mixer)
{
    // Setting the same mixer again does nothing, so open panels stay open and autoconfiguration
    // does not run twice.
    if (mixer == _mixer)
        return;
    // The old mixer is unregistered before KTAssign, which may release it. Its processor panels
    // close for the same reason: they show processors of the mixer that is being left.
    if (_mixer)
        _mixer->unregisterObserverForChangeNotifications(this);
    closeAllAudioProcessorPanels();
    KTAssign(_mixer, mixer);
    // Without a mixer, updateUI only detaches the strips from their tracks. The shared menus keep
    // their present items until the next mixer rebuilds them.
    if (!_mixer) {
        updateUI();
        return;
    }
    if (_autoconfigures) {
        KTUndoManager* undo = _mixer->getUndoManager();
        // Autoconfiguration is not an edit by the user, so undo recording is frozen around it. The
        // earlier state is remembered because a caller may have frozen it already, and then it
        // must stay frozen afterwards.
        const bool wasFrozen = undo && undo->methodInvocationsAreFrozen();
        if (undo)
            undo->freezeMethodInvocations();
        // Thaws when the enclosing block ends, also when autoconfigInsertsAndAUXs raises.
        KTScopeExit thaw([undo, wasFrozen] {
            if (undo && !wasFrozen)
                undo->unfreezeMethodInvocations();
        });
        _mixer->autoconfigInsertsAndAUXs();
    }
    // Registered after autoconfiguration, so that the inserts and buses it sets up are covered by
    // the single updateUI below. The menus are rebuilt before that refresh, so the strips are
    // updated with the new ones in place.
    _mixer->registerObserverForChangeNotifications(this);
    updateTrackInMenu();
    updateTrackOutMenu();
    updateTrackEQMenu();
    updateTrackFormatMenu();
    updateInstrumentMenus();
    updateUI();
}

void KTAudioMixerController::startTimer()
{
    // A second call keeps the running timer, so showing the panel repeatedly never leaves two
    // timers calling back. The extra retain is balanced in stopTimer.
    if (!_updateTimer)
        _updateTimer = static_cast<KTTimer*>(KTTimer::createWithFunction(&KTAudioMixerTimerFunc, this, kMixerUpdateInterval, true)->retain());
}

void KTAudioMixerController::stopTimer()
{
    // Does nothing when no timer runs, so windowDidClose and releaseObjects can both call it.
    // Clearing the field is what lets startTimer make a new one.
    if (_updateTimer) {
        _updateTimer->invalidate();
        KTReleaseAndClear(_updateTimer);
    }
}

void KTAudioMixerController::showPanel()
{
    updateUI();
    // Before any mixer the refresh makes no window: the window shows without strips.
    if (!getWindow())
        makeWindow();
    orderWindowFront();
    startTimer();
}

void KTAudioMixerController::showPanelInBackground() { KTNotImplemented("showPanelInBackground", "KTAudio/KTAudioMixerController"); }

void KTAudioMixerController::hidePanel()
{
    // Does not touch the timer itself; windowDidClose stops it once the window has closed.
    if (KTWindow* window = getWindow())
        window->close();
}

bool KTAudioMixerController::isVisible()
{
    KTWindow* window = getWindow();
    return window && window->isVisible();
}

void KTAudioMixerController::makeWindow()
{
    loadWindowWithName(KTSTR("AudioMixer"));
    // Loading the definition fills the outlets. These two are used without a null test in
    // updateUI, so a definition that lacks either is refused here.
    if (!_scrollView)
        KTException::raiseFormat(KTSTR("KTResourceException"), "AudioMixer: clipView not connected.");
    if (!_masterView)
        KTException::raiseFormat(KTSTR("KTResourceException"), "AudioMixer: masterView not connected.");
    KTWindow* window = getWindow();
    window->setTitle(KTSTR("Mixer"));
    _scrollView->setHasHorizontalScroller(true);
    _scrollView->setHasVerticalScroller(false);
    // The document view is made once and reused if the window is loaded again. Its size here is
    // provisional; updateUI sets the one that fits the strips.
    if (!_documentView)
        _documentView = KTNewObject<KTView>();
    _documentView->setFrame(KTMakeRect(0, 0, 1000, 1000));
    _scrollView->setDocumentView(_documentView);

    if (_configurePullDown) {
        KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        menu->setAutoenablesItems(false);
        // The first three items must keep positions 0, 1 and 2, because handleAction passes those
        // numbers to toggleSection, which retitles the item by position. Add new items after them.
        menu->addMenuItem(localized("Hide EQs"), KTSTR("KTAudioMixerToggleEQs"), nullptr, this);
        menu->addMenuItem(localized("Hide Inserts"), KTSTR("KTAudioMixerToggleInserts"), nullptr, this);
        menu->addMenuItem(localized("Hide Aux Sends"), KTSTR("KTAudioMixerToggleAuxs"), nullptr, this);
        menu->addSeparatorItem();
        struct Group {
            const char* title;
            const char* addTitle;
            const char* addAction;
            const char* deleteTitle;
            const char* deleteAction;
        };
        const Group groups[] = {
            {"Group Tracks", "Add Group Track", "KTAudioMixerAddGroupTrackAction", "Delete Last Group Track",
                "KTAudioMixerDeleteGroupTrackAction"},
            {"Instrument Tracks", "Add Instrument Track", "KTAudioMixerAddInstrumentTrack", "Delete Last Instrument Track",
                "KTAudioMixerDeleteInstrumentTrack"},
        };
        for (const Group& group : groups) {
            KTRef<KTMenu> submenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
            submenu->setAutoenablesItems(false);
            submenu->addMenuItem(localized(group.addTitle), KTString::createWithCString(group.addAction), nullptr, this);
            submenu->addMenuItem(localized(group.deleteTitle), KTString::createWithCString(group.deleteAction), nullptr, this);
            // The group's own item has no action and serves to carry the submenu, which is
            // attached through getLastItem right after the item is added.
            menu->addMenuItem(localized(group.title), nullptr, nullptr, this);
            menu->getLastItem()->setSubmenu(submenu.get());
        }
        menu->addSeparatorItem();
        menu->addMenuItem(localized("Show EQ Graph"), KTSTR("KTAudioMixerShowEQGraphAction"), nullptr, this);
        _configurePullDown->setMenu(menu.get());
    }
    // Building the effect menus may put up an alert about a disabled plug-in, so it waits until
    // the window and its configure menu are complete.
    updateEffectMenus();
    updateInstrumentMenus();
}

float KTAudioMixerController::getFixedContentHeight(_KTSize strip)
{
    KTWindow* window = getWindow();
    const float scroller = _scrollView && _scrollView->getHorizontalScroller() ? _scrollView->getHorizontalScroller()->getFrame().height : 0;
    const float scrollView = _scrollView ? _scrollView->getFrame().height : 0;
    // Adds to the content height what the scroll view lacks, so whatever surrounds the scroll view
    // keeps its height. With content 500, scroll view 420, strip 400, margin 4 and scroller 16,
    // the scroll view needs 424 and the result is 504. The window must exist.
    return window->getContentSize().height + (2 * _verticalMargin + strip.height + scroller - scrollView);
}

_KTSize KTAudioMixerController::windowWillSizeContentTo(_KTSize size)
{
    // The minimum width is applied first, so it also holds before there are strips.
    size.width = std::max(size.width, kMinimumWindowWidth);
    // getTrackSize raises an assertion when there are no strips, and the height calculation needs
    // a window, so in either case the base class decides.
    if (_trackControllers->getCount() == 0 || !getWindow())
        return KTWindowController::windowWillSizeContentTo(size);
    // The proposed height is discarded: with strips present the user can change only the width.
    size.height = getFixedContentHeight(getTrackSize());
    return size;
}

void KTAudioMixerController::windowDidClose()
{
    // Nothing is visible to animate any more. showPanel starts the timer again.
    stopTimer();
    KTWindowController::windowDidClose();
}

//==============================================================================
// Refreshing

_KTSize KTAudioMixerController::getTrackSizeForLayout()
{
    // An existing strip is measured when there is one. Otherwise a single strip without a track is
    // made, never installed in the view, and kept to supply the size for later calls, so layout
    // also works for a mixer with no visible tracks.
    if (_trackControllers->getCount() > 0)
        return getTrackSize();
    if (!_sizingTrackController) {
        _sizingTrackController = KTNewObject<KTAudioMixerTrackController>();
        _sizingTrackController->initWithMixerController(this);
    }
    return _sizingTrackController->getSize();
}

void KTAudioMixerController::updateUI()
{
    // Detaches each strip and redraws it empty, but leaves the strips installed. No window is made
    // on this path, which is why showPanel has its own check.
    if (!_mixer) {
        for (int i = 0; i < _trackControllers->getCount(); ++i) {
            KTAudioMixerTrackController* strip = getTrackControllerAtIndex(i);
            strip->setMixerTrack(nullptr);
            strip->updateUI();
        }
        return;
    }
    // Comes before the layout because _documentView and _masterView are set up by makeWindow, and
    // before the flag below is lowered, so the mixer's own window is loaded under the caller's
    // setting.
    if (!getWindow())
        makeWindow();
    // Definitions loaded for new sections make no platform windows.
    const bool createsWindows = KTWindow::createsWrappedWindowOnAwake();
    KTWindow::setCreatesWrappedWindowOnAwake(false);
    // Puts the earlier setting back on leaving the method, also when making a strip raises.
    KTScopeExit restore([createsWindows] { KTWindow::setCreatesWrappedWindowOnAwake(createsWindows); });

    const int count = _mixer->getVisibleTrackCount();
    // Strips are created on demand and never deleted here, so the list can be longer than the
    // number of visible tracks. The list holds the strip after the local reference ends.
    while (_trackControllers->getCount() < count) {
        KTRef<KTAudioMixerTrackController> strip = KTRef<KTAudioMixerTrackController>::adopt(KTNewObject<KTAudioMixerTrackController>());
        strip->initWithMixerController(this);
        _trackControllers->addObject(strip.get());
    }
    // Strip i shows visible track i. When tracks are hidden, added or removed, the strips
    // therefore stay in place and take over other tracks.
    for (int i = 0; i < count; ++i) {
        KTAudioMixerTrackController* strip = getTrackControllerAtIndex(i);
        if (!strip->isInstalled())
            strip->installInView(_documentView);
        strip->setMixerTrack(_mixer->getVisibleTrackAtIndex(i));
        strip->updateUI();
    }

    // Read after the loop, so the first strip already exists if there are visible tracks; with
    // none, the measuring strip supplies the size.
    const _KTSize strip = getTrackSizeForLayout();
    const float mx = _horizontalMargin;
    const float my = _verticalMargin;
    // Strips stand edge to edge between two margins, less one unit. Three strips of width 80 with
    // a margin of 4 give 4 + 160 + 79 + 4 = 247.
    _documentView->setFrameSize(
        KTMakeSize(mx + float(count - 1) * strip.width + strip.width - 1 + mx, my + strip.height - 1 + my));

    // With eight strips and five visible tracks, strips 5 to 7 leave the view and let go of their
    // tracks. They remain in the list and are installed again when more tracks appear; those
    // already out are skipped.
    for (int i = count; i < _trackControllers->getCount(); ++i) {
        KTAudioMixerTrackController* surplus = getTrackControllerAtIndex(i);
        if (surplus->isInstalled()) {
            surplus->removeFromView();
            surplus->setMixerTrack(nullptr);
            surplus->updateUI();
        }
    }

    KTWindow* window = getWindow();
    const _KTSize content = window->getContentSize();
    // Keeps the width the user chose and changes only the height, to fit the strips and the
    // scroller.
    window->sizeContentTo(content.width, getFixedContentHeight(strip));

    // The master section is made only while its view is empty, so repeated refreshes do not stack
    // up copies.
    if (_masterView->getSubviews() == nullptr || _masterView->getSubviews()->getCount() == 0) {
        KTRef<KTAudioMixerMasterController> master = KTRef<KTAudioMixerMasterController>::adopt(KTNewObject<KTAudioMixerMasterController>());
        master->initWithMixerController(this);
        _masterControllers->addObject(master.get());
        master->installInView(_masterView);
    }
    for (int i = 0; i < _masterControllers->getCount(); ++i)
        getMasterControllerAtIndex(i)->updateUI();
}

// Each strip decides for itself whether it needs updating, so this is cheap enough for the timer,
// unlike updateUI, which lays out the whole window.
void KTAudioMixerController::updateUIIfNeeded()
{
    for (int i = 0; i < _trackControllers->getCount(); ++i)
        getTrackControllerAtIndex(i)->updateUIIfNeeded();
}

void KTAudioMixerController::updateMeterViews()
{
    // The timer can still fire while the window is not visible, and this saves the work of reading
    // the meters then.
    if (!_mixer || !isVisible())
        return;
    for (int i = 0; i < _trackControllers->getCount(); ++i)
        getTrackControllerAtIndex(i)->updateMeterViews();
    for (int i = 0; i < _masterControllers->getCount(); ++i)
        getMasterControllerAtIndex(i)->updateMeterViews();
}

//==============================================================================
// Strips

_KTSize KTAudioMixerController::getTrackSize()
{
    // Raises an assertion instead of returning an empty size. Code that may run before there are
    // strips calls getTrackSizeForLayout.
    if (!_trackControllers || _trackControllers->getCount() == 0)
        _KTRaiseAssertion(__LINE__, __FILE__, "NoTrackSize");
    // The first strip stands for all of them: the layout assumes strips of equal size.
    return getTrackControllerAtIndex(0)->getSize();
}

_KTRect KTAudioMixerController::getRectForTrackAtIndex(int index)
{
    const _KTSize strip = getTrackSizeForLayout();
    // With a margin of 4 and strips of width 80, index 2 starts at x = 4 + 2 * 80 = 164. The index
    // is not checked against the number of strips, so a position can be computed before its strip
    // is made.
    return KTMakeRect(_horizontalMargin + float(index) * strip.width, _verticalMargin, strip.width, strip.height);
}

KTAudioMixerTrackController* KTAudioMixerController::getTrackControllerAtIndex(int index)
{
    KTAssert(_trackControllers);
    return static_cast<KTAudioMixerTrackController*>(_trackControllers->getObjectAtIndex(index));
}

KTAudioMixerTrackController* KTAudioMixerController::getTrackControllerForTrack(KTAudioMixerTrack* track)
{
    // A null track ends the search at once. Otherwise it would match a surplus strip, whose track
    // is null too.
    for (int i = 0; track && i < _trackControllers->getCount(); ++i)
        if (getTrackControllerAtIndex(i)->getMixerTrack() == track)
            return getTrackControllerAtIndex(i);
    return nullptr;
}

KTAudioMixerMasterController* KTAudioMixerController::getMasterControllerAtIndex(int index)
{
    KTAssert(_trackControllers);
    return static_cast<KTAudioMixerMasterController*>(_masterControllers->getObjectAtIndex(index));
}

void KTAudioMixerController::scrollToTrack(KTAudioMixerTrack* track)
{
    // Does nothing when no strip shows the track, for instance because it is not visible or
    // updateUI has not yet given it a strip.
    if (KTAudioMixerTrackController* strip = getTrackControllerForTrack(track))
        strip->scrollToVisible();
}

//==============================================================================
// Shared menus

void KTAudioMixerController::updateTrackInMenu()
{
    // The new menu is built before the old one is released. Unlike the plug-in menus it is a
    // different object each time, so after a rebuild handleNotification and setMixer go on to call
    // updateUI.
    KTMenu* menu = newRoutingMenu(_mixer ? _mixer->getInChannelStrings() : nullptr, KTSTR("1"), this);
    KTReleaseAndClear(_trackInMenu);
    _trackInMenu = menu;
}

void KTAudioMixerController::updateTrackOutMenu()
{
    // Track outputs and the main output draw on separate lists of the mixer but are rebuilt
    // together, so an output change never leaves one of them behind.
    KTMenu* out = newRoutingMenu(_mixer ? _mixer->getOutChannelStrings() : nullptr, KTSTR("1-2"), this);
    KTReleaseAndClear(_trackOutMenu);
    _trackOutMenu = out;
    KTMenu* main = newRoutingMenu(_mixer ? _mixer->getMainOutChannelStrings() : nullptr, KTSTR("1-2"), this);
    KTReleaseAndClear(_mainOutMenu);
    _mainOutMenu = main;
}

void KTAudioMixerController::updateTrackEQMenu()
{
    // The list is never empty, so the null fallback is not used. The final nullptr ends the
    // argument list and is not an entry.
    KTList* titles = KTList::createWithObjects(KTSTR(" "), localized("High Shelf"), localized("Peak"), localized("Low Shelf"), nullptr);
    KTMenu* menu = newRoutingMenu(titles, nullptr, this);
    KTReleaseAndClear(_trackEQMenu);
    _trackEQMenu = menu;
}

void KTAudioMixerController::updateTrackFormatMenu()
{
    KTList* titles = KTList::createWithObjects(localized("Mono"), localized("Stereo"), nullptr);
    KTMenu* menu = newRoutingMenu(titles, nullptr, this);
    KTReleaseAndClear(_trackFormatMenu);
    _trackFormatMenu = menu;
}

void KTAudioMixerController::updateEffectMenus()
{
    // A plug-in recorded as active when the program last ended took it down.
    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    KTString* crashed = prefs ? KTCast<KTString>(prefs->getObjectForKey(KTSTR("KTAudioLastActivatedPlugInIdentifer"))) : nullptr;
    KTAudioPlugInDescription* culprit = crashed ? KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(crashed) : nullptr;
    // A plug-in that is already disabled is passed over, so later rebuilds do not repeat the alert
    // for it.
    if (culprit && culprit->isEnabled()) {
        // Has to happen before the menus are filled: the filters reject disabled plug-ins, so the
        // culprit is left out of the menus built below.
        culprit->setIsEnabled(false);
        KTRunAlertPanel(nullptr, KTString::createWithFormatString(localized("PlugIn %@ was disabled due to crashing on last lauch."), crashed),
            nullptr, nullptr, nullptr);
    }
    // One item without a plug-in, shared by all three: choosing it empties the slot or bus.
    KTRef<KTMixerControllerEffectMenuItem> none = KTRef<KTMixerControllerEffectMenuItem>::adopt(KTNewObject<KTMixerControllerEffectMenuItem>());
    none->setActionName(KTSTR("KTAudioMixerChoosePlugIn"));
    none->setResponder(this);
    // The result is stored back because the first call creates the menu; later calls return the
    // same pointer with its old items gone.
    _monoEffectMenu = refillPlugInMenu(_monoEffectMenu, none.get());
    _stereoEffectMenu = refillPlugInMenu(_stereoEffectMenu, none.get());
    _monoToStereoEffectMenu = refillPlugInMenu(_monoToStereoEffectMenu, none.get());
    KTDictionary* effects = KTAudioPlugInDescription::getHierarchicalEffectPlugInDescriptions();
    // All three menus are filled from one hierarchy and differ only in the filter, so a plug-in
    // can appear in more than one of them.
    const std::pair<KTMenu*, KTAudioMixerPlugInFilter> menus[] = {{_monoEffectMenu, &KTAudioMixerControllerMonoFilter},
        {_stereoEffectMenu, &KTAudioMixerControllerStereoFilter}, {_monoToStereoEffectMenu, &KTAudioMixerControllerMonoToStereoFilter}};
    for (const auto& [menu, filter] : menus) {
        KTAudioMixerControllerLoadHierarchicalEffectMenu(menu, effects, this, filter, KTSTR("KTAudioMixerChoosePlugIn"));
        // Trimming follows loading because only then is it known which submenus the filter left
        // empty.
        KTAudioMixerControllerTrimHierarchicalEffectMenu(menu);
    }
}

void KTAudioMixerController::updateInstrumentMenus()
{
    KTRef<KTMixerControllerEffectMenuItem> none = KTRef<KTMixerControllerEffectMenuItem>::adopt(KTNewObject<KTMixerControllerEffectMenuItem>());
    // A separate action name from the effect menus, so the receiving section can tell an
    // instrument choice from an effect choice. handleAction forwards both in the same way.
    none->setActionName(KTSTR("KTAudioMixerChooseInstrumentPlugIn"));
    none->setResponder(this);
    _stereoInstrumentMenu = refillPlugInMenu(_stereoInstrumentMenu, none.get());
    _monoInstrumentMenu = refillPlugInMenu(_monoInstrumentMenu, none.get());
    KTDictionary* instruments = KTAudioPlugInDescription::getHierarchicalIntrumentPlugInDescriptions();
    const std::pair<KTMenu*, KTAudioMixerPlugInFilter> menus[] = {
        {_stereoInstrumentMenu, &KTAudioMixerControllerStereoInstrumentFilter}, {_monoInstrumentMenu, &KTAudioMixerControllerMonoInstrumentFilter}};
    for (const auto& [menu, filter] : menus) {
        KTAudioMixerControllerLoadHierarchicalEffectMenu(menu, instruments, this, filter, KTSTR("KTAudioMixerChooseInstrumentPlugIn"));
        KTAudioMixerControllerTrimHierarchicalEffectMenu(menu);
    }
}

KTMenu* KTAudioMixerController::getMonoEffectMenu()
{
    // The first request through any of the three effect getters builds all three menus, so it can
    // also bring up the alert for a disabled plug-in. The controller keeps ownership of the
    // returned menu.
    if (!_monoEffectMenu)
        updateEffectMenus();
    return _monoEffectMenu;
}

KTMenu* KTAudioMixerController::getStereoEffectMenu()
{
    if (!_stereoEffectMenu)
        updateEffectMenus();
    return _stereoEffectMenu;
}

KTMenu* KTAudioMixerController::getMonoToStereoEffectMenu()
{
    if (!_monoToStereoEffectMenu)
        updateEffectMenus();
    return _monoToStereoEffectMenu;
}

KTMenu* KTAudioMixerController::getStereoInstrumentMenu()
{
    // Builds both instrument menus together; the mono getter then finds its menu ready.
    if (!_stereoInstrumentMenu)
        updateInstrumentMenus();
    return _stereoInstrumentMenu;
}

KTMenu* KTAudioMixerController::getMonoInstrumentMenu()
{
    if (!_monoInstrumentMenu)
        updateInstrumentMenus();
    return _monoInstrumentMenu;
}

//==============================================================================
// Processor panels

KTAudioProcessorPanel* KTAudioMixerController::openPanelForAudioProcessor(KTAudioProcessor* processor)
{
    // Opening and looking up are separate steps, since opening may not yield a panel. In that case
    // nothing is recorded and null is returned.
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor);
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor);
    // Recorded so that closeAllAudioProcessorPanels can close the panels opened through this
    // controller when the mixer changes or the controller goes.
    if (panel)
        _processorPanels->addObject(panel);
    return panel;
}

void KTAudioMixerController::closePanelForAudioProcessor(KTAudioProcessor* processor)
{
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor);
    if (!panel)
        return;
    // Closing may release the panel, and its pointer is still needed to take it off the list.
    KTRef<KTAudioProcessorPanel> keep = KTRef<KTAudioProcessorPanel>::retain(panel);
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor);
    _processorPanels->removeObjectIdenticalTo(panel);
}

void KTAudioMixerController::closeAudioProcessorPanel(KTAudioProcessorPanel* panel)
{
    if (!panel)
        return;
    KTRef<KTAudioProcessorPanel> keep = KTRef<KTAudioProcessorPanel>::retain(panel);
    // A panel without a window is just taken off the list. The removal has to happen in both
    // cases, because closeAllAudioProcessorPanels relies on it to come to an end.
    if (panel->getWindow())
        panel->closeWindow();
    _processorPanels->removeObjectIdenticalTo(panel);
}

void KTAudioMixerController::closeAllAudioProcessorPanels()
{
    // Takes the last panel each time instead of walking by index, because each call shortens the
    // list. The null test covers a call after the list has been released.
    while (_processorPanels && _processorPanels->getCount() > 0)
        closeAudioProcessorPanel(static_cast<KTAudioProcessorPanel*>(_processorPanels->getLastObject()));
}

//==============================================================================
// Actions and notifications

void KTAudioMixerController::registerActionName(KTString* name)
{
    // Names the undo step of the edit just made. Without a mixer or an undo manager there is
    // nothing to name and the call does nothing.
    if (KTUndoManager* undo = _mixer ? _mixer->getUndoManager() : nullptr)
        undo->registerActionName(name);
}

void KTAudioMixerController::addTrackOfType(int type, const char* titleFormat, int count, const char* undoName)
{
    // The caller must have checked _mixer. The track is set up completely before it is added, so
    // observers see it with its type, format and title.
    KTAudioMixerTrack* track = KTNewObject<KTAudioMixerTrack>();
    track->initWithType(KTAudioMixerTrackType(type));
    track->setChannelFormat(KTAudioChannelFormatStereo);
    // The number is the present count plus one: with two group tracks and the format "G%i", the
    // new one is titled "G3".
    track->setTitle(KTString::createWithFormatString(localized(titleFormat), count + 1));
    _mixer->addTrack(track);
    // The mixer holds the track from here on, so the pointer remains usable for scrolling after
    // the creation reference is dropped.
    track->release();
    scrollToTrack(track);
    registerActionName(localized(undoName));
}

void KTAudioMixerController::toggleSection(bool& flag, int item, const char* showTitle, const char* hideTitle)
{
    // The title names what the next choice will do, the opposite of the state just set: hiding the
    // shown EQs changes item 0 to "Show EQs".
    const bool wasShown = flag;
    flag = !flag;
    KTMenu* menu = _configurePullDown ? _configurePullDown->getMenu() : nullptr;
    // The flag changes and the window is refreshed even when there is no configure menu or it is
    // too short; only the retitling is skipped.
    if (menu && item < menu->getItemCount())
        menu->getItemAtIndex(item)->setTitle(localized(wasShown ? showTitle : hideTitle));
    updateUI();
}

void KTAudioMixerController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name) {
        KTWindowController::handleAction(action);
        return;
    }
    if (name->isEqualToCString("KTAudioMixerChoosePlugIn") || name->isEqualToCString("KTAudioMixerChooseInstrumentPlugIn")) {
        // The shared menu's choice goes to the section whose pull-down opened it.
        KTPullDownButton* button = KTPullDownButton::getCurrentPullDownButton();
        // The plug-in menus are shared, so the action itself does not tell which slot it is for.
        // The pull-down that was opened last does, through its responder.
        KTResponder* section = button ? button->getResponder() : nullptr;
        // A section that passes the action on could bring it back to this controller. The flag
        // stops it here instead of sending it round again. Without a section the choice is
        // dropped.
        if (!section || gIsForwardingPlugInChoice)
            return;
        gIsForwardingPlugInChoice = true;
        // Lowered again even if the section raises; otherwise later plug-in choices would be
        // ignored.
        KTScopeExit lower([] { gIsForwardingPlugInChoice = false; });
        section->handleAction(action);
        return;
    }
    if (name->isEqualToCString("KTAudioMixerAddGroupTrackAction")) {
        if (_mixer)
            addTrackOfType(KTAudioMixerGroupTrack, "G%i", _mixer->getGroupTrackCount(), "Add Group Track");
    } else if (name->isEqualToCString("KTAudioMixerDeleteGroupTrackAction")) {
        KTList* groups = _mixer ? _mixer->getGroupTracks() : nullptr;
        // With no group tracks nothing is removed and no undo name is registered, so the name of
        // the previous step is not overwritten.
        if (groups && groups->getCount() > 0) {
            _mixer->removeTrack(static_cast<KTAudioMixerTrack*>(groups->getLastObject()));
            registerActionName(localized("Delete Last Group Track"));
        }
    } else if (name->isEqualToCString("KTAudioMixerAddInstrumentTrack")) {
        if (_mixer) {
            addTrackOfType(KTAudioMixerInstrumentTrack, "Inst %d", _mixer->getInstrumentTrackCount(), "Add Instrument Track");
            // Posted after the track is in the mixer, so observers that look at its instrument
            // tracks find the new one.
            KTNotificationCenter::getDefaultCenter()->postNotification(instrumentTracksDidChangeNotificationName(), this, nullptr, 3);
        }
    } else if (name->isEqualToCString("KTAudioMixerDeleteInstrumentTrack")) {
        if (_mixer) {
            KTList* instruments = _mixer->getInstrumentTracks();
            if (instruments && instruments->getCount() > 0) {
                _mixer->removeTrack(static_cast<KTAudioMixerTrack*>(instruments->getLastObject()));
                registerActionName(localized("Delete Last Instrument Track"));
            }
            // Sent whenever there is a mixer, even if there was no instrument track to remove, so
            // observers must not take it as proof that the count changed.
            KTNotificationCenter::getDefaultCenter()->postNotification(instrumentTracksDidChangeNotificationName(), this, nullptr, 3);
        }
    } else if (name->isEqualToCString("KTAudioMixerToggleEQs")) {
        // The numbers 0, 1 and 2 in these three branches are the items' positions in the configure
        // menu built by makeWindow.
        toggleSection(_showsEQs, 0, "Show EQs", "Hide EQs");
    } else if (name->isEqualToCString("KTAudioMixerToggleInserts")) {
        toggleSection(_showsInserts, 1, "Show Inserts", "Hide Inserts");
    } else if (name->isEqualToCString("KTAudioMixerToggleAuxs")) {
        toggleSection(_showsAuxs, 2, "Show Auxs", "Hide Auxs");
    } else if (name->isEqualToCString("KTAudioMixerShowEQGraphAction")) {
        KTAudioEqualizerGraphCtrl::getEqualizerGraphCtrl()->showWindow();
    } else {
        KTWindowController::handleAction(action);
    }
}

bool KTAudioMixerController::validateActionName(KTString* name)
{
    // Adding is valid even without a mixer; handleAction then does nothing. Deleting needs at
    // least one track of its kind.
    if (name && (name->isEqualToCString("KTAudioMixerAddGroupTrackAction") || name->isEqualToCString("KTAudioMixerAddInstrumentTrack")))
        return true;
    if (name && name->isEqualToCString("KTAudioMixerDeleteGroupTrackAction"))
        return _mixer && _mixer->getGroupTrackCount() > 0;
    if (name && name->isEqualToCString("KTAudioMixerDeleteInstrumentTrack"))
        return _mixer && _mixer->getInstrumentTrackCount() > 0;
    return KTWindowController::validateActionName(name);
}

void KTAudioMixerController::handleNotification(KTNotification* noti)
{
    KTString* name = noti ? noti->getName() : nullptr;
    // Model changes count only while a mixer is set. Notifications that match none of the branches
    // here still reach the base class.
    if (name && name->isEqualTo(KTModelObject::didChangeNotificationName()) && _mixer) {
        KTAssert(noti->getUserInfo());
        auto* kind = static_cast<KTModelObjectChangeKind*>(noti->getUserInfo()->getObjectForKey(KTModelObject::didChangeNotificationChangeKindKey()));
        // In each rebuilding case the menus come before updateUI, so the strips are refreshed when
        // the new menus are already in place.
        switch (getReactionToChangeKind(kind)) {
        case KTAudioMixerRebuildRoutingMenus:
            updateTrackInMenu();
            updateTrackOutMenu();
            updateUI();
            break;
        case KTAudioMixerRebuildInputMenu:
            updateTrackInMenu();
            updateUI();
            break;
        case KTAudioMixerRebuildOutputMenus:
            updateTrackOutMenu();
            updateUI();
            break;
        case KTAudioMixerRefresh:
            updateUI();
            break;
        case KTAudioMixerIgnoreChange:
            break;
        }
    } else if (name && name->isEqualToCString("KTPreferencesDidChangeNotification")) {
        KTDictionary* info = noti->getUserInfo();
        auto* key = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("key"))) : nullptr;
        // Other preferences do not affect the plug-in menus, and rebuilding them walks the whole
        // plug-in hierarchy, so only a change to this key triggers it.
        if (key && key->isEqualToCString("KTAudioKnownPlugIns2")) {
            updateEffectMenus();
            updateInstrumentMenus();
        }
    } else if (name && name->isEqualToCString("KTAudioPlugInEnabledNotification")) {
        // The filters test isEnabled, so switching a plug-in on or off changes what the menus may
        // list and both sets are rebuilt.
        updateEffectMenus();
        updateInstrumentMenus();
    }
    // The base class gets the notification in each case, including those handled above.
    KTWindowController::handleNotification(noti);
}

//==============================================================================
// Plug-in menus

namespace {
bool acceptsAnyOf(KTAudioPlugInDescription* description, std::initializer_list<std::pair<int, int>> formats)
{
    // A disabled plug-in is refused whatever its formats, which is how it disappears from the
    // menus at the next rebuild.
    if (!description || !description->isEnabled())
        return false;
    // One matching pair is enough. Each pair is an input format followed by an output format.
    for (const auto& [input, output] : formats)
        if (description->supportsChannelFormats(KTAudioChannelFormat(input), KTAudioChannelFormat(output)))
            return true;
    return false;
}
} // namespace

bool KTAudioMixerControllerMonoFilter(KTAudioPlugInDescription* d) { return acceptsAnyOf(d, {{1, 1}}); }
bool KTAudioMixerControllerStereoFilter(KTAudioPlugInDescription* d) { return acceptsAnyOf(d, {{2, 2}}); }
// Accepts either pair, so a plug-in that supports only 2 to 2 is listed both here and in the
// stereo menu, while one that supports only 1 to 1 is in neither.
bool KTAudioMixerControllerMonoToStereoFilter(KTAudioPlugInDescription* d) { return acceptsAnyOf(d, {{1, 2}, {2, 2}}); }
// Input 0 is accepted as an alternative here. A plug-in that supports only 0 to 2 therefore
// appears among the stereo instruments but passes none of the three effect filters.
bool KTAudioMixerControllerStereoInstrumentFilter(KTAudioPlugInDescription* d) { return acceptsAnyOf(d, {{2, 2}, {0, 2}}); }
bool KTAudioMixerControllerMonoInstrumentFilter(KTAudioPlugInDescription* d) { return acceptsAnyOf(d, {{1, 1}, {0, 1}}); }

void KTAudioMixerControllerLoadHierarchicalEffectMenu(KTMenu* menu, KTDictionary* dictionary, KTResponder* responder,
    KTAudioMixerPlugInFilter filter, KTString* actionName)
{
    // Items are appended, so the entry put in first by refillPlugInMenu stays on top. A null
    // dictionary adds nothing.
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; keys && i < keys->getCount(); ++i) {
        KTObject* key = keys->getObjectAtIndex(i);
        KTObject* value = dictionary->getObjectForKey(key);
        // A nested dictionary becomes a submenu titled with its key, filled by the same function.
        // It is added even if the filter leaves it empty; trimming takes it out later.
        if (auto* level = KTCast<KTDictionary>(value)) {
            KTRef<KTMenu> submenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
            submenu->setAutoenablesItems(false);
            KTAudioMixerControllerLoadHierarchicalEffectMenu(submenu.get(), level, responder, filter, actionName);
            KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
            item->setTitle(KTCast<KTString>(key));
            item->setSubmenu(submenu.get());
            menu->addItem(item.get());
        } else if (auto* description = KTCast<KTAudioPlugInDescription>(value); description && (!filter || filter(description))) {
            KTRef<KTMixerControllerEffectMenuItem> item = KTRef<KTMixerControllerEffectMenuItem>::adopt(KTNewObject<KTMixerControllerEffectMenuItem>());
            item->setPlugInDescription(description);
            item->setActionName(actionName);
            item->setResponder(responder);
            menu->addItem(item.get());
        }
    }
}

// Works from the inside out. If submenu A holds only B and B is empty, the recursive call on A
// removes B, and the second loop then finds A empty and removes it too. Plain items have no
// submenu and stay, and the menu passed in is itself kept even if nothing remains in it.
void KTAudioMixerControllerTrimHierarchicalEffectMenu(KTMenu* menu)
{
    for (int i = 0; menu && i < menu->getItemCount(); ++i)
        KTAudioMixerControllerTrimHierarchicalEffectMenu(menu->getItemAtIndex(i)->getSubmenu());
    // Runs backwards so that removing an item does not shift the positions still to be visited. A
    // null menu starts at -1 and skips the loop.
    for (int i = menu ? menu->getItemCount() - 1 : -1; i >= 0; --i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        if (item->getSubmenu() && item->getSubmenu()->getItemCount() == 0)
            menu->removeItem(item);
    }
}
