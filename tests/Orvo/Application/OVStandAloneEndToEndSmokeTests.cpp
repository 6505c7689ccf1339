// The stand-alone instrument end to end on GTK, as the run command starts it
// on a first start: fresh preferences, the demo program named on the command
// line, a device of the headless audio system driven by the test and one
// in-memory MIDI source. The browser offers the demo bank; a key played on
// the source sounds in the device's output and lights its row; the window's
// pixels show the keyboard and the tabs, and a click on the bank opens its
// folders; Ctrl+Q ends the program with its preferences written. The window
// is kept as a picture in the test's output folder. Each command of the
// program pull-down does its work through the real file choosers, and a
// key's edits in the window (Quantize, Delete in the note editor) change
// what the key's exported sound and MIDI file hold.
#include "StandAloneTestSupport.h"
#include "../Instrument/PitchTestSupport.h"
#include "../Panel/MidiNoteSpans.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "Orvo/Editor/OVEditorNoteRep.h"
#include "Orvo/Editor/OVEditorView.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "Platform/Events/PlatformMenus.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Panel/OVKeyboardTableView.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Panel/OVTabView.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <deque>
#include <functional>
#include <iterator>

namespace {

// Its resources where an installation has them beside the program: the
// project's resource folder.
class EndToEndStandAloneApplication : public RecordingStandAloneApplication {
public:
    KTFilePath* getResourceFilePath() override { return posixFilePath(ZEPHRA_RESOURCES_DIR); }
};

// A picture of the window as the X server holds it.
class EndToEndScreenshot {
public:
    explicit EndToEndScreenshot(GdkWindow* area)
        : _pixels(gdk_pixbuf_get_from_window(area, 0, 0, gdk_window_get_width(area), gdk_window_get_height(area)))
    {
    }
    ~EndToEndScreenshot()
    {
        if (_pixels)
            g_object_unref(_pixels);
    }
    EndToEndScreenshot(const EndToEndScreenshot&) = delete;
    EndToEndScreenshot& operator=(const EndToEndScreenshot&) = delete;

    bool isValid() const { return _pixels != nullptr; }
    Rgb at(_KTPoint point) const { return at(int(point.x), int(point.y)); }
    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(_pixels) || y >= gdk_pixbuf_get_height(_pixels))
            return {-1, -1, -1};
        const guchar* p = gdk_pixbuf_read_pixels(_pixels) + y * gdk_pixbuf_get_rowstride(_pixels)
            + x * gdk_pixbuf_get_n_channels(_pixels);
        return {p[0], p[1], p[2]};
    }
    // How many pixels of the rectangle (window coordinates) differ from the colour.
    int countOtherThan(Rgb colour, _KTRect rect) const
    {
        int count = 0;
        for (int y = int(rect.y); y < int(rect.y + rect.height); ++y)
            for (int x = int(rect.x); x < int(rect.x + rect.width); ++x)
                count += at(x, y) != colour ? 1 : 0;
        return count;
    }
    // Kept as a PNG file in the test's output folder; answers its path.
    std::string save(const std::string& name) const
    {
        std::filesystem::create_directories(ZEPHRA_TEST_ARTEFACTS_DIR);
        const std::string file = std::string(ZEPHRA_TEST_ARTEFACTS_DIR) + "/" + name;
        GError* error = nullptr;
        if (!gdk_pixbuf_save(_pixels, file.c_str(), "png", &error, nullptr)) {
            g_error_free(error);
            return "";
        }
        return file;
    }

private:
    GdkPixbuf* _pixels;
};

int endToEndBrightness(Rgb colour) { return colour[0] + colour[1] + colour[2]; }

std::string endToEndDescription(KTView* view)
{
    const _KTRect frame = view->getFrame();
    char place[96];
    std::snprintf(place, sizeof place, " (%g,%g %gx%g)", frame.x, frame.y, frame.width, frame.height);
    KTString* name = view->getClassDescription()->getClassname();
    std::string text = name ? name->getCString() : "?";
    if (auto* control = KTCast<KTControl>(view))
        if (KTString* title = control->getTitle(); title && title->getLength() > 0)
            text += std::string(" \"") + title->getCString() + "\"";
    return text + place;
}

// What a user would see as a fault of the window's layout: a view of the
// window reaching outside it, or two views of one superview lying over each
// other (a view inside another is its subview, never its sibling).
void collectLayoutFaults(KTView* view, _KTRect window, std::vector<std::string>& faults)
{
    KTList* subviews = view->getSubviews();
    const int count = subviews ? subviews->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* subview = static_cast<KTView*>(subviews->getObjectAtIndex(i));
        const _KTRect frame = subview->getFrame();
        if (frame.width <= 0 || frame.height <= 0)
            continue;
        // A clip view's document scrolls: only what it shows must fit.
        const _KTPoint origin = subview->getSuperview()->transformPointToView(KTMakePoint(frame.x, frame.y), nullptr);
        if (!KTCast<KTClipView>(view) && !KTContainsRect(window, KTMakeRect(origin.x, origin.y, frame.width, frame.height)))
            faults.push_back(endToEndDescription(subview) + " reaches outside the window");
        for (int j = i + 1; j < count; ++j) {
            auto* other = static_cast<KTView*>(subviews->getObjectAtIndex(j));
            const _KTRect otherFrame = other->getFrame();
            if (otherFrame.width > 0 && otherFrame.height > 0 && KTIntersectsRect(frame, otherFrame))
                faults.push_back(endToEndDescription(subview) + " overlaps " + endToEndDescription(other));
        }
        collectLayoutFaults(subview, window, faults);
    }
}

// The pixels of a cell's text in the green of the look's data fields: its
// top and bottom pixel rows, or {-1, -1} without such pixels.
std::pair<int, int> textInkRows(const EndToEndScreenshot& shot, _KTRect cell)
{
    int top = -1;
    int bottom = -1;
    for (int y = int(cell.y); y < int(cell.y + cell.height); ++y)
        for (int x = int(cell.x); x < int(cell.x + cell.width); ++x) {
            const Rgb pixel = shot.at(x, y);
            if (pixel[1] > 110 && pixel[1] > pixel[0] + 40 && pixel[1] > pixel[2] + 40) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    return {top, bottom};
}

// What the user does inside the modal loops a command of the window opens,
// one step after the other, each step run by the main loop's timer until it
// says it is done: choose an item of the open framework menu, answer the
// GTK file chooser.
struct ModalSteps {
    Platform::GtkEventLoop* loop = nullptr;
    std::deque<std::function<bool()>> steps;
    int ticks = 0;
    std::vector<std::string> done;
    // Set by the tests whose work may open a dialog they did not ask for.
    bool answersStrays = false;
    // The dialog a step answered last: it may take a while to go.
    void* answered = nullptr;
};

gboolean runModalStep(gpointer data)
{
    auto* modal = static_cast<ModalSteps*>(data);
    if (!modal->steps.empty() && modal->steps.front()()) {
        modal->steps.pop_front();
        modal->ticks = 0;
    } else if (modal->steps.empty() && modal->answersStrays) {
        // A dialog no step waits for would hold the test in its loop for
        // good: it is cancelled and noted, and the test sees the note.
        if (auto* chooser = static_cast<GtkWidget*>(Platform::GtkFileDialogs::getRunningDialogWidget());
            chooser && chooser != modal->answered && gtk_widget_get_mapped(chooser)) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            modal->done.push_back("unexpected file chooser");
        } else if (auto* alert = static_cast<GtkWidget*>(modal->loop->getRunningAlertWidget());
                   alert && alert != modal->answered && gtk_widget_get_mapped(alert)) {
            gtk_dialog_response(GTK_DIALOG(alert), 100);
            modal->done.push_back("unexpected alert");
        }
    }
    return G_SOURCE_CONTINUE;
}

