// Interoperability with independent implementations: files Zephra writes are
// read by libsndfile and sox with the same samples, files they write are read
// by Zephra with the same samples, and the chunks both sides know (instrument,
// broadcast time reference, cue points and markers, ACID loops) pass between
// them.
#include "KTSoundFileTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {

// Channel-major samples as libsndfile reads them.
std::vector<std::vector<float>> readWithLibsndfile(const std::string& path, SF_INFO* infoOut = nullptr)
{
    // libsndfile expects the format field to be zero when it opens a file for reading, so the
    // struct is cleared here and filled in by sf_open.
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_TRUE(file) << sf_strerror(nullptr) << " " << path;
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // above and the function leaves by hand. The empty result then fails the channel count check
    // in expectSameSamples, and infoOut stays as the caller set it.
    if (!file)
        return {};
    std::vector<float> interleaved(size_t(info.frames * info.channels));
    // sf_readf_float counts frames, not single values: 2500 stereo frames fill 5000 floats.
    // Integer samples arrive scaled to the range around -1 to 1.
    EXPECT_EQ(sf_readf_float(file, interleaved.data(), info.frames), info.frames);
    sf_close(file);
    std::vector<std::vector<float>> channels(size_t(info.channels), std::vector<float>(size_t(info.frames)));
    // Interleaved order puts channel c of frame i at i * channels + c, so frame 10 of channel 1 in
    // a stereo file comes from index 21.
    for (sf_count_t i = 0; i < info.frames; i++)
        for (int c = 0; c < info.channels; c++)
            channels[size_t(c)][size_t(i)] = interleaved[size_t(i * info.channels + c)];
    if (infoOut)
        *infoOut = info;
    return channels;
}

// The size checks come before the indexing, so a short or empty side ends the comparison instead
// of being read past its end. A fatal failure leaves this function but not the test that called
// it.
void expectSameSamples(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, float tolerance,
    const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t c = 0; c < a.size(); c++) {
        ASSERT_EQ(a[c].size(), b[c].size()) << what;
        for (size_t i = 0; i < a[c].size(); i++)
            ASSERT_NEAR(a[c][i], b[c][i], tolerance) << what << " channel " << c << " frame " << i;
    }
}

