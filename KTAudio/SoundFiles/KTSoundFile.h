// KTSoundFile: one sound file (WAVE, AIFF/AIFC, Sound Designer II or SND)
// opened for reading or created for writing, with its formats, its user info
// of chunks, markers and regions, a read cache that real-time readers copy
// from, and a ring through which the audio thread appends while the main
// thread writes.
//
//     KTSoundFile* file = KTSoundFile::createWithContentsOfFile(path);     // none when unreadable
//     file->getSamplesOfChannelForRange(left, 0, 0, 512);
//
//     KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
//     out->initForWritingAtPathWithFormat(path, 2, 2, 44100, 65, 0, nullptr);
//     out->appendSamples(buffers, 512);
//     out->close();                         // sizes patched, chunks written, file put in place
//
// Files are outside input: every header field and chunk length is checked
// against the file before it is used, and what does not hold together is
// refused with "KTSoundFileCannotReadFileException" or, for encodings this
// class does not read, "KTSoundFileFormatNotSupportedException".
//
// Writing goes through KTFile's temporary file, so a file being replaced
// keeps its old contents until close has patched the header and renamed the
// new one over it.
//
// Threads: opening, closing, writing and the cache's fills on the main thread;
// appendSamplesAsynchronously on one producer thread (the audio thread) while
// asynchronous writing runs; clients read the cache on their own thread; ring
// fills on any thread but the audio thread, one at a time (they take a lock).
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class KTDictionary;
class KTFile;
class KTFileCache;
class KTFilePath;
class KTFileType;
class KTList;
class KTSoundFileCache;
class KTSoundFileClient;
class KTString;

// 1 SND, 2 WAVE, 3 AIFF (and AIFC), 4 Sound Designer II.
using KTSoundFileFormat = int32_t;
enum : KTSoundFileFormat {
    KTSoundFileFormatSND = 1,
    KTSoundFileFormatWAVE = 2,
    KTSoundFileFormatAIFF = 3,
    KTSoundFileFormatSD2 = 4,
};

// 0 interleaved in one file, 1 one file per channel.
using KTSoundFileLayout = int32_t;
enum : KTSoundFileLayout {
    KTSoundFileLayoutInterleaved = 0,
    KTSoundFileLayoutSplit = 1,
};

class KTSoundFile : public KTObject {
    KT_DECLARE_CLASS(KTSoundFile)
public:
    ~KTSoundFile() override;
    void releaseObjects() override;

    //==============================================================================
    // Formats

    static KTString* getTitleForFormat(KTSoundFileFormat format);
    // 0 when no format has that title.
    static KTSoundFileFormat getFormatForTitle(KTString* title);
    // 1, 2, 3, 4 as KTNumbers.
    static KTList* getWritableFileFormats();
    static KTSoundFileFormat getPreferredFileFormat() { return KTSoundFileFormatAIFF; }
    // Host-order sample-format codes as KTNumbers; none for an unknown format.
    static KTList* getSampleFormatsForFileFormat(KTSoundFileFormat format);
    static KTList* getSampleRatesForFileFormat(KTSoundFileFormat format);
    // The registered file type of a format; none for other values.
    static KTFileType* getFileTypeForFormat(KTSoundFileFormat format);
    static KTList* getReadableFileTypes();
    static KTFileType* getWaveFileType();

    //==============================================================================
    // Paths. The channel files of a split-stereo file ".../Name.ext" are
    // ".../Name.L.ext" and ".../Name.R.ext" ("-L" and "-R" name pairs too).

    // The left file's path when both files of a pair exist, else the path itself.
    static KTFilePath* getUnifiedPath(KTFilePath* path);
    // The file of side 0 (left) or 1 (right) of the path's pair; none when the
    // path has no channel tag or that file does not exist.
    static KTFilePath* getComplementaryPathForSplitStereoPath(KTFilePath* path, int side);
    // A name beside path: base (or path's name) without its sound-file
    // extension, then suffix, a counter from 1 when needed, the channel tag and
    // the extension, shortened to 31 - reserve characters. With mustBeNew the
    // first name that names nothing yet; none after 10000 tries.
    static KTFilePath* createAlternameFilePath(KTFilePath* path, KTString* base, KTString* suffix, int reserve,
        bool mustBeNew);

    //==============================================================================
    // Class-wide settings

