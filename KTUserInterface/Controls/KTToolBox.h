// KTToolBox: a palette of editing tools in one row of equal cells, each tool
// with an image, a tool tip and a user-info dictionary whose "action" entry
// is the KTAction that choosing the tool sends to the tool box's responder.
// A tool may carry a column of subtools. The tool box keeps the choice (a
// tool and optionally one of its subtools) and draws its row and columns
// through the current appearance. It shows as a pop-up at the mouse
// (popUpWithMouseDownEvent, two borderless windows with a worker view each)
// and permanently in a KTToolBoxView.
//
//     KTRef<KTToolBox> tools = KTRef<KTToolBox>::adopt(KTNewObject<KTToolBox>());
//     tools->setResponder(editor);
//     KTDictionary* info = KTDictionary::createWithObjectForKey(KTAction::createWithName(KTSTR("setPencilMode")), KTSTR("action"));
//     KTToolBoxTool* pencil = tools->addToolWithImageToolTipUserInfo(pencilImage, KTSTR("Pencil"), info);
//     pencil->addSubtoolWithImageToolTipUserInfo(lineImage, KTSTR("Line"), lineInfo);
//     tools->popUpWithMouseDownEvent(nullptr, event);   // returns after the release, the choice sent
//
// Notifications, queued until the loop is idle: "KTToolBoxDidChooseToolNotification"
// (sender the tool box) and "KTToolBoxToolChangedStateNotification" (sender
// the tool changed last).
//
// Threads: main thread only; one pop-up at a time in the whole program.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Views/KTView.h"

class KTDictionary;
class KTEvent;
class KTImage;
class KTList;
class KTResponder;
class KTString;

class KTToolBoxTool : public KTObject {
    KT_DECLARE_CLASS(KTToolBoxTool)
public:
    void initObject() override;
    void releaseObjects() override;

    // Retaining setters; an unchanged value changes nothing.
    void setImage(KTImage* image);
    KTImage* getImage();
    void setToolTip(KTString* toolTip);
    KTString* getToolTip();
    // Only its "action" entry (a KTAction) is read.
    void setUserInfo(KTDictionary* userInfo);
    KTDictionary* getUserInfo();
    // A change posts "KTToolBoxToolChangedStateNotification" (queued, the
    // queued one of any tool replaced); an unchanged value posts nothing.
    void setEnabled(bool flag);
    bool isEnabled() const { return _isEnabled; }

    void addSubtool(KTToolBoxTool* tool);
    // A null image is accepted for subtools (drawing then raises "image").
    void addSubtoolWithImageToolTipUserInfo(KTImage* image, KTString* toolTip, KTDictionary* userInfo);
    int numberOfSubtools();
    KTToolBoxTool* subtoolAtIndex(int index);
    KTString* toolTipForSubtoolAtIndex(int index);
    KTImage* imageForSubtoolAtIndex(int index);

private:
    KTImage* _image = nullptr;
    KTList* _subtools = nullptr;
    KTDictionary* _userInfo = nullptr;
    KTString* _toolTip = nullptr;
    bool _isEnabled = true;
};

KTObject* _KTNew_KTToolBoxTool();

class KTToolBoxWorkerView;

class KTToolBox : public KTObject {
    KT_DECLARE_CLASS(KTToolBox)
public:
    // Observes "KTAppearanceChangedNotification" (nothing changes on it).
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Tools

    // The first tool added becomes the selected one.
    void addTool(KTToolBoxTool* tool);
    // The image must be given ("image != 0"); answers the tool, autoreleased.
    KTToolBoxTool* addToolWithImageToolTipUserInfo(KTImage* image, KTString* toolTip, KTDictionary* userInfo);
    KTList* getTools();
    KTToolBoxTool* toolAtIndex(int index);
    // The largest subtool count of the tools, 0 without tools.
    int getMaximumSubtoolCount();

    // Retained; receives the chosen action and "KTToolBoxWillOpen"/"KTToolBoxDidClose".
    void setResponder(KTResponder* responder);
    KTResponder* getResponder() const { return _responder; }

