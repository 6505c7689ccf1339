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

    // Control-surface transport and state
public:
    // The arrangement of the current editor; none until a document window makes one current.
    virtual class QVArrangement* getCurrentArrangement();
    // The current melody view; none until an editor window makes one current.
    virtual class QVHrmvView* getCurrentHrmvView();
    // 0 bars and beats, any other value SMPTE time.
    virtual int getTimeDisplayMode();
    // Starts playing in a synchronisation mode (1 scrubbing).
    virtual void play(int32_t synchronisationMode);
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
};

KTObject* _KTNew_QVHarmovaApplication();
