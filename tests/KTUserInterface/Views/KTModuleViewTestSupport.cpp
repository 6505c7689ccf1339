/*
 * Builds a module definition as text, writes it where a module view can find it and reads back
 * what the view shows. A test describes its module in a ModuleFixture, writeModule turns that into
 * a .ktui file, and a module view with the same name loads it. The controller that the definition
 * names as owner adds its steps to the shared testJournal, which SetUp empties, so tests can
 * compare their order. The fixture's tag travels through the file as a tool tip, and shownTag
 * finds it again in the loaded views.
 */
#include "Views/KTModuleViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Views/KTRootView.h"

KT_IMPLEMENT_CLASS(TestModuleController, KTViewController)

void TestModuleController::didLoadUI()
{
    KTViewController::didLoadUI();
    // Noting whether the view is set shows that the owner has it before it is told of the load.
    testJournal().push_back(std::string("didLoadUI ") + (getView() ? "with view" : "without view"));
}

void TestModuleController::viewWasAddedToSuperview()
{
    KTViewController::viewWasAddedToSuperview();
    testJournal().push_back("viewWasAddedToSuperview");
}

void TestModuleController::viewWillRemoveFromSuperview()
{
    // The entry is made before the base class acts, the reverse of the two methods above.
    testJournal().push_back("viewWillRemoveFromSuperview");
    KTViewController::viewWillRemoveFromSuperview();
}

// Records refer to each other by their "@id" number. Records 3 and 11 to 16 are written in each
// case, and the fixture's options decide whether the root list, the connections or the group refer
// to them.
std::string moduleDefinitionText(const ModuleFixture& f)
{
    std::string roots = f.withOwner ? "\"@0\" = 3; \"@1\" = 4; \"@2\" = 10;" : "\"@0\" = 4; \"@1\" = 10;";
    int rootCount = f.withOwner ? 3 : 2;
    if (!f.extraGroupName.empty()) {
        // The list's keys run on from the roots already there, so the extra group is "@3" with an
        // owner and "@2" without, and the count has to grow with it.
        roots += " \"@" + std::to_string(rootCount) + "\" = 15;";
        ++rootCount;
    }
    std::string connections = f.bindWindow ? "count = 1; \"@0\" = 11;" : "count = 0;";
    return definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = " + std::to_string(rootCount) + "; " + roots,
        "\"@id\" = 2; \"@isa\" = KTList; " + connections,
        f.withOwner ? "\"@id\" = 3; \"@isa\" = TestModuleController; UIDObjectName = \"Files Owner\";"
                    : "\"@id\" = 3; \"@isa\" = KTView; UIDObjectName = Spare;",
        "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"" + f.contentSize + "\"; minContentSize = \""
            + f.minContentSize + "\"; \"@rootView\" = 6;",
        "\"@id\" = 6; \"@isa\" = KTRootView; frame = \"0,0," + f.contentSize + "\"; \"@subviews\" = 7;",
        "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 8;",
        "\"@id\" = 8; \"@isa\" = KTView; frame = \"" + f.subviewFrame + "\"; \"@superview\" = 6; toolTip = " + f.tag + ";",
        "\"@id\" = 10; \"@isa\" = KTDisplayGroup; UIDObjectName = DisplayGroup;" + std::string(f.bindWindow ? " \"@associations\" = 16;" : ""),
        "\"@id\" = 11; \"@isa\" = KTUIDAssocConnection; \"@object\" = 10; \"@target\" = 4; \"@association\" = 12; "
        "ownsTarget = YES; needsToBeEstablished = YES;",
        "\"@id\" = 12; \"@isa\" = KTAssociation; \"@object\" = 4; \"@bindings\" = 13;",
        "\"@id\" = 13; \"@isa\" = KTList; count = 1; \"@0\" = 14;",
        "\"@id\" = 14; \"@isa\" = KTAssociationBinding; aspect = value; key = name; \"@displayGroup\" = 10;",
        "\"@id\" = 16; \"@isa\" = KTList; count = 1; \"@0\" = 12;",
        "\"@id\" = 15; \"@isa\" = KTDisplayGroup; UIDObjectName = \"" + (f.extraGroupName.empty() ? std::string("Unused") : f.extraGroupName) + "\";",
    });
}

void ModuleViewTest::SetUp()
{
    DefinitionTest::SetUp();
    // The definitions name this class only as text, so its class description is asked for before a
    // module is loaded.
    TestModuleController::getClassDescriptionOfClass();
    addSearchFolder();
    window = makeWindow();
    window->setContentSize(KTMakeSize(600, 400));
    testJournal().clear();
}

void ModuleViewTest::writeModule(const std::string& name, const ModuleFixture& fixture)
{
    write(name + ".ktui", moduleDefinitionText(fixture));
}

KTRef<KTModuleView> ModuleViewTest::makeModuleView(_KTRect frame, const char* name, bool add)
{
    KTRef<KTModuleView> module = KTRef<KTModuleView>::adopt(KTNewObject<KTModuleView>());
    module->setFrame(frame);
    // The name and frame are set before the view joins the window, because joining is what starts
    // the load.
    if (name)
        module->setUIName(KTString::createWithCString(name));
    if (add)
        window->addView(module.get());
    return module;
}

std::string ModuleViewTest::shownTag(KTModuleView* module)
{
    if (module->getSubviews()->getCount() == 0)
        return "(none)";
    auto* loaded = static_cast<KTView*>(module->getSubviews()->getObjectAtIndex(0));
    if (loaded->getSubviews()->getCount() == 0)
        return "(empty)";
    // Two levels down: the module view holds the loaded view, and that one's first subview carries
    // the tag.
    KTString* tip = static_cast<KTView*>(loaded->getSubviews()->getObjectAtIndex(0))->getToolTip();
    return tip ? tip->getCString() : "(no tip)";
}