// The pointer onto the item with the title in the open menu window, pressed
// and released there.
std::function<bool()> chooseFromOpenMenu(ModalSteps* modal, KTMenu* menu, std::string title)
{
    return [modal, menu, title] {
        for (Platform::WindowIdentifier identifier : modal->loop->getWindowsFrontToBack()) {
            if (modal->loop->getWindowTitle(identifier) != "Menu" || !modal->loop->isWindowVisible(identifier))
                continue;
            auto* area = static_cast<GtkWidget*>(modal->loop->getWindowDrawingArea(identifier));
            GdkWindow* window = area ? gtk_widget_get_window(area) : nullptr;
            if (!window || !gdk_window_is_viewable(window))
                return false;
            KTAppearance* appearance = KTAppearance::getCurrentAppearance();
            // The window takes the menu's drawn size: its widest cell and
            // its cells' heights, and no empty area around them.
            float width = 0, height = 0;
            for (int i = 0; i < menu->getItemCount(); ++i) {
                const _KTSize cell = appearance->getMenuCellSize(menu->getItemAtIndex(i)->getTitle(), appearance->getSystemFont(), false);
                width = std::max(width, float(int(cell.width + 0.99f)));
                height += cell.height;
            }
            GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(area));
            EXPECT_EQ(gdk_window_get_width(shown), int(width)) << "the menu window's width";
            EXPECT_EQ(gdk_window_get_height(shown), int(height)) << "the menu window's height";
            float top = 0;
            for (int i = 0; i < menu->getItemCount(); ++i) {
                KTString* itemTitle = menu->getItemAtIndex(i)->getTitle();
                const float height = appearance->getMenuCellSize(itemTitle, appearance->getSystemFont(), false).height;
                if (textOf(itemTitle) == title) {
                    const int y = int(top + height / 2);
                    for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
                        GdkEvent* event = createPointerEvent(type, window, 12, y, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
                        gtk_main_do_event(event);
                        gdk_event_free(event);
                    }
                    modal->done.push_back("menu " + title);
                    return true;
                }
                top += height;
            }
            return false;
        }
        return false;
    };
}

// The running file chooser answered with the file: a save dialog is given
// the folder and the name, an open dialog the file selected; accepted once
// the chooser shows it.
std::function<bool()> answerFileChooser(ModalSteps* modal, std::string file)
{
    return [modal, file] {
        auto* dialog = static_cast<GtkWidget*>(Platform::GtkFileDialogs::getRunningDialogWidget());
        if (!dialog || !gtk_widget_get_mapped(dialog))
            return false;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        const std::filesystem::path chosen(file);
        const int tick = modal->ticks++;
        if (tick == 0) {
            gtk_file_chooser_set_current_folder(chooser, chosen.parent_path().c_str());
            if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE)
                gtk_file_chooser_set_current_name(chooser, chosen.filename().c_str());
            return false;
        }
        if (gtk_file_chooser_get_action(chooser) != GTK_FILE_CHOOSER_ACTION_SAVE) {
            gchar* selected = gtk_file_chooser_get_filename(chooser);
            const bool shown = selected && file == selected;
            g_free(selected);
            if (!shown) {
                if (tick % 5 == 1)
                    gtk_file_chooser_select_filename(chooser, file.c_str());
                return false;
            }
        } else if (tick < 8) {
            return false;
        }
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        modal->answered = dialog;
        modal->done.push_back("file " + chosen.filename().string());
        return true;
    };
}

// The alert running now, once it is on screen.
GtkWidget* shownAlert(ModalSteps* modal)
{
    auto* dialog = static_cast<GtkWidget*>(modal->loop->getRunningAlertWidget());
    return dialog && gtk_widget_get_mapped(dialog) ? dialog : nullptr;
}

// The buttons of the alert, in the order the user sees them.
std::vector<GtkWidget*> alertButtons(GtkWidget* dialog)
{
    std::vector<GtkWidget*> buttons;
    GtkWidget* box = gtk_widget_get_parent(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 100));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_BUTTON(item->data))
            buttons.push_back(GTK_WIDGET(item->data));
    g_list_free(children);
    return buttons;
}

// "title / text [buttons]" as the alert shows them.
std::string alertDescription(GtkWidget* dialog)
{
    gchar* title = nullptr;
    gchar* text = nullptr;
    g_object_get(dialog, "text", &title, "secondary-text", &text, nullptr);
    std::string description = std::string(title ? title : "") + " / " + (text ? text : "") + " [";
    g_free(title);
    g_free(text);
    const std::vector<GtkWidget*> buttons = alertButtons(dialog);
    for (size_t i = 0; i < buttons.size(); ++i)
        description += (i ? "," : "") + std::string(gtk_button_get_label(GTK_BUTTON(buttons[i])));
    return description + "]";
}

// What the user does in an alert: a key (Escape, Ctrl+Q), its window
// manager's close box, or a click on one of its buttons.
struct AlertMove {
    enum Kind { Key, CloseBox, Click } kind;
    guint keyval = 0;
    guint state = 0;
    std::string button;
    std::string name;
};
const AlertMove kEscape{AlertMove::Key, GDK_KEY_Escape, 0, "", "Escape"};
const AlertMove kCloseBox{AlertMove::CloseBox, 0, 0, "", "the close box"};
const AlertMove kCtrlQ{AlertMove::Key, GDK_KEY_q, GDK_CONTROL_MASK, "", "Ctrl+Q"};
AlertMove clickOn(const std::string& button) { return {AlertMove::Click, 0, 0, button, "a click on " + button}; }

// The move made once the alert shows, which is noted as it showed.
std::function<bool()> inAlert(ModalSteps* modal, std::vector<std::string>* seen, AlertMove move)
{
    return [modal, seen, move] {
        GtkWidget* dialog = shownAlert(modal);
        if (!dialog)
            return false;
        seen->push_back(alertDescription(dialog));
        GdkWindow* window = gtk_widget_get_window(dialog);
        if (move.kind == AlertMove::Key) {
            GdkEvent* key = createKeyEvent(window, move.keyval, "");
            key->key.state = move.state;
            gtk_main_do_event(key);
            gdk_event_free(key);
        } else if (move.kind == AlertMove::CloseBox) {
            GdkEvent* close = gdk_event_new(GDK_DELETE);
            close->any.window = GDK_WINDOW(g_object_ref(window));
            close->any.send_event = TRUE;
            gtk_main_do_event(close);
            gdk_event_free(close);
        } else {
            GtkWidget* pressed = nullptr;
            for (GtkWidget* button : alertButtons(dialog))
                if (move.button == gtk_button_get_label(GTK_BUTTON(button)))
                    pressed = button;
            if (!pressed)
                return true;
            GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(pressed));
            GtkAllocation box;
            gtk_widget_get_allocation(pressed, &box);
            for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
                GdkEvent* event = nullptr;
                if (type == GDK_ENTER_NOTIFY) {
                    event = gdk_event_new(GDK_ENTER_NOTIFY);
                    event->crossing.window = GDK_WINDOW(g_object_ref(input));
                    event->crossing.send_event = TRUE;
                    event->crossing.x = box.width / 2;
                    event->crossing.y = box.height / 2;
                    event->crossing.mode = GDK_CROSSING_NORMAL;
                    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
                    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(input))));
                } else {
                    event = createPointerEvent(type, input, box.width / 2, box.height / 2, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
                }
                gtk_main_do_event(event);
                gdk_event_free(event);
            }
        }
        modal->answered = dialog;
        modal->done.push_back("alert " + move.name);
        return true;
    };
}

