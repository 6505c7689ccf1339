// The arrangement document's file: its bytes, reading it back into a
// document and through the arrangement model, the version question, damaged
// and old files, and the host-tempo question after a load.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace hrmvtest {
namespace {

// The texts of one alert, copied to plain strings so that they can be compared after the panel
// call has returned.
struct Alert {
    std::string title, text, defaultButton, cancelButton;
};

// Stands in for the alert panel: it notes each question and answers from a queue. The members are
// static because the runner is installed as a plain function pointer. In the answers 0 is the
// default button and 1 is Cancel or Keep.
struct ScriptedAlerts {
    static inline std::vector<Alert> shown;
    static inline std::vector<int> answers;
    static int run(const KTString* title, const KTString* text, const KTString* defaultButton, const KTString* cancelButton, const KTString*, int)
    {
        // A null title or button becomes an empty string. The cast is there because getCString()
        // is called on a non-const string.
        auto str = [](const KTString* s) { return s ? std::string(const_cast<KTString*>(s)->getCString()) : std::string(); };
        shown.push_back({str(title), str(text), str(defaultButton), str(cancelButton)});
        // With no answer queued the default button is taken, so a test that expects no choice need
        // not queue one.
        if (answers.empty())
            return 0;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

using Bytes = std::vector<uint8_t>;

// Builds one chunk: four key characters, the payload's length as four bytes with the highest
// first, then the payload. A VRSN chunk with four bytes of payload is 12 bytes long: the key, 0 0
// 0 4, and the value. The key must have at least four characters; its closing zero is not copied.
Bytes chunk(const char* key, const Bytes& payload)
{
    Bytes out(key, key + 4);
    const uint32_t n = uint32_t(payload.size());
    for (int shift : {24, 16, 8, 0})
        out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes bigEndian(int32_t value)
{
    // Going through the unsigned type keeps the shifts free of the sign. The value 1 gives 0, 0,
    // 0, 1.
    const uint32_t v = uint32_t(value);
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Puts the file tag in front of the chunks and joins them without padding, in the order given. The
// order matters to the tests, which also place an unknown chunk first.
Bytes tagged(std::vector<Bytes> chunks)
{
    Bytes out{'K', 'T', 'O', 'A'};
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Writes with the document of the base fixture and loads with a second one, reader, so what reader
// holds can only have come from the file. Alerts are scripted, and files and preferences live in a
// temporary folder that TearDown removes.
class ArrangementDocumentFileTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        char pattern[] = "/tmp/arrangement-file-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        ScriptedAlerts::shown.clear();
        ScriptedAlerts::answers.clear();
        // The scripted alerts are installed before a document can ask anything; a real panel would
        // wait for a user.
        KTSetAlertPanelRunner(&ScriptedAlerts::run);
        reader = KTNewObject<QVArrangementDocument>();
        // The shared panel's window belongs to the event loop it was made under.
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        // The local reference ends with SetUp, so from here the shared slot keeps the panel alive
        // until TearDown clears it.
        KTProgressPanel::setProgressPanel(panel.get());
    }
    void TearDown() override
    {
        // Checked after each test of this fixture: a load that fails or is cancelled must also
        // hide the progress panel and bring the panel level back to 0. This comes before the panel
        // is taken out of its slot, since it is read from there.
        EXPECT_FALSE(KTProgressPanel::getProgressPanel()->isVisible());
        EXPECT_EQ(application->getPanelLevel(), 0);
        KTProgressPanel::setProgressPanel(nullptr);
        // The document is told that it leaves the application before its last reference from here
        // is given up.
        reader->willRemoveFromApplication();
        reader->release();
        // Leaving long-term processing starts the default device; the next
        // test starts with it stopped, as this one did.
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice(); device && device->isRunning())
            device->stop();
        // Asks for an existing manager so that none is made just to be reset. The host-tempo tests
        // leave it in client mode 3, which would otherwise reach the next test.
        if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
            manager->setClientMode(0);
        KTSetAlertPanelRunner(nullptr);
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        HrmvViewTest::TearDown();
    }

    KTFilePath* path(const std::string& name) { return KTFilePathForSystemPath((folder + "/" + name).c_str()); }
    Bytes read(const std::string& name)
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        // A file that cannot be opened reads as empty, so callers check the size before they index
        // into the bytes.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const Bytes& bytes)
    {
        // Opening for output empties an existing file, so one name can be reused for case after
        // case. The stream closes at the end of the function, and the bytes are on file before a
        // load starts.
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The archive of the fixture's arrangement (three notes in the first track), written as a document.
    Bytes archive()
    {
        addNotes({6000, 6200, 6400});
        EXPECT_TRUE(document->writeToFile(path("source.hva")));
        Bytes file = read("source.hva");
        // The first 24 bytes are the tag (4), the version chunk (12) and the key and length of the
        // data chunk (8). What is left is the bare archive, which the tests wrap again in chunks
        // of their own.
        return Bytes(file.begin() + 24, file.end());
    }
    // Needs an arrangement with at least one track, and a melody in that track.
    int notesOfFirstTrack(QVArrangement* a) { return a->getTrackAtIndex(0)->getMelody()->melodyNotes()->getCount(); }

    std::string folder;
    QVArrangementDocument* reader = nullptr;
};

TEST_F(ArrangementDocumentFileTest, AWrittenFileIsTaggedWithTheVersionAndReadsBackToEqualTracks)
{
    addNotes({6000, 6200, 6400});
    ASSERT_TRUE(document->writeToFile(path("Song.hva")));
    const Bytes file = read("Song.hva");
    // The bytes up to index 23 are read below, so a shorter file has to end the test here.
    ASSERT_GT(file.size(), 24u);
    // The literal is split after \4 because the digits that follow would otherwise be read as part
    // of the octal escape. The length 16 is given because the string contains zero bytes. The
    // version is stored as the four characters 1512.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), std::string("KTOAVRSN\0\0\0\4" "1512", 16));
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "DATA");
    // The length has its highest byte first. It equals all that follows byte 24, so the data chunk
    // is the last one and nothing trails it.
    const uint32_t length = uint32_t(file[20]) << 24 | uint32_t(file[21]) << 16 | uint32_t(file[22]) << 8 | file[23];
    EXPECT_EQ(length, file.size() - 24);

    // First way of reading: the arrangement alone, with no document around it. It still needs an
    // undo manager of its own.
    QVArrangement* model = QVArrangement::createWithContentsOfFile(path("Song.hva"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getTracks()->getCount(), arrangement->getTracks()->getCount());
    EXPECT_EQ(notesOfFirstTrack(model), 3);
    EXPECT_NE(model->getUndoManager(), nullptr);
    // No document owns this arrangement, so the test disposes of its tracks itself.
    model->disposeTracks();

    ASSERT_TRUE(reader->loadContentsOfFile(path("Song.hva")));
    EXPECT_TRUE(ScriptedAlerts::shown.empty());
    EXPECT_EQ(notesOfFirstTrack(reader->getArrangement()), 3);
    EXPECT_EQ(reader->getArrangement()->getTracks()->getCount(), QVArrangementDocument::kDefaultNumberOfTracks);
    // The loaded arrangement brings its own undo manager. The document has to hand out that one,
    // not the one of the arrangement it replaced.
    EXPECT_EQ(reader->getUndoManager(), reader->getArrangement()->getUndoManager());
    ASSERT_NE(reader->getFilePath(), nullptr);
    EXPECT_STREQ(reader->getFilePath()->getPosixPath()->getCString(), (folder + "/Song.hva").c_str());
    // The path of the arrangement being read must not stay set once the load is over.
    EXPECT_EQ(QVArrangement::getCurrentArrangementPosixPath(), nullptr);
}

TEST_F(ArrangementDocumentFileTest, OnlyAVersionAboveTheRunningOneAsksAndCancelKeepsTheArrangement)
{
    // The archive is made once and wrapped in different chunks, so the cases differ in their
    // headers and not in their content.
    const Bytes data = archive();
    const int32_t running = QVArrangementDocument::getVersionNumber();
    struct Case {
        const char* name;
        Bytes file;
        bool asks;
    } cases[] = {
        {"newer", {}, true},
        {"equal", {}, false},
        {"older", {}, false},
        {"without version", {}, false},
        {"unknown chunk first", {}, false},
    };
    cases[0].file = tagged({chunk("VRSN", bigEndian(running + 1)), chunk("DATA", data)});
    cases[1].file = tagged({chunk("VRSN", bigEndian(running)), chunk("DATA", data)});
    // The distance below the running version is of no account; just a version above it, even by 1,
    // leads to the question.
    cases[2].file = tagged({chunk("VRSN", bigEndian(running - 100)), chunk("DATA", data)});
    cases[3].file = tagged({chunk("DATA", data)});
    // The unknown chunk has an odd length of 3 and no padding, so the reader has to step over
    // exactly the stored length to find the next key.
    cases[4].file = tagged({chunk("XTRA", {1, 2, 3}), chunk("VRSN", bigEndian(running)), chunk("DATA", data)});
    for (const Case& c : cases) {
        write("case.hva", c.file);
        // A file that asks is loaded twice, first cancelled and then opened. The others are loaded
        // once, and their queued answer stays unused.
        for (int answer : c.asks ? std::vector<int>{1, 0} : std::vector<int>{0}) {
            ScriptedAlerts::shown.clear();
            ScriptedAlerts::answers = {answer};
            // Kept only to compare the pointer after a cancelled load. A load that succeeds may
            // replace the arrangement, so it is not used then.
            QVArrangement* before = reader->getArrangement();
            const bool loaded = reader->loadContentsOfFile(path("case.hva"));
            if (!c.asks) {
                EXPECT_TRUE(loaded) << c.name;
                EXPECT_TRUE(ScriptedAlerts::shown.empty()) << c.name;
            } else {
                // An ASSERT, because shown[0] is read next.
                ASSERT_EQ(ScriptedAlerts::shown.size(), 1u) << c.name;
                EXPECT_EQ(ScriptedAlerts::shown[0].text, "This Arrangement was probably written with a newer version of Harmova.");
                EXPECT_EQ(ScriptedAlerts::shown[0].defaultButton, "Try to Open");
                EXPECT_EQ(ScriptedAlerts::shown[0].cancelButton, "Cancel");
                // Answer 0 is "Try to Open" and must load the file; answer 1 is "Cancel" and must
                // return false.
                EXPECT_EQ(loaded, answer == 0) << c.name;
                if (answer != 0) {
                    EXPECT_EQ(reader->getArrangement(), before);
                }
            }
            if (loaded) {
                // The notes are counted for each file that loaded, so a newer version that was
                // opened anyway must be complete too.
                EXPECT_EQ(notesOfFirstTrack(reader->getArrangement()), 3) << c.name;
            }
        }
    }
}

TEST_F(ArrangementDocumentFileTest, DamagedFilesFailWithOpenFailedAndKeepThePreviousArrangement)
{
    const Bytes data = archive();
    const Bytes whole = tagged({chunk("VRSN", bigEndian(QVArrangementDocument::getVersionNumber())), chunk("DATA", data)});
    Bytes badLength = whole;
    // Byte 20 is the highest byte of the data length, after the tag (4), the version chunk (12)
    // and the key (4). With 7F there, the chunk claims more than two thousand million bytes, far
    // beyond the end of the file.
    badLength[20] = 0x7f;
    Bytes foreignClass = whole;
    // A class name of the archive's table swapped for another registered class.
    const std::string track = "QVTrack";
    auto at = std::search(foreignClass.begin(), foreignClass.end(), track.begin(), track.end());
    ASSERT_NE(at, foreignClass.end());
    // Both names have seven characters, so lengths and offsets in the archive stay right and the
    // class itself is the only thing wrong. Only the first place where the name occurs is changed.
    std::copy_n("KTTimer", 7, at);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"truncated", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
        {"lying length", badLength},
        {"without data", tagged({chunk("VRSN", bigEndian(1))})},
        {"class outside the arrangement", foreignClass},
        {"untagged garbage", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        write("bad.hva", c.file);
        ScriptedAlerts::shown.clear();
        // reader never loads a good file in this test, so the arrangement it was made with has to
        // survive all the cases.
        QVArrangement* before = reader->getArrangement();
        EXPECT_FALSE(reader->loadContentsOfFile(path("bad.hva"))) << c.name;
        EXPECT_EQ(reader->getArrangement(), before) << c.name;
        EXPECT_EQ(reader->getArrangement()->getTracks()->getCount(), QVArrangementDocument::kDefaultNumberOfTracks) << c.name;
        // One failure must give one alert, not a second from a deeper step.
        ASSERT_EQ(ScriptedAlerts::shown.size(), 1u) << c.name;
        EXPECT_EQ(ScriptedAlerts::shown[0].title, "Open Failed") << c.name;
        EXPECT_FALSE(ScriptedAlerts::shown[0].text.empty()) << c.name;
        // A failed load must not leave the document with the bad file's path, or a later save
        // could go there.
        EXPECT_EQ(reader->getFilePath(), nullptr) << c.name;
        EXPECT_EQ(QVArrangement::getCurrentArrangementPosixPath(), nullptr) << c.name;
        // The same bytes read without a document have to fail as well, with null as the result.
        // Alerts from this call are not counted; the list is cleared at the start of the next
        // case.
        EXPECT_EQ(QVArrangement::createWithContentsOfFile(path("bad.hva")), nullptr) << c.name;
    }
}

TEST_F(ArrangementDocumentFileTest, AnOldUntaggedArchiveOpensWhetherOrNotItIsReadWhole)
{
    addNotes({6000, 6200});
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    // The archiver gives the bare archive, with neither the file tag nor chunks, which is the old
    // form of the file.
    KTData* data = archiver->getDataForRootObject(arrangement);
    ASSERT_NE(data, nullptr);
    write("old.hva", Bytes(data->getBytes(), data->getBytes() + data->getLength()));
    archiver->release();
    for (bool whole : {true, false}) {
        // The preference selects how the file is read, and both ways must give the same result. It
        // is set in the test's own preferences, which TearDown resets.
        KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(whole), KTSTR("QVFastArchiveAccessEnabled"));
        ScriptedAlerts::shown.clear();
        ASSERT_TRUE(reader->loadContentsOfFile(path("old.hva"))) << whole;
        EXPECT_TRUE(ScriptedAlerts::shown.empty()) << whole;
        // Still 2 after the second round: a load replaces the arrangement and does not add to it.
        EXPECT_EQ(notesOfFirstTrack(reader->getArrangement()), 2) << whole;
    }
}

TEST_F(ArrangementDocumentFileTest, AFileOfAnotherTypeIsNotReadAsAnArrangement)
{
    write("notes.txt", {'h', 'i'});
    QVArrangement* before = reader->getArrangement();
    EXPECT_FALSE(reader->loadContentsOfFile(path("notes.txt")));
    EXPECT_EQ(reader->getArrangement(), before);
    ASSERT_EQ(ScriptedAlerts::shown.size(), 1u);
    // The alert names the file without its folder.
    EXPECT_EQ(ScriptedAlerts::shown[0].text, "File notes.txt cannot be opened.");
}

TEST_F(ArrangementDocumentFileTest, AFailedWriteLeavesTheOldFileIntact)
{
    // The first save succeeds, so there is an old file that the failed one could harm.
    ASSERT_TRUE(document->writeToFile(path("Song.hva")));
    const Bytes before = read("Song.hva");
    // The side file of the secure save is a folder with content: the new file cannot be written beside the old one.
    std::filesystem::create_directories(folder + "/Song.hv-/inside");
    // The extra note makes the new content differ from the old. Without it, a file that had been
    // overwritten could still compare equal.
    addNotes({6000});
    EXPECT_FALSE(document->writeToFile(path("Song.hva")));
    EXPECT_EQ(read("Song.hva"), before);
    // A folder that does not exist is not created; the write fails.
    EXPECT_FALSE(document->writeToFile(path("missing-folder/Song.hva")));
}

// Adding melodies and closing ------------------------------------------------

// A melody of one note over [start, end] seconds.
KTRef<QVMelody> melodyOver(double start, double end)
{
    // The melody is built without a track or a document. The local reference to the note ends
    // here, so the melody has to keep the note itself.
    KTRef<QVMelody> made = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    note->initWithValues(start, start, end, 6000);
    made->_insertNoteAtIndex(note.get(), 0);
    return made;
}

TEST_F(ArrangementDocumentFileTest, TheFirstSoundFitsThePlayRangeToTheBarsAroundIt)
{
    // The bar length is taken from reader and used for the fresh documents below, which works
    // because they are all new documents with the same first tempo.
    const double bar = reader->getArrangement()->getTimeTrack()->getFirstTimeDefinition()->getBarDuration();
    ASSERT_GT(bar, 0);
    // Start and end are snapped separately. A start at 3.7 goes back to 3.0 but one at 3.9 goes on
    // to 4.0; an end at 6.1 goes back to 6.0 but one at 6.25 goes on to 7.0. So a small overhang
    // of 0.1 bar is cut off, while 0.25 or 0.3 bar gets a whole bar. The first case is 0.3 bar
    // long, under the half bar that snapping needs.
    struct Case {
        const char* name;
        double start, end;       // in bars
        double rangeStart, rangeEnd; // in bars
    } cases[] = {
        {"shorter than half a bar stays unsnapped", 2.1, 2.4, 2.1, 2.4},
        {"starting 0.3 bar early takes the bar before", 3.7, 6.0, 3.0, 6.0},
        {"starting 0.1 bar early takes the bar", 3.9, 6.0, 4.0, 6.0},
        {"ending 0.25 bar late takes the bar after", 4.0, 6.25, 4.0, 7.0},
        {"ending 0.1 bar late takes the bar", 4.0, 6.1, 4.0, 6.0},
    };
    for (const Case& c : cases) {
        // Each case needs a new document, since only the first sound fits the range.
        KTRef<QVArrangementDocument> fresh = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
        QVArrangement* target = fresh->getArrangement();
        KTRef<QVMelody> first = melodyOver(c.start * bar, c.end * bar);
        KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
        // Registered before the melody is added, and for this arrangement alone, so a notification
        // from another one is not counted.
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("ArrangementPlayRangeDidChangeNotification"), target);
        fresh->addMelodyToArrangement(first.get());
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        // The range is fitted quietly: no one is told of it as of an edit.
        EXPECT_EQ(observer->count, 0) << c.name;
        EXPECT_EQ(target->getTrackAtIndex(0)->getMelody(), first.get()) << c.name;
        EXPECT_EQ(target->getTracks()->getCount(), QVArrangementDocument::kDefaultNumberOfTracks) << c.name;
        EXPECT_NEAR(target->getArrangementPlayRangeStartPos(), c.rangeStart * bar, 1e-6) << c.name;
        EXPECT_NEAR(target->getArrangementPlayRangeEndPos(), c.rangeEnd * bar, 1e-6) << c.name;
        // A later sound takes the next empty track and leaves the range alone.
        KTRef<QVMelody> second = melodyOver(0, 20 * bar);
        // This melody runs from 0 to bar 20, past both ends of the fitted range, so a second
        // fitting would show in the end position.
        fresh->addMelodyToArrangement(second.get());
        EXPECT_EQ(target->getTrackAtIndex(1)->getMelody(), second.get()) << c.name;
        EXPECT_NEAR(target->getArrangementPlayRangeEndPos(), c.rangeEnd * bar, 1e-6) << c.name;
        // These documents are not known to TearDown, so each is taken out of the application here,
        // before its reference ends.
        fresh->willRemoveFromApplication();
    }
}

TEST_F(ArrangementDocumentFileTest, ClosingADocumentOfSeveralWindowsAsksOnceAndCancelClosesNone)
{
    for (int i = 0; i < 3; ++i) {
        KTRef<KTViewController> made = KTRef<KTViewController>::adopt(KTNewObject<KTViewController>());
        // Plain controllers without a document view are enough, as only their number and identity
        // are checked.
        reader->_addWindowController(made.get());
    }
    // Answer 1 is Cancel: the call returns false and all three controllers stay.
    ScriptedAlerts::answers = {1};
    EXPECT_FALSE(reader->shouldCloseWindowController(nullptr));
    EXPECT_EQ(reader->getWindowControllers()->getCount(), 3);
    ASSERT_EQ(ScriptedAlerts::shown.size(), 1u);
    EXPECT_EQ(ScriptedAlerts::shown[0].text, "Close arrangement and all editors?");
    EXPECT_EQ(ScriptedAlerts::shown[0].defaultButton, "Close");

    // Retained because the controller is compared after the others are closed, and closed by the
    // test itself at the end.
    KTRef<KTViewController> firstController = KTRef<KTViewController>::retain(static_cast<KTViewController*>(reader->getWindowControllers()->getObjectAtIndex(0)));
    ScriptedAlerts::shown.clear();
    ScriptedAlerts::answers = {0};
    // After "Close" the other controllers are gone and the first is left. The result true lets the
    // caller close that one.
    EXPECT_TRUE(reader->shouldCloseWindowController(nullptr));
    EXPECT_EQ(ScriptedAlerts::shown.size(), 1u);
    ASSERT_EQ(reader->getWindowControllers()->getCount(), 1);
    EXPECT_EQ(reader->getWindowControllers()->getObjectAtIndex(0), firstController.get());
    // With one controller left nothing more is asked.
    ScriptedAlerts::shown.clear();
    EXPECT_TRUE(reader->shouldCloseWindowController(nullptr));
    EXPECT_TRUE(ScriptedAlerts::shown.empty());
    firstController->close();
}

// Host tempo -------------------------------------------------------------

struct TempoCase {
    // One host-tempo case. host is the host's tempo and sections holds the file's tempos, one for
    // each bar definition. answer is 0 for "Stretch" and 1 for "Keep", and firstTempoAfter is the
    // tempo expected in the first definition afterwards.
    const char* name;
    double host;
    std::vector<double> sections;
    int answer;
    const char* message; // empty: no question
    double firstTempoAfter;
};

class HostTempoTest : public ArrangementDocumentFileTest, public testing::WithParamInterface<TempoCase> {};

TEST_P(HostTempoTest, AsksWithTheTemposAndStretchesByAFoldedFactor)
{
    const TempoCase& c = GetParam();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // The time manager is shared by the whole process; the fixture's TearDown sets the mode back
    // to 0.
    manager->setClientMode(3);
    manager->_setTempo(c.host);
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    // The first bar definition is there already, so the loop starts at 1 and adds one at 4.0 for a
    // second section, at 8.0 for a third.
    for (size_t i = 1; i < c.sections.size(); ++i)
        timeTrack->addOrRemoveBarDefinitionAtTime(4.0 * i, true);
    // Checked before the tempos are set, because the next loop takes one definition for each
    // section by index.
    ASSERT_EQ(size_t(timeTrack->getBarPositions()->getCount()), c.sections.size());
    // The tempos are set once all definitions exist, directly on each of them.
    for (size_t i = 0; i < c.sections.size(); ++i)
        static_cast<QVBarTimeDefinition*>(timeTrack->getBarPositions()->getObjectAtIndex(int(i)))->_setTempo(c.sections[i]);
    ScriptedAlerts::answers = {c.answer};
    document->askUserToTakeArangementTempoFromReWireHost();
    // Tempos that are close enough, such as 120.5 against 120, raise no question. The test ends
    // here for them, as there is no alert to compare.
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(ScriptedAlerts::shown.empty());
        return;
    }
    ASSERT_EQ(ScriptedAlerts::shown.size(), 1u);
    EXPECT_EQ(ScriptedAlerts::shown[0].text, c.message);
    EXPECT_EQ(ScriptedAlerts::shown[0].defaultButton, "Stretch");
    EXPECT_EQ(ScriptedAlerts::shown[0].cancelButton, "Keep");
    EXPECT_NEAR(timeTrack->getFirstTimeDefinition()->getTempo(), c.firstTempoAfter, 1e-3);
}

// The stretch factor is host over file. 120/60 = 2 is used as it is, while 70/300 = 0.2333 is
// doubled to 0.4667 and again to 0.9333, so factors from 0.5 to 2 stand. The messages cut off
// decimals: 99.6 and 99.9 both show as 99 and read "around 99", but 98 and 102 read "from 98 to
// 102". The cases answered with 1 keep their first tempo.
INSTANTIATE_TEST_SUITE_P(Cases, HostTempoTest,
    testing::Values(TempoCase{"close enough", 120, {120.5}, 0, "", 120.5},
        TempoCase{"half the host", 120, {60}, 0,
            "The opened file has a tempo of 60 bpm but the ReWire host is running at 120 bpm. Would you like to stretch the opened file to 120 bpm, or would you like to keep 60 bpm and sync in realtime?",
            120},
        TempoCase{"kept", 120, {60}, 1,
            "The opened file has a tempo of 60 bpm but the ReWire host is running at 120 bpm. Would you like to stretch the opened file to 120 bpm, or would you like to keep 60 bpm and sync in realtime?",
            60},
        TempoCase{"folded twice", 70, {300}, 0,
            "The opened file has a tempo of 300 bpm but the ReWire host is running at 70 bpm. Would you like to stretch the opened file to 70 bpm, or would you like to keep 300 bpm and sync in realtime?",
            // 70/300 folds to 0.9333 (280 bpm), then 70/280 to 0.5: the host's tempo an octave up.
            140},
        TempoCase{"varies around", 120, {99.6, 99.9}, 1,
            "The tempo of the opened file varies around 99 bpm but the ReWire host is running at 120 bpm. Would you like to stretch the opened file to an equal tempo of 120 bpm, or would you like to keep the varying tempo and sync in realtime?",
            99.6},
        TempoCase{"varies from", 120, {98, 102}, 1,
            "The tempo of the opened file varies from 98 to 102 bpm but the ReWire host is running at 120 bpm. Would you like to stretch the opened file to an equal tempo of 120 bpm, or would you like to keep the varying tempo and sync in realtime?",
            98},
        // A damaged file's tempo of 0 is not stretched: folding it would never end.
        TempoCase{"tempo of zero", 120, {0}, 0,
            "The opened file has a tempo of 0 bpm but the ReWire host is running at 120 bpm. Would you like to stretch the opened file to 120 bpm, or would you like to keep 0 bpm and sync in realtime?",
            0}),
    [](const testing::TestParamInfo<TempoCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "half the
        // host" becomes "half_the_host". Two cases must not end up with the same name. The cast
        // keeps a negative char away from isalnum(), which is not defined for it.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace hrmvtest
