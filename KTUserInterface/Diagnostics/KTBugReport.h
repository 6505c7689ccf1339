// KTBugReport: what a user sends the maker about a fault: the user's text, a
// reproducibility note, and four texts the program gathers itself (a machine
// profile, the last crash log, a description of the application and one of its
// preferences). KTBugReportDocument keeps one report in a ".ktbr" file, a
// bzip2-compressed XML key-value archive; a plain archive is read as well.
//
//     KTBugReport* report = KTNewObject<KTBugReport>();   // "not reproducible"
//     report->initSystemDescription();
//     report->initCrashLog();                            // after a crash only
//
// Reports travel between testers and the maker, so a file is decoded with an
// allow-list of the report's own class: an archive naming any other class is
// refused.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTUserInterface/Documents/KTDocument.h"

class KTData;
class KTDate;
class KTFilePath;
class KTFileType;
class KTList;
class KTString;

class KTBugReport : public KTObject {
    KT_DECLARE_CLASS(KTBugReport)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    // A report read from a file keeps what the file holds: nothing is gathered.
    void initExistingObject() override;
    // Every member but the owner, which is not retained.
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Members; the setters retain and do nothing for the stored value

    void setBugReport(KTString* text);
    void setCrashLog(KTString* text);
    void setWinCrashLog(KTData* data);
    void setSystemDescription(KTString* text);
    void setAppData(KTString* text);
    void setReproducable(KTString* text);
    void setPreferences(KTString* text);
    void setFileName(KTString* text);
    KTString* getSystemDescription() const { return _systemDescription; }
    KTString* getPreferences() const { return _preferences; }
    KTData* getWinCrashLog() const { return _winCrashLog; }
    KTString* getFileName() const { return _fileName; }
    // The checklist line that carries the report, not retained.
    void setOwner(KTObject* owner) { _owner = owner; }
    KTObject* getOwner() const { return _owner; }

    // The text every new report starts with; set by the application once.
    static void setDefaultBugReportText(KTString* text);
    static KTString* getDefaultBugReportText();

    //==============================================================================
    // Gathering

    // The machine profile, read without a shell (Platform/System).
    void initSystemDescription();
    // The newest entry of this process's crash log: from its line of
    // asterisks to the end; the whole text when it has none; empty when the
    // log cannot be read.
    void initCrashLog();
    // The application's self-description and that of its preferences.
    void initAppData();
    // The newest entry of a crash log's text, as initCrashLog keeps it.
    static KTString* getLastCrashLogEntry(KTString* log);

    KTString* _bugReport = nullptr;
    KTString* _crashLog = nullptr;
    KTData* _winCrashLog = nullptr;
    KTString* _systemDescription = nullptr;
    KTString* _appData = nullptr;
    KTString* _reproducable = nullptr;
    KTString* _preferences = nullptr;
    KTObject* _owner = nullptr;
    KTString* _fileName = nullptr;
};

class KTBugReportDocument : public KTDocument {
    KT_DECLARE_CLASS(KTBugReportDocument)
public:
    void initObject() override;

    void makeWindowControllers() override;
    // Stores "lastSavedBugReport" first, then writes the compressed archive;
    // false when nothing could be made or written.
    bool writeToFile(KTFilePath* path) override;
    // False, with a log line, for a file that holds no report; an archive
    // naming a class other than the report's raises "KTCodingException"
    // ("Class %s not registered." for an unknown one).
    bool loadContentsOfFile(KTFilePath* path) override;
    // A first save proposes "<process>_<yyyymmdd_HHMM>.ktbr".
    void saveAs() override;
    KTFileType* getDefaultFileType() override;
    bool hasChanges() override;
    bool registerAsRecentlySaved() override;

    // The report the document holds (the root display group's object).
    KTBugReport* getBugReport();
    void setBugReport(KTBugReport* report);

    static KTFileType* getFileType();
    // "%@_%@.%@" of the process name, the date as "%Y%m%d_%H%M" and "ktbr".
    static KTString* getProposedFileName(KTString* processName, KTDate* date);
    // The root object of an exchanged archive (compressed or plain), decoded
    // with only the given classes and accepted by isWellFormed; nil when the
    // data holds no such object (what was decoded is then taken apart).
    static KTObject* getRootObjectForExchangedData(KTData* data, KTList* allowedClassnames, bool (*isWellFormed)(KTObject* root));
    // Every member holds what its type says (a file may put any value under a key).
    static bool isWellFormedBugReport(KTBugReport* report);
    // The report of a ".ktbr" file's data; nil when it holds none.
    static KTBugReport* createBugReportWithData(KTData* data);
};

KTObject* _KTNew_KTBugReport();
KTObject* _KTNew_KTBugReportDocument();