bool haveSox()
{
    // The shell gives a nonzero status when it cannot find the program, so a missing sox and a sox
    // that fails to run both give false.
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

// Runs sox with the arguments; true when it succeeded.
bool runSox(const std::string& arguments)
{
    // std::system returns a wait status, not an exit code: -1 means no child could be started, and
    // the exit code may be taken out only once WIFEXITED holds. A sox ended by a signal therefore
    // counts as failed.
    const int status = std::system(("sox " + arguments + " 2>/dev/null").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file converted by sox to raw little-endian float, channel-major.
std::vector<std::vector<float>> readWithSox(const std::string& path, const std::string& rawPath, int channels)
{
    // Raw output has no header, so encoding, width and byte order are fixed here and the caller
    // must pass the file's true channel count. With a wrong count the samples would be dealt out
    // to the wrong channels.
    EXPECT_TRUE(runSox("'" + path + "' -t raw -e floating-point -b 32 -L '" + rawPath + "'")) << path;
    std::ifstream in(rawPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Four bytes per sample: 12000 bytes for 2 channels make 1500 frames. The division drops an
    // incomplete last frame, and an empty file gives channels of length zero, which the comparison
    // then reports.
    const size_t frames = bytes.size() / (4 * size_t(channels));
    std::vector<std::vector<float>> result(size_t(channels), std::vector<float>(frames, 0.0f));
    for (size_t i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + (i * size_t(channels) + size_t(c)) * 4;
            // The value is put together from its bytes, lowest first, so the result does not
            // depend on the byte order of the machine. The bits are then copied into the float, as
            // a pointer cast would break the aliasing rules.
            const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            float value;
            std::memcpy(&value, &bits, 4);
            result[size_t(c)][i] = value;
        }
    return result;
}

// The tests that write chunks build this same nesting: the user info holds a dictionary under
// "chunks", which holds one entry per chunk. Callers check the result for null before they look
// further.
KTDictionary* chunksOf(KTSoundFile* file)
{
    return KTCast<KTDictionary>(file->getUserInfo()->getObjectForKey(KTSTR("chunks")));
}

KTObject* chunkOf(KTSoundFile* file, const char* key)
{
    KTDictionary* chunks = chunksOf(file);
    return chunks ? chunks->getObjectForKey(KTString::createWithCString(key)) : nullptr;
}

// Goes down two levels, from the chunks to a holder such as "markerList" and on to its list
// "markers". A missing holder gives null, so a test has to assert the list before it uses it.
KTList* listOf(KTSoundFile* file, const char* holderKey, const char* listKey)
{
    KTDictionary* chunks = chunksOf(file);
    KTDictionary* holder = chunks ? KTCast<KTDictionary>(chunks->getObjectForKey(KTString::createWithCString(holderKey))) : nullptr;
    return holder ? KTCast<KTList>(holder->getObjectForKey(KTString::createWithCString(listKey))) : nullptr;
}

// -1 stands for a missing or non-numeric entry. The values the tests expect are all positive, so a
// missing key shows up as a mismatch; the dictionary itself must not be null.
int64_t intOf(KTDictionary* dictionary, const char* key)
{
    KTNumber* number = KTCast<KTNumber>(dictionary->getObjectForKey(KTString::createWithCString(key)));
    return number ? number->getInt64Value() : -1;
}

//==============================================================================
// Zephra writes, libsndfile and sox read

struct Written {
    KTSoundFileFormat format;
    KTAudioSampleFormat sampleFormat;
    const char* extension;
    // The container bits alone, compared with the format libsndfile reports once its encoding and
    // byte order bits are masked off.
    int libsndfileMajor;
};

// Adds nothing to the fixture but the parameter, giving these cases a suite of their own apart
// from the plain SoundFileTest tests.
class WrittenByZephra : public SoundFileTest, public ::testing::WithParamInterface<Written> {};

// The file is read back by our own reader first, and that result is the reference for the other
// two. The test thus shows that the readers agree, not that the samples equal the signal that was
// written.
TEST_P(WrittenByZephra, LibsndfileAndSoxReadTheSameSamples)
{
    const Written& w = GetParam();
    const std::string name = std::string("z.") + w.extension;
    writeTestFile(name, w.format, 2, w.sampleFormat, 2500, 22050.0);
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath(name));
    ASSERT_TRUE(file);
    const auto ours = readAll(file);
    // Format 67 has one byte per sample, where a step is 1/128, so two steps of difference are
    // allowed. The wider formats must agree to within float rounding.
    const float tolerance = w.sampleFormat == 67 ? 1.0f / 64 : 1e-6f;

    SF_INFO info = {};
    const auto theirs = readWithLibsndfile(path(name), &info);
    // libsndfile reports a WAVE file with an extensible header as SF_FORMAT_WAVEX, a different
    // type value, so the stereo WAVE rows also require the plain header.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, w.libsndfileMajor);
    EXPECT_EQ(info.samplerate, 22050);
    expectSameSamples(ours, theirs, tolerance, name + " by libsndfile");

    // The skip comes after the libsndfile checks, so these still run, and can still fail the test,
    // on a machine without sox.
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    expectSameSamples(ours, readWithSox(path(name), path("z.raw"), 2), tolerance, name + " by sox");
}

// The first number of a row goes with its container: 2 for WAVE, 3 for AIFF and 1 for AU. Sample
// format 68 is written to AIFF under the "aifc" extension and has no AU row.
INSTANTIATE_TEST_SUITE_P(EveryWritableSampleFormat, WrittenByZephra,
    ::testing::Values(Written{2, 67, "wav", SF_FORMAT_WAV}, Written{2, 64, "wav", SF_FORMAT_WAV},
        Written{2, 65, "wav", SF_FORMAT_WAV}, Written{2, 66, "wav", SF_FORMAT_WAV}, Written{2, 68, "wav", SF_FORMAT_WAV},
        Written{3, 67, "aif", SF_FORMAT_AIFF}, Written{3, 64, "aif", SF_FORMAT_AIFF}, Written{3, 65, "aif", SF_FORMAT_AIFF},
        Written{3, 66, "aif", SF_FORMAT_AIFF}, Written{3, 68, "aifc", SF_FORMAT_AIFF}, Written{1, 67, "au", SF_FORMAT_AU},
        Written{1, 64, "au", SF_FORMAT_AU}, Written{1, 65, "au", SF_FORMAT_AU}, Written{1, 66, "au", SF_FORMAT_AU}));

//==============================================================================
// libsndfile and sox write, Zephra reads

struct Foreign {
    int libsndfileFormat;
    const char* name;
    KTSoundFileFormat format;
    // The sample format our reader must report for the file, which depends on the encoding and
    // byte order libsndfile was told to write.
    KTAudioSampleFormat stored;
};

class WrittenByLibsndfile : public SoundFileTest, public ::testing::WithParamInterface<Foreign> {};

TEST_P(WrittenByLibsndfile, ZephraReadsTheSameSamples)
{
    const Foreign& f = GetParam();
    SF_INFO info = {};
    info.samplerate = 44100;
    // Three channels rather than two: a 24-bit frame then takes 9 bytes, so a reader that assumes
    // stereo or an even frame size gives wrong samples.
    info.channels = 3;
    info.format = f.libsndfileFormat;
    SNDFILE* out = sf_open(path(f.name).c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(out) << sf_strerror(nullptr);
    constexpr int kFrames = 1500;
    std::vector<float> interleaved(size_t(kFrames) * 3);
    for (int i = 0; i < kFrames; i++)
        for (int c = 0; c < 3; c++)
            interleaved[size_t(i * 3 + c)] = testSignal(i, c);
    sf_writef_float(out, interleaved.data(), kFrames);
    // Closing completes the header with the final lengths, so it has to happen before either
    // reader opens the file.
    sf_close(out);

    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath(f.name));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getFileFormat(), f.format);
    EXPECT_EQ(file->getSampleFormat(), f.stored);
    EXPECT_EQ(file->getChannelCount(), 3);
    EXPECT_EQ(file->getSampleRate(), 44100.0);
    // The one-byte formats, signed in AIFF and unsigned in WAVE, get the wide tolerance through
    // their sample size, so a new 8-bit row needs no change here.
    const float tolerance = KTAudioBytesPerSampleForFormat(f.stored) == 1 ? 1.0f / 64 : 1e-6f;
    expectSameSamples(readAll(file), readWithLibsndfile(path(f.name)), tolerance, f.name);
}

// The last number follows the encoding, not the container: 16-bit little-endian is 16 in both
// "s16.wav" and "sowt16.aifc", and 16-bit big-endian is 0 in both "s16.aif" and "s16.au". The
// WAVEX rows expect the same file format, 2, as plain WAVE.
INSTANTIATE_TEST_SUITE_P(CommonFormats, WrittenByLibsndfile,
    ::testing::Values(Foreign{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "s16.wav", 2, 16},
        Foreign{SF_FORMAT_WAV | SF_FORMAT_PCM_24, "s24.wav", 2, 17}, Foreign{SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "u8.wav", 2, 69},
        Foreign{SF_FORMAT_WAV | SF_FORMAT_FLOAT, "f.wav", 2, 19}, Foreign{SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "x24.wav", 2, 17},
        Foreign{SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "xf.wav", 2, 19}, Foreign{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "s16.aif", 3, 0},
        Foreign{SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "s24.aif", 3, 1}, Foreign{SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "s8.aif", 3, 67},
        Foreign{SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, "sowt16.aifc", 3, 16},
        Foreign{SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "fl32.aifc", 3, 3}, Foreign{SF_FORMAT_AU | SF_FORMAT_PCM_16, "s16.au", 1, 0},
        Foreign{SF_FORMAT_AU | SF_FORMAT_FLOAT, "f.au", 1, 3}));

TEST_F(SoundFileTest, FilesWrittenBySoxAreReadWithTheSameSamples)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    const struct {
        const char* options;
        const char* name;
        KTAudioSampleFormat stored;
    } cases[] = {
        {"-b 24", "sox24.wav", 17},  // three channels: WAVE extensible
        {"-e floating-point -b 32", "soxf.wav", 19},
        {"-b 16", "sox16.aiff", 0},
        {"-e floating-point -b 32", "soxf.aifc", 3},
        {"-b 16", "sox16.au", 0},
    };
    for (const auto& c : cases) {
        // Without an input file (-n) sox makes 0.05 s at 32000 Hz, which is the 1600 frames
        // checked below. Each channel gets a sine of its own pitch, so exchanged channels cannot
        // pass for right ones.
        ASSERT_TRUE(runSox(std::string("-n -r 32000 -c 3 ") + c.options + " '" + path(c.name) + "' synth 0.05 sine 440 sine 660 sine 880"))
            << c.name;
        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath(c.name));
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->getSampleFormat(), c.stored) << c.name;
        EXPECT_EQ(file->getSampleRate(), 32000.0) << c.name;
        EXPECT_EQ(file->getSampleCount(), 1600) << c.name;
        expectSameSamples(readAll(file), readWithSox(path(c.name), path("sox.raw"), 3), 1e-6f, c.name);
    }
}

