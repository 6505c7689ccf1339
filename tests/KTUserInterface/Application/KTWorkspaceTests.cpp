// The workspace over the recording launcher: which URLs reach the desktop and
// in what form, finding and starting applications, and the failures' log lines.
#include "KTUITestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTWorkspace.h"
#include "Platform/Events/PlatformLauncher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

KTString* utf8String(const char* text) { return KTString::createWithCStringAndEncoding(text, KTStringEncodingUTF8); }

// The recording launcher is one object shared by the whole process. It is reset on both sides of a
// test, so installed applications, launches and opened URIs don't carry over into another one.
class WorkspaceTest : public testing::Test {
protected:
    void SetUp() override { launcher().reset(); }
    void TearDown() override { launcher().reset(); }
    static Platform::RecordingLauncher& launcher() { return Platform::RecordingLauncher::shared(); }
    KTWorkspace* workspace() { return KTWorkspace::getWorkspace(); }

    // Declared before the loop and so destroyed after it: what the test autoreleases outlives the
    // loop.
    ScopedPool pool;
    HeadlessLoopScope loop;
};

// Accepts a null exception or a null reason and answers "(none)". A check for some text then fails
// with a readable value instead of crashing when nothing was raised.
std::string reasonOf(KTException* exception) { return exception && exception->getReason() ? exception->getReason()->getCString() : "(none)"; }

} // namespace

