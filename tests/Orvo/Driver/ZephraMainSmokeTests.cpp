// The program `zephra` itself, started as a process the way scripts/run starts
// it (the demo program as its one argument), with a preferences folder of its
// own. With a display it opens the instrument's window: the alerts of a
// machine without sound card or MIDI are answered with Return, as a user
// would, and Ctrl+Q ends it with status 0. Without a display it says so in
// one line and the headless driver renders its demo WAV.
#include "Support/DummyJackServer.h"
#include "Support/KTDisplayTestLock.h"
#include "ZephraProcess.h"

#include <gtest/gtest.h>


// Xlib after the test framework, whose names its macros would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The viewable top-level windows of the process on the display (GTK's
// toplevels are children of the root when no window manager runs; GDK names
// their process).
struct ZephraShownWindow {
    Window window;
    std::string title;
};

std::string zephraWindowTitle(Display* display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
        && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* plain = nullptr;
        if (XFetchName(display, window, &plain) && plain) {
            title = plain;
            XFree(plain);
        }
    }
    return title;
}

pid_t zephraWindowProcess(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
            &type, &format, &count, &after, &data) == Success && data) {
        if (count == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The windows a window manager manages, from its client list; none without one.
std::vector<Window> zephraManagedWindows(Display* display)
{
    std::vector<Window> windows;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096,
            False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data) {
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                windows.push_back(Window(reinterpret_cast<unsigned long*>(data)[i]));
        XFree(data);
    }
    return windows;
}

std::vector<ZephraShownWindow> zephraShownWindows(Display* display, pid_t process)
{
    std::vector<ZephraShownWindow> shown;
    // Under a window manager the top-level windows are the managed ones,
    // each inside the manager's frame; without one, the root's children.
    std::vector<Window> candidates = zephraManagedWindows(display);
    if (candidates.empty()) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return shown;
        candidates.assign(children, children + count);
        if (children)
            XFree(children);
    }
    for (Window candidate : candidates) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, candidate, &attributes) || attributes.map_state != IsViewable
            || attributes.override_redirect || zephraWindowProcess(display, candidate) != process)
            continue;
        shown.push_back({candidate, zephraWindowTitle(display, candidate)});
    }
    return shown;
}

// A key typed into the window, the way a keyboard with the focus there types
// it: the focus given, then the key (with Control if asked) pressed and let go.
void zephraTypeKey(Display* display, Window window, KeySym symbol, bool control)
{
    // A window manager is asked to activate the window, as a click would,
    // and the keys wait until it has the focus; without one it is given. A
    // window that has the focus already is left as it is: asking again makes
    // the manager move the focus out and back, which ends the editing of a
    // text field as a user's switch to another window does.
    Window focused = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focused, &revertTo);
    if (focused != window && !zephraManagedWindows(display).empty()) {
        XEvent activate{};
        activate.xclient.type = ClientMessage;
        activate.xclient.window = window;
        activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        activate.xclient.format = 32;
        activate.xclient.data.l[0] = 2;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
        XSync(display, False);
        const auto end = std::chrono::steady_clock::now() + 2s;
        for (;;) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            if (focus == window || std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(20ms);
        }
    }
    if (focused != window)
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    const KeyCode controlKey = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode key = XKeysymToKeycode(display, symbol);
    if (control)
        XTestFakeKeyEvent(display, controlKey, True, CurrentTime);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(display, controlKey, False, CurrentTime);
    XSync(display, False);
}

std::string zephraDemoProgram() { return std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd"; }

// Waits until the instrument's window has been alone on the display for a
// moment, answering the alerts that come before and after it with Return.
Window zephraWaitForInstrumentWindow(Display* display, ZephraProcess& zephra, int* alertsAnswered)
{
    const auto end = std::chrono::steady_clock::now() + 120s;
    Window instrument = 0;
    auto aloneSince = std::chrono::steady_clock::time_point();
    while (std::chrono::steady_clock::now() < end && zephra.isRunning()) {
        std::vector<ZephraShownWindow> shown = zephraShownWindows(display, zephra.getPid());
        Window alert = 0;
        instrument = 0;
        for (const ZephraShownWindow& window : shown) {
            if (window.title == "ZephraInstrument")
                instrument = window.window;
            else
                alert = window.window;
        }
        if (alert) {
            zephraTypeKey(display, alert, XK_Return, false);
            ++*alertsAnswered;
            aloneSince = {};
            std::this_thread::sleep_for(500ms);
            continue;
        }
        if (instrument && aloneSince == std::chrono::steady_clock::time_point())
            aloneSince = std::chrono::steady_clock::now();
        if (instrument && std::chrono::steady_clock::now() - aloneSince > 1500ms)
            return instrument;
        if (!instrument)
            aloneSince = {};
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

// The test's own connection to the display. The windows it reads belong to
// other programs (and to the instrument, whose alerts close as they are
// answered): one may go between the listing and the reading of it. The
// errors that gives on this connection answer the call that read it; those
// of any other connection go to the handler there was before.
class ZephraTestDisplayCloser {
public:
    void operator()(Display* display) const
    {
        XSync(display, False);
        opened() = nullptr;
        XSetErrorHandler(previous());
        XCloseDisplay(display);
    }

    static void take(Display* display)
    {
        opened() = display;
        // Taken once: a handler that passed errors on to itself would never end.
        const XErrorHandler before = XSetErrorHandler(&ZephraTestDisplayCloser::handleError);
        if (before != &ZephraTestDisplayCloser::handleError)
            previous() = before;
    }

private:
    static int handleError(Display* display, XErrorEvent* error)
    {
        if (display == opened())
            return 0;
        return previous() ? previous()(display, error) : 0;
    }
    static Display*& opened()
    {
        static Display* value = nullptr;
        return value;
    }
    static XErrorHandler& previous()
    {
        static XErrorHandler value = nullptr;
        return value;
    }
};

using TestDisplay = std::unique_ptr<Display, ZephraTestDisplayCloser>;

// The display of $DISPLAY when it has X's test extension, through which the
// tests type and click; else nil, with the reason.
TestDisplay openTestDisplay(std::string* why)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *why = "no display";
        return nullptr;
    }
    Display* opened = XOpenDisplay(name);
    if (!opened) {
        *why = "the display cannot be opened";
        return nullptr;
    }
    ZephraTestDisplayCloser::take(opened);
    TestDisplay display(opened);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor)) {
        *why = "the X server has no test extension";
        return nullptr;
    }
    return display;
}