// The running file chooser dismissed with Escape, once it shows.
std::function<bool()> cancelFileChooser(ModalSteps* modal)
{
    return [modal] {
        auto* dialog = static_cast<GtkWidget*>(Platform::GtkFileDialogs::getRunningDialogWidget());
        if (!dialog || !gtk_widget_get_mapped(dialog) || modal->ticks++ < 3)
            return false;
        GdkEvent* key = createKeyEvent(gtk_widget_get_window(dialog), GDK_KEY_Escape, "");
        gtk_main_do_event(key);
        gdk_event_free(key);
        modal->answered = dialog;
        modal->done.push_back("file chooser cancelled");
        return true;
    };
}

// The log's lines while it lives.
class EndToEndLog {
public:
    EndToEndLog() { KTSetLogSink(&EndToEndLog::append, this); }
    ~EndToEndLog() { KTSetLogSink(nullptr, nullptr); }
    EndToEndLog(const EndToEndLog&) = delete;
    EndToEndLog& operator=(const EndToEndLog&) = delete;
    std::vector<std::string> lines;

private:
    static void append(const char* line, void* context) { static_cast<EndToEndLog*>(context)->lines.emplace_back(line); }
};

// Counts the parts of a Standard MIDI File its reader reports.
class MidiFileTally : public KTMidiFileReaderDelegate {
public:
    void midiFileReaderDidReadHeader(KTMidiFileReader*, int, int count, int) override { tracks = count; }
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader*, uint8_t status, uint8_t, uint8_t data2) override
    {
        if ((status & 0xF0) == 0x90 && data2 > 0)
            ++noteOns;
    }
    int tracks = -1;
    int noteOns = 0;
};

// What `sox --i` says of the file; empty when it refuses it or is missing.
std::string soxInformation(const std::string& file)
{
    const std::string command = "sox --i '" + file + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    return pclose(pipe) == 0 ? text : "";
}