    static void setDefaultPreCacheDuration(double seconds);
    static void setDefaultPostCacheDuration(double seconds);
    static double getPreCacheDuration();
    static double getPostCacheDuration();
    // While on, clients read from disk on the calling thread (offline export).
    static void setSynchronousAccessEnabled(bool on);
    static bool isSynchronousAccessEnabled();

    //==============================================================================
    // Opening

    // None when the file cannot be read; never raises.
    static KTSoundFile* createWithContentsOfFile(KTFilePath* path);
    // None when the file cannot be created; never raises.
    static KTSoundFile* createForWritingAtPathWithFormat(KTFilePath* path, KTSoundFileFormat fileFormat,
        KTAudioChannelFormat channelFormat, double sampleRate, KTAudioSampleFormat sampleFormat);
    // False for none and folders; true when the type is readable (or every type
    // is read) and the file opens. The answer is kept per path for the process.
    static bool fileIsSoundfile(KTFilePath* path);

    // Raises "KTSoundFileCannotOpenFileException", "KTSoundFileCannotReadFileException"
    // or "KTSoundFileFormatNotSupportedException"; a raise leaves no file open.
    void initWithContentsOfFile(KTFilePath* path);
    // Raises when the file cannot be created or the formats cannot be written.
    void initForWritingAtPathWithFormat(KTFilePath* path, KTSoundFileFormat fileFormat,
        KTAudioChannelFormat channelFormat, double sampleRate, KTAudioSampleFormat sampleFormat,
        KTSoundFileLayout layout, KTDictionary* userInfo);

    //==============================================================================
    // Queries

    KTFilePath* getFilePath() const { return _filePath; }
    KTFilePath* getFilePathOfChannel(int channel);
    KTSoundFileFormat getFileFormat() const { return _fileFormat; }
    KTSoundFileLayout getFileLayout() const { return _layout; }
    KTAudioChannelFormat getChannelFormat() const { return _channelFormat; }
    int getChannelCount() const { return _channelCount; }
    // As stored, with the file's byte order (16 for 16-bit WAVE).
    KTAudioSampleFormat getSampleFormat() const { return _sampleFormat; }
    KTAudioSampleFormat getNativeSampleFormat() const { return KTAudioNativeSampleFormat(_sampleFormat); }
    double getSampleRate() const { return _sampleRate; }
    // Frames; for a file being written, the frames written so far.
    int64_t getSampleCount() const { return _sampleCount; }
    double getDuration() const;
    KTString* getFormatDescription();
    KTDictionary* getUserInfo();
    bool isOpen() const { return _isOpen; }
    bool isWriting() const { return _isWriting; }
    // The reads of sample frames so far that the file could not give, on any
    // path (its own reads and its clients' reads through the cache); it only
    // grows, so a caller notes it before its reads and compares after them.
    // Main thread (the reads themselves are counted on any thread).
    uint64_t getReadFailureCount() const;
    // Where the sample data starts in the (first) file, and bytes per frame.
    int64_t getDataOffset() const { return _dataOffset; }
    int getBytesPerFrame() const;

    //==============================================================================
    // Reading (main thread, or any thread while synchronous access is on)

    // Frames beyond the end read as 0; values -1 to 1. Frames the file does not
    // give although its header promised them (a file cut or damaged after it
    // opened, a failing disk) read as 0 too, and count in getReadFailureCount.
    void getSamplesOfChannelForRange(float* buffer, int channel, int64_t firstFrame, int frameCount);
    void getSamplesForRange(float** buffers, int64_t firstFrame, int frameCount);
    // Sample i of the file lands at ring position i & mask; outside the file 0.
    // Only the samples the ring does not hold yet are read, in large positioned
    // reads that go on ahead as far as the ring has room, in the direction the
    // ring's run grows; nothing is allocated after the file's first fill.
    void fillRingBufferOfChannelForRange(KTAudioRingBuffer* ring, int channel, int64_t first, int count);
    // The number the file's samples carry in the rings they are copied into.
    uint64_t getRingSource() const { return _ringSource; }

    //==============================================================================
    // Writing (main thread)

