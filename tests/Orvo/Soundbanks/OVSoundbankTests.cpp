// Sound banks: identity read from the bank file's "/Info.plist" with its
// fallbacks, damaged and missing bank files, changing the file, making banks
// from files the user chose, and the agreement text.
#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/ModelTestSupport.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

// Each test writes small bank files into the fixture's folder, points an OVSoundbank at one and
// checks what loading it yields. Setting the path reads nothing yet: the bank loads when its
// archive, loaded state or agreement is asked for, so tests create a LogLines after the bank and
// before that call to catch what loading logs. Alert panels are replaced for the length of a test
// by a function that stores the message in alertTexts, the state shared between that function and
// the tests.
std::vector<std::string> alertTexts;

// Returns at once with 0 as the panel's answer, so no test waits for a user. A null message is
// stored as an empty string, which keeps one entry for each alert shown.
int recordAlert(const KTString*, const KTString* message, const KTString*, const KTString*, const KTString*, int)
{
    alertTexts.emplace_back(message ? const_cast<KTString*>(message)->getCString() : "");
    return 0;
}

class SoundbankTest : public SoundbankFolderTest {
protected:
    void SetUp() override
    {
        SoundbankFolderTest::SetUp();
        alertTexts.clear();
        KTSetAlertPanelRunner(&recordAlert);
    }
    void TearDown() override
    {
        // The recorder is taken out before the folder fixture is torn down, the reverse of the
        // order in SetUp.
        KTSetAlertPanelRunner(nullptr);
        SoundbankFolderTest::TearDown();
    }
    // KTNewObject hands over a reference that the caller owns, so it is adopted and not retained a
    // second time. Only the path is set here; whether the file exists or can be read shows later.
    static KTRef<OVSoundbank> bankAt(const std::string& path)
    {
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
        bank->setSourceFilePosixPath(text(path));
        return bank;
    }
    // Checks with EXPECT_TRUE because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string. A failed write therefore marks the test as failed but
    // still gives back the path.
    std::string validBank(const std::string& name, const std::string& identifier)
    {
        const std::string file = path(name);
        EXPECT_TRUE(writeBankFile(file, {{"/Info.plist", infoPropertyList({{"identifier", identifier}, {"title", "T"}})},
                                           {"/Voices/a.wav", "RIFF"}}));
        return file;
    }
};

TEST_F(SoundbankTest, IdentityComesFromInfoPlistWithFallbacksToTheFile)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> members;
        // The title has no placeholder, since its fallback is the file's name without the
        // extension: "no-info.zephra" gives "no-info". A null logLine means that loading must log
        // nothing at all.
        bool packed;
        // "$path" stands for the bank file's POSIX path.
        const char *identifier, *title, *color, *logLine;
    };
    // Ends right after a key, with no value and no closing tags, so the member is found in the
    // bank but cannot be parsed.
    const std::string noDictionary = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>identifier</key>";
    // The fallbacks work value by value: "only-title" keeps its own title and takes just the
    // identifier from the path, without a log line. In "info-folder" the member "/Info.plist/x"
    // makes "/Info.plist" a folder, which counts as not found. Every case still loads, so a bank
    // needs no usable Info.plist to be loaded.
    const std::vector<Case> cases = {
        {"all", {{"/Info.plist", infoPropertyList({{"identifier", "com.example.voices"}, {"title", "Voices"}, {"color", "blue"}})}},
            false, "com.example.voices", "Voices", "blue", nullptr},
        {"no-color", {{"/Info.plist", infoPropertyList({{"identifier", "com.example.plucks"}, {"title", "Plucks"}})}}, true,
            "com.example.plucks", "Plucks", "(nil)", nullptr},
        {"no-info", {{"/Voices/a.wav", "RIFF"}}, false, "$path", "no-info", "(nil)", "Info.plist not found in no-info.zephra"},
        {"bad-info", {{"/Info.plist", noDictionary}}, false, "$path", "bad-info", "(nil)",
            "Info.plist cannot be parsed from bad-info.zephra"},
        {"info-folder", {{"/Info.plist/x", "y"}}, false, "$path", "info-folder", "(nil)",
            "Info.plist not found in info-folder.zephra"},
        {"only-title", {{"/Info.plist", infoPropertyList({{"title", "Only Title"}})}}, true, "$path", "Only Title", "(nil)",
            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(std::string(c.name) + ".zephra");
        ASSERT_TRUE(writeBankFile(file, c.members, c.packed));
        KTRef<OVSoundbank> bank = bankAt(file);
        LogLines log;
        ASSERT_NE(bank->getFileArchive(), nullptr);
        EXPECT_TRUE(bank->isLoaded());
        // One side has to be a std::string: comparing two char pointers would compare addresses
        // and not the characters.
        const std::string identifier = c.identifier == std::string("$path") ? file : c.identifier;
        EXPECT_EQ(textOf(bank->getIdentifier()), identifier);
        EXPECT_FALSE(bank->getIdentifier()->isMutable());
        EXPECT_EQ(textOf(bank->getTitle()), c.title);
        EXPECT_EQ(textOf(bank->getAppearanceColorName()), c.color);
        // The property-list reader may log its own reason first.
        if (c.logLine)
            EXPECT_EQ(log.lines.empty() ? "" : log.lines.back(), c.logLine);
        else
            EXPECT_TRUE(log.lines.empty());
        // A loaded bank gets no special color for its path; the damaged banks further down get
        // "invalidTextColor" for the same key and index.
        EXPECT_EQ(bank->getColorIdentifierForKey(KTSTR("sourceFilePosixPath"), 0), nullptr);
    }
}

