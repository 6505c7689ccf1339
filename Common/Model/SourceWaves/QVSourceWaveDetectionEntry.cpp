// QVSourceWave: the entry into detection. Opening the sound file and sizing
// the wave are here; a wave whose signal has not been analysed stays
// undetected (no tables, no notes) and is pooled as such.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cmath>

QVSourceWave* QVSourceWave::initFromSoundFilePath(KTString* identifier, KTFilePath* path, QVDetectSoundfileParameters* parameters)
{
    resetToInitialState();
    if (!_soundFile) {
        KTSoundFile* soundFile = getSoundFileFromPath(path);
        if (!soundFile) {
            KTLog("Sound File reading failed!");
            return nullptr;
        }
        setSoundFile(soundFile);
    }
    _sampleRate = _soundFile->getSampleRate();
    _sampleCount = int32_t(std::min<int64_t>(_soundFile->getSampleCount(), INT32_MAX));
    _duration = _soundFile->getDuration();
    _parameterValuesPerSecond = kParameterValuesPerSecond;
    _parameterDataSize = int32_t(_duration * kParameterValuesPerSecond);
    setSoundFilePath(path);
    setSoundFileArchiveIdentifier(identifier);
    if (parameters)
        _detectSoundfileParameters->takeValuesFrom(parameters);
    _version = kClassVersion;
    QVSourceWavePool* pool = QVSourceWavePool::si();
    pool->addSourceWave(this);
    pool->registerPathForSourceWave(path, this);
    return this;
}

void QVSourceWave::checkAmplitudeValuesOver1()
{
    _amplitudeOver1Checked = true;
    if (!_soundFile)
        return;
    KTAudioRingBuffer* ring = getLeftAudioRingBuffer();
    const int block = ring->size / 2;
    for (int64_t first = 0; first < _sampleCount && !_hasAmplitudeValuesOver1; first += block) {
        const int count = int(std::min<int64_t>(block, _sampleCount - first));
        _soundFile->fillRingBufferOfChannelForRange(ring, 0, first, count);
        for (int i = 0; i < count; ++i) {
            const float v = ring->samples[(first + i) & ring->mask];
            if (v > 1.0f || v < -1.0f) {
                _hasAmplitudeValuesOver1 = true;
                break;
            }
        }
    }
    const int segments = _waveSegments->getCount();
    for (int i = 0; i < segments; ++i) {
        KTObject* segment = _waveSegments->getObjectAtIndex(i);
        if (segment->respondsToSelector("sourceWaveAmplitudesOver1WereChecked"))
            KTMethodInvocation::createWithParameters(segment, "sourceWaveAmplitudesOver1WereChecked", "v")->invoke();
    }
}
