// The beta checklist: a test plan that a tester works through. A tree of
// chapters whose leaves are lines; each line gets a state (ok, cosmetic,
// malfunction, crash), the tester's notes and, where needed, a bug report of
// its own. A checklist is made from a chapter template (the application's
// ".bctemplate" resource), and the results of another checklist of the same
// plan can be merged into it position by position.
//
//     KTBetaChecklist* plan = KTNewObject<KTBetaChecklist>();
//     plan->initFromChapterTemplate(templateChapter);
//     line->setState(KTBetaChecklistState::getStateForTitle(KTSTR("crash")));
//
// Owners (a chapter's or line's parent, the checklist of the root chapter) are
// back pointers, never retained; careOwner sets them again after a tree was
// built or read.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTBetaChecklist;
class KTBugReport;
class KTDictionary;
class KTFilePath;
class KTList;
class KTString;

class KTBetaChecklistState : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistState)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    virtual void setNeedsBugReport(bool flag);
    bool needsBugReport() const { return _needsBugReport; }

    // Autoreleased.
    static KTBetaChecklistState* createWithTitle(KTString* title, bool needsBugReport);
    // The shared states by title: "ok", "cosmetic", "malfunction", "crash" and
    // "not set" (whose state has the empty title), in this order.
    static KTDictionary* getAllStates();
    static KTList* getAllTitles();
    // Nil for a title that is no state's.
    static KTBetaChecklistState* getStateForTitle(KTString* title);

    KTString* _title = nullptr;
    bool _needsBugReport = false;
};

// Offers the state table to interface definitions as a computed "states".
class KTBetaChecklistObjectPool : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistObjectPool)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    bool _isDirectMemberVariableAccessAllowed(KTString* key) override;
    virtual KTList* getStates();
};

class KTBetaChecklistLineTemplate : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistLineTemplate)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();

    KTString* _title = nullptr;
};

class KTBetaChecklistChapterTemplate : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistChapterTemplate)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    virtual void setSubitems(KTList* items);
    virtual KTList* getSubitems();
    // Announce the change of "subitems" first; nil and repeats are ignored.
    virtual void addSubitem(KTObject* item);
    virtual void addSubitemsFromList(KTList* items);
    virtual void removeSubitem(KTObject* item);
    virtual void removeSubitemsFromList(KTList* items);

    // Autoreleased: one line template per text.
    static KTBetaChecklistChapterTemplate* createWithTitleAndList(KTString* title, KTList* texts);
    // Per key, in key order: a dictionary gives a sub-chapter built the same
    // way, a list a chapter of its texts; other values are skipped.
    static KTBetaChecklistChapterTemplate* createWithTitleAndDictionary(KTString* title, KTDictionary* dictionary);
    void exportASCIIToFile(KTFilePath* path);
    void importASCIIFromFile(KTFilePath* path);

    KTString* _title = nullptr;
    KTList* _subitems = nullptr;
    KTString* _defaultFileName = nullptr;
    KTString* _prefIdentMac = nullptr;
    KTString* _prefIdentWin = nullptr;
};

class KTBetaChecklistChapter : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistChapter)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    virtual void setOwner(KTObject* owner);
    virtual KTObject* getOwner();
    // Replaces the list's contents; owners are left as they are.
    virtual void setSubitems(KTList* items);
    virtual KTList* getSubitems();
    // Appends and becomes the owner of a chapter or line; nil and repeats are ignored.
    virtual void addSubitem(KTObject* item);
    virtual void addSubitemsFromList(KTList* items);
    virtual void removeSubitem(KTObject* item);
    virtual void removeSubitemsFromList(KTList* items);

    // In the subitems of this chapter or of any chapter below.
    bool containsSubItem(KTObject* item);
    KTString* getFileName();
    KTString* getReportTitle();
    KTBetaChecklist* getCheckList();
    void careOwner();
    // Takes the other's title when this has none, then merges by position.
    void importResultsFromChapter(KTBetaChecklistChapter* other);

    // Autoreleased: a chapter with the template's title and, in order, a
    // sub-chapter per chapter template and a line per line template.
    static KTBetaChecklistChapter* createWithTemplate(KTBetaChecklistChapterTemplate* chapterTemplate);

    KTString* _title = nullptr;
    KTList* _subitems = nullptr;
    KTObject* _owner = nullptr;
};