// The property list here is well formed, but its identifier is a list and its title a dictionary.
// Both must be treated as if they were absent, so the path and the file name step in and the bank
// still loads.
TEST_F(SoundbankTest, InfoPlistValuesOfAnotherKindAreNotTaken)
{
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(KTList::createWithObjects(KTSTR("x"), nullptr), KTSTR("identifier"));
    info->setObjectForKey(KTDictionary::create(), KTSTR("title"));
    KTData* xml = info->getXMLData();
    const std::string file = path("kinds.zephra");
    // The data is copied with its explicit length, so the string does not depend on a terminating
    // zero after the bytes.
    ASSERT_TRUE(writeBankFile(file, {{"/Info.plist", std::string(static_cast<const char*>(xml->getBytes()), size_t(xml->getLength()))}}));
    KTRef<OVSoundbank> bank = bankAt(file);
    ASSERT_TRUE(bank->isLoaded());
    EXPECT_EQ(textOf(bank->getIdentifier()), file);
    EXPECT_EQ(textOf(bank->getTitle()), "kinds");
}

TEST_F(SoundbankTest, MissingDamagedAndTruncatedBankFilesStayUnloaded)
{
    const std::string good = validBank("good.zephra", "com.example.good");
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the cuts below really shorten the file: with more than 600 bytes, the first
    // 300 are at most half of it.
    ASSERT_GT(bytes.size(), 600u);
    struct Case {
        const char* name;
        std::string contents;
    };
    // The cases run from no bytes at all to a bank that lacks just its last two bytes, so a nearly
    // whole file must be refused as well.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"text", "not an archive at all"},
        {"header-only", bytes.substr(0, 20)},
        {"cut-record", bytes.substr(0, 300)},
        {"cut-data", bytes.substr(0, bytes.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(std::string(c.name) + ".zephra");
        // The stream is a temporary that closes at the end of this statement, so the contents are
        // on disk before the bank opens the file.
        std::ofstream(file, std::ios::binary) << c.contents;
        KTRef<OVSoundbank> bank = bankAt(file);
        EXPECT_EQ(bank->getFileArchive(), nullptr);
        EXPECT_FALSE(bank->isLoaded());
        EXPECT_EQ(bank->getIdentifier(), nullptr);
        EXPECT_EQ(bank->getAgreement(), nullptr);
        // The warning color belongs to the path key at index 0 alone; index 1 and the identifier
        // key give null even for a damaged bank.
        EXPECT_EQ(textOf(bank->getColorIdentifierForKey(KTSTR("sourceFilePosixPath"), 0)), "invalidTextColor");
        EXPECT_EQ(bank->getColorIdentifierForKey(KTSTR("sourceFilePosixPath"), 1), nullptr);
        EXPECT_EQ(bank->getColorIdentifierForKey(KTSTR("identifier"), 0), nullptr);
    }

    // A file that does not exist is no reason to log, unlike a damaged one.
    KTRef<OVSoundbank> missing = bankAt(path("missing.zephra"));
    LogLines log;
    EXPECT_EQ(missing->getFileArchive(), nullptr);
    EXPECT_TRUE(log.lines.empty());
    KTRef<OVSoundbank> none = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
    EXPECT_EQ(none->getFileArchive(), nullptr);
    EXPECT_EQ(none->getSourceFilePath(), nullptr);
    // An empty path counts as no path: the getter gives null and not a path object made from "".
    none->setSourceFilePosixPath(KTSTR(""));
    EXPECT_EQ(none->getSourceFilePath(), nullptr);
}

TEST_F(SoundbankTest, TheProblemEndsASentenceThatSaysWhatIsWrong)
{
    const std::string noDictionary = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>identifier</key>";
    ASSERT_TRUE(writeBankFile(path("no-info.zephra"), {{"/Voices/a.wav", "RIFF"}}));
    ASSERT_TRUE(writeBankFile(path("bad-info.zephra"), {{"/Info.plist", noDictionary}}));
    ASSERT_TRUE(writeBankFile(path("only-title.zephra"), {{"/Info.plist", infoPropertyList({{"title", "T"}})}}));
    ASSERT_TRUE(writeBankFile(path("empty-identifier.zephra"), {{"/Info.plist", infoPropertyList({{"identifier", ""}, {"title", "T"}})}}));
    std::ofstream(path("text.zephra")) << "not an archive at all";
    std::filesystem::create_directory(path("folder.zephra"));
    const std::string good = validBank("good.zephra", "com.example.good");
    // A problem does not mean that the bank is unloaded: a bank without Info.plist, with a damaged
    // one or with only a title loads in the identity test and still reports a problem here. A
    // missing identifier and an empty one have different texts.
    const struct {
        const char* name;
        const char* problem; // nil: none; a text ending in ": " is the start of the problem
    } cases[] = {
        {"missing.zephra", "does not exist"},
        {"folder.zephra", "is not a file"},
        {"text.zephra", "cannot be opened: "},
        {"no-info.zephra", "has no Info.plist"},
        {"bad-info.zephra", "has a damaged Info.plist"},
        {"only-title.zephra", "names no identifier in its Info.plist"},
        {"empty-identifier.zephra", "names an empty identifier in its Info.plist"},
        {"good.zephra", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<OVSoundbank> bank = bankAt(path(c.name));
        LogLines log;
        // Called only to make the bank load, so that the problem is known; the archive itself is
        // not needed.
        bank->getFileArchive();
        const std::string problem = bank->getProblem() ? textOf(bank->getProblem()) : "(none)";
        const std::string expected = c.problem ? c.problem : "(none)";
        // Only the start is compared where the expected text ends in ": ", because the reason
        // after it comes from the archive. For "cannot be opened: " that is the first 18
        // characters. The size check keeps the subtraction from going below zero.
        if (expected.size() > 2 && expected.compare(expected.size() - 2, 2, ": ") == 0)
            EXPECT_EQ(problem.substr(0, expected.size()), expected);
        else
            EXPECT_EQ(problem, expected);
        // The caller's sentence ends after it: no full stop of its own, and
        // what follows the colon goes on in lower case.
        EXPECT_NE(problem.back(), '.') << problem;
        // Needs two characters after ": ", since the check below reads both of them.
        if (const size_t colon = problem.find(": "); colon != std::string::npos && colon + 3 < problem.size()) {
            // One capital followed by a small letter fails, as in "Not an archive", while two
            // capitals pass, so a reason may begin with an abbreviation. The casts are needed
            // because isupper is undefined for negative char values.
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(problem[colon + 2])) && !std::isupper(static_cast<unsigned char>(problem[colon + 3])))
                << problem;
        }
    }
}

