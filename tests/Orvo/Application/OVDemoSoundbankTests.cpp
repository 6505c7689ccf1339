// The demo sound bank and demo program that the project ships: the bank
// opens with its identity, its phrases carry their analysis, and the
// program, read once the bank is registered, plays them on its keys.
#include "OVApplicationTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/ModelTestSupport.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <filesystem>

namespace {

const std::string kResources = ZEPHRA_RESOURCES_DIR;

class DemoSoundbankTest : public InstrumentApplicationTest {
protected:
    static int noteCount(QVArrangement* arrangement)
    {
        KTList* tracks = arrangement ? arrangement->getTracks() : nullptr;
        if (!tracks || tracks->getCount() != 1)
            return -1;
        return static_cast<QVTrack*>(tracks->getObjectAtIndex(0))->getMelody()->melodyNotes()->getCount();
    }
};

TEST_F(DemoSoundbankTest, TheShippedBankAndProgramPlayTogether)
{
    const std::string bankPath = kResources + "/Soundbanks/ZephraDemo.zephra";
    ASSERT_LT(std::filesystem::file_size(bankPath), 1u << 20);
    application->createPreferences();
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(bankPath)));
    ASSERT_TRUE(bank);
    EXPECT_EQ(textOf(bank->getIdentifier()), "org.zephra.demo");
    EXPECT_EQ(textOf(bank->getTitle()), "Zephra Demo");
    EXPECT_TRUE(bank->getFileArchive()->isReadOnly());
    application->addSoundbank(bank.get());
    application->updateSoundbanks();

    // Every phrase of the bank has its analysis beside it, with its notes.
    struct Phrase {
        const char* member;
        int notes;
    } const phrases[] = {{"/Voices/Voice Figure.wav", 3}, {"/Voices/Voice Long.wav", 1}, {"/Plucks/Pluck.wav", 2}};
    {
        LogLines log;
        for (const Phrase& phrase : phrases) {
            SCOPED_TRACE(phrase.member);
            KTFilePath* member = bank->getFileArchive()->getFilePathWithPosixPath(text(phrase.member));
            EXPECT_EQ(noteCount(application->createArrangementWithSoundFilePath(nullptr, member)), phrase.notes);
        }
        // Read from the bank's analyses, never analysed again.
        EXPECT_TRUE(log.lines.empty());
    }

    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTRef<OVProgram> program = KTRef<OVProgram>::retain(
        KTCast<OVProgram>(unarchiver->getRootObjectWithContentsOfFile(posixFilePath(kResources + "/Programs/Demo.zphd"))));
    ASSERT_TRUE(program);
    program->initArrangementsAfterLoading();
    EXPECT_EQ(textOf(program->getTitle()), "Zephra Demo");
    struct Key {
        int key, notes;
        float pitch;
    } const keys[] = {{48, 1, -4 / 12.0f}, {52, 1, 0}, {55, 1, 3 / 12.0f}, {60, 3, 0}, {62, 3, 2 / 12.0f},
        {64, 3, 4 / 12.0f}, {65, 3, 5 / 12.0f}, {67, 3, 7 / 12.0f}, {69, 2, 0}, {72, 2, 3 / 12.0f}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        OVKeyMapping* mapping = program->getMappingForKey(uint8_t(k.key));
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(noteCount(mapping->getArrangement()), k.notes);
        // The phrase plays: its segments were written with it and are chained.
        QVTrack* track = static_cast<QVTrack*>(mapping->getArrangement()->getTracks()->getObjectAtIndex(0));
        EXPECT_EQ(track->getMelody()->getWaveSegments()->getCount(), 1);
        EXPECT_NE(track->getFirstPlaySegment(), nullptr);
        EXPECT_NEAR(mapping->getPitch(), k.pitch, 1e-5);
    }
    EXPECT_EQ(program->getKeyMappings()->getCount(), int(std::size(keys)));
    EXPECT_EQ(program->getLowestKeyMapping()->getKey(), 48);
    EXPECT_EQ(program->getHighestKeyMapping()->getKey(), 72);
    program->resetMappings();
    program->performDelayedRelease();
}

} // namespace
