// What the instrument tells the user in plain text (the zephra program's
// standard error) is said in one form: a sentence begun in lower case after
// the program's name, ending in one full stop. A reason that another part
// gives as a sentence of its own ("The file is too short.") becomes the end
// of the sentence that names its subject ("... cannot be read: the file is
// too short.").
//
//     std::string clause = OVClauseOfSentence("The file is too short.");   // "the file is too short"
//
// Threads: any; the sentences about a program's objects on the main thread.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

class KTList;
class OVProgram;

// The sentence begun in lower case (a first word in capitals, such as MIDI or
// JACK, stays as it is), without the full stops, spaces and line ends it
// ends in.
std::string OVClauseOfSentence(std::string_view sentence);

// The text that printf would write for the format and its arguments, of any
// length (names in it as UTF-8 bytes, as the system gives them).
std::string OVTextWithFormatArguments(const char* format, va_list arguments);

// What reading a program file came to (an OVProgramFileStatus other than
// loaded), as the sentence that names the file: the same in the window's
// alert and on the zephra program's standard error. The reason is the
// reader's, as a sentence of its own, or empty.
std::string OVProgramFileSentence(int status, const std::string& path, const std::string& reason);
// One sentence for each recording the program plays without (the records of
// OVInstrument::loadProgramFile's missing recordings whose notes were
// dropped), naming the keys it leaves silent.
std::vector<std::string> OVDroppedRecordingSentences(OVProgram* program, KTList* missingRecordings);
// A sound bank that could not be opened or is damaged, with the bank's
// problem ("cannot be opened: ...", "has a damaged Info.plist ...").
std::string OVSoundbankProblemSentence(const std::string& path, const std::string& problem);
