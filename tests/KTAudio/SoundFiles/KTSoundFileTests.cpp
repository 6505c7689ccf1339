// Sound files written and read by Zephra itself: the format tables, every
// writable format and sample format read back, the chunks of the user info,
// safe replacement, the split layout, and input that does not hold together.
#include "KTSoundFileTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstring>
#include <fstream>

namespace {

// A null list gives an empty vector, so a failed lookup shows up as a mismatch against the
// expected numbers. The cast is unchecked, so the list must hold KTNumber objects and nothing
// else.
std::vector<int> intsOf(KTList* list)
{
    std::vector<int> values;
    for (int i = 0; list && i < list->getCount(); i++)
        values.push_back(static_cast<KTNumber*>(list->getObjectAtIndex(i))->getIntValue());
    return values;
}

// A null string becomes the text "(nil)", because building a std::string from a null pointer is
// undefined. A missing title then fails the comparison with a readable value.
std::string textOf(KTString* string)
{
    return string ? string->getCString() : "(nil)";
}

// Binary mode keeps line-end bytes as they are. A file that cannot be opened reads as an empty
// string, not as an error.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// reader may open it at once. An existing file is truncated first, which lets the loops below
// reuse one name, and zero bytes in the string are written like any others.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

using SoundFileTables = SoundFileTest;

// The numbers used as formats throughout these tests get their meaning here: 1 is SND, 2 WAVE, 3
// AIFF and 4 Sound Designer II. Unknown input has three different answers: a title text for an
// unknown format, 0 for an unknown title, and null for the lists and file type of an unknown
// format.
TEST_F(SoundFileTables, FormatsTitlesSampleFormatsAndRates)
{
    EXPECT_EQ(intsOf(KTSoundFile::getWritableFileFormats()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(KTSoundFile::getPreferredFileFormat(), 3);
    EXPECT_EQ(textOf(KTSoundFile::getTitleForFormat(1)), "SND (NeXT/Sun)");
    EXPECT_EQ(textOf(KTSoundFile::getTitleForFormat(4)), "Sound Designer II");
    EXPECT_EQ(textOf(KTSoundFile::getTitleForFormat(7)), "Unknown file format");
    EXPECT_EQ(KTSoundFile::getFormatForTitle(KTSTR("WAVE")), 2);
    EXPECT_EQ(KTSoundFile::getFormatForTitle(KTSTR("AIFF")), 3);
    EXPECT_EQ(KTSoundFile::getFormatForTitle(KTSTR("MP3")), 0);
    // The lists are compared as vectors, so their order is part of what is checked, not just their
    // contents.
    EXPECT_EQ(intsOf(KTSoundFile::getSampleFormatsForFileFormat(4)), (std::vector<int>{67, 64, 65}));
    EXPECT_EQ(intsOf(KTSoundFile::getSampleFormatsForFileFormat(2)), (std::vector<int>{67, 64, 65, 66, 68}));
    EXPECT_EQ(intsOf(KTSoundFile::getSampleRatesForFileFormat(1)), (std::vector<int>{22050, 44100}));
    EXPECT_EQ(KTSoundFile::getSampleFormatsForFileFormat(9), nullptr);
    EXPECT_EQ(KTSoundFile::getFileTypeForFormat(9), nullptr);
    EXPECT_EQ(textOf(KTSoundFile::getWaveFileType()->getExtension()), "wav");
    // The format table registers the file types: ask it first.
    KTFileType* aiff = KTSoundFile::getFileTypeForFormat(3);
    // This compares pointers: "aifc" must lead to the very same KTFileType object as format 3, not
    // to an equal one.
    EXPECT_EQ(KTFileType::getFileTypeForExtension(KTSTR("aifc")), aiff);
    EXPECT_EQ(KTSoundFile::getReadableFileTypes()->getCount(), 4);
}

//==============================================================================
// Every writable combination, read back

struct Combination {
    KTSoundFileFormat format;
    // The sample format asked for when writing. After reading, the file reports it again as its
    // native sample format.
    KTAudioSampleFormat sampleFormat;
    // What getSampleFormat() reports after reading, which depends on the file format as well.
    // Sample format 64 comes back as 16 from a WAVE file but as 0 from an AIFF file, while 67
    // comes back as 69 from WAVE and unchanged from the others.
    KTAudioSampleFormat stored;
    const char* extension;
};

class SoundFileRoundTrip : public SoundFileTest, public ::testing::WithParamInterface<Combination> {};

// The rate is 48000 and not the helper's default of 44100, so a reader that ignored the stored
// rate would be noticed.
TEST_P(SoundFileRoundTrip, ReadsBackWhatWasWritten)
{
    const Combination& c = GetParam();
    const std::string name = std::string("out.") + c.extension;
    constexpr int kFrames = 3001;
    writeTestFile(name, c.format, 2, c.sampleFormat, kFrames, 48000.0);

    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(name)));
    ASSERT_TRUE(file.get());
    EXPECT_EQ(file->getFileFormat(), c.format);
    EXPECT_EQ(file->getChannelCount(), 2);
    EXPECT_EQ(file->getChannelFormat(), 2);
    EXPECT_EQ(file->getSampleFormat(), c.stored);
    EXPECT_EQ(file->getNativeSampleFormat(), c.sampleFormat);
    EXPECT_EQ(file->getSampleRate(), 48000.0);
    EXPECT_EQ(file->getSampleCount(), kFrames);
    auto channels = readAll(file.get());
    const float tolerance = toleranceOf(c.sampleFormat);
    // The signal makes misplaced samples visible even at the coarsest tolerance of 1/64.
    // Neighbouring frames differ by at least 37/1111, about 0.033, and the two channels of one
    // frame by at least 988/1111, so a shift by one frame or a swap of channels fails.
    for (int ch = 0; ch < 2; ch++)
        for (int i = 0; i < kFrames; i++)
            ASSERT_NEAR(channels[size_t(ch)][size_t(i)], testSignal(i, ch), tolerance) << "channel " << ch << " frame " << i;

    // Frames beyond the end read as silence.
    float tail[4] = {1, 1, 1, 1};
    // The range starts at frame 2999 of 3001, so tail[0] and tail[1] are the last two real frames
    // and tail[2] and tail[3] lie past the end. The buffer was filled with ones, so samples that
    // the reader merely left alone would fail too.
    file->getSamplesOfChannelForRange(tail, 1, kFrames - 2, 4);
    EXPECT_NEAR(tail[1], testSignal(kFrames - 1, 1), tolerance);
    EXPECT_NEAR(tail[2], 0.0f, tolerance);
    EXPECT_NEAR(tail[3], 0.0f, tolerance);
}

// The sample formats listed for a file format match the ones the tables test and the refusal test
// allow, so format 1 has no 68 and format 4 has neither 66 nor 68. Format 1 names just 22050 and
// 44100 as its rates, yet it is written at 48000 here: the list of rates does not restrict the
// writer.
INSTANTIATE_TEST_SUITE_P(AllWritable, SoundFileRoundTrip,
    ::testing::Values(Combination{2, 67, 69, "wav"}, Combination{2, 64, 16, "wav"}, Combination{2, 65, 17, "wav"},
        Combination{2, 66, 18, "wav"}, Combination{2, 68, 19, "wav"}, Combination{3, 67, 67, "aif"},
        Combination{3, 64, 0, "aif"}, Combination{3, 65, 1, "aif"}, Combination{3, 66, 2, "aif"},
        Combination{3, 68, 3, "aifc"}, Combination{1, 67, 67, "au"}, Combination{1, 64, 0, "au"},
        Combination{1, 65, 1, "au"}, Combination{1, 66, 2, "au"}, Combination{4, 67, 67, "sd2"},
        Combination{4, 64, 0, "sd2"}, Combination{4, 65, 1, "sd2"}));

// Three kinds of refusal share one exception name: a known sample format that the file format
// cannot hold (1 with 68, 4 with 66 or 68), an unknown file format (7), and an unknown sample
// format (70).
TEST_F(SoundFileTest, FormatsThatCannotHoldTheSampleFormatAreRefused)
{
    const struct {
        KTSoundFileFormat format;
        KTAudioSampleFormat sampleFormat;
    } cases[] = {{1, 68}, {4, 66}, {4, 68}, {7, 64}, {2, 70}};
    for (const auto& c : cases) {
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        // If nothing is thrown the result is null, which exceptionNameOf turns into "(none)", so a
        // missing refusal fails the comparison below instead of crashing it.
        KTException* e = KTCatchException(
            [&] { file->initForWritingAtPathWithFormat(filePath("x"), c.format, 2, 44100, c.sampleFormat, 0, nullptr); });
        EXPECT_EQ(exceptionNameOf(e), "KTSoundFileFormatNotSupportedException") << c.format << "/" << c.sampleFormat;
        // The refusal has to leave nothing behind under the target name.
        EXPECT_FALSE(std::filesystem::exists(path("x")));
    }
    // The create function reports the same refusal as a null result, not as an exception.
    EXPECT_EQ(KTSoundFile::createForWritingAtPathWithFormat(filePath("y"), 1, 2, 44100, 68), nullptr);
}

// The input lies outside -1 to 1 on both sides, with 0.5 as a control that must pass unchanged.
TEST_F(SoundFileTest, WritingClipsToTheFormatsLargestValueWithoutTouchingTheCallersBuffers)
{
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(
        KTSoundFile::createForWritingAtPathWithFormat(filePath("clip.wav"), 2, 1, 44100, 64));
    ASSERT_TRUE(file.get());
    float samples[3] = {2.0f, -2.0f, 0.5f};
    float* buffers[1] = {samples};
    file->appendSamples(buffers, 3);
    EXPECT_EQ(file->getSampleCount(), 3);
    file->close();
    // appendSamples takes non-const pointers, so the compiler would not stop it from clipping in
    // place. The check comes after close(), which also covers work put off until then.
    EXPECT_EQ(samples[0], 2.0f);
    KTSoundFile* back = KTSoundFile::createWithContentsOfFile(filePath("clip.wav"));
    ASSERT_TRUE(back);
    float read[3];
    back->getSamplesOfChannelForRange(read, 0, 0, 3);
    EXPECT_NEAR(read[0], 0.999969f, 1.0f / 32768);
    // The limits are symmetric: 0.999969 is 32767/32768, and -2.0 must land on its negative. A
    // result of -1.0 would be 0.000031 away, just over the tolerance of 1/32768 (about 0.0000305),
    // and so would fail.
    EXPECT_NEAR(read[1], -0.999969f, 1.0f / 32768);
    EXPECT_NEAR(read[2], 0.5f, 1.0f / 32768);
}

TEST_F(SoundFileTest, AReplacedFileKeepsItsOldContentsUntilClose)
{
    writeBytes(path("take.aif"), "old contents");
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(
        KTSoundFile::createForWritingAtPathWithFormat(filePath("take.aif"), 3, 2, 44100, 65));
    ASSERT_TRUE(file.get());
    auto samples = testChannels(2, 500);
    auto pointers = pointersOf(samples);
    file->appendSamples(pointers.data(), 500);
    // This must stand between appendSamples and close(): the samples have been handed over, but
    // the old file is still what a reader finds under the name.
    EXPECT_EQ(readBytes(path("take.aif")), "old contents");
    file->close();
    // Count and rate still have to be answered after close(), so closing must not reset them.
    EXPECT_EQ(file->getSampleCount(), 500);
    EXPECT_EQ(file->getSampleRate(), 44100.0);
    KTSoundFile* back = KTSoundFile::createWithContentsOfFile(filePath("take.aif"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getSampleCount(), 500);
}

// The argument 1 before the user info selects the split layout; the other tests pass 0. The name
// given is not itself a file that gets read back: the channel tag goes in front of the extension,
// making mix.L.wav and mix.R.wav.
TEST_F(SoundFileTest, TheSplitLayoutWritesOneMonoFilePerChannel)
{
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    file->initForWritingAtPathWithFormat(filePath("mix.wav"), 2, 2, 44100, 64, 1, nullptr);
    // The path of a channel is already known before any samples are appended. Channel 1 is the
    // right one.
    EXPECT_EQ(textOf(file->getFilePathOfChannel(1)->getLastPathComponent()), "mix.R.wav");
    auto samples = testChannels(2, 700);
    auto pointers = pointersOf(samples);
    file->appendSamples(pointers.data(), 700);
    file->close();
    for (int c = 0; c < 2; c++) {
        KTSoundFile* channel = KTSoundFile::createWithContentsOfFile(filePath(c == 0 ? "mix.L.wav" : "mix.R.wav"));
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->getChannelCount(), 1);
        EXPECT_EQ(channel->getSampleCount(), 700);
        float value = 0;
        // One frame is enough to tell the files apart. For frame 123 the signal is (549 - 1000) /
        // 1111, about -0.41, in channel 0 and (1562 - 1000) / 1111, about 0.51, in channel 1, so
        // swapped files fail.
        channel->getSamplesOfChannelForRange(&value, 0, 123, 1);
        EXPECT_NEAR(value, testSignal(123, c), toleranceOf(64));
    }
}

// The contents decide, not the name: no.wav has the right extension and is still turned down. A
// null path is answered with false.
TEST_F(SoundFileTest, FileIsSoundfileAnswersForReadableFilesOnly)
{
    writeTestFile("yes.wav", 2, 1, 64, 10);
    writeBytes(path("no.wav"), "this is not a sound file at all");
    EXPECT_TRUE(KTSoundFile::fileIsSoundfile(filePath("yes.wav")));
    EXPECT_FALSE(KTSoundFile::fileIsSoundfile(filePath("no.wav")));
    EXPECT_FALSE(KTSoundFile::fileIsSoundfile(filePath("")));
    EXPECT_FALSE(KTSoundFile::fileIsSoundfile(nullptr));
}

TEST_F(SoundFileTest, DescriptionAndDuration)
{
    writeTestFile("d.aif", 3, 2, 64, 22050);
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath("d.aif"));
    ASSERT_TRUE(file);
    // 22050 frames at the helper's default rate of 44100 Hz last half a second.
    EXPECT_DOUBLE_EQ(file->getDuration(), 0.5);
    // rfind with start position 0 can match at the beginning only, so this asks whether the
    // description starts with "AIFF, ".
    EXPECT_EQ(textOf(file->getFormatDescription()).rfind("AIFF, ", 0), 0u);
    EXPECT_NE(textOf(file->getFormatDescription()).find("44100 Hz"), std::string::npos);
}

