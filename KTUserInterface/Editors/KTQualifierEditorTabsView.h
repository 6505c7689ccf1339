// KTQualifierEditorTabsView: the strip above the find editor's tabs. Each
// group of the current preset shows as a tab that reads as part of a
// sentence: the selected tab "any/all/none of this", the others "this", and
// between two tabs the later one's group join operator ("or", "and", "and
// not"). A click selects a tab; a click on an operator word runs a pop-up
// that changes the group's operator. Its add and remove buttons send
// "addItem" and "removeItem" up to the editor.
//
//     strip->setQualifierEditor(editor);   // not retained
//     strip->update();                     // geometry again, redrawn
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <vector>

class KTButton;
class KTPopUpButton;
class KTQualifierEditor;
class KTTabView;

class KTQualifierEditorTabsView : public KTView {
    KT_DECLARE_CLASS(KTQualifierEditorTabsView)
public:
    // One tab: its rectangle, the join operator's rectangle before it (empty
    // for the first) and the width of the "any/all/none" word's area.
    struct TabGeometry {
        _KTRect tab;
        _KTRect join;
        float qualifierJoinWidth;
    };

    void initObject() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void drawRect(_KTRect rect) override;
    bool handleEvent(KTEvent* event) override;
    void releaseObjects() override;

    void setQualifierEditor(KTQualifierEditor* editor) { _qualifierEditor = editor; }
    KTQualifierEditor* getQualifierEditor() const { return _qualifierEditor; }
    KTTabView* getTabView();
    void update();
    void updateGeometry();
    const std::vector<TabGeometry>& getGeometry() const { return _geometry; }
    void drawTabLine(float x0, float x1, bool selected);
    void drawPopUpArrows(float x, float y);
    KTPopUpButton* getRowOperatorPopUpButton() const { return _rowOperatorPopUpButton; }
    KTPopUpButton* getItemOperatorPopUpButton() const { return _itemOperatorPopUpButton; }

    static float getXOffset() { return 34; }
    static float getTabMargin() { return 5; }
    static float getPopUpArrowsWidth() { return 6; }
    // 0 "any", 1 "all", 5 "none", others "???".
    static KTString* getTitleForQualifierJoinOperator(int op);
    static KTString* getTitleForGroupJoinOperator(int op);
    static KTString* getSelectedTabTitle();
    static KTString* getUnselectedTabTitle();
    static KTString* getSuffixTitle();

private:
    void makeControls();
    // Shows the pop-up over the rectangle, lets it track the press and answers
    // the chosen item's tag (-1 when none was chosen).
    int runPopUp(KTPopUpButton* popup, _KTRect rect, KTString* title, KTEvent* event);

    KTQualifierEditor* _qualifierEditor = nullptr;
    std::vector<TabGeometry> _geometry;
    KTPopUpButton* _rowOperatorPopUpButton = nullptr;
    KTPopUpButton* _itemOperatorPopUpButton = nullptr;
    KTButton* _addButton = nullptr;
    KTButton* _removeButton = nullptr;
};

KTObject* _KTNew_KTQualifierEditorTabsView();
