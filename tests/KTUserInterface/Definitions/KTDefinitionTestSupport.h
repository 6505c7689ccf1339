// What the interface-definition and controller tests share: definitions
// written in the old-style form into a scratch folder that is a search
// folder for the length of a test, objects that journal their decoding,
// connecting and waking, and an owner with the outlets a file connects.
#pragma once

#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <filesystem>
#include <initializer_list>
#include <string>

class KTFilePath;

// An owner with the outlets "window" and "peer".
class TestDefinitionOwner : public KTObject {
    KT_DECLARE_CLASS(TestDefinitionOwner)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    KTWindow* _window = nullptr;
    KTObject* _peer = nullptr;
    KTString* _tag = nullptr;
};

// Journals "set peer of <tag>" and "awake <tag>"; the tag is archived.
class TestDefinitionRecorder : public KTObject {
    KT_DECLARE_CLASS(TestDefinitionRecorder)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void setPeer(KTObject* peer);
    KTString* _tag = nullptr;
    KTObject* _peer = nullptr;
};

// A recorder of another class, for the custom-class rule.
class TestDefinitionSpecialRecorder : public TestDefinitionRecorder {
    KT_DECLARE_CLASS(TestDefinitionSpecialRecorder)
};

// The old-style text of a definition whose "objects" are the entries.
std::string definitionText(std::initializer_list<std::string> entries);
// The six entries of the minimal window definition; title and extra window keys.
std::string minimalWindowText(const std::string& windowKeys = "title = Minimal; contentSize = \"300,200\"; styleMask = 7;");

class DefinitionTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes text to the scratch folder's relative path; answers the file.
    KTFilePath* write(const std::string& relativePath, const std::string& text);
    // The scratch folder's subfolder as a search folder.
    KTFilePath* addSearchFolder(const std::string& relativePath = "");
    std::string scratchPath(const std::string& relativePath = "") const { return (folder / relativePath).string(); }
    KTFilePath* fixture(const std::string& name);

    std::filesystem::path folder;
    int savedSearchPathCount = 0;
};
