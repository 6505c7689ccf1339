// QVHrmvViewControllerLogic: the companion of every melody-view window
// controller that builds and keeps up to date the two small pull-down
// buttons in the corners of the window's scroll view: the quantise button
// above the vertical ruler (its menu picks the time grid or the seconds and
// SMPTE displays; a click switches beat snap; its face pictures the grid) and
// the note editor's scale-snap button left of the horizontal scroller.
//
//     _logic = QVHrmvViewControllerLogic::createWithController(this);
//     _logic->retain();
//     _logic->createQuantizeButton(scrollView, quantizeMenu);  // tags 1 to 11
//     if (_logic->handleAction(action, melodyView)) return;    // first, in handleAction
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTAction;
class KTDictionary;
class KTImage;
class KTMenu;
class KTPullDownButton;
class KTResponder;
class KTScrollView;
class QVArrangementDocument;
class QVEditorView;
class QVHrmvView;

class QVHrmvViewControllerLogic : public KTObject {
    KT_DECLARE_CLASS(QVHrmvViewControllerLogic)
public:
    void initObject() override;
    void releaseObjects() override;

    // The face of the quantise button for a grid (quanta per step; −1 one
    // bar, −2 SMPTE, −3 seconds), drawn once per face, size, appearance and
    // pressed state and cached for the whole process.
    virtual KTImage* getQuantizePopUpImageForQuanta(int quanta, bool pressed);

    // A new autoreleased logic; controller is not retained (it owns the logic).
    static QVHrmvViewControllerLogic* createWithController(KTResponder* controller);
    // The process-wide cache of button faces, made on first use.
    static KTDictionary* _getImageCache();

    // Once per window: a second call is an assertion failure.
    void createQuantizeButton(KTScrollView* scrollView, KTMenu* menu);
    void createScaleSnapButton(KTScrollView* scrollView, QVHrmvView* view);
    KTPullDownButton* getQuantizeButton() const { return _quantizePullDownButton; }
    KTPullDownButton* getScaleSnapButton() const { return _scaleSnapPullDownButton; }

    // Checks the menu item of the view's grid or display and sets the face.
    void updateQuantizeButton(QVHrmvView* view, QVArrangementDocument* document);
    // The button's integer value follows the view's default scale snap.
    void updateScaleSnapButton(QVHrmvView* view);
    // 0 none, 1 note snap, 2 scale snap.
    static int getScaleSnapModeForEditorView(QVEditorView* view);
    // Choices other than 0, 1 and 2 change nothing.
    void setScaleSnapModeForEditorView(int choice, QVEditorView* view);
    // True for the three actions this object answers for, even when there
    // was no view or button to act on.
    bool handleAction(KTAction* action, QVHrmvView* view);

    // The quantise menu's tag for a grid (2 for a grid it does not list).
    static int getTagForQuanta(int quanta);

private:
    KTPullDownButton* _scaleSnapPullDownButton = nullptr;
    KTPullDownButton* _quantizePullDownButton = nullptr;
    KTResponder* _controller = nullptr;
};

KTObject* _KTNew_QVHrmvViewControllerLogic();