    //==============================================================================
    // The choice

    int indexOfSelectedTool() const { return _selectedTool; }
    int indexOfSelectedSubtool() const { return _selectedSubtool; }
    KTToolBoxTool* selectedTool();
    KTToolBoxTool* selectedSubtool();
    // Leaves the selected subtool alone; while popped up, places the subtool column again.
    void selectToolWithIndex(int index);
    // Stored unchecked against the subtool count (index >= -1).
    void selectSubtoolWithIndex(int index);
    // The first tool whose own action, else whose subtool's action, carries
    // the name; posts the did-choose notification. No match changes nothing.
    void selectToolWithActionName(KTString* name);
    // Posts the did-choose notification, then sends the chosen subtool's (else
    // tool's) action to the responder when the entry is enabled and has one.
    void sendAction();

    //==============================================================================
    // Settings

    _KTSize getCellSize() const { return _cellSize; }
    void setCellSize(_KTSize size) { _cellSize = size; }
    void showsSelectedTool(bool flag) { _showsSelectedTool = flag; }
    bool getShowsSelectedTool() const { return _showsSelectedTool; }
    void setSendsNotificationActionsOnOpenAndClose(bool flag) { _sendsNotificationActionsOnOpenAndClose = flag; }
    bool sendsNotificationActionsOnOpenAndClose() const { return _sendsNotificationActionsOnOpenAndClose; }
    // True while the pop-up tracks the mouse.
    bool isPoppedUp() const { return _isPoppedUp; }

    //==============================================================================
    // Geometry: cells of the cell size, the tool row from (0, 0), a subtool column from (0, 0)

    _KTSize getToolBarSize();
    _KTSize getSubtoolBarSize(int toolIndex);
    _KTRect getToolRect(int index);
    _KTRect getSubtoolRect(int toolIndex, int subtoolIndex);
    // -1 outside the row.
    int getToolIndexForPoint(_KTPoint point);
    // -1 without a selected tool or outside its column.
    int getSubtoolIndexForPoint(_KTPoint point);

    //==============================================================================
    // Drawing into the current graphics context

    void drawToolBar();
    void drawSubtoolBar(int toolIndex);
    // A yellow box with the text near the cell under the point; nothing for nil.
    void drawToolTip(_KTPoint point, KTString* text);
    void willDraw() {}

    //==============================================================================
    // The pop-up (KTToolBoxPopUp.cpp)

    // Shows the tool row at the mouse (or over view), tracks the mouse until
    // the button is released, closes and sends the choice.
    void popUpWithMouseDownEvent(KTView* view, KTEvent* event);
    // Places, sizes and shows the subtool column of the selected tool.
    void _updateSubtoolView();
    // Hands a mouse event to the worker view under the mouse; answers whether one took it.
    bool _tryToHandleEvent(KTEvent* event);

private:
    int _selectedTool = -1;
    int _selectedSubtool = -1;
    KTList* _tools = nullptr;
    KTResponder* _responder = nullptr;
    _KTSize _cellSize = {20, 20};
    bool _sendsNotificationActionsOnOpenAndClose = true;
    bool _isPoppedUp = false;
    bool _showsSelectedTool = true;
};

KTObject* _KTNew_KTToolBox();

// One of the pop-up's two views: the tool row, or the subtool column of the
// selected tool. It tracks the mouse while the button is held.
class KTToolBoxWorkerView : public KTView {
public:
    // Not retained.
    void setToolBox(KTToolBox* toolBox) { _toolBox = toolBox; }
    KTToolBox* getToolBox() const { return _toolBox; }
    void setIsSubtoolColumn(bool flag) { _isSubtoolColumn = flag; }
    bool isSubtoolColumn() const { return _isSubtoolColumn; }
    void drawRect(_KTRect rect) override;
    // The tracking loop, until the mouse-up (or no event).
    bool handleEvent(KTEvent* event) override;

private:
    KTToolBox* _toolBox = nullptr;
    bool _isSubtoolColumn = false;
};
