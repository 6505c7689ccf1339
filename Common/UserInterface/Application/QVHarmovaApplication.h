// QVHarmovaApplication: the product family's application class (the
// instrument's application derives from it). Its start-up is a list of
// separate virtual steps that its awake runs in the family's order; a
// product overrides single steps, or replaces awake and calls a selection of
// them itself. It gives the family its identity (creator code, file types,
// version numbers, note names), registers the family's classes by name,
// answers the product switches that shared code asks, and is the time
// manager's delegate. It also holds the temporary playback switches that the
// user holds (hear the original, hear the detected pitch, scrub time) and
// answers the resynthesis engine's questions as its host. It becomes the
// engine's host when made and stops being it when it goes.
//
//     QVHarmovaApplication* application = KTNewObject<QVHarmovaApplication>();
//     application->setTemporaryPlayOriginal(true);   // while the key is held
//
// Launch progress is "KTApplicationLaunchingNotification", posted at once
// with the application as sender and {"message", "progress"}; an empty user
// info ends the launch display.
//
// Threads: main thread, like every application; the switches are atomics
// that the audio thread reads through the host queries, and the time
// manager calls the delegate part on the audio thread.
#pragma once

#include "Common/Model/Resynthesis/QVResynthesisHost.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTUserInterface/Application/KTApplication.h"

#include <atomic>

class KTAction;
class KTAudioDevice;
class KTAudioMixer;
class KTAudioTimeStamp;
class KTDictionary;
class KTDocument;
class KTFilePath;
class KTFileType;
class KTList;
class KTMenu;
class KTMenuItem;
class KTMidiQueue;
class KTRealTimeMailbox;
class KTTimer;
class KTNumber;
class QVArrangement;
class QVArrangementDocument;
class QVHrmvViewController;
class QVMelody;
class QVPictureViewer;
class QVPlayAlgorithmParams;
class QVProcessSoundfileParams;
class KTAction;
class KTEvent;
class KTException;
class KTNotification;
class KTViewController;
class QVTimeTrack;
class QVTimeTrackClient;
class QVSourceWave;
class QVMelodyNote;

