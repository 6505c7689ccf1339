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

public:
    // Scrubbing: the transport follows a target song time set from the main thread
    using KTAudioTimeSynchronisationMode = int32_t; // as the time manager numbers them: 1 scrubbing
    virtual void play(KTAudioTimeSynchronisationMode mode);
    virtual void setScrubTime(double seconds);
    double getScrubTime() const { return _scrubTime.load(std::memory_order_relaxed); }

private:
    std::atomic<double> _scrubTime{0};
};

KTObject* _KTNew_QVHarmovaApplication();
