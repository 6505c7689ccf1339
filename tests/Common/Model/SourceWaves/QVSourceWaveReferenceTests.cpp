// References to source waves in archives: both directions, every older form,
// banks by identifier, and the relocation of sound files that moved.
#include "SourceWaveFixtures.h"

#include "Common/Model/Arrangement/QVArrangement.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"

#include "Support/KTScriptedAlertDismissal.h"
#include <cstring>
#include <deque>
#include <filesystem>

namespace {

// A scripted coder that also carries byte blocks, for the older forms.
class ReferenceCoder : public ScriptedCoder {
public:
    // The object comes back with one reference that the caller has to take over, as coderFor does
    // with adopt.
    static ReferenceCoder* make() { return static_cast<ReferenceCoder*>((new ReferenceCoder)->_initNewObject()); }
    // Byte blocks wait here in the order they were queued, apart from the values of the base
    // coder. Each decode call uses up one block, so a test must queue them in reading order.
    std::deque<std::vector<char>> blocks;
    // Hands out the front block as a fresh KTMalloc copy. With no block left it returns null and
    // leaves the length as it was, so a caller must look at the pointer first.
    char* decodeBytesWithReturnedLength(int* length) override
    {
        if (blocks.empty())
            return nullptr;
        std::vector<char> block = blocks.front();
        blocks.pop_front();
        *length = int(block.size());
        // The extra byte keeps the request above zero for an empty block. It is not part of the
        // reported length and is not set here, so a reader has to go by the length and not look
        // for a terminator.
        char* bytes = static_cast<char*>(KTMalloc(int64_t(block.size()) + 1));
        std::memcpy(bytes, block.data(), block.size());
        return bytes;
    }
};

// Replaces the alert panel during a test: the answers are scripted in advance and the texts shown
// are kept for checking. The members are static because the runner is installed as a plain
// function pointer, which is why SetUp has to clear them for each test.
struct Alerts {
    static inline std::vector<int> answers;
    static inline std::vector<std::string> texts;
    // kScriptedAlertDismissal answers as Escape does.
    static int run(const KTString*, const KTString* text, const KTString*, const KTString* alternateButton, const KTString* otherButton,
        int harmlessAnswer)
    {
        // The text is recorded before an answer is looked up, so an alert that no test scripted
        // still shows in the count of texts.
        texts.emplace_back(const_cast<KTString*>(text)->getCString());
        if (answers.empty())
            return 0;
        const int answer = answers.front();
        answers.erase(answers.begin());
        // A dismissal has no number of its own and is worked out from the buttons the alert offers
        // and its harmless answer. Other scripted numbers go back unchanged, and what they mean
        // depends on the alert: 1 cancels for a missing plain file but drops the notes for a
        // missing file of a bank.
        return answer == kScriptedAlertDismissal ? answerOfScriptedDismissal(alternateButton, otherButton, harmlessAnswer) : answer;
    }
};

// The file that missingCallback offers, or null when it should find nothing. The pointer is
// borrowed, so TearDown clears it before the next test can see it.
KTFilePath* callbackAnswer = nullptr;
std::string callbackAskedFor;
// The pool takes a plain function, so this one talks to the test through the two globals: it notes
// the name it was asked for and answers with callbackAnswer. Without an answer it returns no list
// at all instead of an empty one.
KTList* missingCallback(KTString* name)
{
    callbackAskedFor = name->getCString();
    return callbackAnswer ? KTList::createWithObjects(callbackAnswer, nullptr) : nullptr;
}

class SourceWaveReferenceTest : public SourceWaveTest {
protected:
    void SetUp() override
    {
        SourceWaveTest::SetUp();
        // The relocation state belongs to the class and outlives a test. A root learned in one
        // test could otherwise resolve a path that the next test needs to be missing, so it is
        // reset both before and after.
        QVSourceWavePool::_resetRelocationState();
        Alerts::answers.clear();
        Alerts::texts.clear();
        KTSetAlertPanelRunner(&Alerts::run);
    }
    void TearDown() override
    {
        // The runner and the arrangement paths are set through global or static functions too.
        // They are put back before the base class tears down, so nothing set here reaches a later
        // test.
        KTSetAlertPanelRunner(nullptr);
        QVSourceWavePool::_resetRelocationState();
        QVArrangement::setStoredArrangementPosixPath(nullptr);
        QVArrangement::setCurrentArrangementPosixPath(nullptr);
        callbackAnswer = nullptr;
        SourceWaveTest::TearDown();
    }

    QVSourceWavePool* sharedPool() { return QVSourceWavePool::si(); }

