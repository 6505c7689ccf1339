// QVResynthesisHost: what the resynthesis processor asks, once per buffer, of
// the layers above the model: whether an export renders now (the export
// panel), two cached preference flags (the family's preferences) and the
// temporary playback switches the user holds (the family application). The
// family application registers itself as the host; without a host every
// answer is false.
//
//     QVResynthesisHost::setHost(application);             // main thread, start-up
//     if (QVResynthesisHost::shouldPlayOriginal()) ...     // audio thread
//
// Threads: setHost on the main thread while no audio runs (or before the
// host goes away); the queries from any thread, the audio thread included:
// implementations answer from flags without locking or allocating.
#pragma once

class QVResynthesisHost {
public:
    virtual ~QVResynthesisHost() = default;

    virtual bool isExporting() const noexcept = 0;
    virtual bool alwaysUseBestQuality() const noexcept = 0;
    virtual bool processStereoChannelsSeparately() const noexcept = 0;
    virtual bool shouldTemporaryPlayOriginal() const noexcept = 0;
    virtual bool shouldTemporaryPlayDetectedPitch() const noexcept = 0;
    virtual bool isInTemporaryScrubTimeMode() const noexcept = 0;

    // Not retained; nil removes the host.
    static void setHost(QVResynthesisHost* host) noexcept;
    static QVResynthesisHost* getHost() noexcept;
};
