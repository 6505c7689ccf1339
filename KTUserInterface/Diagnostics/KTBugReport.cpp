/*
 * Gathers the texts of a bug report from the machine, the crash log and the application, and keeps
 * a report in a compressed archive file. Writing goes from archive to bzip2 to disk, and the
 * document takes the new path only after the last step succeeds. Reading runs the other way
 * through getRootObjectForExchangedData(), which checklists use too, each caller bringing its own
 * class list and check. A report from a file reaches the display group only once its members are
 * known to be of the right kinds.
 */
#include "KTUserInterface/Diagnostics/KTBugReport.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"
#include "Platform/System/PlatformCrashLog.h"
#include "Platform/System/PlatformMachineProfile.h"

#include <string>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBugReport, KTObject, KTBugReport::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTBugReportDocument, KTDocument)

KT_IMPLEMENT_METHOD_TABLE(KTBugReport, KTObject,
    KT_GETTER(KTBugReport, "getSystemDescription", "KTString *", getSystemDescription))

static KTString* gDefaultBugReportText = nullptr;

// The order of the keys in every archived report.
void KTBugReport::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _bugReport);
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _crashLog);
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _preferences);
    // The one attribute that is data rather than text, so it is registered with its class name;
    // isWellFormedBugReport() tests it apart from the texts for the same reason.
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTBugReport, _winCrashLog, "KTData");
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _systemDescription);
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _appData);
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _reproducable);
    KT_ATTRIBUTE_MEMBER(d, KTBugReport, _fileName);
    // The owner is neither owned nor retained: an owner that holds its report would otherwise form
    // a ring with it that reference counting cannot free.
    KTRelationship* owner = KT_RELATIONSHIP_MEMBER(d, KTBugReport, _owner, "KTObject", false);
    owner->setSourceOwnsDestination(false);
    owner->setSourceRetainsDestination(false);
}

void KTBugReport::initObject()
{
    KTObject::initObject();
    // A new report starts with the application's texts, but the machine profile and the crash log
    // are left to separate calls.
    initAppData();
    setReproducable(KTSTR("not reproducible"));
    if (gDefaultBugReportText)
        setBugReport(gDefaultBugReportText);
}

// Skips this class's own initObject(), so a report set up this way gets no application texts, no
// "not reproducible" and no default text.
void KTBugReport::initExistingObject() { KTObject::initObject(); }

// Each member is cleared as it is released, so the call may be repeated;
// getRootObjectForExchangedData() relies on that when it empties refused objects directly.
void KTBugReport::releaseObjects()
{
    KTReleaseAndClear(_bugReport);
    KTReleaseAndClear(_crashLog);
    KTReleaseAndClear(_winCrashLog);
    KTReleaseAndClear(_systemDescription);
    KTReleaseAndClear(_appData);
    KTReleaseAndClear(_reproducable);
    KTReleaseAndClear(_preferences);
    KTReleaseAndClear(_fileName);
    // Only cleared, since no reference was taken.
    _owner = nullptr;
    KTObject::releaseObjects();
}

void KTBugReport::setBugReport(KTString* text) { KTAssign(_bugReport, text); }
void KTBugReport::setCrashLog(KTString* text) { KTAssign(_crashLog, text); }
void KTBugReport::setWinCrashLog(KTData* data) { KTAssign(_winCrashLog, data); }
void KTBugReport::setSystemDescription(KTString* text) { KTAssign(_systemDescription, text); }
void KTBugReport::setAppData(KTString* text) { KTAssign(_appData, text); }
void KTBugReport::setReproducable(KTString* text) { KTAssign(_reproducable, text); }
void KTBugReport::setPreferences(KTString* text) { KTAssign(_preferences, text); }
void KTBugReport::setFileName(KTString* text) { KTAssign(_fileName, text); }

// Affects reports created afterwards; existing ones keep their text. Null turns the default off,
// as initObject() then sets none.
void KTBugReport::setDefaultBugReportText(KTString* text) { KTAssign(gDefaultBugReportText, text); }
KTString* KTBugReport::getDefaultBugReportText() { return gDefaultBugReportText; }

//==============================================================================
// Gathering

void KTBugReport::initSystemDescription()
{
    setSystemDescription(KTDiagnosticsGetMachineProfile());
}

