// What the family and the instrument say about themselves: creator codes,
// version numbers, file types, note names, product switches, the steps the
// instrument refuses, its menu and Edit actions; the version check against
// the stored version; the alert for an analysis file newer than the
// program; arrangement files handed in as phrases.
#include "StandAloneTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using IdentityTest = StandAloneTest;

TEST_F(IdentityTest, TheFamilyAndTheInstrumentSayWhatTheyAre)
{
    QVHarmovaApplication* family = application.get();
    EXPECT_EQ(textOf(family->QVHarmovaApplication::getCreatorTypeString()), "HRMV");
    EXPECT_EQ(textOf(application->getCreatorTypeString()), "????");
    EXPECT_EQ(QVHarmovaApplication::getVersionNumber()->getIntValue(), 0x31353132);
    EXPECT_EQ(QVHarmovaApplication::getQVDVersionNumber()->getIntValue(), 0x32363133);

    // The first two types share the title "Harmova Arrangement", so only identifier, extension and
    // HFS type tell them apart. Of the identifier just the ending is checked.
    struct {
        KTFileType* type;
        const char* title;
        const char* identifierEnd;
        const char* extension;
        const char* hfsType;
    } const types[] = {
        {QVHarmovaApplication::getArrangementFileType(), "Harmova Arrangement", "arrangement", "hva", "HVAR"},
        {QVHarmovaApplication::getQVDFileType(), "Harmova Arrangement", "melodydefinition", "qvd", "HVDD"},
        {QVHarmovaApplication::getShortCutFileType(), "Harmova Keyboard Shortcuts", "keyboardshortcuts", "shortcuts", "HVSC"},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.extension);
        EXPECT_EQ(textOf(t.type->getTitle()), t.title);
        EXPECT_TRUE(t.type->getIdentifier()->hasSuffix(KTString::createWithCString(t.identifierEnd)));
        EXPECT_EQ(textOf(t.type->getExtension()), t.extension);
        EXPECT_EQ(textOf(t.type->getHFSType()), t.hfsType);
    }
    // These compare pointers, not contents: each getter must hand out the very object the list
    // holds, in this order. The length is left open, so further types may follow the three.
    KTList* readable = application->getReadableFileTypes();
    EXPECT_EQ(readable->getObjectAtIndex(0), QVHarmovaApplication::getArrangementFileType());
    EXPECT_EQ(readable->getObjectAtIndex(1), KTApplication::getHtmlFileType());
    EXPECT_EQ(readable->getObjectAtIndex(2), KTApplication::getXmlFileType());

    // C# and Db have entries of their own, so an index into this list is not a semitone number.
    // With 21 names, index 20 is the last one.
    KTList* tones = KTCast<KTList>(application->getDefaultLocaleDictionary()->getObjectForKey(KTSTR("ToneTitles")));
    ASSERT_NE(tones, nullptr);
    EXPECT_EQ(tones->getCount(), 21);
    EXPECT_EQ(textOf(static_cast<KTString*>(tones->getObjectAtIndex(0))), "C");
    EXPECT_EQ(textOf(static_cast<KTString*>(tones->getObjectAtIndex(1))), "C#");
    EXPECT_EQ(textOf(static_cast<KTString*>(tones->getObjectAtIndex(2))), "Db");
    EXPECT_EQ(textOf(static_cast<KTString*>(tones->getObjectAtIndex(20))), "Cb");

    KTDictionary* info = application->getInfoDictionary();
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("KTTitleInfo")))), "ZephraInstrument");
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("KTVersionInfo")))), "1.5.1.2");
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("KTVendorInfo")))), "Dunmarrow");
    KTString* familyPanel = KTCast<KTString>(family->QVHarmovaApplication::getInfoDictionary()->getObjectForKey(KTSTR("KTInfoPanelInfo")));
    ASSERT_NE(familyPanel, nullptr);
    EXPECT_TRUE(familyPanel->hasPrefix(KTSTR("Version: 1.5.1.2\n")));

    // The family's switches hold in the instrument.
    EXPECT_EQ(application->getDefaultNumberOfTracksForNewArrangement(), 8);
    EXPECT_EQ(application->getMaximumNumberOfMelodyTracks(), 999999);
    EXPECT_EQ(application->getMaximumSoundSampleRate(), 192000.0);
    EXPECT_EQ(application->getMaximumSoundBitResolution(), 32);
    EXPECT_FALSE(application->sourceWaveShouldSavePitchDetectCorrectionImmediately()) << "no note editor is current";
    EXPECT_EQ(application->getOnlineHelpExecutableActionNames()->getCount(), 6);
}

