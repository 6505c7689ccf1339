// KTBetaChecklistDocument: keeps one beta checklist in a ".ktbc" file, an XML
// key-value archive (a bzip2-compressed one is read as well). Checklists
// travel between testers, so a file is decoded with an allow-list of the
// checklist's own classes; every save gathers the machine profile and the
// descriptions again, so a saved checklist always tells where it was worked.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Documents/KTDocument.h"

class KTBetaChecklist;
class KTBetaChecklistChapterTemplate;
class KTData;
class KTFilePath;
class KTFileType;
class KTString;

class KTBetaChecklistDocument : public KTDocument {
    KT_DECLARE_CLASS(KTBetaChecklistDocument)
public:
    void initObject() override;

    void makeWindowControllers() override;
    // False when the archive could not be made or written.
    bool writeToFile(KTFilePath* path) override;
    // False, with a log line, for a file that holds no checklist; an archive
    // naming another class raises "KTCodingException".
    bool loadContentsOfFile(KTFilePath* path) override;
    // A checklist never saved counts as changed.
    bool hasChanges() override;
    // A first save proposes "<default file name>.ktbc", else
    // "<process>_<version without blanks>.ktbc".
    void saveAs() override;
    bool registerAsRecentlySaved() override;
    KTFileType* getDefaultFileType() override;

    KTBetaChecklist* getCheckList();
    void setCheckList(KTBetaChecklist* checklist);

    static KTFileType* getFileType();
    static KTFileType* getTemplateFileType();
    static KTString* getProposedFileName(KTBetaChecklist* checklist, KTString* processName, KTString* version);
    // The checklist of a ".ktbc" file's data; nil when it holds none.
    static KTBetaChecklist* createCheckListWithData(KTData* data);
    // The application's template (its root chapter template), or nil.
    static KTBetaChecklistChapterTemplate* readChapterTemplateFromFile(KTFilePath* path);
};

KTObject* _KTNew_KTBetaChecklistDocument();
