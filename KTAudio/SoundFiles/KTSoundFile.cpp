// KTSoundFile: the format tables, the class-wide settings, opening and
// queries, the reading of samples and the read cache with its clients. The
// header parsers are in KTSoundFileReading.cpp, the writers in
// KTSoundFileWriting.cpp.
#include "KTAudio/SoundFiles/KTSoundFile.h"

#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>

KT_IMPLEMENT_CLASS(KTSoundFile, KTObject)

namespace {

struct FormatRow {
    KTSoundFileFormat format;
    const char* title;
    const char* identifier;
    std::initializer_list<const char*> extensions;
    std::initializer_list<const char*> hfsTypes;
    std::initializer_list<int> sampleFormats;
    std::initializer_list<int> sampleRates;
};

const FormatRow kFormats[] = {
    {KTSoundFileFormatSND, "SND (NeXT/Sun)", "com.zephra.sound.snd", {"snd", "au"}, {"ULAW"}, {67, 64, 65, 66},
        {22050, 44100}},
    {KTSoundFileFormatWAVE, "WAVE", "com.zephra.sound.wave", {"wave", "wav"}, {"WAVE"}, {67, 64, 65, 66, 68},
        {22050, 44100, 48000, 88200, 96000, 192000}},
    {KTSoundFileFormatAIFF, "AIFF", "com.zephra.sound.aiff", {"aifc", "aiff", "aif"}, {"AIFC", "AIFF"},
        {67, 64, 65, 66, 68}, {22050, 44100, 48000, 88200, 96000, 192000}},
    {KTSoundFileFormatSD2, "Sound Designer II", "com.zephra.sound.sd2", {"sd2"}, {"Sd2f"}, {67, 64, 65},
        {22050, 44100, 48000, 88200, 96000, 192000}},
};

const FormatRow* rowForFormat(KTSoundFileFormat format)
{
    for (const FormatRow& row : kFormats)
        if (row.format == format)
            return &row;
    return nullptr;
}

KTList* numberList(std::initializer_list<int> values)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (int value : values)
        list->addObject(KTNumber::createWithIntValue(value));
    return list;
}

double gPreCacheDuration = 2.0;
double gPostCacheDuration = 2.0;
std::atomic<bool> gSynchronousAccess{false};

std::map<std::string, bool>& soundFileAnswers()
{
    static std::map<std::string, bool> answers;
    return answers;
}

} // namespace

KTSoundFile::~KTSoundFile()
{
    delete[] _ring;
    delete[] _ringBlockLengths;
}

void KTSoundFile::releaseObjects()
{
    if (_isOpen && _isWriting) {
        // A file released unfinished is still finished, so that what was
        // written is kept; a failure can only be logged here.
        if (KTException* exception = KTCatchException([&] { close(); }))
            KTLog("KTSoundFile: %s", exception->getReason() ? exception->getReason()->getCString() : "cannot finish file");
    }
    closeFiles();
    KTReleaseAndClear(_cache);
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_filePath);
    KTReleaseAndClear(_channelPaths);
    KTObject::releaseObjects();
}

//==============================================================================
// Formats

KTString* KTSoundFile::getTitleForFormat(KTSoundFileFormat format)
{
    const FormatRow* row = rowForFormat(format);
    return KTString::createWithCString(row ? row->title : "Unknown file format");
}

KTSoundFileFormat KTSoundFile::getFormatForTitle(KTString* title)
{
    if (!title)
        return 0;
    for (const FormatRow& row : kFormats)
        if (title->isEqualTo(KTString::createWithCString(row.title)))
            return row.format;
    return 0;
}

KTList* KTSoundFile::getWritableFileFormats()
{
    return numberList({1, 2, 3, 4});
}

KTList* KTSoundFile::getSampleFormatsForFileFormat(KTSoundFileFormat format)
{
    const FormatRow* row = rowForFormat(format);
    return row ? numberList(row->sampleFormats) : nullptr;
}

KTList* KTSoundFile::getSampleRatesForFileFormat(KTSoundFileFormat format)
{
    const FormatRow* row = rowForFormat(format);
    return row ? numberList(row->sampleRates) : nullptr;
}

