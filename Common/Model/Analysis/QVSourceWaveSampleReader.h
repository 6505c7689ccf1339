// Samples of a source wave's sound file read a ring length at a time.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"

class KTSoundFile;
class QVSourceWave;

// A source wave's sound file read as one channel through ring buffers:
// whenever a read leaves the buffered range, the rings are filled with a ring
// length from there on; 0 outside the file. Either channel 0 through the
// wave's own left ring, or the mix the detection measures (the mean of
// channels 0 and 1 on a stereo file, channel 0 otherwise) through rings of
// the reader's own, which no other reader shares.
// Used on one thread at a time; a reader through the wave's ring shares it
// with the wave's other readers of that thread.
class QVSourceWaveSampleReader {
public:
    enum Kind {
        firstChannelThroughWaveRing,
        detectionMixThroughOwnRings,
    };
    QVSourceWaveSampleReader(QVSourceWave* wave, Kind kind);
    ~QVSourceWaveSampleReader();
    QVSourceWaveSampleReader(const QVSourceWaveSampleReader&) = delete;
    QVSourceWaveSampleReader& operator=(const QVSourceWaveSampleReader&) = delete;

    bool canRead() const { return _left != nullptr && _count > 0; }
    float operator()(long i);

private:
    KTSoundFile* _file = nullptr;
    long _count = 0;
    KTAudioRingBuffer* _left = nullptr;
    KTAudioRingBuffer* _right = nullptr;
    bool _ownsRings = false;
    long _from = 0, _end = 0;
};