// Returns the log from its last row of ten asterisks on, that row included. For
// "a**********b**********c" the first row is at 1, the search from 2 finds the next at 12, and the
// search from 13 finds none, so the result is "**********c". A log without such a row counts as a
// single entry and comes back whole.
KTString* KTBugReport::getLastCrashLogEntry(KTString* log)
{
    if (!log)
        return KTString::getEmptyString();
    KTRange last = log->getRangeOfSubstring(KTSTR("**********"));
    if (last.location < 0)
        return log;
    for (;;) {
        // Moving on by one character makes every hit lie further right, so the loop ends. Matches
        // may overlap: in twelve asterisks starting at 0 the last hit is at 2, so the result still
        // begins with exactly ten. The match found is ten long, so the remaining range cannot
        // become negative.
        const int from = last.location + 1;
        KTRange next = log->getRangeOfSubstringInRange(KTSTR("**********"), KTMakeRange(from, log->getLength() - from));
        if (next.location < 0)
            break;
        last = next;
    }
    return log->getSubstringFromIndex(last.location);
}

// No path, no readable file or no decodable text all lead to an empty text, which replaces the
// crash log of an earlier call instead of leaving it in place.
void KTBugReport::initCrashLog()
{
    const std::string path = Platform::getCrashLogPath(KTSystemTextForString(KTDiagnosticsGetProcessName()));
    KTData* data = path.empty() ? nullptr : KTData::createWithContentsOfFile(path.c_str());
    KTString* text = data ? KTString::createWithDataAndEncoding(data, KTString::getSystemCStringEncoding()) : nullptr;
    setCrashLog(getLastCrashLogEntry(text ? text : KTString::getEmptyString()));
}

void KTBugReport::initAppData()
{
    // Without an application both texts stay as they were.
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    setAppData(application->getBugReportApplicationDescription());
    setPreferences(application->getBugReportPreferencesDescription());
}

//==============================================================================
// The document

void KTBugReportDocument::initObject()
{
    KTDocument::initObject();
    KTEditingContext* context = KTNewObject<KTEditingContext>();
    setEditingContext(context);
    context->addNameOfEditableClass(KTSTR("KTBugReport"));
    context->release();
}

void KTBugReportDocument::makeWindowControllers()
{
    // Keeps a second call from opening another window for the same report.
    if (getWindowControllers() && getWindowControllers()->getCount() > 0)
        return;
    KTBugReportWindowController* controller = KTNewObject<KTBugReportWindowController>();
    addWindowController(controller);
    // Gives back the reference from KTNewObject; the document's list of controllers has to hold
    // its own.
    controller->release();
}

KTBugReport* KTBugReportDocument::getBugReport()
{
    KTDisplayGroup* group = getRootDisplayGroup();
    return group ? KTCast<KTBugReport>(group->getObject()) : nullptr;
}

void KTBugReportDocument::setBugReport(KTBugReport* report)
{
    // Called so that the root display group exists, because the next statement uses it without a
    // check.
    if (!getRootDisplayGroup())
        setEditingContext(nullptr);
    getRootDisplayGroup()->setObject(report);
}

KTFileType* KTBugReportDocument::getFileType()
{
    static KTFileType* type = KTDiagnosticsCreateFileType("BugReport File Format", "org.zephra.bugreport", "ktbr", "KTBR");
    return type;
}

KTFileType* KTBugReportDocument::getDefaultFileType() { return getFileType(); }

bool KTBugReportDocument::hasChanges()
{
    // Unlike a checklist, a report without a path does not count as changed for that reason alone;
    // the base class decides once no edits are pending.
    if (hasNotPropagatedChanges())
        return true;
    return KTDocument::hasChanges();
}

bool KTBugReportDocument::registerAsRecentlySaved() { return false; }

// The stamp is year, month and day, an underscore, then hour and minute, so two proposals for one
// process within the same minute are equal. The date must not be null.
KTString* KTBugReportDocument::getProposedFileName(KTString* processName, KTDate* date)
{
    KTString* stamp = date->getObjectDescriptionWithCalendarFormat(KTSTR("%Y%m%d_%H%M"), nullptr);
    return KTString::createWithFormat("%@_%@.%@", processName, stamp, getFileType()->getExtension());
}

bool KTBugReportDocument::writeToFile(KTFilePath* path)
{
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(path->getPosixPath(), KTSTR("lastSavedBugReport"));
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    KTData* archive = archiver->getDataForRootObject(getBugReport());
    KTData* data = archive ? KTBzip2Compressor::getSharedCompressor()->getCompressedData(archive) : nullptr;
    // Held across the archiver's release, so the bytes outlive it whatever they are tied to; the
    // release after writing balances this.
    if (data)
        data->retain();
    archiver->release();
    if (!data)
        return false;
    // The outcome is kept in a variable so that the data is released on both paths before the
    // function returns.
    const bool written = data->writeToFile(path);
    data->release();
    // A report that did not reach the disk is not saved: the user must hear
    // of it and keep the window.
    if (!written)
        return false;
    setFilePath(path);
    clearUndoStack();
    return true;
}

