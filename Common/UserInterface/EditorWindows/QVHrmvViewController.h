// QVHrmvViewController: the base of the family's editor window controllers
// (note editor, definition editor, arrangement window). A subclass builds its
// window with a melody view in it, hands the view over (setHrmvView) and ends
// its makeWindow with this base's; the melody view finds its arrangement
// through this controller's document.
//
//     void QVEditorController::makeWindow()
//     {
//         ... window, scroll view, editor view ...
//         setHrmvView(editorView);
//         QVHrmvViewController::makeWindow();
//     }
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Windows/KTWindowController.h"

class QVHrmvView;

class QVHrmvViewController : public KTWindowController {
    KT_DECLARE_CLASS(QVHrmvViewController)
public:
    void initObject() override;
    void releaseObjects() override;
    // Registers the melody view for the arrangement's tone-scale and
    // time-scale notifications; makes no window itself.
    void makeWindow() override;
    // Tells the melody view that its window closes and takes it off the
    // notification center before the window goes.
    void close() override;

    //==============================================================================
    // What the editor controllers answer (in this order of slots)

    virtual QVHrmvView* getHrmvView();
    virtual void makeToolBoxView();
    virtual void windowDidResignMain();
    virtual void otherHrmvViewControllerDidBecomeCurrent(QVHrmvViewController* other);
    virtual _KTRect getInspectorFrame();
    // Refreshes the window's controls after the melody view changed.
    virtual void updateControls(bool full);

    // Retained; the subclass sets it when it builds its window.
    void setHrmvView(QVHrmvView* view);

private:
    QVHrmvView* _hrmvView = nullptr;
    KTView* _inspectorView = nullptr;
};

KTObject* _KTNew_QVHrmvViewController();