TEST_F(SoundbankTest, TheLogNamesADamagedBankInAnyScriptWhole)
{
    // The names are written as escaped UTF-8 bytes, so the test does not depend on the encoding in
    // which the compiler reads the source.
    for (const std::string name : {"\xE9\x8C\xB2\xE9\x9F\xB3 1", "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F",
             "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1", "Caf\xC3\xA9", "Song \xF0\x9F\x8E\xB5",
             "\xE9\x8C\xB2 \xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F \xF0\x9F\x8E\xB5"}) {
        SCOPED_TRACE(name);
        const std::string bankPath = path(name + ".zephra");
        std::ofstream(bankPath) << "not an archive at all";
        KTRef<OVSoundbank> bank = bankAt(bankPath);
        LogLines log;
        bank->getFileArchive();
        const std::string start = "Soundbank " + bankPath + " cannot be opened: ";
        // rfind with position 0 matches only at the start of a line. Exactly one line must begin
        // with the whole path, but other lines may be logged beside it.
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }), 1);
    }
}

TEST_F(SoundbankTest, ChangingTheFileClosesTheArchiveAndReadsTheNewIdentity)
{
    KTRef<OVSoundbank> bank = bankAt(validBank("one.zephra", "com.example.one"));
    KTFileArchive* first = bank->getFileArchive();
    ASSERT_NE(first, nullptr);
    // Holding a reference lets the test ask the old archive whether it is open after the bank has
    // dropped it. It also keeps its address from being reused, which the comparison of second with
    // first relies on.
    KTRef<KTFileArchive> kept = KTRef<KTFileArchive>::retain(first);
    EXPECT_EQ(bank->getFileArchive(), first);

    bank->setSourceFilePath(posixFilePath(validBank("two.zephra", "com.example.two")));
    // Checked before the archive is asked for again: setting the new path closes the old archive
    // by itself.
    EXPECT_FALSE(kept->isOpen());
    KTFileArchive* second = bank->getFileArchive();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(textOf(bank->getIdentifier()), "com.example.two");
    EXPECT_EQ(textOf(bank->getSourceFilePosixPath()), path("two.zephra"));
    EXPECT_EQ(textOf(bank->getSourceFilePath()->getPosixPath()), path("two.zephra"));

    // Unloading forgets the identity; the archive stays until the bank goes.
    bank->unloadFileArchive();
    // The identity getters do not load the bank again; they give null until something else does.
    EXPECT_EQ(bank->getIdentifier(), nullptr);
    EXPECT_EQ(bank->getTitle(), nullptr);
    EXPECT_EQ(bank->getFileArchive(), second);
    EXPECT_TRUE(second->isOpen());

    // A file that moved away leaves the bank unloaded with its old identity.
    bank->setSourceFilePosixPath(text(path("gone.zephra")));
    EXPECT_FALSE(bank->isLoaded());
}