KTFileType* KTSoundFile::getFileTypeForFormat(KTSoundFileFormat format)
{
    const FormatRow* row = rowForFormat(format);
    if (!row)
        return nullptr;
    KTString* identifier = KTString::createWithCString(row->identifier);
    if (KTFileType* registered = KTFileType::getFileTypeForIdentifier(identifier))
        return registered;
    KTRef<KTFileType> type = KTRef<KTFileType>::adopt(KTNewObject<KTFileType>());
    type->setIdentifier(identifier);
    type->setTitle(KTString::createWithCString(row->title));
    for (const char* extension : row->extensions)
        type->addExtension(KTString::createWithCString(extension));
    for (const char* hfsType : row->hfsTypes)
        type->addHFSType(KTString::createWithCString(hfsType));
    KTFileType::registerFileType(type.get());
    return KTFileType::getFileTypeForIdentifier(identifier);
}

KTList* KTSoundFile::getReadableFileTypes()
{
    KTList* types = KTList::createWithObjects(nullptr);
    for (KTSoundFileFormat format : {KTSoundFileFormatWAVE, KTSoundFileFormatAIFF, KTSoundFileFormatSD2, KTSoundFileFormatSND})
        types->addObject(getFileTypeForFormat(format));
    return types;
}

KTFileType* KTSoundFile::getWaveFileType()
{
    return getFileTypeForFormat(KTSoundFileFormatWAVE);
}

//==============================================================================
// Class-wide settings

void KTSoundFile::setDefaultPreCacheDuration(double seconds)
{
    gPreCacheDuration = std::max(0.0, seconds);
}

void KTSoundFile::setDefaultPostCacheDuration(double seconds)
{
    gPostCacheDuration = std::max(0.0, seconds);
}

double KTSoundFile::getPreCacheDuration()
{
    return gPreCacheDuration;
}

double KTSoundFile::getPostCacheDuration()
{
    return gPostCacheDuration;
}

void KTSoundFile::setSynchronousAccessEnabled(bool on)
{
    gSynchronousAccess.store(on);
}

bool KTSoundFile::isSynchronousAccessEnabled()
{
    return gSynchronousAccess.load(std::memory_order_relaxed);
}

//==============================================================================
// Opening

KTSoundFile* KTSoundFile::createWithContentsOfFile(KTFilePath* path)
{
    if (!path)
        return nullptr;
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    if (KTCatchException([&] { file->initWithContentsOfFile(path); }))
        return nullptr;
    file->autorelease();
    return file.detach();
}

KTSoundFile* KTSoundFile::createForWritingAtPathWithFormat(KTFilePath* path, KTSoundFileFormat fileFormat,
    KTAudioChannelFormat channelFormat, double sampleRate, KTAudioSampleFormat sampleFormat)
{
    if (!path)
        return nullptr;
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    if (KTException* exception = KTCatchException([&] {
            file->initForWritingAtPathWithFormat(path, fileFormat, channelFormat, sampleRate, sampleFormat,
                KTSoundFileLayoutInterleaved, nullptr);
        })) {
        KTLog("KTSoundFile: %s", exception->getReason() ? exception->getReason()->getCString() : "cannot create file");
        return nullptr;
    }
    file->autorelease();
    return file.detach();
}

bool KTSoundFile::fileIsSoundfile(KTFilePath* path)
{
    if (!path || !path->getPosixPath() || path->isDirectory())
        return false;
    const std::string key = KTSystemTextForString(path->getPosixPath());
    auto& answers = soundFileAnswers();
    if (auto found = answers.find(key); found != answers.end())
        return found->second;
    bool readable = false;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (preferences && preferences->getBoolValueForKey(KTSTR("KTSoundFileReadsAllFileTypes")))
        readable = true;
    else {
        // The sound-file types register on first use, before the path's type is looked up.
        KTList* readableTypes = getReadableFileTypes();
        KTFileType* type = KTFileType::getFileTypeForFilePath(path);
        readable = type && readableTypes->containsObject(type);
    }
    const bool answer = readable && createWithContentsOfFile(path) != nullptr;
    answers[key] = answer;
    return answer;
}

//==============================================================================
// Queries

