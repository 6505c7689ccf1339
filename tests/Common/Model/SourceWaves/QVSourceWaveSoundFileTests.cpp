// What the wave does with its sound file on disk: copying with its
// definition file, the recording folder, following an MP3-converted file,
// writing buffers in the wave's format and preparing an export.
#include "SourceWaveFixtures.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <filesystem>

namespace {
using PlatformTesting::readText;
using PlatformTesting::writeText;

// Deterministic noise, so that only one lag lines two copies up.
float noise(int i)
{
    // The sample depends on the index alone, so two files can hold the same noise at different
    // offsets. The arithmetic is unsigned, where overflow wraps around by definition.
    uint32_t x = uint32_t(i) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 1274126177u;
    // The remainder runs from 0 to 2000, which gives samples from -0.5 to 0.5. It is made signed
    // before 1000 is taken off, because an unsigned 0 - 1000 would wrap to a huge value.
    return float(int(x % 2001) - 1000) / 2000.0f;
}

class SourceWaveSoundFileTest : public SourceWaveTest {
protected:
    void TearDown() override
    {
        // The default preferences are shared by the whole process. A recording folder set in one
        // test would otherwise still count in the next.
        KTPreferences::_resetDefaultPreferences();
        SourceWaveTest::TearDown();
    }
};

TEST_F(SourceWaveSoundFileTest, ACopyIntoAFolderThatHoldsTheNameTakesAnAlternateNameAndItsDefinitionFollows)
{
    KTFilePath* sound = writeSound("take.wav", 1, 44100);
    KTRef<QVSourceWave> wave = decodeLayout(27, Analysis(), sound);
    // The definition file has to be on disk before the copy, or there would be nothing to follow
    // the sound.
    ASSERT_TRUE(QVSourceWavePool::si()->writeSourceWaveToFile(wave.get()));
    std::filesystem::create_directories(path("Copies"));
    writeText(path("Copies/take.wav"), "someone else's file");
    ASSERT_TRUE(wave->copySoundFileToDirectory(filePath("Copies")));
    KTFilePath* copy = wave->getSoundFilePath();
    ASSERT_NE(copy, nullptr);
    // Only the name may differ: the copy stays in the folder asked for and steps aside for the
    // file that holds the name already.
    EXPECT_FALSE(copy->isEqualTo(filePath("Copies/take.wav")));
    EXPECT_TRUE(copy->getDirectory()->isEqualTo(filePath("Copies")));
    EXPECT_TRUE(copy->isFile());
    // The path of the definition is derived from the alternate name, so the sound and its
    // definition still form a pair after the renaming.
    KTFilePath* copiedDefinition = QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(copy);
    EXPECT_TRUE(copiedDefinition->isFile());
    EXPECT_TRUE(wave->getSoundFile()->isOpen());
    EXPECT_EQ(readText(path("Copies/take.wav")), std::optional<std::string>("someone else's file"));
    EXPECT_TRUE(wave->getSoundFilePosixPath()->isEqualTo(copy->getPosixPath()));
}

TEST_F(SourceWaveSoundFileTest, AFailedCopyReopensTheOldFile)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("take.wav", 1, 4410));
    // The target folder does not exist and is not created. The call reports false, and the wave
    // has to stay usable with the file it had before.
    EXPECT_FALSE(wave->copySoundFileToDirectory(filePath("no/such/folder")));
    ASSERT_NE(wave->getSoundFile(), nullptr);
    EXPECT_TRUE(wave->getSoundFilePath()->isEqualTo(filePath("take.wav")));
    // A wave without a sound file breaks a precondition of the copy. That raises an exception,
    // unlike a copy that merely fails and returns false.
    EXPECT_EQ(KTCatchException([&] { KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>())->copySoundFileToDirectory(filePath("x")); })
                  ->getName()->getCString(),
        std::string("KTAssertionException"));
}

TEST_F(SourceWaveSoundFileTest, ARecordingLiesInTheRecordingFolderOfThePreferences)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("take.wav", 1, 4410));
    KTPreferences::setDefaultFilePath(filePath("preferences.plist"));
    EXPECT_FALSE(wave->isRecordedInTemporarySoundFilePool());
    // The folder is set to the one that holds take.wav. The answer changes with each new
    // preference on the same wave, so it must be worked out per call and not kept in the wave.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTStringForSystemText(root.c_str()), KTSTR("QVDefaultRecordingDirectory"));
    EXPECT_TRUE(wave->isRecordedInTemporarySoundFilePool());
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("/elsewhere"), KTSTR("QVDefaultRecordingDirectory"));
    EXPECT_FALSE(wave->isRecordedInTemporarySoundFilePool());
}

