// URL-encoded text and wildcard patterns from arbitrary bytes: parsing never
// crashes, and a pattern that passes the check never raises while matching.
#include "FuzzSupport.h"

#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTStringAnalyzer.h"

#include <algorithm>
#include <string>

ZEPHRA_FUZZ_TARGET(fuzz_url_and_patterns)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Up to the first newline: a string; after it: a pattern.
    const size_t cut = text.find('\n');
    std::string subject = text.substr(0, cut);
    std::string pattern = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    subject.erase(std::find(subject.begin(), subject.end(), '\0'), subject.end());
    pattern.erase(std::find(pattern.begin(), pattern.end(), '\0'), pattern.end());

    KTCatchException([&] {
        KTURL* url = KTURL::createWithURLEncodedCString(subject.c_str());
        if (url) {
            KTCatchException([&] { url->getFilePath(); });
            KTCatchException([&] { url->getPath(); });
        }
    });

    KTString* subjectString = KTString::createWithCString(subject.c_str());
    KTString* patternString = KTString::createWithCString(pattern.c_str());
    const bool valid = KTPatternAnalyzer::isValidPattern(patternString);
    KTException* failure = KTCatchException([&] {
        stringMatchesPatternCaseInsensitive(subjectString, patternString, false);
        stringMatchesPatternCaseInsensitive(subjectString, patternString, true);
    });
    if (valid && failure)
        std::abort();
    return 0;
}
