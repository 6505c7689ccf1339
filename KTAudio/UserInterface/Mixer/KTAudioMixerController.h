// KTAudioMixerController: the shared mixer window. It shows one KTAudioMixer
// as a row of channel strips, one per visible track, left to right beside the
// master strip, built from the interface definition "AudioMixer" (outlets
// scrollView, masterView and, optionally, configurePullDown). It owns the
// menus every strip shares (routing, EQ type, channel format and the plug-in
// menus), answers the configure menu (show or hide sections, add and delete
// group and instrument tracks, the EQ graph), feeds the meters and polls the
// EQ sections from one 0.05 s timer while shown, and remembers the processor
// panels opened from its strips so that they close together.
//
//     KTAudioMixerController::registerClasses();                 // at start-up
//     KTAudioMixerController* mixerWindow = KTAudioMixerController::defaultMixerController();
//     mixerWindow->setMixer(document->getMixer());
//     mixerWindow->showPanel();
//
// Strips are made on demand and never destroyed while the controller lives;
// a strip whose track went away stays uninstalled until it is needed again.
// A mixer without visible tracks is sized from one strip made for the
// purpose and kept uninstalled; showPanel before any mixer shows the window
// without strips.
//
// Threads: main thread only (actions, notifications and the timer). The
// meters read peaks the audio thread raises, each read resetting its peak in
// one atomic exchange; the EQ sections read flag bytes the equalisers set.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTAudioMixer;
class KTAudioMixerMasterController;
class KTAudioMixerTrack;
class KTAudioMixerTrackController;
class KTAudioProcessor;
class KTAudioProcessorPanel;
class KTDecibelFormatter;
class KTList;
class KTMenu;
class KTPullDownButton;
class KTScrollView;
class KTTimer;
class KTModelObjectChangeKind;
class KTView;

// What a change the mixer announces asks of the window.
enum KTAudioMixerChangeReaction : int {
    KTAudioMixerIgnoreChange = 0,
    // The track input and output menus, then a refresh.
    KTAudioMixerRebuildRoutingMenus,
    KTAudioMixerRebuildInputMenu,
    // The track output and main output menus, then a refresh.
    KTAudioMixerRebuildOutputMenus,
    KTAudioMixerRefresh,
};

class KTAudioMixerController : public KTWindowController {
    KT_DECLARE_CLASS(KTAudioMixerController)
public:
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Class operations

    // The shared controller, made on first use.
    static KTAudioMixerController* defaultMixerController();
    // The shared controller when it has been made, else none.
    static KTAudioMixerController* getExistingDefaultMixerController();
    // For tests: the shared controller lets go of its mixer, closes its window
    // and goes; the next defaultMixerController() makes a new one.
    static void _resetDefaultMixerController();
    // Makes sure every class the mixer window's definitions name is registered.
    static void registerClasses();
    // The class-wide formatter of the I/O sections' level texts.
    static KTDecibelFormatter* getDecibelFormatter();
    static KTString* instrumentTracksDidChangeNotificationName();

    // The reaction to a change kind of the mixer, its tracks, inserts and aux buses.
    static KTAudioMixerChangeReaction getReactionToChangeKind(KTModelObjectChangeKind* kind);

    void initObject() override;
    void releaseObjects() override;
    // Menus, strips and the configure menu let go of their responders.
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // The mixer and the window

    // Binding another mixer closes the panels opened from the window first;
    // the bound one again changes nothing. Fitting the mixer's insert slots
    // and aux buses to the window (autoconfigures) is no edit of the mixer's
    // owner: it leaves no undo step.
    void setMixer(KTAudioMixer* mixer);
    KTAudioMixer* getMixer() const { return _mixer; }
    // Refreshes (making the window), brings it front and starts the timer.
    void showPanel();
    // Not implemented: raises "KTNotImplementedException".
    void showPanelInBackground();
    void hidePanel();
    bool isVisible();
    void run() {}
    void stop() {}
    // Loads "AudioMixer"; raises "KTResourceException" without the scroll or master view.
    void makeWindow() override;
    // Only the width follows the request (at least 200); the height stays
    // one strip plus margins and scroller.
    _KTSize windowWillSizeContentTo(_KTSize size) override;
    void windowDidClose() override;

    //==============================================================================
    // Refreshing

    void updateUI();
    // Clears set EQ flags and refreshes those sections once.
    void updateUIIfNeeded();
    // Feeds the meters while there is a mixer and the window is visible.
    void updateMeterViews();
    KTTimer* getUpdateTimer() const { return _updateTimer; }

    //==============================================================================
    // Strips

    // The size of strip 0; asserts "NoTrackSize" without any strip.
    _KTSize getTrackSize();
    _KTRect getRectForTrackAtIndex(int index);
    KTAudioMixerTrackController* getTrackControllerAtIndex(int index);
    KTAudioMixerTrackController* getTrackControllerForTrack(KTAudioMixerTrack* track);
    KTAudioMixerMasterController* getMasterControllerAtIndex(int index);
    KTList* getTrackControllers() const { return _trackControllers; }
    KTList* getMasterControllers() const { return _masterControllers; }
    void scrollToTrack(KTAudioMixerTrack* track);
    float getHorizontalMargin() const { return _horizontalMargin; }
    float getVerticalMargin() const { return _verticalMargin; }
    bool showsIOs() const { return _showsIOs; }
    bool showsEQs() const { return _showsEQs; }
    bool showsInserts() const { return _showsInserts; }
    bool showsAuxs() const { return _showsAuxs; }
    bool autoconfigures() const { return _autoconfigures; }
    void setAutoconfigures(bool flag) { _autoconfigures = flag; }
    KTScrollView* getScrollView() const { return _scrollView; }
    KTView* getMasterView() const { return _masterView; }
    KTView* getDocumentView() const { return _documentView; }
    KTPullDownButton* getConfigurePullDown() const { return _configurePullDown; }

