// KTToolBoxView: shows a tool box's tool row permanently inside a window,
// the selected tool in its on state. A click chooses the tool under the
// mouse at once; holding the button for a moment (0.1 s) or dragging opens
// the tool box as a pop-up over the view, so that subtools can be reached.
// It redraws itself on the tool box's notifications.
//
//     KTRef<KTToolBoxView> view = KTRef<KTToolBoxView>::adopt(KTNewObject<KTToolBoxView>());
//     view->setFrame(KTMakeRect(12, 38, 120, 20));
//     view->setToolBox(editorTools);
//     view->sizeToFit();                  // one square cell per tool
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTToolBox;

class KTToolBoxView : public KTView {
    KT_DECLARE_CLASS(KTToolBoxView)
public:
    void releaseObjects() override;
    // Redraws on "KTToolBoxDidChooseToolNotification" and
    // "KTToolBoxToolChangedStateNotification".
    void handleNotification(KTNotification* notification) override;

    // Retained; observes the tool box's choices and every tool's state changes.
    void setToolBox(KTToolBox* toolBox);
    KTToolBox* getToolBox();

    // Keeps origin and height; the width is the height times the tool count (at least 1).
    void sizeToFit() override;
    void drawRect(_KTRect rect) override;
    // Any mouse-down selects and sends the tool under the mouse, then opens
    // the pop-up unless the button comes up within 0.1 s. A press beyond the
    // last tool does nothing.
    bool handleEvent(KTEvent* event) override;
    KTString* getToolTipForPoint(_KTPoint point) override;
    _KTRect getToolTipRectForPoint(_KTPoint point) override;
    // 0.2 seconds.
    double getAutoContextMenuTimeInterval() override;

private:
    KTToolBox* _toolBox = nullptr;
};

KTObject* _KTNew_KTToolBoxView();