//==============================================================================
// Chunks

TEST_F(SoundFileTest, AnAiffInstrumentChunkIsSeenByLibsndfile)
{
    KTDictionary* chunks = KTDictionary::create();
    KTSoundFileInstrumentChunk* inst = KTSoundFileInstrumentChunk::createWithParameter(3, 64, 3, 20, 90, 5, 120, -6);
    // The chunk is filed under its own identifier. Key range, velocity range and gain all have
    // different values, so a field written in the wrong place shows up in the checks below.
    chunks->setObjectForKey(inst, inst->getIdentifier());
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(chunks, KTSTR("chunks"));
    writeTestFile("inst.aif", 3, 1, 64, 200, 44100.0, info);

    SF_INFO sfInfo = {};
    SNDFILE* in = sf_open(path("inst.aif").c_str(), SFM_READ, &sfInfo);
    ASSERT_TRUE(in);
    SF_INSTRUMENT theirs = {};
    // The command gives SF_TRUE when the file carries an instrument; without that the fields below
    // would hold just the zeros they were set to.
    ASSERT_EQ(sf_command(in, SFC_GET_INSTRUMENT, &theirs, sizeof(theirs)), SF_TRUE);
    sf_close(in);
    EXPECT_EQ(theirs.basenote, 64);
    EXPECT_EQ(theirs.detune, 3);
    EXPECT_EQ(theirs.key_lo, 20);
    EXPECT_EQ(theirs.key_hi, 90);
    EXPECT_EQ(theirs.velocity_lo, 5);
    EXPECT_EQ(theirs.velocity_hi, 120);
    EXPECT_EQ(theirs.gain, -6);
    // libsndfile writes instruments of WAVE files as "smpl" and of AIFF files
    // not at all, so this direction has no counterpart to test.
}

