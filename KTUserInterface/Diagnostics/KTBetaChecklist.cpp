/*
 * Keeps a tree of test chapters and lines, each line with a state and a bug report, and builds
 * such trees from templates. Parents retain their items, while items point back to an owner
 * without retaining it; file names, checklists and report titles are found by walking up these
 * pointers. careOwner sets them again for a whole branch after code that filled a list directly.
 * Another checklist is merged by position: chapters item by item, while a line collects the
 * matching lines beneath itself. The checklist on top adds texts about the machine, the
 * application and its preferences.
 */
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"

#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistState, KTObject, KTBetaChecklistState::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistObjectPool, KTObject, KTBetaChecklistObjectPool::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistLineTemplate, KTObject, KTBetaChecklistLineTemplate::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistChapterTemplate, KTObject, KTBetaChecklistChapterTemplate::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistChapter, KTObject, KTBetaChecklistChapter::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistLine, KTObject, KTBetaChecklistLine::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklist, KTObject, KTBetaChecklist::setUpClassDescription)

KT_IMPLEMENT_METHOD_TABLE(KTBetaChecklistObjectPool, KTObject,
    KT_GETTER(KTBetaChecklistObjectPool, "getStates", "KTList *", getStates))
KT_IMPLEMENT_METHOD_TABLE(KTBetaChecklistChapter, KTObject,
    KT_GETTER(KTBetaChecklistChapter, "getReportTitle", "KTString *", getReportTitle),
    KT_GETTER(KTBetaChecklistChapter, "getCheckList", "KTBetaChecklist *", getCheckList))
KT_IMPLEMENT_METHOD_TABLE(KTBetaChecklistLine, KTObject,
    KT_GETTER(KTBetaChecklistLine, "getReportTitle", "KTString *", getReportTitle),
    KT_GETTER(KTBetaChecklistLine, "getCheckList", "KTBetaChecklist *", getCheckList))

static KTRelationship* backPointer(KTRelationship* relationship)
{
    // The parent already retains the child. If the child retained the parent too, the two would
    // keep each other alive and neither would ever be released.
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(false);
    return relationship;
}

// Answers a reference the caller owns; it goes straight into a member that releaseObjects lets go.
static KTList* newList() { return KTNewObject<KTList>(); }

//==============================================================================
// States

void KTBetaChecklistState::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistState, _title);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistState, _needsBugReport);
}

void KTBetaChecklistState::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

void KTBetaChecklistState::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTBetaChecklistState::getTitle() { return _title; }
void KTBetaChecklistState::setNeedsBugReport(bool flag) { _needsBugReport = flag; }

// The result is autoreleased, so a caller that wants to keep it has to retain it or put it into a
// collection.
KTBetaChecklistState* KTBetaChecklistState::createWithTitle(KTString* title, bool needsBugReport)
{
    KTBetaChecklistState* state = KTNewObject<KTBetaChecklistState>();
    state->setTitle(title);
    state->setNeedsBugReport(needsBugReport);
    return static_cast<KTBetaChecklistState*>(state->autorelease());
}

static KTString* formText(const char* text) { return KTLocale::getUserLocalizedCString(text, "BetaForm"); }

KTDictionary* KTBetaChecklistState::getAllStates()
{
    // Built once, on the first call, and kept from then on. Keys and titles are localized at that
    // moment, so a later change of language does not reach them.
    static KTDictionary* states = [] {
        KTDictionary* table = KTNewObject<KTDictionary>();
        const struct {
            const char* key;
            const char* title;
            bool needsBugReport;
        } rows[] = {{"ok", "ok", false}, {"cosmetic", "cosmetic", true}, {"malfunction", "malfunction", true},
            {"crash", "crash", true}, {"not set", nullptr, true}};
        // Where a row has a title, key and title are the same localized text, so a state can be
        // found again by the title it shows. The "not set" row has a key for the lookup but no
        // title of its own.
        for (const auto& row : rows) {
            KTString* title = row.title ? formText(row.title) : KTString::getEmptyString();
            table->setObjectForKey(createWithTitle(title, row.needsBugReport), formText(row.key));
        }
        return table;
    }();
    return states;
}