class KTBetaChecklistLine : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklistLine)
    KT_DECLARE_METHOD_TABLE()
public:
    // A new line carries a new bug report with an empty text.
    void initObject() override;
    // A line read from a file takes its report from the file.
    void initExistingObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    virtual void setOwner(KTObject* owner);
    virtual KTObject* getOwner();
    virtual void setState(KTBetaChecklistState* state);
    virtual KTBetaChecklistState* getState();
    virtual void setDescription(KTString* text);
    virtual KTString* getDescription();
    // The report's owner becomes this line; the old report's owner is cleared.
    virtual void setBugReport(KTBugReport* report);
    virtual KTBugReport* getBugReport();

    KTString* getTodo() const { return _todo; }
    // Merged results of other checklists.
    KTList* getSubitems() const { return _subitems; }
    // Takes the other's title when this has none; the other joins the merged results.
    void importResultsFromLine(KTBetaChecklistLine* other);
    bool hasResultWithState();
    KTString* getFileName();
    // Its title when it holds merged results; else the checklist's file name
    // and the state's title, joined by " / ", of those that exist.
    KTString* getReportTitle();
    KTBetaChecklist* getCheckList();
    void careOwner();

    // Autoreleased.
    static KTBetaChecklistLine* createWithTitle(KTString* title);

    KTString* _title = nullptr;
    KTBetaChecklistState* _state = nullptr;
    KTString* _description = nullptr;
    KTBugReport* _bugReport = nullptr;
    KTString* _todo = nullptr;
    KTList* _subitems = nullptr;
    KTObject* _owner = nullptr;
};

class KTBetaChecklist : public KTObject {
    KT_DECLARE_CLASS(KTBetaChecklist)
public:
    // Gathers the machine profile and the descriptions.
    void initObject() override;
    // A checklist read from a file gathers nothing until it is saved.
    void initExistingObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    void setRootChapter(KTBetaChecklistChapter* chapter);
    KTBetaChecklistChapter* getRootChapter() const { return _rootChapter; }
    void setSystemDescription(KTString* text);
    void setAppData(KTString* text);
    void setPreferences(KTString* text);
    void setFileName(KTString* text);
    KTString* getFileName() const { return _fileName; }
    KTString* getPreferences() const { return _preferences; }
    KTString* getDefaultFileName() const { return _defaultFileName; }
    KTString* getPrefIdentMac() const { return _prefIdentMac; }
    KTString* getPrefIdentWin() const { return _prefIdentWin; }

    void initSystemDescription();
    void initAppData();
    // The description of the tested product's preferences file, named by a
    // trusted preferences file name (below) in the folder of the
    // application's preferences; nil without one, when the file is missing
    // or cannot be read (logged).
    KTString* getBugReportPreferencesDescription();
    void initFromChapterTemplate(KTBetaChecklistChapterTemplate* chapterTemplate);

    // The tested product's preferences file name this checklist may read:
    // only a template's, and only a single file name. A received checklist's
    // own "prefIdentMac" is never trusted, or every save would read and embed
    // whatever file it names.
    void setTrustedPrefIdentMac(KTString* name);
    KTString* getTrustedPrefIdentMac() const { return _trustedPrefIdentMac; }
    static bool isSingleFileName(KTString* name);

    KTBetaChecklistChapter* _rootChapter = nullptr;
    KTString* _systemDescription = nullptr;
    KTString* _appData = nullptr;
    KTString* _preferences = nullptr;
    KTString* _fileName = nullptr;
    KTString* _defaultFileName = nullptr;
    KTString* _prefIdentMac = nullptr;
    KTString* _prefIdentWin = nullptr;

private:
    KTString* _trustedPrefIdentMac = nullptr;
};

KTObject* _KTNew_KTBetaChecklistState();
KTObject* _KTNew_KTBetaChecklistObjectPool();
KTObject* _KTNew_KTBetaChecklistLineTemplate();
KTObject* _KTNew_KTBetaChecklistChapterTemplate();
KTObject* _KTNew_KTBetaChecklistChapter();
KTObject* _KTNew_KTBetaChecklistLine();
KTObject* _KTNew_KTBetaChecklist();