// The setter is given a mutable string that changes afterwards. Had the bank kept the same object,
// its identifier would read "com.example.a.changed".
TEST_F(SoundbankTest, TheIdentifierIsAnImmutableCopy)
{
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
    KTString* identifier = KTNewObject<KTString>();
    identifier->autorelease();
    identifier->appendCString("com.example.a");
    ASSERT_TRUE(identifier->isMutable());
    bank->setIdentifier(identifier);
    identifier->appendCString(".changed");
    EXPECT_EQ(textOf(bank->getIdentifier()), "com.example.a");
}

// Files are refused in two ways: a name with another extension gives null silently, while a
// ".zephra" file that cannot be loaded gives null and shows an alert with its full path.
TEST_F(SoundbankTest, MakingBanksFromChosenFiles)
{
    EXPECT_EQ(OVSoundbank::createWithFilePath(nullptr), nullptr);
    // This file is a proper bank, so nothing but its extension can be the reason for refusing it.
    const std::string other = path("voices.zip");
    ASSERT_TRUE(writeBankFile(other, {{"/Info.plist", infoPropertyList({{"identifier", "x"}})}}));
    // The extension is compared with its case and must come last. The second and third files are
    // never written, yet no alert appears, so the name is judged before the file is.
    for (const std::string& name : {other, path("voices.ZEPHRA"), path("voices.zephra.bak")})
        EXPECT_EQ(OVSoundbank::createWithFilePath(posixFilePath(name)), nullptr) << name;
    EXPECT_TRUE(alertTexts.empty());

    const std::string damaged = path("damaged.zephra");
    std::ofstream(damaged) << "KTFA but not much more";
    EXPECT_EQ(OVSoundbank::createWithFilePath(posixFilePath(damaged)), nullptr);
    EXPECT_EQ(OVSoundbank::createWithFilePath(posixFilePath(path("missing.zephra"))), nullptr);
    EXPECT_EQ(alertTexts, (std::vector<std::string>{"The soundbank '" + damaged + "' is not loadable !",
                              "The soundbank '" + path("missing.zephra") + "' is not loadable !"}));

    OVSoundbank* bank = OVSoundbank::createWithFilePath(posixFilePath(validBank("good.zephra", "com.example.good")));
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->isLoaded());
    EXPECT_EQ(textOf(bank->getIdentifier()), "com.example.good");
    EXPECT_EQ(textOf(OVSoundbank::getFileType()->getTitle()), "Zephra Soundbank");
    EXPECT_EQ(textOf(OVSoundbank::getFileType()->getExtension()), "zephra");
}

