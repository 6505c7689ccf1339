// KTShortCutPrefCtrl: the preferences page on which the user edits the
// keyboard shortcuts. It shows the action pool's groups and actions that have
// a default shortcut as an outline with the columns "Action" and "Key"; a key
// pressed while the outline is the first responder becomes the selected
// action's key (after asking when another action has it). The Options
// pull-down imports and exports shortcuts files, clears the selected key and
// resets to the factory defaults. Every change goes to the default shortcut
// handler at once; there is no apply step.
//
//     KTShortCutPrefCtrl::setFileType(shortcutsType);        // offers import and export
//     KTRef<KTShortCutPrefCtrl> page = KTRef<KTShortCutPrefCtrl>::adopt(KTNewObject<KTShortCutPrefCtrl>());
//     page->setKey(KTSTR("KTShortCuts"));
//     page->setTitle(KTSTR("Short Cuts"));
//     preferences->addPreferenceController(KTSTR("Short Cuts"), page.get());
//
// KTShortCutTableView is the page's outline: it hands every key-down to the
// page instead of using it to move the selection.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Tables/KTOutlineView.h"

class KTEvent;
class KTFileType;
class KTPullDownButton;
class KTScrollView;

class KTShortCutTableView : public KTOutlineView {
    KT_DECLARE_CLASS(KTShortCutTableView)
public:
    // Key-downs go to the next responder (the page); the rest is the outline's.
    bool handleEvent(KTEvent* event) override;
    void didBecomeFirstResponder() override;
    bool willResignFirstResponder() override;
};

class KTShortCutPrefCtrl : public KTPreferenceController, public virtual KTOutlineViewDataSource {
    KT_DECLARE_CLASS(KTShortCutPrefCtrl)
public:
    // The first page made sets the preferred height (300).
    void initObject() override;
    void releaseObjects() override;

    // The file type of the import and export panels; none until the
    // application sets one, and without it the Options menu offers neither.
    static void setFileType(KTFileType* fileType);
    static KTFileType* getFileType();

    void updateControls() override;
    // The offered width and the preferred height.
    _KTSize getSizeForSize(_KTSize offered) override;
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect rect) override;
    void removeViewsFromPreferencesController() override;
    void reloadTableView();

    //==============================================================================
    // The outline's tree: groups holding shortcut actions, and their actions

    KTList* getSubitemsForOutlineViewItem(KTOutlineView* outlineView, KTObject* item) override;
    // "title": the group's or action's title; "key": the action's key as shown.
    KTObject* getValueForOutlineViewItem(KTOutlineView* outlineView, KTObject* item, KTTableColumn* column) override;
    // The outline is not edited in place.
    void setValueForOutlineViewItem(KTOutlineView* outlineView, KTObject* value, KTObject* item, KTTableColumn* column) override;

    //==============================================================================
    // Keys and actions

    // "KTCut" and "KTDelete" always; the rest as a responder answers.
    bool validateActionName(KTString* name) override;
    // "KTCut"/"KTDelete" clear the selected key; import, export and reset.
    void handleAction(KTAction* action) override;
    // Key-downs assign keys; key-ups are used up; the rest is passed on.
    bool handleEvent(KTEvent* event) override;
    // The selected action gets the key (nil: loses its key); nothing for a
    // selected group or no selection.
    void chooseKeyDown(KTEvent* event);
    void doImport();
    void doExport();

    KTShortCutTableView* getTableView() const { return _tableView; }
    KTScrollView* getScrollView() const { return _scrollView; }
    KTPullDownButton* getOptionsButton() const { return _optionsButton; }

private:
    void updateMainMenu();
    void askToReset();

    KTShortCutTableView* _tableView = nullptr;
    KTScrollView* _scrollView = nullptr;
    KTPullDownButton* _optionsButton = nullptr;
};

KTObject* _KTNew_KTShortCutTableView();
KTObject* _KTNew_KTShortCutPrefCtrl();
