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

class KTAudioMixer;
class KTAudioTimeStamp;
class KTDocument;
class KTFilePath;
class KTFileType;
class KTList;
class KTMidiQueue;
class KTNumber;
class QVArrangement;
class QVArrangementDocument;
class QVHrmvViewController;
class QVMelody;

// The delegate part is a virtual base: a product's application constructs it once.
class QVHarmovaApplication : public KTApplication, public QVResynthesisHost, public virtual KTAudioTimeManagerDelegate {
    KT_DECLARE_CLASS(QVHarmovaApplication)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Temporary playback switches

    bool shouldTemporaryPlayOriginal() const noexcept override { return _playOriginal.load(std::memory_order_relaxed); }
    void setTemporaryPlayOriginal(bool flag) noexcept { _playOriginal.store(flag, std::memory_order_relaxed); }
    bool shouldTemporaryPlayDetectedPitch() const noexcept override { return _playDetectedPitch.load(std::memory_order_relaxed); }
    void setTemporaryPlayDetectedPitch(bool flag) noexcept { _playDetectedPitch.store(flag, std::memory_order_relaxed); }
    bool isInTemporaryScrubTimeMode() const noexcept override { return _scrubTimeMode.load(std::memory_order_relaxed); }
    void setTemporaryScrubTimeMode(bool flag) noexcept { _scrubTimeMode.store(flag, std::memory_order_relaxed); }

    //==============================================================================
    // The engine's other questions, answered by the export panel and the
    // family's preferences

    bool isExporting() const noexcept override;
    bool alwaysUseBestQuality() const noexcept override;
    bool processStereoChannelsSeparately() const noexcept override;

    //==============================================================================
    // Transport, through the time manager (main thread)

    // Starts playing from the current position.
    virtual void play();
    // Stops the transport when it plays.
    virtual void stop();
    // Plays the temporary play range set last.
    virtual void doPlay();
    virtual void setTemporaryPlayRange(double start, double end);
    double getTemporaryPlayRangeStart() const { return _temporaryPlayRangeStart; }
    double getTemporaryPlayRangeEnd() const { return _temporaryPlayRangeEnd; }
    // Prepares the play tables of what changed before playing.
    virtual void validateWaveSegmentsAndMelodies();
    virtual bool isPlaying();
    // The song time shown while playing (seconds); 0 without a transport.
    virtual double getCurrentDisplaySongTime();
    // The SMPTE frame type the time displays use.
    virtual int getSmpteType();
    // Checks the follow menu item; there is no such item yet.
    virtual void updateAutoscrollingMenuItem();

private:
    double _temporaryPlayRangeStart = 0;
    double _temporaryPlayRangeEnd = 0;
    std::atomic<bool> _playOriginal{false};
    std::atomic<bool> _playDetectedPitch{false};
    std::atomic<bool> _scrubTimeMode{false};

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
    double _tempoFactor = 1.0;
    KTList* _tutorialWindows = nullptr;
    QVHrmvViewController* _currentHrmvViewController = nullptr;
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
    QVArrangement* _currentArrangement = nullptr;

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

    // Play offsets of the current arrangement
public:
    // Each sets the factor back to 1 and ends its editing; nothing without an arrangement.
    virtual void resetArrangementPitch();
    virtual void resetArrangementPlayTempo();
    // Writes the play offsets into the notes and the time map (between the
    // locators when asked), with the transport stopped meanwhile.
    virtual void applyGlobalOffsetsToArrangement(bool onlyPlayRange);

    // Transport bar
public:
    bool isPunchingIn() const { return _isPunchingIn; }
    bool isPunchingOut() const { return _isPunchingOut; }
    // Input recording meters the first track alone.
    void setRecordingActivatesTheFirstTrack(bool flag) { _recordingActivatesTheFirstTrack = flag; }
    bool recordingActivatesTheFirstTrack() const { return _recordingActivatesTheFirstTrack; }

private:
    bool _isPunchingIn = false;
    bool _isPunchingOut = false;
    bool _recordingActivatesTheFirstTrack = false;
};

KTObject* _KTNew_QVHarmovaApplication();