class StandAloneEndToEndTest : public StandAloneTest {
protected:
    StandAloneEndToEndTest() { usesDisplay = true; }
    void SetUp() override
    {
        StandAloneTest::SetUp();
        _KTApplicationResetResourceState();
        // The fixture's application goes first: the program has one.
        application = KTRef<RecordingStandAloneApplication>();
        auto* made = new EndToEndStandAloneApplication;
        made->_initNewObject();
        application = KTRef<RecordingStandAloneApplication>::adopt(made);
        // The appearances are looked up once, beside the program that asks
        // first: this one, with the instrument's own.
        QVAppearance::releaseCurrentAppearance();
        _KTAppearanceResetRegistry();
        // The command line of the run command: the program, then the demo program.
        KTProcessInfo* info = KTProcessInfo::processInfo();
        if (!info) {
            const char* self[] = {"zephra"};
            info = KTProcessInfo::createWithArgs(1, self);
        }
        arguments = KTRef<KTList>::retain(info->getArguments());
        KTList* run = KTList::createWithObjects(nullptr);
        run->addObject(arguments && arguments->getCount() > 0 ? arguments->getObjectAtIndex(0) : KTSTR("zephra"));
        run->addObject(KTStringForSystemText(demoProgram().c_str()));
        info->setArguments(run);
    }
    void TearDown() override
    {
        // The timer answers for this fixture's steps: gone before them.
        if (modalSource)
            g_source_remove(modalSource);
        KTProcessInfo::processInfo()->setArguments(arguments.get());
        OVKeyboardTableView::clearResourceCache();
        StandAloneTest::TearDown();
        QVAppearance::releaseCurrentAppearance();
        _KTAppearanceResetRegistry();
        Platform::Menus::shared().setMenuBar(0);
        _KTApplicationResetResourceState();
        _KTApplicationResetLaunchState();
    }
    static std::string demoProgram() { return std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd"; }

    // One buffer of the device on the audio system's I/O thread, then what the
    // main loop has to do (the phrases' sound files fill their caches on its
    // timers; the panel polls the instrument on one). Answers the buffer's peak.
    float cycle()
    {
        audio.runCycles(output, 1);
        runPendingEvents();
        float peak = 0.0f;
        for (float sample : audio.getLastOutput(output, 0))
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
    // Draws the window's content again and waits until the X server has it.
    void redraw(GdkWindow* area)
    {
        panelWindow()->displayContent();
        runPendingEvents();
        gdk_display_sync(gdk_window_get_display(area));
    }
    KTWindow* panelWindow() { return KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getWindow(); }
    OVProcessorController* panelController()
    {
        return KTCast<OVProcessorController>(KTAudioProcessorPanel::getPanelForAudioProcessor(application->getInstrument())->getController());
    }
    // The point of a view in the window's drawing area.
    static _KTPoint inWindow(KTView* view, float x, float y) { return view->transformPointToView(KTMakePoint(x, y), nullptr); }
    static _KTRect inWindow(KTView* view, _KTRect rect)
    {
        const _KTPoint origin = inWindow(view, rect.x, rect.y);
        return KTMakeRect(origin.x, origin.y, rect.width, rect.height);
    }
    // The middle of a key's row in the drawn keyboard, x from its left edge.
    static _KTPoint keyPoint(KTView* table, int key, float x)
    {
        return inWindow(table, x, 16.0f * float(OVProcessorController::getTableViewRowForKey(key)) + 8.0f);
    }
    bool journalHas(const char* entry)
    {
        const std::vector<std::string>& journal = standAloneJournal();
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }

    // The window up as the launch shows it, on a running device of the
    // headless audio system, with the main loop's timer running the steps
    // queued for the modal loops the window's commands open.
    void openWindow()
    {
        PlatformHeadlessAudioDeviceSettings settings;
        settings.name = "Test Out";
        output = audio.addDevice(settings);
        KTRegisterPlatformEventHandlersIfNeeded(application.get());
        application->getMainMenu()->setupAsMainMenu();
        application->awake();
        audio.deliverPendingChanges();
        runPendingEvents();
        ASSERT_TRUE(audio.isRunning(output));
        ASSERT_NE(panelController(), nullptr);
        area = showAndDrawWindow(display->loop.get(), panelWindow());
        ASSERT_NE(area, nullptr);
        modal.loop = static_cast<Platform::GtkEventLoop*>(display->loop->getPlatformLoop());
        modalSource = g_timeout_add(20, &runModalStep, &modal);
    }
    // A press and a release of the first button on the point of the view.
    // The release waits in the queue for a tracking loop the press starts.
    void clickAt(KTView* view, float x, float y)
    {
        const _KTPoint point = inWindow(view, x, y);
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(point.x), int(point.y), GDK_BUTTON1_MASK));
        GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, area, int(point.x), int(point.y), 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
    }
    void clickMiddleOf(KTView* view)
    {
        const _KTRect bounds = view->getBounds();
        clickAt(view, bounds.width / 2, bounds.height / 2);
    }
    // A click on the program pull-down; the item and any file chooser are
    // answered inside the menu's and the chooser's own loops.
    void command(const char* title, std::vector<std::string> files = {})
    {
        auto* pullDown = KTCast<KTPullDownButton>(panelController()->getValueForKey(KTSTR("programPullDown")));
        ASSERT_NE(pullDown, nullptr);
        KTMenu* menu = pullDown->getMenu();
        modal.steps.push_back(chooseFromOpenMenu(&modal, menu, title));
        for (const std::string& file : files)
            modal.steps.push_back(answerFileChooser(&modal, file));
        const _KTRect bounds = pullDown->getBounds();
        const _KTPoint centre = inWindow(pullDown, bounds.width / 2, bounds.height / 2);
        putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(centre.x), int(centre.y), 0));
        EXPECT_TRUE(runUntil([&] { return modal.steps.empty() && !menu->isRunning(); })) << title;
        runPendingEvents();
    }
    void clickKeyRow(int key)
    {
        OVKeyboardTableView* table = panelController()->getKeyTableView();
        const _KTRect row = table->getRectForRow(OVProcessorController::getTableViewRowForKey(key));
        table->scrollRectToVisible(row);
        redraw(area);
        const _KTPoint point = inWindow(table, row.x + row.width / 2, row.y + row.height / 2);
        putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(point.x), int(point.y), 0));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(point.x), int(point.y), GDK_BUTTON1_MASK));
        EXPECT_TRUE(runUntil([&] { return table->getLastSelectedRow() == OVProcessorController::getTableViewRowForKey(key); }));
    }
    // Export Sound... of the selected key into the file: the device plays
    // while the sheet shows, until the export's timer ends it. Answers the
    // file's first channel, empty when it cannot be read.
    std::vector<float> exportSound(const std::string& file)
    {
        OVProcessorController* controller = panelController();
        KTRootView* root = panelWindow()->getRootView();
        command("Export Sound...", {file});
        EXPECT_NE(root->getSheetController(), nullptr) << "the export's sheet";
        EXPECT_TRUE(controller->isExportingKeyMapping());
        // The export's timer looks every half second; the device plays meanwhile.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (controller->isExportingKeyMapping() && std::chrono::steady_clock::now() < end)
            cycle();
        EXPECT_FALSE(controller->isExportingKeyMapping());
        EXPECT_TRUE(runUntil([&] { return root->getSheetController() == nullptr; }));
        KTRef<KTSoundFile> sound = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(posixFilePath(file)));
        if (!sound || sound->getSampleCount() <= 0)
            return {};
        std::vector<float> samples(size_t(sound->getSampleCount()));
        sound->getSamplesOfChannelForRange(samples.data(), 0, 0, int(samples.size()));
        return samples;
    }
    // The button of the view's tree that sends the action.
    static KTButton* buttonWithAction(KTView* view, const char* action)
    {
        if (auto* button = KTCast<KTButton>(view); button && button->getActionName() && textOf(button->getActionName()) == action)
            return button;
        KTList* subviews = view->getSubviews();
        for (int i = 0; subviews && i < subviews->getCount(); ++i)
            if (KTButton* found = buttonWithAction(static_cast<KTView*>(subviews->getObjectAtIndex(i)), action))
                return found;
        return nullptr;
    }
    // Export MIDI...: its sheet, the check box "Quantized timing" clicked
    // when it is not on as wanted, its Export button, then the chooser.
    void exportMidi(const std::string& file, bool quantized)
    {
        KTRootView* root = panelWindow()->getRootView();
        command("Export MIDI...");
        KTViewController* sheet = root->getSheetController();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(textOf(sheet->getClassDescription()->getClassname()), "OVExportMidiSheet");
        redraw(area);
        auto* quantizedSwitch = KTCast<KTControl>(sheet->getNamedObjects()->getObjectForKey(KTSTR("QuantizedSwitch")));
        ASSERT_NE(quantizedSwitch, nullptr);
        if ((quantizedSwitch->getIntValue() != 0) != quantized) {
            clickMiddleOf(quantizedSwitch);
            EXPECT_TRUE(runUntil([&] { return (quantizedSwitch->getIntValue() != 0) == quantized; })) << "Quantized timing";
            redraw(area);
        }
        EndToEndScreenshot shot(area);
        std::printf("The MIDI export sheet: %s\n", shot.save(quantized ? "zephra-export-midi-sheet-quantized.png" : "zephra-export-midi-sheet.png").c_str());
        KTButton* exportButton = buttonWithAction(sheet->getView(), "performExport");
        ASSERT_NE(exportButton, nullptr);
        modal.steps.push_back(answerFileChooser(&modal, file));
        clickMiddleOf(exportButton);
        EXPECT_TRUE(runUntil([&] { return modal.steps.empty() && std::filesystem::exists(file); }));
        EXPECT_TRUE(runUntil([&] { return root->getSheetController() == nullptr; }));
    }

    // The slider's knob pressed and dragged to the fraction of its track,
    // where it is let go. The moves and the release wait for the slider's
    // tracking loop.
    void dragSlider(KTSlider* slider, float fraction)
    {
        const _KTRect knob = slider->getKnobRect();
        const _KTRect travel = slider->getContentRect();
        const _KTPoint grip = inWindow(slider, knob.x + knob.width / 2, knob.y + knob.height / 2);
        const int end = int(inWindow(slider, travel.x + travel.width * fraction, 0).x);
        for (int step = 1; step <= 8; ++step)
            putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, int(grip.x) + (end - int(grip.x)) * step / 8, int(grip.y), GDK_BUTTON1_MASK));
        putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, end, int(grip.y), GDK_BUTTON1_MASK));
        GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, area, int(grip.x), int(grip.y), 0);
        gtk_main_do_event(press);
        gdk_event_free(press);
    }
    // The key's row clicked and its Pitch slider dragged three quarters of
    // the way (half an octave up); answers the pitch the key then has.
    float movePitchOfKey(int key)
    {
        OVKeyMapping* mapping = application->getInstrument()->getCurrentProgram()->getMappingForKey(uint8_t(key));
        EXPECT_NE(mapping, nullptr);
        if (!mapping)
            return 0.0f;
        clickKeyRow(key);
        EXPECT_EQ(panelController()->getSelectedKeyMapping(), mapping);
        auto* pitch = KTCast<KTSlider>(panelController()->getValueForKey(KTSTR("pitchSlider")));
        EXPECT_NE(pitch, nullptr);
        if (!pitch)
            return 0.0f;
        const float before = mapping->getPitch();
        dragSlider(pitch, 0.75f);
        EXPECT_TRUE(runUntil([&] { return std::fabs(mapping->getPitch() - before) > 0.25f; })) << mapping->getPitch();
        return mapping->getPitch();
    }
    // The key held on the MIDI source for a little under half a second and
    // let go: the pitch it sounded at on the device, past its attack (0
    // without one).
    double heardPitchOfKey(int key)
    {
        send({0x90, uint8_t(key), 100});
        std::vector<float> left;
        for (int i = 0; i < 40; ++i) {
            cycle();
            const std::vector<float> frames = audio.getLastOutput(output, 0);
            for (size_t k = 0; k < frames.size(); k += 2)
                left.push_back(frames[k]);
        }
        send({0x80, uint8_t(key), 0});
        for (int i = 0; i < 16; ++i)
            cycle();
        if (left.size() < 8192)
            return 0.0;
        return pitchOf(std::vector<float>(left.begin() + 8192, left.end()), KTAudioDevice::getDefaultDevice()->getSampleRate());
    }
    // The key of the program file played on an instrument of its own, as a
    // new start that opens the file plays it: its pitch past the attack.
    double renderedPitchOfKey(const std::string& file, int key)
    {
        if (instrument->loadProgramFile(posixFilePath(file), true, nullptr, nullptr) != OVProgramFileLoaded)
            return -1.0;
        start();
        noteOn(uint8_t(key), 100);
        std::vector<float> left;
        for (int i = 0; i < 40; ++i) {
            const Channels out = render();
            left.insert(left.end(), out[0].begin(), out[0].end());
            // The phrase's sound file fills its cache on the main loop's timers.
            runPendingEvents();
        }
        noteOff(uint8_t(key));
        render();
        instrument->stop();
        return pitchOf(std::vector<float>(left.begin() + 8192, left.end()), 44100.0);
    }
    // The audio alert as a server that stops answering raises it: the
    // notification the MIDI system posts for the device that plays through
    // it, delivered when the main loop is idle. Answers once the alert and
    // the steps queued for it are done.
    bool raiseServerStallAlert()
    {
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioDeviceProcessingExceptionNotification"),
            KTAudioDevice::getDefaultDevice(),
            KTDictionary::createWithObjectsAndKeys(KTSTR("The JACK server did not answer within 2 seconds."), KTSTR("exception"), nullptr),
            KTPostWhenIdle);
        return runUntil([&] {
            KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
            return modal.steps.empty() && !modal.loop->getRunningAlertWidget();
        });
    }

    GdkWindow* area = nullptr;
    ModalSteps modal;
    guint modalSource = 0;

    PlatformAudioDeviceID output = 0;
    KTRef<KTList> arguments;
};