// The order matters: the size limit applies before decoding, the class list during it, and the
// caller's check and the search for rings after it. The result is the root or null, and callers
// still cast it. The isWellFormed function must be given, since a root without a check is refused.
KTObject* KTBugReportDocument::getRootObjectForExchangedData(KTData* data, KTList* allowedClassnames, bool (*isWellFormed)(KTObject* root))
{
    if (!data)
        return nullptr;
    // Reports are stored compressed and checklists are not, and both are read here, so this call
    // has to let uncompressed bytes through as well. The maximum keeps a small file from growing
    // without bound in memory.
    KTData* plain = KTBzip2Compressor::getSharedCompressor()->getDecompressedDataWithMaximumLength(data,
        KTKeyValueUnarchiver::kMaximumDecompressedLength);
    if (!plain)
        return nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    unarchiver->setAllowedClassnames(allowedClassnames);
    KTObject* root = unarchiver->getRootObjectForData(plain);
    // An exchanged file is data: nothing in it owns itself, whether the root
    // reaches it or not.
    if (!root || (isWellFormed && isWellFormed(root) && !KTArchiveContainsCycle(unarchiver->getDecodedObjects(), true)))
        return root;
    // Members of the wrong kind, or rings a well-formed file never holds:
    // everything decoded lets go of its members, so that nothing is kept alive.
    KTList* decoded = unarchiver->getDecodedObjects();
    // Two objects that hold each other never drop to zero references by themselves. Emptying every
    // decoded object, not just those the root reaches, breaks such rings wherever they are.
    for (int i = 0; decoded && i < decoded->getCount(); i++)
        decoded->getObjectAtIndex(i)->releaseObjects();
    return nullptr;
}

// Also used for the reports inside a checklist's lines. The owner is not examined here;
// createBugReportWithData() clears it.
bool KTBugReportDocument::isWellFormedBugReport(KTBugReport* report)
{
    if (!report)
        return false;
    return KTDiagnosticsHoldOnly<KTString>({report->_bugReport, report->_crashLog, report->_systemDescription, report->_appData,
               report->_reproducable, report->_preferences, report->_fileName})
        && KTDiagnosticsHoldOnly<KTData>({report->_winCrashLog});
}

KTBugReport* KTBugReportDocument::createBugReportWithData(KTData* data)
{
    KTList* allowed = KTList::createWithObjects(KTSTR("KTBugReport"), nullptr);
    // A report read on its own has no checklist line to belong to.
    KTObject* root = getRootObjectForExchangedData(data, allowed, [](KTObject* object) {
        // The check sees a plain KTObject, so it has to cast before it looks at the members. The
        // lambda captures nothing, which is what lets it be passed as a function pointer.
        auto* report = KTCast<KTBugReport>(object);
        return report && isWellFormedBugReport(report);
    });
    auto* report = KTCast<KTBugReport>(root);
    if (report)
        report->setOwner(nullptr);
    return report;
}

bool KTBugReportDocument::loadContentsOfFile(KTFilePath* path)
{
    // A refused file leaves the document's report and path untouched, because both are replaced
    // further down.
    KTBugReport* report = createBugReportWithData(KTData::createWithContentsOfFile(path));
    if (!report) {
        // The path may be null or have no POSIX form; the log line then shows an empty name.
        KTString* posix = path ? path->getPosixPath() : nullptr;
        KTLog("KTBugReportDocument: %s holds no bug report.", posix ? posix->getCString() : "");
        return false;
    }
    // Shown first, then made known to the editing context, which setBugReport() may just have had
    // created.
    setBugReport(report);
    if (KTEditingContext* context = getEditingContext())
        context->addObject(report);
    setFilePath(path);
    return true;
}

void KTBugReportDocument::saveAs()
{
    // The current time goes into the proposal only for a report without a path; otherwise no name
    // is proposed.
    KTString* name = getFilePath() ? nullptr : getProposedFileName(KTDiagnosticsGetProcessName(), KTDate::createWithTimeIntervalSinceNow(0));
    KTDiagnosticsSaveDocumentAs(this, name, KTSTR("lastSavedBugReport"));
}