    // Clips each channel to the format's largest value, converts and appends;
    // raises on a write error. While asynchronous writing runs it only queues.
    void appendSamples(float** buffers, int frames);
    // The samples appended so far that lay beyond the format's largest value
    // (or were no number) and were written clipped.
    int64_t getClippedSampleCount() const { return _clippedSamples; }
    // A ring of int(seconds × rate ÷ blockFrames) + 1 blocks and a 0.333333 s
    // main-loop timer that writes what was queued.
    void startAsynchronousWriting(int blockFrames, double seconds);
    // Writes every queued block and frees the ring; without a ring the program ends.
    void stopAsynchronousWriting();
    bool isWritingAsynchronously() const { return _ring != nullptr; }
    int getAsynchronousBlockCount() const { return _ringBlockCount; }
    int getAsynchronousBlockFrames() const { return _ringBlockFrames; }
    // The timer's work: writes the blocks queued so far.
    void writeQueuedBlocks();
    static void _writeTimerDidFire(void* soundFile);
    static constexpr double kWriteInterval = 0.333333;

    // Producer thread: no allocation, lock or I/O. False, with nothing queued,
    // when asynchronous writing is off or the ring has no room for all frames.
    bool appendSamplesAsynchronously(float** buffers, int frames) noexcept;
    bool appendSamplesAsynchronously(float** buffers) noexcept;

    // Finishes the file (sizes, user-info chunks) and closes it; the getters go on answering.
    void close();
    bool moveFileToPath(KTFilePath* path);
    // Hands the file to Pro Tools elsewhere; nothing here.
    void spotToProTools(int channel, int index);

    //==============================================================================
    // Cache and clients

    KTFileCache* getFileCache();
    // Owned by the caller; deleteSoundFileClient gives it back.
    KTSoundFileClient* createSoundFileClient();
    void deleteSoundFileClient(KTSoundFileClient* client);

    // The byte range of the sample data in the file; frames past it read as 0.
    int64_t getDataLength() const { return _dataLength; }

private:
    struct Output;
    void closeFiles();
    void readHeader();
    void readWave();
    void readAiff();
    void readSnd();
    bool readSoundDesigner2();
    void finishReadingHeader();
    void writeHeader(Output& output, int channels, bool final);
    void writeTrailingChunks(Output& output);
    void writeInterleavedFrames(float** buffers, int frames);
    void readFrames(void* bytes, int64_t firstFrame, int frames);
    // Under _ringReadLock: frames [first, end) of one channel into the ring; false when a read failed (those frames read as 0).
    bool readChannelIntoRing(KTAudioRingBuffer* ring, int channel, int64_t first, int64_t end);

    KTFilePath* _filePath = nullptr;
    KTList* _channelPaths = nullptr;
    KTSoundFileFormat _fileFormat = 0;
    KTSoundFileLayout _layout = KTSoundFileLayoutInterleaved;
    KTAudioChannelFormat _channelFormat = 0;
    int _channelCount = 0;
    KTAudioSampleFormat _sampleFormat = 0;
    double _sampleRate = 0.0;
    int64_t _sampleCount = 0;
    KTDictionary* _userInfo = nullptr;
    KTFile* _file = nullptr;
    int64_t _dataOffset = 0;
    int64_t _dataLength = 0;
    int64_t _fileLength = 0;
    bool _isOpen = false;
    bool _isWriting = false;
    std::atomic<uint64_t> _readFailures{0};
    bool _isAifc = false;

    // Writing: one output per file (one per channel in the split layout).
    std::vector<Output*> _outputs;
    std::vector<unsigned char> _writeScratch;
    std::vector<float> _clipScratch;
    int64_t _clippedSamples = 0;

    // Reading
    KTSoundFileCache* _cache = nullptr;
    int _clientCount = 0;
    const uint64_t _ringSource = KTGetNewAudioRingSource();
    std::mutex _ringReadLock;
    std::vector<unsigned char> _ringReadBytes;

    // Asynchronous writing: blocks of _ringBlockFrames frames per channel,
    // each with its own frame count; one producer, one consumer.
    float* _ring = nullptr;
    int32_t* _ringBlockLengths = nullptr;
    int _ringBlockCount = 0;
    int _ringBlockFrames = 0;
    std::atomic<uint64_t> _ringWritten{0};
    std::atomic<uint64_t> _ringRead{0};
    // Queued blocks gathered per channel, so a flush writes in a few large passes.
    std::vector<float> _ringGatherScratch;
    uint64_t _writeTimer = 0;
};

KTObject* _KTNew_KTSoundFile();