TEST_F(SoundbankTest, TheAgreementIsTheTextOfAgreementTxt)
{
    const std::string agreed = path("agreed.zephra");
    // Hides the fixture's text() helper within this test. The two-byte characters at the end show
    // that the agreement is read as UTF-8.
    const std::string text = "Use these phrases in your music. \xC3\xA9t\xC3\xA9";
    ASSERT_TRUE(writeBankFile(agreed, {{"/Info.plist", infoPropertyList({{"identifier", "a"}})}, {"/agreement.txt", text}}));
    // The bank is a temporary that is gone after this statement, so the returned string has to
    // outlive it.
    KTString* agreement = bankAt(agreed)->getAgreement();
    ASSERT_NE(agreement, nullptr);
    EXPECT_TRUE(agreement->isEqualTo(KTString::createWithCStringAndEncoding(text.c_str(), KTStringEncodingUTF8)));

    const std::string nested = path("nested.zephra");
    // Neither member counts: one lies in a subfolder, and the other makes "/agreement.txt" a
    // folder.
    ASSERT_TRUE(writeBankFile(nested, {{"/Docs/agreement.txt", text}, {"/agreement.txt/x", "y"}}));
    EXPECT_EQ(bankAt(nested)->getAgreement(), nullptr);
    EXPECT_EQ(bankAt(validBank("plain.zephra", "p"))->getAgreement(), nullptr);
}

TEST_F(SoundbankTest, AcceptedBanksAreKeptForTheProgram)
{
    KTList* accepted = OVSoundbank::getAcceptedSoundbanks();
    // The list is shared by the whole program and may already hold banks, so the test counts from
    // here and not from zero.
    const int before = accepted->getCount();
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
    OVSoundbank::addAcceptedSoundbank(nullptr);
    OVSoundbank::addAcceptedSoundbank(bank.get());
    // Two calls add one entry, because null is ignored.
    EXPECT_EQ(accepted->getCount(), before + 1);
    EXPECT_EQ(accepted->getLastObject(), bank.get());
    // Takes the bank out again, so that later tests find the list as it was.
    accepted->removeObjectIdenticalTo(bank.get());
}

} // namespace
