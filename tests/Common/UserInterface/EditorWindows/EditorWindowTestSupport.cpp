/*
 * Gives editor-window tests a controller that runs without a display and without touching the
 * user's stored preferences. The fixture's members set up the temporary preferences before SetUp
 * runs; SetUp then joins application, document, controller and a hand-built scroll view. Actions
 * sent through sendFromMenu go straight to a target, and the recording view keeps the inspector
 * actions it is handed for the test to compare.
 */
#include "EditorWindowTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <unistd.h>

namespace editorwindowtest {

KT_IMPLEMENT_CLASS(RecordingView, TestHrmvView)
KT_IMPLEMENT_CLASS(SizedPane, KTViewController)
KT_IMPLEMENT_CLASS(WidePane, SizedPane)
KT_IMPLEMENT_CLASS(NarrowPane, SizedPane)

TemporaryPreferences::TemporaryPreferences()
{
    static int counter = 0;
    // Process id and counter keep parallel processes and successive fixtures apart: the third
    // instance in process 812 gets "qv-editor-window-812-3".
    _folder = std::filesystem::temp_directory_path() / ("qv-editor-window-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(_folder);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((_folder / "prefs").c_str()));
}

TemporaryPreferences::~TemporaryPreferences()
{
    // The default preferences are reset while the folder of their file still exists; only then is
    // the folder removed.
    KTPreferences::_resetDefaultPreferences();
    std::filesystem::remove_all(_folder);
}

void RecordingView::handleInspectorAction(KTAction* action, float value, KTList*)
{
    // A null action or one without a name is recorded under an empty name, so the value is kept.
    // The base class is not called and the notes are not recorded.
    inspectorActions.emplace_back(action && action->getName() ? action->getName()->getCString() : "", value);
}

void RecordingView::setCurrentInspector(KTViewController* inspector)
{
    // Retaining first matters when the current inspector is passed again: releasing first could
    // destroy it. Null just clears the field.
    if (inspector)
        inspector->retain();
    if (_currentInspector)
        _currentInspector->release();
    _currentInspector = inspector;
}

void SizedPane::makeView()
{
    const _KTSize size = paneSize();
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(0, 0, size.width, size.height));
    // A filling subview keeps the size through trimming.
    KTRef<KTView> content = KTRef<KTView>::adopt(KTNewObject<KTView>());
    content->setFrame(KTMakeRect(0, 0, size.width, size.height));
    view->addSubview(content.get());
    _setView(view.get());
}

void ControllerTest::SetUp()
{
    // Asking for the descriptions up front makes both pane classes known before anything looks
    // them up by name.
    WidePane::getClassDescriptionOfClass();
    NarrowPane::getClassDescriptionOfClass();
    application = KTNewObject<TestFamilyApplication>();
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    document = KTNewObject<QVArrangementDocument>();
    controller = KTNewObject<QVHrmvViewController>();
    window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(900, 529));
    document->_addWindowController(controller);
    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scrollView = scroll.get();
    // The scroll view fills the content above a 45-point strip: 45 + 484 = 529.
    scrollView->setFrame(KTMakeRect(0, 45, 900, 484));
    KTRef<KTRulerView> ruler = KTRef<KTRulerView>::adopt(KTNewObject<KTRulerView>());
    scrollView->setHorizontalRulerView(ruler.get());
    KTRef<RecordingView> made = KTRef<RecordingView>::adopt(KTNewObject<RecordingView>());
    view = made.get();
    // Larger than the 900 × 484 scroll view, so there is room to scroll both ways.
    view->setFrame(KTMakeRect(0, 0, 4000, 800));
    scrollView->setDocumentView(view);
    window->addView(scrollView);
    controller->setHrmvView(view);
    controller->makeWindow();
}

void ControllerTest::TearDown()
{
    controller->close();
    controller->release();
    document->release();
    application->release();
}

// The note editor's quantise menu: eleven grids, a separator, "Autostretch".
KTMenu* ControllerTest::quantizeMenu()
{
    KTMenu* menu = KTNewObject<KTMenu>();
    for (const char* title : {"Bar", "1/4", "1/4 T", "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "Seconds", "SMPTE"})
        menu->addItem(KTMenuItem::createWithParameters(KTString::createWithCString(title), KTSTR("QVTakeQuantizeSizeAction"), nullptr, view));
    menu->addSeparatorItem();
    menu->addItem(KTMenuItem::createWithParameters(KTSTR("Autostretch"), KTSTR("QVToggleIsNoteAdaptionToTempoActiveAction"), nullptr, controller));
    // Tags follow the position, separator included: "Bar" is 1, "SMPTE" 11, the separator 12 and
    // "Autostretch" 13.
    for (int i = 0; i < menu->getItemCount(); ++i)
        menu->getItemAtIndex(i)->setTag(i + 1);
    return static_cast<KTMenu*>(menu->autorelease());
}

// The item is only the sender that the action reports; no menu dispatch or validation takes place.
void ControllerTest::sendFromMenu(const char* name, int tag, KTResponder* target)
{
    KTMenuItem* item = KTMenuItem::createWithParameters(KTString::createWithCString(name), KTString::createWithCString(name));
    item->setTag(tag);
    KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
    action->setSendingMenuItem(item);
    target->handleAction(action);
}

} // namespace editorwindowtest
