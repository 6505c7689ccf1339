/*
 * Checks how KTLocale chooses a language, finds translations and loads locales from a folder of
 * property lists. The registered locales and the environment variables that name the system
 * language belong to the whole process, so the LocaleTest fixture clears both before a test and
 * restores the variables afterwards. A test usually sets the language, registers locales with
 * makeLocale() and then looks up texts or formats. LocaleFilesTest adds a temporary folder, into
 * which a test writes its files before load() reads them.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Builds a locale dictionary with the given pairs under Translations and a fixed DateFormat. The
// values are read as UTF-8 because some contain umlauts. No pairs give an empty table, enough for
// tests that only ask which locale is chosen.
KTDictionary* translations(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    KTDictionary* table = KTDictionary::create();
    for (const auto& [key, value] : entries)
        table->setObjectForKey(KTString::createWithCStringAndEncoding(value, KTStringEncodingUTF8), str(key));
    // Each object stands before its key, and nullptr ends the arguments.
    return KTDictionary::createWithObjectsAndKeys(table, KTSTR("Translations"), KTSTR("%d.%m.%Y"), KTSTR("DateFormat"), nullptr);
}

// Sets the process locale for one test and restores it, and starts every test
// without locales.
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves an unset variable as nullopt, apart from an empty one, so that TearDown() can
        // unset it again instead of leaving an empty text behind.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(name))
                saved.emplace_back(name, value);
            else
                saved.emplace_back(name, std::nullopt);
        // Unsets all three variables, so the language of the machine that runs the tests has no
        // influence.
        setSystemLanguage(nullptr);
        KTLocale::_removeAllLocales();
    }
    void TearDown() override
    {
        KTLocale::_removeAllLocales();
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // nullptr unsets a variable, while "" sets it to an empty text; the language cases need both.
    // Arguments left out are unset as well, so nothing remains from an earlier call.
    static void setSystemLanguage(const char* messages, const char* lang = nullptr, const char* all = nullptr)
    {
        all ? setenv("LC_ALL", all, 1) : unsetenv("LC_ALL");
        messages ? setenv("LC_MESSAGES", messages, 1) : unsetenv("LC_MESSAGES");
        lang ? setenv("LANG", lang, 1) : unsetenv("LANG");
    }
    // Initializing also registers the locale, and the registration keeps it alive after the
    // release here. The returned pointer is borrowed and should not be used after
    // _removeAllLocales().
    static KTLocale* makeLocale(const char* language, KTDictionary* dictionary)
    {
        KTLocale* locale = KTNewObject<KTLocale>();
        locale->initWithLanguageAndDictionary(str(language), dictionary);
        locale->release();
        return locale;
    }
    // As a member, the pool is open from before SetUp() until after TearDown(), so the test bodies
    // need none of their own.
    ScopedPool pool;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace

// Each case lists LC_MESSAGES, LANG, the expected language and, where needed, LC_ALL. A null
// expectation means that no language is recognized.
TEST_F(LocaleTest, SystemLanguageFromTheProcessLocale)
{
    struct Case {
        const char* messages;
        const char* lang;
        const char* expected;
        const char* all = nullptr;
    } cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "German"},
        {nullptr, "fr_FR.UTF-8", "French"},
        {"", "sv_SE", "Swedish"},
        {"ja_JP.UTF-8", nullptr, "Japanese"},
        {"en_GB@euro", nullptr, "English"},
        {"pt_BR.UTF-8", nullptr, nullptr},
        {"C", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {"es", nullptr, "Spanish"},
        {"itx_IT", nullptr, nullptr},
        // LC_ALL overrides both, as it does for every program.
        {"en_US.UTF-8", "en_US.UTF-8", "German", "de_DE.UTF-8"},
        {nullptr, "fr_FR.UTF-8", "Italian", "it_IT"},
        {"sv_SE", nullptr, "Swedish", ""},
        {"de_DE.UTF-8", nullptr, nullptr, "C"},
    };
    // An empty variable is passed over like an unset one: "" with LANG sv_SE gives Swedish. The
    // first variable with a value decides alone, so C in LC_ALL gives nil although LC_MESSAGES
    // names German. The language code must match as a whole: es is enough for Spanish, but itx is
    // not taken for Italian.
    for (const Case& c : cases) {
        setSystemLanguage(c.messages, c.lang, c.all);
        KTString* language = KTLocale::getUserLanguage();
        EXPECT_EQ(language ? textOf(language) : "(nil)", c.expected ? c.expected : "(nil)")
            << (c.all ? c.all : "-") << " / " << (c.messages ? c.messages : "-") << " / " << (c.lang ? c.lang : "-");
    }
}

// The user locale is the one for the system language if it is registered, and the default is
// English. In the second half there is no Swedish locale, so the user locale becomes English too,
// although German was registered first.
TEST_F(LocaleTest, UserAndDefaultLocaleFollowTheSystemLanguage)
{
    setSystemLanguage("de_DE.UTF-8");
    KTLocale* german = makeLocale("German", translations({}));
    KTLocale* english = makeLocale("English", translations({}));
    EXPECT_EQ(KTLocale::getUserLocale(), german);
    EXPECT_EQ(KTLocale::getDefaultLocale(), english);

    // The pointers from the first half end here, which is why english is assigned again below.
    KTLocale::_removeAllLocales();
    setSystemLanguage("sv_SE.UTF-8");
    makeLocale("German", translations({}));
    english = makeLocale("English", translations({}));
    EXPECT_EQ(KTLocale::getUserLocale(), english);
    EXPECT_EQ(KTLocale::getDefaultLocale(), english);
    EXPECT_EQ(KTLocale::getLocaleWithLanguage(KTSTR("German"))->getLanguage()->isEqualToCString("German"), true);
    EXPECT_EQ(KTLocale::getLanguages()->getCount(), 2);
}

// The user locale is asked first, then the default locale, and if neither has an answer the text
// itself is returned. Here German is the user's and English the default.
TEST_F(LocaleTest, LookUpOrder)
{
    setSystemLanguage("de_DE");
    makeLocale("English", translations({{"Save", "Save"}, {"Quit // Menu", "Quit Zephra"}, {"Only English", "From English"}}));
    KTLocale* german = makeLocale("German", translations({
                                                 {"Open", "Öffnen"},
                                                 {"Close // Toolbar", "Schließen"},
                                                 {"Empty", ""},
                                             }));
    ASSERT_EQ(KTLocale::getUserLocale(), german);
    struct Case {
        const char* text;
        const char* hint;
        const char* expected;
    } cases[] = {
        {"Open", nullptr, "Öffnen"},
        {"Open", "Menu", "Öffnen"},       // the text alone answers any hint
        {"Close", "Menu", "Schließen"},   // another hint of the same text
        {"Close", nullptr, "Close"},      // without a hint nothing is guessed
        {"Empty", nullptr, "Empty"},      // an empty translation counts as missing
        {"Only English", nullptr, "From English"},
        {"Quit", "Menu", "Quit Zephra"},
        {"Unknown", "Menu", "Unknown"},
    };
    for (const Case& c : cases) {
        KTString* expected = KTString::createWithCStringAndEncoding(c.expected, KTStringEncodingUTF8);
        // The entry points for C strings and for string objects must give the same answer, with
        // and without a hint.
        EXPECT_TRUE(KTLocale::getUserLocalizedCString(c.text, c.hint)->isEqualTo(expected)) << c.text;
        EXPECT_TRUE(KTLocale::getUserLocalizedString(str(c.text), c.hint ? str(c.hint) : nullptr)->isEqualTo(expected)) << c.text;
    }
    // A null text is a mistake of the caller and raises an assertion, whereas a null hint is
    // normal use.
    EXPECT_EQ(KTCatchException([] { KTLocale::getUserLocalizedCString(nullptr, nullptr); })->getName()->isEqualToCString("KTAssertionException"), true);
}

// getObjectForKey() goes on to the default locale, so French gets its decimal separator from
// English. getTimeFormat() asks only the locale itself: English has a time format, yet French
// gives nil.
TEST_F(LocaleTest, ObjectsFallBackToTheDefaultLocale)
{
    makeLocale("English", KTDictionary::createWithObjectsAndKeys(KTSTR("."), KTSTR("DecimalSeparator"), KTSTR("%H:%M"), KTSTR("TimeFormat"), nullptr));
    KTLocale* french = makeLocale("French", KTDictionary::createWithObjectsAndKeys(KTSTR("%d/%m/%Y"), KTSTR("DateFormat"), nullptr));
    EXPECT_EQ(textOf(static_cast<KTString*>(french->getObjectForKey(KTSTR("DecimalSeparator")))), ".");
    EXPECT_EQ(textOf(french->getDateFormat()), "%d/%m/%Y");
    EXPECT_EQ(french->getTimeFormat(), nullptr);
    EXPECT_EQ(french->getObjectForKey(KTSTR("Missing")), nullptr);
}

// Text and hint are joined by " // ", and splitting the key gives both halves back. Without a hint
// the key is the text alone, and asking it for a hint gives nil, not an empty string.
TEST_F(LocaleTest, KeyStrings)
{
    EXPECT_EQ(textOf(KTLocale::getKeyStringForStringAndHint(str("Open"), str("Menu"))), "Open // Menu");
    EXPECT_EQ(textOf(KTLocale::getKeyStringForStringAndHint(str("Open"), nullptr)), "Open");
    EXPECT_EQ(textOf(KTLocale::getStringOfKeyString(str("Open // Menu"))), "Open");
    EXPECT_EQ(textOf(KTLocale::getHintOfKeyString(str("Open // Menu"))), "Menu");
    EXPECT_EQ(KTLocale::getHintOfKeyString(str("Open")), nullptr);
    EXPECT_EQ(KTLocale::getStringOfKeyString(nullptr), nullptr);
}

// A translation must take the same arguments as its key. "%d items" became %i, which counts as
// different although both print an int, and "%@ missing" lost its argument, so two faults are
// reported. The empty translation of "%d left" is no fault, just as a lookup treats it as missing.
TEST_F(LocaleTest, TranslationCheck)
{
    KTLocale* locale = makeLocale("German", translations({
                                                {"%d of %d", "%d von %d"},
                                                {"%d items", "%i Dinge"},
                                                {"%@ missing", "fehlt"},
                                                {"Plain", "Einfach"},
                                                {"%d left", ""},
                                            }));
    // The result keeps only the conversion letters in their order, so "%@ then %d" gives "@d". A
    // text without arguments gives nil.
    EXPECT_EQ(textOf(locale->getArgumentsOfString(str("%@ then %d"))), "@d");
    EXPECT_EQ(locale->getArgumentsOfString(str("none")), nullptr);
    KTDictionary* faults = locale->checkTranslationTable();
    ASSERT_NE(faults, nullptr);
    EXPECT_EQ(faults->getCount(), 2);
    EXPECT_NE(faults->getObjectForKey(str("%d items")), nullptr);
    EXPECT_NE(faults->getObjectForKey(str("%@ missing")), nullptr);
    // A table without faults gives nil rather than an empty dictionary, so callers can test the
    // pointer alone.
    EXPECT_EQ(makeLocale("English", translations({{"%d of %d", "%d of %d"}}))->checkTranslationTable(), nullptr);
}

// German is the user's language and English the default, so French is the one to lose its table
// and no longer answers "Ouvrir". Its date format must remain, which means that only the
// translations may be dropped, not the whole dictionary.
TEST_F(LocaleTest, OptimizingKeepsOnlyUserAndDefaultTranslations)
{
    setSystemLanguage("de_DE");
    makeLocale("English", translations({{"Open", "Open"}}));
    makeLocale("German", translations({{"Open", "Öffnen"}}));
    KTLocale* french = makeLocale("French", translations({{"Open", "Ouvrir"}}));
    KTLocale::optimizeMemoryUsage();
    EXPECT_EQ(textOf(french->getLocalizedCString("Open", nullptr)), "Open");
    EXPECT_EQ(textOf(french->getDateFormat()), "%d.%m.%Y");
}

//==============================================================================
// Loading from the resource folder

namespace {

// Gives each test an empty resource folder of its own and deletes it with its contents afterwards.
class LocaleFilesTest : public LocaleTest {
protected:
    void SetUp() override
    {
        LocaleTest::SetUp();
        // mkdtemp() writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kt-locales-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        LocaleTest::TearDown();
    }
    // Creates the parent folders first, because opening a file in German.lproj would fail while
    // that folder is missing. A file that already exists is overwritten.
    void write(const std::string& relativePath, const std::string& contents)
    {
        std::filesystem::path path = std::filesystem::path(folder) / relativePath;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the contents are written
        // out before a test calls load().
        std::ofstream(path) << contents;
    }
    static std::string plist(const std::string& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
    }
    // Nil means that the application can go on, even if problems were logged. Any other result is
    // the message to show before it stops.
    KTString* load(KTString* preferred = nullptr)
    {
        return KTLoadLocalesFromResourceFolder(KTFilePathForSystemPath(folder.c_str()), preferred);
    }
    std::string folder;
};

} // namespace

TEST_F(LocaleFilesTest, LoadsEveryListedLanguage)
{
    setSystemLanguage("fr_FR");
    write("Locales.xml", plist("<dict><key>Languages</key><array><string>English</string><string>German</string>"
                               "<string>French</string><string>Italian</string></array></dict>"));
    write("German.lproj/Locale.xml", plist("<dict><key>DateFormat</key><string>%d.%m.%Y</string>"
                                           "<key>Translations</key><dict><key>Open</key><string>Oeffnen</string></dict></dict>"));
    write("Italian.lproj/Locale.xml", "not a property list");
    LogCapture log;
    // Four languages are listed, but the Italian file cannot be parsed, so that language is logged
    // and left out while the load still succeeds. English and French have no file at all and are
    // registered nevertheless, which makes three.
    EXPECT_EQ(load(KTSTR("German")), nullptr);
    EXPECT_TRUE(log.contains("Resources for language Italian not readable."));
    EXPECT_EQ(KTLocale::getLanguages()->getCount(), 3);
    // A language without a Locale.xml gets the default dictionary, with a
    // date format that prints month, day and year.
    KTLocale* french = KTLocale::getLocaleWithLanguage(KTSTR("French"));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(textOf(french->getDateFormat()), "%m/%d/%Y");
    EXPECT_EQ(textOf(french->getTimeFormat()), "%H:%M");
    // The preferred language wins over the system's.
    EXPECT_EQ(textOf(KTLocale::getUserLocale()->getLanguage()), "German");
    EXPECT_EQ(textOf(KTLocale::getUserLocalizedCString("Open", nullptr)), "Oeffnen");
    EXPECT_EQ(textOf(KTLocale::getUserLocale()->getResourcePath()->getLastPathComponent()), "German.lproj");
}

TEST_F(LocaleFilesTest, MissingOrBrokenLocaleListsFallBackToEnglish)
{
    struct Case {
        const char* contents;
        // The first case contains the folder, known only at run time, so this is a std::string and
        // not a literal.
        std::string logLine;
    } cases[] = {
        {nullptr, "Locales.xml not found at " + folder},
        {"<plist", "Error while reading Locales.xml"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Other</key><string>x</string></dict></plist>\n",
            "Missing property 'Languages' in Locales.xml"},
    };
    for (const Case& c : cases) {
        // SetUp() runs once for the whole test, so each case has to clear the locales and the file
        // left by the one before. Removing a file that does not exist is no error.
        KTLocale::_removeAllLocales();
        std::filesystem::remove(std::filesystem::path(folder) / "Locales.xml");
        if (c.contents)
            write("Locales.xml", c.contents);
        LogCapture log;
        EXPECT_EQ(load(), nullptr);
        EXPECT_TRUE(log.contains(c.logLine)) << c.logLine;
        // Whatever is wrong with the list, exactly one locale must result, and it serves as the
        // default.
        ASSERT_EQ(KTLocale::getLocales()->getCount(), 1);
        EXPECT_EQ(KTLocale::getDefaultLocale(), KTLocale::getLocales()->getObjectAtIndex(0));
        EXPECT_EQ(textOf(KTLocale::getDefaultLocale()->getLanguage()), "English");
    }
}

// The key takes an int and its translation an object, so formatting with it would treat a number
// as a pointer. Unlike an unreadable file, this is not just logged: load() returns a message.
TEST_F(LocaleFilesTest, AFaultyTranslationTableStopsTheApplication)
{
    write("Locales.xml", plist("<dict><key>Languages</key><array><string>German</string></array></dict>"));
    write("German.lproj/Locale.xml", plist("<dict><key>Translations</key><dict><key>%d files</key><string>%@ Dateien</string></dict></dict>"));
    KTString* error = load();
    ASSERT_NE(error, nullptr);
    // The message names the language, then gives each faulty key with its translation, and ends
    // with the notice after an empty line.
    EXPECT_EQ(textOf(error), "Language:German\n%d files -> %@ Dateien\n\nApplication will be terminated!");
}
