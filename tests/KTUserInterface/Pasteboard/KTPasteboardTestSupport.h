// What the pasteboard tests share: fresh pasteboards for every test, and
// small conversions between strings, bytes and framework objects.
#pragma once

#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "Platform/Events/PlatformPasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// In a namespace of their own: other test helpers of the same executable
// share some of these names with other meanings.
namespace pasteboard_test {

inline KTString* ktString(const char* text) { return KTString::createWithCString(text); }

inline std::string bytesOf(KTData* data)
{
    if (!data)
        return "(nil)";
    if (data->getLength() <= 0)
        return {};
    data->lockAddress();
    std::string bytes(data->getBytes(), size_t(data->getLength()));
    data->unlockAddress();
    return bytes;
}

inline KTData* dataOf(const std::string& bytes) { return KTData::createWithBytes(bytes.data(), int64_t(bytes.size())); }

inline std::string utf8Of(KTString* string)
{
    if (!string)
        return "(nil)";
    return bytesOf(string->getDataWithEncoding(KTStringEncodingUTF8));
}

inline std::vector<std::string> stringsOf(KTList* list)
{
    std::vector<std::string> strings;
    if (list)
        for (int i = 0; i < list->getCount(); ++i)
            strings.push_back(utf8Of(KTCast<KTString>(list->getObjectAtIndex(i))));
    return strings;
}

inline std::string raisedName(KTException* exception) { return exception ? utf8Of(exception->getName()) : "(none)"; }

} // namespace pasteboard_test

using namespace pasteboard_test;

// Each test starts with no named pasteboards and empty platform pasteboards.
class PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget()
    {
        KTPasteboardCleanUpHandler(nullptr);
        Platform::InMemoryPasteboardServer::shared().reset();
    }
    ScopedPool pool;
};
