// Phrases made from sound files: a file (analysed on first use, its analysis
// kept beside it), a folder of files, a file inside a registered bank, the
// frame of whole beats, and a phrase put on a key of a program.
#include "OVApplicationTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/ModelTestSupport.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <cmath>
#include <filesystem>

namespace {

class ApplicationPhraseTest : public InstrumentApplicationTest {
protected:
    // Note counts of the phrase's tracks, in track order.
    static std::vector<int> notesPerTrack(QVArrangement* arrangement)
    {
        std::vector<int> counts;
        KTList* tracks = arrangement->getTracks();
        for (int i = 0; i < tracks->getCount(); ++i)
            counts.push_back(static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getMelody()->melodyNotes()->getCount());
        return counts;
    }
};

TEST_F(ApplicationPhraseTest, ASoundFileBecomesALoopingPhraseOfWholeBeats)
{
    for (double seconds : {1.0, 1.75, 2.3}) {
        SCOPED_TRACE(seconds);
        const std::string file = path("tone" + std::to_string(int(seconds * 100)) + ".wav");
        ASSERT_TRUE(writeTone(file, seconds, 220.0));
        QVArrangement* phrase = application->createArrangementWithSoundFilePath(nullptr, posixFilePath(file));
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(notesPerTrack(phrase), std::vector<int>{1});
        EXPECT_TRUE(phrase->getArrangementLoopMode());
        EXPECT_DOUBLE_EQ(phrase->getArrangementPlayRangeStartPos(), 0.0);
        // The play range ends on the whole beat nearest the recording's end
        // (on the recording's own beats), rounding from .51 of a beat up.
        QVSourceWave* wave = static_cast<QVTrack*>(phrase->getTracks()->getObjectAtIndex(0))
                                 ->getMelody()->baseWaveSegment()->getSourceWave();
        QVTimeTrack* beats = wave->getTimeTrack();
        const double endBeat = beats->getBeatForSongTime(phrase->getArrangementPlayRangeEndPos());
        const double soundBeats = beats->getBeatForSongTime(wave->getDuration());
        EXPECT_NEAR(endBeat, std::round(endBeat), 1e-6);
        EXPECT_GE(endBeat, 1.0);
        EXPECT_LT(endBeat - soundBeats, 0.5 + 1e-6);
        EXPECT_GE(endBeat - soundBeats, -0.51 - 1e-6);
        // The analysis is kept beside the file for the next time.
        EXPECT_TRUE(std::filesystem::exists(file + ".qvd"));
    }
}

TEST_F(ApplicationPhraseTest, FilesWithoutAPhraseGiveNone)
{
    const std::string text = path("notes.wav");
    std::ofstream(text) << "RIFF but nothing after it";
    for (const std::string& file : {text, path("missing.wav")})
        EXPECT_EQ(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(file)), nullptr) << file;
    EXPECT_EQ(application->createArrangementWithSoundFilePath(nullptr, nullptr), nullptr);
    std::filesystem::create_directory(path("empty"));
    EXPECT_EQ(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(path("empty"))), nullptr);
}

TEST_F(ApplicationPhraseTest, AFolderGivesATrackPerSoundFileWithAPhrase)
{
    std::filesystem::create_directory(path("kit"));
    ASSERT_TRUE(writeTone(path("kit/a.wav"), 0.8, 220.0));
    ASSERT_TRUE(writeTone(path("kit/b.wav"), 1.2, 330.0));
    std::ofstream(path("kit/c.wav")) << "RIFF but nothing after it";
    std::ofstream(path("kit/readme.txt")) << "not a sound";
    QVArrangement* phrase = application->createArrangementWithSoundFilePath(nullptr, posixFilePath(path("kit")));
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(notesPerTrack(phrase), (std::vector<int>{1, 1}));
    std::filesystem::create_directory(path("none"));
    std::ofstream(path("none/c.wav")) << "RIFF but nothing after it";
    EXPECT_EQ(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(path("none"))), nullptr);
}

TEST_F(ApplicationPhraseTest, APhraseOfARegisteredBankIsReadFromTheBankAndPutOnAKey)
{
    // The bank's phrase and its analysis, as a bank maker packs them.
    const std::string tone = path("voice.wav");
    ASSERT_TRUE(writeTone(tone, 1.0, 196.0));
    ASSERT_NE(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(tone)), nullptr);
    ASSERT_TRUE(std::filesystem::exists(tone + ".qvd"));
    QVSourceWavePool::si()->_resetForTesting();
    const std::string bankPath = path("demo.zephra");
    ASSERT_TRUE(writeBankFile(bankPath, {{"/Info.plist", infoPropertyList({{"identifier", "org.zephra.test"}})},
                                           {"/Voices/voice.wav", fileContents(tone)},
                                           {"/Voices/voice.wav.qvd", fileContents(tone + ".qvd")}}, true));
    std::filesystem::remove(tone);
    std::filesystem::remove(tone + ".qvd");

    application->createPreferences();
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(bankPath)));
    ASSERT_TRUE(bank);
    application->addSoundbank(bank.get());
    application->updateSoundbanks();
    KTFilePath* phrasePath = bank->getFileArchive()->getFilePathWithPosixPath(KTSTR("/Voices/voice.wav"));

    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    LogLines log;
    QVArrangement* phrase = program->makeMappingWithSoundFilePathAndKey(nullptr, phrasePath, 60);
    // Read from the analysis in the bank, not analysed again.
    EXPECT_TRUE(log.lines.empty());
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(notesPerTrack(phrase), std::vector<int>{1});
    ASSERT_NE(program->getMappingForKey(60), nullptr);
    EXPECT_EQ(program->getArrangementForKey(60), phrase);
    EXPECT_EQ(textOf(program->getMappingForKey(60)->getTitle()), "voice");

    // A file that gives no phrase leaves the key as it was.
    KTFilePath* missing = bank->getFileArchive()->getFilePathWithPosixPath(KTSTR("/Voices/none.wav"));
    EXPECT_EQ(program->makeMappingWithSoundFilePathAndKey(nullptr, missing, 60), nullptr);
    EXPECT_EQ(program->getArrangementForKey(60), phrase);
}

} // namespace
