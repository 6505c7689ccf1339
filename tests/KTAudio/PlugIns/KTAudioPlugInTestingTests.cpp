// Testing plug-in binaries in a child process: the test tool, its report and
// what the parent makes of a crash, a cancel and a report it must refuse.
#include "KTAudioPlugInTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTData.h"

#include <sys/stat.h>

namespace {
// The cast is unchecked; callers confirm the count first, as an index beyond it is not caught
// here.
KTAudioPlugInDescription* descriptionAt(KTList* list, int index)
{
    return static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(index));
}

// The length includes the closing zero byte, so "abc" becomes four bytes and an empty text still
// one. An empty output in the tests below is therefore a block of one byte, not of none.
KTData* textData(const std::string& text)
{
    return KTData::createWithBytes(text.c_str(), int64_t(text.size()) + 1);
}

// Gives the keyed archive of an object as text. The data is copied by its length and not as a C
// string, so its end does not depend on a closing zero.
std::string archiveText(KTObject* root)
{
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(root);
    return std::string(data->getBytes(), size_t(data->getLength()));
}
} // namespace

TEST_F(PlugInTest, APassingBinaryIsListedEnabledWithTheToolsLog)
{
    // A user's folders are named in UTF-8 as well: the tool gets the path as
    // the system wrote it and loads the plug-in from there.
    struct Case {
        std::string name;
        std::string title;
    };
    // The second name puts letters beyond ASCII in the folder as well as in the file, written as
    // UTF-8 bytes. A hexadecimal escape runs on as long as hex digits follow, so a changed name
    // must not continue one with a letter from a to f.
    const Case cases[] = {
        {"Good Effect.so", "Good Effect"},
        {"M\xC3\xBCsik \xE9\x8C\xB2\xE9\x9F\xB3/Hall \xC3\xBC.so", "Hall \xC3\xBC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = install("effect", c.name);
        KTAudioPlugInBinary* binary = binaryAt(path);
        // Starts as true, so the check that follows proves that the call itself wrote false.
        bool cancelled = true;
        KTList* list = KTAudioPlugInDescription::getTestetDescriptionFromBinary(binary, nullptr, &cancelled);
        EXPECT_FALSE(cancelled);
        ASSERT_EQ(list->getCount(), 1);
        KTAudioPlugInDescription* description = descriptionAt(list, 0);
        // Compares pointers: the description comes out of the child's report, yet it must refer to
        // the record that the parent passed in and not to a copy read from that report.
        EXPECT_EQ(description->getBinary(), binary) << "the parent's own binary record";
        EXPECT_EQ(KTSystemTextForString(description->getBinary()->getIdentifier()), path);
        EXPECT_TRUE(description->isEnabled());
        // Confirmed before the next line, which reads the results for its failure message.
        ASSERT_NE(description->getLastTestResults(), nullptr);
        EXPECT_EQ(description->getValidationState(), KTAudioPlugInPassed) << KTSystemTextForString(description->getLastTestResults());
        EXPECT_EQ(KTSystemTextForString(description->getTitle()), c.title);
        // Both sentences are written by the child, so finding them shows that its log reached the
        // parent along with the descriptions.
        EXPECT_TRUE(description->getLastTestResults()->containsString(KTSTR("PlugIn found.")));
        EXPECT_TRUE(description->getLastTestResults()->containsString(KTSTR("Brevant PlugIn Test succeeded.")));
    }
}

TEST_F(PlugInTest, EveryPlugInOfAShellIsTested)
{
    const std::string path = install("shell", "Fake Shell.so");
    KTAudioPlugInBinary* binary = binaryAt(path);
    // Twenty minutes are 1200 seconds, so 12000 ticks make a tick a tenth of a second, and the 300
    // of a plain plug-in come to thirty seconds.
    EXPECT_EQ(binary->getTestTickLimit(), 12000) << "a shell gets twenty minutes";
    EXPECT_EQ(binaryAt(install("effect", "Plain.so"))->getTestTickLimit(), 300);
    KTList* list = KTAudioPlugInDescription::getTestetDescriptionFromBinary(binary, nullptr, nullptr);
    ASSERT_EQ(list->getCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(descriptionAt(list, i)->getValidationState(), KTAudioPlugInPassed);
        EXPECT_TRUE(descriptionAt(list, i)->isEnabled());
    }
    // The log covers the whole binary, so the first description's results already mention both
    // instances.
    const std::string results = descriptionAt(list, 0)->getLastTestResults()->getCString();
    size_t count = 0;
    // Each search starts one character behind the last hit, so the same line is not counted twice.
    for (size_t at = results.find("Creating PlugIn instance"); at != std::string::npos; at = results.find("Creating PlugIn instance", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << "one instance per plug-in of the shell";
}

TEST_F(PlugInTest, ACrashingPlugInTakesOnlyTheChildWithIt)
{
    const std::string path = install("crash", "Crasher.so");
    KTAudioPlugInBinary* binary = binaryAt(path);
    // The crash happens in the child, and the parent still receives a list with one entry in place
    // of a report.
    KTList* list = KTAudioPlugInDescription::getTestetDescriptionFromBinary(binary, nullptr, nullptr);
    ASSERT_EQ(list->getCount(), 1);
    KTAudioPlugInDescription* failure = descriptionAt(list, 0);
    EXPECT_EQ(failure->getValidationState(), KTAudioPlugInFailed);
    EXPECT_FALSE(failure->isEnabled());
    // Without a report the entry is built from the binary alone: the title follows the file name,
    // the manufacturer is a placeholder, and there is no identifier.
    EXPECT_STREQ(failure->getManufacturer()->getCString(), "Unkown");
    EXPECT_STREQ(failure->getTitle()->getCString(), "Crasher");
    EXPECT_EQ(failure->getIdentifier(), nullptr);
    EXPECT_EQ(failure->createInstance(), nullptr) << "a failed plug-in is never offered";
}

TEST_F(PlugInTest, AFolderNamedWithShellCharactersRunsNoCommand)
{
    const std::string marker = folder + "/pwned";
    // The marker's path contains slashes, so the name becomes several nested folders, which
    // install() creates. If a shell were to interpret it, either touch would create the marker
    // file.
    const std::string path = install("effect", "a\" $(touch " + marker + ") ; touch " + marker + " \".vst/Inner.so");
    // The record names the enclosing folder that ends in .vst and not the module inside it, so the
    // special characters are part of the path that the tool is given.
    KTAudioPlugInBinary* binary = binaryAt(std::filesystem::path(path).parent_path().string());
    KTList* list = nullptr;
    EXPECT_TRUE(binary->testedAudioPlugIn(&list, nullptr, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCount(), 1);
    struct stat info;
    // A result other than 0 means that the marker does not exist, so neither of the two commands
    // in the name was run.
    EXPECT_NE(stat(marker.c_str(), &info), 0) << "the name reached the tool as one argument";
}

TEST_F(PlugInTest, ACancelEndsTheTestAtOnce)
{
    // Its test never ends by itself: the cancel lands while the child runs,
    // however soon a quick test would have ended.
    const std::string path = install("hang", "Slow.so");
    // Set by hand, because the test is started directly and not by a scan. With both values at 1
    // the delegate reports a stop from the first time it is asked.
    delegate.analysed = 1;
    delegate.stopAt = 1;
    bool cancelled = false;
    KTList* list = KTAudioPlugInDescription::getTestetDescriptionFromBinary(binaryAt(path), nullptr, &cancelled);
    EXPECT_TRUE(cancelled);
    // A cancelled test still yields one entry, marked as failed, so the caller gets a list in this
    // case too.
    ASSERT_EQ(list->getCount(), 1);
    EXPECT_EQ(descriptionAt(list, 0)->getValidationState(), KTAudioPlugInFailed);
}

TEST_F(PlugInTest, OnlyVSTAndAudioUnitBinariesAreTested)
{
    KTAudioPlugInBinary* internal = KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindInternal, KTSTR("KTSimpleReverb"), KTSTR("Reverb"), nullptr);
    // An address no real list has, used only for comparison and never followed. It shows that the
    // call leaves the caller's variable alone instead of setting it to null.
    KTList* list = reinterpret_cast<KTList*>(1);
    EXPECT_TRUE(internal->testedAudioPlugIn(&list, nullptr, nullptr));
    EXPECT_EQ(list, reinterpret_cast<KTList*>(1)) << "the list is left unset";
    // One level up the absent list is turned into a single failed entry, so this call hands back
    // something to record even for a kind that is not tested.
    KTList* recorded = KTAudioPlugInDescription::getTestetDescriptionFromBinary(internal, nullptr, nullptr);
    ASSERT_EQ(recorded->getCount(), 1);
    EXPECT_EQ(descriptionAt(recorded, 0)->getValidationState(), KTAudioPlugInFailed);
}

TEST_F(PlugInTest, TheReportIsReadWithTheCatalogueClassesAlone)
{
    KTAudioPlugInBinary* binary = binaryAt("/plug-ins/Two.so");
    KTList* two = KTList::createWithObjects(KTAudioPlugInDescription::createCrashDescription(binary),
        KTAudioPlugInDescription::createCrashDescription(binary), nullptr);
    // Marks the first description with a pair that a crash description does not get by itself
    // here, so the checks below can tell that its contents were really read.
    descriptionAt(two, 0)->_addSupportedChannelFormat(2, 2);
    const std::string report = archiveText(two);
    const std::string marker = kKTAudioPlugInTestMarker;
    KTDictionary* foreign = KTDictionary::createWithObjectsAndKeys(KTSTR("value"), KTSTR("key"), nullptr);
    struct Case {
        const char* what;
        std::string output;
        int expectedCount; // -1: refused
        const char* expectedLog;
    };
    // The marker divides the output into the log before it and the archive after it. The log is
    // kept even where the report is refused, as "log\n" with nothing behind the marker shows, and
    // an output without a marker leaves the log empty.
    const Case cases[] = {
        {"log, marker, two descriptions", "a log line\n" + marker + report, 2, "a log line\n"},
        {"no marker: the whole output is the report", report, 2, ""},
        {"nothing", "", -1, ""},
        {"a marker and nothing after it", "log\n" + marker, -1, "log\n"},
        {"an archive of another class", marker + archiveText(KTList::createWithObjects(foreign, nullptr)), -1, ""},
        {"a list holding something else", marker + archiveText(KTList::createWithObjects(binary, nullptr)), -1, ""},
        {"a cut report", marker + report.substr(0, report.size() / 2), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created empty and filled by the call. It belongs to this loop and is released at the end
        // of each round.
        KTString* log = KTNewObject<KTString>();
        KTList* list = KTAudioPlugInBinary::readTestReport(textData(c.output), textData(""), log);
        if (c.expectedCount < 0) {
            EXPECT_EQ(list, nullptr);
        } else {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->getCount(), c.expectedCount);
            // The pair 2 and 2 was set on the first description only, so finding it also shows
            // that the order of the list is kept.
            EXPECT_TRUE(descriptionAt(list, 0)->supportsChannelFormats(2, 2));
        }
        EXPECT_STREQ(log->getCString(), c.expectedLog);
        log->release();
    }
}
