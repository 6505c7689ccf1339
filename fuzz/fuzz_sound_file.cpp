// Sound files from arbitrary bytes: opening either succeeds with a plausible
// header or is refused with one of the reader's exceptions; an opened file's
// samples read within its data, directly and through the read cache.
#include "FuzzSupport.h"

#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Collections/KTDictionary.h"

#include <algorithm>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_sound_file)(const uint8_t* data, size_t size)
{
    static bool registered = (fuzzStartUp(), KTRegisterAudioClasses(), true);
    (void)registered;
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(path);
    if (!file)
        return 0;
    const int channels = file->getChannelCount();
    if (channels < 1 || channels > 256 || file->getSampleCount() < 0 || int64_t(size) < file->getDataOffset())
        __builtin_trap();
    if (int64_t(file->getSampleCount()) * file->getBytesPerFrame() > int64_t(size))
        __builtin_trap();
    file->getUserInfo()->getCount();
    file->getFormatDescription();

    const int frames = int(std::min<int64_t>(file->getSampleCount() + 4, 2048));
    std::vector<float> samples(size_t(frames), 0.0f);
    for (int c = 0; c < channels; c++)
        file->getSamplesOfChannelForRange(samples.data(), c, -2, frames);

    KTAudioRingBuffer* ring = KTCreateAudioRingBuffer(1024);
    KTSoundFileClient* client = file->createSoundFileClient();
    client->loadSamplesForRange(0, frames, 0.01, 0.01);
    client->fillRingBufferOfChannelForRange(ring, channels - 1, 0, std::min(frames, 1024), 0, 0);
    file->deleteSoundFileClient(client);
    KTDisposeAudioRingBuffer(ring);
    file->close();
    return 0;
}
