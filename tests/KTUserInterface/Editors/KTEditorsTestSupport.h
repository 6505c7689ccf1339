// What the editor tests share: a small registered model of songs (a title,
// a creation date, a rating number, an int play count and a to-one album),
// preferences kept in a temporary folder, an alert runner that records what
// it was told, and helpers to write and read exchanged archives.
#pragma once

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Strings/KTString.h"

#include <filesystem>
#include <string>
#include <vector>

class KTDate;
class KTNumber;

class TestAlbum : public KTObject {
    KT_DECLARE_CLASS(TestAlbum)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    static TestAlbum* create(const char* name);

    KTString* _name = nullptr;
};

class TestSong : public KTObject {
    KT_DECLARE_CLASS(TestSong)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // Autoreleased; rating and daysAgo < 0 leave the value unset.
    static TestSong* create(const char* title, double rating, double daysAgo);

    KTString* _title = nullptr;
    KTDate* _created = nullptr;
    KTNumber* _rating = nullptr;
    int32_t _plays = 0;
    TestAlbum* _album = nullptr;
};

// The default preferences in a folder of their own for one test.
class TemporaryPreferences {
public:
    TemporaryPreferences();
    ~TemporaryPreferences();
    const std::filesystem::path& folder() const { return _folder; }

private:
    std::filesystem::path _folder;
};

// Records the alerts run while it lives (their texts), answering 0.
class AlertRecorder {
public:
    AlertRecorder();
    ~AlertRecorder();
    static std::vector<std::string>& texts();
};

// The key-value archive of the object, written to the path.
void writeArchive(KTObject* root, const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
// The keys of a dictionary in order.
std::vector<std::string> keysOf(KTDictionary* dictionary);