// These are the keys of the table, not the titles of the states, so the text for "not set" is
// among them.
KTList* KTBetaChecklistState::getAllTitles() { return getAllStates()->getAllKeys(); }

// Expects the localized text, as getAllTitles answers it, and not the English word from the table
// above.
KTBetaChecklistState* KTBetaChecklistState::getStateForTitle(KTString* title)
{
    return title ? KTCast<KTBetaChecklistState>(getAllStates()->getObjectForKey(title)) : nullptr;
}

void KTBetaChecklistObjectPool::setUpClassDescription(KTClassDescription* d)
{
    d->addRelationship(KTRelationship::createNamedToManyRelationshipToClassWithName(KTSTR("states"), KTSTR("KTBetaChecklistState")));
}

// The pool registers "states" as a relationship without a member behind it; the value comes from
// getStates through the method table.
bool KTBetaChecklistObjectPool::_isDirectMemberVariableAccessAllowed(KTString*) { return false; }

KTList* KTBetaChecklistObjectPool::getStates() { return KTBetaChecklistState::getAllStates()->getAllObjects(); }

//==============================================================================
// Templates

void KTBetaChecklistLineTemplate::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistLineTemplate, _title); }

void KTBetaChecklistLineTemplate::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

void KTBetaChecklistLineTemplate::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTBetaChecklistLineTemplate::getTitle() { return _title; }

void KTBetaChecklistChapterTemplate::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistChapterTemplate, _title);
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistChapterTemplate, _subitems, "KTList", true);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistChapterTemplate, _defaultFileName);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistChapterTemplate, _prefIdentMac);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistChapterTemplate, _prefIdentWin);
}

void KTBetaChecklistChapterTemplate::initObject()
{
    KTObject::initObject();
    _subitems = newList();
}

void KTBetaChecklistChapterTemplate::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_subitems);
    KTReleaseAndClear(_defaultFileName);
    KTReleaseAndClear(_prefIdentMac);
    KTReleaseAndClear(_prefIdentWin);
    KTObject::releaseObjects();
}

void KTBetaChecklistChapterTemplate::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTBetaChecklistChapterTemplate::getTitle() { return _title; }
// Replaces the content of the existing list; the caller's list object is not taken over. Unlike
// addSubitem, this neither looks for duplicates nor announces the change.
void KTBetaChecklistChapterTemplate::setSubitems(KTList* items) { _subitems->setObjects(items); }
KTList* KTBetaChecklistChapterTemplate::getSubitems() { return _subitems; }

void KTBetaChecklistChapterTemplate::addSubitem(KTObject* item)
{
    // Compared by identity: the same object is not added twice, but two lines with equal titles
    // may stand side by side.
    if (!item || _subitems->containsObjectIdenticalTo(item))
        return;
    // The change is announced before the list is touched, here as in removeSubitem; keep that
    // order.
    willAddObjectToRelationshipWithKey(item, KTSTR("subitems"));
    _subitems->addObject(item);
}

void KTBetaChecklistChapterTemplate::addSubitemsFromList(KTList* items)
{
    for (int i = 0; items && i < items->getCount(); i++)
        addSubitem(items->getObjectAtIndex(i));
}

void KTBetaChecklistChapterTemplate::removeSubitem(KTObject* item)
{
    if (!item || !_subitems->containsObjectIdenticalTo(item))
        return;
    willRemoveObjectFromRelationshipWithKey(item, KTSTR("subitems"));
    _subitems->removeObjectIdenticalTo(item);
}

void KTBetaChecklistChapterTemplate::removeSubitemsFromList(KTList* items)
{
    // Callers may pass the very list that getSubitems answers. Without a copy, removing a from [a,
    // b, c] would move b to position 0, the loop would go on with c at position 1, and b would
    // stay. The reference keeps the copy alive for the whole loop.
    KTRef<KTList> copy = KTRef<KTList>::retain(items ? KTList::createWithList(items) : nullptr);
    for (int i = 0; copy && i < copy->getCount(); i++)
        removeSubitem(copy->getObjectAtIndex(i));
}