KTFilePath* KTSoundFile::getFilePathOfChannel(int channel)
{
    if (_layout == KTSoundFileLayoutSplit && _channelPaths && channel >= 0 && channel < _channelPaths->getCount())
        return static_cast<KTFilePath*>(_channelPaths->getObjectAtIndex(channel));
    return _layout == KTSoundFileLayoutSplit ? nullptr : _filePath;
}

double KTSoundFile::getDuration() const
{
    return _sampleRate > 0.0 ? double(_sampleCount) / _sampleRate : 0.0;
}

KTString* KTSoundFile::getFormatDescription()
{
    KTString* channels = KTTitleOfAudioChannelFormat(_channelFormat);
    KTString* samples = KTTitleOfSampleFormat(_sampleFormat);
    return KTString::createWithFormat("%@, %@, %@, %.0f Hz", getTitleForFormat(_fileFormat),
        samples ? samples : KTSTR("?"), channels ? channels : KTSTR("?"), _sampleRate);
}

KTDictionary* KTSoundFile::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}

int KTSoundFile::getBytesPerFrame() const
{
    return KTAudioBytesPerSampleForFormat(_sampleFormat) * (_layout == KTSoundFileLayoutSplit ? 1 : _channelCount);
}

//==============================================================================
// Reading

void KTSoundFile::readFrames(void* bytes, int64_t firstFrame, int frames)
{
    // Frames outside the data read as silence of the stored format: zero bytes
    // are silence for every format except WAVE's offset-binary 8 bit.
    const int frameBytes = getBytesPerFrame();
    unsigned char* out = static_cast<unsigned char*>(bytes);
    const unsigned char silence = _sampleFormat == KTAudioSampleFormatUInt8 ? 0x80 : 0;
    std::fill(out, out + size_t(frames) * size_t(frameBytes), silence);
    if (!_file || _isWriting)
        return;
    const int64_t first = std::max<int64_t>(firstFrame, 0);
    const int64_t end = std::min<int64_t>(firstFrame + frames, _sampleCount);
    if (first >= end)
        return;
    const int length = int((end - first) * frameBytes);
    if (!_file->readBytesAtOffset64(out + (first - firstFrame) * frameBytes, _dataOffset + first * frameBytes, length)) {
        std::fill(out, out + size_t(frames) * size_t(frameBytes), silence);
        _readFailures.fetch_add(1, std::memory_order_relaxed);
    }
}

void KTSoundFile::getSamplesOfChannelForRange(float* buffer, int channel, int64_t firstFrame, int frameCount)
{
    KTAssert(buffer && channel >= 0 && channel < _channelCount && frameCount >= 0);
    const int frameBytes = getBytesPerFrame();
    constexpr int kFramesPerPass = 16384;
    std::vector<unsigned char> bytes(size_t(std::min(frameCount, kFramesPerPass)) * size_t(frameBytes));
    for (int done = 0; done < frameCount;) {
        const int n = std::min(frameCount - done, kFramesPerPass);
        readFrames(bytes.data(), firstFrame + done, n);
        KTAudioDecodeRecordedSamples(bytes.data(), _sampleFormat, _channelCount, channel, buffer + done, 0, n);
        done += n;
    }
}

void KTSoundFile::getSamplesForRange(float** buffers, int64_t firstFrame, int frameCount)
{
    KTAssert(buffers && frameCount >= 0);
    const int frameBytes = getBytesPerFrame();
    constexpr int kFramesPerPass = 16384;
    std::vector<unsigned char> bytes(size_t(std::min(frameCount, kFramesPerPass)) * size_t(frameBytes));
    for (int done = 0; done < frameCount;) {
        const int n = std::min(frameCount - done, kFramesPerPass);
        readFrames(bytes.data(), firstFrame + done, n);
        for (int c = 0; c < _channelCount; c++)
            KTAudioDecodeRecordedSamples(bytes.data(), _sampleFormat, _channelCount, c, buffers[c] + done, 0, n);
        done += n;
    }
}

