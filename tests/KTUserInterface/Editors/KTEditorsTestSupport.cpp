/*
 * Builds the song and album model, the scopes and the archive helpers that the editor tests work
 * with. Class setup describes the members to the framework, and the create functions return
 * autoreleased objects whose fields hold references that releaseObjects gives up. The preferences
 * and alert scopes change process-wide state on construction and reset it on destruction, so they
 * must live as long as the code that relies on them.
 */
#include "KTEditorsTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"

#include <fstream>
#include <unistd.h>

KT_IMPLEMENT_CLASS_WITH_SETUP(TestAlbum, KTObject, TestAlbum::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(TestSong, KTObject, TestSong::setUpClassDescription)

namespace {
void typed(KTAttribute* attribute, const char* classname)
{
    attribute->setType(KTAttributeType::getDefaultTypeForClassname(KTString::createStaticWithConstCString(classname)));
}
} // namespace

void TestAlbum::setUpClassDescription(KTClassDescription* d) { typed(KT_ATTRIBUTE_MEMBER(d, TestAlbum, _name), "KTString"); }

void TestAlbum::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTObject::releaseObjects();
}

TestAlbum* TestAlbum::create(const char* name)
{
    auto* album = KTNewObject<TestAlbum>();
    album->_name = KTString::createWithCString(name);
    // The album needs a reference of its own, because releaseObjects releases _name later.
    album->_name->retain();
    album->autorelease();
    return album;
}

void TestSong::setUpClassDescription(KTClassDescription* d)
{
    typed(KT_ATTRIBUTE_MEMBER(d, TestSong, _title), "KTString");
    typed(KT_ATTRIBUTE_MEMBER(d, TestSong, _created), "KTDate");
    typed(KT_ATTRIBUTE_MEMBER(d, TestSong, _rating), "KTNumber");
    KT_ATTRIBUTE_MEMBER(d, TestSong, _plays);
    // The model doesn't treat the song as owner of its album, yet releaseObjects releases _album.
    // Code that sets the field must therefore retain the album.
    KT_RELATIONSHIP_MEMBER(d, TestSong, _album, "TestAlbum", false)->setSourceOwnsDestination(false);
}

void TestSong::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_created);
    KTReleaseAndClear(_rating);
    KTReleaseAndClear(_album);
    KTObject::releaseObjects();
}

TestSong* TestSong::create(const char* title, double rating, double daysAgo)
{
    auto* song = KTNewObject<TestSong>();
    KTAssign(song->_title, KTString::createWithCString(title));
    // Zero is a real rating and is stored; a negative one leaves the field null.
    if (rating >= 0)
        KTAssign(song->_rating, KTNumber::createWithDoubleValue(rating));
    // Days become seconds before now: 1 gives a date 86400 seconds ago, and 0 gives the present
    // moment.
    if (daysAgo >= 0)
        KTAssign(song->_created, KTDate::createWithTimeIntervalSinceNow(-daysAgo * 86400.0));
    song->autorelease();
    return song;
}

// The folder is named after the process, so two instances alive in one process would share it and
// the first to go would delete it for both.
TemporaryPreferences::TemporaryPreferences()
    : _folder(std::filesystem::temp_directory_path() / ("kt-editors-" + std::to_string(getpid())))
{
    std::filesystem::create_directories(_folder);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((_folder / "prefs").c_str()));
}

TemporaryPreferences::~TemporaryPreferences()
{
    KTPreferences::_resetDefaultPreferences();
    std::filesystem::remove_all(_folder);
}

std::vector<std::string>& AlertRecorder::texts()
{
    static std::vector<std::string> recorded;
    return recorded;
}

AlertRecorder::AlertRecorder()
{
    texts().clear();
    // The runner captures nothing and reaches the list through the static texts(). A null text is
    // recorded as an empty string, so the number of entries still equals the number of alerts.
    KTSetAlertPanelRunner([](const KTString*, const KTString* text, const KTString*, const KTString*, const KTString*, int) {
        texts().push_back(text ? const_cast<KTString*>(text)->getCString() : "");
        return 0;
    });
}

// Clears the runner without bringing back an earlier one, so recorders must not be nested.
AlertRecorder::~AlertRecorder() { KTSetAlertPanelRunner(nullptr); }

void writeArchive(KTObject* root, const std::filesystem::path& path)
{
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(root);
    // A failed ASSERT leaves this function only; the calling test is marked as failed but runs on.
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->writeToFile(path.c_str()));
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> keysOf(KTDictionary* dictionary)
{
    std::vector<std::string> keys;
    // A null dictionary gives an empty list, so a failed lookup shows up as a mismatch in the test
    // and not as a crash.
    KTList* all = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; all && i < all->getCount(); i++)
        keys.push_back(static_cast<KTString*>(all->getObjectAtIndex(i))->getCString());
    return keys;
}