TEST_F(SourceWaveSoundFileTest, AnMP3ConvertedFileThatStartsLaterShiftsTheAnalysis)
{
    // The lag of 1102 samples is 1102 / 44100 = 0.02499 seconds. At 100 samples per table frame it
    // comes to 11 whole frames.
    const int lag = 1102;
    writeSound("_orig_take.wav", 1, 44100, 44100, [](int i, int) { return noise(i); });
    // The converted file is silence for the length of the lag and then the same noise as in the
    // file named with "_orig_". The lambda repeats the number, so it has to change together with
    // lag.
    KTFilePath* converted = writeSound("take.wav", 1, 44100 + lag, 44100, [](int i, int) { return i < 1102 ? 0.0f : noise(i - 1102); });
    Analysis analysis;
    analysis.sampleCount = 44100 + lag;
    KTRef<QVSourceWave> wave = decodeLayout(27, analysis, converted);
    LogLines log;
    ASSERT_TRUE(wave->tryToAdaptToMP3ConvertedSoundFile());
    EXPECT_NEAR(wave->getMP3ConvertedStartOffset(), 0.02499, 1e-4);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "_mp3ConvertedStartOffset samples 1102"), log.lines.end());
    // The sound now has 44100 + 1102 = 45202 samples, which makes 452 frames. The tables hold one
    // entry more, hence the 453 floats checked for the periods.
    EXPECT_EQ(wave->getParameterDataSize(), 452);
    const float* tonality = wave->getLockedOrigTonality();
    // The 11 frames before the old start have no analysis and hold a filler value. The former
    // first entry, 0.5, therefore turns up at index 11.
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(tonality[i], -1e-6f) << i;
    EXPECT_FLOAT_EQ(tonality[11], 0.5f);
    EXPECT_FLOAT_EQ(tonality[452], -1e-6f);
    wave->unlockOrigTonality();
    EXPECT_EQ(wave->origPeriods()->getLength(), 453 * 4);
    QVMelodyNote* note = static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(0));
    // Notes move by the exact lag and not by whole frames: the end goes from 0.5 to 0.52499
    // seconds.
    EXPECT_NEAR(note->endInSourceWave(), 0.5 + 1102.0 / 44100, 1e-6);
}

TEST_F(SourceWaveSoundFileTest, AnMP3AdaptationRefusesFilesThatDoNotBelongTogether)
{
    struct Case { const char* what; int origFrames; int convertedFrames; double origRate; const char* log; };
    // The original counts as matching only within limits. A surplus of 4900 samples is refused,
    // while the 1102 of the test above are accepted, and a converted file shorter than the
    // original is refused as well.
    const Case cases[] = {
        {"no original", 0, 44100, 44100, "tryToAdaptToMP3ConvertedSoundFile: no oldOrigPath"},
        {"other rate", 44100, 44100, 48000, "tryToAdaptToMP3ConvertedSoundFile: different sample rates"},
        {"much longer", 44100, 49000, 44100, "tryToAdaptToMP3ConvertedSoundFile: inconsistent sample count"},
        {"shorter", 44100, 40000, 44100, "tryToAdaptToMP3ConvertedSoundFile: inconsistent sample count"},
    };
    for (const Case& c : cases) {
        // An original left behind by another pass would be found by a case that is meant to have
        // none.
        std::filesystem::remove(path("_orig_take.wav"));
        if (c.origFrames)
            writeSound("_orig_take.wav", 1, c.origFrames, c.origRate);
        KTRef<QVSourceWave> wave = openWave(writeSound("take.wav", 1, c.convertedFrames));
        LogLines log;
        EXPECT_FALSE(wave->tryToAdaptToMP3ConvertedSoundFile()) << c.what;
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), c.log), log.lines.end()) << c.what;
        // Each pass writes take.wav anew. The wave of this pass leaves the pool so that the next
        // one does not meet a wave for the same path with the old contents.
        QVSourceWavePool::si()->removeSourceWave(wave.get());
    }
}

TEST_F(SourceWaveSoundFileTest, BuffersAreWrittenInTheWavesFormat)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("take.wav", 2, 4410, 22050));
    std::vector<float> left(4410, 0.25f);
    // There is one pointer only, although the wave has two channels. The file written is mono, as
    // checked below, and its length of 4410 comes from the wave because the call is given none.
    float* buffers[1] = {left.data()};
    wave->writeDataWithSoundSizeToFile(buffers, KTStringForSystemText(path("out.wav").c_str()));
    KTSoundFile* written = KTSoundFile::createWithContentsOfFile(filePath("out.wav"));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->getSampleCount(), 4410);
    EXPECT_EQ(written->getSampleRate(), 22050);
    EXPECT_EQ(written->getChannelCount(), 1);
    EXPECT_EQ(written->getFileFormat(), KTSoundFileFormatWAVE);
    // Null buffers mean there is nothing to write, and then not even an empty file may appear.
    wave->writeDataWithSoundSizeToFile(nullptr, KTStringForSystemText(path("none.wav").c_str()));
    EXPECT_FALSE(filePath("none.wav")->isFile());
}

TEST_F(SourceWaveSoundFileTest, AnExportStartsWithTablesForItsDuration)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    wave->initForExport(2.0);
    // Two seconds at 441 values per second give 882 frames, and the tables get one more entry for
    // the end, which makes 883 floats.
    EXPECT_EQ(wave->getParameterDataSize(), 882);
    EXPECT_EQ(wave->getParameterValuesPerSecond(), 441);
    ASSERT_NE(wave->origTonality(), nullptr);
    EXPECT_EQ(wave->origTonality()->getLength(), 883 * 4);
    // The test takes no lock of its own before these two calls. They go with the state in which
    // initForExport leaves the tables.
    wave->unlockOrigPeriods();
    wave->unlockOrigTonality();
}

} // namespace
