// What the application tests share: an application whose information,
// folder and documents the test decides and which records the launch's calls
// in the test journal; a document whose changes and saves the test decides;
// and a scope that gives each test a headless loop, a fresh temporary home
// and preferences folder, and no locales, preferences or resource decisions
// left from another test.
#pragma once

#include "KTUITestSupport.h"
#include "KTFoundation/KTStringTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Documents/KTDocument.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

inline KTFilePath* pathOf(const std::string& posix)
{
    return KTFilePathForSystemPath(posix);
}

class TestApplication : public KTApplication {
    KT_DECLARE_CLASS(TestApplication)
public:
    void releaseObjects() override;
    KTDictionary* getInfoDictionary() override { return info; }
    KTFilePath* getApplicationDirectory() override;
    KTString* getCreatorTypeString() override;
    void registerClasses() override;
    void awake() override;
    KTFilePath* getPreferencesFilePath() override;
    KTFilePath* getResourceFilePath() override;
    KTDictionary* getDefaultLocaleDictionary() override;
    void updateOpenRecentMenu() override;
    KTDocument* createNewDocument() override;
    bool openDocumentWithContentsOfFile(KTFilePath* path) override;

    // Owned; nil answers the base class's nil.
    KTDictionary* info = nullptr;
    // The folder holding "Resources"; empty for none.
    std::string applicationDirectory;
    // Called inside awake, after the journal entry.
    std::function<void()> duringAwake;
};

class TestDocument : public KTDocument {
    KT_DECLARE_CLASS(TestDocument)
public:
    bool hasChanges() override { return changed; }
    bool loadContentsOfFile(KTFilePath* path) override;
    bool writeToFile(KTFilePath* path) override;
    void orderFront() override;

    bool changed = false;
    // What a save does: whether the write succeeds.
    bool writeSucceeds = true;
    std::string name;
};

// A headless loop, an application (the singleton) and clean process state.
class ApplicationScope {
public:
    ApplicationScope();
    ~ApplicationScope();
    TestApplication* operator->() const { return _application; }
    TestApplication* get() const { return _application; }
    Platform::HeadlessEventLoop* platform() const { return _loop.headless(); }
    KTEventLoop* loop() const { return _loop.get(); }
    // A fresh folder for this test, removed with everything in it.
    const std::string& folder() const { return _folder; }
    void write(const std::string& relative, const std::string& contents) const;
    // A document added to the application.
    TestDocument* addDocument(const std::string& name, bool changed);

private:
    static void removeFolder(void* scope);

    // What the test autoreleases goes with the test.
    KTScopedAutoreleasePool _pool;
    HeadlessLoopScope _loop;
    std::string _folder;
    std::vector<std::pair<std::string, std::string>> _savedEnvironment;
    TestApplication* _application;
};

inline std::string xmlPlist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

#ifndef KT_TEST_FIXTURES_DIR
#define KT_TEST_FIXTURES_DIR "tests/fixtures"
#endif
// The fixture program folder: "Resources" with locales and images.
inline std::string fixtureApplicationDirectory() { return std::string(KT_TEST_FIXTURES_DIR) + "/application"; }
