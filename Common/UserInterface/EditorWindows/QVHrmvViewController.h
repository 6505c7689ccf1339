// QVHrmvViewController: the base of the family's editor window controllers
// (note editor, definition editor, arrangement window). It owns what they
// share: the melody view, the quantise and scale-snap buttons (through its
// logic), the panes shown above the melody view (view controllers found by
// class name, their visibility stored per window class in the preferences),
// the tool bar with the tool box and the inspector area, the layout of all
// of them, the actions common to the melody-view windows and the
// application's current-window bookkeeping. A subclass builds its window with
// a melody view in it, hands the view over (setHrmvView) and ends its
// makeWindow with this base's; the melody view finds its arrangement through
// this controller's document.
//
//     void QVEditorController::makeWindow()
//     {
//         ... window, scroll view, editor view ...
//         setHrmvView(editorView);
//         makeToolBoxView();
//         setShowsToolBar(true);
//         QVHrmvViewController::makeWindow();
//     }
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Windows/KTWindowController.h"

class KTDictionary;
class KTList;
class KTToolBoxView;
class QVHrmvView;
class QVHrmvViewControllerLogic;

// Where new note-editor and arrangement windows are put before their stored
// geometry is applied: (50, 50) for every window.
_KTPoint QVNextWindowLocation(KTWindow* window);

class QVHrmvViewController : public KTWindowController {
    KT_DECLARE_CLASS(QVHrmvViewController)
public:
    void initObject() override;
    void releaseObjects() override;
    // The logic first; then the common actions (see the table in the .cpp).
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // Registers the melody view for the arrangement's tone-scale and
    // time-scale notifications; makes no window itself.
    void makeWindow() override;
    // Makes this controller the application's current one.
    void windowDidBecomeMain() override;
    void windowDidSize() override;
    // Hands the current-window role on, tells the melody view that its
    // window closes and lets go of the panes before the window goes.
    void close() override;

    //==============================================================================
    // What the editor controllers answer (in this order of slots)

    virtual QVHrmvView* getHrmvView();
    // The tool box view at (12, 38) showing the melody view's tools, and the
    // inspector area beside it.
    virtual void makeToolBoxView();
    virtual void windowDidResignMain();
    virtual void otherHrmvViewControllerDidBecomeCurrent(QVHrmvViewController* other);
    // Raises "KTNotImplementedException" without an inspector area.
    virtual _KTRect getInspectorFrame();
    // The buttons, then every shown pane that is an inspector.
    virtual void updateControls(bool full);
    virtual void updateMenu();
    virtual void showMelodySelectorAndPlayedTracksPopup(bool show);
    virtual void setShowsToolBar(bool show);
    // While panes come and go the bottom edge of the visible area stays in view.
    virtual bool shouldKeepHrmvViewBottomEgde();
    // An unknown class name is ignored and nothing is stored.
    virtual void setShowsViewControllerWithClassname(KTString* name, bool show);
    virtual bool showsViewControllerWithClassname(KTString* name);
    // Made on first request and kept until the window closes; none for an
    // unknown class name.
    virtual KTViewController* getViewControllerWithClassname(KTString* name);
    virtual void sortViewControllers();
    virtual bool allowsMultipleViewControllersPerRow();
    // Raises "KTInternalInconsistencyException" for a pane not shown.
    virtual _KTRect getFrameForViewController(KTViewController* controller);
    // "<controller class>_Shows_<pane class>".
    virtual KTString* getPreferencesKeyForViewControllerVisibility(KTString* name);
    // Absent values hide the pane.
    virtual void showViewControllersAsStoredInPreferences(KTList* names);
    // The layout of panes, tool bar and scroll view.
    virtual void _controllerSetupDidChange();
    // Width kept free right of the inspector area.
    virtual float getRightInspectorMargin();

    KTList* getInstalledViewControllers() const { return _installedViewControllers; }
    bool showsToolBar() const { return _showsToolBar; }
    void toggleShowsViewControllerWithClassname(KTString* name);

    // Retained; the subclass sets it when it builds its window.
    void setHrmvView(QVHrmvView* view);
    QVHrmvViewControllerLogic* getLogic() const { return _logic; }
    KTView* getInspectorView() const { return _inspectorView; }
    KTToolBoxView* getToolBoxView() const { return _toolBoxView; }

private:
    // "KTMToggle…", panes, tempo and adaption actions; false for others.
    bool handleCommonAction(KTAction* action);
    void toggleCorrectDefinitionTool();

    QVHrmvView* _hrmvView = nullptr;
    KTList* _installedViewControllers = nullptr;
    KTDictionary* _viewControllersByClassname = nullptr;
    KTView* _inspectorView = nullptr;
    KTToolBoxView* _toolBoxView = nullptr;
    bool _showsToolBar = false;
    QVHrmvViewControllerLogic* _logic = nullptr;
};

KTObject* _KTNew_QVHrmvViewController();