TEST(ZephraMainSmokeTest, WithADisplayTheRunCommandOpensTheWindowAndCtrlQEndsItWithStatusZero)
{
    std::string why;
    const TestDisplay closing = openTestDisplay(&why);
    if (!closing)
        GTEST_SKIP() << why;
    Display* display = closing.get();
    DisplayTestLock holdsDisplay;

    ZephraProcessFolder folder;
    ZephraProcess zephra(folder, {zephraDemoProgram()}, std::getenv("DISPLAY"));
    ASSERT_TRUE(zephra.started());

    // Alerts come and go before and after the window shows; the window is up
    // once it has been alone on the display for a moment.
    int alertsAnswered = 0;
    const Window instrument = zephraWaitForInstrumentWindow(display, zephra, &alertsAnswered);
    ASSERT_NE(instrument, Window(0)) << "alerts answered: " << alertsAnswered << "\n" << zephra.getOutput() << zephra.getErrors();

    RecordProperty("alertsAnswered", alertsAnswered);
    zephraTypeKey(display, instrument, XK_q, true);
    int status = 0;
    ASSERT_TRUE(zephra.waitForExit(60s, &status)) << zephra.getOutput();
    ASSERT_TRUE(WIFEXITED(status)) << zephra.getOutput();
    EXPECT_EQ(WEXITSTATUS(status), 0) << zephra.getOutput();
    EXPECT_EQ(zephra.getOutput().find("No display"), std::string::npos);
    // The quit wrote the preferences of this first run into the fresh folder.
    bool wrotePreferences = false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path))
        if (entry.is_regular_file() && entry.path().filename() != "output.txt" && entry.file_size() > 0)
            wrotePreferences = true;
    EXPECT_TRUE(wrotePreferences);
}

// Whether a window manager runs on the display: the check window of the
// standard names exists and names itself.
Window zephraSupportingWindow(Display* display, Window window)
{
    static bool failed = false;
    failed = false;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
            &type, &format, &count, &after, &data) == Success && data) {
        if (count == 1 && format == 32)
            found = Window(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return failed ? 0 : found;
}

bool zephraWindowManagerRuns(Display* display)
{
    const Window check = zephraSupportingWindow(display, DefaultRootWindow(display));
    return check != 0 && zephraSupportingWindow(display, check) == check;
}

// Where the window's own area lies on the screen, and the manager's frame
// edges around it.
struct ZephraWindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    long frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    // The frame's outer edges on the screen.
    long getOuterLeft() const { return x - frameLeft; }
    long getOuterRight() const { return x + width + frameRight; }
    long getOuterTop() const { return y - frameTop; }
    long getOuterBottom() const { return y + height + frameBottom; }
    bool operator==(const ZephraWindowPlace& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

std::ostream& operator<<(std::ostream& out, const ZephraWindowPlace& place)
{
    return out << place.width << "x" << place.height << " at (" << place.x << "," << place.y << "), frame edges "
               << place.frameLeft << "," << place.frameTop;
}

ZephraWindowPlace zephraPlaceOf(Display* display, Window window)
{
    ZephraWindowPlace place;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return place;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y, &child);
    place.width = attributes.width;
    place.height = attributes.height;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
            &type, &format, &count, &after, &data) == Success && data) {
        if (count == 4 && format == 32) {
            place.frameLeft = reinterpret_cast<long*>(data)[0];
            place.frameRight = reinterpret_cast<long*>(data)[1];
            place.frameTop = reinterpret_cast<long*>(data)[2];
            place.frameBottom = reinterpret_cast<long*>(data)[3];
        }
        XFree(data);
    }
    return place;
}

// The part of the screen the manager leaves to windows (_NET_WORKAREA of the
// first desktop), or the whole screen where it tells none.
struct ZephraWorkArea {
    long left = 0, top = 0, right = 0, bottom = 0;
};

ZephraWorkArea zephraWorkAreaOf(Display* display)
{
    ZephraWorkArea area{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False,
            XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
        if (count == 4 && format == 32) {
            const long* values = reinterpret_cast<long*>(data);
            area = {values[0], values[1], values[0] + values[2], values[1] + values[3]};
        }
        XFree(data);
    }
    return area;
}

// The smallest and largest sizes the window asks the manager for.
bool zephraSizeHints(Display* display, Window window, int* minWidth, int* minHeight, int* maxWidth, int* maxHeight)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return false;
    *minWidth = (hints.flags & PMinSize) ? hints.min_width : 0;
    *minHeight = (hints.flags & PMinSize) ? hints.min_height : 0;
    *maxWidth = (hints.flags & PMaxSize) ? hints.max_width : 0;
    *maxHeight = (hints.flags & PMaxSize) ? hints.max_height : 0;
    return true;
}