// Makes one line template per entry of texts. An entry that is not a string still gets a line, but
// one without a title, so positions match the list.
KTBetaChecklistChapterTemplate* KTBetaChecklistChapterTemplate::createWithTitleAndList(KTString* title, KTList* texts)
{
    auto* chapter = static_cast<KTBetaChecklistChapterTemplate*>(KTNewObject<KTBetaChecklistChapterTemplate>()->autorelease());
    chapter->setTitle(title);
    for (int i = 0; texts && i < texts->getCount(); i++) {
        KTBetaChecklistLineTemplate* line = KTNewObject<KTBetaChecklistLineTemplate>();
        line->setTitle(KTCast<KTString>(texts->getObjectAtIndex(i)));
        chapter->addSubitem(line);
        // The chapter's list holds the line now; this gives up the reference from its creation.
        line->release();
    }
    return chapter;
}

// Turns nested dictionaries into nested chapters: a dictionary value becomes a subchapter, a list
// value a chapter of lines, and other values are skipped. {"Print": ["Preview", "Margins"]} with
// the title "Forms" gives a chapter Forms holding a chapter Print with two lines. Chapters come in
// the order in which getAllKeys answers the keys.
KTBetaChecklistChapterTemplate* KTBetaChecklistChapterTemplate::createWithTitleAndDictionary(KTString* title, KTDictionary* dictionary)
{
    auto* chapter = static_cast<KTBetaChecklistChapterTemplate*>(KTNewObject<KTBetaChecklistChapterTemplate>()->autorelease());
    chapter->setTitle(title);
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; keys && i < keys->getCount(); i++) {
        KTString* key = KTCast<KTString>(keys->getObjectAtIndex(i));
        // Looked up with the key object as stored, not with the cast one, so an entry whose key is
        // not a string is still found; its chapter just has no title.
        KTObject* value = dictionary->getObjectForKey(keys->getObjectAtIndex(i));
        if (auto* sub = KTCast<KTDictionary>(value))
            chapter->addSubitem(createWithTitleAndDictionary(key, sub));
        else if (auto* texts = KTCast<KTList>(value))
            chapter->addSubitem(createWithTitleAndList(key, texts));
    }
    return chapter;
}

void KTBetaChecklistChapterTemplate::exportASCIIToFile(KTFilePath*) {}
void KTBetaChecklistChapterTemplate::importASCIIFromFile(KTFilePath*) {}

//==============================================================================
// Chapters

void KTBetaChecklistChapter::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistChapter, _title);
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistChapter, _subitems, "KTList", true);
    backPointer(KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistChapter, _owner, "KTObject", false));
}

void KTBetaChecklistChapter::initObject()
{
    KTObject::initObject();
    _subitems = newList();
}

void KTBetaChecklistChapter::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_subitems);
    // Not retained, so it is cleared without a release.
    _owner = nullptr;
    KTObject::releaseObjects();
}

void KTBetaChecklistChapter::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTBetaChecklistChapter::getTitle() { return _title; }
void KTBetaChecklistChapter::setOwner(KTObject* owner) { _owner = owner; }
KTObject* KTBetaChecklistChapter::getOwner() { return _owner; }

void KTBetaChecklistChapter::setSubitems(KTList* items)
{
    if (!_subitems)
        _subitems = newList();
    // The owners of the new items are not set here. Call careOwner afterwards, or they will not
    // find their checklist and file name.
    _subitems->setObjects(items);
}

KTList* KTBetaChecklistChapter::getSubitems() { return _subitems; }

// Chapters and lines have no common base with an owner here, so both kinds are tried; an item of
// another kind is left as it is.
static void setOwnerOfItem(KTObject* item, KTObject* owner)
{
    if (auto* chapter = KTCast<KTBetaChecklistChapter>(item))
        chapter->setOwner(owner);
    else if (auto* line = KTCast<KTBetaChecklistLine>(item))
        line->setOwner(owner);
}

