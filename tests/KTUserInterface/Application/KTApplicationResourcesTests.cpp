// Where the application finds its resources, preferences file and locales' folders.
#include "KTApplicationTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"

#include <gtest/gtest.h>

namespace {

// Asks the application for paths without launching it. Tests choose a program folder first, either
// the shared fixture or one they write themselves, and then compare paths shortened by relative().
// The decision about a resource archive is kept between calls, so a test that changes the program
// folder has to reset it.
class ApplicationResourcesTest : public ::testing::Test {
protected:
    void useFixture() { application->applicationDirectory = fixtureApplicationDirectory(); }
    void useFolder() { application->applicationDirectory = application.folder(); }
    // The autorelease balances the reference from KTNewObject, so callers neither release the
    // locale nor may keep it without retaining it.
    static KTLocale* makeLocale(const char* language)
    {
        KTLocale* locale = KTNewObject<KTLocale>();
        locale->initWithLanguageAndDictionary(str(language), KTDictionary::create());
        locale->autorelease();
        return locale;
    }
    // Cuts everything up to and including the first "/Resources/", 11 characters:
    // "/a/Resources/German.lproj/Flag.png" becomes "German.lproj/Flag.png". A path outside such a
    // folder comes back whole and a null path as "(nil)", so a failed comparison still prints
    // something readable.
    static std::string relative(KTFilePath* path)
    {
        const std::string full = path ? textOf(path->getPosixPath()) : "(nil)";
        const size_t at = full.find("/Resources/");
        return at == std::string::npos ? full : full.substr(at + 11);
    }
    LogCapture log;
    ApplicationScope application;
};

// The 20-byte header of an archive with no entries.
const std::string emptyArchive("KTFA\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0\0", 20);

TEST_F(ApplicationResourcesTest, ResourceFolderIsBesideTheProgramsFolder)
{
    useFixture();
    EXPECT_EQ(KTSystemTextForString(application->getResourceFilePath()->getPosixPath()), fixtureApplicationDirectory() + "/Resources");
    EXPECT_EQ(textOf(application->getResourceFilePathForLanguage(str("German"))->getLastPathComponent()), "German.lproj");
    // An empty program folder gives no resource folder instead of a path starting at the root.
    application->applicationDirectory.clear();
    EXPECT_EQ(application->getResourceFilePath(), nullptr);
}

TEST_F(ApplicationResourcesTest, ResourceArchiveIsDecidedOnce)
{
    const struct {
        const char* name;
        // A std::string, because the archive header contains zero bytes; a plain C string would
        // end after "KTFA".
        std::string contents;
        bool answersArchive;
    } cases[] = {{"valid", emptyArchive, true}, {"damaged", "KTFA but nothing more", false}};
    for (const auto& c : cases) {
        // Forgets the decision of the previous case, which would otherwise answer for this one
        // too.
        _KTApplicationResetResourceState();
        const std::string program = application.folder() + "/" + c.name;
        application->applicationDirectory = program;
        application.write(std::string(c.name) + "/Resources/Resources.rrr", c.contents);
        KTFilePath* root = application->getResourceFilePath();
        ASSERT_NE(root, nullptr);
        // A valid archive gives a root different from the plain folder. A damaged one falls back
        // to the folder, so the two sides are equal and the comparison is false.
        EXPECT_EQ(textOf(root->getPosixPath()) != program + "/Resources", c.answersArchive) << c.name;
        // A change of the file while the program runs changes nothing.
        application.write(std::string(c.name) + "/Resources/Resources.rrr", c.answersArchive ? std::string("broken now") : emptyArchive);
        EXPECT_EQ(textOf(application->getResourceFilePath()->getPosixPath()), textOf(root->getPosixPath())) << c.name;
    }
}

TEST_F(ApplicationResourcesTest, NameFindsAFileWithoutTypesAndOnlyAMatchingTypeWithThem)
{
    useFixture();
    // Null types accept any extension; a list restricts the search to those it names, and the
    // nullptr at its end closes the argument list.
    KTFilePath* any = application->getResourceFilePathWithNameAndTypes(str("Button"), nullptr);
    EXPECT_EQ(relative(any), "Button.png");
    KTFilePath* png = application->getResourceFilePathWithNameAndTypes(str("Button"), KTList::createWithObjects(str("png"), nullptr));
    EXPECT_EQ(relative(png), "Button.png");
    // The name may carry the type's extension.
    EXPECT_EQ(relative(application->getResourceFilePathWithNameAndTypes(str("Button.png"), KTList::createWithObjects(str("png"), nullptr))),
        "Button.png");
    // Button exists as a png, so asking for xml must answer nullptr and not the nearest match.
    EXPECT_EQ(application->getResourceFilePathWithNameAndTypes(str("Button"), KTList::createWithObjects(str("xml"), nullptr)), nullptr);
    EXPECT_EQ(application->getResourceFilePathWithNameAndType(str("Button"), KTApplication::getXmlFileType()), nullptr);
    // With a null type the name alone decides, and it may include its extension.
    EXPECT_EQ(relative(application->getResourceFilePathWithNameAndType(str("Locales.xml"), nullptr)), "Locales.xml");
    EXPECT_EQ(application->getResourceFilePathWithNameAndTypes(str("Missing"), nullptr), nullptr);
}

TEST_F(ApplicationResourcesTest, RegisteredDirectoriesAreSearchedFirst)
{
    useFixture();
    // Has the same name as the fixture's own Button.png, so the search order alone decides which
    // is found.
    application.write("Definitions/Button.png", "png");
    KTFilePath* folder = pathOf(application.folder() + "/Definitions");
    application->registerResourceDirectory(folder);
    EXPECT_EQ(textOf(application->getResourceFilePathWithNameAndTypes(str("Button"), nullptr)->getPosixPath()),
        application.folder() + "/Definitions/Button.png");
    // Unregistering restores the former answer, so the earlier result was not kept.
    application->unregisterResourceDirectory(folder);
    EXPECT_EQ(relative(application->getResourceFilePathWithNameAndTypes(str("Button"), nullptr)), "Button.png");
}

TEST_F(ApplicationResourcesTest, FirstLanguageWinsOverTheNextAndOverUnlocalisedFiles)
{
    useFixture();
    // The result maps names without extension to paths. Languages are tried in list order: German
    // has a Flag and wins, Hello comes from English as the next in line, and Button has no
    // localised form. Arrow shows that plain subfolders are searched too.
    KTDictionary* found = application->_getResourcesWithTypesInDirectory(KTList::createWithObjects(str("png"), nullptr),
        application->getResourceFilePath(), KTList::createWithObjects(str("German"), str("English"), nullptr));
    EXPECT_EQ(relative(static_cast<KTFilePath*>(found->getObjectForKey(str("Flag")))), "German.lproj/Flag.png");
    EXPECT_EQ(relative(static_cast<KTFilePath*>(found->getObjectForKey(str("Hello")))), "English.lproj/Hello.png");
    EXPECT_EQ(relative(static_cast<KTFilePath*>(found->getObjectForKey(str("Button")))), "Button.png");
    EXPECT_EQ(relative(static_cast<KTFilePath*>(found->getObjectForKey(str("Arrow")))), "Images/Arrow.png");

    // The user's language is the first, the default language the second.
    makeLocale("English");
    // Without an explicit language list the order comes from the locales, so German has to be made
    // the user's before the paths are asked for.
    KTLocale::setUserLocale(makeLocale("German"));
    KTList* paths = application->getResourceFilePathsWithTypes(KTList::createWithObjects(str("png"), nullptr));
    std::vector<std::string> names;
    for (int i = 0; i < paths->getCount(); ++i)
        names.push_back(relative(static_cast<KTFilePath*>(paths->getObjectAtIndex(i))));
    // The German flag must be there, and the English and unlocalised ones must be absent: a name
    // contributes one path, not one per language.
    EXPECT_NE(std::find(names.begin(), names.end(), "German.lproj/Flag.png"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "English.lproj/Flag.png"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Flag.png"), names.end());
}

TEST_F(ApplicationResourcesTest, PlatformSpecificNames)
{
    // The suffix goes before the last dot, so "Big.Knob.png" becomes "Big.Knob_OSX.png"; a name
    // without a dot gets it at the end.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"Knob.png", "Knob_OSX.png"}, {"Knob", "Knob_OSX"}, {"Big.Knob.png", "Big.Knob_OSX.png"}};
    for (const auto& c : cases)
        EXPECT_EQ(textOf(application->getPlatformSpecificResourceFileName(str(c.name))), c.expected) << c.name;
    EXPECT_EQ(application->getPlatformSpecificResourceName(nullptr), nullptr);
    useFixture();
    KTFilePath* knob = application->getResourceFilePathWithNameAndTypes(str("Knob.png"), nullptr);
    KTFilePath* variant = application->getPlatformSpecificResourceFilePath(knob);
    EXPECT_EQ(relative(variant), "Knob_OSX.png");
    // The names above are pure text work; this checks that the derived path leads to an existing
    // file.
    EXPECT_TRUE(variant->isFile());
}

TEST_F(ApplicationResourcesTest, ResourceRootIsTheEnclosingResourcesFolder)
{
    // The language folder between the file and Resources is skipped. A path with no Resources
    // folder above it answers nullptr.
    EXPECT_EQ(textOf(application->getResourceRootDirectoryOfFilePath(pathOf("/opt/zephra/Resources/German.lproj/Flag.png"))->getPosixPath()),
        "/opt/zephra/Resources");
    EXPECT_EQ(application->getResourceRootDirectoryOfFilePath(pathOf("/opt/zephra/bin/zephra")), nullptr);
}

TEST_F(ApplicationResourcesTest, TitleVersionAndPreferencesFileFromTheInformation)
{
    // Asked before an information dictionary is set, so this is the default title.
    EXPECT_EQ(textOf(application->getTitle()), "Application");
    // An empty title counts as missing, and the version falls back to "1" on its own account.
    application->info = KTDictionary::createWithObjectsAndKeys(str(""), KTSTR("KTTitleInfo"), nullptr);
    application->info->retain();
    EXPECT_EQ(textOf(application->getTitle()), "Application");
    EXPECT_EQ(textOf(application->getVersionInfo()), "1");
    application->info->setObjectForKey(str("Zephra"), KTSTR("KTTitleInfo"));
    application->info->setObjectForKey(str("2.1"), KTSTR("KTVersionInfo"));
    EXPECT_EQ(textOf(application->getTitle()), "Zephra");
    EXPECT_EQ(textOf(application->getVersionInfo()), "2.1");

    // The file name is built from the title, "Zephra" giving "Zephra Preferences", so this has to
    // follow the change of title above.
    KTFilePath* preferences = application->getPreferencesFilePath();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(textOf(preferences->getLastPathComponent()), "Zephra Preferences");
    // The path must begin with the test's folder, which keeps the user's real preferences out of
    // reach.
    EXPECT_EQ(textOf(preferences->getPosixPath()).rfind(application.folder(), 0), 0u);
    EXPECT_EQ(textOf(preferences->getHFSType()), "PREF");
    // An explicit name is taken as it stands and replaces the one built from the title, with no
    // suffix added.
    application->info->setObjectForKey(str("zephra.plist"), KTSTR("KTPreferencesNameInfo"));
    EXPECT_EQ(textOf(application->getPreferencesFilePath()->getLastPathComponent()), "zephra.plist");
    EXPECT_EQ(application->getPreferencesRegistryPath(), nullptr);
}

TEST_F(ApplicationResourcesTest, SharedFileTypes)
{
    // The order of the extensions is compared as well. HFS types have four characters, hence the
    // trailing space in "XML ".
    const struct {
        KTFileType* type;
        const char* title;
        const char* identifier;
        std::vector<std::string> extensions;
        const char* hfsType;
    } cases[] = {{KTApplication::getXmlFileType(), "XML", "global.sgml.xml", {"xml"}, "XML "},
        {KTApplication::getHtmlFileType(), "HTML", "global.sgml.html", {"html", "htm"}, "HTML"},
        {KTApplication::getTextFileType(), "Text", "global.text", {"txt"}, "TEXT"}};
    for (const auto& c : cases) {
        EXPECT_EQ(textOf(c.type->getTitle()), c.title);
        EXPECT_EQ(textOf(c.type->getIdentifier()), c.identifier);
        std::vector<std::string> extensions;
        for (int i = 0; i < c.type->getExtensions()->getCount(); ++i)
            extensions.push_back(textOf(static_cast<KTString*>(c.type->getExtensions()->getObjectAtIndex(i))));
        EXPECT_EQ(extensions, c.extensions);
        EXPECT_EQ(textOf(c.type->getHFSType()), c.hfsType);
    }
    // Two calls answer the same object, so callers may compare file types by pointer.
    EXPECT_EQ(KTApplication::getXmlFileType(), KTApplication::getXmlFileType());
}

TEST_F(ApplicationResourcesTest, BaseClassDefaults)
{
    // Made from the base class itself, so the defaults run that a subclass normally overrides.
    // Those checked against the log report the missing override and still answer, so the caller
    // gets a usable value or nullptr and no exception.
    KTApplication* base = KTNewObject<KTApplication>();
    EXPECT_EQ(textOf(base->getCreatorTypeString()), "APPL");
    EXPECT_TRUE(log.contains("KTApplication::getCreatorTypeString() should be implemented by concrete subclasses."));
    EXPECT_EQ(base->getReadableFileTypes()->getCount(), 0);
    // The title is looked up in the information dictionary, so asking for it is what brings up the
    // getInfoDictionary line checked next.
    EXPECT_EQ(textOf(base->getTitle()), "Application");
    EXPECT_TRUE(log.contains("KTApplication::getInfoDictionary() should be implemented by a concrete subclass"));
    EXPECT_EQ(base->createNewDocument(), nullptr);
    EXPECT_TRUE(log.contains("KTApplication::createNewDocument() should be implemented by a concrete subclass"));
    KTDictionary* locale = base->getDefaultLocaleDictionary();
    EXPECT_EQ(textOf(static_cast<KTString*>(locale->getObjectForKey(KTSTR("TimeFormat")))), "%H:%M");
    // Each call answers a dictionary of its own, which a subclass may extend.
    EXPECT_NE(locale, base->getDefaultLocaleDictionary());
    // The program's own executable, two levels up is its folder.
    KTFilePath* executable = base->getApplicationFilePath();
    ASSERT_NE(executable, nullptr);
    EXPECT_TRUE(executable->isFile());
    // Going up twice drops the executable's name and then the folder that holds it:
    // /opt/app/bin/run gives /opt/app.
    EXPECT_EQ(textOf(base->getApplicationDirectory()->getPosixPath()), textOf(executable->getDirectory()->getDirectory()->getPosixPath()));
    // Balances KTNewObject; no scope owns this application.
    base->release();
}

} // namespace
