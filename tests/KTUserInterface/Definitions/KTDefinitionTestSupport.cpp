/*
 * Supplies the scratch folder, the shared state and the journaling objects that the definition
 * tests run on. SetUp registers the classes that definition texts name, points the preferences
 * into a new folder and notes how many search folders exist; TearDown takes back what was added.
 * In between, tests write definitions, built by the two text functions from entries that refer to
 * one another by "@id" number. The owner and the recorders append to the shared testJournal() when
 * they are connected or woken, so that a test which clears it before a load can compare the exact
 * order of those steps.
 */
#include "Definitions/KTDefinitionTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"

#include <fstream>

#include <unistd.h>

// The recorder also has a method table with "setPeer", so a connection to its "peer" goes through
// the setter and is journaled; the owner has no such setter and journals its waking only.
KT_IMPLEMENT_CLASS_WITH_SETUP(TestDefinitionOwner, KTObject, TestDefinitionOwner::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(TestDefinitionRecorder, KTObject, TestDefinitionRecorder::setUpClassDescription)
KT_IMPLEMENT_METHOD_TABLE(TestDefinitionRecorder, KTObject, KT_SETTER(TestDefinitionRecorder, "setPeer", "KTObject *", setPeer))
KT_IMPLEMENT_CLASS(TestDefinitionSpecialRecorder, TestDefinitionRecorder)

namespace {

// A recorder without a tag journals as "?", so a step that comes before the tag is read shows up
// in the comparison instead of crashing.
std::string tagOf(KTString* tag) { return tag ? tag->getCString() : "?"; }

} // namespace

// Definitions use the member names without the underscore: "propertyName = window" fills _window
// and "tag = a" fills _tag.
void TestDefinitionOwner::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, TestDefinitionOwner, _window, "KTWindow", false);
    KT_RELATIONSHIP_MEMBER(d, TestDefinitionOwner, _peer, "KTObject", false);
    KT_ATTRIBUTE_MEMBER(d, TestDefinitionOwner, _tag);
}

// Gives up the references the owner holds before the base class releases its part; the members are
// null afterwards.
void TestDefinitionOwner::releaseObjects()
{
    KTReleaseAndClear(_window);
    KTReleaseAndClear(_peer);
    KTReleaseAndClear(_tag);
    KTObject::releaseObjects();
}

void TestDefinitionOwner::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    testJournal().push_back("awake owner");
}

void TestDefinitionRecorder::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, TestDefinitionRecorder, _tag);
    // The peer is described as not owned by the recorder, although setPeer and releaseObjects do
    // handle a reference to it.
    KT_RELATIONSHIP_MEMBER(d, TestDefinitionRecorder, _peer, "KTObject", false)->setSourceOwnsDestination(false);
}

void TestDefinitionRecorder::releaseObjects()
{
    KTReleaseAndClear(_tag);
    KTReleaseAndClear(_peer);
    KTObject::releaseObjects();
}

// By the time an object is woken its tag has been decoded, so the entry can name it, as in "awake
// a".
void TestDefinitionRecorder::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    testJournal().push_back("awake " + tagOf(_tag));
}

// Journals before assigning, so the entry stands ahead of any waking that follows. KTAssign pairs
// with the KTReleaseAndClear in releaseObjects.
void TestDefinitionRecorder::setPeer(KTObject* peer)
{
    testJournal().push_back("set peer of " + tagOf(_tag));
    KTAssign(_peer, peer);
}

// The comma goes before each entry but the first, so the list has no trailing one. The entries "a
// = 1;" and "b = 2;" become "{ a = 1; }," and "{ b = 2; }" inside "objects = ( ... );". Each entry
// must bring its own semicolons.
std::string definitionText(std::initializer_list<std::string> entries)
{
    std::string text = "{ objects = (\n";
    bool first = true;
    for (const std::string& entry : entries) {
        text += (first ? "  { " : ",\n  { ") + entry + " }";
        first = false;
    }
    return text + "\n); }\n";
}

// windowKeys is appended to the entry with "@id" 4, so it must be complete "key = value;" pairs.
// Entry 5 connects the owner's "window" (3) to that window (4).
std::string minimalWindowText(const std::string& windowKeys)
{
    return definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 4;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
        "\"@id\" = 3; \"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\";",
        "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; " + windowKeys,
        "\"@id\" = 5; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = window; \"@target\" = 4; "
        "ownsTarget = NO; needsToBeEstablished = YES;",
    });
}

void DefinitionTest::SetUp()
{
    ViewTest::SetUp();
    // Test classes register on first use; definitions name them first.
    TestDefinitionOwner::getClassDescriptionOfClass();
    TestDefinitionRecorder::getClassDescriptionOfClass();
    TestDefinitionSpecialRecorder::getClassDescriptionOfClass();
    char name[] = "/tmp/zephra-definitions-XXXXXX";
    folder = mkdtemp(name);
    // Windows store and restore their geometry: in a scratch file, never the user's.
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs").c_str()));
    savedSearchPathCount = KTUIDLoader::getSearchPaths()->getCount();
}

// The base class is torn down last, mirroring SetUp, since the lists and preferences cleaned here
// are used while its environment still stands.
void DefinitionTest::TearDown()
{
    KTList* paths = KTUIDLoader::getSearchPaths();
    // Folders are added at the end, so removing from the end leaves those that were there before
    // the test.
    while (paths->getCount() > savedSearchPathCount)
        paths->removeLastObject();
    // Windows a test left open are dropped from the shared list, so the next test does not find
    // them.
    KTList* open = KTWindow::getOpenWindows();
    while (open->getCount() > 0)
        open->removeLastObject();
    KTPreferences::_resetDefaultPreferences();
    // With an error code, remove_all reports a failure instead of throwing, so a leftover folder
    // does not fail a test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ViewTest::TearDown();
}

// Makes missing parent folders and replaces an existing file of that name. The stream is a
// temporary, closed at the end of its statement, so the text is on disk before the path is
// answered.
KTFilePath* DefinitionTest::write(const std::string& relativePath, const std::string& text)
{
    const std::filesystem::path path = folder / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return KTFilePathForSystemPath(path.c_str());
}

// With the default empty path the scratch folder itself becomes the search folder. TearDown
// removes it from the list again.
KTFilePath* DefinitionTest::addSearchFolder(const std::string& relativePath)
{
    const std::filesystem::path path = folder / relativePath;
    std::filesystem::create_directories(path);
    KTFilePath* searchFolder = KTFilePathForSystemPath(path.c_str());
    KTUIDLoader::addSearchPath(searchFolder);
    return searchFolder;
}

KTFilePath* DefinitionTest::fixture(const std::string& name)
{
    const std::string path = std::string(KT_TEST_FIXTURES_DIR) + "/definitions/" + name;
    return KTFilePathForSystemPath(path.c_str());
}
