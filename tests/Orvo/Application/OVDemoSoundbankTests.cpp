// The demo sound bank and demo program that the project ships: the bank
// opens with its identity, its phrases carry their analysis, and the
// program, read once the bank is registered, plays them on its keys.
#include "OVApplicationTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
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
#include <vector>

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

    // Every phrase of the bank has its analysis beside it, with the notes it
    // was made of.
    struct Phrase {
        const char* member;
        std::vector<int> keys;
    } const phrases[] = {{"/Voices/Voice Long.wav", {52}}, {"/Voices/Voice Figure.wav", {60, 64, 67}}, {"/Plucks/Pluck.wav", {69, 76}}};
    {
        LogLines log;
        for (const Phrase& phrase : phrases) {
            SCOPED_TRACE(phrase.member);
            KTFilePath* member = bank->getFileArchive()->getFilePathWithPosixPath(text(phrase.member));
            QVArrangement* arrangement = application->createArrangementWithSoundFilePath(nullptr, member);
            ASSERT_EQ(noteCount(arrangement), int(phrase.keys.size()));
            KTList* notes = static_cast<QVTrack*>(arrangement->getTracks()->getObjectAtIndex(0))->getMelody()->melodyNotes();
            for (int i = 0; i < notes->getCount(); ++i)
                EXPECT_NEAR(static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->originalPitchCenter(), 100 * phrase.keys[size_t(i)], 30) << i;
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
    // Every key from 48 to 72 plays a phrase transposed from the phrase's own
    // key (the key of its first note) to the key.
    struct Range {
        int lowest, highest, ownKey, notes;
    } const ranges[] = {{48, 55, 52, 1}, {56, 67, 60, 3}, {68, 72, 69, 2}};
    for (const Range& range : ranges)
        for (int key = range.lowest; key <= range.highest; ++key) {
            SCOPED_TRACE(key);
            OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key));
            ASSERT_NE(mapping, nullptr);
            EXPECT_EQ(noteCount(mapping->getArrangement()), range.notes);
            // The phrase plays: its segments were written with it and are chained.
            QVTrack* track = static_cast<QVTrack*>(mapping->getArrangement()->getTracks()->getObjectAtIndex(0));
            EXPECT_EQ(track->getMelody()->getWaveSegments()->getCount(), 1);
            EXPECT_NE(track->getFirstPlaySegment(), nullptr);
            EXPECT_NEAR(mapping->getPitch(), (key - range.ownKey) / 12.0f, 1e-5);
        }
    EXPECT_EQ(program->getKeyMappings()->getCount(), 72 - 48 + 1);
    EXPECT_EQ(program->getLowestKeyMapping()->getKey(), 48);
    EXPECT_EQ(program->getHighestKeyMapping()->getKey(), 72);
    program->resetMappings();
    program->performDelayedRelease();
}

} // namespace
