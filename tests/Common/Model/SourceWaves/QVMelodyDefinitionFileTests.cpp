// Melody-definition files: the tagged layout written beside the sound file,
// reading it back, the detection state from its INFO chunk, files of newer
// versions, damaged files and files inside sound banks.
#include "SourceWaveFixtures.h"

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A file that can't be opened gives an empty vector, just as an empty file does, because the
// iterator of a stream with no data equals the end iterator at once.
std::vector<unsigned char> bytesOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the next line of a test can already read the new bytes.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the four bytes from index at, most significant first, so 00 00 00 04 gives 4. The caller
// must make sure that at + 3 is inside the vector. Each byte is widened to uint32_t before the
// shift; otherwise a first byte of 0x80 or more would be shifted into the sign bit of an int.
uint32_t bigEndianAt(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// One tagged section of a definition file. The offset is that of the payload, not of the header:
// the key starts 8 bytes before it and the length field 4 bytes before it, which the damage test
// relies on.
struct Chunk {
    std::string key;
    size_t offset;
    uint32_t length;
};

// Walks the sections after the four-byte KTOA tag. Each has a four-character key, a big-endian
// length and then the payload: a VRSN of 4 bytes at position 4 has its payload at 12, and the next
// header is at 16. The format checks are EXPECTs because gtest's ASSERT macros need a function
// that returns void.
std::vector<Chunk> chunksOf(const std::vector<unsigned char>& b)
{
    std::vector<Chunk> chunks;
    EXPECT_GE(b.size(), 4u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KTOA");
    // Goes on only while a full 8-byte header fits, so a shorter tail is ignored. A length that
    // points past the end of the file is kept as read and simply ends the walk.
    for (size_t at = 4; at + 8 <= b.size();) {
        Chunk c{std::string(b.begin() + long(at), b.begin() + long(at) + 4), at + 8, bigEndianAt(b, at + 4)};
        chunks.push_back(c);
        at += 8 + c.length;
    }
    return chunks;
}

// Joins the keys with single spaces, so that one string comparison checks which chunks are there,
// how many and in what order.
std::string keysOf(const std::vector<Chunk>& chunks)
{
    std::string keys;
    for (const Chunk& c : chunks)
        keys += (keys.empty() ? "" : " ") + c.key;
    return keys;
}

// Answers alert panels from a script instead of showing them. The runner is installed as a plain
// function pointer and can't carry an object, hence the static members. They outlive a test, so
// SetUp resets the count and the answer; lastText keeps its old value until the next alert.
struct ScriptedAlerts {
    // In these tests 0 goes ahead (open the newer file, update the older one) and 1 declines.
    static inline int answer = 0;
    static inline int count = 0;
    static inline std::string lastText;
    static int run(const KTString*, const KTString* text, const KTString*, const KTString*, const KTString*, int)
    {
        ++count;
        // The text is copied into a std::string, so tests can compare it after the KTString of the
        // alert is gone.
        lastText = const_cast<KTString*>(text)->getCString();
        return answer;
    }
};

class MelodyDefinitionFileTest : public SourceWaveTest {
protected:
    // The base fixture comes first, since the sound file and the preferences path are made through
    // it. The preferences are pointed at a file of this fixture, so that what a test sets stays
    // out of the user's own. The retain keeps the path usable for the whole test and is matched by
    // the release in TearDown.
    void SetUp() override
    {
        SourceWaveTest::SetUp();
        sound = writeSound("take.wav", 1, 44100);
        sound->retain();
        preferencesFile = path("preferences.plist");
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(preferencesFile.c_str()));
        ScriptedAlerts::count = 0;
        ScriptedAlerts::answer = 0;
        KTSetAlertPanelRunner(&ScriptedAlerts::run);
    }
    // Undoes SetUp in reverse order, with the base fixture last. The runner and the default
    // preferences are shared state, and a value left there, such as QVWritePeriodsToQVD, would
    // change the chunks that later tests expect.
    void TearDown() override
    {
        KTSetAlertPanelRunner(nullptr);
        KTPreferences::_resetDefaultPreferences();
        sound->release();
        SourceWaveTest::TearDown();
    }

    QVSourceWavePool* sharedPool() { return QVSourceWavePool::si(); }

    // An analysed wave of take.wav with its definition file written.
    KTRef<QVSourceWave> writtenWave()
    {
        KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), sound);
        // An EXPECT, as the function returns a value and ASSERT would not compile here. A failed
        // write is reported, and the test goes on with the wave.
        EXPECT_TRUE(sharedPool()->writeSourceWaveToFile(wave.get()));
        return wave;
    }

    // Forgets the pooled wave so that the next request reads the file.
    void forget(QVSourceWave* wave) { sharedPool()->removeSourceWave(wave); }

    std::string qvd() const { return path("take.wav.qvd"); }

    KTFilePath* sound = nullptr;
    std::string preferencesFile;
};

