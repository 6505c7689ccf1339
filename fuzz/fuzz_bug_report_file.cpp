// Bug-report files (".ktbr") as testers send them: compressed or plain, any
// bytes. The read answers nil or a report whose texts are texts, which then
// describes itself and is written back.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"

ZEPHRA_FUZZ_TARGET(fuzz_bug_report_file)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTBugReport::getClassDescriptionOfClass();
    KTBugReport* report = nullptr;
    KTCatchException([&] { report = KTBugReportDocument::createBugReportWithData(KTData::createWithBytes(data, int64_t(size))); });
    if (!report)
        return 0;
    KTCatchException([&] {
        report->getObjectDescription();
        for (KTString* text : {report->getSystemDescription(), report->getPreferences(), report->getFileName()})
            if (text)
                text->getCString();
        KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
        archiver->autorelease();
        archiver->getDataForRootObject(report);
    });
    return 0;
}