TEST_F(StandAloneEndToEndTest, TheDemoProgramPlaysFromMidiShowsItsWindowAndCtrlQEndsTheProgram)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    PlatformHeadlessAudioDeviceSettings settings;
    settings.name = "Test Out";
    output = audio.addDevice(settings);
    application->runsTerminate = true;
    // As the launch does: the toolkit's events reach the framework.
    KTRegisterPlatformEventHandlersIfNeeded(application.get());
    application->getMainMenu()->setupAsMainMenu();
    application->awake();
    // The device asked the hardware for the buffer size of its settings; the
    // hardware confirms it, and only then does the device play again.
    audio.deliverPendingChanges();
    runPendingEvents();
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    ASSERT_TRUE(audio.isRunning(output));
    OVInstrument* instrument = application->getInstrument();
    EXPECT_EQ(instrument->getSampleFramesPerCycle(), device->getSampleFramesPerCycle());

    // A first start offers the shipped bank, and the browser's first column lists it.
    ASSERT_EQ(application->getSoundbanks()->getCount(), 1);
    auto* demoBank = KTCast<OVSoundbank>(application->getSoundbanks()->getObjectAtIndex(0));
    EXPECT_EQ(textOf(demoBank->getTitle()), "Zephra Demo");
    OVProcessorController* controller = panelController();
    ASSERT_NE(controller, nullptr);
    OVBrowser* browser = controller->getBrowser();
    auto* banks = static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(0));
    ASSERT_NE(banks->getSubitems(), nullptr);
    ASSERT_EQ(banks->getSubitems()->getCount(), 1);
    EXPECT_EQ(banks->getSubitems()->getObjectAtIndex(0), demoBank);
    // The demo program of the command line is the instrument's.
    OVProgram* program = instrument->getCurrentProgram();
    constexpr int kPlayedKey = 64;
    ASSERT_NE(program->getMappingForKey(kPlayedKey), nullptr);
    ASSERT_NE(program->getMappingForKey(60), nullptr);

    GdkWindow* area = showAndDrawWindow(display->loop.get(), panelWindow());
    ASSERT_NE(area, nullptr);

    // A key played on the source sounds from the buffer after the one in
    // which it arrived, for as long as it is held.
    EXPECT_EQ(cycle(), 0.0f);
    send({0x90, kPlayedKey, 127});
    std::vector<float> held;
    for (int i = 0; i < 12; ++i)
        held.push_back(cycle());
    EXPECT_EQ(held[0], 0.0f) << "the note arrived during this buffer";
    EXPECT_GT(*std::max_element(held.begin() + 1, held.begin() + 4), 0.05f);
    EXPECT_GT(held.back(), 0.05f) << "still sounding while held";

    // While it is held, its row shows the light key; the panel polls the
    // instrument on the main loop's timer.
    OVKeyboardTableView* table = controller->getKeyTableView();
    const int playedRow = OVProcessorController::getTableViewRowForKey(kPlayedKey);
    EXPECT_TRUE(runUntil([&] { return table->isRowHighlighted(playedRow); }));
    redraw(area);
    EndToEndScreenshot shot(area);
    ASSERT_TRUE(shot.isValid());
    const std::string kept = shot.save("zephra-window.png");
    EXPECT_FALSE(kept.empty());
    std::printf("The window while key %d is held: %s\n", kPlayedKey, kept.c_str());

    // Every control inside the window, none over another.
    std::vector<std::string> faults;
    const _KTSize content = panelWindow()->getContentSize();
    collectLayoutFaults(panelWindow()->getRootView(), KTMakeRect(0, 0, content.width, content.height), faults);
    std::string listed;
    for (const std::string& fault : faults)
        listed += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " layout faults:" << listed;

    // The phrase names in the key table are whole: each name's pixels lie
    // inside its row, clear of the row's first and last pixel row, where a
    // name too tall for its row is cut (the descenders of "Figure" first).
    int phraseColumn = -1;
    for (int c = 0; c < table->getNumberOfColumns(); ++c)
        if (textOf(table->getTableColumnAtIndex(c)->getTitle()) == "Phrase")
            phraseColumn = c;
    ASSERT_GE(phraseColumn, 0);
    const _KTRect visibleRows = table->getVisibleRect();
    int namesSeen = 0;
    bool descenderSeen = false;
    for (int key = 36; key <= 72; ++key) {
        OVKeyMapping* mapping = program->getMappingForKey(key);
        const int row = OVProcessorController::getTableViewRowForKey(key);
        const _KTRect cell = table->getRectForRowAndColumn(row, phraseColumn);
        if (!mapping || key == kPlayedKey || !KTContainsRect(visibleRows, cell))
            continue;
        const std::string name = textOf(mapping->getTitle());
        const _KTRect inShot = inWindow(table, cell);
        const auto [top, bottom] = textInkRows(shot, inShot);
        ASSERT_GE(top, 0) << "the name of key " << key << " is drawn: " << name;
        EXPECT_GT(top, int(inShot.y)) << name << " reaches the top of its row";
        EXPECT_LT(bottom, int(inShot.y + inShot.height) - 1) << name << " is cut at the bottom of its row";
        ++namesSeen;
        descenderSeen = descenderSeen || name.find_first_of("gjpqy") != std::string::npos;
    }
    EXPECT_GT(namesSeen, 3);
    EXPECT_TRUE(descenderSeen) << "a name with a descender was looked at";

    // The drawn keyboard: a white key on the row of key 60, a black one on
    // that of key 61, and the light image on the played key's row.
    // Key 60's row carries the octave label "C3" on its plate at the left.
    const Rgb white = shot.at(keyPoint(table, 60, 22));
    const Rgb black = shot.at(keyPoint(table, 61, 8));
    const Rgb lit = shot.at(keyPoint(table, kPlayedKey, 8));
    EXPECT_GT(endToEndBrightness(white), 3 * 200) << "white key";
    EXPECT_LT(endToEndBrightness(black), 3 * 80) << "black key";
    EXPECT_GT(lit[1], 200) << "the light key is green";
    EXPECT_LT(lit[0], 160);
    // The tabs start at x = 10 + 74 i and are 70 wide: their faces begin
    // and end there, with the view's background in the 4 pixels between two.
    OVTabView* tabs = controller->getTabView();
    ASSERT_GE(tabs->getNumberOfItems(), 2);
    for (int i = 0; i < tabs->getNumberOfItems(); ++i) {
        const _KTRect tab = tabs->getTabRectAtIndex(i);
        EXPECT_EQ(tab.x, 10.0f + 74.0f * float(i));
        EXPECT_EQ(tab.width, 70.0f);
        const float middle = tab.y + tab.height / 2;
        const Rgb before = shot.at(inWindow(tabs, tab.x - 2, middle));
        const Rgb after = shot.at(inWindow(tabs, tab.x + 72, middle));
        EXPECT_EQ(before, after) << "tab " << i << ": the background on both sides";
        EXPECT_NE(shot.at(inWindow(tabs, tab.x + 3, middle)), before) << "tab " << i << " begins at " << tab.x;
        EXPECT_NE(shot.at(inWindow(tabs, tab.x + 66, middle)), after) << "tab " << i << " ends at " << tab.x + 70;
    }

    // Let go: the voice fades to silence and stays silent.
    send({0x80, kPlayedKey, 0});
    std::vector<float> released;
    for (int i = 0; i < 24; ++i)
        released.push_back(cycle());
    const auto silent = std::find_if(released.begin(), released.end(), [](float peak) { return peak < 1e-4f; });
    ASSERT_NE(silent, released.end()) << "no silence after the note-off";
    EXPECT_TRUE(std::all_of(silent, released.end(), [](float peak) { return peak < 1e-4f; }));
    EXPECT_TRUE(runUntil([&] { return !table->isRowHighlighted(playedRow); }));

    // A click on the bank's row opens its folders in the next column.
    KTTableView* bankRows = banks->getTableView();
    const _KTRect bankRow = bankRows->getRectForRow(0);
    const _KTPoint click = inWindow(bankRows, bankRow.x + 20, bankRow.y + bankRow.height / 2);
    putEvent(createPointerEvent(GDK_BUTTON_PRESS, area, int(click.x), int(click.y), 0));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, int(click.x), int(click.y), 0));
    ASSERT_TRUE(runUntil([&] { return browser->getColumns()->getCount() >= 2; }));
    redraw(area);
    auto* folders = static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(1));
    ASSERT_NE(folders->getSubitems(), nullptr);
    ASSERT_GT(folders->getSubitems()->getCount(), 0);
    EndToEndScreenshot opened(area);
    ASSERT_TRUE(opened.isValid());
    std::printf("The window with the bank opened: %s\n", opened.save("zephra-window-bank-opened.png").c_str());
    KTTableView* folderRows = folders->getTableView();
    const _KTRect firstFolder = inWindow(folderRows, folderRows->getRectForRow(0));
    const Rgb background = opened.at(inWindow(folderRows, folderRows->getRectForRow(0).x + 2,
        folderRows->getRectForRow(folders->getSubitems()->getCount() - 1).y + 2 * folderRows->getRectForRow(0).height + 4));
    EXPECT_GT(opened.countOtherThan(background, firstFolder), 20) << "the folder's row is drawn";

    // Ctrl+Q: the application terminates, writes its preferences and exits.
    std::filesystem::remove(path("instrument.prefs"));
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display->loop->getPlatformLoop());
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(gtkLoop->getWindowWidget(panelWindow()->getPrivate())));
    GdkEvent* quit = createKeyEvent(top, GDK_KEY_q, "q");
    quit->key.state = GDK_CONTROL_MASK;
    giveFocusTo(top);
    putEvent(quit);
    EXPECT_TRUE(runUntil([&] {
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        return journalHas("exit");
    }));
    EXPECT_TRUE(journalHas("terminate"));
    ASSERT_TRUE(std::filesystem::exists(path("instrument.prefs")));
    std::ifstream written(path("instrument.prefs"));
    const std::string preferencesText((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(preferencesText.find("registeredSoundbanks"), std::string::npos);
}

TEST_F(StandAloneEndToEndTest, EachProgramCommandOfThePullDownDoesItsWorkThroughTheRealWindowAndFileChoosers)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    ASSERT_NO_FATAL_FAILURE(openWindow());
    OVInstrument* instrument = application->getInstrument();
    OVProcessorController* controller = panelController();
    KTRootView* root = panelWindow()->getRootView();
    char pattern[] = "/tmp/zephra-program-menu-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    EndToEndLog log;

    // Save...: the program as the instrument holds it, written where the chooser says.
    OVProgram* demo = instrument->getCurrentProgram();
    const std::string demoTitle = textOf(demo->getTitle());
    int demoKeys = 0;
    for (int key = 0; key < 128; ++key)
        demoKeys += demo->getMappingForKey(uint8_t(key)) ? 1 : 0;
    ASSERT_GT(demoKeys, 0);
    const std::string programFile = folder + "/Saved.zphd";
    // As it is written into its file: its phrases record where the file lies.
    const std::string state = [&] {
        QVSourceWavePool::DocumentScope document(posixFilePath(programFile));
        KTData* data = instrument->getParameterState();
        return std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength()));
    }();
    command("Save...", {programFile});
    ASSERT_TRUE(std::filesystem::exists(programFile));
    std::ifstream savedIn(programFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(savedIn), std::istreambuf_iterator<char>()), state);

    // New: nothing mapped, named "New Program".
    command("New");
    EXPECT_EQ(textOf(instrument->getCurrentProgram()->getTitle()), "New Program");
    EXPECT_EQ(instrument->getCurrentProgram()->getMappingForKey(64), nullptr);

    // Open...: the saved program back, whole.
    command("Open...", {programFile});
    OVProgram* opened = instrument->getCurrentProgram();
    EXPECT_EQ(textOf(opened->getTitle()), demoTitle);
    int openedKeys = 0;
    for (int key = 0; key < 128; ++key)
        openedKeys += opened->getMappingForKey(uint8_t(key)) ? 1 : 0;
    EXPECT_EQ(openedKeys, demoKeys);
    {
        QVSourceWavePool::DocumentScope document(posixFilePath(programFile));
        KTData* data = instrument->getParameterState();
        EXPECT_EQ(std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength())), state);
    }

    // Save Key... of key 64, Open Key... onto the row of key 37.
    constexpr int kSavedKey = 64;
    constexpr int kOpenedKey = 37;
    ASSERT_NE(opened->getMappingForKey(kSavedKey), nullptr);
    ASSERT_EQ(opened->getMappingForKey(kOpenedKey), nullptr);
    clickKeyRow(kSavedKey);
    ASSERT_EQ(controller->getSelectedKeyMapping(), opened->getMappingForKey(kSavedKey));
    const std::string keyFile = folder + "/Saved Key.zphk";
    command("Save Key...", {keyFile});
    EXPECT_TRUE(std::filesystem::exists(keyFile));
    clickKeyRow(kOpenedKey);
    command("Open Key...", {keyFile});
    OVKeyMapping* copied = opened->getMappingForKey(kOpenedKey);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(textOf(copied->getTitle()), textOf(opened->getMappingForKey(kSavedKey)->getTitle()));
    EXPECT_EQ(copied->getGain(), opened->getMappingForKey(kSavedKey)->getGain());

    // Export Sound... of key 64: a WAVE file that sox reads comes out.
    clickKeyRow(kSavedKey);
    const std::string soundFile = folder + "/Exported.wav";
    EXPECT_FALSE(exportSound(soundFile).empty());
    const std::string sox = soxInformation(soundFile);
    EXPECT_NE(sox.find("Sample Rate"), std::string::npos) << "sox --i refused " << soundFile;
    std::printf("sox --i %s:\n%s", soundFile.c_str(), sox.c_str());

    // Export MIDI...: a file the MIDI reader reads back.
    const std::string midiFile = folder + "/Exported.mid";
    ASSERT_NO_FATAL_FAILURE(exportMidi(midiFile, false));
    MidiFileTally tally;
    ASSERT_NO_FATAL_FAILURE(readMidiFile(midiFile, &tally));
    EXPECT_EQ(tally.tracks, 2);
    EXPECT_GT(tally.noteOns, 0);

    // Setup... and About...: their sheets.
    for (const auto& [title, sheetClass] : {std::pair<const char*, const char*>{"Setup...", "OVSetupController"},
             std::pair<const char*, const char*>{"About...", "OVInfoPanelController"}}) {
        command(title);
        KTViewController* sheet = root->getSheetController();
        ASSERT_NE(sheet, nullptr) << title;
        EXPECT_EQ(textOf(sheet->getClassDescription()->getClassname()), sheetClass);
        redraw(area);
        EndToEndScreenshot shot(area);
        std::printf("%s: %s\n", title, shot.save(std::string("zephra-") + (title[0] == 'S' ? "setup" : "about") + ".png").c_str());
        root->stopSheetController();
    }

    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("not handled"), std::string::npos) << line;
    EXPECT_EQ(modal.done.size(), 15u);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Demo key 64 edited as a user edits it in the real window: its Quantize