TEST_F(SoundFileTest, TheBroadcastTimeReferencePassesBothWays)
{
    KTDictionary* region = KTDictionary::create();
    // The value needs more than 32 bits: its high word is 28 and its low word 3197704724. A writer
    // that drops the high word, or treats the low one as signed, gives a different number.
    region->setObjectForKey(KTNumber::createWithInt64Value(123456789012LL), KTSTR("userTimeStamp"));
    KTDictionary* regionList = KTDictionary::create();
    regionList->setObjectForKey(KTList::createWithObjects(region, nullptr), KTSTR("regions"));
    KTDictionary* chunks = KTDictionary::create();
    chunks->setObjectForKey(regionList, KTSTR("regionList"));
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(chunks, KTSTR("chunks"));
    writeTestFile("bwf.wav", 2, 2, 65, 300, 48000.0, info);

    SF_INFO sfInfo = {};
    SNDFILE* in = sf_open(path("bwf.wav").c_str(), SFM_READ, &sfInfo);
    ASSERT_TRUE(in);
    SF_BROADCAST_INFO theirs = {};
    ASSERT_EQ(sf_command(in, SFC_GET_BROADCAST_INFO, &theirs, sizeof(theirs)), SF_TRUE);
    sf_close(in);
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((uint64_t(theirs.time_reference_high) << 32) | theirs.time_reference_low, 123456789012ULL);

    // The read above filled in this struct, so it is cleared before it describes the file to
    // write.
    sfInfo = {};
    sfInfo.samplerate = 48000;
    sfInfo.channels = 1;
    sfInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path("theirs.wav").c_str(), SFM_WRITE, &sfInfo);
    ASSERT_TRUE(out);
    SF_BROADCAST_INFO mine = {};
    mine.time_reference_low = 96000;
    mine.time_reference_high = 1;
    // The broadcast chunk is part of the header, so it is set before the first samples are
    // written.
    ASSERT_EQ(sf_command(out, SFC_SET_BROADCAST_INFO, &mine, sizeof(mine)), SF_TRUE);
    short silence[64] = {};
    sf_writef_short(out, silence, 64);
    sf_close(out);
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath("theirs.wav"));
    ASSERT_TRUE(file);
    KTList* regions = listOf(file, "regionList", "regions");
    ASSERT_TRUE(regions);
    auto* back = KTCast<KTDictionary>(regions->getObjectAtIndex(0));
    EXPECT_EQ(intOf(back, "userTimeStamp"), (int64_t(1) << 32) + 96000);
    // The region read back ends at frame 64, the length of the silence written above.
    EXPECT_EQ(intOf(back, "stopFrame"), 64);
}

