// OVFileWriting: the panel's saves and exports write their files through
// here, so that a file that cannot be written is told with its reason, as
// the command line tells it ("The file is in the folder /home/me/take, which
// is read-only."), and a file that was written is listed among the desktop's
// recently used files under the name it was written with.
//
//     std::string reason = OVWriteDataToFile(data, path);   // "" once written
//     if (!reason.empty()) OVAlertAboutUnwrittenFile("The program could not be saved as '%@'.", path, reason);
//
// Threads: main thread only.
#pragma once

#include <string>

class KTData;
class KTFilePath;

// Writes the data as the whole file (the old one stays until the new one is
// complete) and lists it as recently used; "" when written, otherwise the
// sentence that says why not.
std::string OVWriteDataToFile(KTData* data, KTFilePath* path);
// Why the file cannot be written: the refusal of the folder or file that is
// there (read-only, missing, a folder in its place...), else the error a
// write met (errno; 0 when none is known), as one sentence.
std::string OVDescribeUnwrittenFile(KTFilePath* path, int error);
// An alert titled with the localized sentence (its %@ the file's path) that
// says the reason.
void OVAlertAboutUnwrittenFile(const char* title, KTFilePath* path, const std::string& reason);
// Lists a file the program wrote among the desktop's recently used files.
void OVNoteWrittenFile(KTFilePath* path);
