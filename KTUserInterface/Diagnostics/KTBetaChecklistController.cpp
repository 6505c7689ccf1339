#include "KTUserInterface/Diagnostics/KTBetaChecklistController.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Views/KTModuleView.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBetaChecklistController, KTWindowController, KTBetaChecklistController::setUpClassDescription)

namespace {

bool isColumn(KTTableColumn* column, const char* identifier)
{
    KTObject* columnIdentifier = column ? column->getIdentifier() : nullptr;
    auto* text = KTCast<KTString>(columnIdentifier);
    return text && text->isEqualToCString(identifier);
}

} // namespace

void KTBetaChecklistController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistController, _outlineView, "KTOutlineView", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistController, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTBetaChecklistController, _moduleView, "KTModuleView", false)->setSourceOwnsDestination(false);
}

void KTBetaChecklistController::releaseObjects()
{
    KTReleaseAndClear(_outlineView);
    KTReleaseAndClear(_displayGroup);
    KTReleaseAndClear(_moduleView);
    KTWindowController::releaseObjects();
}

void KTBetaChecklistController::makeWindow()
{
    loadWindowWithName(KTSTR("KTBetaChecklistController"));
    KTAssert(_outlineView);
    KTAssert(_displayGroup);
    KTAssert(_moduleView);

    if (KTTableColumn* first = _outlineView->getNumberOfColumns() > 0 ? _outlineView->getTableColumnAtIndex(0) : nullptr)
        first->setIdentifier(KTSTR("name"));
    KTRef<KTTableColumn> state = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    state->setTitle(KTSTR("State"));
    state->setIdentifier(KTSTR("state"));
    state->setMinWidth(80);
    state->setEditable(true);
    state->setDataPrototypeTracksMouseDown(true);
    KTRef<KTComboBoxDataField> combo = KTRef<KTComboBoxDataField>::adopt(KTNewObject<KTComboBoxDataField>());
    state->setDataPrototype(combo.get());
    _outlineView->addTableColumn(state.get());

    _outlineView->setOutlineViewDataSource(this);
    _outlineView->setTableViewDelegate(this);
    _outlineView->setNeedsDisplay();
    _outlineView->reload();
    _outlineView->sizeColumnsToFit();
    _outlineView->setActionName(KTSTR("selectionDidChange"));
    _outlineView->setResponder(this);

    _displayGroup->setDelegate(this);
    _displayGroup->setObject(nullptr);
    _displayGroup->setSelectedObject(nullptr);
    if (auto* detail = KTCast<KTDisplayGroup>(_moduleView->getLoadedDisplayGroup()))
        detail->setDelegate(this);
}

//==============================================================================
// The outline

KTList* KTBetaChecklistController::getSubitemsForOutlineViewItem(KTOutlineView*, KTObject* item)
{
    if (!item) {
        auto* document = KTCast<KTBetaChecklistDocument>(getDocument());
        KTBetaChecklist* checklist = document ? document->getCheckList() : nullptr;
        KTBetaChecklistChapter* root = checklist ? checklist->getRootChapter() : nullptr;
        KTList* subitems = root ? root->getSubitems() : nullptr;
        return subitems ? subitems : KTList::createWithObjects(nullptr);
    }
    if (auto* chapter = KTCast<KTBetaChecklistChapter>(item))
        return chapter->getSubitems();
    // Lines are leaves, even when they hold merged results.
    return nullptr;
}

KTObject* KTBetaChecklistController::getValueForOutlineViewItem(KTOutlineView*, KTObject* item, KTTableColumn* column)
{
    auto* line = KTCast<KTBetaChecklistLine>(item);
    if (isColumn(column, "name")) {
        KTString* title = nullptr;
        if (auto* chapter = KTCast<KTBetaChecklistChapter>(item))
            title = chapter->getTitle();
        else if (line)
            title = line->getTitle();
        if (title)
            return title;
    } else if (isColumn(column, "state") && line && line->getState()) {
        if (KTString* title = line->getState()->getTitle())
            return title;
    }
    return KTString::getEmptyString();
}

void KTBetaChecklistController::setValueForOutlineViewItem(KTOutlineView*, KTObject* value, KTObject* item, KTTableColumn* column)
{
    auto* line = KTCast<KTBetaChecklistLine>(item);
    if (!line || !isColumn(column, "state"))
        return;
    // Through key-value coding, so that the document's undo sees the change.
    line->setValueForKey(KTBetaChecklistState::getStateForTitle(KTCast<KTString>(value)), KTSTR("state"));
    if (_outlineView)
        _outlineView->reload();
}

bool KTBetaChecklistController::isStateCellOfLine(KTTableView* table, int row, KTTableColumn* column)
{
    auto* outline = KTCast<KTOutlineView>(table);
    return outline && isColumn(column, "state") && KTCast<KTBetaChecklistLine>(outline->getItemForRow(row));
}

void KTBetaChecklistController::tableViewWillDrawCell(KTTableView* table, int row, KTTableColumn* column, KTControl* cell)
{
    auto* combo = KTCast<KTComboBoxDataField>(cell);
    if (!combo || !isColumn(column, "state"))
        return;
    if (isStateCellOfLine(table, row, column)) {
        combo->setItemTitles(KTBetaChecklistState::getAllTitles());
        combo->setDrawsArrows(true);
    } else {
        combo->setDrawsArrows(false);
    }
}

bool KTBetaChecklistController::tableViewWillEditCell(KTTableView* table, int row, KTTableColumn* column)
{
    return isStateCellOfLine(table, row, column);
}

bool KTBetaChecklistController::tableViewWillTrackCell(KTTableView* table, int row, KTTableColumn* column)
{
    return isStateCellOfLine(table, row, column);
}

bool KTBetaChecklistController::isDisplayGroupAllowedToEditValueOfObjectForKey(KTDisplayGroup*, KTObject*, KTString* key)
{
    return !isNamed(key, "title");
}

//==============================================================================
// Actions and the window

void KTBetaChecklistController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "selectionDidChange")) {
        if (!_displayGroup)
            return;
        auto* line = _outlineView ? KTCast<KTBetaChecklistLine>(_outlineView->getSelectedItem()) : nullptr;
        _displayGroup->setObject(line);
        _displayGroup->setSelectedObject(line);
        return;
    }
    if (isNamed(name, "KTSaveDocument")) {
        if (KTDocument* document = getDocument())
            document->save();
        return;
    }
    if (isNamed(name, "KTSaveDocumentAs")) {
        if (KTDocument* document = getDocument())
            document->saveAs();
        return;
    }
    KTWindowController::handleAction(action);
}

bool KTBetaChecklistController::validateActionName(KTString* name)
{
    if (isNamed(name, "KTSaveDocument"))
        return getDocument() && getDocument()->hasChanges();
    if (isNamed(name, "KTSaveDocumentAs"))
        return getDocument() != nullptr;
    return KTWindowController::validateActionName(name);
}

void KTBetaChecklistController::windowWillResignKey()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTDocument* document = getDocument();
    if (preferences && preferences->getBoolValueForKey(KTSTR("autoSaveBugReport")) && document && document->hasChanges())
        document->save();
}

void KTBetaChecklistController::responderHierarchyWillBeReleased()
{
    // The display group holds this controller as its delegate.
    if (_displayGroup)
        _displayGroup->responderHierarchyWillBeReleased();
    auto* detail = _moduleView ? KTCast<KTDisplayGroup>(_moduleView->getLoadedDisplayGroup()) : nullptr;
    if (detail && detail->getDelegateObject() == this)
        detail->setDelegate(nullptr);
    KTWindowController::responderHierarchyWillBeReleased();
}