void KTBetaChecklistChapter::addSubitem(KTObject* item)
{
    if (!item || _subitems->containsObjectIdenticalTo(item))
        return;
    // An item that sat in another chapter is not taken out there: its owner becomes this chapter
    // while the old list still holds it. Remove it from the old one first.
    _subitems->addObject(item);
    setOwnerOfItem(item, this);
}

void KTBetaChecklistChapter::addSubitemsFromList(KTList* items)
{
    for (int i = 0; items && i < items->getCount(); i++)
        addSubitem(items->getObjectAtIndex(i));
}

void KTBetaChecklistChapter::removeSubitem(KTObject* item)
{
    if (!item || !_subitems->containsObjectIdenticalTo(item))
        return;
    // The owner is cleared while the list still holds the item. Removing it may give up the last
    // reference, and the item must not be touched after that.
    setOwnerOfItem(item, nullptr);
    _subitems->removeObjectIdenticalTo(item);
}

void KTBetaChecklistChapter::removeSubitemsFromList(KTList* items)
{
    // Copied for the same reason as in the chapter template: items may be this chapter's own list,
    // which shrinks during the loop.
    KTRef<KTList> copy = KTRef<KTList>::retain(items ? KTList::createWithList(items) : nullptr);
    for (int i = 0; copy && i < copy->getCount(); i++)
        removeSubitem(copy->getObjectAtIndex(i));
}

// Searches by identity and goes down into subchapters. It does not look inside lines, so a result
// merged into a line is not found, and the chapter does not count as containing itself.
bool KTBetaChecklistChapter::containsSubItem(KTObject* item)
{
    for (int i = _subitems ? _subitems->getCount() - 1 : -1; i >= 0; i--) {
        KTObject* sub = _subitems->getObjectAtIndex(i);
        if (sub == item)
            return true;
        if (auto* chapter = KTCast<KTBetaChecklistChapter>(sub); chapter && chapter->containsSubItem(item))
            return true;
    }
    return false;
}

// The chapter at the top of the owner chain, and what owns it.
static KTObject* topOwnerOfChapter(KTBetaChecklistChapter* chapter)
{
    // For a chapter in chapter B in root R, the walk goes from B to R to the checklist, which is
    // no chapter and is the answer. A branch that hangs in nothing ends with nil, and a ring ends
    // with nil once the limit is reached.
    KTObject* owner = chapter->getOwner();
    // Back pointers of a damaged file could form a ring; no real plan is this deep.
    for (int depth = 0; depth < 10000; depth++) {
        auto* parent = KTCast<KTBetaChecklistChapter>(owner);
        if (!parent)
            return owner;
        owner = parent->getOwner();
    }
    return nullptr;
}

// Answers nil while the chapter is not part of a checklist, for example while a tree is still
// being built from a template. The methods that ask for the file name pass that nil on.
KTBetaChecklist* KTBetaChecklistChapter::getCheckList() { return KTCast<KTBetaChecklist>(topOwnerOfChapter(this)); }

KTString* KTBetaChecklistChapter::getFileName()
{
    KTBetaChecklist* checklist = getCheckList();
    return checklist ? checklist->getFileName() : nullptr;
}

KTString* KTBetaChecklistChapter::getReportTitle() { return _title; }

// Goes through the whole branch from the top and sets each item's owner to the parent that really
// holds it, whatever the pointer said before. The chapter's own owner is not changed;
// setRootChapter or the parent sees to that.
void KTBetaChecklistChapter::careOwner()
{
    for (int i = 0; _subitems && i < _subitems->getCount(); i++) {
        KTObject* item = _subitems->getObjectAtIndex(i);
        if (auto* chapter = KTCast<KTBetaChecklistChapter>(item)) {
            chapter->setOwner(this);
            chapter->careOwner();
        } else if (auto* line = KTCast<KTBetaChecklistLine>(item)) {
            line->setOwner(this);
            line->careOwner();
        }
    }
}