// slider dragged to its end puts the three notes of its figure on the beats
// in the exported sound; the quantised MIDI export holds real notes on the
// beats; a click on a note in the note editor and the Delete key take that
// note out of the exported sound and leave the others.
TEST_F(StandAloneEndToEndTest, QuantizeTheQuantisedMidiExportAndDeleteChangeWhatTheKeyGives)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    ASSERT_NO_FATAL_FAILURE(openWindow());
    OVProcessorController* controller = panelController();
    constexpr int kKey = 64;
    OVKeyMapping* mapping = application->getInstrument()->getCurrentProgram()->getMappingForKey(kKey);
    ASSERT_NE(mapping, nullptr);
    auto* track = static_cast<QVTrack*>(mapping->getArrangement()->getTracks()->getObjectAtIndex(0));
    QVMelody* melody = track->getMelody();
    ASSERT_EQ(melody->melodyNotes()->getCount(), 3);
    // Where each note sounds: its pitch centre moved by the key's pitch.
    std::vector<double> frequencies;
    for (int i = 0; i < 3; ++i)
        frequencies.push_back(440.0 * std::exp2((melody->noteAt(i)->pitchCenter() - 6900.0) / 1200.0 + mapping->getPitch()));
    char pattern[] = "/tmp/zephra-edits-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    clickKeyRow(kKey);
    ASSERT_EQ(controller->getSelectedKeyMapping(), mapping);

    // The Quantize slider's knob pressed and dragged past the end of its
    // track. The moves and the release wait for the slider's tracking loop.
    auto* quantize = KTCast<KTSlider>(controller->getValueForKey(KTSTR("quantizeSlider")));
    ASSERT_NE(quantize, nullptr);
    ASSERT_TRUE(quantize->isEnabled());
    const _KTRect knob = quantize->getKnobRect();
    const _KTRect travel = quantize->getContentRect();
    const _KTPoint grip = inWindow(quantize, knob.x + knob.width / 2, knob.y + knob.height / 2);
    const int end = int(inWindow(quantize, travel.x + travel.width + 10, 0).x);
    for (int step = 1; step <= 8; ++step)
        putEvent(createPointerEvent(GDK_MOTION_NOTIFY, area, int(grip.x) + (end - int(grip.x)) * step / 8, int(grip.y), GDK_BUTTON1_MASK));
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, area, end, int(grip.y), GDK_BUTTON1_MASK));
    GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, area, int(grip.x), int(grip.y), 0);
    gtk_main_do_event(press);
    gdk_event_free(press);
    EXPECT_TRUE(runUntil([&] { return mapping->getQuantizeFactor() == 1.0f; })) << mapping->getQuantizeFactor();

    // Export Sound...: the notes start, heard by their pitch, on the beats
    // at 120 beats a minute.
    const std::vector<float> quantized = exportSound(folder + "/Quantized.wav");
    ASSERT_FALSE(quantized.empty());
    const std::vector<double> onsets = onsetsOfNotes(quantized, frequencies);
    std::printf("Onsets at 100 %% Quantize: %s\n", ::testing::PrintToString(onsets).c_str());
    ASSERT_EQ(onsets.size(), 3u) << ::testing::PrintToString(onsets);
    EXPECT_NEAR(onsets[0], 0.0, 0.03) << ::testing::PrintToString(onsets);
    EXPECT_NEAR(onsets[1] - onsets[0], 0.5, 0.03) << ::testing::PrintToString(onsets);
    EXPECT_NEAR(onsets[2] - onsets[0], 1.0, 0.03) << ::testing::PrintToString(onsets);
    std::vector<int> heard;
    for (const auto& [number, stretches] : notesHeard(quantized))
        if (stretches >= 3)
            heard.push_back(number);
    ASSERT_EQ(heard.size(), 3u) << "C, E and G, one after the other";

    // Export MIDI... with "Quantized timing": real notes, three beats apart.
    const std::string midiFile = folder + "/Quantized.mid";
    ASSERT_NO_FATAL_FAILURE(exportMidi(midiFile, true));
    MidiNoteSpanReader notes;
    ASSERT_NO_FATAL_FAILURE(readMidiFile(midiFile, &notes));
    ASSERT_EQ(notes.spans.size(), 3u);
    expectRealNotes(notes);
    const int64_t first = std::get<2>(notes.spans[0]);
    EXPECT_EQ(std::get<2>(notes.spans[1]) - first, 3072);
    EXPECT_EQ(std::get<2>(notes.spans[2]) - first, 6144);

    // The note editor's tab, a click on E and the Delete key.
    OVTabView* tabs = controller->getTabView();
    const _KTRect editorTab = tabs->getTabRectAtIndex(1);
    clickAt(tabs, editorTab.x + editorTab.width / 2, editorTab.y + editorTab.height / 2);
    OVEditorView* editor = controller->getEditorView();
    ASSERT_TRUE(runUntil([&] { return editor->getRootView() && editor->getKeyMapping() == mapping; }));
    redraw(area);
    QVMelodyNote* deleted = melody->noteAt(1);
    OVEditorNoteRep* rep = nullptr;
    KTList* reps = editor->getCurrentMelodyRep()->getSubRepresentations();
    for (int i = 0; reps && i < reps->getCount(); ++i)
        if (auto* each = static_cast<OVEditorNoteRep*>(reps->getObjectAtIndex(i)); each->getDisplayedItem() == deleted)
            rep = each;
    ASSERT_NE(rep, nullptr);
    rep->getNewBackgroundRect();
    const _KTRect tube = rep->getAppearanceRect();
    ASSERT_TRUE(KTPointInRect(KTMakePoint(tube.x + tube.width / 2, tube.y + tube.height / 2), editor->getVisibleRect()));
    clickAt(editor, tube.x + tube.width / 2, tube.y + tube.height / 2);
    ASSERT_TRUE(runUntil([&] {
        KTList* selected = editor->getSelectedNotes();
        return selected && selected->getCount() == 1 && selected->getObjectAtIndex(0) == deleted;
    }));
    GdkWindow* top = gdk_window_get_toplevel(area);
    giveFocusTo(top);
    putEvent(createKeyEvent(top, GDK_KEY_Delete, ""));
    ASSERT_TRUE(runUntil([&] { return melody->melodyNotes()->getCount() == 2; }));
    redraw(area);
    EndToEndScreenshot shot(area);
    std::printf("The editor after the Delete: %s\n", shot.save("zephra-editor-after-delete.png").c_str());

    // Export Sound... again: E is no longer heard, C and G are.
    const std::vector<float> edited = exportSound(folder + "/Deleted.wav");
    ASSERT_FALSE(edited.empty());
    std::vector<int> left;
    for (const auto& [number, stretches] : notesHeard(edited))
        if (stretches >= 3)
            left.push_back(number);
    EXPECT_EQ(left, (std::vector<int>{heard[0], heard[2]})) << "the deleted note is not heard, the others are";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}


