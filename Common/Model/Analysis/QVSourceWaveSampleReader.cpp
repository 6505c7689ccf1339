/*
 * Serves single samples by index from a window held in ring buffers, refilled from the sound file
 * when an index falls outside it. The constructor either borrows the wave's left ring or creates
 * its own, and the destructor disposes only of its own. A refill reads forward from the missed
 * index, so ascending access suits it best.
 */
#include "Common/Model/Analysis/QVSourceWaveSampleReader.h"

#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"

#include <algorithm>

QVSourceWaveSampleReader::QVSourceWaveSampleReader(QVSourceWave* wave, Kind kind)
    : _file(wave ? wave->getSoundFile() : nullptr)
{
    if (!_file || _file->getChannelCount() <= 0)
        return;
    _count = long(_file->getSampleCount());
    if (kind == firstChannelThroughWaveRing) {
        _left = wave->getLeftAudioRingBuffer();
        return;
    }
    if (_count <= 0)
        return;
    _ownsRings = true;
    _left = KTCreateAudioRingBuffer(QVSourceWave::kRingBufferFrames);
    if (_file->getChannelCount() == 2)
        _right = KTCreateAudioRingBuffer(QVSourceWave::kRingBufferFrames);
}

QVSourceWaveSampleReader::~QVSourceWaveSampleReader()
{
    if (!_ownsRings)
        return;
    if (_left)
        KTDisposeAudioRingBuffer(_left);
    if (_right)
        KTDisposeAudioRingBuffer(_right);
}

float QVSourceWaveSampleReader::operator()(long i)
{
    if (i < 0 || i >= _count)
        return 0.0f;
    if (i < _from || i >= _end) {
        // Limited to the ring's size, so the samples of one window do not overwrite each other.
        const long n = std::min(long(_left->size), _count - i);
        _file->fillRingBufferOfChannelForRange(_left, 0, i, int(n));
        if (_right)
            _file->fillRingBufferOfChannelForRange(_right, 1, i, int(n));
        _from = i;
        _end = i + n;
    }
    const float left = _left->samples[i & _left->mask];
    // Two channels are averaged: 0.5 and 0.1 give 0.3.
    return _right ? (left + _right->samples[i & _right->mask]) * 0.5f : left;
}