//==============================================================================
// User info

TEST_F(SoundFileTest, InstrumentChunksGoIntoTheFileAndComeBack)
{
    for (KTSoundFileFormat format : {2, 3}) {
        KTDictionary* info = KTDictionary::create();
        KTDictionary* chunks = KTDictionary::create();
        // The arguments are base note, detune, lowest and highest note, lowest and highest
        // velocity, and gain. They all differ, so exchanged fields are noticed, and the negative
        // detune and gain show that the sign survives the file.
        KTSoundFileInstrumentChunk* inst = KTSoundFileInstrumentChunk::createWithParameter(format, 62, -5, 10, 100, 1, 127, -3);
        // The chunk is filed under its own identifier. Reading it back below uses the literal key
        // "KTSoundFileInstrumentChunk", so changing the identifier breaks this test.
        chunks->setObjectForKey(inst, inst->getIdentifier());
        info->setObjectForKey(chunks, KTSTR("chunks"));
        const std::string name = format == 2 ? "inst.wav" : "inst.aif";
        writeTestFile(name, format, 1, 64, 101, 44100.0, info);

        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath(name));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->getSampleCount(), 101);
        auto* readChunks = KTCast<KTDictionary>(file->getUserInfo()->getObjectForKey(KTSTR("chunks")));
        ASSERT_TRUE(readChunks);
        auto* back = KTCast<KTSoundFileInstrumentChunk>(readChunks->getObjectForKey(KTSTR("KTSoundFileInstrumentChunk")));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->getBaseNote(), 62);
        EXPECT_EQ(back->getDetune(), -5);
        EXPECT_EQ(back->getLowNote(), 10);
        EXPECT_EQ(back->getHighNote(), 100);
        EXPECT_EQ(back->getLowVelocity(), 1);
        EXPECT_EQ(back->getHighVelocity(), 127);
        EXPECT_EQ(back->getGain(), -3);
    }
    // Format 1 has no instrument chunk, so none can be created for it and the result is null.
    EXPECT_EQ(KTSoundFileInstrumentChunk::createWithParameter(1, 60, 0, 0, 127, 1, 127, 0), nullptr);
}