void KTBetaChecklistChapter::importResultsFromChapter(KTBetaChecklistChapter* other)
{
    if (!other || other == this)
        return;
    // A title of our own is kept. Only a chapter without one, such as a fresh one appended below,
    // takes over the title of the other.
    if (!_title || _title->getLength() == 0)
        setTitle(other->getTitle());
    KTList* theirs = other->getSubitems();
    for (int i = 0; theirs && i < theirs->getCount(); i++) {
        KTObject* item = theirs->getObjectAtIndex(i);
        auto* otherChapter = KTCast<KTBetaChecklistChapter>(item);
        auto* otherLine = otherChapter ? nullptr : KTCast<KTBetaChecklistLine>(item);
        if (!otherChapter && !otherLine)
            continue;
        // Items are matched by position, not by title, so both trees should come from the same
        // template. If this chapter has two items and the other three, position 2 is missing here:
        // an empty item of the same kind is appended and then filled by the merge below.
        if (i >= _subitems->getCount()) {
            KTObject* fresh = otherChapter ? static_cast<KTObject*>(KTNewObject<KTBetaChecklistChapter>())
                                           : static_cast<KTObject*>(KTNewObject<KTBetaChecklistLine>());
            addSubitem(fresh);
            fresh->release();
        }
        // An item of the other kind at this position is left alone: a line is
        // never merged as a chapter, nor a chapter as a line.
        KTObject* mine = i < _subitems->getCount() ? _subitems->getObjectAtIndex(i) : nullptr;
        if (otherChapter) {
            if (auto* chapter = KTCast<KTBetaChecklistChapter>(mine))
                chapter->importResultsFromChapter(otherChapter);
        } else if (auto* line = KTCast<KTBetaChecklistLine>(mine)) {
            line->importResultsFromLine(otherLine);
        }
    }
}

// Copies the structure of the template, recursively, into chapters and lines that can take
// results. Each line starts without a state and with an empty bug report. Without a template the
// answer is an empty chapter, not nil.
KTBetaChecklistChapter* KTBetaChecklistChapter::createWithTemplate(KTBetaChecklistChapterTemplate* chapterTemplate)
{
    auto* chapter = static_cast<KTBetaChecklistChapter*>(KTNewObject<KTBetaChecklistChapter>()->autorelease());
    if (!chapterTemplate)
        return chapter;
    chapter->setTitle(chapterTemplate->getTitle());
    KTList* items = chapterTemplate->getSubitems();
    for (int i = 0; items && i < items->getCount(); i++) {
        KTObject* item = items->getObjectAtIndex(i);
        if (auto* sub = KTCast<KTBetaChecklistChapterTemplate>(item))
            chapter->addSubitem(createWithTemplate(sub));
        else if (auto* line = KTCast<KTBetaChecklistLineTemplate>(item))
            chapter->addSubitem(KTBetaChecklistLine::createWithTitle(line->getTitle()));
    }
    return chapter;
}

//==============================================================================
// Lines

void KTBetaChecklistLine::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistLine, _title);
    // Archived as an object of its own, so that a file brings its states back.
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistLine, _state, "KTBetaChecklistState", false);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistLine, _description);
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistLine, _bugReport, "KTBugReport", false);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklistLine, _todo);
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistLine, _subitems, "KTBetaChecklistLine", true);
    backPointer(KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistLine, _owner, "KTObject", false));
}

void KTBetaChecklistLine::initObject()
{
    KTObject::initObject();
    KTBugReport* report = KTNewObject<KTBugReport>();
    // setBugReport retains the report and makes this line its owner, so the reference from its
    // creation can be given up below.
    setBugReport(report);
    report->setBugReport(KTString::getEmptyString());
    report->release();
    _subitems = newList();
}

// Same start as initObject but without the empty bug report, so _bugReport can be nil; careOwner
// and releaseObjects allow for that.
void KTBetaChecklistLine::initExistingObject()
{
    KTObject::initObject();
    _subitems = newList();
}

