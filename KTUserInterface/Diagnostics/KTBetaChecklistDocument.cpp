/*
 * Keeps one beta checklist as the root object of the document's display group and carries it
 * between that group and an archive on disk. Loading passes the file's bytes through the decoder
 * shared with bug reports, then walks the decoded plan to prove it is a tree, and sets the root
 * chapter's owner and shows the checklist only after that. Saving gathers the system and
 * application texts anew, archives the checklist and takes over the path once the bytes are
 * written. The window controller is looked up by class name at run time, so nothing here depends
 * on its header.
 */
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"

#include <initializer_list>
#include <unordered_set>

KT_IMPLEMENT_CLASS(KTBetaChecklistDocument, KTDocument)

void KTBetaChecklistDocument::initObject()
{
    // The context comes with one reference from KTNewObject, which the release at the end gives
    // back; from then on the document's own hold on it must keep it alive.
    KTDocument::initObject();
    KTEditingContext* context = KTNewObject<KTEditingContext>();
    setEditingContext(context);
    context->addNameOfEditableClass(KTSTR("KTBetaChecklist"));
    context->addNameOfEditableClass(KTSTR("KTBetaChecklistChapter"));
    context->addNameOfEditableClass(KTSTR("KTBetaChecklistLine"));
    context->release();
}

// The checklist window shows the plan in an outline view; its controller is
// made by name, as interface definitions make theirs.
void KTBetaChecklistDocument::makeWindowControllers()
{
    // A second call must not open a second window on the same checklist.
    if (getWindowControllers() && getWindowControllers()->getCount() > 0)
        return;
    // If the class is not registered or cannot be created, the document simply stays without a
    // window; no error is raised.
    KTClassDescription* d = KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTBetaChecklistController"));
    KTObject* object = d && d->canCreateNewObjects() ? d->newObject() : nullptr;
    if (!object)
        return;
    object->initNewObject();
    if (auto* controller = KTCast<KTViewController>(object))
        addWindowController(controller);
    object->release();
}

// Null when there is no root display group yet, or when its object is not a checklist.
KTBetaChecklist* KTBetaChecklistDocument::getCheckList()
{
    KTDisplayGroup* group = getRootDisplayGroup();
    return group ? KTCast<KTBetaChecklist>(group->getObject()) : nullptr;
}

void KTBetaChecklistDocument::setCheckList(KTBetaChecklist* checklist)
{
    // Setting a null context is done for its side effect: the next statement uses the root display
    // group unchecked, so it has to exist by then.
    if (!getRootDisplayGroup())
        setEditingContext(nullptr);
    getRootDisplayGroup()->setObject(checklist);
}

KTFileType* KTBetaChecklistDocument::getFileType()
{
    // Built on the first call and shared by every document from then on.
    static KTFileType* type = KTDiagnosticsCreateFileType("Beta Checklist File Format", "org.zephra.betachecklist", "ktbc", "KTBC");
    return type;
}

KTFileType* KTBetaChecklistDocument::getTemplateFileType()
{
    static KTFileType* type =
        KTDiagnosticsCreateFileType("Beta Checklist File Template Format", "org.zephra.betachecklist.template", "bctemplate", "KTBT");
    return type;
}

KTFileType* KTBetaChecklistDocument::getDefaultFileType() { return getFileType(); }

bool KTBetaChecklistDocument::registerAsRecentlySaved() { return false; }

bool KTBetaChecklistDocument::hasChanges()
{
    // The tests go from cheap to specific: edits still pending or a missing path settle it, and
    // the undo manager is asked last. With a path, no pending edits and no undo manager, the
    // document counts as unchanged.
    if (hasNotPropagatedChanges() || !getFilePath())
        return true;
    KTUndoManager* manager = getUndoManager();
    return manager && manager->hasChanges();
}

bool KTBetaChecklistDocument::writeToFile(KTFilePath* path)
{
    KTBetaChecklist* checklist = getCheckList();
    if (!checklist)
        return false;
    // Both must run before the archive is made, or the file would carry the texts of an earlier
    // machine or session.
    checklist->initSystemDescription();
    checklist->initAppData();
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(path->getPosixPath(), KTSTR("lastSavedBetaCheckList"));
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(checklist);
    // A plan that did not reach the disk is not saved: the tester must hear of it.
    if (!data || !data->writeToFile(path))
        return false;
    // Reached after a successful write. A failed one returns earlier and keeps the old path and
    // the undo stack, so hasChanges() goes on reporting the unsaved edits.
    setFilePath(path);
    clearUndoStack();
    return true;
}