TEST_F(MelodyDefinitionFileTest, TheDefinitionFileSitsBesideTheSoundFileUnderItsFullName)
{
    KTFilePath* definition = sharedPool()->sourceWaveFilePathForSoundFilePath(sound);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(std::string(definition->getPosixPath()->getCString()), qvd());
    EXPECT_TRUE(definition->getHFSType()->isEqualToCString("HVDD"));
    // A bare name is a file of the current folder, and so is its analysis.
    KTFilePath* bare = sharedPool()->sourceWaveFilePathForSoundFilePath(KTFilePath::createWithPosixPath(KTSTR("take.wav")));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(KTSystemTextForString(bare->getPosixPath()), (std::filesystem::current_path() / "take.wav.qvd").string());
    // Has to come before the file is written: the path can be worked out without a file, but the
    // lookup for an existing one gives null until there is one.
    EXPECT_EQ(sharedPool()->getExistingSourceWaveFilePathForSoundFilePath(sound), nullptr);
    // A single byte is no valid definition, yet it is enough here: the lookup asks whether the
    // file exists, not what is in it.
    writeBytes(qvd(), {1});
    EXPECT_NE(sharedPool()->getExistingSourceWaveFilePathForSoundFilePath(sound), nullptr);
    // On this file system the old-form name is the current one, which wins.
    EXPECT_EQ(sharedPool()->getExisting_OldFashion_SourceWaveFilePathForSoundFilePath(sound), nullptr);
}

// A sound file named without a folder, as a user types it in the folder it
// lies in, gets its analysis written beside it there, and read back.
TEST_F(MelodyDefinitionFileTest, ABareNameIsAFileOfTheCurrentFolderForItsAnalysisToo)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(path("take.wav")).parent_path());
    // The current folder belongs to the whole process. The scope guard puts it back even when the
    // ASSERT below leaves the test early, and it runs before the path it captured by reference is
    // destroyed.
    KTScopeExit back([&] { std::filesystem::current_path(before); });
    KTFilePath* bare = KTFilePath::createWithPosixPath(KTSTR("take.wav"));
    KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), bare);
    ASSERT_TRUE(wave.get());
    EXPECT_TRUE(sharedPool()->writeSourceWaveToFile(wave.get()));
    // Checks through the fixture's path rather than the bare name, which shows that the file
    // landed in the sound's own folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(qvd()));
    EXPECT_NE(sharedPool()->getExistingSourceWaveFilePathForSoundFilePath(bare), nullptr);
}

TEST_F(MelodyDefinitionFileTest, WritingGivesVersionInfoAndDataInThatOrder)
{
    KTRef<QVSourceWave> wave = writtenWave();
    EXPECT_FALSE(wave->needsToBeSaved());
    EXPECT_EQ(wave->getSaveIteration(), 5);
    std::vector<unsigned char> bytes = bytesOfFile(qvd());
    std::vector<Chunk> chunks = chunksOf(bytes);
    EXPECT_EQ(keysOf(chunks), "VRSN INFO MIDI MITO DATA");
    // The checks below index up to chunks[4], so a wrong count has to end the test here; the
    // comparison of the keys alone would let it run on.
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].length, 4u);
    // The version is four ASCII digits without a terminator. After 4 bytes of tag and 8 of header
    // they fill bytes 12 to 15 of the file.
    EXPECT_EQ(std::string(bytes.begin() + long(chunks[0].offset), bytes.begin() + long(chunks[0].offset) + 4), "2613");
    // INFO is two flag bytes: whether notes were detected, then whether the definition still needs
    // checking.
    ASSERT_EQ(chunks[1].length, 2u);
    EXPECT_EQ(bytes[chunks[1].offset], 1);
    EXPECT_EQ(bytes[chunks[1].offset + 1], wave->definitionNeedsChecking() ? 1 : 0);
    EXPECT_EQ(std::string(bytes.begin() + long(chunks[2].offset), bytes.begin() + long(chunks[2].offset) + 4), "MThd");
    EXPECT_EQ(chunks[3].length, 8u);
    // The walk itself doesn't compare lengths with the file size. This does: the length of DATA
    // must end exactly at the last byte.
    EXPECT_EQ(chunks[4].offset + chunks[4].length, bytes.size());
}

