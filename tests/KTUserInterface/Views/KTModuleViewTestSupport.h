// What the module-view and module-view association tests share: module
// definitions written as fixtures, an owner controller that journals the
// steps of joining a module view, and a module view in a headless window.
#pragma once

#include "Definitions/KTDefinitionTestSupport.h"

#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Views/KTModuleView.h"

#include <string>

// Journals "didLoadUI <has view>" and "viewWasAddedToSuperview".
class TestModuleController : public KTViewController {
    KT_DECLARE_CLASS(TestModuleController)
public:
    void didLoadUI() override;
    void viewWasAddedToSuperview() override;
    void viewWillRemoveFromSuperview() override;
};

// A module: its owner (a TestModuleController, or ownerEntry), a window of
// contentSize and minContentSize whose root view holds one view tagged with
// the module's tag, and a display group "DisplayGroup". With bindWindow an
// association whose object is the window is bound to the group.
struct ModuleFixture {
    std::string tag = "module";
    std::string contentSize = "250,250";
    std::string minContentSize = "0,0";
    std::string subviewFrame = "10,10,100,40";
    bool withOwner = true;
    bool bindWindow = false;
    std::string extraGroupName;
};
std::string moduleDefinitionText(const ModuleFixture& fixture);

class ModuleViewTest : public DefinitionTest {
protected:
    void SetUp() override;
    // Writes the module under name into the search folder.
    void writeModule(const std::string& name, const ModuleFixture& fixture = ModuleFixture());
    // A module view of frame in a 600 x 400 window, not yet added when add is false.
    KTRef<KTModuleView> makeModuleView(_KTRect frame, const char* name, bool add = true);
    // The tool tip of the loaded view's first subview, "(none)" without one.
    std::string shownTag(KTModuleView* module);

    KTRef<KTWindow> window;
};
