#include "Orvo/OVSentences.h"

#include <cctype>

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