TEST_F(IdentityTest, TheFamilysStepsTheInstrumentNeverRunsRaise)
{
    // The lambdas put each call off until it can be run under KTCatchException. The
    // OVApplication:: qualification reaches the class's own version even where the test's
    // application overrides it. Each name doubles as part of the expected reason, so it must be
    // spelled exactly like the function.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"setupMainMenu", [&] { application->OVApplication::setupMainMenu(); }},
        {"showLaunchPanel", [&] { application->OVApplication::showLaunchPanel(); }},
        {"loadAudioPlugIns", [&] { application->OVApplication::loadAudioPlugIns(); }},
        {"loadMixer", [&] { application->OVApplication::loadMixer(); }},
        {"loadTransportBar", [&] { application->OVApplication::loadTransportBar(); }},
        {"createNewDocument", [&] { application->OVApplication::createNewDocument(); }},
        {"setCurrentHrmvViewController", [&] { application->setCurrentHrmvViewController(nullptr); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // A step that raises nothing yields null here, and the assertion then ends the whole test,
        // not just this round of the loop.
        KTException* raised = KTCatchException(step);
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(textOf(raised->getName()), "KTNotImplementedException");
        EXPECT_EQ(textOf(raised->getReason()), std::string("Function ") + name + " not implemented yet in Orvo/OVApplication.");
    }
}

TEST_F(IdentityTest, TheInstrumentAddsOnlyFileCloseAndQuitAndTheEditActions)
{
    KTMenu* menu = application->getMainMenu();
    // The new item is expected at the end of the menu, so the old count is also its index: with 2
    // items before, File would be item 2 of 3.
    const int before = menu->getItemCount();
    // Called without qualification, this runs the override of the application under test.
    // OVApplication's own setupMainMenu raises, as the test above shows.
    application->setupMainMenu();
    ASSERT_EQ(menu->getItemCount(), before + 1);
    KTMenuItem* file = menu->getItemAtIndex(before);
    EXPECT_EQ(textOf(file->getTitle()), "File");
    ASSERT_NE(file->getSubmenu(), nullptr);
    const struct {
        const char *title, *action, *key;
    } items[] = {{"Close", "KTCloseWindow", "Command-w"}, {"Quit", "KTTerminateApplication", "Command-q"}};
    // An assertion rather than an expectation, because the loop below indexes the submenu by the
    // size of this table.
    ASSERT_EQ(file->getSubmenu()->getItemCount(), int(std::size(items)));
    for (int i = 0; i < int(std::size(items)); ++i) {
        KTMenuItem* item = file->getSubmenu()->getItemAtIndex(i);
        EXPECT_EQ(textOf(item->getTitle()), items[i].title);
        EXPECT_EQ(textOf(item->getActionName()), items[i].action);
        EXPECT_EQ(textOf(item->getEquivalentKeyDescription()), items[i].key);
    }
    EXPECT_FALSE(application->alwaysWantsToShowPitchCurve());
    EXPECT_FALSE(application->alwaysWantsToShowNoteSeparations());

    // OVApplication's own awake has to run before the lookups, which expect the five Edit actions
    // to be in the shared action pool with their shortcuts.
    application->OVApplication::awake();
    const std::pair<const char*, const char*> edits[] = {
        {"KTCut", "Command-x"}, {"KTCopy", "Command-c"}, {"KTPaste", "Command-v"}, {"KTSelectAll", "Command-a"},
        {"KTDelete", "Command-Backspace"}};
    for (const auto& [name, key] : edits) {
        SCOPED_TRACE(name);
        KTActionRegistration* registration =
            KTActionPool::getActionPool()->getActionRegistrationForActionName(KTString::createWithCString(name));
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(textOf(registration->getKeyboardShortCut()), key);
    }
    EXPECT_FALSE(QVSourceWavePool::si()->autorunsPanels()) << "the pool asks no questions of its own";
}

TEST_F(IdentityTest, TheStoredVersionIsComparedAsANumberAndANewerOneAsksToQuit)
{
    // Each row is one start of the program: what the preferences hold, which button answers the
    // alert, what they hold afterwards and whether the program ends. Compared part by part, "1.10"
    // would be newer than "1.5" and would raise the alert; as a number it is older and raises
    // none.
    struct {
        const char* stored; // nullptr: none
        int answer;         // -1: no alert expected
        const char* storedAfter;
        bool exits;
    } const cases[] = {
        {nullptr, -1, "1.5", false},
        {"1.5", -1, "1.5", false},
        {"1.4", -1, "1.5", false},
        {"1.10", -1, "1.5", false}, // 1.10 counts as 1.1
        {"1.6", 1, "1.5", false},   // "Continue anyway"
        {"1.6", 0, "1.6", true},    // "Quit": stored as it is, then the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // Journal and alerts outlive a round of the loop. Without clearing them the second "1.6"
        // row would count two alerts instead of one.
        standAloneJournal().clear();
        eventLoop->headless()->clearShownAlerts();
        // The file goes before the store is reopened, so that the new store cannot read the
        // version left by the previous row.
        std::filesystem::remove(path("instrument.prefs"));
        reopenPreferences();
        if (c.stored)
            preferences()->setObjectForKey(KTString::createWithCString(c.stored), KTSTR("QVApplicationVersion"));
        // The answer must be queued before the check runs, since the alert takes it during the
        // call. 0 stands for the default button, "Quit", and 1 for the cancel button, "Continue
        // anyway".
        if (c.answer >= 0)
            eventLoop->headless()->queueAlertAnswer(c.answer == 0 ? Platform::AlertDefaultButton : Platform::AlertCancelButton);
        application->QVHarmovaApplication::checkApplicationVersion();
        if (c.answer < 0) {
            EXPECT_TRUE(alerts().empty());
        } else {
            // Both rows that raise an alert store "1.6", which is why the text can be a constant
            // here. A row with another newer version would need its own text.
            ASSERT_EQ(alerts().size(), 1u);
            EXPECT_EQ(alerts()[0].title, "ZephraInstrument 1.5");
            EXPECT_EQ(alerts()[0].text, "Last time you have used ZephraInstrument 1.6. It is recommended to quit this "
                                        "application and to use the newer version.");
            EXPECT_EQ(alerts()[0].defaultButton, "Quit");
            EXPECT_EQ(alerts()[0].cancelButton, "Continue anyway");
        }
        // Continuing replaces "1.6" by "1.5", and a start without any stored version writes "1.5"
        // as well. Only quitting leaves the newer number in place.
        EXPECT_EQ(textOf(KTCast<KTString>(preferences()->getObjectForKey(KTSTR("QVApplicationVersion")))), c.storedAfter);
        // The emptiness test comes first because back() on an empty vector is undefined, and in
        // most rows nothing ends the program.
        const bool exited = !standAloneJournal().empty() && standAloneJournal().back() == "exit";
        EXPECT_EQ(exited, c.exits);
        // The file was removed at the start of the row, so a "1.6" read back by a fresh store was
        // written during this row.
        if (c.exits) {
            // The preferences were stored before the end.
            reopenPreferences();
            EXPECT_EQ(textOf(KTCast<KTString>(preferences()->getObjectForKey(KTSTR("QVApplicationVersion")))), "1.6");
        }
    }
}

TEST_F(IdentityTest, AnAnalysisFileNewerThanTheProgramNamesItsBankAndEnds)
{
    // The title "Strings" differs from the file name "strings.zephra", so the alert below shows
    // that the name comes from the property list inside the bank.
    const std::string file = path("strings.zephra");
    ASSERT_TRUE(writeBankFile(file, {{"/Info.plist", infoPropertyList({{"identifier", "org.zephra.strings"}, {"title", "Strings"}})},
                                        {"/Phrases/a.wav", "RIFF"}}));
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
    bank->setSourceFilePosixPath(text(file));
    application->addSoundbank(bank.get());
    application->updateSoundbanks();
    // The bank holds no such entry, yet a path object is expected: it names a place in the
    // archive, whether or not something is there. Through it the application finds the bank to
    // name.
    KTFilePath* inBank = bank->getFileArchive()->getFilePathWithPosixPath(KTSTR("/Phrases/a.wav.qvd"));
    ASSERT_NE(inBank, nullptr);
    application->asksUserToTryOpenFutureQVD(inBank);
    ASSERT_EQ(alerts().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means "starts
    // with". The address after "http" is not compared, but everything before it is, letter for
    // letter.
    EXPECT_EQ(alerts()[0].text.rfind("The soundbank Strings requires a newer version of the ZephraInstrument plugin. Please update "
                                     "to the leatest version at http",
                  0),
        0u)
        << alerts()[0].text;
    EXPECT_EQ(alerts()[0].defaultButton, "Quit");
    EXPECT_EQ(standAloneJournal().back(), "exit");
}

TEST_F(IdentityTest, AnArrangementFileGivesItsArrangementAndAnythingElseAtItsRootGivesNone)
{
    KTRef<QVArrangement> stored = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    stored->addTrack();
    // Both files end in .hva and keep their root under "DATA". Only the kind of the root object
    // differs, so that alone decides whether an arrangement comes back.
    struct {
        const char* name;
        KTObject* root;
        bool gives;
    } const cases[] = {
        {"phrase.hva", stored.get(), true},
        {"text.hva", KTSTR("not an arrangement"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTDictionary* chunks = KTDictionary::create();
        chunks->setObjectForKey(c.root, KTSTR("DATA"));
        ASSERT_TRUE(archiver->writeTaggedObjectsToFile(chunks, posixFilePath(path(c.name))));
        QVArrangement* read = application->createArrangementWithSoundFilePath(nullptr, posixFilePath(path(c.name)));
        EXPECT_EQ(read != nullptr, c.gives);
        if (read) {
            // The single track is the one added to the stored arrangement above, so it has made
            // the trip through the file.
            EXPECT_EQ(read->getTracks()->getCount(), 1);
            EXPECT_NE(read->getUndoManager(), nullptr);
            read->disposeTracks();
        }
    }
}

} // namespace

namespace {

// The second argument is the pointer given to KTSetLogSink and must be a vector of strings, as the
// cast is unchecked. push_back copies the text, so the line need not outlive the call.
void collectLogLine(const char* line, void* lines) { static_cast<std::vector<std::string>*>(lines)->push_back(line); }

TEST_F(IdentityTest, AStoredBankListOfAnotherKindRestoresNothingAndSaysSo)
{
    // The first row damages the list as a whole, the second holds a proper list whose one entry is
    // an empty dictionary. Each must leave its own message.
    struct {
        const char* name;
        KTObject* value;
        const char* logged;
    } const cases[] = {
        {"text", KTSTR("not a list"), "is not a list"},
        {"entry without path", KTList::createWithObjects(KTDictionary::create(), nullptr), "has no path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences()->setObjectForKey(c.value, KTSTR("registeredSoundbanks"));
        std::vector<std::string> lines;
        KTSetLogSink(&collectLogLine, &lines);
        application->createPreferences();
        // The sink points to a vector local to this round. Left installed, the next log line would
        // be written to a destroyed object.
        KTSetLogSink(nullptr, nullptr);
        EXPECT_EQ(application->getSoundbanks()->getCount(), 0);
        // Only a fragment is searched for, in any line, so the wording around it and other
        // messages may change.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(c.logged) != std::string::npos; }));
    }
}

} // namespace