// The audio alert over a program whose key 52 (the held low voice) had its
// Pitch moved in the window: Escape, the close box, Ctrl+Q (which asks the
// program to quit; the test's quit ends nothing) and a "Save As & Quit"
// whose save panel is cancelled all leave the program running, its window
// open, its edit in place and the edited key sounding at its moved pitch on
// the reloaded device.
TEST_F(StandAloneEndToEndTest, TheAudioAlertsEscapeCloseBoxCtrlQAndACancelledSaveLeaveTheEditedProgramPlaying)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    ASSERT_NO_FATAL_FAILURE(openWindow());
    modal.answersStrays = true;
    constexpr int kKey = 52;
    const double demoPitch = heardPitchOfKey(kKey);
    ASSERT_GT(demoPitch, 0.0);
    const float edited = movePitchOfKey(kKey);
    ASSERT_GT(edited, 0.25f);
    const double expected = demoPitch * std::exp2(double(edited));
    OVProgram* program = application->getInstrument()->getCurrentProgram();
    const std::string alert = "Audio / Processing audio caused a fatal error. The JACK server did not answer within 2 seconds. "
                              "[Save As & Quit,Reload device driver]";

    const struct {
        const char* name;
        std::vector<AlertMove> moves;
        bool cancelsSave;
        bool asksToQuit;
    } cases[] = {
        {"Escape", {kEscape}, false, false},
        {"the close box", {kCloseBox}, false, false},
        {"Ctrl+Q, then Escape", {kCtrlQ, kEscape}, false, true},
        {"Save As & Quit cancelled, then Escape", {clickOn("Save As & Quit"), kEscape}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standAloneJournal().clear();
        std::vector<std::string> seen;
        modal.steps.push_back(inAlert(&modal, &seen, c.moves[0]));
        if (c.cancelsSave)
            modal.steps.push_back(cancelFileChooser(&modal));
        for (size_t i = 1; i < c.moves.size(); ++i)
            modal.steps.push_back(inAlert(&modal, &seen, c.moves[i]));
        ASSERT_TRUE(raiseServerStallAlert()) << ::testing::PrintToString(modal.done);
        for (const std::string& note : modal.done)
            EXPECT_EQ(note.find("unexpected"), std::string::npos) << note;
        modal.done.clear();
        // A save that did not happen puts the question again.
        EXPECT_EQ(seen, std::vector<std::string>(c.moves.size(), alert));
        EXPECT_EQ(journalHas("terminate"), c.asksToQuit);
        EXPECT_FALSE(journalHas("exit"));
        ASSERT_EQ(application->getInstrument()->getCurrentProgram(), program);
        EXPECT_EQ(program->getMappingForKey(kKey)->getPitch(), edited);
        EXPECT_TRUE(panelWindow()->isVisible());
        EXPECT_TRUE(audio.isRunning(output)) << "the driver reloaded";
        const double heard = heardPitchOfKey(kKey);
        std::printf("After %s: key %d heard at %.1f Hz (%.1f Hz before its edit)\n", c.name, kKey, heard, demoPitch);
        EXPECT_NEAR(heard / expected, 1.0, 0.03) << heard << " Hz heard, " << expected << " Hz edited, " << demoPitch << " Hz before";
    }
}