    // The version given for QVWaveSegment decides which form the pool reads. The tests use 3 for a
    // path, a flag and an embedded wave, 5 for a path in 8-bit bytes, 8 for one in 16-bit units,
    // 10 for a path object alone, and 13 for a path with an identifier.
    KTRef<ReferenceCoder> coderFor(int segmentVersion)
    {
        KTRef<ReferenceCoder> coder = KTRef<ReferenceCoder>::adopt(ReferenceCoder::make());
        coder->setVersionForClassname(KTSTR("QVWaveSegment"), segmentVersion);
        return coder;
    }

    // A reference of the current form to a plain path.
    KTRef<ReferenceCoder> referenceTo(const std::string& posixPath, const char* identifier = nullptr)
    {
        KTRef<ReferenceCoder> coder = coderFor(13);
        coder->encodeObject(KTStringForSystemText(posixPath.c_str()));
        // The identifier slot is filled even when there is none. A reference of version 13 thus
        // has two values in each case, path first, which is the order encodeSourceWave writes as
        // well.
        coder->encodeObject(identifier ? KTString::createWithCString(identifier) : nullptr);
        return coder;
    }

    KTFilePath* soundIn(const std::string& relative)
    {
        // The parent folders have to exist before the sound can be written. For
        // "B/Song/Audio/take.wav" this makes B, B/Song and B/Song/Audio below the test folder.
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        return writeSound(relative, 1, 4410);
    }
};

TEST_F(SourceWaveReferenceTest, AWaveIsWrittenAsItsPathAndIdentifierAndReadBackFromThePool)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("take.wav", 1, 4410));
    KTRef<ReferenceCoder> coder = coderFor(13);
    sharedPool()->encodeSourceWave(coder.get(), wave.get());
    ASSERT_EQ(coder->values.size(), 2u);
    EXPECT_EQ(std::string(static_cast<KTString*>(std::get<KTObject*>(coder->values[0]))->getCString()), path("take.wav"));
    EXPECT_EQ(std::get<KTObject*>(coder->values[1]), nullptr);
    // The comparison is by pointer: decoding has to find the wave that is already open and must
    // not make a second one for the same file.
    EXPECT_EQ(sharedPool()->decodeSourceWave(coder.get()), wave.get());
    EXPECT_EQ(coder->cancelReason, "");
}

TEST_F(SourceWaveReferenceTest, AWaveWithoutPathCancelsTheWrite)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    KTRef<ReferenceCoder> coder = coderFor(13);
    sharedPool()->encodeSourceWave(coder.get(), wave.get());
    EXPECT_EQ(coder->cancelReason,
        "Cannot create posix path. Maybe you should remove and '/' and ':' from your folder and filenames.");
    // Cancelling does not cut the record short. Both values are still written, so the layout of
    // the reference stays the same as for a wave with a path.
    EXPECT_EQ(coder->values.size(), 2u);
    KTRef<ReferenceCoder> empty = coderFor(13);
    empty->encodeObject(nullptr);
    empty->encodeObject(nullptr);
    EXPECT_EQ(sharedPool()->decodeSourceWave(empty.get()), nullptr);
    EXPECT_EQ(empty->cancelReason, "Damaged file: Cannot read path of soundfile.");
}

TEST_F(SourceWaveReferenceTest, OlderFormsCarryThePathAsBytes)
{
    KTRef<QVSourceWave> wave = openWave(writeSound("take.wav", 1, 4410));
    const std::string posix = path("take.wav");
    KTRef<ReferenceCoder> eightBit = coderFor(5);
    // The block holds the bare characters without a terminating zero, so the decoder depends on
    // the returned length to know where the path ends.
    eightBit->blocks.emplace_back(posix.begin(), posix.end());
    EXPECT_EQ(sharedPool()->decodeSourceWave(eightBit.get()), wave.get());

    KTRef<ReferenceCoder> utf16 = coderFor(8);
    std::vector<char> units;
    for (char c : posix) {
        // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xC3 has to
        // become 0x00C3, not 0xFFC3. The two bytes of each unit are then appended in the byte
        // order of the machine.
        const unsigned short unit = static_cast<unsigned char>(c);
        const char* bytes = reinterpret_cast<const char*>(&unit);
        units.insert(units.end(), bytes, bytes + 2);
    }
    utf16->blocks.push_back(units);
    EXPECT_EQ(sharedPool()->decodeSourceWave(utf16.get()), wave.get());

    // Only one value is queued here, since this form has no identifier after the path.
    KTRef<ReferenceCoder> pathOnly = coderFor(10);
    pathOnly->encodeObject(KTStringForSystemText(posix.c_str()));
    EXPECT_EQ(sharedPool()->decodeSourceWave(pathOnly.get()), wave.get());
}

