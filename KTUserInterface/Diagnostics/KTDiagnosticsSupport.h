// What the bug report and the beta checklist share: the process's name, the
// machine profile as a string, their file types, and where their save panels
// start.
//
// Threads: main thread only.
#pragma once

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
// The file stored under the preference key when it names an existing file.
KTFilePath* KTDiagnosticsGetExistingFileForPreference(KTString* preferenceKey);