    //==============================================================================
    // Shared menus

    KTMenu* getTrackInMenu() const { return _trackInMenu; }
    KTMenu* getTrackOutMenu() const { return _trackOutMenu; }
    KTMenu* getMainOutMenu() const { return _mainOutMenu; }
    KTMenu* getTrackEQMenu() const { return _trackEQMenu; }
    KTMenu* getTrackFormatMenu() const { return _trackFormatMenu; }
    KTMenu* getMonoEffectMenu();
    KTMenu* getStereoEffectMenu();
    KTMenu* getMonoToStereoEffectMenu();
    KTMenu* getStereoInstrumentMenu();
    KTMenu* getMonoInstrumentMenu();
    // Each rebuilt routing, EQ or format menu is a new menu.
    void updateTrackInMenu();
    // The track output and the main output menus.
    void updateTrackOutMenu();
    void updateTrackEQMenu();
    void updateTrackFormatMenu();
    // The plug-in menus are rebuilt in place.
    void updateEffectMenus();
    void updateInstrumentMenus();

    //==============================================================================
    // Processor panels opened from the strips

    KTAudioProcessorPanel* openPanelForAudioProcessor(KTAudioProcessor* processor);
    void closePanelForAudioProcessor(KTAudioProcessor* processor);
    void closeAudioProcessorPanel(KTAudioProcessorPanel* panel);
    void closeAllAudioProcessorPanels();
    KTList* getAudioProcessorPanels() const { return _processorPanels; }

    //==============================================================================
    // Actions and notifications

    // Hands the name to the mixer's undo manager, if it has one.
    virtual void registerActionName(KTString* name);
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    void handleNotification(KTNotification* notification) override;

private:
    void rebuildRoutingMenus();
    void addTrackOfType(int type, const char* titleFormat, int count, const char* undoName);
    void toggleSection(bool& flag, int item, const char* showTitle, const char* hideTitle);
    void startTimer();
    void stopTimer();
    // The strip size, from a strip made for the purpose when there is none.
    _KTSize getTrackSizeForLayout();
    float getFixedContentHeight(_KTSize strip);

    KTScrollView* _scrollView = nullptr;
    KTView* _masterView = nullptr;
    KTPullDownButton* _configurePullDown = nullptr;
    KTAudioMixer* _mixer = nullptr;
    KTView* _documentView = nullptr;
    KTList* _trackControllers = nullptr;
    KTList* _masterControllers = nullptr;
    // Only measures the strip size while no strip exists; never installed.
    KTAudioMixerTrackController* _sizingTrackController = nullptr;
    float _horizontalMargin = 6.0f;
    float _verticalMargin = 6.0f;
    bool _showsIOs = true;
    bool _showsEQs = true;
    bool _showsInserts = true;
    bool _showsAuxs = true;
    bool _autoconfigures = true;
    KTTimer* _updateTimer = nullptr;
    KTList* _processorPanels = nullptr;
    KTMenu* _trackInMenu = nullptr;
    KTMenu* _trackOutMenu = nullptr;
    KTMenu* _mainOutMenu = nullptr;
    KTMenu* _trackEQMenu = nullptr;
    KTMenu* _trackFormatMenu = nullptr;
    KTMenu* _monoEffectMenu = nullptr;
    KTMenu* _stereoEffectMenu = nullptr;
    KTMenu* _monoToStereoEffectMenu = nullptr;
    KTMenu* _stereoInstrumentMenu = nullptr;
    KTMenu* _monoInstrumentMenu = nullptr;
};

KTObject* _KTNew_KTAudioMixerController();

class KTAudioPlugInDescription;
class KTDictionary;

// Which plug-ins each shared plug-in menu offers: enabled ones that run with
// the menu's input and output channel formats.
bool KTAudioMixerControllerMonoFilter(KTAudioPlugInDescription* description);
bool KTAudioMixerControllerStereoFilter(KTAudioPlugInDescription* description);
bool KTAudioMixerControllerMonoToStereoFilter(KTAudioPlugInDescription* description);
bool KTAudioMixerControllerStereoInstrumentFilter(KTAudioPlugInDescription* description);
bool KTAudioMixerControllerMonoInstrumentFilter(KTAudioPlugInDescription* description);
using KTAudioMixerPlugInFilter = bool (*)(KTAudioPlugInDescription*);
// Adds the catalogue dictionary's levels as submenus in key order and its
// descriptions the filter accepts (all without one) as items sending the action.
void KTAudioMixerControllerLoadHierarchicalEffectMenu(KTMenu* menu, KTDictionary* dictionary, KTResponder* responder,
    KTAudioMixerPlugInFilter filter, KTString* actionName);
// Removes, depth first, the submenus left without items.
void KTAudioMixerControllerTrimHierarchicalEffectMenu(KTMenu* menu);

// The update timer's function: meters, then the EQ sections' flags.
void KTAudioMixerTimerFunc(void* controller);