TEST_F(SoundFileTest, ATimeStampRegionBecomesBroadcastDataAndComesBackAsAWholeFileRegion)
{
    KTDictionary* region = KTDictionary::create();
    // 5000000000 is larger than 4294967295, so the value survives only if all 64 bits are written
    // and read.
    region->setObjectForKey(KTNumber::createWithInt64Value(5000000000LL), KTSTR("userTimeStamp"));
    KTDictionary* regionList = KTDictionary::create();
    // The null pointer ends the argument list; it is not an element, so the list has one region.
    regionList->setObjectForKey(KTList::createWithObjects(region, nullptr), KTSTR("regions"));
    KTDictionary* chunks = KTDictionary::create();
    chunks->setObjectForKey(regionList, KTSTR("regionList"));
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(chunks, KTSTR("chunks"));
    // An odd data length puts a pad byte before the chunk.
    writeTestFile("stamp.wav", 2, 1, 67, 333, 44100.0, info);

    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath("stamp.wav"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSampleCount(), 333);
    auto* readChunks = KTCast<KTDictionary>(file->getUserInfo()->getObjectForKey(KTSTR("chunks")));
    ASSERT_TRUE(readChunks);
    auto* regions = KTCast<KTList>(KTCast<KTDictionary>(readChunks->getObjectForKey(KTSTR("regionList")))
                                       ->getObjectForKey(KTSTR("regions")));
    ASSERT_TRUE(regions);
    ASSERT_EQ(regions->getCount(), 1);
    auto* back = KTCast<KTDictionary>(regions->getObjectAtIndex(0));
    EXPECT_EQ(KTCast<KTNumber>(back->getObjectForKey(KTSTR("userTimeStamp")))->getInt64Value(), 5000000000LL);
    // The region written had a time stamp and nothing else. The reader supplies the rest: the
    // range covers the whole file, 0 to 333, and the name is the file's name without its
    // extension.
    EXPECT_EQ(KTCast<KTNumber>(back->getObjectForKey(KTSTR("startFrame")))->getInt64Value(), 0);
    EXPECT_EQ(KTCast<KTNumber>(back->getObjectForKey(KTSTR("stopFrame")))->getInt64Value(), 333);
    EXPECT_EQ(textOf(KTCast<KTString>(back->getObjectForKey(KTSTR("name")))), "stamp");
}