// Started the number of times with the same folder under a window manager,
// the first time fresh (the alerts of a machine without sound card or MIDI
// first), the window opens whole, inside the screen with its frame, with
// Preferences whole on the screen and closed by Ctrl+W, and at every later start
// exactly where the user left it, at the size it had.
void zephraCheckStartsUnderAWindowManager(int starts, bool withMidiSource = false)
{
    std::string why;
    const TestDisplay closing = openTestDisplay(&why);
    if (!closing)
        GTEST_SKIP() << why;
    Display* display = closing.get();
    DisplayTestLock holdsDisplay;
    // Run under one, e.g. "openbox &" on the test display first.
    if (!zephraWindowManagerRuns(display))
        GTEST_SKIP() << "no window manager runs on the display";

    // A MIDI source: a JACK server, which the program finds through the
    // environment it inherits, taking clients before the program starts.
    std::unique_ptr<DummyJackServer> jack;
    if (withMidiSource) {
        jack = std::make_unique<DummyJackServer>();
        if (!jack->isStarted())
            GTEST_SKIP() << jack->getWhyNotStarted();
    }

    ZephraProcessFolder folder;
    ZephraWindowPlace left;
    for (int start = 0; start < starts; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        ZephraProcess zephra(folder, {zephraDemoProgram()}, std::getenv("DISPLAY"));
        ASSERT_TRUE(zephra.started());
        int alertsAnswered = 0;
        const Window instrument = zephraWaitForInstrumentWindow(display, zephra, &alertsAnswered);
        ASSERT_NE(instrument, Window(0)) << zephra.getOutput() << zephra.getErrors();
        // The manager has framed it: it tells the frame's edges once it has.
        const auto framed = std::chrono::steady_clock::now() + 30s;
        while (zephraPlaceOf(display, instrument).frameTop == 0 && std::chrono::steady_clock::now() < framed)
            std::this_thread::sleep_for(20ms);
        const ZephraWindowPlace place = zephraPlaceOf(display, instrument);
        ASSERT_GT(place.frameTop, 0) << "the window manager never framed the window";
        // Whole: the panel's 800 x 580 below the menu bar, a size the
        // window keeps (it asks for exactly it), its frame on the screen.
        EXPECT_EQ(place.width, 800) << place;
        EXPECT_GT(place.height, 580) << place;
        EXPECT_LT(place.height, 580 + 60) << place;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        ASSERT_TRUE(zephraSizeHints(display, instrument, &minWidth, &minHeight, &maxWidth, &maxHeight));
        EXPECT_EQ(minWidth, place.width);
        EXPECT_EQ(minHeight, place.height);
        EXPECT_EQ(maxWidth, place.width);
        EXPECT_EQ(maxHeight, place.height);
        EXPECT_GE(place.x - place.frameLeft, 0) << place;
        EXPECT_GE(place.y - place.frameTop, 0) << place;
        if (start > 0) {
            EXPECT_EQ(place, left) << "left at " << left;
        }
        left = place;
        if (start == 0) {
            // Ctrl+, opens Preferences, Ctrl+W closes it and leaves the
            // instrument's window open.
            auto preferencesWindow = [&] {
                for (const ZephraShownWindow& shown : zephraShownWindows(display, zephra.getPid()))
                    if (shown.title == "Preferences")
                        return shown.window;
                return Window(0);
            };
            zephraTypeKey(display, instrument, XK_comma, true);
            auto end = std::chrono::steady_clock::now() + 30s;
            while (!preferencesWindow() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50ms);
            const Window preferences = preferencesWindow();
            ASSERT_NE(preferences, Window(0)) << zephra.getErrors();
            // Once framed, Preferences has its final place.
            auto framedAt = std::chrono::steady_clock::now() + 30s;
            while (zephraPlaceOf(display, preferences).frameTop == 0 && std::chrono::steady_clock::now() < framedAt)
                std::this_thread::sleep_for(20ms);
            // Where new windows open, whole on the screen.
            const ZephraWindowPlace shownAt = zephraPlaceOf(display, preferences);
            const ZephraWorkArea screen = zephraWorkAreaOf(display);
            EXPECT_GE(shownAt.getOuterLeft(), screen.left) << shownAt;
            EXPECT_LE(shownAt.getOuterRight(), screen.right) << shownAt;
            EXPECT_GE(shownAt.getOuterTop(), screen.top) << shownAt;
            EXPECT_LE(shownAt.getOuterBottom(), screen.bottom) << shownAt;
            zephraTypeKey(display, preferences, XK_w, true);
            end = std::chrono::steady_clock::now() + 30s;
            while (preferencesWindow() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50ms);
            EXPECT_EQ(preferencesWindow(), Window(0)) << "Ctrl+W closes Preferences";
            EXPECT_TRUE(zephra.isRunning());
            ASSERT_EQ(zephraPlaceOf(display, instrument), place);
        }
        if (start == 1) {
            // The user moves the window; it comes back there.
            XMoveWindow(display, instrument, place.x + 137, place.y + 61);
            XSync(display, False);
            const auto end = std::chrono::steady_clock::now() + 30s;
            while (zephraPlaceOf(display, instrument) == place && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(50ms);
            left = zephraPlaceOf(display, instrument);
            // The server tells the program of the move before the keys
            // that quit it.
            ASSERT_FALSE(left == place) << "the window did not move";
        }
        zephraTypeKey(display, instrument, XK_q, true);
        int status = 0;
        ASSERT_TRUE(zephra.waitForExit(60s, &status)) << zephra.getOutput();
        ASSERT_TRUE(WIFEXITED(status)) << zephra.getOutput();
    }
}

TEST(ZephraMainSmokeTest, UnderAWindowManagerTheWindowOpensWholeAndPreferencesWholeOnTheScreen)
{
    zephraCheckStartsUnderAWindowManager(1);
}

// No alert comes first with a MIDI source: the window opens at once.
TEST(ZephraMainSmokeTest, UnderAWindowManagerWithAMidiSourceTheWindowOpensWholeAndComesBack)
{
    zephraCheckStartsUnderAWindowManager(2, true);
}

// Also under a freshly started window manager, which frames the window
// while the program is still working out where its frame lies.
TEST(ZephraMainSmokeTest, UnderAWindowManagerTheWindowComesBackWhereItWasLeftFiveTimes)
{
    zephraCheckStartsUnderAWindowManager(5);
}

// The pixels of the window's area (window coordinates) that differ from
// its first pixel: the ink of a text field's letters on its white.
std::vector<unsigned long> zephraPixelsOf(Display* display, Window window, int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return pixels;
}

int zephraInkIn(const std::vector<unsigned long>& pixels)
{
    return pixels.empty() ? -1 : int(std::count_if(pixels.begin(), pixels.end(), [&](unsigned long p) { return p != pixels.front(); }));
}

// The name of the demo program in its field, edited with the keys a Linux
// user types, as the keyboard types them into the window under a window
// manager: Ctrl+A selects it, Ctrl+X cuts it (the field is drawn empty),
// Ctrl+V puts it back (drawn as before), twice (drawn longer).
TEST(ZephraMainSmokeTest, UnderAWindowManagerTheEditKeysCutAndPasteTheProgramsName)
{
    std::string why;
    const TestDisplay closing = openTestDisplay(&why);
    if (!closing)
        GTEST_SKIP() << why;
    Display* display = closing.get();
    DisplayTestLock holdsDisplay;
    if (!zephraWindowManagerRuns(display))
        GTEST_SKIP() << "no window manager runs on the display";

    ZephraProcessFolder folder;
    ZephraProcess zephra(folder, {zephraDemoProgram()}, std::getenv("DISPLAY"));
    ASSERT_TRUE(zephra.started());
    int alertsAnswered = 0;
    const Window instrument = zephraWaitForInstrumentWindow(display, zephra, &alertsAnswered);
    ASSERT_NE(instrument, Window(0)) << zephra.getOutput() << zephra.getErrors();
    const auto framed = std::chrono::steady_clock::now() + 30s;
    while (zephraPlaceOf(display, instrument).frameTop == 0 && std::chrono::steady_clock::now() < framed)
        std::this_thread::sleep_for(20ms);
    const ZephraWindowPlace place = zephraPlaceOf(display, instrument);
    // The name field of the panel (590, 360, 200 x 22 below the menu bar),
    // its letters inside its border.
    const int top = place.height - 580;
    const int fieldX = 590 + 4, fieldY = top + 360 + 4, fieldWidth = 200 - 8, fieldHeight = 22 - 8;
    auto field = [&] { return zephraPixelsOf(display, instrument, fieldX, fieldY, fieldWidth, fieldHeight); };
    auto waitFor = [&](const std::function<bool(const std::vector<unsigned long>&)>& shown) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        std::vector<unsigned long> now = field();
        while (!shown(now) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            now = field();
        }
        return shown(now);
    };
    ASSERT_TRUE(waitFor([](const std::vector<unsigned long>& p) { return zephraInkIn(p) > 20; })) << "the name is shown";
    const std::vector<unsigned long> named = field();

    // A click into the field, as the user's.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, instrument, DefaultRootWindow(display), 590 + 100, top + 360 + 11, &rootX, &rootY, &child);
    zephraTypeKey(display, instrument, XK_Shift_L, false);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    // The field is being edited once it draws its selection or caret.
    ASSERT_TRUE(waitFor([&](const std::vector<unsigned long>& p) { return p != named; })) << "the click starts editing the name";

    zephraTypeKey(display, instrument, XK_a, true);
    zephraTypeKey(display, instrument, XK_x, true);
    EXPECT_TRUE(waitFor([](const std::vector<unsigned long>& p) { return zephraInkIn(p) == 0; })) << "Ctrl+X empties the field";
    zephraTypeKey(display, instrument, XK_v, true);
    EXPECT_TRUE(waitFor([&](const std::vector<unsigned long>& p) { return zephraInkIn(p) >= zephraInkIn(named) * 9 / 10; }))
        << "Ctrl+V puts the name back";
    zephraTypeKey(display, instrument, XK_v, true);
    EXPECT_TRUE(waitFor([&](const std::vector<unsigned long>& p) { return zephraInkIn(p) > zephraInkIn(named) + 10; }))
        << "a second Ctrl+V adds it again";
    EXPECT_TRUE(zephra.isRunning());
    zephraTypeKey(display, instrument, XK_Escape, false);
    zephraTypeKey(display, instrument, XK_q, true);
    int status = 0;
    ASSERT_TRUE(zephra.waitForExit(60s, &status)) << zephra.getOutput();
    ASSERT_TRUE(WIFEXITED(status)) << zephra.getOutput();
}