void KTBetaChecklistLine::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_state);
    KTReleaseAndClear(_description);
    // A refused read lets go of members of any kind: only a bug report is told.
    if (KTBugReport* report = KTCast<KTBugReport>(_bugReport))
        report->setOwner(nullptr);
    // Somebody else may still hold the report after this release. That is why its owner was
    // cleared before: the unretained pointer would otherwise outlive the line.
    KTReleaseAndClear(_bugReport);
    KTReleaseAndClear(_todo);
    KTReleaseAndClear(_subitems);
    _owner = nullptr;
    KTObject::releaseObjects();
}

void KTBetaChecklistLine::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTBetaChecklistLine::getTitle() { return _title; }
void KTBetaChecklistLine::setOwner(KTObject* owner) { _owner = owner; }
KTObject* KTBetaChecklistLine::getOwner() { return _owner; }
void KTBetaChecklistLine::setState(KTBetaChecklistState* state) { KTAssign(_state, state); }
KTBetaChecklistState* KTBetaChecklistLine::getState() { return _state; }
void KTBetaChecklistLine::setDescription(KTString* text) { KTAssign(_description, text); }
KTString* KTBetaChecklistLine::getDescription() { return _description; }
KTBugReport* KTBetaChecklistLine::getBugReport() { return _bugReport; }

void KTBetaChecklistLine::setBugReport(KTBugReport* report)
{
    if (report == _bugReport)
        return;
    // The old report is told before the assignment, which may free it. Afterwards the report in
    // _bugReport points back to this line, and the one it replaced points to nothing.
    if (_bugReport)
        _bugReport->setOwner(nullptr);
    KTAssign(_bugReport, report);
    if (_bugReport)
        _bugReport->setOwner(this);
}

KTBetaChecklistLine* KTBetaChecklistLine::createWithTitle(KTString* title)
{
    KTBetaChecklistLine* line = KTNewObject<KTBetaChecklistLine>();
    line->setTitle(title);
    return static_cast<KTBetaChecklistLine*>(line->autorelease());
}

void KTBetaChecklistLine::importResultsFromLine(KTBetaChecklistLine* other)
{
    if (!other || other == this)
        return;
    if (!_title || _title->getLength() == 0)
        setTitle(other->getTitle());
    if (!_subitems)
        _subitems = newList();
    // The other line itself is added, not a copy, and this line's own state and description stay
    // as they are. The added line keeps its old owner, so its file name is still that of the
    // checklist it came from until careOwner runs here or further up. As owners are not retained,
    // that checklist must stay alive until then.
    _subitems->addObject(other);
}

// Asks the merged lines only, one level deep. The state of this line itself does not count.
bool KTBetaChecklistLine::hasResultWithState()
{
    for (int i = 0; _subitems && i < _subitems->getCount(); i++)
        if (auto* line = KTCast<KTBetaChecklistLine>(_subitems->getObjectAtIndex(i)); line && line->getState())
            return true;
    return false;
}

// The chapter a line hangs in, past the lines it was merged into.
static KTBetaChecklistChapter* chapterOfLine(KTBetaChecklistLine* line)
{
    // For a result merged into line L of chapter C, once careOwner has run, the owner is L and
    // then C, which is the answer. A line directly in a chapter needs no step, and a chain that
    // ends in anything else gives nil.
    KTObject* owner = line->getOwner();
    for (int depth = 0; depth < 10000; depth++) {
        auto* parent = KTCast<KTBetaChecklistLine>(owner);
        if (!parent)
            return KTCast<KTBetaChecklistChapter>(owner);
        owner = parent->getOwner();
    }
    return nullptr;
}

KTString* KTBetaChecklistLine::getFileName()
{
    KTBetaChecklistChapter* chapter = chapterOfLine(this);
    return chapter ? chapter->getFileName() : nullptr;
}

KTBetaChecklist* KTBetaChecklistLine::getCheckList()
{
    KTBetaChecklistChapter* chapter = chapterOfLine(this);
    return chapter ? chapter->getCheckList() : nullptr;
}