TEST_F(MelodyDefinitionFileTest, ThePeriodPreferenceAddsTheRawChunksInLittleEndianOrder)
{
    // Must be set before writtenWave(), which writes the file: the preference decides at that
    // moment whether the three extra chunks go in between INFO and MIDI.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVWritePeriodsToQVD"));
    KTRef<QVSourceWave> wave = writtenWave();
    std::vector<unsigned char> bytes = bytesOfFile(qvd());
    std::vector<Chunk> chunks = chunksOf(bytes);
    ASSERT_EQ(keysOf(chunks), "VRSN INFO PERI PCCV NPCH MIDI MITO DATA");
    // 442 floats of 4 bytes, 1768 bytes in all.
    EXPECT_EQ(chunks[3].length, 442u * 4);
    // 100.0f is 0x42C80000: little-endian 00 00 C8 42.
    const size_t pccv = chunks[3].offset;
    // The length fields of the headers are big-endian but these floats are not, so bigEndianAt
    // can't be used on them and the raw bytes are compared.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + long(pccv), bytes.begin() + long(pccv) + 4),
        (std::vector<unsigned char>{0x00, 0x00, 0xC8, 0x42}));
    EXPECT_EQ(chunks[2].length % 4, 0u);
    EXPECT_EQ(chunks[4].length, 4u);
}

TEST_F(MelodyDefinitionFileTest, AWrittenWaveIsReadBackInsteadOfDetected)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    QVSourceWave* read = sharedPool()->sourceWaveFromFile(sound);
    ASSERT_NE(read, nullptr);
    // The test still holds a reference to the old wave, so its address can't have been reused. A
    // different pointer therefore proves that a new object was made from the file.
    EXPECT_NE(read, wave.get());
    EXPECT_TRUE(read->hasDetectedNotes());
    EXPECT_EQ(read->getSaveIteration(), 5);
    EXPECT_EQ(read->getSoundFileArchiveIdentifier(), nullptr);
    EXPECT_EQ(sharedPool()->sourceWaveFromFile(sound), read) << "the second request is served by the pool";
    EXPECT_EQ(QVSourceWave::getCurrentMainFilePath(), nullptr) << "the read restores the main file path";
}

TEST_F(MelodyDefinitionFileTest, TheDetectionStateComesFromTheInfoChunk)
{
    // Both flags start as the opposite of what is expected, so the checks fail if the call leaves
    // them alone.
    bool detected = true, checking = false;
    // A sound without a definition file is no error: the result is 0, with nothing detected and
    // checking needed. Only the missing sound below gives 1.
    EXPECT_EQ(sharedPool()->getDetectionStateForSoundFilePath(nullptr, sound, &detected, &checking), 0);
    EXPECT_FALSE(detected);
    EXPECT_TRUE(checking);
    EXPECT_EQ(sharedPool()->getDetectionStateForSoundFilePath(nullptr, filePath("absent.wav"), &detected, &checking), 1);

    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    EXPECT_EQ(sharedPool()->getDetectionStateForSoundFilePath(nullptr, sound, &detected, &checking), 0);
    EXPECT_TRUE(detected);
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0) << "nothing was decoded";
}

TEST_F(MelodyDefinitionFileTest, AnUntaggedFileIsDecodedForTheStateAndDroppedAgain)
{
    KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), sound);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // Writes the bare archive, without the KTOA tag or any chunks. There is no INFO to look at, so
    // the state can only come from decoding the wave, and the pool must be empty again afterwards.
    ASSERT_TRUE(archiver->writeObjectToFile(wave.get(), filePath("take.wav.qvd")));
    forget(wave.get());
    bool detected = false, checking = true;
    EXPECT_EQ(sharedPool()->getDetectionStateForSoundFilePath(nullptr, sound, &detected, &checking), 0);
    EXPECT_TRUE(detected);
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0);

    // Rewrites the file in the chunked layout, which takes another decoding, and again leaves no
    // wave in the pool.
    sharedPool()->updateQVDToCurrentFormat(sound);
    EXPECT_EQ(keysOf(chunksOf(bytesOfFile(qvd()))), "VRSN INFO MIDI MITO DATA");
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0);
}

