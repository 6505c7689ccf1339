// Helpers shared by the plug-in hosting tests: the tests' own VST plug-ins
// (one module per variant) and what each recorded, a host delegate that
// points at the built test tool and scripts the user's stop request, and a
// fixture that keeps every scan inside a folder of the test's own.
#pragma once

#include "../Fakes/FakeVSTRecord.h"
#include "../KTAudioEngineTestSupport.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The built module of a variant ("effect", "chunks", "synth", "shell", "crash", "wide").
inline std::string fakeVSTPath(const char* variant)
{
    return std::string(ZEPHRA_FAKE_VST_FOLDER) + "/FakeVST_" + variant + ".so";
}

// What the variant's module recorded, cleared, with the defaults for the next effect.
inline FakeVSTRecord* fakeVSTRecord(const char* variant)
{
    void* library = dlopen(fakeVSTPath(variant).c_str(), RTLD_NOW | RTLD_LOCAL);
    auto get = reinterpret_cast<FakeVSTRecord* (*)()>(library ? dlsym(library, "FakeVSTGetRecord") : nullptr);
    if (!get)
        return nullptr;
    FakeVSTRecord* record = get();
    const int32_t live = record->liveEffects;
    std::memset(record, 0, sizeof(*record));
    record->liveEffects = live;
    record->nextVstVersion = 2400;
    return record;
}

class TestProgressPanel : public KTAudioPlugInProgressPanel {
public:
    bool isVisible() override { return visible; }
    void open(bool) override
    {
        visible = true;
        ++opened;
    }
    void close() override { visible = false; }
    void setText(KTString* text) override { texts.push_back(text ? text->getCString() : ""); }
    void setProgress(double) override {}
    void showCancelButton() override {}
    bool shouldStop() override { return false; }

    bool visible = false;
    int opened = 0;
    std::vector<std::string> texts;
};

class TestHostDelegate : public KTAudioPlugInHostDelegate {
public:
    KTFilePath* getPlugInTestToolPath() override
    {
        return KTFilePathForSystemPath(ZEPHRA_PLUGIN_TEST_TOOL);
    }
    KTFilePath* getApplicationPlugInFolder() override { return nullptr; }
    void postLaunchingMessage(KTString* message) override
    {
        messages.push_back(message ? message->getCString() : "");
        if (message && std::strncmp(message->getCString(), "Analysing", 9) == 0)
            ++analysed;
    }
    // Stops once the test of the binary numbered stopAt has begun.
    bool receivedStopEvent() override { return stopAt > 0 && analysed >= stopAt; }
    KTAudioPlugInProgressPanel* getProgressPanel() override { return panel; }
    KTString* getInfoString(KTString* key) override
    {
        if (key->isEqualToCString("KTVersionInfo"))
            return KTSTR("3.1.2.7");
        if (key->isEqualToCString("KTVendorInfo"))
            return KTSTR("Zephra Tests");
        if (key->isEqualToCString("KTTitleInfo"))
            return KTSTR("A product title that is far longer than the sixty-three characters a plug-in has room for");
        return nullptr;
    }

    std::vector<std::string> messages;
    int analysed = 0;
    int stopAt = 0;
    KTAudioPlugInProgressPanel* panel = nullptr;
};

// Every variant's record cleared: the values a test set for the next effect
// are gone before the next test makes one.
inline void clearFakeVSTRecords()
{
    for (const char* variant : {"effect", "chunks", "synth", "shell", "crash", "wide"})
        fakeVSTRecord(variant);
}

class PlugInTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        clearFakeVSTRecords();
        KTAudioPlugInHostDelegate::setDelegate(&delegate);
        vstFolder = folder + "/vst";
        std::filesystem::create_directories(vstFolder);
        setenv("VST_PATH", vstFolder.c_str(), 1);
        KTAudioVSTPlugIn::setFolder(nullptr);
        KTAudioPlugInDescription::_releaseCatalogue();
        KTAudioPlugInDescription::setWellKnownBinaries(nullptr);
        // What an earlier test asked of the next effect (its outputs, its
        // version) is not this test's wish.
        for (const char* variant : {"effect", "chunks", "synth", "shell", "wide"})
            fakeVSTRecord(variant);
    }
    void TearDown() override
    {
        clearFakeVSTRecords();
        KTAudioPlugInDescription::_releaseCatalogue();
        KTAudioPlugInDescription::setWellKnownBinaries(nullptr);
        unsetenv("VST_PATH");
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
        AudioEngineTest::TearDown();
    }
    // Places a variant's module in the scanned folder under a name of the test's choosing.
    std::string install(const char* variant, const std::string& name)
    {
        const std::string path = vstFolder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(fakeVSTPath(variant), path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    static KTAudioPlugInBinary* binaryAt(const std::string& path)
    {
        return KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST, KTStringForSystemText(path.c_str()),
            KTFilePathForSystemPath(path.c_str())->getLastPathComponentWithoutExtension(), KTSTR("1"));
    }
    // A description of a variant's module as the scan makes it, without a child.
    static KTAudioPlugInDescription* describe(const std::string& path, int index = 0)
    {
        KTList* list = KTAudioVSTPlugIn::getPlugInDescriptionsForPlugInBinary(binaryAt(path));
        return list && list->getCount() > index ? static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(index)) : nullptr;
    }
    static KTRef<KTAudioVSTPlugIn> create(const char* variant)
    {
        KTAudioPlugInDescription* description = describe(fakeVSTPath(variant));
        EXPECT_NE(description, nullptr);
        return KTRef<KTAudioVSTPlugIn>::retain(description ? KTAudioVSTPlugIn::createWithPlugInDescription(description) : nullptr);
    }

    TestHostDelegate delegate;
    std::string vstFolder;
};
