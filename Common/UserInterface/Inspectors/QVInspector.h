// QVInspector: the base of the tool inspectors, the strip of controls a
// melody view shows for its current tool in its editor window. An inspector
// never changes the model: every edit becomes a named action with one number
// handed to the melody view (handleInspectorAction), which applies it as one
// undo step and asks the inspector to refresh (updateControls). Each concrete
// inspector answers a type number by which the melody views make, keep and
// replace it.
//
//     QVInspector* inspector = view->createInspectorForType(2);
//     inspector->initForHrmvView(view);
//     inspector->installInView(rootView, controller->getInspectorFrame());
//     inspector->updateControls(true);
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Controllers/KTViewController.h"

class QVHrmvView;

class QVInspector : public KTViewController {
    KT_DECLARE_CLASS(QVInspector)
public:
    void releaseObjects() override;
    // A release that leaves the inspector alive registers it with the
    // retain-cycle detector, so that a forgotten reference shows up.
    void release() override;
    // An undo or redo refreshes the controls.
    void handleNotification(KTNotification* notification) override;
    void responderHierarchyWillBeReleased() override;
    void handleAction(KTAction* action) override;
    // A 500 × 20 strip whose width follows its superview.
    void makeView() override;
    // Keeps a taller strip vertically centred on the area.
    void installInView(KTView* superview, _KTRect frame) override;
    void removeFromView() override;

    //==============================================================================
    // What the concrete inspectors answer (in this order of slots)

    // 0 for the base.
    virtual int getInspectorType();
    // Not retained; called before the view is made.
    virtual QVInspector* initForHrmvView(QVHrmvView* view);
    // True: the enabling of the controls is decided again; false: the shown values.
    virtual void updateControls(bool full);

    QVHrmvView* getHrmvView() const { return _hrmvView; }

    // Class-wide: load the views of the pitch and select inspectors from
    // their interface definitions instead of building them. Off.
    static bool loadsNamedViews();
    static void setLoadsNamedViews(bool flag);

protected:
    bool hasMadeView() const { return _hasView; }

    QVHrmvView* _hrmvView = nullptr;

private:
    bool _hasView = false;
    bool _isInstalled = false;
};

KTObject* _KTNew_QVInspector();