TEST_F(MelodyDefinitionFileTest, AFileOfANewerVersionAsksFirst)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    std::vector<unsigned char> bytes = bytesOfFile(qvd());
    // Byte 15 is the last digit of the version: tag 0 to 3, key 4 to 7, length 8 to 11, digits 12
    // to 15. It depends on VRSN being the first chunk.
    bytes[15] = '4'; // "2614"
    writeBytes(qvd(), bytes);
    // Lets the pool put its questions through the alert runner. With this off it asks nothing, as
    // the damage test shows.
    sharedPool()->setAutorunsPanels(true);
    KTFilePath* definition = sharedPool()->sourceWaveFilePathForSoundFilePath(sound);

    ScriptedAlerts::answer = 1;
    // Declining leaves the read by an exception, not by a null result, so it has to be caught
    // here. The main file path must be restored on this way out too.
    KTException* cancelled = KTCatchException([&]() { sharedPool()->readSourceWaveFromFile(nullptr, definition, sound); });
    ASSERT_NE(cancelled, nullptr);
    EXPECT_TRUE(cancelled->getName()->isEqualToCString("QVUserCancelException"));
    EXPECT_EQ(ScriptedAlerts::lastText, "The QVD File take.wav.qvd was written by a newer version of Harmova.");
    EXPECT_EQ(QVSourceWave::getCurrentMainFilePath(), nullptr);

    ScriptedAlerts::answer = 0;
    EXPECT_NE(sharedPool()->readSourceWaveFromFile(nullptr, definition, sound), nullptr);
    // One alert for each of the two reads: the answer to this question is not remembered.
    EXPECT_EQ(ScriptedAlerts::count, 2);
}

TEST_F(MelodyDefinitionFileTest, AFileOfThisVersionOrWithoutVersionIsReadWithoutAsking)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    sharedPool()->setAutorunsPanels(true);
    KTFilePath* definition = sharedPool()->sourceWaveFilePathForSoundFilePath(sound);
    QVSourceWave* read = sharedPool()->readSourceWaveFromFile(nullptr, definition, sound);
    ASSERT_NE(read, nullptr);
    forget(read);
    std::vector<unsigned char> bytes = bytesOfFile(qvd());
    // Only the first letter of the key changes. The length after it stays right, so a reader can
    // step over the unknown chunk and reach the others.
    bytes[4] = 'X'; // the version chunk becomes an unknown one
    writeBytes(qvd(), bytes);
    EXPECT_NE(sharedPool()->readSourceWaveFromFile(nullptr, definition, sound), nullptr);
    EXPECT_EQ(ScriptedAlerts::count, 0);
}