TEST_F(WorkspaceTest, FileURLsOpenTheirPathAndOnlyWebAndMailURLsGoToTheDesktop)
{
    struct Case {
        const char* url;
        const char* opened;  // nil: nothing opened, a log line instead
    };
    const Case cases[] = {
        {"file://localhost/tmp/a b.aif", "file:///tmp/a%20b.aif"},
        {"file:///tmp/c.aif", "file:///tmp/c.aif"},
        {"https://example.com/manual?page=2", "https://example.com/manual?page=2"},
        {"http://example.com/", "http://example.com/"},
        {"www.example.com", "http://www.example.com"},
        {"ftp://example.com/bank.zip", nullptr},
        {"smb://server/share", nullptr},
        {"javascript://alert", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        launcher().reset();
        // A fresh capture for each address, so the count of one line belongs to this refusal
        // alone.
        LogCapture log;
        KTURL* url = KTURL::createWithStringValue(utf8String(c.url));
        ASSERT_TRUE(url);
        workspace()->openURL(url);
        if (c.opened) {
            EXPECT_EQ(launcher().getOpenedURIs(), std::vector<std::string>{c.opened});
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(launcher().getOpenedURIs().empty());
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
    // The last address in the table was refused after a reset, so the list is empty here and must
    // stay empty for a null URL.
    workspace()->openURL(nullptr);
    EXPECT_TRUE(launcher().getOpenedURIs().empty());
}

TEST_F(WorkspaceTest, StartingAnApplicationFindsItByNameAndLogsFailures)
{
    {
        LogCapture log;
        workspace()->startApplication(KTSTR("Nowhere"));
        // The name is completed with ".app" before the search, and a failed search ends the
        // matter: nothing is launched.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"LSFindApplicationForInfo(Nowhere.app) failed (-10814)"});
        EXPECT_TRUE(launcher().getLaunches().empty());
    }
    // Installed as "Orvo" but started below as "orvo", so the search must ignore case. The log
    // line keeps the spelling that was asked for.
    launcher().installApplication("Orvo", "/usr/share/applications/orvo.desktop");
    {
        LogCapture log;
        workspace()->startApplication(KTSTR("orvo"));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"orvo.app found at /usr/share/applications/orvo.desktop"});
        ASSERT_EQ(launcher().getLaunches().size(), 1u);
        EXPECT_EQ(launcher().getLaunches()[0].location, "/usr/share/applications/orvo.desktop");
        EXPECT_TRUE(launcher().getLaunches()[0].files.empty());
    }
    {
        LogCapture log;
        // Makes the next launch fail after the application has been found, so the logged failure
        // is that of opening and not that of searching.
        launcher().failNext(Platform::LaunchFailedError);
        workspace()->startApplication(KTSTR("Orvo"));
        EXPECT_TRUE(log.contains("LSOpenFromRefSpec(Orvo.app) failed (-10810)"));
    }
}

TEST_F(WorkspaceTest, OpeningAFileWithAnApplicationNeedsTheFileAndTheApplication)
{
    // The space in the name shows whether the path is passed on as it is or in an encoded form.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kt workspace.hva";
    { std::FILE* handle = std::fopen(file.c_str(), "w"); ASSERT_TRUE(handle); std::fclose(handle); }
    KTURL* existing = KTURL::createWithFilePath(KTFilePathForSystemPath(file.c_str()));
    KTURL* missing = KTURL::createWithStringValue(KTSTR("/nowhere/missing.hva"));
    launcher().installApplication("Orvo", "/usr/share/applications/orvo.desktop");
    {
        LogCapture log;
        // A missing file ends the call quietly: no launch and no log line, even though the
        // application is installed.
        workspace()->openURLWithApplication(missing, KTSTR("Orvo"));
        EXPECT_TRUE(log.lines().empty());
        EXPECT_TRUE(launcher().getLaunches().empty());
    }
    {
        LogCapture log;
        workspace()->openURLWithApplication(existing, KTSTR("Orvo"));
        EXPECT_TRUE(log.lines().empty()) << "a successful open logs nothing";
        ASSERT_EQ(launcher().getLaunches().size(), 1u);
        // The application receives a plain path, with its space unencoded, unlike the URIs that
        // openURL hands to the desktop.
        EXPECT_EQ(launcher().getLaunches()[0].files, std::vector<std::string>{file.string()});
    }
    {
        LogCapture log;
        workspace()->openURLWithApplication(existing, KTSTR("Elsewhere"));
        EXPECT_TRUE(log.contains("LSFindApplicationForInfo(Elsewhere.app) failed (-10814)"));
    }
    // With no application named, the file goes the way of openURL. It appears among the opened
    // URIs and not among the launches.
    workspace()->openURLWithApplication(existing, nullptr);
    EXPECT_EQ(launcher().getOpenedURIs().size(), 1u) << "without a name the default application opens it";
    // A null URL is a caller's error and raises instead of being ignored as in openURL. The reason
    // holds the failed condition, so the argument's name can be looked for in it.
    EXPECT_NE(reasonOf(KTCatchException([&] { workspace()->openURLWithApplication(nullptr, KTSTR("Orvo")); })).find("url"),
        std::string::npos);
    KTURL* web = KTURL::createWithStringValue(KTSTR("https://example.com/"));
    // A web URL has no file path to give to an application, so this raises as well, and the reason
    // names getFilePath.
    EXPECT_NE(reasonOf(KTCatchException([&] { workspace()->openURLWithApplication(web, KTSTR("Orvo")); })).find("getFilePath"),
        std::string::npos);
    std::filesystem::remove(file);
}

// These queries raise instead of returning a made-up answer, so a caller can't mistake "not
// provided" for "not installed" or "not running".
TEST_F(WorkspaceTest, TheQueriesAreNotProvided)
{
    // Pairs each query with its name, since the reason has to name the method that was called.
    // Null arguments are enough for two of them, because the raise doesn't depend on the argument.
    const std::vector<std::pair<const char*, std::function<void()>>> queries = {
        {"isApplicationInstalled", [&] { workspace()->isApplicationInstalled(KTSTR("Orvo")); }},
        {"isApplicationRunning", [&] { workspace()->isApplicationRunning(KTSTR("Orvo")); }},
        {"getDefaultApplicationIdentifierForURL", [&] { workspace()->getDefaultApplicationIdentifierForURL(nullptr); }},
        {"getIconForFilePath", [&] { workspace()->getIconForFilePath(nullptr); }},
    };
    for (const auto& [name, query] : queries) {
        SCOPED_TRACE(name);
        KTException* raised = KTCatchException(query);
        // Stops here if nothing was raised, as the next line reads the exception's name.
        ASSERT_TRUE(raised);
        EXPECT_STREQ(raised->getName()->getCString(), "KTNotImplementedException");
        EXPECT_NE(reasonOf(raised).find(name), std::string::npos);
    }
    EXPECT_EQ(KTWorkspace::getWorkspace(), workspace());
}