TEST_F(SourceWaveReferenceTest, AnEmbeddedWaveGivesWayToThePooledOne)
{
    KTFilePath* sound = writeSound("take.wav", 1, 44100);
    KTRef<QVSourceWave> pooled = decodeLayout(27, Analysis(), sound);
    KTRef<QVSourceWave> embedded = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    // The values must be queued in the order this form is read: the file path, the flag, then the
    // embedded wave. The embedded wave is a blank one, so it cannot be mistaken for the pooled
    // wave.
    KTRef<ReferenceCoder> coder = coderFor(3);
    coder->encodeObject(sound);
    coder->encodeBool(false);
    coder->encodeObject(embedded.get());
    LogLines log;
    // The pool already has a wave for this file, and that one wins over the wave the archive
    // brings along. Otherwise two waves would stand for one sound file.
    EXPECT_EQ(sharedPool()->decodeSourceWave(coder.get()), pooled.get());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("Loaded source wave replaced by exsisting one."), std::string::npos);
}

TEST_F(SourceWaveReferenceTest, ASoundFileMovesWithItsArrangement)
{
    KTFilePath* moved = soundIn("B/Song/Audio/take.wav");
    // The arrangement being read was stored at /A and lies at B now.
    QVArrangement::setStoredArrangementPosixPath(KTString::createWithCString("/A/Song/song.hva"));
    QVArrangement::setCurrentArrangementPosixPath(KTStringForSystemText(path("B/Song/song.hva").c_str()));
    // The path is taken relative to the folder of the stored arrangement and put below the current
    // one. "/A/Song/Audio/take.wav" leaves "Audio/take.wav" under "/A/Song", which becomes
    // "B/Song/Audio/take.wav" in the test folder.
    KTString* found = sharedPool()->findPosixPathRelativeToCurrentArrangement(KTSTR("/A/Song/Audio/take.wav"));
    EXPECT_TRUE(found->isEqualTo(moved->getPosixPath()));
    // A file outside the arrangement's folder stays where it was.
    EXPECT_TRUE(sharedPool()->findPosixPathRelativeToCurrentArrangement(KTSTR("/A/Other/take.wav"))->isEqualToCString("/A/Other/take.wav"));

    // The full decode goes the same way: the reference still names the place below /A, yet the
    // wave opens the file that lies below B.
    KTRef<ReferenceCoder> coder = referenceTo("/A/Song/Audio/take.wav");
    KTObject* wave = sharedPool()->decodeSourceWave(coder.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(static_cast<QVSourceWave*>(wave)->getSoundFilePath()->isEqualTo(moved));
}

TEST_F(SourceWaveReferenceTest, AChosenFileSubstitutesItsRootForTheNextMissingFile)
{
    KTFilePath* other = soundIn("New/Disk/Project/Audio/other.wav");
    soundIn("New/Disk/Project/Audio/take.wav");
    LogLines log;
    // The two paths are compared from their ends. They share "Disk/Project/Audio/take.wav", so
    // what is left is "/Old" on one side and the New folder on the other, and these two roots are
    // logged in that order.
    QVSourceWavePool::setupSoundFileRootDirectoryWithOldAndNewPath(KTSTR("/Old/Disk/Project/Audio/take.wav"),
        KTStringForSystemText(path("New/Disk/Project/Audio/take.wav").c_str()));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "/Old");
    EXPECT_EQ(log.lines[1], path("New"));
    // This file was never chosen by anyone. It is found because "/Old" at the start of its path is
    // replaced by the New folder learned from take.wav.
    KTFilePath* found = sharedPool()->findSoundFileForPosixPath(KTSTR("/Old/Disk/Project/Audio/other.wav"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isEqualTo(other));
    // One path the end of the other: nothing to substitute.
    QVSourceWavePool::_resetRelocationState();
    // Here the whole old path is the shared end, which leaves an empty old root. An empty root is
    // a prefix of any path, so no substitution may be stored for it.
    QVSourceWavePool::setupSoundFileRootDirectoryWithOldAndNewPath(KTSTR("/Audio/take.wav"), KTSTR("/x/Audio/take.wav"));
    EXPECT_EQ(sharedPool()->findSoundFileForPosixPath(KTSTR("/Audio/other.wav")), nullptr);
}

TEST_F(SourceWaveReferenceTest, AMissingFileIsFoundNextToTheFileBeingReadOrBelowAFolderOfTheSameName)
{
    KTFilePath* sibling = soundIn("Project/take.wav");
    KTFilePath* nested = soundIn("Project/Takes/Day1/nested.wav");
    QVSourceWave::setCurrentMainFilePath(filePath("Project/song.hva"));
    // Nothing of the folder "/Gone" exists. The file name alone is tried in the folder of the main
    // file, which is Project.
    KTFilePath* found = sharedPool()->findSoundFileForPosixPath(KTSTR("/Gone/take.wav"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isEqualTo(sibling));
    // The file does not lie directly in Project, but the end of its path, "Takes/Day1/nested.wav",
    // exists below that folder.
    found = sharedPool()->findSoundFileForPosixPath(KTSTR("/Elsewhere/Takes/Day1/nested.wav"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isEqualTo(nested));
    // A file named nested.wav does exist under Day1, but the folder asked for is Day2. The search
    // must not settle for a matching file name in some other folder, as that could be a different
    // take.
    EXPECT_EQ(sharedPool()->findSoundFileForPosixPath(KTSTR("/Elsewhere/Takes/Day2/nested.wav")), nullptr);
}

TEST_F(SourceWaveReferenceTest, WithoutPanelsAMissingFileCancelsWithoutAnAlert)
{
    KTRef<ReferenceCoder> coder = referenceTo("/Nowhere/take.wav");
    EXPECT_EQ(sharedPool()->decodeSourceWave(coder.get()), nullptr);
    EXPECT_EQ(coder->cancelReason, "Missing soundfile /Nowhere/take.wav");
    ASSERT_NE(coder->getUserInfo(), nullptr);
    // The user info carries a flag of its own beside the reason, so the reader of the archive can
    // tell this kind of cancel without comparing texts.
    KTObject* cancelled = coder->getUserInfo()->getObjectForKey(KTSTR("QVUserCanceledKey"));
    ASSERT_NE(cancelled, nullptr);
    EXPECT_TRUE(static_cast<KTNumber*>(cancelled)->getBoolValue());
    EXPECT_TRUE(Alerts::texts.empty());
}

TEST_F(SourceWaveReferenceTest, DroppingTheNotesOfAMissingFileIsAskedOnce)
{
    sharedPool()->setAutorunsPanels(true);
    // One answer is scripted for ten references to the same file. If the pool asked again, the
    // second alert would get 0 and would add a text, and both checks below would notice.
    Alerts::answers = {2};
    for (int segment = 0; segment < 10; ++segment) {
        KTRef<ReferenceCoder> coder = referenceTo("/Nowhere/take.wav");
        // Dropped notes give the marker and not null. Null stands for a failed decode that also
        // sets a cancel reason, so callers have to keep the two apart.
        EXPECT_EQ(sharedPool()->decodeSourceWave(coder.get()), QVSourceWavePool::getDroppedSourceWaveMarker()) << segment;
    }
    ASSERT_EQ(Alerts::texts.size(), 1u);
    EXPECT_EQ(Alerts::texts[0], "Cannot locate sound file take.wav.");
    // This forgets which files were dropped. The same path then leads to a new alert, and this
    // time the answer 1 cancels the decode.
    sharedPool()->cleanupDroppedFileNames();
    Alerts::answers = {1};
    KTRef<ReferenceCoder> again = referenceTo("/Nowhere/take.wav");
    EXPECT_EQ(sharedPool()->decodeSourceWave(again.get()), nullptr);
    EXPECT_EQ(again->cancelReason, "Missing soundfile /Nowhere/take.wav");
}

TEST_F(SourceWaveReferenceTest, TheMissingFileCallbackChoosesAndTheChoiceIsRemembered)
{
    KTFilePath* chosen = soundIn("Found/take.wav");
    callbackAnswer = chosen;
    QVSourceWavePool::setMissingSoundfileCallback(&missingCallback);
    KTRef<ReferenceCoder> coder = referenceTo("/Lost/take.wav");
    KTObject* wave = sharedPool()->decodeSourceWave(coder.get());
    ASSERT_NE(wave, nullptr);
    // The callback is given just the file name, without the folder it was lost from.
    EXPECT_EQ(callbackAskedFor, "take.wav");
    EXPECT_TRUE(static_cast<QVSourceWave*>(wave)->getSoundFilePath()->isEqualTo(chosen));
    // No definition file beside it: the wave was made anew and is reported.
    KTObject* missing = coder->getUserInfo()->getObjectForKey(KTSTR("MissingSourceWaves"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(static_cast<KTList*>(missing)->getCount(), 1);

    // The same missing path is resolved from what was found, without asking.
    callbackAskedFor.clear();
    KTRef<ReferenceCoder> second = referenceTo("/Lost/take.wav");
    // The choice made for the first reference holds for the second. The wave is the same object,
    // and the cleared callbackAskedFor stays empty, which shows that nobody was asked.
    EXPECT_EQ(sharedPool()->decodeSourceWave(second.get()), wave);
    EXPECT_EQ(callbackAskedFor, "");
}

TEST_F(SourceWaveReferenceTest, BankedReferencesResolveInsideTheRegisteredBank)
{
    KTFilePath* sound = writeSound("take.wav", 1, 44100);
    KTRef<QVSourceWave> written = decodeLayout(27, Analysis(), sound);
    ASSERT_TRUE(sharedPool()->writeSourceWaveToFile(written.get()));
    // The wave leaves the pool once its definition file is written, so the wave decoded from the
    // bank below cannot be this instance.
    sharedPool()->removeSourceWave(written.get());
    KTRef<KTFileArchive> bank = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
    bank->initForWritingAtPath(filePath("bank.zephra"));
    // The sound and its definition file both go to the top level of the bank. The detected notes
    // checked below can only come from the second one.
    for (const char* name : {"take.wav", "take.wav.qvd"}) {
        KTData* bytes = KTData::createWithContentsOfFile(filePath(name));
        KTFile* file = bank->getFilePathWithPosixPath(KTString::createWithFormat("/%s", name))->getFileForWriting();
        ASSERT_NE(file, nullptr);
        // The bytes are read only between lock and unlock, and each file is closed before the next
        // one is opened for writing.
        bytes->lockAddress();
        file->writeBytes(bytes->getBytes(), int(bytes->getLength()));
        bytes->unlockAddress();
        file->close();
    }
    sharedPool()->registerFileArchiveWithIdentifier(bank.get(), KTSTR("Bank"));

    // "Bank.demo" is not registered itself but resolves to the archive registered as "Bank". The
    // plain identifier further down yields the same wave object.
    KTRef<ReferenceCoder> demo = referenceTo("/take.wav", "Bank.demo");
    KTObject* wave = sharedPool()->decodeSourceWave(demo.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(demo->cancelReason, "");
    EXPECT_TRUE(static_cast<QVSourceWave*>(wave)->hasDetectedNotes());
    KTRef<ReferenceCoder> again = referenceTo("/take.wav", "Bank");
    EXPECT_EQ(sharedPool()->decodeSourceWave(again.get()), wave);

    KTRef<ReferenceCoder> absent = referenceTo("/other.wav", "Bank");
    EXPECT_EQ(sharedPool()->decodeSourceWave(absent.get()), nullptr);
    EXPECT_EQ(absent->cancelReason, "File archive Bank does not provide /other.wav.");
    // An identifier nobody registered gets its own reason, distinct from that of a registered bank
    // which lacks the file. With panels off, neither case asks.
    KTRef<ReferenceCoder> unknown = referenceTo("/take.wav", "Elsewhere");
    EXPECT_EQ(sharedPool()->decodeSourceWave(unknown.get()), nullptr);
    EXPECT_EQ(unknown->cancelReason, "File archive Elsewhere not registered.");

    sharedPool()->setAutorunsPanels(true);
    // Escape and the close box cancel the opening, as "Cancel" does: they used
    // to answer the second button, "Drop notes".
    Alerts::answers = {kScriptedAlertDismissal};
    KTRef<ReferenceCoder> dismissed = referenceTo("/other.wav", "Bank");
    EXPECT_EQ(sharedPool()->decodeSourceWave(dismissed.get()), nullptr);
    EXPECT_EQ(dismissed->cancelReason, "File archive Bank does not provide /other.wav.");
    ASSERT_EQ(Alerts::texts.size(), 1u);
    // The text of the dismissed alert is removed so that the last count covers only the two
    // references that follow.
    Alerts::texts.clear();
    Alerts::answers = {1};
    KTRef<ReferenceCoder> dropped = referenceTo("/other.wav", "Bank");
    EXPECT_EQ(sharedPool()->decodeSourceWave(dropped.get()), QVSourceWavePool::getDroppedSourceWaveMarker());
    // This is another file than the one just dropped, and still no alert appears. The decision to
    // drop therefore covers further missing files of the bank, not only the name it was asked
    // about.
    KTRef<ReferenceCoder> droppedAgain = referenceTo("/third.wav", "Bank");
    EXPECT_EQ(sharedPool()->decodeSourceWave(droppedAgain.get()), QVSourceWavePool::getDroppedSourceWaveMarker());
    EXPECT_EQ(Alerts::texts.size(), 1u);
}

} // namespace