TEST_F(MelodyDefinitionFileTest, DamagedFilesGiveNoWaveAndOfferRedetection)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    const std::vector<unsigned char> good = bytesOfFile(qvd());
    const std::vector<Chunk> chunks = chunksOf(good);
    struct Damage { const char* what; std::vector<unsigned char> bytes; };
    std::vector<Damage> damages;
    std::vector<unsigned char> garbage = good;
    // Chunk 2 is MIDI, so the damage starts 8 bytes into its payload and runs to the end of the
    // file. A step of 7 is shorter than an 8-byte header, so the headers of MITO and DATA are hit
    // as well, and the XOR with a nonzero value changes each byte it touches.
    for (size_t i = chunks[2].offset + 8; i < garbage.size(); i += 7)
        garbage[i] ^= 0x5A;
    damages.push_back({"scrambled archive", garbage});
    // Keeps VRSN, INFO and the first half of the MIDI payload; the length of MIDI now promises
    // more bytes than follow.
    std::vector<unsigned char> cut(good.begin(), good.begin() + long(chunks[2].offset + chunks[2].length / 2));
    damages.push_back({"cut inside the archive", cut});
    std::vector<unsigned char> longLength = good;
    // Four bytes before the payload is the top byte of the big-endian length. With 0x7F there the
    // length is at least 0x7F000000, over two billion, yet still positive as a signed 32-bit
    // number.
    longLength[chunks[2].offset - 4] = 0x7F;
    damages.push_back({"length beyond the file", longLength});
    // Taking off 8 more bytes removes the MIDI header too, so this file ends cleanly after INFO,
    // with no broken chunk in it.
    std::vector<unsigned char> noData(good.begin(), good.begin() + long(chunks[2].offset - 8));
    damages.push_back({"no data chunk", noData});

    KTFilePath* definition = sharedPool()->sourceWaveFilePathForSoundFilePath(sound);
    for (const Damage& d : damages) {
        writeBytes(qvd(), d.bytes);
        QVSourceWave* read = nullptr;
        LogLines log;
        // The result is null after an exception as well, since read starts that way. This check
        // tells the two apart: damage must be reported by the null result alone.
        EXPECT_EQ(KTCatchException([&]() { read = sharedPool()->readSourceWaveFromFile(nullptr, definition, sound); }), nullptr) << d.what;
        EXPECT_EQ(read, nullptr) << d.what;
        EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0) << d.what;
    }

    sharedPool()->setAutorunsPanels(true);
    ScriptedAlerts::answer = 1; // "Don't Open"
    // The last damaged content, the one without a data chunk, is still on disk from the loop.
    EXPECT_EQ(sharedPool()->sourceWaveFromFile(sound), nullptr);
    EXPECT_EQ(ScriptedAlerts::lastText, "The Detection File (.qvd) for Sound File take.wav is not valid.");
    sharedPool()->setAutorunsPanels(false);
    EXPECT_EQ(sharedPool()->sourceWaveFromFile(sound), nullptr);
    // Still the one alert from before: with panels off the request fails without asking.
    EXPECT_EQ(ScriptedAlerts::count, 1);
}

TEST_F(MelodyDefinitionFileTest, ADefinitionThatDoesNotFitItsSoundFileIsRefused)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    wave = KTRef<QVSourceWave>();
    // Replaces the sound under the same name, with 22050 in place of 44100, while the definition
    // written for the first one stays beside it.
    writeSound("take.wav", 1, 22050);
    LogLines log;
    KTFilePath* definition = sharedPool()->sourceWaveFilePathForSoundFilePath(sound);
    EXPECT_EQ(sharedPool()->readSourceWaveFromFile(nullptr, definition, sound), nullptr);
    bool logged = false;
    // Searches all the lines for the message, as others may be logged around it.
    for (const std::string& line : log.lines)
        logged = logged || line.find("The melody definition file (.qvd) does not fit the corresponding sound file take.wav.") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0);
}

TEST_F(MelodyDefinitionFileTest, ABankCarriesItsDefinitionsAndIsNeverWritten)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    KTRef<KTFileArchive> bank = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
    bank->initForWritingAtPath(filePath("bank.zephra"));
    // Copies the sound and its definition into the same folder of the bank, so the rule of the
    // full name plus .qvd holds there as it does on disk.
    for (const char* name : {"take.wav", "take.wav.qvd"}) {
        std::vector<unsigned char> bytes = bytesOfFile(path(name));
        KTFile* file = bank->getFilePathWithPosixPath(KTString::createWithFormat("/Phrases/%s", name))->getFileForWriting();
        ASSERT_NE(file, nullptr);
        file->writeBytes(bytes.data(), int(bytes.size()));
        file->close();
    }
    // Registered before any path of the bank is given to the pool, which finds the archive through
    // this identifier when the wave is asked for below.
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("com.example.bank"));
    KTFilePath* inside = bank->getFilePathWithPosixPath(KTSTR("/Phrases/take.wav"));
    KTFilePath* definition = sharedPool()->sourceWaveFilePathForSoundFilePath(inside);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(sharedPool()->getFileArchiveForFilePath(definition), bank.get());
    EXPECT_TRUE(definition->getPosixPath()->isEqualToCString("/Phrases/take.wav.qvd"));
    EXPECT_FALSE(sharedPool()->isAllowedToWriteSourceWaveToPath(definition));

    QVSourceWave* read = sharedPool()->sourceWaveFromFile(KTSTR("com.example.bank"), inside, nullptr);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->hasDetectedNotes());
    ASSERT_NE(read->getSoundFileArchiveIdentifier(), nullptr);
    EXPECT_TRUE(read->getSoundFileArchiveIdentifier()->isEqualToCString("com.example.bank"));
    // The refusal covers the wave as well as the path checked above, and writing then gives false
    // instead of raising an exception.
    EXPECT_FALSE(sharedPool()->isAllowedToWriteSourceWave(read));
    EXPECT_FALSE(sharedPool()->writeSourceWaveToFile(read));
    EXPECT_EQ(sharedPool()->sourceWaveFromFileIfPresentInPool(inside), read);
}

