// The correct-pitch assistant over a note-editor window in real GTK windows:
// a click released on the centre slider's right end corrects the notes at
// once, a click on OK ends the modal run and leaves one undo step "Correct
// Pitch"; and the preferences' detection page lists the default sets. Needs
// a display (CI gives it a virtual one); without one the test is skipped,
// never passed.
#include "EditorWindows/EditorWindowTestSupport.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "GtkWindowTestSupport.h"

#include "Common/UserInterface/Assistants/QVCorrectPitchPanel.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/Preferences/QVDetectParametersPrefCtrl.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <gtk/gtk.h>

namespace editorwindowtest {
namespace {

// The shipped definitions are searched from the first test on.
void assistantSmokeDefinitionsSearched()
{
    static const bool searched = [] {
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        return true;
    }();
    (void)searched;
}


struct AssistantClicks {
    KTEventLoop* loop = nullptr;
    QVMelody* melody = nullptr;
    int step = 0;
    int ticks = 0;
};

GdkWindow* assistantArea(KTEventLoop* loop)
{
    KTWindow* window = QVCorrectPitchPanel::getCorrectPitchPanel()->getWindow();
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(loop->getPlatformLoop());
    auto* area = window && window->getPrivate() ? static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate())) : nullptr;
    GdkWindow* areaWindow = area ? gtk_widget_get_window(area) : nullptr;
    return areaWindow && gdk_window_is_viewable(areaWindow) ? areaWindow : nullptr;
}

void clickAt(GdkWindow* window, int x, int y)
{
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, window, x, y, 0));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, window, x, y, GDK_BUTTON1_MASK));
}

// First a click on the centre slider's right end, then, once the notes moved,
// a click on OK; after five seconds the run is ended so the test fails
// instead of hanging.
gboolean clickAssistant(gpointer data)
{
    auto* state = static_cast<AssistantClicks*>(data);
    if (++state->ticks > 100) {
        KTApplication::getApplication()->stopModalWithResult(-1);
        return G_SOURCE_REMOVE;
    }
    GdkWindow* area = assistantArea(state->loop);
    if (!area || gtk_events_pending())
        return G_SOURCE_CONTINUE;
    QVCorrectPitchPanel* panel = QVCorrectPitchPanel::getCorrectPitchPanel();
    if (state->step == 0) {
        const _KTRect slider = panel->getCenterSlider()->getFrame();
        clickAt(area, int(slider.x + slider.width - 1), int(slider.y + slider.height / 2));
        state->step = 1;
        return G_SOURCE_CONTINUE;
    }
    if (state->melody->isEmpty() || state->melody->noteAt(0)->pitchCenter() > 6001)
        return G_SOURCE_CONTINUE;
    // OK sits in the lower right corner of the panel's definition, which
    // fills the window. Asked for its view while the window shows it, the
    // panel would load a second one and lose its window, which then stays
    // open after the run.
    const _KTSize bounds = panel->getWindow()->getContentSize();
    clickAt(area, int(bounds.width - 62), int(bounds.height - 20));
    state->step = 2;
    return G_SOURCE_REMOVE;
}

TEST(EditAssistantSmokeTest, ASliderReleaseCorrectsAndOKLeavesOneStepOnGtk)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    TemporaryPreferences preferences;
    // The editor's window asks for the default audio device when it comes to the front.
    PlatformHeadlessAudioSystem audio;
    PlatformAudioSystem::setDefault(&audio);
    KTAudioDevice::_resetDevices();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    KTAudioDevice::setDefaultDevice(device.get());
    assistantSmokeDefinitionsSearched();
    KTRef<TestFamilyApplication> application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
    const float pitches[] = {6030, 6130};
    for (int i = 0; i < 2; ++i) {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(i, i, i + 1, pitches[i]);
        melody->_insertNoteAtIndex(note.get(), i);
    }
    KTRef<QVEditorController> controller = KTRef<QVEditorController>::adopt(KTNewObject<QVEditorController>());
    document->_addWindowController(controller.get());
    controller->makeWindow();
    KTRef<KTList> melodies = KTRef<KTList>::adopt(KTNewObject<KTList>());
    melodies->addObject(melody);
    controller->addMelodies(melodies.get());
    ASSERT_NE(showAndDrawWindow(display.loop.get(), controller->getWindow()), nullptr);

    // The set-up's edits end their undo step as an event's end would.
    KTUndoManager* undo = document->getArrangement()->getUndoManager();
    undo->newUndoFrame();
    const int stepsBefore = undo->_getUndoStack()->getCount();
    AssistantClicks state{display.loop.get(), melody};
    const guint timer = g_timeout_add(50, clickAssistant, &state);
    controller->handleAction(KTAction::createWithName(KTSTR("QVCorrectPitchAction")));
    if (state.step < 2)
        g_source_remove(timer);
    EXPECT_EQ(state.step, 2);
    EXPECT_EQ(QVCorrectPitchPanel::getCorrectPitchPanel()->getLastModalResult(), 1);
    EXPECT_NEAR(melody->noteAt(0)->pitchCenter(), 6000, 1);
    EXPECT_NEAR(melody->noteAt(1)->pitchCenter(), 6100, 1);
    undo->newUndoFrame();
    ASSERT_EQ(undo->_getUndoStack()->getCount(), stepsBefore + 1);
    EXPECT_STREQ(undo->getNextUndoActionName()->getCString(), "Undo Correct Pitch");
    controller->close();

    QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
    KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
    panel->setWindowWidth(450);
    KTRef<QVDetectParametersPrefCtrl> page = KTRef<QVDetectParametersPrefCtrl>::adopt(KTNewObject<QVDetectParametersPrefCtrl>());
    panel->addPreferenceController(KTSTR("Detection"), page.get());
    panel->orderFront();
    ASSERT_NE(page->getTableView(), nullptr);
    std::vector<std::string> titles;
    for (int row = 0; row < page->getTableViewRowCount(page->getTableView()); ++row)
        titles.push_back(KTCast<KTString>(page->getValueForTableViewRow(page->getTableView(), row, page->getTitleColumn()))->getCString());
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 2), (std::vector<std::string>{"Melodic", "Percussive"}));
    panel->close();
    KTAudioTimeManager::getTimeManager()->setAudioDevice(nullptr);
    KTAudioDevice::_resetDevices();
    PlatformAudioSystem::setDefault(nullptr);
}

} // namespace
} // namespace editorwindowtest