KTString* KTBetaChecklistLine::getReportTitle()
{
    // A line that has collected results stands for the test as a whole and goes by its title. A
    // line without any is a single result and is named after where it came from and how it ended.
    if (_subitems && _subitems->getCount() > 0)
        return _title;
    // Starts as an empty list and takes only the parts there are. The file name "plan7" and the
    // state "crash" give "plan7 / crash"; with one of them missing, the other stands alone without
    // a separator.
    KTList* parts = KTList::createWithObjects(nullptr);
    if (KTString* fileName = getFileName())
        parts->addObject(fileName);
    if (KTString* stateTitle = _state ? _state->getTitle() : nullptr)
        parts->addObject(stateTitle);
    return parts->getCount() > 0 ? KTString::createWithComponentsJoinedByString(parts, KTSTR(" / ")) : KTString::getEmptyString();
}

// Also repairs the bug report's way back to its line, which the loop in the chapter does not reach
// by itself.
void KTBetaChecklistLine::careOwner()
{
    if (_bugReport)
        _bugReport->setOwner(this);
    for (int i = 0; _subitems && i < _subitems->getCount(); i++) {
        if (auto* line = KTCast<KTBetaChecklistLine>(_subitems->getObjectAtIndex(i))) {
            line->setOwner(this);
            line->careOwner();
        }
    }
}

//==============================================================================
// The checklist

void KTBetaChecklist::setUpClassDescription(KTClassDescription* d)
{
    // _trustedPrefIdentMac is not registered here, so reading a checklist through these members
    // fills _prefIdentMac but does not choose the preferences file to open. That takes a call of
    // setTrustedPrefIdentMac.
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklist, _rootChapter, "KTBetaChecklistChapter", false);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _systemDescription);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _appData);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _preferences);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _fileName);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _defaultFileName);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _prefIdentMac);
    KT_ATTRIBUTE_MEMBER(d, KTBetaChecklist, _prefIdentWin);
}

// A new checklist records the machine and application it is made on. initExistingObject leaves
// this out, so it does not put the present machine's texts into a checklist that already has its
// own.
void KTBetaChecklist::initObject()
{
    KTObject::initObject();
    initSystemDescription();
    initAppData();
}

void KTBetaChecklist::initExistingObject() { KTObject::initObject(); }

void KTBetaChecklist::releaseObjects()
{
    // A refused read lets go of members of any kind: only a chapter is told.
    if (KTBetaChecklistChapter* chapter = KTCast<KTBetaChecklistChapter>(_rootChapter))
        chapter->setOwner(nullptr);
    // The chapter may be held elsewhere and live on, so its owner was cleared above, before this
    // reference goes.
    KTReleaseAndClear(_rootChapter);
    KTReleaseAndClear(_systemDescription);
    KTReleaseAndClear(_appData);
    KTReleaseAndClear(_preferences);
    KTReleaseAndClear(_fileName);
    KTReleaseAndClear(_defaultFileName);
    KTReleaseAndClear(_prefIdentMac);
    KTReleaseAndClear(_prefIdentWin);
    KTReleaseAndClear(_trustedPrefIdentMac);
    KTObject::releaseObjects();
}

void KTBetaChecklist::setRootChapter(KTBetaChecklistChapter* chapter)
{
    // Setting the same chapter again skips this step. A different one is told first, since the
    // assignment may free the old chapter. Nil is allowed and leaves the checklist without a tree.
    if (_rootChapter && _rootChapter != chapter)
        _rootChapter->setOwner(nullptr);
    KTAssign(_rootChapter, chapter);
    if (_rootChapter)
        _rootChapter->setOwner(this);
}

void KTBetaChecklist::setSystemDescription(KTString* text) { KTAssign(_systemDescription, text); }
void KTBetaChecklist::setAppData(KTString* text) { KTAssign(_appData, text); }
void KTBetaChecklist::setPreferences(KTString* text) { KTAssign(_preferences, text); }
void KTBetaChecklist::setFileName(KTString* text) { KTAssign(_fileName, text); }

void KTBetaChecklist::initSystemDescription() { setSystemDescription(KTDiagnosticsGetMachineProfile()); }