TEST_F(MelodyDefinitionFileTest, AWaveWithoutDetectedNotesWritesNoMidi)
{
    Analysis undetected;
    undetected.detected = false;
    // Woken without its analysis, as a query of the detection state wakes one.
    QVSourceWave::setDetectionSuppressed(true);
    KTRef<QVSourceWave> wave = decodeLayout(27, undetected, sound);
    // Detection is suppressed for the whole class, so it is switched back on before the first
    // ASSERT; an early return in between would leave it off for later tests.
    QVSourceWave::setDetectionSuppressed(false);
    ASSERT_FALSE(wave->hasDetectedNotes());
    ASSERT_TRUE(sharedPool()->writeSourceWaveToFile(wave.get()));
    std::vector<unsigned char> bytes = bytesOfFile(qvd());
    EXPECT_EQ(keysOf(chunksOf(bytes)), "VRSN INFO DATA");
    // The first INFO byte is 0 here and 1 for an analysed wave, so the state can be told without
    // decoding DATA.
    EXPECT_EQ(bytes[chunksOf(bytes)[1].offset], 0);
}

TEST_F(MelodyDefinitionFileTest, TheMidiChunksGiveTheNotesAndTheirOffsetWithoutDecodingTheWave)
{
    KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), sound);
    wave->setNotesHaveTonalMeaning(true);
    // The sound starts a beat and a half into its first bar (4/4 at 120),
    // so the tracks begin 1.5 s before it and the note at the fourth beat.
    wave->getTimeTrack()->offsetBy(-1.5);
    // 9216 quanta are read back below as beat 3.0, that is 3072 to a beat. At 120 beats a minute
    // this lies 1.5 s after the start of the track, and with the offset of -1.5 s exactly at the
    // start of the sound.
    static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(0))->setOrigScoreNotePositionQuanta(9216, nullptr, false);
    ASSERT_TRUE(sharedPool()->writeSourceWaveToFile(wave.get()));
    forget(wave.get());

    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTDictionary* info = reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, sound);
    // Ends the test if there are no notes, because the casts below take the first entry of the
    // list unchecked.
    ASSERT_TRUE(QVMidiFileFromQvdReader::hasNotes(info));
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info), -1.5);
    auto* note = static_cast<QVRawNote*>(static_cast<KTList*>(info->getObjectForKey(KTSTR("notes")))->getObjectAtIndex(0));
    EXPECT_EQ(note->noteNumber, 60);
    EXPECT_DOUBLE_EQ(note->beatStart, 3.0);
    EXPECT_DOUBLE_EQ(note->beatDuration, 1.0);
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0) << "the chunks are read without decoding the analysis";
}

TEST_F(MelodyDefinitionFileTest, ThePoolMakesMidiDataOfASoundAndDropsTheWaveAgain)
{
    KTRef<QVSourceWave> wave = writtenWave();
    forget(wave.get());
    // Starts at -1 so that the 0 expected below shows that the call has set it.
    double offset = -1;
    KTData* midi = sharedPool()->getMidiDataFromSoundFilePath(nullptr, sound, &offset, true);
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(offset, 0);
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    // Feeds the data and its offset back to the reader, which shows that the bytes are MIDI it can
    // take notes from, not just that there are some.
    EXPECT_TRUE(QVMidiFileFromQvdReader::hasNotes(reader->getNotesInfoForMidiData(midi, offset)));
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0);
    EXPECT_EQ(sharedPool()->getMidiDataFromSoundFilePath(nullptr, filePath("absent.wav"), &offset, true), nullptr);
}