// "Save As & Quit" in the audio alert over a program whose key 52 had its
// Pitch moved: the save panel asks where, the program is written there, and
// the program then quits. A new start that opens the file plays the key at
// its moved pitch, where the demo program plays it half an octave lower.
TEST_F(StandAloneEndToEndTest, SaveAsAndQuitInTheAudioAlertSavesTheEditedProgramWhereTheUserChoosesAndThenQuits)
{
    if (!display->loop)
        GTEST_SKIP() << "no display";
    ASSERT_NO_FATAL_FAILURE(openWindow());
    modal.answersStrays = true;
    application->runsTerminate = true;
    constexpr int kKey = 52;
    const float edited = movePitchOfKey(kKey);
    ASSERT_GT(edited, 0.25f);
    char pattern[] = "/tmp/zephra-save-and-quit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string file = folder + "/Edited.zphd";
    standAloneJournal().clear();

    std::vector<std::string> seen;
    modal.steps.push_back(inAlert(&modal, &seen, clickOn("Save As & Quit")));
    modal.steps.push_back(answerFileChooser(&modal, file));
    ASSERT_TRUE(raiseServerStallAlert()) << ::testing::PrintToString(modal.done);
    for (const std::string& note : modal.done)
        EXPECT_EQ(note.find("unexpected"), std::string::npos) << note;
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(journalHas("terminate"));
    EXPECT_TRUE(journalHas("exit"));

    const double demo = renderedPitchOfKey(demoProgram(), kKey);
    const double reopened = renderedPitchOfKey(file, kKey);
    ASSERT_GT(demo, 0.0);
    std::printf("Key %d from the saved file: %.1f Hz; from the demo program: %.1f Hz\n", kKey, reopened, demo);
    EXPECT_NEAR(reopened / demo, std::exp2(double(edited)), 0.03) << reopened << " Hz from the saved file, " << demo << " Hz from the demo";
    EXPECT_EQ(instrument->getCurrentProgram()->getMappingForKey(kKey)->getPitch(), edited);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