TEST(ZephraMainSmokeTest, WithoutADisplayTheRunCommandSaysSoAndTheDriverRendersTheDemo)
{
    ZephraProcessFolder folder;
    ZephraProcess zephra(folder, {}, nullptr);
    ASSERT_TRUE(zephra.started());
    int status = 0;
    // A machine with a sound card plays live instead of rendering: it ends at
    // the interrupt like at the user's Ctrl-C.
    const auto end = std::chrono::steady_clock::now() + 120s;
    bool live = false;
    while (std::chrono::steady_clock::now() < end && zephra.isRunning()) {
        if (zephra.getOutput().find("Playing through") != std::string::npos) {
            live = true;
            kill(zephra.getPid(), SIGINT);
            break;
        }
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(zephra.waitForExit(120s, &status)) << zephra.getOutput();
    const std::string output = zephra.getOutput();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.rfind("No display: Zephra runs without its window.\n", 0), 0u) << output;
    if (live)
        return;
    EXPECT_NE(output.find("Wrote "), std::string::npos) << output;
    const fs::path wave = folder.path / "zephra-demo.wav";
    ASSERT_TRUE(fs::exists(wave)) << output;
    EXPECT_GT(fs::file_size(wave), 44u);
}

//==============================================================================
// The command line as a user meets it

// A Standard MIDI File (format 0, 480 ticks a quarter at 120 BPM) that holds
// the keys from the first moment for the seconds given.
void writeHeldKeys(const fs::path& path, int firstKey, int lastKey, double seconds)
{
    std::string track;
    auto variable = [&](uint32_t value) {
        std::string bytes(1, char(value & 0x7F));
        while (value >>= 7)
            bytes.insert(bytes.begin(), char(0x80 | (value & 0x7F)));
        track += bytes;
    };
    for (int key = firstKey; key <= lastKey; ++key) {
        variable(0);
        track += {char(0x90), char(key), char(100)};
    }
    variable(uint32_t(seconds * 960));
    for (int key = firstKey; key <= lastKey; ++key) {
        track += {char(0x80), char(key), char(0)};
        variable(0);
    }
    track += {char(0xFF), char(0x2F), char(0)};
    std::string file = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk";
    const uint32_t length = uint32_t(track.size());
    file += {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    std::ofstream(path, std::ios::binary) << file << track;
}

// The seconds of a 16-bit stereo WAVE whose header agrees with its size; -1
// for a file that is not one.
double waveSeconds(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto little = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16
            | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0
        || little(4) + 8 != bytes.size())
        return -1;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + little(at + 4))
        if (bytes.compare(at, 4, "data") == 0)
            return at + 8 + little(at + 4) == bytes.size() ? little(at + 4) / (4 * 44100.0) : -1;
    return -1;
}

TEST(ZephraCommandLineTest, HelpListsEveryOptionAndEndsWithStatusZero)
{
    ZephraProcessFolder folder;
    const ZephraRun run = runZephra(folder, {"--help"}, 30s);
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const char* option : {"--headless", "--offline", "--midi", "--seconds", "--window", "--log-to-stderr", "--help",
             "ZEPHRA_RESOURCES", "~/.local/state/zephra/zephra.log"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    EXPECT_EQ(run.errors, "");
}

TEST(ZephraCommandLineTest, ArgumentsThatMakeNoSenseGiveTheUsageAndStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--loud"}, {"--seconds"}, {"--seconds", "soon"}, {"--seconds", "-3"}, {"--seconds", "1e-300"},
        {"--seconds", "0.00002"}, {"--midi"}, {"a.zphd", "b.zphd"},
        {"--window", "--offline"}};
    for (const std::vector<std::string>& arguments : cases) {
        ZephraProcessFolder folder;
        const ZephraRun run = runZephra(folder, arguments, 30s);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_NE(run.errors.find("usage: zephra"), std::string::npos) << arguments[0] << ": " << run.errors;
        EXPECT_EQ(run.output, "") << arguments[0];
    }
}

TEST(ZephraCommandLineTest, TheWindowWithoutADisplaySaysSoAndEndsWithStatusTwo)
{
    ZephraProcessFolder folder;
    const auto start = std::chrono::steady_clock::now();
    const ZephraRun run = runZephra(folder, {"--window"}, 10s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("no display (DISPLAY is not set)"), std::string::npos) << run.errors;
}

