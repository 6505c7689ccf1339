// QVHarmovaApplication: the product family's application class (the
// instrument's application derives from it). This class holds what the
// resynthesis engine asks of it so far: the temporary playback switches that
// the user holds (hear the original, hear the detected pitch, scrub time),
// and it answers the engine's questions as its host, from these switches,
// the export panel and the family's preferences. It becomes the engine's
// host when made and stops being it when it goes.
//
//     QVHarmovaApplication* application = KTNewObject<QVHarmovaApplication>();
//     application->setTemporaryPlayOriginal(true);   // while the key is held
//
// Threads: main thread, like every application; the switches are atomics
// that the audio thread reads through the host queries.
#pragma once

#include "Common/Model/Resynthesis/QVResynthesisHost.h"
#include "KTUserInterface/Application/KTApplication.h"

#include <atomic>

class KTDocument;
class KTFilePath;
class KTList;
class QVArrangement;
class QVArrangementDocument;
class QVHrmvViewController;
class QVMelody;

class QVHarmovaApplication : public KTApplication, public QVResynthesisHost {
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

    // Current editor, documents and arrangement settings of the auxiliary windows
public:
    // The controller is not retained: a closing controller clears itself.
    // Its document's arrangement becomes the current arrangement; a change
    // of the arrangement is announced ("QVCurrentArrangmentChangedNotification").
    virtual void setCurrentHrmvViewController(QVHrmvViewController* controller);
    virtual QVHrmvViewController* getCurrentHrmvViewController();
    virtual QVArrangement* getCurrentArrangement();
    virtual QVArrangementDocument* getCurrentArrangementDocument();
    // The current melody view's current melody.
    virtual QVMelody* getCurrentMelody();
    // The first open arrangement document whose file is path.
    virtual QVArrangementDocument* getOpenArrangementDocumentForFilePath(KTFilePath* path);
    virtual void closeAllArrangementsExcept(KTDocument* document);
    // The only actions a help page may run, the help's own set first; built
    // once for the process.
    virtual KTList* getOnlineHelpExecutableActionNames();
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
    QVHrmvViewController* _currentHrmvViewController = nullptr;
    // Cached from the controller's document at every change; not retained.
    QVArrangement* _currentArrangement = nullptr;
};

KTObject* _KTNew_QVHarmovaApplication();