void KTBetaChecklist::initAppData()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    setAppData(application->getBugReportApplicationDescription());
    // A product's preferences file goes before the application's own description. During
    // initObject no file name has been set yet, so the application's text is used; call
    // initAppData again after initFromChapterTemplate to pick up the product's file.
    KTString* product = getBugReportPreferencesDescription();
    setPreferences(product ? product : application->getBugReportPreferencesDescription());
}

// Accepts a plain name that stays within the folder it is appended to: "draw.plist" passes,
// "../draw.plist" and "sub/draw.plist" do not. Both kinds of slash are refused on every platform.
bool KTBetaChecklist::isSingleFileName(KTString* name)
{
    if (!name || name->getLength() == 0)
        return false;
    if (name->isEqualToCString(".") || name->isEqualToCString(".."))
        return false;
    return !name->containsString(KTSTR("/")) && !name->containsString(KTSTR("\\"));
}

// A name that is refused also clears the one set before, so no older file name stays in use.
void KTBetaChecklist::setTrustedPrefIdentMac(KTString* name) { KTAssign(_trustedPrefIdentMac, isSingleFileName(name) ? name : nullptr); }

KTString* KTBetaChecklist::getBugReportPreferencesDescription()
{
    KTApplication* application = KTApplication::getApplication();
    if (!_trustedPrefIdentMac || !application)
        return nullptr;
    // The product's file is looked for beside the application's own preferences file, with only
    // the last path component exchanged.
    KTFilePath* own = application->getPreferencesFilePath();
    KTFilePath* folder = own ? own->getDirectory() : nullptr;
    KTString* folderPath = folder ? folder->getPosixPath() : nullptr;
    if (!folderPath)
        return nullptr;
    KTFilePath* path = KTFilePath::createWithPosixPath(folderPath->getStringByAppendingLastPathComponent(_trustedPrefIdentMac));
    // A product without a preferences file is an ordinary case: nothing is logged and the caller
    // falls back to the application's text.
    if (!path || !path->isFile())
        return nullptr;
    KTObject* root = nullptr;
    // Broken data may raise an exception in the unarchiver. It is caught here, so that an
    // unreadable file costs only this text and not the whole checklist.
    KTException* failure = KTCatchException([&] {
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        // Another product's file: only plain values are rebuilt from it.
        unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTDictionary"), KTSTR("KTList"), KTSTR("KTString"),
            KTSTR("KTNumber"), KTSTR("KTData"), KTSTR("KTDate"), nullptr));
        if (KTData* data = KTData::createWithContentsOfFile(path))
            root = unarchiver->getRootObjectForData(data);
    });
    // Also reached when the file could not be loaded, as root is then still nil.
    if (failure || !root) {
        KTLog("error reading preferences file");
        return nullptr;
    }
    return root->getObjectDescription();
}

void KTBetaChecklist::initFromChapterTemplate(KTBetaChecklistChapterTemplate* chapterTemplate)
{
    if (!chapterTemplate)
        return;
    // Values are fetched by key and cast, so one that is not a string is stored as nil. Without a
    // template the method has returned already and the checklist keeps what it had.
    KTAssign(_defaultFileName, KTCast<KTString>(chapterTemplate->getValueForKey(KTSTR("defaultFileName"))));
    KTAssign(_prefIdentMac, KTCast<KTString>(chapterTemplate->getValueForKey(KTSTR("prefIdentMac"))));
    KTAssign(_prefIdentWin, KTCast<KTString>(chapterTemplate->getValueForKey(KTSTR("prefIdentWin"))));
    // The name comes from the template handed in by the caller and still has to pass
    // isSingleFileName; _prefIdentMac keeps it as it was given.
    setTrustedPrefIdentMac(_prefIdentMac);
    setRootChapter(KTBetaChecklistChapter::createWithTemplate(chapterTemplate));
    // createWithTemplate answers a chapter in any case, so _rootChapter is set here.
    // setRootChapter has linked only the top; this walks the rest of the tree, down to the bug
    // reports.
    _rootChapter->careOwner();
}