TEST(ZephraCommandLineTest, PathsAreTakenFromTheFolderTheUserIsIn)
{
    ZephraProcessFolder folder;
    fs::copy_file(zephraDemoProgram(), folder.path / "prog.zphd");
    const ZephraRun run = runZephra(folder, {"prog.zphd", "--offline", "out.wav", "--seconds", "1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NEAR(waveSeconds(folder.path / "out.wav"), 1.0, 0.02) << "--seconds limits the render";
    EXPECT_NE(run.output.find("Wrote 1.0 seconds to " + (folder.path / "out.wav").string()), std::string::npos)
        << run.output;
}

// Names beyond ASCII, in letters Mac OS Roman has and in letters it lacks:
// the folder the user is in, the program, the performance, the file written
// and the resources folder all reach the file system as typed, and the
// sentences name them so.
TEST(ZephraCommandLineTest, NamesBeyondASCIIAreReadAndWrittenAsTyped)
{
    struct {
        const char* folder;
        const char* program;
        const char* performance;
        const char* output;
    } const cases[] = {
        {"M\u00fcsik Ordner", "\u00dcber.zphd", "Lied \u00e9.mid", "Aufnahme \u00fc.wav"},
        {"\u0417\u0430\u043f\u0438\u0441\u044c", "\u9332\u97f3.zphd", "\u9332\u97f3.mid", "\u9332\u97f3.wav"},
    };
    for (const auto& each : cases) {
        ZephraProcessFolder home;
        const fs::path folder = home.path / each.folder;
        // The resources the user's copy of the project holds.
        fs::create_directories(folder / "resources");
        for (const char* part : {"Soundbanks", "Programs", "Performances"})
            fs::copy(fs::path(ZEPHRA_RESOURCES_DIR) / part, folder / "resources" / part, fs::copy_options::recursive);
        fs::copy_file(zephraDemoProgram(), folder / each.program);
        writeHeldKeys(folder / each.performance, 60, 64, 1.0);
        const std::string performanceOutput = fs::path(each.performance).replace_extension(".wav").string();
        const std::string resources = "ZEPHRA_RESOURCES=" + (folder / "resources").string();
        struct {
            std::vector<std::string> arguments;
            std::vector<std::string> environment;
            std::string written;
        } const runs[] = {
            {{each.program, "--headless", "--offline", each.output}, {}, each.output},
            {{"--midi", each.performance, "--offline", performanceOutput}, {}, performanceOutput},
            {{"--midi", each.performance}, {}, performanceOutput},
            {{"--headless", "--offline", "demo.wav"}, {resources}, "demo.wav"},
        };
        for (const auto& run : runs) {
            fs::remove(folder / run.written);
            const ZephraRun done = runZephra(home, run.arguments, 120s, {folder, run.environment});
            const std::string what = std::string(each.folder) + ": " + run.arguments[0] + " " + run.arguments[1];
            EXPECT_EQ(done.status, 0) << what << "\n" << done.output << done.errors;
            EXPECT_GT(waveSeconds(folder / run.written), 0.5) << what;
            EXPECT_NE(done.output.find("Wrote "), std::string::npos) << what;
            EXPECT_NE(done.output.find(" to " + (folder / run.written).string() + "\n"), std::string::npos)
                << what << "\n" << done.output;
        }
        // Exactly the names typed, byte for byte, and nothing under another name.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"resources", each.program, each.performance, each.output, performanceOutput,
            "demo.wav"};
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(names, expected) << each.folder;

        // A program file that is not there is named as typed.
        const ZephraRun missing = runZephra(home, {std::string("fehlt ") + each.program, "--headless", "--offline", "x.wav"},
            60s, {folder, {}});
        EXPECT_EQ(missing.status, 2) << missing.errors;
        EXPECT_NE(missing.errors.find((folder / (std::string("fehlt ") + each.program)).string()), std::string::npos)
            << missing.errors;
    }
}

// A name typed in the other Unicode form than the one on disk, composed
// (as a desktop writes) or decomposed (as some copies keep it), finds the
// file or folder that is there: the program, the performance and the folder
// a render writes into, also where the folder holding them is in one form
// and they are in the other.
TEST(ZephraCommandLineTest, ANameTypedInTheOtherUnicodeFormFindsTheFileOnDisk)
{
    const std::string composed = "\u00dcber \u00e9";
    const std::string decomposed = "U\u0308ber e\u0301";
    const std::string composedFolder = "Pr\u00fcfung/";
    const std::string decomposedFolder = "Pru\u0308fung/";
    struct {
        std::string folderOnDisk; // the folder the files are in, "" for the current one
        std::string onDisk;
        std::string typedFolder;
        std::string typed;
    } const cases[] = {
        {"", composed, "", decomposed},
        {"", decomposed, "", composed},
        {composedFolder, decomposed, composedFolder, composed},
        {decomposedFolder, composed, composedFolder, decomposed},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.typedFolder + each.typed);
        // The run's home, with what it keeps there, is apart from the folder it starts in.
        ZephraProcessFolder home;
        const fs::path working = home.path / "work";
        const fs::path files = working / each.folderOnDisk;
        fs::create_directories(files / each.onDisk);
        fs::copy_file(zephraDemoProgram(), files / (each.onDisk + ".zphd"));
        writeHeldKeys(files / (each.onDisk + ".mid"), 60, 64, 1.0);
        auto names = [&] {
            std::vector<std::string> found;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(working))
                found.push_back(fs::relative(entry.path(), working).string());
            std::sort(found.begin(), found.end());
            return found;
        };
        const std::vector<std::string> before = names();
        const std::string typed = each.typedFolder + each.typed;
        const std::string output = typed + "/out.wav";
        const ZephraRun program =
            runZephra(home, {typed + ".zphd", "--headless", "--offline", output, "--seconds", "1"}, 120s, {working, {}});
        EXPECT_EQ(program.status, 0) << program.errors;
        EXPECT_GT(waveSeconds(files / each.onDisk / "out.wav"), 0.5) << "written into the folder that is there";
        fs::remove(files / each.onDisk / "out.wav");
        const ZephraRun performance = runZephra(home, {"--midi", typed + ".mid", "--offline", output}, 120s, {working, {}});
        EXPECT_EQ(performance.status, 0) << performance.errors;
        EXPECT_GT(waveSeconds(files / each.onDisk / "out.wav"), 0.5) << "the performance written into the folder that is there";
        fs::remove(files / each.onDisk / "out.wav");
        EXPECT_EQ(names(), before) << "nothing made under the typed names";
    }
}

TEST(ZephraCommandLineTest, ARenderNeverWritesOverAFileThatIsNoWave)
{
    struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* existing;    // a file of the folder the render must leave as it is
        const char* said;
    } const cases[] = {
        {"the program after --offline", {"--offline", "strings.zphd"}, "strings.zphd", "is a program file"},
        {"a new program file", {"prog.zphd", "--offline", "new.zphd"}, nullptr, "is a program file"},
        {"a MIDI file after --offline", {"--midi", "song.mid", "--offline", "song.mid"}, "song.mid", "does not end in .wav"},
        {"a text where the performance's WAV goes", {"--midi", "song.mid"}, "song.wav", "is not a WAVE file"},
        {"a folder after --offline", {"--offline", "takes"}, "takes", "does not end in .wav"},
        {"a folder named as a WAVE file", {"--offline", "takes.wav"}, "takes.wav", "is not a WAVE file"},
        {"another sound format", {"--offline", "take.mp3"}, nullptr, "take.mp3 does not end in .wav"},
        {"another sound format of the performance", {"--midi", "song.mid", "--offline", "song.flac"}, nullptr,
            "song.flac does not end in .wav"},
        {"standard output", {"--offline", "-"}, nullptr, "- does not end in .wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder folder;
        fs::copy_file(zephraDemoProgram(), folder.path / "strings.zphd");
        fs::copy_file(zephraDemoProgram(), folder.path / "prog.zphd");
        writeHeldKeys(folder.path / "song.mid", 60, 60, 0.5);
        std::ofstream(folder.path / "song.wav") << "notes, not sound";
        fs::create_directory(folder.path / "takes");
        fs::create_directory(folder.path / "takes.wav");
        std::vector<std::pair<fs::path, std::string>> before;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                before.emplace_back(entry.path(), std::string(std::istreambuf_iterator<char>(in), {}));
            }
        const ZephraRun run = runZephra(folder, c.arguments, 30s);
        EXPECT_EQ(run.status, 2) << run.output << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("usage: zephra"), std::string::npos) << "the command was well formed: " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(run.output, "") << "nothing was loaded or rendered";
        for (const auto& [path, bytes] : before) {
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << path;
        }
        for (const char* written : {"new.zphd", "take.mp3", "song.flac", "-"})
            EXPECT_FALSE(fs::exists(folder.path / written)) << written;
        EXPECT_TRUE(fs::is_directory(folder.path / "takes"));
        if (c.existing) {
            EXPECT_TRUE(fs::exists(folder.path / c.existing));
        }
    }
}

