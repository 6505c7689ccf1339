// KTBetaChecklistController: the window of a beta checklist document. The
// plan's chapters and lines show as an outline (from
// "KTBetaChecklistController.ktui", outlets outlineView, displayGroup and
// moduleView) with a "State" column in which the tester picks each line's
// state from a combo box; the selected line fills the display group, and
// the module view below shows its notes and bug report. Line titles come
// from the template and cannot be renamed here.
//
//     KTBetaChecklistDocument* document = ...;   // makes its controller by name
//     document->makeWindowControllers();
//     document->showWindows();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTModuleView;

class KTBetaChecklistController : public KTWindowController,
                                  public KTOutlineViewDataSource,
                                  public KTTableViewDelegate,
                                  public KTOutlineViewDelegate,
                                  public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(KTBetaChecklistController)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Loads the window (the three outlets are asserted), adds the "State"
    // column and takes over the outline and both display groups.
    void makeWindow() override;

    //==============================================================================
    // The outline: the root chapter's subitems at the top, lines as leaves

    KTList* getSubitemsForOutlineViewItem(KTOutlineView* outlineView, KTObject* item) override;
    // "name": the title; "state": a line's state title; otherwise "".
    KTObject* getValueForOutlineViewItem(KTOutlineView* outlineView, KTObject* item, KTTableColumn* column) override;
    // Only a line's "state": a text that names no state clears it.
    void setValueForOutlineViewItem(KTOutlineView* outlineView, KTObject* value, KTObject* item, KTTableColumn* column) override;

    // The state combo box offers the states on lines and no arrows on chapters.
    void tableViewWillDrawCell(KTTableView* table, int row, KTTableColumn* column, KTControl* cell) override;
    bool tableViewWillEditCell(KTTableView* table, int row, KTTableColumn* column) override;
    bool tableViewWillTrackCell(KTTableView* table, int row, KTTableColumn* column) override;

    // Everything but "title".
    bool isDisplayGroupAllowedToEditValueOfObjectForKey(KTDisplayGroup* group, KTObject* object, KTString* key) override;

    //==============================================================================
    // Actions and the window

    // "selectionDidChange", "KTSaveDocument" and "KTSaveDocumentAs".
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // Saves a changed checklist when "autoSaveBugReport" is on.
    void windowWillResignKey() override;
    void responderHierarchyWillBeReleased() override;

    KTOutlineView* getOutlineView() const { return _outlineView; }
    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    KTModuleView* getModuleView() const { return _moduleView; }

    KTOutlineView* _outlineView = nullptr;
    KTDisplayGroup* _displayGroup = nullptr;
    KTModuleView* _moduleView = nullptr;

private:
    bool isStateCellOfLine(KTTableView* table, int row, KTTableColumn* column);
};

KTObject* _KTNew_KTBetaChecklistController();