TEST_F(SoundFileTest, AFileWithoutChunksHasNoChunksEntry)
{
    writeTestFile("plain.wav", 2, 2, 64, 10);
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath("plain.wav"));
    ASSERT_TRUE(file);
    // The user info itself exists even for a plain file. What is absent is the entry, so callers
    // must expect null for the key and not an empty dictionary.
    EXPECT_EQ(file->getUserInfo()->getObjectForKey(KTSTR("chunks")), nullptr);
}

//==============================================================================
// Input that does not hold together

// A little WAVE file built by hand, so that single fields can be forged.
struct WaveBuilder {
    // Holds the chunks alone; file() puts the RIFF header in front of them.
    std::string bytes;
    // Copies exactly four characters, so shorter names must be filled with spaces, as in "fmt "
    // and "cue ".
    void id(const char* text) { bytes.append(text, 4); }
    // Low byte first, as RIFF files store numbers: 0x1234 becomes 34 12. Bits above the sixteenth
    // are dropped by the casts, which u32 relies on when it splits its value in two.
    void u16(uint32_t v) { bytes.push_back(char(v)), bytes.push_back(char(v >> 8)); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    // forgedSize changes the size field and nothing else: the body is written in full, and the pad
    // byte follows the body's real length. A negative value means the true size.
    void chunk(const char* name, const std::string& body, int64_t forgedSize = -1)
    {
        id(name);
        u32(uint32_t(forgedSize >= 0 ? forgedSize : int64_t(body.size())));
        bytes += body;
        if (body.size() & 1)
            bytes.push_back(0);
    }
    // Builds the 16-byte body of a format chunk: tag, channels, rate, bytes per second, bytes per
    // frame, bits. For 2 channels of 16 bits at 44100 Hz that is 4 bytes per frame and 176400
    // bytes per second. Absurd rates simply wrap in the unsigned product, so forged input can be
    // built without undefined behaviour.
    static std::string fmt(int tag, int channels, uint32_t rate, int bits)
    {
        WaveBuilder b;
        const int bytes = (bits + 7) / 8;
        b.u16(uint32_t(tag)), b.u16(uint32_t(channels)), b.u32(rate), b.u32(rate * uint32_t(channels * bytes));
        b.u16(uint32_t(channels * bytes)), b.u16(uint32_t(bits));
        return b.bytes;
    }
    std::string file() const
    {
        WaveBuilder riff;
        riff.id("RIFF");
        // The RIFF size leaves out the first 8 bytes of the file but counts the form name "WAVE",
        // hence the 4.
        riff.u32(uint32_t(bytes.size() + 4));
        riff.id("WAVE");
        return riff.bytes + bytes;
    }
};

TEST_F(SoundFileTest, ForgedWaveFieldsAreRefusedWithTheirException)
{
    const std::string samples(400, '\x11');
    // Puts the extra chunks between format and data, so the reader meets the forged chunk before
    // it has found any samples.
    auto wave = [&](const std::string& fmt, const std::string& extra = "", int64_t dataSize = -1) {
        WaveBuilder b;
        b.chunk("fmt ", fmt);
        b.bytes += extra;
        b.chunk("data", samples, dataSize);
        return b.file();
    };
    // The count reads as 0x0FFFFFFF, or 268435455 cue points, while the 24 bytes after it have
    // room for a single one. A reader that trusted the count would run far beyond the chunk.
    WaveBuilder hugeCue;
    hugeCue.chunk("cue ", std::string("\xFF\xFF\xFF\x0F", 4) + std::string(24, '\0'));
    // Four bytes of body that claim to be 0x7FFFFFF0, so stepping over the chunk leads past the
    // end of the file.
    WaveBuilder runaway;
    runaway.chunk("junk", "abcd", 0x7FFFFFF0);

    // The two names separate two situations. Input of a kind the reader does not handle, such as
    // ADPCM, mu-law or 4000 channels, is "not supported"; fields that contradict themselves or the
    // file's length, or that are zero where they cannot be, mean "cannot read". An empty file
    // counts as the first kind.
    const struct {
        const char* what;
        std::string bytes;
        const char* exception;
    } cases[] = {
        {"empty file", "", "KTSoundFileFormatNotSupportedException"},
        {"zero channels", wave(WaveBuilder::fmt(1, 0, 44100, 16)), "KTSoundFileCannotReadFileException"},
        {"zero rate", wave(WaveBuilder::fmt(1, 2, 0, 16)), "KTSoundFileCannotReadFileException"},
        {"absurd rate", wave(WaveBuilder::fmt(1, 2, 0xFFFFFFFF, 16)), "KTSoundFileCannotReadFileException"},
        {"ADPCM", wave(WaveBuilder::fmt(2, 2, 44100, 16)), "KTSoundFileFormatNotSupportedException"},
        {"mu-law", wave(WaveBuilder::fmt(7, 1, 8000, 8)), "KTSoundFileFormatNotSupportedException"},
        {"too many channels", wave(WaveBuilder::fmt(1, 4000, 44100, 8)), "KTSoundFileFormatNotSupportedException"},
        {"short format", wave(WaveBuilder::fmt(1, 2, 44100, 16).substr(0, 12)), "KTSoundFileCannotReadFileException"},
        {"cue count past its chunk", wave(WaveBuilder::fmt(1, 2, 44100, 16), hugeCue.bytes), "KTSoundFileCannotReadFileException"},
        {"chunk past the end", wave(WaveBuilder::fmt(1, 2, 44100, 16), runaway.bytes), "KTSoundFileCannotReadFileException"},
        {"no data", [] { WaveBuilder b; b.chunk("fmt ", WaveBuilder::fmt(1, 2, 44100, 16)); return b.file(); }(),
            "KTSoundFileCannotReadFileException"},
        {"other RIFF form", "RIFF\x04\0\0\0AVI ", "KTSoundFileFormatNotSupportedException"},
    };
    for (const auto& c : cases) {
        writeBytes(path("bad.wav"), c.bytes);
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        KTException* e = KTCatchException([&] { file->initWithContentsOfFile(filePath("bad.wav")); });
        EXPECT_EQ(exceptionNameOf(e), c.exception) << c.what;
        // A failed init must leave the object closed, since it still exists here and is released
        // afterwards in the normal way.
        EXPECT_FALSE(file->isOpen()) << c.what;
        EXPECT_EQ(KTSoundFile::createWithContentsOfFile(filePath("bad.wav")), nullptr) << c.what;
    }
    // A file that does not exist has an exception name of its own, distinct from both names used
    // for bad contents.
    EXPECT_EQ(exceptionNameOf(KTCatchException([&] {
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        file->initWithContentsOfFile(filePath("missing.wav"));
    })),
        "KTSoundFileCannotOpenFileException");
}

// The sample data is treated more leniently than other chunks: a junk chunk past the end is
// refused in the test above, but a data chunk is shortened to what is there. The size claims
// 0xFFFFFF00 bytes and 401 follow; at 4 bytes per frame that makes 100 whole frames, and the odd
// byte is dropped.
TEST_F(SoundFileTest, SampleDataRunningPastTheEndIsCutThere)
{
    WaveBuilder b;
    b.chunk("fmt ", WaveBuilder::fmt(1, 2, 44100, 16));
    b.id("data");
    b.u32(0xFFFFFF00);
    b.bytes += std::string(401, '\0');
    writeBytes(path("cut.wav"), b.file());
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(filePath("cut.wav"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSampleCount(), 100);
}

// Cuts of a valid file of each format either open with no more
// frames than the whole file or is refused with one of the reader's names.
TEST_F(SoundFileTest, EveryCutOfAFileIsReadOrRefusedCleanly)
{
    KTDictionary* info = KTDictionary::create();
    KTDictionary* chunks = KTDictionary::create();
    // The chunk is made for format 3, so the loop passes the info to the AIFF files alone. They
    // then have a further chunk whose cuts can be tried.
    KTSoundFileInstrumentChunk* inst = KTSoundFileInstrumentChunk::createWithParameter(3, 60, 0, 0, 127, 1, 127, 0);
    chunks->setObjectForKey(inst, inst->getIdentifier());
    info->setObjectForKey(chunks, KTSTR("chunks"));
    const struct {
        KTSoundFileFormat format;
        KTAudioSampleFormat sampleFormat;
        const char* name;
    } files[] = {{2, 68, "whole.wav"}, {3, 68, "whole.aif"}, {3, 64, "whole2.aif"}, {1, 65, "whole.au"}};
    for (const auto& f : files) {
        writeTestFile(f.name, f.format, 2, f.sampleFormat, 20, 44100.0, f.format == 3 ? info : nullptr);
        const std::string whole = readBytes(path(f.name));
        // Starts with an empty file and stops one byte short of the whole. With a file of 200
        // bytes, cuts 0 to 100 and 160 to 199 are all tried, and between them just 112, 128 and
        // 144.
        for (size_t cut = 0; cut < whole.size(); cut++) {
            // Every byte of the headers and of the trailing chunks; the samples between by steps.
            if (cut > 100 && cut + 40 < whole.size() && cut % 16 != 0)
                continue;
            const std::string name = std::string(f.name) + "." + std::to_string(cut);
            writeBytes(path(name), whole.substr(0, cut));
            KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
            KTException* e = KTCatchException([&] { file->initWithContentsOfFile(filePath(name)); });
            if (e) {
                // This name hides the file name of the outer scope, so the message below prints
                // the exception. A "cannot open" exception is not accepted, as the cut file does
                // exist.
                const std::string name = exceptionNameOf(e);
                EXPECT_TRUE(name == "KTSoundFileCannotReadFileException" || name == "KTSoundFileFormatNotSupportedException")
                    << f.name << " cut at " << cut << ": " << name;
            } else {
                // An upper bound, not an exact count: a cut within the samples leaves fewer
                // frames, one in a trailing chunk may leave all 20.
                EXPECT_LE(file->getSampleCount(), 20) << f.name << " cut at " << cut;
            }
        }
    }
}

TEST_F(SoundFileTest, AiffAndSndFieldsAreChecked)
{
    // Builds a whole AIFF or AIFC file with one COMM and one SSND chunk, numbers stored high byte
    // first. The compression type, if given, is followed by an empty name, a zero length byte and
    // its pad, which brings COMM from 18 to 24 bytes.
    auto aiff = [](const char* form, const std::string& comm, const char* compression = nullptr) {
        std::string body = std::string(form, 4);
        std::string c = comm;
        if (compression)
            c += std::string(compression, 4) + std::string("\0\0", 2);
        auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        body += "COMM" + be32(uint32_t(c.size())) + c;
        if (c.size() & 1)
            body.push_back(0);
        // The size is 8 bytes for offset and block size plus 8 bytes of samples, which is 2 frames
        // of 2 channels with 16 bits.
        body += "SSND" + be32(8 + 8) + std::string(16, '\0');
        return "FORM" + be32(uint32_t(body.size())) + body;
    };
    // Channels 2, frames 2, 16 bits, 44100 Hz.
    const std::string rate("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    // The lengths are given explicitly because the literals contain zero bytes, at which a plain
    // conversion would stop.
    const std::string good = std::string("\0\x02\0\0\0\x02\0\x10", 8) + rate;
    const std::string zeroChannels = std::string("\0\0\0\0\0\x02\0\x10", 8) + rate;
    const std::string infiniteRate = std::string("\0\x02\0\0\0\x02\0\x10", 8) + std::string("\x7F\xFF\0\0\0\0\0\0\0\0", 10);
    // Claims 0xFFFFFFFF frames while the sample chunk still holds 2. This is not refused: the
    // cases below expect the count to be cut to 2.
    const std::string hugeFrames = std::string("\0\x02\xFF\xFF\xFF\xFF\0\x10", 8) + rate;
    // The header takes 24 bytes, so offset 24 points right at the samples. The size 0xFFFFFFFF
    // means "unknown" in this format, leaving the reader to use the rest of the file: 16 bytes, or
    // 8 mono frames of 16 bits.
    auto snd = [](uint32_t offset, uint32_t encoding, uint32_t channels) {
        auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        return ".snd" + be32(offset) + be32(0xFFFFFFFF) + be32(encoding) + be32(8000) + be32(channels) + std::string(16, '\0');
    };
    // "(none)" is the text exceptionNameOf gives for no exception, so good and bad input go
    // through the same comparison. The frame count is looked at for the good cases alone.
    const struct {
        const char* what;
        std::string bytes;
        const char* exception;
        int64_t frames;
    } cases[] = {
        {"good AIFF", aiff("AIFF", good), "(none)", 2},
        {"huge frame count is cut to the data", aiff("AIFF", hugeFrames), "(none)", 2},
        {"zero channels", aiff("AIFF", zeroChannels), "KTSoundFileCannotReadFileException", 0},
        {"infinite rate", aiff("AIFF", infiniteRate), "KTSoundFileCannotReadFileException", 0},
        {"sowt", aiff("AIFC", good, "sowt"), "(none)", 2},
        {"ulaw", aiff("AIFC", good, "ulaw"), "KTSoundFileFormatNotSupportedException", 0},
        {"AIFC without compression", aiff("AIFC", good), "KTSoundFileCannotReadFileException", 0},
        {"SND 16 bit", snd(24, 3, 1), "(none)", 8},
        {"SND mu-law", snd(24, 1, 1), "KTSoundFileFormatNotSupportedException", 0},
        {"SND offset past the end", snd(4000, 3, 1), "KTSoundFileCannotReadFileException", 0},
        {"SND zero channels", snd(24, 3, 0), "KTSoundFileCannotReadFileException", 0},
    };
    for (const auto& c : cases) {
        // The name has no extension, yet the good cases must open, so the format has to be found
        // from the contents.
        writeBytes(path("f"), c.bytes);
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        KTException* e = KTCatchException([&] { file->initWithContentsOfFile(filePath("f")); });
        EXPECT_EQ(exceptionNameOf(e), c.exception) << c.what;
        if (!e) {
            EXPECT_EQ(file->getSampleCount(), c.frames) << c.what;
        }
    }
}

} // namespace

namespace {

//==============================================================================
// Paths

TEST_F(SoundFileTest, SplitStereoPairsAreKnownByTheirLeftFile)
{
    // One letter is enough as contents, since these lookups need the files to exist but not to be
    // sound files.
    writeBytes(path("Song.L.aif"), "l");
    writeBytes(path("Song.R.aif"), "r");
    writeBytes(path("Solo-L.wav"), "l");
    // Both halves of a pair lead to the left file's path, so a pair has one identity whichever
    // half it was reached by.
    EXPECT_EQ(textOf(KTSoundFile::getUnifiedPath(filePath("Song.R.aif"))->getLastPathComponent()), "Song.L.aif");
    EXPECT_EQ(textOf(KTSoundFile::getUnifiedPath(filePath("Song.L.aif"))->getLastPathComponent()), "Song.L.aif");
    // Without its partner a file is known by its own path.
    EXPECT_EQ(textOf(KTSoundFile::getUnifiedPath(filePath("Solo-L.wav"))->getLastPathComponent()), "Solo-L.wav");
    EXPECT_EQ(textOf(KTSoundFile::getComplementaryPathForSplitStereoPath(filePath("Song.L.aif"), 1)->getLastPathComponent()),
        "Song.R.aif");
    // Null has two causes here: the partner file does not exist, or, on the next line of checks,
    // the name carries no channel tag at all.
    EXPECT_EQ(KTSoundFile::getComplementaryPathForSplitStereoPath(filePath("Solo-L.wav"), 1), nullptr);
    EXPECT_EQ(KTSoundFile::getComplementaryPathForSplitStereoPath(filePath("Song.aif"), 0), nullptr);
}

TEST_F(SoundFileTest, AlternateNamesKeepTheTagAndExtensionAndCountUp)
{
    auto nameOf = [&](KTFilePath* p) { return p ? textOf(p->getLastPathComponent()) : "(none)"; };
    // With no base given, the base is taken from the path. The addition goes between the base and
    // the channel tag, so the result still reads as the left half of a pair.
    KTFilePath* first = KTSoundFile::createAlternameFilePath(filePath("Song.L.aif"), nullptr, KTSTR(".hrmv"), 4, true);
    EXPECT_EQ(nameOf(first), "Song.hrmv.L.aif");
    writeBytes(path("Song.hrmv.L.aif"), "x");
    // The last argument asks for a name not yet in use. The first choice was just created on disk,
    // so a 1 is inserted after the addition and before the tag.
    EXPECT_EQ(nameOf(KTSoundFile::createAlternameFilePath(filePath("Song.L.aif"), nullptr, KTSTR(".hrmv"), 4, true)),
        "Song.hrmv.1.L.aif");
    // With false the existing file is ignored and the first choice comes back, so the caller may
    // be handed the name of a file that exists.
    EXPECT_EQ(nameOf(KTSoundFile::createAlternameFilePath(filePath("Song.L.aif"), nullptr, KTSTR(".hrmv"), 4, false)),
        "Song.hrmv.L.aif");
    // A base of the caller's, slashes made harmless, no sound-file extension.
    EXPECT_EQ(nameOf(KTSoundFile::createAlternameFilePath(filePath("x.wav"), KTSTR("Verse/2"), KTSTR(" copy"), 4, true)),
        "Verse_2 copy");
    // Long names shorten the base so that the whole name has 27 characters.
    const std::string long_ = nameOf(KTSoundFile::createAlternameFilePath(
        filePath("A very long name of a recorded take.wav"), nullptr, KTSTR(".hrmv"), 4, true));
    // The base gives way, while addition and extension stay whole: 18 characters of base, 5 of
    // ".hrmv" and 4 of ".wav" make 27.
    EXPECT_EQ(long_, "A very long name o.hrmv.wav");
    EXPECT_EQ(long_.size(), 27u);
}

// A chunk of odd size is followed by a pad byte; writers that leave it out
// are common, and their files are read as meant: the samples after such a
// chunk are the file's, whichever chunk comes between.
TEST_F(SoundFileTest, AChunkOfOddSizeIsReadWithOrWithoutItsPadByte)
{
    auto le32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    };
    auto le16 = [](std::string& out, uint16_t v) {
        out += char(v);
        out += char(v >> 8);
    };
    constexpr int kFrames = 100;
    struct {
        const char* name;
        const char* oddChunk;
        bool padded;
    } const cases[] = {
        {"padded junk chunk", "junk", true},
        {"unpadded junk chunk", "junk", false},
        {"unpadded LIST chunk", "LIST", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = "WAVE";
        body += "fmt ";
        le32(body, 16);
        le16(body, 1);
        le16(body, 1);
        le32(body, 44100);
        le32(body, 44100 * 2);
        le16(body, 2);
        le16(body, 16);
        body += c.oddChunk;
        // The size field says 5 with or without the pad byte, because padding is not counted. The
        // reader cannot tell the two layouts apart from this field.
        le32(body, 5);
        body += std::string(c.oddChunk) == "LIST" ? "INFOx" : "odd!!";
        // Without the pad byte the data chunk starts at file offset 49 instead of 50. A reader
        // that simply rounded up to an even offset would see "ata" and lose the samples.
        if (c.padded)
            body += '\0';
        body += "data";
        le32(body, kFrames * 2);
        // The values run from -5000 to 4900 in steps of 100, so samples read from a shifted
        // position do not match.
        for (int i = 0; i < kFrames; ++i)
            le16(body, uint16_t(int16_t(i * 100 - 5000)));
        std::string file = "RIFF";
        // The body already begins with "WAVE", so its length is the RIFF size without any
        // addition.
        le32(file, uint32_t(body.size()));
        file += body;
        std::ofstream(path("odd.wav"), std::ios::binary) << file;
        KTRef<KTSoundFile> sound = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("odd.wav")));
        ASSERT_NE(sound.get(), nullptr);
        ASSERT_EQ(sound->getSampleCount(), kFrames);
        std::vector<float> samples(kFrames);
        sound->getSamplesOfChannelForRange(samples.data(), 0, 0, kFrames);
        // The integers were written directly, so there is no rounding to allow for and the
        // comparison is nearly exact. Full scale is 32768: frame 0 must read as -5000/32768, about
        // -0.1526.
        for (int i = 0; i < kFrames; ++i)
            ASSERT_FLOAT_EQ(samples[size_t(i)], float(i * 100 - 5000) / 32768.0f) << i;
        // The next case writes odd.wav again, so this file is closed before its contents are
        // replaced.
        sound->close();
    }
}

} // namespace
