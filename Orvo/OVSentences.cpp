#include "Orvo/OVSentences.h"

#include "Orvo/Instrument/OVInstrument.h"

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

std::string OVProgramFileSentence(int status, const std::string& path, const std::string& reason)
{
    const std::string because = reason.empty() ? std::string() : OVClauseOfSentence(reason);
    switch (status) {
    case OVProgramFileMissing:
        return "The program file " + path + " does not exist.";
    case OVProgramFileUnreadable:
        // The reason is the end of a sentence naming the file: "is a named
        // pipe, not a file".
        return because.empty() ? "The program file " + path + " cannot be read."
                               : "The program file " + path + " " + because + ".";
    case OVProgramFileNotAProgram:
        return because.empty() ? "The file " + path + " is damaged or is not a Zephra program."
                               : "The file " + path + " is damaged or is not a Zephra program: " + because + ".";
    default:
        return "The program of " + path + " cannot be played: " + (because.empty() ? "unknown fault" : because) + ".";
    }
}

std::string OVSoundbankProblemSentence(const std::string& path, const std::string& problem)
{
    return "The sound bank " + path + " " + problem + ".";
}