void KTSoundFile::fillRingBufferOfChannelForRange(KTAudioRingBuffer* ring, int channel, int64_t first, int count)
{
    KTAssert(ring && channel >= 0 && channel < _channelCount && count >= 0);
    const int64_t end = first + count;
    first = std::max(first, end - ring->size);
    KTAudioRingFill fill = KTGetAudioRingFill(ring, _ringSource, channel, first, end - first);
    if (fill.spanCount == 0) {
        KTSetAudioRingHeldRun(ring, _ringSource, channel, fill.heldStart, fill.heldEnd);
        return;
    }
    // What is missing is read together with what the next fills will want:
    // below the run when it grows downwards, else above the request, as far
    // as the ring has room and the file has samples.
    const bool downwards = fill.spanCount == 1 && fill.spanEnd[0] < end;
    if (downwards) {
        const int64_t below = std::min(first, std::max<int64_t>(end - ring->size, 0));
        fill = KTGetAudioRingFill(ring, _ringSource, channel, below, end - below);
    } else {
        const int64_t ahead = std::max(end, std::min(first + ring->size, _sampleCount));
        fill = KTGetAudioRingFill(ring, _ringSource, channel, first, ahead - first);
    }
    std::lock_guard<std::mutex> guard(_ringReadLock);
    bool read = true;
    for (int i = 0; i < fill.spanCount; ++i)
        read = readChannelIntoRing(ring, channel, fill.spanFirst[i], fill.spanEnd[i]) && read;
    KTSetAudioRingHeldRun(ring, read ? _ringSource : 0, channel, fill.heldStart, fill.heldEnd);
}

bool KTSoundFile::readChannelIntoRing(KTAudioRingBuffer* ring, int channel, int64_t first, int64_t end)
{
    constexpr size_t kReadBytes = 128 * 1024;
    const int frameBytes = getBytesPerFrame();
    if (_ringReadBytes.empty())
        _ringReadBytes.resize(std::max<size_t>(kReadBytes, size_t(frameBytes)));
    const int framesPerRead = int(_ringReadBytes.size() / size_t(std::max(frameBytes, 1)));
    const bool readable = _file && !_isWriting;
    bool read = true;
    for (int64_t frame = first; frame < end;) {
        const int position = int(frame & ring->mask);
        int n = int(std::min<int64_t>(end - frame, ring->size - position));
        float* out = ring->samples + position;
        if (frame < 0 || frame >= _sampleCount || !readable) {
            // Outside the data: silence, up to where the data starts.
            if (frame < 0)
                n = int(std::min<int64_t>(n, -frame));
            std::fill(out, out + n, 0.0f);
        } else {
            n = int(std::min<int64_t>({int64_t(n), _sampleCount - frame, int64_t(framesPerRead)}));
            if (_file->readBytesAtOffset64(_ringReadBytes.data(), _dataOffset + frame * frameBytes, n * frameBytes))
                KTAudioDecodeRecordedSamples(_ringReadBytes.data(), _sampleFormat, _channelCount, channel, out, 0, n);
            else {
                std::fill(out, out + n, 0.0f);
                _readFailures.fetch_add(1, std::memory_order_relaxed);
                read = false;
            }
        }
        frame += n;
    }
    return read;
}

uint64_t KTSoundFile::getReadFailureCount() const
{
    return _readFailures.load(std::memory_order_relaxed) + (_cache ? _cache->getFailedReadCount() : 0);
}

//==============================================================================
// Cache and clients

KTFileCache* KTSoundFile::getFileCache()
{
    if (!_cache && _file && !_isWriting) {
        _cache = KTNewObject<KTSoundFileCache>();
        _cache->initWithSoundFile(this, _file);
    }
    return _cache;
}

KTSoundFileClient* KTSoundFile::createSoundFileClient()
{
    KTAssert(_isOpen && !_isWriting);
    getFileCache();
    KTSoundFileClient* client = KTNewObject<KTSoundFileClient>();
    client->initWithSoundFile(this, _cache);
    if (_clientCount++ == 0)
        _cache->startAsynchronousCaching();
    return client;
}

void KTSoundFile::deleteSoundFileClient(KTSoundFileClient* client)
{
    if (!client)
        return;
    client->releaseCache();
    client->release();
    if (_clientCount > 0 && --_clientCount == 0 && _cache)
        _cache->stopAsynchronousCaching();
}

void KTSoundFile::spotToProTools(int, int)
{
    // No Pro Tools session to hand the file to on this platform.
}
