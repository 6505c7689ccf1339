// What the bug report and the beta checklist share: the process's name, the
// machine profile as a string, their file types, and where their save panels
// start.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTObject.h"

#include <initializer_list>

class KTDocument;
class KTFilePath;
class KTFileType;
class KTString;

// The running process's name: the first argument's file name, else the
// executable's; "Application" when neither is known.
KTString* KTDiagnosticsGetProcessName();
// The machine profile of Platform/System, read without a shell.
KTString* KTDiagnosticsGetMachineProfile();
// A registered file type, made once by the caller and kept for the run.
KTFileType* KTDiagnosticsCreateFileType(const char* title, const char* identifier, const char* extension, const char* hfsType);
// name in the folder of the file last saved under the preference key when
// that folder exists, else in the home folder.
KTFilePath* KTDiagnosticsGetSuggestedPath(KTString* preferenceKey, KTString* name);
// Save as: the panel starts at the document's path, or for a first save at
// proposedName in the folder of the file last saved under the preference
// key; a cancelled panel or a failed save leaves the document's path as it was.
void KTDiagnosticsSaveDocumentAs(KTDocument* document, KTString* proposedName, KTString* preferenceKey);

// True when every value is nil or a T: a received file may put any value
// under a key, and the member's type says only what it should hold.
template <class T>
bool KTDiagnosticsHoldOnly(std::initializer_list<KTObject*> values)
{
    for (KTObject* value : values)
        if (value && !KTCast<T>(value))
            return false;
    return true;
}
