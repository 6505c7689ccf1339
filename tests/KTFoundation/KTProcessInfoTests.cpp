// The process's own information: arguments and flags, path and name, the
// environment dictionary and unique strings.
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTProcessInfo.h"

namespace {

// The instances under test are built one by one here, apart from the shared one that
// createWithArgs and processInfo answer, so a test can set arguments or an environment without
// changing what other tests see.
class KTProcessInfoTest : public TemporaryFolderTest {
protected:
    ScopedPool pool;
    KTRef<KTProcessInfo> makeInfo(std::initializer_list<const char*> arguments)
    {
        KTRef<KTProcessInfo> info = KTRef<KTProcessInfo>::adopt(KTNewObject<KTProcessInfo>());
        // A lone nullptr ends the variadic list at once, which gives an empty list to fill.
        KTList* list = KTList::createWithObjects(nullptr);
        for (const char* argument : arguments)
            list->addObject(str(argument));
        info->setArguments(list);
        return info;
    }
};

} // namespace

TEST_F(KTProcessInfoTest, NameAndPathComeFromTheFirstArgument)
{
    KTRef<KTProcessInfo> info = makeInfo({"/Apps/Tool.app/Contents/MacOS/Tool", "-f", "data.txt"});
    EXPECT_EQ(textOf(info->getProcessName()), "Tool");
    EXPECT_EQ(textOf(info->getProcessPath()), "/Apps/Tool.app/Contents/MacOS");
    EXPECT_EQ(textOf(info->getArgumentForFlag(str("-f"))), "data.txt");
    EXPECT_EQ(info->getArgumentForFlag(str("data.txt")), nullptr) << "the last argument has none after it";
    EXPECT_EQ(info->getArgumentForFlag(str("-x")), nullptr);
    EXPECT_TRUE(info->isArgumentFlagAvailable(str("-f")));
    EXPECT_FALSE(info->isArgumentFlagAvailable(str("-x")));
    // A null flag raises, whereas a flag that is merely absent answers nullptr.
    EXPECT_EQ(exceptionName(KTCatchException([&] { info->getArgumentForFlag(nullptr); })), "KTAssertionException");
}

TEST_F(KTProcessInfoTest, TheFirstInstanceStaysTheOnlyOne)
{
    const char* first[] = {"/bin/first", "-a"};
    const char* second[] = {"/bin/second"};
    KTProcessInfo* info = KTProcessInfo::createWithArgs(2, first);
    // Another test may have created it already: either way later calls change nothing.
    KTList* arguments = info->getArguments();
    EXPECT_EQ(KTProcessInfo::createWithArgs(1, second), info);
    EXPECT_EQ(KTProcessInfo::processInfo(), info);
    EXPECT_EQ(info->getArguments(), arguments);
}

TEST_F(KTProcessInfoTest, OnlyWellFormedEnvironmentEntriesAreKept)
{
    KTRef<KTProcessInfo> info = makeInfo({"/bin/tool"});
    // An entry counts when splitting it at "=" gives two parts with a value: "A=1", "=4" and "F=x
    // y" make the three. "B" has one part, "C=2=3" has three, and "E=" is left out as well.
    char a[] = "A=1", b[] = "B", c[] = "C=2=3", d[] = "=4", e[] = "E=", f[] = "F=x y";
    char* variables[] = {a, b, c, d, e, f, nullptr};
    info->_setEnvironment(variables);
    KTDictionary* environment = info->getEnvironment();
    EXPECT_EQ(environment->getCount(), 3);
    EXPECT_EQ(textOf(info->getEnvironmentVariableForKey(str("A"))), "1");
    EXPECT_EQ(textOf(info->getEnvironmentVariableForKey(str(""))), "4") << "two parts, the first empty";
    EXPECT_EQ(textOf(info->getEnvironmentVariableForKey(str("F"))), "x y");
    EXPECT_EQ(info->getEnvironmentVariableForKey(str("C")), nullptr);
    EXPECT_EQ(info->getEnvironmentVariableForKey(nullptr), nullptr);

    char g[] = "G=7";
    char* others[] = {g, nullptr};
    info->_setEnvironment(others);
    // The count is read through the pointer taken before the second call, so _setEnvironment has
    // to refill the same dictionary rather than put another in its place.
    EXPECT_EQ(environment->getCount(), 1) << "a new environment replaces the old one";
}

TEST_F(KTProcessInfoTest, UniqueStringsCountUpAfterARandomInstallationIdentifier)
{
    // The identifier is kept in the configuration folder: a temporary one here.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv runs, since that call may invalidate the text getenv points to.
    // Afterwards the saved pointer serves just to tell an unset variable from an empty one.
    std::string previous = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    KTRef<KTProcessInfo> info = makeInfo({"/bin/tool"});
    std::vector<std::string> strings;
    for (int i = 0; i < 3; ++i)
        strings.push_back(textOf(info->getGloballyUniqueString()));
    // Restored before the checks below, because a failing ASSERT leaves the function and would
    // keep the temporary folder in the environment for later tests.
    if (saved)
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    for (int i = 0; i < 3; ++i) {
        // A new instance counts from zero, so the three strings end in "_0", "_1" and "_2".
        const std::string suffix = "_" + std::to_string(i);
        ASSERT_GE(strings[size_t(i)].size(), suffix.size());
        EXPECT_EQ(strings[size_t(i)].substr(strings[size_t(i)].size() - suffix.size()), suffix) << strings[size_t(i)];
    }
    // The fixed part: a random installation identifier and the process id, or nothing.
    const std::string pid = "_" + std::to_string(getpid()) + "_";
    const size_t at = strings[0].find(pid);
    // With process id 4711 the first string is 32 lowercase hex digits followed by "_4711_0", so
    // both searches stop at the underscore at index 32.
    if (at != std::string::npos) {
        EXPECT_EQ(at, 32u);
        EXPECT_EQ(strings[0].find_first_not_of("0123456789abcdef"), 32u);
    }
}
