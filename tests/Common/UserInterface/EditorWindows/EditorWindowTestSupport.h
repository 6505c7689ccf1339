// What the editor-window tests share: a preferences store of their own in a
// temporary folder, a melody view that records the inspector actions it
// receives, panes of fixed sizes found by class name, and a fixture that
// puts the recording view into the scroll view of a melody-view controller's
// headless 900 × 529 window whose document holds a real arrangement.
#pragma once

#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace editorwindowtest {

using namespace hrmvtest;

// The default preferences live in a fresh temporary file while it exists.
class TemporaryPreferences {
public:
    TemporaryPreferences();
    ~TemporaryPreferences();
    KTPreferences* get() { return KTPreferences::getDefaultPreferences(); }

private:
    std::filesystem::path _folder;
};

// Records inspector actions as (name, value); beat snap follows its own
// switch whatever the grid, as in the note editor.
class RecordingView : public TestHrmvView {
    KT_DECLARE_CLASS(RecordingView)
public:
    void handleInspectorAction(KTAction* action, float value, KTList* notes) override;
    bool visibleGridAndBeatSnapAreIndependent() override { return true; }
    int getRepresentationViewType() override { return viewType; }
    // Retained; released with the view.
    void setCurrentInspector(KTViewController* inspector);
    std::vector<std::pair<std::string, float>> inspectorActions;
    int viewType = 2;
};

// A pane whose view is (width × height); the subclasses fix the size.
class SizedPane : public KTViewController {
    KT_DECLARE_CLASS(SizedPane)
public:
    void makeView() override;
    virtual _KTSize paneSize() { return KTMakeSize(100, 20); }
};
class WidePane : public SizedPane {
    KT_DECLARE_CLASS(WidePane)
public:
    _KTSize paneSize() override { return KTMakeSize(400, 60); }
};
class NarrowPane : public SizedPane {
    KT_DECLARE_CLASS(NarrowPane)
public:
    _KTSize paneSize() override { return KTMakeSize(300, 40); }
};

class ControllerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    KTMenu* quantizeMenu();
    void sendFromMenu(const char* name, int tag, KTResponder* target);

    ScopedPool pool;
    HeadlessLoopScope loop;
    TemporaryPreferences preferences;
    TestFamilyApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVHrmvViewController* controller = nullptr;
    KTWindow* window = nullptr;
    KTScrollView* scrollView = nullptr;
    RecordingView* view = nullptr;
};

} // namespace editorwindowtest