// The delegate part is a virtual base: a product's application constructs it once.
class QVHarmovaApplication : public KTApplication, public QVResynthesisHost, public virtual KTAudioTimeManagerDelegate {
    KT_DECLARE_CLASS(QVHarmovaApplication)
public:
    // The running application as the family's, or null under another one.
    static QVHarmovaApplication* getFamilyApplication() { return dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()); }
    // The user's wording of `text` from the application's strings table.
    static KTString* getLocalizedText(const char* text);

    void initObject() override;
    void releaseObjects() override;

    // What the model of melodies, arrangements and analyses asks the
    // application (the most tracks, the current melody view's assign grid,
    // the progress panel, the current arrangement's undo manager, the audio
    // folder of an arrangement file, the open panel, when corrections are
    // written): the answers are installed when the application is made and
    // removed when it goes.
    static void installModelAnswers();
    static void removeModelAnswers();

    //==============================================================================
    // Temporary playback switches (each stops a playing transport first; all
    // are cleared when playback stops)

    bool shouldTemporaryPlayOriginal() const noexcept override { return _playOriginal.load(std::memory_order_relaxed); }
    virtual void setTemporaryPlayOriginal(bool flag);
    bool shouldTemporaryPlayDetectedPitch() const noexcept override { return _playDetectedPitch.load(std::memory_order_relaxed); }
    virtual void setTemporaryPlayDetectedPitch(bool flag);
    bool isInTemporaryScrubTimeMode() const noexcept override { return _scrubTimeMode.load(std::memory_order_relaxed); }
    // Only while playing: on, the transport follows the scrub target from
    // where it is now; off, it runs freely again.
    virtual void setTemporaryScrubTimeMode(bool flag);
    // Raises the step flag and plays.
    virtual void playStep();
    bool isStepPlaying() const noexcept { return _stepPlaying.load(std::memory_order_relaxed); }

    //==============================================================================
    // The engine's other questions, answered by the export panel and the
    // family's preferences

    bool isExporting() const noexcept override;
    bool alwaysUseBestQuality() const noexcept override;
    bool processStereoChannelsSeparately() const noexcept override;

    //==============================================================================
    // Transport, through the time manager (main thread). Without a current
    // arrangement the commands do nothing and the queries answer 0.

    // Plays (doPlay), or plays the next note when stepping single notes.
    virtual void play();
    // Stopped: back to the play-range start, and from there to the sound start.
    virtual void stop();
    // Plays when the time manager lets the application play.
    virtual void doPlay();
    // The time manager's play range, from start to end (song seconds).
    virtual void setTemporaryPlayRange(double start, double end);
    double getTemporaryPlayRangeStart() const { return _temporaryPlayRangeStart; }
    double getTemporaryPlayRangeEnd() const { return _temporaryPlayRangeEnd; }
    // With a current arrangement: true plays, false stops.
    virtual void play(bool flag);
    virtual void playSingleNoteStep();
    // Prepares the play tables of what changed before playing.
    virtual void validateWaveSegmentsAndMelodies();
    virtual bool isPlaying();
    // The song time shown as the play position (seconds).
    virtual double getCurrentDisplaySongTime();
    // The song time of the buffer rendered last.
    virtual double getCurrentSongTime();
    // A main-thread copy of the rendered buffer's stamp while playing, else none.
    virtual KTAudioTimeStamp* getCurrentSongTimeStamp();
    // The factor the free-running song time advances by per second of audio.
    virtual double getCurrentTempoFactor();
    virtual double getTemporaryTempoFactor() { return _temporaryTempoFactor.load(std::memory_order_relaxed); }
    virtual void setTemporaryTempoFactor(double factor) { _temporaryTempoFactor.store(factor, std::memory_order_relaxed); }
    // The SMPTE frame type the time displays and the MTC sender use.
    virtual int getSmpteType();
    void setSmpteType(int type) { _smpteType = type; }
    // Checks the follow menu item.
    virtual void updateAutoscrollingMenuItem();
    // The current arrangement's play structures prepared for the stamp's
    // time; none releases them.
    virtual void updatePlaySegStructs(KTAudioTimeStamp* stamp);
    // Sets the time manager's play range unless the application is already
    // setting it; a refusal is logged.
    virtual void setTimeManagerPlayRange(KTAudioTimeStamp* start, KTAudioTimeStamp* stop);
    virtual void setIsSyncMaster(bool flag);
    virtual void setIsSyncSlave(bool flag);
    // Playback may start on the render thread (an export, a host): the
    // structures preload everything; redisable returns to the preferences.
    virtual void enableToStartPlaybackInRenderThread();
    virtual void redisableToStartPlaybackInRenderThread();
    // QVNotesTimeTrackAdaptationType of a host's time map taken over.
    virtual int getCurrentTimeAdaptationType() { return _currentTimeAdaptationType; }
    virtual void setCurrentTimeAdaptationType(int type) { _currentTimeAdaptationType = type; }
    // Song-time faults met on the audio thread (reported once, counted always).
    uint32_t getSongTimeFaultCount() const noexcept { return _songTimeFaults.load(std::memory_order_relaxed); }

    //==============================================================================
    // The time manager's delegate. The per-buffer computation runs on the
    // audio (or render) thread and neither allocates, locks nor logs; the play
    // callbacks run on the main thread unless the manager carries the change
    // out on the render thread.

    KTString* getRecordingDirectory(KTAudioTimeManager* manager) override;
    double getSongTimeForBeat(KTAudioTimeManager* manager, double beat) override;
    double getBeatForSongTime(KTAudioTimeManager* manager, double seconds) override;
    void audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount) override;
    void audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidChangeCycleRange(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidChangeCycleMode(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidChangePlayRange(KTAudioTimeManager* manager) override;
    double getSongTimeForBeatOrigin() override;

private:
    // The song time of one buffer by synchronisation mode; the display offset.
    double computeScrubbedSongTime(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool hasPrevious, double continued,
        double bufferDuration, QVTimeTrackClient* client);
    double computeSynchronisedSongTime(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool hasPrevious, double continued,
        double bufferDuration, double latency, QVTimeTrackClient* client);
    double computeFreeRunningSongTime(KTAudioTimeManager* manager, KTAudioTimeStamp* stamp, bool hasPrevious, double continued,
        double bufferDuration, double latency, QVTimeTrackClient* client);
    void reportSongTimeFault(int line) noexcept;
    // The main thread's side of the report: the assertion's text, logged.
    void logSongTimeFault();
    // A client over the current arrangement's time map made on the main thread.
    void prepareTimeTrackClient();
    void deleteTimeTrackClients();
    void startPlaySegmentUpdateTimer();
    void stopPlaySegmentUpdateTimer();
    static void playSegmentUpdateTimerFired(void* application);
    // The main thread's copy of the rendered stamp, taken without tearing.
    void copyRenderedStamp();

    double _temporaryPlayRangeStart = 0;
    double _temporaryPlayRangeEnd = 0;
    std::atomic<bool> _playOriginal{false};
    std::atomic<bool> _playDetectedPitch{false};
    std::atomic<bool> _scrubTimeMode{false};
    std::atomic<bool> _stepPlaying{false};
    // The cursor the audio thread reads the time map with while playing, and
    // the one made ahead for a start on the render thread.
    std::atomic<QVTimeTrackClient*> _timeTrackClient{nullptr};
    QVTimeTrackClient* _preparedTimeTrackClient = nullptr;
    QVTimeTrack* _preparedTimeTrack = nullptr;
    // Written per buffer by the audio thread under the sequence count;
    // _mainTimeStamp is the main thread's copy.
    std::atomic<uint32_t> _timeStampSequence{0};
    KTAudioTimeStamp* _mainTimeStamp = nullptr;
    std::atomic<double> _currentSongTime{0};
    std::atomic<double> _displaySongTime{0};
    std::atomic<double> _temporaryTempoFactor{1};
    std::atomic<double> _filteredScrubTarget{0};
    std::atomic<double> _scrubLead{0};
    std::atomic<double> _scrubRateFactor{1};
    std::atomic<double> _previousScrubRateFactor{1};
    std::atomic<uint32_t> _songTimeFaults{0};
    std::atomic<bool> _songTimeFaultReported{false};
    KTRealTimeMailbox* _mailbox = nullptr;
    int _smpteType = 0;
    bool _ignoresMtcHours = true;
    int _currentTimeAdaptationType = 0;
    // Echo guards: the application itself changes the play range, takes the
    // cycle into the time manager, or writes a cycle callback into the arrangement.
    bool _isSettingPlayRange = false;
    bool _isTakingCycle = false;
    bool _isInCycleCallback = false;
    bool _isCycleSuspendedForRecording = false;
    KTTimer* _playSegmentUpdateTimer = nullptr;
    std::atomic<KTAudioDevice*> _playingDevice{nullptr};
    QVTimeTrack* _playingTimeTrack = nullptr;

public:
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Start-up: the family's awake runs every step below in the family's
    // order; each step is also callable on its own by a product's awake.

    void awake() override;
    virtual void setupVersion(KTString* version);
    // The framework's info panel, and the launch-panel flag raised.
    virtual void showLaunchPanel();
    virtual void registerFileTypes();
    // A QVPreferences installed (the first installed stays), then its defaults.
    virtual void createPreferences();
    // The time manager's delegate becomes this application.
    virtual void initTimeManager();
    virtual void loadTransportBar();
    // Client-device support on, then the devices registered.
    virtual void registerAudioDevices();
    virtual void loadAudioPlugIns();
    virtual void loadMixer();
    // Opens the MIDI sources and destinations; a failure is alerted
    // ("Midi disabled: %@") and the start-up goes on.
    virtual void initMIDI();
    virtual void runAudioDeviceSetupAssistantIfNeeded();
    // Observes the device notifications, gives the time manager the default
    // device, loads its driver and runs it, then the sync components.
    virtual void runAudioDevice();
    virtual void registerAppearances();
    virtual void setupUserActions();
    virtual void installPreferenceControllers();
    virtual void setupMainMenu();
    virtual void registerRepresentationTypes();
    virtual void registerInitalObervers();
    virtual void setupDefaultMidiInQueue();
    // "QVApplicationVersion" against this code's version "1.5" (by float
    // value): a newer stored version asks whether to quit.
    virtual void checkApplicationVersion();
    virtual void checkApplicationHealth();
    virtual void setupOpenRecentMenu();
    virtual void openEmptyStartupDocumentIfNeeded();
    virtual void openInitialOnlineHelp();
    // The plug-in binaries loadAudioPlugIns hands to the catalogue; none here.
    virtual KTList* getWellKnownPlugInBinaries();
    // Posts the launch progress; a negative progress leaves "progress" out.
    void postLaunchProgress(KTString* message, double progress);
    // Posts the empty user info that ends the launch display.
    void postLaunchEnd();

    bool hasFinishedLaunching() const { return _hasFinishedLaunching; }
    bool isShowingLaunchPanel() const { return _isShowingLaunchPanel; }
    bool hasMixerWindow() const { return _hasMixerWindow; }
    bool hasTransportBar() const { return _hasTransportBar; }
    float getHelpWindowHeight() const { return _helpWindowHeight; }
    KTAudioMixer* getMixer() const { return _mixer; }
    bool alwaysWantsToShowPitchCurve() const { return _alwaysShowPitchCurve; }
    bool alwaysWantsToShowNoteSeparations() const { return _alwaysShowNoteSeparations; }

    //==============================================================================
    // MIDI in and the transport's sync components

    KTMidiQueue* getDefaultMidiInQueue() const { return _defaultMidiInQueue; }
    // The default queue listens to every default MIDI source, and to nothing else.
    virtual void updateDefaultMidiInQueue();
    // Empties the default queue when no melody view reads it.
    void discardUnreadMidiInput();
    // In client mode 0: each of the four sync components replaced (none while
    // the application is neither sync master nor sync slave).
    virtual void updateTimeManagerSync();
    bool isSyncMaster() const { return _isSyncMaster; }
    bool isSyncSlave() const { return _isSyncSlave; }

    //==============================================================================
    // Identity, file types and locale

    // "HRMV": the creator code of the files the family writes.
    KTString* getCreatorTypeString() override;
    static KTFileType* getArrangementFileType();
    static KTFileType* getQVDFileType();
    static KTFileType* getShortCutFileType();
    // The arrangement type, HTML, XML, then every readable sound-file type.
    KTList* getReadableFileTypes() override;
    // "1512" and "2613" read as big-endian integers; new numbers.
    static KTNumber* getVersionNumber();
    static KTNumber* getQVDVersionNumber();
    KTDictionary* getInfoDictionary() override;
    // The framework's, with the 21 note names under "ToneTitles".
    KTDictionary* getDefaultLocaleDictionary() override;
    // The user locale's "ToneTitles", kept after the first call; a locale
    // without them ends the program ("Tone titles not defined.").
    KTList* getToneTitles();
    // Nothing before the end of the launch. An HTML file is help; an XML
    // file runs as a script once the user confirmed it (scripts write
    // files); any other goes to the framework, replacing an unchanged
    // start-up document.
    bool openDocumentWithContentsOfFile(KTFilePath* path) override;
    bool hasStartupDocument();

    //==============================================================================
    // Class registry and product switches

    // The framework's classes, then the family's, by name.
    void registerClasses() override;
    virtual bool sourceWaveShouldSavePitchDetectCorrectionImmediately();
    virtual bool wantsToOpenDocumentAfterLaunching();
    virtual bool wantsToWriteSourceWaveAfterLeavingCorrectDetectionMode();
    virtual bool wantsNotesToExtendToSoundfileLimits();
    virtual bool handlesMultipleTempoDefinitions();
    virtual bool handlesArrangements();
    virtual bool playAlgorithmDeterminesNoteDisplayMode();
    virtual bool locatorsShouldAlwaysAdaptBarRelated();
    virtual int getDefaultNumberOfTracksForNewArrangement();
    // Kept after the first call.
    virtual KTList* getOnlineHelpExecutableActionNames();
    virtual bool noteTimeHandlesCanBeEdited();
    virtual bool hasDedicatedSegmentSeparationTool();
    // Asks whether to open an analysis file of a newer version: 0 opens it.
    virtual int asksUserToTryOpenFutureQVD(KTFilePath* path);
    virtual int getMaximumNumberOfMelodyTracks();
    virtual double getMaximumSoundSampleRate();
    virtual int getMaximumSoundBitResolution();
    virtual bool isAddEmptyTracksEnabled();
    bool syncsHostTransport();

    //==============================================================================
    // The current melody-view controller, not retained: a closing controller
    // clears itself. Its document's arrangement becomes the current
    // arrangement; a change of it is announced
    // ("QVCurrentArrangmentChangedNotification").

    QVHrmvViewController* getCurrentHrmvViewController() const { return _currentHrmvViewController; }
    virtual void setCurrentHrmvViewController(QVHrmvViewController* controller);

    //==============================================================================
    // Documents and the current editor (none of these in the instrument)

    KTDocument* createNewDocument() override;
    // The framework's new document; inside a ReWire host that runs its own
    // tempo, the new arrangement starts at that tempo when the preference
    // "QVOpeningFilesTakesTempoFromReWireHost" asks for it, with no undo step.
    void newDocument() override;
    // Stops a playing transport first.
    void openDocument() override;
    // The open arrangement documents (exactly of the two arrangement
    // classes), in document order; their arrangements.
    virtual KTList* getAllArrangementDocuments();
    virtual KTList* getAllArrangements();
    virtual KTList* getAllNonEmptyMelodies();
    virtual KTList* getAllOpenHrmvViewControllers();
    virtual KTList* getAllOpenHrmvViews();
    virtual KTList* getAllOpenHrmvViewsForCurrentArrangement();
    virtual QVArrangementDocument* getDocumentForArrangement(QVArrangement* arrangement);
    // The current document's first note-editor controller, or the first
    // whose view shows the melody.
    virtual QVHrmvViewController* getAnyEditorControllerOfCurrentArrangement();
    virtual QVHrmvViewController* getEditorControllerContainingMelody(QVMelody* melody);
    // Views of the note editors (and definition editors) of every document.
    virtual KTList* getAllOpenEditorViews();
    // The current document's first arrangement window comes to the front
    // and becomes current; answered.
    virtual QVHrmvViewController* orderArrangementWindowOfCurrentArrangementToFront();
    virtual QVHrmvViewController* orderArrangementWindowOfArrangementDocumentToFront(QVArrangementDocument* document);
    // Every editor of the current document that shows the melody lets it go.
    virtual void removeMelodyFromEditors(QVMelody* melody);
    // Track i selected in the arrangement window, brought to the front.
    virtual void selectTrackAtIndex(int index);
    // Track i's melody in an editor of the current document, the note at or
    // after time (the arrangement position without one) in the centre.
    virtual void openEditorForTrackAtIndex(int index, KTNumber* time);
    // Tells a client host the current document's file.
    virtual void currentArrangementFilePathDidChange();
    virtual void openSoundFilesWithMissingSourceWaves(KTList* paths);
    // The application's own mixer loses its device to the given one.
    virtual void connectMixerToDefaultAudioDevice(KTAudioMixer* mixer);
    // With exactly two arrangement documents open, an unchanged start-up
    // document first among them closes.
    virtual void closeStartupDocumentIfNeeded();
    // "<name> Audio" beside the file (assertion without a folder).
    virtual KTFilePath* getAudioDirectoryForArrangmentFilePath(KTFilePath* path);
    // Menus whose check marks this class keeps; the menu bar sets them, and
    // a product without them leaves them empty.
    void setMidiMenu(KTMenu* menu) { _midiMenu = menu; }
    KTMenu* getMidiMenu() const { return _midiMenu; }
    void setPortamentoMenu(KTMenu* menu) { _portamentoMenu = menu; }
    KTMenu* getPortamentoMenu() const { return _portamentoMenu; }
    void setSmpteMenu(KTMenu* menu) { _smpteMenu = menu; }
    KTMenu* getSmpteMenu() const { return _smpteMenu; }
    void setPolyTracksMenuItem(KTMenuItem* item) { _polyTracksMenuItem = item; }
    void setTempoEditingMenuItem(KTMenuItem* item) { _tempoEditingMenuItem = item; }
    KTMenuItem* getTempoEditingMenuItem() const { return _tempoEditingMenuItem; }
    void setToneScaleChangesMenuItem(KTMenuItem* item) { _toneScaleChangesMenuItem = item; }
    KTMenuItem* getToneScaleChangesMenuItem() const { return _toneScaleChangesMenuItem; }

    //==============================================================================
    // Arrangement settings and positions (main thread)

    virtual double getArrangementPlayRangeStartPos();
    virtual double getArrangementPlayRangeEndPos();
    virtual bool getArrangementLoopMode();
    virtual bool isArrangementClickActive();
    virtual void setArrangementClickActive(bool flag);
    virtual void setArrangementPlayRange(double start, double end, bool notify);
    virtual void resetArrangementPitch();
    virtual void resetArrangementPlayTempo();
    virtual void setTestParameter(int index, float value);
    // The arrangement's play range into the time manager's cycle.
    virtual void takeArrangementPlayRange();
    virtual void checkPlaySegmentsForLoopMode();
    // Stopped only: scrub target, shown time and play range at the position.
    virtual void takeArrangementCurrentPos();
    // The global pitch, formant and tempo offsets into the arrangement,
    // keeping the position on its musical time.
    virtual void applyGlobalOffsetsToArrangement(bool onlyPlayRange);
    virtual void offsetArrangementCurrentPosBy(double seconds);
    // Stops, then goes to the beat origin plus seconds.
    virtual void setArrangementUserSongTimePosAndScrollIfNeeded(double seconds);
    virtual void goToNextBar();
    virtual void goToPreviousBar();
    virtual void scrollToMarkerAtIndex(int index);
    // The action's "KTAudioSystemTimeKey", else the time manager's clock.
    virtual double getTimeOfAction(KTAction* action);
    virtual void offsetScrubTimeBy(double seconds);
    // The jog wheel's timer: leaves scrubbing 0.2 s after the last jog.
    virtual void restartAfterScrub();
    // A change posts "QVPunchInOutChangedNotification".
    virtual void setIsPunchingIn(bool flag);
    bool isPunchingIn() const { return _isPunchingIn; }
    virtual void setIsPunchingOut(bool flag);
    bool isPunchingOut() const { return _isPunchingOut; }
    void setRecordingActivatesTheFirstTrack(bool flag) { _recordingActivatesTheFirstTrack = flag; }
    bool recordingActivatesTheFirstTrack() const { return _recordingActivatesTheFirstTrack; }
    // One MIDI tap of quanta at time while tapping records.
    virtual void handleTempoTapping(int quanta, double time, bool flag);
    virtual void incrementTempoTappingScrubTime();
    virtual void cancelTempoTappingStarted();
    KTList* getLastTempoTappingTimeMap() const { return _lastTempoTappingTimeMap; }
    // The taps of the running playback (stamps of song time and beat), none
    // while tapping does not record.
    KTList* getTapList() const { return _tapList; }
    // Tapping records at the next play start while enabled.
    void setMIDITempoTappingEnabled(bool flag) { _isMIDITempoTappingEnabled = flag; }
    bool isMIDITempoTappingEnabled() const { return _isMIDITempoTappingEnabled; }
    virtual bool isRecordingExternalTempoEnabled();
    virtual void disableRecordingExternalTempo();
    // The five time-recording items, by these indexes; true when one other
    // than item is checked.
    static constexpr int kDefineTempoMidiClockItem = 0;
    static constexpr int kChangeTempoMidiClockItem = 1;
    static constexpr int kTempoTappingItem = 2;
    static constexpr int kHostTempoItem = 3;
    static constexpr int kHostTempoStretchingItem = 4;
    void setTimeRecordingMenuItemAtIndex(KTMenuItem* item, int index);
    KTMenuItem* getTimeRecordingMenuItemAtIndex(int index) const { return index >= 0 && index < 5 ? _timeRecordingMenuItems[index] : nullptr; }
    bool anyTimeRecordingMenuItemIsCheckedExcluding(KTMenuItem* item);
    // Unchecks each of the five items that exists.
    void resetAllTimeRecordingMenuItems();

    //==============================================================================
    // MIDI-in modes, display options and long operations

    int getMidiMode() const { return _midiMode; }
    // Stores the mode ("QVMidiInMode") and checks the MIDI menu.
    virtual void setMidiMode(int mode);
    int getMidiChannelMode() const { return _midiChannelMode; }
    virtual void setMidiChannelMode(int mode);
    bool midiEditsPolyTracks() const { return _midiEditsPolyTracks; }
    virtual void toggleMidiEditsPolyTracks();
    // Stops playing (answers true), or alerts and answers false when the
    // transport may not stop; the default device stops meanwhile.
    virtual bool tryToEnterLongTermProcessing();
    virtual void exitLongTermProcessing();
    virtual void performEnableTempoEditingByMovingBackground(bool flag);
    virtual void toggleSixTracksRecordingState();
    // Every melody takes its own copy of its recording's detection parameters.
    virtual void takeMelodyDetectSoundfileParametersFromSourceWaves();
    virtual void emptyAllTracks();
    virtual void duplicateAllMelodiesWithOctaving(int octaving);

    //==============================================================================
    // Family commands: enabling and dispatch, each one table of names

    bool validateActionName(KTString* name) override;
    void handleAction(KTAction* action) override;
    // The names enabled whatever the state, and those enabled by a condition.
    static KTList* getAlwaysEnabledActionNames();
    static KTList* getConditionalActionNames();
    virtual void showToneScalePanel();
    // The commands' steps: each flips its setting and checks its item.
    bool toggleAlwaysShowOption(bool separations);
    bool toggleIgnoresMtcHours();
    bool ignoresMtcHours() const { return _ignoresMtcHours; }
    // Answers the previous scrub value and keeps this one.
    int exchangeLastScrubValue(int value);
    // Recording while playing: the cycle returns when playback stops.
    void suspendCycleForRecording();
    void setPitchCurveMenuItem(KTMenuItem* item) { _pitchCurveMenuItem = item; }
    void setSeparationsMenuItem(KTMenuItem* item) { _separationsMenuItem = item; }
    void setIgnoreHoursMenuItem(KTMenuItem* item) { _ignoreHoursMenuItem = item; }

protected:
    // A product without the mixer window or the transport bar clears these
    // in its constructor.
    bool _hasMixerWindow = true;
    bool _hasTransportBar = true;
    bool _isShowingLaunchPanel = false;
    bool _alwaysShowPitchCurve = false;
    bool _alwaysShowNoteSeparations = false;

private:
    bool _hasFinishedLaunching = false;
    float _helpWindowHeight = 768.0f;
    bool _isSyncMaster = false;
    bool _isSyncSlave = false;
    KTMidiQueue* _defaultMidiInQueue = nullptr;
    KTAudioMixer* _mixer = nullptr;
    KTAudioTimeStamp* _timeStamp = nullptr;
    KTList* _tutorialWindows = nullptr;
    QVHrmvViewController* _currentHrmvViewController = nullptr;
    KTMenu* _midiMenu = nullptr;
    KTMenu* _portamentoMenu = nullptr;
    KTMenu* _smpteMenu = nullptr;
    KTMenuItem* _polyTracksMenuItem = nullptr;
    KTMenuItem* _tempoEditingMenuItem = nullptr;
    KTMenuItem* _toneScaleChangesMenuItem = nullptr;
    KTMenuItem* _timeRecordingMenuItems[5] = {};
    KTMenuItem* _pitchCurveMenuItem = nullptr;
    KTMenuItem* _separationsMenuItem = nullptr;
    KTMenuItem* _ignoreHoursMenuItem = nullptr;
    int _lastScrubValue = 0;
    int _midiMode = 1;
    int _midiChannelMode = 0;
    bool _midiEditsPolyTracks = false;
    bool _isPunchingIn = false;
    bool _isPunchingOut = false;
    bool _recordingActivatesTheFirstTrack = false;
    bool _singleNoteStepping = false;
    KTTimer* _singleNoteStepTimer = nullptr;
    // Jog wheel: three rate and direction samples, the last accepted event's
    // time and the smoothed magnitude.
    int _jogSampleCount = 0;
    float _jogRates[3] = {};
    float _jogDirections[3] = {};
    double _lastJogTime = 0;
    double _smoothedJogMagnitude = 1.0;
    KTTimer* _restartAfterScrubTimer = nullptr;
    // MIDI tempo tapping.
    bool _isMIDITempoTappingEnabled = false;
    KTList* _tapList = nullptr;
    int _tapTotalQuanta = 0;
    int _cycleModeBeforeTapping = 0;
    KTList* _lastTempoTappingTimeMap = nullptr;
    bool _isTempoTappingStarted = false;
    int _tempoTappingCounter = 0;
    KTTimer* _tempoTappingTimers[2] = {};
    double _tempoTappingScrubIncrement = 0;
    double _tempoTappingScrubLimit = 0;
    // Current arrangement (the sound-file manager previews through its mixer)
public:
    // The arrangement the menu commands, panels and the sound-file manager act on; none at start.
    virtual QVArrangement* getCurrentArrangement();
    // Not retained (its document owns it); none makes no arrangement current,
    // as a batch analysis does meanwhile.
    virtual void setCurrentArrangement(QVArrangement* arrangement);
    // The current arrangement's mixer, none without one.
    virtual KTAudioMixer* getCurrentMixer();

private:
    // Current editor, documents and arrangement settings of the auxiliary windows
public:
    virtual QVArrangementDocument* getCurrentArrangementDocument();
    // The current melody view's current melody.
    virtual QVMelody* getCurrentMelody();
    // The first open arrangement document whose file is path.
    virtual QVArrangementDocument* getOpenArrangementDocumentForFilePath(KTFilePath* path);
    virtual void closeAllArrangementsExcept(KTDocument* document);
    // Each forwards to the current arrangement; nothing without one.
    virtual void setArrangementPlayRangeStartPos(double seconds);
    virtual void setArrangementPlayRangeEndPos(double seconds);
    virtual void setArrangementLoopMode(bool loop);
    virtual void setArrangementPitch(float factor);
    virtual void setArrangementFormant(float factor);
    // Sets the play tempo factor for bpm over the first section's tempo;
    // answers the factor (1 without an arrangement).
    virtual double setArrangementPlayTempo(double bpm);
    virtual void setArrangementCurrentPosAndScrollIfNeeded(double seconds, bool scroll);
    virtual void setArrangementCurrentPos(double seconds);
    // The free play parameters after portamento, pitch and formant; 0 without an arrangement.
    virtual float getTestParameter(int index);
    virtual void takeTestParameter(int index, float value);

private:
    // Read by the audio thread.
    std::atomic<QVArrangement*> _currentArrangement{nullptr};

public:
    // Scrubbing: the transport follows a target song time set from the main thread
    using KTAudioTimeSynchronisationMode = int32_t; // as the time manager numbers them: 1 scrubbing
    virtual void play(KTAudioTimeSynchronisationMode mode);
    virtual void setScrubTime(double seconds);
    double getScrubTime() const { return _scrubTime.load(std::memory_order_relaxed); }

private:
    std::atomic<double> _scrubTime{0};
    // Control-surface transport and state
public:
    // The current controller's melody view.
    virtual class QVHrmvView* getCurrentHrmvView();
    // 0 bars and beats, any other value SMPTE time.
    virtual int getTimeDisplayMode();
    // Fast forward and rewind while held: the transport plays fast and stops
    // again on release when it did not play before.
    virtual void performFastForward(bool on);
    virtual void performFastRewind(bool on);
    // Per-track input recording of the current arrangement's mixer (mode 3).
    virtual void setIsRecording(bool flag);
    virtual bool isRecording();
    // Only while the engine runs stand-alone (client mode 0).
    virtual bool isRecordingEnabled();
    // A jog-wheel turn of ticks at time (seconds) scaled by scale.
    virtual void handleJogWheel(int ticks, double time, double scale);

private:
    void performFastWinding(bool on, bool forward);
    bool _wasPlayingBeforeWinding = false;

    // Menu bar, menu items, MIDI-in modes and the help hooks the Help menu asks
public:
    KTMenuItem* getOpenRecentMenuItem() override { return _openRecentItem; }
    KTMenuItem* getUndoMenuItem() override { return _undoItem; }
    KTMenuItem* getRedoMenuItem() override { return _redoItem; }
    KTMenuItem* getUndoHistoryMenuItem() override { return _undoHistoryItem; }
    KTMenuItem* getDocumentWindowMenuItem() override { return _documentWindowItem; }
    virtual KTMenuItem* getScoreNotesMenuItem() { return _scoreNotesItem; }
    // The menu bar holds no such item: always none.
    virtual KTMenuItem* getLockArrangementSoundRangeMenuItem() { return nullptr; }
    virtual KTMenuItem* getCorrectDefinitionMenuItem() { return _correctDefinitionItem; }
    virtual KTMenuItem* getTonalScoreDisplayMenuItem() { return _tonalScoreDisplayItem; }
    KTMenuItem* getAutoscrollingMenuItem() const { return _autoscrollingItem; }
    KTMenuItem* getPitchCurveMenuItem() const { return _pitchCurveItem; }
    KTMenuItem* getSeparationsMenuItem() const { return _separationsItem; }
    KTMenuItem* getCompoundNotesMenuItem() const { return _compoundNotesItem; }
    KTMenuItem* getPlayAlgorithmMenuItem() const { return _playAlgorithmItem; }
    KTMenuItem* getAudioToMidiViewMenuItem() const { return _audioToMidiViewItem; }
    KTMenuItem* getAudioToMidiMidiMenuItem() const { return _audioToMidiMidiItem; }
    KTMenuItem* getVariableTempoEditingMenuItem() const { return _variableTempoEditingItem; }
    // Change Tempo's and Define Tempo's "from Midi Clock", then "from Tempo Tapping".
    KTMenuItem* getTempoRecordingMenuItem(int index) const { return index >= 0 && index < 3 ? _tempoRecordingItems[index] : nullptr; }
    KTMenuItem* getScrollToMenuItem() const { return _scrollToItem; }
    KTMenuItem* getZoomToMenuItem() const { return _zoomToItem; }
    KTMenuItem* getDeleteMarkerMenuItem() const { return _deleteMarkerItem; }
    KTMenuItem* getIgnoreHoursMenuItem() const { return _ignoreHoursItem; }
    KTMenuItem* getTutorialsMenuItem() const { return _tutorialsItem; }
    bool isSmpteIgnoringHours() const { return _smpteIgnoresHours; }

    // Help beside the program: "Tour", "Tutorials", "Slides" and
    // "Documentation" in the application folder (the one holding bin/).
    virtual KTFilePath* getInstallFolder();
    // The root's "<user language>.lproj", else the default language's, else
    // the root, each with "index.html"; none when that is no file.
    virtual KTFilePath* getHelpFilePathForRootFilePath(KTFilePath* root);
    virtual bool hasOnlineHelp();
    virtual KTFilePath* getOnlineHelpFilePath();
    virtual bool hasTutorials();
    // The tutorial folders with a help page, in listing order; made once.
    virtual KTList* getTutorialsRootFilePaths();
    virtual KTFilePath* getSlideShowDirectory();
    virtual bool hasSlideShow();
    // The PDF manuals of the "Documentation" folder in the user's language
    // (English otherwise), each an item sending "openDocumentation".
    virtual void addDocumentationsToMenu(KTMenu* menu);
    virtual void addDocumentationsToMenuFromFilePath(KTMenu* menu, KTFilePath* folder);
    // "User_Guide.1.5" reads "User Guide 1.5"; none for none.
    virtual KTString* getTitleForDocumentationMenu(KTString* name);

    // The tutorial folder whose name is title; none without one.
    virtual KTFilePath* getTutorialRootPathForTitle(KTString* title);
    // Brings the tutorial's open window to the front, else opens a new one.
    virtual void openTutorial(KTFilePath* root);
    // The help window at (0, 0), 300 wide and as high as the help height.
    virtual void openOnlineHelp();
    virtual void openOnlineHelpWithWindowFrame(_KTRect frame);
    // The slide-show viewer, made once and sized to the screen with the
    // images of the "Slides" folder; none without the folder.
    virtual QVPictureViewer* makePictureViewer();
    virtual bool slideShowHasChapters();
    // Goes to the chapter's first image (-1: stays), one image on when
    // advance, and runs the show modally; nothing without the folder.
    virtual void openSlideShow(int chapter, bool advance);
    virtual void openSlideShow() { openSlideShow(-1, false); }
    // Digits 1 to 9 open the slide show at their chapter, Tab one image on;
    // every other event goes on to the framework.
    bool handleEvent(KTEvent* event) override;
    // Opens the manual in the sending item's "posixPath".
    virtual void openDocumentation(KTAction* action);

    // Menu items in step with the current editor (with updateAutoscrollingMenuItem above)
    virtual void updateControllerViewMenu();
    // The three marker submenus refilled from the current arrangement's markers.
    virtual void reloadTimeMarkerMenu();

    // What a bug report says of the application and its preferences; never fails.
    KTString* getBugReportApplicationDescription() override;
    KTString* getBugReportPreferencesDescription() override;
    // Swap out to the default swap file when memory gets low.
    void setUsesRealtimeVM(bool flag) { _usesRealtimeVM = flag; }
    bool usesRealtimeVM() const { return _usesRealtimeVM; }

private:
    KTMenu* addSubmenu(KTMenu* menu, KTString* title);
    void buildEditMenu(KTMenu* menu);
    void buildViewMenu(KTMenu* menu);
    void buildMidiMenu(KTMenu* menu);
    void buildHelpMenu(KTMenu* menu);

    KTMenuItem* _openRecentItem = nullptr;
    KTMenuItem* _undoItem = nullptr;
    KTMenuItem* _redoItem = nullptr;
    KTMenuItem* _undoHistoryItem = nullptr;
    KTMenuItem* _documentWindowItem = nullptr;
    KTMenuItem* _scoreNotesItem = nullptr;
    KTMenuItem* _tonalScoreDisplayItem = nullptr;
    KTMenuItem* _correctDefinitionItem = nullptr;
    KTMenuItem* _autoscrollingItem = nullptr;
    KTMenuItem* _pitchCurveItem = nullptr;
    KTMenuItem* _separationsItem = nullptr;
    KTMenuItem* _compoundNotesItem = nullptr;
    KTMenuItem* _playAlgorithmItem = nullptr;
    KTMenuItem* _audioToMidiViewItem = nullptr;
    KTMenuItem* _audioToMidiMidiItem = nullptr;
    KTMenuItem* _variableTempoEditingItem = nullptr;
    KTMenuItem* _tempoRecordingItems[3] = {};
    KTMenuItem* _scrollToItem = nullptr;
    KTMenuItem* _zoomToItem = nullptr;
    KTMenuItem* _deleteMarkerItem = nullptr;
    KTMenuItem* _ignoreHoursItem = nullptr;
    KTMenuItem* _tutorialsItem = nullptr;
    bool _smpteIgnoresHours = false;
    // A list, and a QVPictureViewer: held as objects so that the header needs neither class.
    KTRef<KTObject> _tutorialsRootFilePaths;
    bool _tutorialsListed = false;
    KTRef<KTObject> _pictureViewer;
    bool _usesRealtimeVM = false;

    // Notifications, failure panels, scripted batches and transformation filters
public:
    // The family's reactions to what it observes, first match in a table of
    // names; false when the name is none of them (the caller goes on).
    bool handleFamilyNotification(KTNotification* notification);
    virtual void showAuxiliaryWindowsAfterLaunch();
    // A host's time map, MIDI tempo taps and fresh recordings into the
    // current arrangement after playback stopped.
    virtual void takeTempoAndRecordingsAfterStop();
    virtual void storeAuxiliaryWindowVisibility();
    // "Audio Device" with "OK" and "Preferences"; underruns reported while
    // the alert is up are dropped (they repeat for as long as it is up).
    virtual void alertBufferUnderrun();
    // The transport and the device stop; then "Save As & Quit" or a driver
    // reload (Escape and the close box reload).
    virtual void handleAudioProcessingException(KTNotification* notification);
    // What "Save As & Quit" (and the run-loop panel's "Save & Quit") saves
    // before the program ends: the current
    // arrangement document under a new name. False when the program must not
    // end (the work the user would lose was not saved).
    virtual bool saveAsBeforeQuitting();
    // Off unless a product has a file browser window.
    void setUsesFileBrowser(bool flag) { _usesFileBrowser = flag; }
    bool usesFileBrowser() const { return _usesFileBrowser; }
    bool mixerShouldBeVisible() const { return _mixerShouldBeVisible; }

    // An exception that escaped the event loop: "Ignore", "Save & Quit" (quits
    // only once the save succeeded) or "Quit".
    void handleRunLoopException(KTException* exception) override;
    // Offers to save, stores the error and the last actions under
    // "KTAssertionDescription" and ends the process without further events.
    void handleFatalError(KTString* message) override;
    // Kinds 0 and 1 drop the current melody view's cached geometry; kind 0
    // may also swap out.
    void memoryIsGettingLow(int kind) override;
    // Invalid wave segments and melodies validated, the current view's
    // invalid rectangles collected, then the framework's work.
    void didDispatchEvents() override;
    // Answer 2 ("Discard") without a panel while changed documents are not checked.
    int runShouldCloseDocumentPanel(KTDocument* document) override;
    int runShouldTerminateApplicationPanel() override;
    // Tells the bug-report window, stores the preferences and exits.
    virtual void doExit();
    bool shouldCheckChangedDocuments() const { return _shouldCheckChangedDocuments; }
    void setShouldCheckChangedDocuments(bool flag) { _shouldCheckChangedDocuments = flag; }
    // How a fatal error ends the process once the preferences are written;
    // tests hook it (none restores the immediate end).
    static void setFatalExitFunction(void (*function)());
    static bool isSavingAfterRunLoopException();
    static bool isSavingAfterFatalError();

    // Script actions. Every parameter is checked; a bad one raises
    // "ScriptingException" with the message naming the key.
    virtual void takeConfigurationParameters(KTAction* action);
    virtual void checkIfAllSoundfilePathsAreValid(KTAction* action);
    virtual void checkIfAllSoundfilesAreReadyToProcess(KTAction* action);
    virtual void startBatchDefinitionEditing(KTAction* action);
    virtual void setBatchDefinitionEditingFilePaths(KTList* posixPaths);
    virtual void openNextDefineEditor();
    // Called by each closing definition editor; nothing outside a batch.
    virtual void defineEditorDidClose(KTViewController* controller);
    virtual void handleDetectSoundfileAction(KTAction* action);
    virtual void handleProcessSoundfileAction(KTAction* action);
    virtual void handleNewArrangementForProcessingAction(KTAction* action);
    virtual void handleAddSoundfileForProcessingAction(KTAction* action);
    virtual void handleRunArrangementForUserEditingAction(KTAction* action);
    // Called by each closing arrangement window; nothing outside batch mode.
    virtual void arrangementWindowDidClose(KTViewController* controller);
    // Opens the sound file's analysis in a definition editor; false when none opened.
    virtual bool openMelodyDefineEditorForSoundFilePath(KTFilePath* path);
    // The request's duration factor, pitch and formant offsets into the
    // arrangement where they differ from none; true when one did.
    virtual bool applyProcessingChanges(QVArrangement* arrangement, QVProcessSoundfileParams* request);
    // A new arrangement document holding the sound file's analysed melody.
    virtual QVArrangementDocument* openSoundFileAsArrangementDocument(KTFilePath* path);
    // Invalid (the path texts), undetected and unchecked files of the paths.
    virtual void checkSoundfilesState(KTObject* detectionSet, KTList* posixPaths, KTList* invalid, KTList* undetected,
        KTList* unchecked);
    // The "sourceSoundfile" of every action of the running queue.
    KTList* getSoundFilePosixPathsFromActionQueue();
    KTList* getBatchDefinitionEditingFilePaths() const;
    int getBatchDefinitionEditingIndex() const { return _batchDefinitionIndex; }
    bool isProcessingSoundfilesInBatchMode() const { return _isProcessingSoundfilesInBatchMode; }

    // Transformation filters of the current melody's wave segment.
    virtual void generateTransformationFilterFromParallelRecording();
    virtual void generateTransformationFilterFromOtherNote();
    virtual void generateTransformationFilterFromOtherNoteUsingPhases();
    virtual void openTransformationFilter();
    virtual void openTransformationFilterForAllTracks();
    virtual void saveTransformationFilter();
    // HFS type "HVTF", written and never read back.
    static KTFileType* getTransformationFilterFileType();
    // Opens the file with the desktop's application for it (the manual, the
    // documentation menu's files).
    virtual void openFileWithDesktop(KTFilePath* file);

private:
    void generateTransformationFilter(int kind);
    // The source opened, its changes read and its algorithm given; raises
    // (with the document gone) when it cannot be.
    QVArrangementDocument* prepareProcessingDocument(KTFilePath* source, KTDictionary* info, QVProcessSoundfileParams* request,
        QVPlayAlgorithmParams* algorithm);
    void renderForScript(KTFilePath* source, KTFilePath* destination, KTDictionary* info, QVProcessSoundfileParams* request,
        QVPlayAlgorithmParams* algorithm);
    bool _usesFileBrowser = false;
    bool _mixerShouldBeVisible = false;
    bool _isShowingUnderrunAlert = false;
    bool _shouldCheckChangedDocuments = true;
    bool _isProcessingSoundfilesInBatchMode = false;
    // A KTList, held as an object so that the header needs no list class.
    KTRef<KTObject> _batchDefinitionPaths;
    int _batchDefinitionIndex = -1;
    // The start-up document's note-editor request
public:
    // Set when the empty start-up document is opened for a Bridge client
    // device that asks for it in a note editor; the document reads and
    // clears it when it makes its windows.
    void setOpensStartupDocumentInEditor(bool flag) { _opensStartupDocumentInEditor = flag; }
    bool opensStartupDocumentInEditor() const { return _opensStartupDocumentInEditor; }

private:
    bool _opensStartupDocumentInEditor = false;
    // Melody-definition editors and saving analyses
public:
    // Asks for an analysis file and opens the definition editor of its sound file.
    virtual void openQVD();
    // Opens (or brings to the front) the definition editor of the sound file's
    // analysis; melody, when given, is the edited melody's counterpart in
    // another editor. False when it cannot be edited here.
    virtual bool openMelodyDefineEditor(KTFilePath* path, QVMelody* melody);
    // The first open controller in simple definition mode whose current melody uses the wave.
    QVHrmvViewController* getAnyEditorInSimpleMelodyDefinitionModeWithSourceWave(QVSourceWave* wave);
    // The first window controller of the definition document of the wave.
    KTViewController* getMelodyDefineEditorForSourceWave(QVSourceWave* wave);
    // Writes the wave's analysis file; false (after an alert when writing failed) when not written.
    virtual bool saveSourceWave(QVSourceWave* wave);
    // Commands passed on to the current melody view
public:
    // The names the application hands to the current melody view's
    // inspector actions, in dispatch order (a new autoreleased list).
    static KTList* getForwardedActionNames();
    // The definition editor of a note's recording (QVHarmovaApplicationNoteDefinitions.cpp)
public:
    // Opens the definition editor of the sound file the note's source wave
    // plays, with the note's melody; false when none opened.
    virtual bool openMelodyDefineEditorForSourceWaveContainingNote(QVMelodyNote* note);
    // The tempo of fresh recordings (QVHarmovaApplicationNotifications.cpp)
public:
    // Whether the tracks just recorded into the arrangement set its tempo:
    // the preference
    // "NewArrangementFirstRecordingDeterminesTempo", but only for the first
    // recording of one track into an arrangement without notes, without the
    // click, outside client modes and without an external clock to follow
    // or to drive.
    bool freshRecordingDeterminesTempo(QVArrangement* arrangement, int recordedTracks);
};

// Fills menu with one item per time marker (titled with the marker's title,
// tagged with its index) that sends actionName.
void QVHarmovaApplicationReloadTimeMarkerMenu(KTMenu* menu, KTString* actionName, KTList* markers);

// The classes registerClasses primes, in its order.
struct KTPrimedClass;
const KTPrimedClass* QVGetFamilyPrimedClasses(int* count);

KTObject* _KTNew_QVHarmovaApplication();