TEST(ZephraCommandLineTest, ARenderReplacesAWaveOrAnEmptyFile)
{
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        ZephraProcessFolder folder;
        if (empty) {
            std::ofstream(folder.path / "take.wav");
        } else {
            ASSERT_EQ(runZephra(folder, {"--offline", "take.wav", "--seconds", "2"}).status, 0);
            ASSERT_NEAR(waveSeconds(folder.path / "take.wav"), 2.0, 0.02);
        }
        const ZephraRun run = runZephra(folder, {"--offline", "take.wav", "--seconds", "1"});
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_NEAR(waveSeconds(folder.path / "take.wav"), 1.0, 0.02);
    }
}

TEST(ZephraCommandLineTest, APerformanceIsRenderedToItsOwnNameInTheCurrentFolder)
{
    ZephraProcessFolder folder;
    writeHeldKeys(folder.path / "song.mid", 60, 60, 0.5);
    const ZephraRun run = runZephra(folder, {"--midi", "song.mid"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NEAR(waveSeconds(folder.path / "song.wav"), 2.5, 0.05) << "the performance and its release";
}

TEST(ZephraCommandLineTest, ASignalStopsARenderWhichKeepsAValidFile)
{
    // SIGHUP: the terminal the render was started from was closed.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ZephraProcessFolder folder;
        writeHeldKeys(folder.path / "held.mid", 48, 72, 300);
        ZephraProcess zephra(folder, {"--midi", "held.mid", "--offline", "held.wav"}, nullptr);
        ASSERT_TRUE(zephra.started());
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (zephra.isRunning() && zephra.getOutput().find("Rendering") == std::string::npos
            && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(2s);
        ASSERT_TRUE(zephra.isRunning()) << zephra.getOutput() << zephra.getErrors();
        kill(zephra.getPid(), signal);
        int status = 0;
        ASSERT_TRUE(zephra.waitForExit(5s, &status)) << "signal " << signal;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        const double seconds = waveSeconds(folder.path / "held.wav");
        EXPECT_GT(seconds, 0.0) << "a complete WAVE of what was rendered";
        EXPECT_LT(seconds, 300.0);
        EXPECT_NE(zephra.getOutput().find("Stopped: wrote "), std::string::npos) << zephra.getOutput();
        // The folder is the run's home too (its state folder holds the log)
        // and holds what the run printed.
        const std::set<std::string> expected = {"held.mid", "held.wav", "output.txt", "errors.txt"};
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            EXPECT_TRUE(entry.is_directory() || expected.count(entry.path().filename().string()))
                << "signal " << signal << " left " << entry.path();
    }
}

TEST(ZephraCommandLineTest, ACleanRenderPrintsOnlyProgressAndResults)
{
    ZephraProcessFolder folder;
    const ZephraRun run = runZephra(folder, {"--offline", "--seconds", "2"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(fs::exists(folder.path / "zephra-demo.wav"));
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_TRUE(line.rfind("Program ", 0) == 0 || line.rfind("Rendering ", 0) == 0 || line.rfind("Wrote ", 0) == 0)
            << line;
}

TEST(ZephraCommandLineTest, AnyCaseOfWavNamesAWaveFile)
{
    ZephraProcessFolder folder;
    const ZephraRun run = runZephra(folder, {"--offline", "Take.WAV", "--seconds", "1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_NEAR(waveSeconds(folder.path / "Take.WAV"), 1.0, 0.02);
}

TEST(ZephraCommandLineTest, WhatIsMissingIsNamedBeforeAnythingStarts)
{
    struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* said;
    } const cases[] = {
        {"a MIDI file", {"--midi", "nothere.mid", "--offline", "x.wav"}, "the MIDI file {}/nothere.mid does not exist."},
        {"a MIDI file rendered to its own name", {"--midi", "nothere.mid"}, "the MIDI file {}/nothere.mid does not exist."},
        {"a program file", {"nothere.zphd", "--offline", "x.wav"}, "the program file {}/nothere.zphd does not exist."},
        {"a program file played live", {"nothere.zphd", "--headless"}, "the program file {}/nothere.zphd does not exist."},
        {"an output folder", {"--offline", "nodir/x.wav"}, "the folder {}/nodir does not exist, so {}/nodir/x.wav cannot"},
        {"an output folder of a performance", {"--midi", "song.mid", "--offline", "nodir/song.wav"},
            "the folder {}/nodir does not exist"},
        {"a folder given as the MIDI file", {"--midi", "takes", "--offline", "x.wav"}, "the MIDI file {}/takes is a folder"},
        {"a file where the output's folder goes", {"--offline", "song.mid/x.wav"}, "the folder {}/song.mid is not a folder"},
        // Inputs that are no files end the start at once: a pipe nobody
        // writes to would otherwise hold it for good.
        {"a folder given as the program", {"takes", "--offline", "x.wav"}, "the program file {}/takes is a folder, not a file."},
        {"a named pipe given as the program", {"pipe.zphd", "--headless"}, "the program file {}/pipe.zphd is a named pipe, not a file."},
        {"a named pipe given as the MIDI file", {"--midi", "pipe.mid", "--offline", "x.wav"},
            "the MIDI file {}/pipe.mid is a named pipe, not a file."},
        {"a device given as the program", {"/dev/zero", "--offline", "x.wav"}, "the program file /dev/zero is a device, not a file."},
        {"a device given as the MIDI file", {"--midi", "/dev/zero", "--offline", "x.wav"},
            "the MIDI file /dev/zero is a device, not a file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder folder;
        writeHeldKeys(folder.path / "song.mid", 60, 60, 0.5);
        fs::create_directory(folder.path / "takes");
        ASSERT_EQ(::mkfifo((folder.path / "pipe.zphd").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo((folder.path / "pipe.mid").c_str(), 0600), 0);
        const ZephraRun run = runZephra(folder, c.arguments, 30s);
        EXPECT_EQ(run.status, 2) << run.output << run.errors;
        std::string said = c.said;
        for (size_t at; (at = said.find("{}")) != std::string::npos;)
            said.replace(at, 2, folder.path.string());
        EXPECT_EQ(run.errors.rfind("zephra: " + said, 0), 0u) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(run.output, "") << "nothing was loaded or rendered";
        EXPECT_FALSE(fs::exists(folder.path / "x.wav"));
    }
}

// A Standard MIDI File from its parts: the format and division as the header
// stores them, the track count read from the tracks given, and each track's
// event bytes, its end added. A track length given (not 0) stands in the
// chunk header instead of the true one.
std::string midiFileOf(int format, uint16_t division, const std::vector<std::string>& tracks, uint32_t statedLength = 0)
{
    auto big = [](uint32_t value, int bytes) {
        std::string text;
        for (int i = bytes - 1; i >= 0; --i)
            text += char((value >> (8 * i)) & 0xFF);
        return text;
    };
    std::string file = "MThd" + big(6, 4) + big(uint32_t(format), 2) + big(uint32_t(tracks.size()), 2) + big(division, 2);
    for (const std::string& events : tracks) {
        const std::string track = events + std::string{char(0x00), char(0xFF), char(0x2F), char(0x00)};
        file += "MTrk" + big(statedLength ? statedLength : uint32_t(track.size()), 4) + track;
    }
    return file;
}

// What a folder holds, by name, in order.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A performance that cannot be played, or not into a WAVE file, is refused
// at once with a sentence of its own and status 2, and leaves nothing in the
// folder; one that can is rendered to the frame.
TEST(ZephraCommandLineTest, APerformanceThatCannotBePlayedIsRefusedBeforeAnythingIsWritten)
{
    // Key 60 on, and off 480 ticks later.
    const std::string note = {char(0x00), char(0x90), char(0x3C), char(0x64), char(0x83), char(0x60), char(0x80), char(0x3C),
        char(0x00)};
    // The note-off 0x0FFFFFFF ticks after its note-on: 16 days at 96 ticks a quarter.
    const std::string farOff = {char(0x00), char(0x90), char(0x3C), char(0x64), char(0xFF), char(0xFF), char(0xFF), char(0x7F),
        char(0x80), char(0x3C), char(0x00)};
    const std::string noStatus = {char(0x00), char(0x3C), char(0x64)};
    struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> more; // arguments after --midi song.mid
        int status;
        const char* said; // after "zephra: ", {} for the folder; nullptr: nothing
        std::vector<std::string> left;
    } const cases[] = {
        {"a note-off 0x0FFFFFFF ticks after its note-on", midiFileOf(0, 96, {farOff}), {}, 2,
            "the render to {}/song.wav would last 388.4 hours, longer than the 6.8 hours a WAVE file holds, so nothing "
            "was rendered: --seconds renders its beginning.",
            {"song.mid"}},
        {"its beginning", midiFileOf(0, 96, {farOff}), {"--seconds", "1.5"}, 0, nullptr, {"song.mid", "song.wav"}},
        {"SMPTE time, 25 frames of 40 ticks", midiFileOf(0, 0xE728, {note}), {}, 2,
            "the MIDI file {}/song.mid counts time in SMPTE frames (25 a second), which is not played: a performance "
            "counts ticks a quarter note.",
            {"song.mid"}},
        {"SMPTE time, 30 frames of 80 ticks", midiFileOf(1, 0xE250, {note, note}), {}, 2,
            "the MIDI file {}/song.mid counts time in SMPTE frames (30 a second)", {"song.mid"}},
        {"a division of 0", midiFileOf(0, 0, {note}), {}, 2,
            "the MIDI file {}/song.mid is damaged: its header gives 0 ticks a quarter note, so its events have no time.",
            {"song.mid"}},
        {"two independent patterns", midiFileOf(2, 480, {note, note}), {}, 2,
            "the MIDI file {}/song.mid holds 2 independent patterns (format 2), which are not played: a performance is "
            "one song, a file of format 0 or 1.",
            {"song.mid"}},
        {"one pattern of notes in format 2", midiFileOf(2, 480, {note, ""}), {}, 0, nullptr, {"song.mid", "song.wav"}},
        {"a truncated chunk", midiFileOf(0, 480, {note}, 100), {}, 2,
            "the MIDI file {}/song.mid cannot be read: a chunk runs past the end of the file.", {"song.mid"}},
        {"data without a status byte", midiFileOf(0, 480, {noStatus}), {}, 2,
            "the MIDI file {}/song.mid cannot be read: a track holds data without a status byte.", {"song.mid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder home;
        const fs::path folder = home.path / "work";
        fs::create_directory(folder);
        std::ofstream(folder / "song.mid", std::ios::binary) << c.bytes;
        std::vector<std::string> arguments = {"--midi", "song.mid"};
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        // Refused at once: a render of the whole would take a quarter of an hour.
        const ZephraRun run = runZephra(home, arguments, 60s, {folder, {}});
        EXPECT_EQ(run.status, c.status) << run.output << run.errors;
        EXPECT_EQ(namesIn(folder), c.left);
        EXPECT_EQ(sentencesOutOfForm(run.errors), "");
        if (!c.said) {
            EXPECT_EQ(run.errors, "");
            EXPECT_NE(run.output.find("Wrote "), std::string::npos) << run.output;
            continue;
        }
        std::string said = c.said;
        for (size_t at; (at = said.find("{}")) != std::string::npos;)
            said.replace(at, 2, folder.string());
        EXPECT_EQ(run.errors.rfind("zephra: " + said, 0), 0u) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(run.output.find("Rendering"), std::string::npos) << run.output;
    }
}

// --seconds is the most a render writes, to the frame.
TEST(ZephraCommandLineTest, SecondsLimitARenderToTheFrame)
{
    const struct {
        const char* seconds;
        int frames;
    } cases[] = {{"2", 88200}, {"0.5", 22050}, {"1.00001", 44101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ZephraProcessFolder folder;
        const ZephraRun run = runZephra(folder, {"--offline", "take.wav", "--seconds", c.seconds});
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_DOUBLE_EQ(waveSeconds(folder.path / "take.wav"), c.frames / 44100.0);
    }
}

// A file that cannot be written while it is rendered (here beyond the
// user's file size limit, as a full disk would be) ends the render with a
// sentence and status 1; no temporary file stays, and a file the render was
// to replace keeps what it held.
TEST(ZephraCommandLineTest, ARenderWhoseFileCannotBeWrittenLeavesNothingAndKeepsTheOldFile)
{
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "over an old file" : "a new file");
        ZephraProcessFolder home;
        const fs::path folder = home.path / "work";
        fs::create_directory(folder);
        // Three seconds of sound are about half a megabyte.
        writeHeldKeys(folder / "held.mid", 60, 64, 3.0);
        std::string oldBytes = midiFileOf(0, 96, {});
        if (old) {
            ASSERT_EQ(runZephra(home, {"--midi", "held.mid", "--offline", "held.wav", "--seconds", "0.1"}, 120s, {folder, {}})
                          .status,
                0);
            std::ifstream in(folder / "held.wav", std::ios::binary);
            oldBytes.assign(std::istreambuf_iterator<char>(in), {});
            ASSERT_GT(oldBytes.size(), 44u);
        }
        const ZephraRun run = runZephra(home, {"--midi", "held.mid", "--offline", "held.wav"}, 120s, {folder, {}, 100000});
        EXPECT_EQ(run.status, 1) << run.output << run.errors;
        const std::string said = "zephra: the sound file " + (folder / "held.wav").string() + " could not be written after ";
        EXPECT_EQ(run.errors.rfind(said, 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(" seconds of the render: file too large. Nothing was written.\n"), std::string::npos)
            << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(sentencesOutOfForm(run.errors), "");
        const std::vector<std::string> left = old ? std::vector<std::string>{"held.mid", "held.wav"} : std::vector<std::string>{"held.mid"};
        EXPECT_EQ(namesIn(folder), left);
        if (old) {
            std::ifstream in(folder / "held.wav", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), oldBytes) << "the old file is as it was";
        }
    }
}

// The lines of standard error that are not the program's own sentences.
std::vector<std::string> foreignLines(const std::string& errors)
{
    std::vector<std::string> lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("zephra: ", 0) != 0)
            lines.push_back(line);
    return lines;
}

TEST(ZephraCommandLineTest, AHeadlessRunSaysOnlyItsOwnSentencesOnStandardError)
{
    // Without a sound card the libraries report what they miss, and the run
    // renders; with one it plays for the second. Either way standard error
    // holds the program's sentences alone.
    ZephraProcessFolder folder;
    const ZephraRun run = runZephra(folder, {"--headless", "--seconds", "1"});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(foreignLines(run.errors), std::vector<std::string>()) << run.errors;
    EXPECT_LE(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
    EXPECT_EQ(foreignLines(run.output).size(), std::count(run.output.begin(), run.output.end(), '\n'))
        << "standard output holds no library line either: " << run.output;
    for (const char* library : {"ALSA lib", "RtApi", "MidiIn", "Realexception"})
        EXPECT_EQ(run.output.find(library), std::string::npos) << run.output;
}

TEST(ZephraCommandLineTest, TheLogGoesToItsFileInTheStateFolderOrToStandardErrorWhenAskedFor)
{
    struct {
        const char* what;
        std::vector<std::string> variables;
        bool toStandardError;
        const char* logFile; // under the home folder
        const char* whyNot;  // the sentence first said when the log file cannot be made
    } const cases[] = {
        {"the default state folder", {}, false, ".local/state/zephra/zephra.log", nullptr},
        {"XDG_STATE_HOME", {"XDG_STATE_HOME={}/state"}, false, "state/zephra/zephra.log", nullptr},
        {"--log-to-stderr", {}, true, nullptr, nullptr},
        {"XDG_STATE_HOME naming a file", {"XDG_STATE_HOME={}/notes.mid"}, true, nullptr,
            "zephra: the log file {}/notes.mid/zephra/zephra.log cannot be made: {}/notes.mid is a file, not a folder, so "
            "what the instrument and the audio and MIDI libraries report goes to standard error.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZephraProcessFolder folder;
        // The framework logs why it cannot read the performance; the user
        // reads the reason in one sentence.
        std::ofstream(folder.path / "notes.mid") << "a list of notes, not MIDI";
        auto inFolder = [&](std::string text) {
            for (size_t at; (at = text.find("{}")) != std::string::npos;)
                text.replace(at, 2, folder.path.string());
            return text;
        };
        std::vector<std::string> variables;
        for (const std::string& variable : c.variables)
            variables.push_back(inFolder(variable));
        std::vector<std::string> arguments = {"--midi", "notes.mid", "--offline", "x.wav"};
        if (c.toStandardError && !c.whyNot)
            arguments.push_back("--log-to-stderr");
        const ZephraRun run = runZephra(folder, arguments, 60s, ZephraLaunch{{}, variables});
        EXPECT_EQ(run.status, 2) << run.output << run.errors;
        EXPECT_EQ(sentencesOutOfForm(run.errors), "");
        const std::string sentence = "zephra: the MIDI file " + (folder.path / "notes.mid").string()
            + " cannot be read: the file does not begin with a MIDI header (\"MThd\").\n";
        std::string log;
        if (c.logFile) {
            EXPECT_EQ(run.errors, sentence);
            std::ifstream in(folder.path / c.logFile);
            ASSERT_TRUE(in) << c.logFile;
            log.assign(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(log.rfind("--- zephra, process ", 0), 0u) << log;
        } else {
            log = run.errors;
            EXPECT_NE(run.errors.find(sentence), std::string::npos) << run.errors;
            EXPECT_FALSE(fs::exists(folder.path / ".local/state"));
        }
        // Why the lines come to standard error is said before the first of them.
        // Without a log file the framework's line for each exception raised
        // is not put on standard error: the sentence tells what failed.
        if (c.whyNot) {
            EXPECT_EQ(run.errors, inFolder(c.whyNot) + sentence);
        } else {
            EXPECT_NE(log.find("Realexception KTMidiFileReaderException The file does not begin with a MIDI header"),
                std::string::npos) << log;
        }
    }
}

} // namespace

// The window playing on a JACK server closes every client it opened as it
// ends, whether Ctrl+Q quits it or Ctrl-C (SIGINT) in its terminal: the
// server has nothing to clean up after it.
TEST(ZephraMainSmokeTest, TheWindowOnAJackServerLeavesTheServerNothingToCleanUp)
{
    std::string why;
    const TestDisplay closing = openTestDisplay(&why);
    if (!closing)
        GTEST_SKIP() << why;
    Display* display = closing.get();
    DisplayTestLock holdsDisplay;
    for (const bool quitsWithKeys : {true, false}) {
        SCOPED_TRACE(quitsWithKeys ? "Ctrl+Q" : "SIGINT");
        DummyJackServer jack;
        if (!jack.isStarted())
            GTEST_SKIP() << jack.getWhyNotStarted();
        ZephraProcessFolder folder;
        ZephraProcess zephra(folder, {zephraDemoProgram()}, std::getenv("DISPLAY"));
        ASSERT_TRUE(zephra.started());
        int alertsAnswered = 0;
        const Window instrument = zephraWaitForInstrumentWindow(display, zephra, &alertsAnswered);
        ASSERT_NE(instrument, Window(0)) << zephra.getOutput() << zephra.getErrors();
        if (quitsWithKeys)
            zephraTypeKey(display, instrument, XK_q, true);
        else
            kill(zephra.getPid(), SIGINT);
        int status = 0;
        ASSERT_TRUE(zephra.waitForExit(60s, &status)) << zephra.getOutput();
        EXPECT_TRUE(WIFEXITED(status)) << zephra.getOutput() << zephra.getErrors();
        const size_t ended = jack.getOutputSize();
        jack.stop();
        EXPECT_EQ(jack.getCleanUpLines(ended, "Zephra"), "") << jack.getOutput();
    }
}
