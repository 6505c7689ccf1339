/*
 * Builds the user's sentences as plain strings; nothing is printed here and no state is kept
 * between calls. A reason that arrives as a sentence of its own is first cut down to a clause,
 * which the program-file sentences then set after a colon, in brackets or straight after the path.
 * The sentences about dropped recordings are found differently, by walking the program's keys and
 * looking for the phrases that hold the missing melody.
 */
#include "Orvo/OVSentences.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::string OVClauseOfSentence(std::string_view sentence)
{
    std::string clause(sentence);
    // The test for an empty clause comes first, since back() must not be called on an empty
    // string. "Too short. \n" loses the line end, the space and the stop in turn; a text of
    // nothing but these ends up empty.
    while (!clause.empty() && (clause.back() == '.' || clause.back() == ' ' || clause.back() == '\n'))
        clause.pop_back();
    // The second character tells an ordinary word from an abbreviation: "The" becomes "the", while
    // "MIDI" stays. A clause of a single character is left as it is. The casts are needed because
    // isupper and tolower are undefined for negative values, which the bytes of UTF-8 names can
    // have where char is signed.
    if (clause.size() > 1 && std::isupper(static_cast<unsigned char>(clause[0]))
        && !std::isupper(static_cast<unsigned char>(clause[1])))
        clause[0] = char(std::tolower(static_cast<unsigned char>(clause[0])));
    return clause;
}

std::string OVTextWithFormatArguments(const char* format, va_list arguments)
{
    // Formatting uses up a va_list, so the measuring pass works on a copy and leaves the caller's
    // arguments fresh for the writing pass.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // One byte more than the length, for the zero that vsnprintf writes at the end: "%d" with 42
    // measures 2, gets a buffer of 3 and is cut back to 2. A negative length, which reports a
    // failure, counts as 0 and gives an empty text.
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
    case OVProgramFileRecordingNotFound:
        // Nothing of the file is damaged: a recording it plays is not where
        // it names it, nor beside the program.
        return because.empty() ? "The program " + path + " cannot be opened: a recording it plays cannot be found."
                               : "The program " + path + " cannot be opened: a recording it plays cannot be found ("
                + because + ").";
    default:
        return "The program of " + path + " cannot be played: " + (because.empty() ? "unknown fault" : because) + ".";
    }
}

std::vector<std::string> OVDroppedRecordingSentences(OVProgram* program, KTList* missingRecordings)
{
    std::vector<std::string> sentences;
    const int count = missingRecordings ? missingRecordings->getCount() : 0;
    // A null program or a null list gives no sentences at all.
    for (int i = 0; program && i < count; ++i) {
        auto* record = KTCast<KTDictionary>(missingRecordings->getObjectAtIndex(i));
        auto* recording = record ? KTCast<KTString>(record->getObjectForKey(KTSTR("path"))) : nullptr;
        KTObject* melody = record ? record->getObjectForKey(KTSTR("melody")) : nullptr;
        // The keys whose phrase the recording was to play.
        std::string keys;
        int keyCount = 0;
        for (int key = 0; key < 128; ++key) {
            OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key));
            QVArrangement* phrase = mapping ? mapping->getArrangement() : nullptr;
            KTList* melodies = phrase ? phrase->getMelodies() : nullptr;
            // The melody is matched by identity, so an equal melody that is another object does
            // not count. A record without a melody matches no key, and its sentence then ends
            // after "cannot be found".
            if (!melody || !melodies || !melodies->containsObjectIdenticalTo(melody))
                continue;
            keys += (keys.empty() ? "" : ", ") + std::to_string(key);
            ++keyCount;
        }
        const std::string name = recording ? KTSystemTextForString(recording) : std::string("(no name)");
        std::string sentence = "The program plays without the recording " + name + ", which cannot be found";
        if (keyCount == 1)
            sentence += ": key " + keys + " is silent.";
        else if (keyCount > 1)
            sentence += ": keys " + keys + " are silent.";
        else
            sentence += ".";
        sentences.push_back(sentence);
    }
    return sentences;
}

std::string OVSoundbankProblemSentence(const std::string& path, const std::string& problem)
{
    return "The sound bank " + path + " " + problem + ".";
}