namespace {

// A member's declared type does not prove what an archive put there, so the objects are tested at
// run time.
bool areTexts(std::initializer_list<KTObject*> values) { return KTDiagnosticsHoldOnly<KTString>(values); }

// A plan is a tree: every chapter and line once, members of their kinds. The
// walk also bounds the depth, so that the owner walks and merges that follow
// cannot recurse without end.
class TreeCheck {
public:
    // The chapter is marked as seen before its subitems are entered, so a subitem that leads back
    // to an ancestor is refused instead of followed. The root chapter has depth 0, its subitems
    // depth 1. A missing list means no subitems, while an item that is neither chapter nor line
    // fails the whole plan.
    bool chapter(KTBetaChecklistChapter* chapter, int depth)
    {
        if (!visit(chapter, depth) || !areTexts({chapter->_title}) || !KTDiagnosticsHoldOnly<KTList>({chapter->_subitems}))
            return false;
        for (int i = 0; chapter->_subitems && i < chapter->_subitems->getCount(); i++) {
            KTObject* item = chapter->_subitems->getObjectAtIndex(i);
            if (auto* sub = KTCast<KTBetaChecklistChapter>(item)) {
                if (!this->chapter(sub, depth + 1))
                    return false;
            } else if (auto* line = KTCast<KTBetaChecklistLine>(item)) {
                if (!this->line(line, depth + 1))
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    bool line(KTBetaChecklistLine* line, int depth)
    {
        if (!visit(line, depth) || !areTexts({line->_title, line->_description, line->_todo}) || !KTDiagnosticsHoldOnly<KTList>({line->_subitems}))
            return false;
        // The state does not go through visit(), so several lines may share one state object.
        if (auto* state = KTCast<KTBetaChecklistState>(line->_state); line->_state && (!state || !areTexts({state->_title})))
            return false;
        // The report does go through visit(), at its line's own depth, so two lines cannot share
        // one report.
        if (line->_bugReport
            && (!KTCast<KTBugReport>(line->_bugReport) || !visit(line->_bugReport, depth)
                || !KTBugReportDocument::isWellFormedBugReport(line->_bugReport)))
            return false;
        // Lines nested in a line must be lines too; a chapter is refused here.
        for (int i = 0; line->_subitems && i < line->_subitems->getCount(); i++) {
            auto* merged = KTCast<KTBetaChecklistLine>(line->_subitems->getObjectAtIndex(i));
            if (!merged || !this->line(merged, depth + 1))
                return false;
        }
        return true;
    }

private:
    // Counted from 0 at the root chapter: an object at depth 64 passes, one at 65 is refused,
    // which makes 65 levels.
    static constexpr int kMaximumDepth = 64;

    bool visit(KTObject* object, int depth)
    {
        // insert() reports false in its second member when the pointer is already in the set, so a
        // repeated object fails just as one that lies too deep.
        return depth <= kMaximumDepth && _seen.insert(object).second;
    }

    // Compares objects by address and holds no references; the decoded objects must outlive the
    // walk.
    std::unordered_set<KTObject*> _seen;
};

bool isWellFormedCheckList(KTObject* root)
{
    auto* checklist = KTCast<KTBetaChecklist>(root);
    if (!checklist
        || !areTexts({checklist->_systemDescription, checklist->_appData, checklist->_preferences, checklist->_fileName,
            checklist->_defaultFileName, checklist->_prefIdentMac, checklist->_prefIdentWin}))
        return false;
    // A checklist without a root chapter is accepted as an empty plan.
    if (!checklist->_rootChapter)
        return true;
    auto* chapter = KTCast<KTBetaChecklistChapter>(checklist->_rootChapter);
    // A fresh TreeCheck starts with an empty set; reusing one would refuse the same plan the
    // second time.
    return chapter && TreeCheck().chapter(chapter, 0);
}

} // namespace

KTBetaChecklist* KTBetaChecklistDocument::createCheckListWithData(KTData* data)
{
    // KTBugReport is in the list because a line can carry a report. The final nullptr ends the
    // argument list.
    KTList* allowed = KTList::createWithObjects(KTSTR("KTBetaChecklist"), KTSTR("KTBetaChecklistChapter"), KTSTR("KTBetaChecklistLine"),
        KTSTR("KTBetaChecklistState"), KTSTR("KTBugReport"), KTSTR("KTList"), nullptr);
    auto* checklist = KTCast<KTBetaChecklist>(KTBugReportDocument::getRootObjectForExchangedData(data, allowed, isWellFormedCheckList));
    if (!checklist)
        return nullptr;
    if (KTBetaChecklistChapter* root = checklist->getRootChapter()) {
        // Owners are set after the tree check, because the walks over them count on a bounded plan
        // without repeats.
        root->setOwner(checklist);
        root->careOwner();
    }
    return checklist;
}

// A null path, a path that is no file and a root of another class all give null, which
// loadContentsOfFile() takes as having no template.
KTBetaChecklistChapterTemplate* KTBetaChecklistDocument::readChapterTemplateFromFile(KTFilePath* path)
{
    if (!path || !path->isFile())
        return nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTBetaChecklistChapterTemplate"),
        KTSTR("KTBetaChecklistLineTemplate"), KTSTR("KTList"), nullptr));
    return KTCast<KTBetaChecklistChapterTemplate>(unarchiver->getRootObjectWithContentsOfFile(path));
}

bool KTBetaChecklistDocument::loadContentsOfFile(KTFilePath* path)
{
    KTBetaChecklist* checklist = createCheckListWithData(KTData::createWithContentsOfFile(path));
    if (!checklist) {
        KTString* posix = path ? path->getPosixPath() : nullptr;
        KTLog("KTBetaChecklistDocument: %s holds no beta checklist.", posix ? posix->getCString() : "");
        return false;
    }
    // Only the application's own template may name the tested product's
    // preferences file; the file's own name for it is kept but not followed.
    KTBetaChecklistChapterTemplate* own = readChapterTemplateFromFile(KTBugReportWindowController::getBetaCheckListTemplateFile());
    KTString* trusted = own ? own->_prefIdentMac : nullptr;
    // What is passed on is the template's own string, and only when the file names the same one.
    // Without a template, or with a different name, nothing is set.
    if (trusted && checklist->getPrefIdentMac() && trusted->isEqualTo(checklist->getPrefIdentMac()))
        checklist->setTrustedPrefIdentMac(trusted);
    // Comes before the context is filled, since the next step reads the objects from the root
    // display group that this call ensures.
    setCheckList(checklist);
    if (KTEditingContext* context = getEditingContext())
        context->addObjectsIfAbsent(getRootDisplayGroup()->getObjects());
    // A refused file has returned before this point, so the document keeps its former checklist
    // and path.
    setFilePath(path);
    return true;
}

// A default name "Plan" gives "Plan.ktbc". Without one, process "Studio" and version "1.2 b3" give
// "Studio_1.2b3.ktbc", and a null version leaves nothing between the underscore and the dot.
KTString* KTBetaChecklistDocument::getProposedFileName(KTBetaChecklist* checklist, KTString* processName, KTString* version)
{
    KTString* extension = getFileType()->getExtension();
    KTString* name = checklist ? checklist->getDefaultFileName() : nullptr;
    if (name && name->getLength() > 0)
        return KTString::createWithFormat("%@.%@", name, extension);
    KTString* compact = version ? version->getStringByRemovingCharactersInString(KTSTR(" ")) : KTString::getEmptyString();
    return KTString::createWithFormat("%@_%@.%@", processName, compact, extension);
}

void KTBetaChecklistDocument::saveAs()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    // A document that already has a path passes no proposal.
    KTString* name = getFilePath() ? nullptr : getProposedFileName(getCheckList(), KTDiagnosticsGetProcessName(), application->getVersionInfo());
    KTDiagnosticsSaveDocumentAs(this, name, KTSTR("lastSavedBetaCheckList"));
}
