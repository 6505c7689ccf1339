// Beta-checklist files (".ktbc") as testers exchange them: any bytes. The read
// answers nil or a plan that is a tree, whose lines then answer their titles
// and checklists, merge into a fresh plan and are written back.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"

namespace {

void exerciseChapter(KTBetaChecklistChapter* chapter)
{
    KTList* items = chapter->getSubitems();
    for (int i = 0; items && i < items->getCount(); i++) {
        KTObject* item = items->getObjectAtIndex(i);
        if (auto* sub = KTCast<KTBetaChecklistChapter>(item)) {
            exerciseChapter(sub);
        } else if (auto* line = KTCast<KTBetaChecklistLine>(item)) {
            line->getReportTitle();
            line->getCheckList();
            line->hasResultWithState();
        }
    }
    chapter->getReportTitle();
    chapter->containsSubItem(chapter);
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_beta_checklist_file)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTBetaChecklist::getClassDescriptionOfClass();
    KTBetaChecklist* checklist = nullptr;
    KTCatchException([&] { checklist = KTBetaChecklistDocument::createCheckListWithData(KTData::createWithBytes(data, int64_t(size))); });
    if (!checklist)
        return 0;
    KTCatchException([&] {
        if (KTBetaChecklistChapter* root = checklist->getRootChapter()) {
            exerciseChapter(root);
            KTBetaChecklistChapter* fresh = KTBetaChecklistChapter::createWithTemplate(nullptr);
            fresh->importResultsFromChapter(root);
        }
        KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
        archiver->autorelease();
        archiver->getDataForRootObject(checklist);
    });
    return 0;
}