// An older definition file: one untagged archive of an analysed wave.
class OlderDefinitionFileTest : public MelodyDefinitionFileTest {
protected:
    void SetUp() override
    {
        MelodyDefinitionFileTest::SetUp();
        KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), sound);
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        ASSERT_TRUE(archiver->writeObjectToFile(wave.get(), filePath("take.wav.qvd")));
        forget(wave.get());
        // Serves both to prove that a file was left untouched and to put the older file back after
        // an update.
        original = bytesOfFile(qvd());
    }
    // Makes a new reader for each call, so a second call can't be answered from what the first
    // reader kept. The offset starts at -1 and must stay so when no data is found.
    KTData* midiOfFile()
    {
        reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
        double offset = -1;
        KTData* midi = reader->getMidiDataFromQvdFile(nullptr, sound, &offset);
        EXPECT_EQ(offset, midi ? 0 : -1) << "the offset is given with the data";
        return midi;
    }
    void setPreference(const char* key, bool value)
    {
        KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(value), KTString::createWithCString(key));
    }

    std::vector<unsigned char> original;
    KTRef<QVMidiFileFromQvdReader> reader;
};

TEST_F(OlderDefinitionFileTest, WithoutPanelsTheNotesComeFromTheAnalysisAndTheFileStaysAsItWas)
{
    EXPECT_NE(midiOfFile(), nullptr);
    EXPECT_EQ(ScriptedAlerts::count, 0);
    EXPECT_EQ(bytesOfFile(qvd()), original);
    // Null, not false: nobody was asked, so no answer may be recorded and the question stays open
    // for a later run with panels.
    EXPECT_EQ(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("QVAskForQVDUpdating")), nullptr);
    EXPECT_EQ(sharedPool()->getSourceWaves()->getCount(), 0);
}

TEST_F(OlderDefinitionFileTest, TheUserIsAskedOnceWhetherOlderFilesAreUpdated)
{
    struct Case {
        int answer;
        bool updated;
    };
    // Answer 0 agrees to the update and 1 declines it.
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.answer);
        // The first case converts the file and settles the question, so both are undone here.
        // Setting null takes the entry away again; otherwise the second case would never ask.
        writeBytes(qvd(), original);
        KTPreferences::getDefaultPreferences()->setObjectForKey(nullptr, KTSTR("QVAskForQVDUpdating"));
        sharedPool()->setAutorunsPanels(true);
        ScriptedAlerts::count = 0;
        ScriptedAlerts::answer = c.answer;
        EXPECT_NE(midiOfFile(), nullptr);
        EXPECT_NE(midiOfFile(), nullptr);
        // Two reads and one alert, whatever the answer was. The first read turns the asking off
        // and stores the choice under the second key, which later reads follow.
        EXPECT_EQ(ScriptedAlerts::count, 1);
        EXPECT_FALSE(KTPreferences::getDefaultPreferences()->getBoolValueForKey(KTSTR("QVAskForQVDUpdating")));
        EXPECT_EQ(KTPreferences::getDefaultPreferences()->getBoolValueForKey(KTSTR("QVUpdateQVDsInTunebay")), c.updated);
        if (c.updated)
            EXPECT_EQ(keysOf(chunksOf(bytesOfFile(qvd()))), "VRSN INFO MIDI MITO DATA");
        else
            EXPECT_EQ(bytesOfFile(qvd()), original);
    }
}

TEST_F(OlderDefinitionFileTest, AnOlderFileWhoseWaveHasNoNotesGivesNoMidi)
{
    // Set as if the user had already agreed, so the update runs without a panel.
    setPreference("QVAskForQVDUpdating", false);
    setPreference("QVUpdateQVDsInTunebay", true);
    KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), sound);
    // The wave is analysed but its list of notes is empty. The archive written from it below
    // replaces the one made in SetUp.
    wave->getNotes()->removeAllObjects();
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    ASSERT_TRUE(archiver->writeObjectToFile(wave.get(), filePath("take.wav.qvd")));
    forget(wave.get());
    EXPECT_EQ(midiOfFile(), nullptr);
    // The update went through all the same: the next read needs no decoding.
    EXPECT_EQ(keysOf(chunksOf(bytesOfFile(qvd()))), "VRSN INFO DATA");
}

} // namespace