TEST_F(SoundFileTest, CuePointsWrittenByLibsndfileBecomeMarkers)
{
    for (const char* name : {"cues.wav", "cues.aif"}) {
        SF_INFO sfInfo = {};
        sfInfo.samplerate = 44100;
        sfInfo.channels = 1;
        sfInfo.format = (std::string(name).find(".wav") != std::string::npos ? SF_FORMAT_WAV : SF_FORMAT_AIFF) | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(path(name).c_str(), SFM_WRITE, &sfInfo);
        ASSERT_TRUE(out);
        SF_CUES cues = {};
        cues.cue_count = 2;
        for (int i = 0; i < 2; i++) {
            cues.cue_points[i].indx = i + 1;
            // Cue 0 lies at frame 100 and cue 1 at frame 200. Both position fields get the same
            // frame, so the expected marker does not depend on which of them a container stores.
            cues.cue_points[i].position = uint32_t(100 * (i + 1));
            // The field is an integer that holds a four-character code, so exactly four bytes are
            // copied, without the terminator.
            std::memcpy(&cues.cue_points[i].fcc_chunk, "data", 4);
            cues.cue_points[i].sample_offset = uint32_t(100 * (i + 1));
            std::snprintf(cues.cue_points[i].name, sizeof(cues.cue_points[i].name), "cue %d", i + 1);
        }
        ASSERT_EQ(sf_command(out, SFC_SET_CUE, &cues, sizeof(cues)), SF_TRUE);
        short silence[400] = {};
        sf_writef_short(out, silence, 400);
        sf_close(out);

        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath(name));
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->getSampleCount(), 400);
        KTList* markers = listOf(file, "markerList", "markers");
        ASSERT_TRUE(markers) << name;
        // Both cues must be there before the loop indexes the list. The markers are expected in
        // the order of the cues, and their names are not compared.
        ASSERT_EQ(markers->getCount(), 2) << name;
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(intOf(KTCast<KTDictionary>(markers->getObjectAtIndex(i)), "frame"), 100 * (i + 1)) << name;
    }
}

// An ACID loop chunk, as loop tools write it: both readers see the same beats
// and signature.
TEST_F(SoundFileTest, AnAcidChunkIsReadLikeLibsndfileReadsIt)
{
    writeTestFile("loop.wav", 2, 1, 64, 4410, 44100.0);
    std::ifstream in(path("loop.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Gives the low n bytes of v, lowest first, as RIFF stores numbers: le(24, 4) is the bytes 24,
    // 0, 0, 0.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s.push_back(char(v >> (8 * i)));
        return s;
    };
    float tempo = 120.0f;
    uint32_t tempoBits;
    std::memcpy(&tempoBits, &tempo, 4);
    // The declared size, 24, is the sum of the fields after it: 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4. The
    // two halves of the signature are 4 and 3, so a reader that exchanges them is found out.
    const std::string acid = "acid" + le(24, 4) + le(0, 4) + le(60, 2) + le(0, 2) + le(0, 4) + le(8, 4) + le(4, 2)
        + le(3, 2) + le(tempoBits, 4);
    bytes += acid;
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself. It has to grow with
    // the appended 32 bytes, or the new chunk would lie outside the RIFF form; the replacement has
    // the same length, so no other offset moves.
    const uint32_t riffSize = uint32_t(bytes.size() - 8);
    bytes.replace(4, 4, le(riffSize, 4));
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // libsndfile opens it.
    std::ofstream(path("loop.wav"), std::ios::binary) << bytes;

    SF_INFO sfInfo = {};
    SNDFILE* sf = sf_open(path("loop.wav").c_str(), SFM_READ, &sfInfo);
    ASSERT_TRUE(sf);
    SF_LOOP_INFO theirs = {};
    ASSERT_EQ(sf_command(sf, SFC_GET_LOOP_INFO, &theirs, sizeof(theirs)), SF_TRUE);
    sf_close(sf);

    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath("loop.wav"));
    ASSERT_TRUE(file);
    // The chunk is looked up under the general time and scale name although its class is the ACID
    // one; the check below confirms that it also counts as the general kind.
    auto* chunk = KTCast<KTSoundFileAcidTimeAndScaleChunk>(chunkOf(file, "KTSoundFileTimeAndScaleChunk"));
    ASSERT_TRUE(chunk);
    EXPECT_TRUE(chunk->isKindOfClassWithName(KTSTR("KTSoundFileTimeAndScaleChunk")));
    EXPECT_EQ(chunk->getBeats(), theirs.num_beats);
    EXPECT_EQ(chunk->getNumerator(), theirs.time_sig_num);
    EXPECT_EQ(chunk->getDenominator(), theirs.time_sig_den);
    EXPECT_EQ(chunk->isLoop(), theirs.loop_mode != SF_LOOP_NONE);
    // Root note and tempo are checked against the numbers put into the chunk, not against what
    // libsndfile read.
    EXPECT_EQ(chunk->getRootNote(), 60);
    EXPECT_FLOAT_EQ(chunk->getTempo(), 120.0f);
}

} // namespace
