#include "Orvo/OVSentences.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::string OVClauseOfSentence(std::string_view sentence)
{
    std::string clause(sentence);
    while (!clause.empty() && (clause.back() == '.' || clause.back() == ' ' || clause.back() == '\n'))
        clause.pop_back();
    if (clause.size() > 1 && std::isupper(static_cast<unsigned char>(clause[0]))
        && !std::isupper(static_cast<unsigned char>(clause[1])))
        clause[0] = char(std::tolower(static_cast<unsigned char>(clause[0])));
    return clause;
}

std::string OVTextWithFormatArguments(const char* format, va_list arguments)
{
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text(size_t(std::max(length, 0)) + 1, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(size_t(std::max(length, 0)));
    return text;
}
