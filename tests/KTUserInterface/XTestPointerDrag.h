// A pointer drag played with the X server's test extension inside a window of
// our own: the script's steps run from a main-context timer, so they go on
// while the tracking loops and GTK's drag loop wait for events, and the
// release waits until the drop is sure to land where the pointer is (the
// window has been told of that very position as a drag destination, and the
// drag's source holds an accepted action). A release sent earlier, on a busy
// machine, drops wherever the drag protocol had got to, or cancels. The
// press waits until the window has the keyboard focus, and a step can also
// wait for the drag to begin.
#pragma once

#include "GtkWindowTestSupport.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

class XTestPointerDrag {
public:
    // Positions are in the coordinates of the window's drawing area.
    explicit XTestPointerDrag(GdkWindow* area) : _areaWindow(area), _display(GDK_WINDOW_XDISPLAY(area))
    {
        gdk_window_get_origin(area, &_originX, &_originY);
        gpointer widget = nullptr;
        gdk_window_get_user_data(area, &widget);
        _widget = GTK_WIDGET(widget);
        _motionSignal = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
        _motionHook = g_signal_add_emission_hook(_motionSignal, 0, &XTestPointerDrag::sawMotion, this, nullptr);
        _beginHandler = g_signal_connect(_widget, "drag-begin", G_CALLBACK(&XTestPointerDrag::sawBegin), this);
    }

    ~XTestPointerDrag()
    {
        if (_timer)
            g_source_remove(_timer);
        g_signal_remove_emission_hook(_motionSignal, _motionHook);
        g_signal_handler_disconnect(_widget, _beginHandler);
        if (_source)
            g_object_unref(_source);
        // Whatever happened, the button is up again.
        XTestFakeButtonEvent(_display, 1, False, CurrentTime);
        XFlush(_display);
        runPendingEvents();
    }

    XTestPointerDrag(const XTestPointerDrag&) = delete;
    XTestPointerDrag& operator=(const XTestPointerDrag&) = delete;

    void moveTo(float x, float y)
    {
        const int atX = _originX + int(x), atY = _originY + int(y);
        add([this, atX, atY] { XTestFakeMotionEvent(_display, -1, atX, atY, CurrentTime); });
        _lastX = int(x);
        _lastY = int(y);
    }
    // A press into a program without the focus only activates it, and a
    // test process elsewhere on the display may have taken the focus: the
    // window gets it first, and the press waits until the program knows.
    void press()
    {
        add([this] { XSetInputFocus(_display, GDK_WINDOW_XID(gdk_window_get_toplevel(_areaWindow)), RevertToPointerRoot, CurrentTime); });
        _nextIsReady = [this] { return gtk_window_is_active(GTK_WINDOW(gtk_widget_get_toplevel(_widget))); };
        add([this] { XTestFakeButtonEvent(_display, 1, True, CurrentTime); });
    }
    // The next step waits until the drag has begun: a move sent before the
    // window has handled the one that starts it could reach the window in
    // one event with it (GDK merges motions that queue up), and a view that
    // decides on the first move would see only the later one.
    void waitForTheDragToBegin()
    {
        _nextIsReady = [this] { return _source != nullptr; };
    }
    // Lets go at the last position moved to, once a drop there is certain.
    void release()
    {
        const int x = _lastX, y = _lastY;
        _nextIsReady = [this, x, y] {
            return _destinationX == x && _destinationY == y && _source && gdk_drag_context_get_selected_action(_source) != 0;
        };
        add([this] { XTestFakeButtonEvent(_display, 1, False, CurrentTime); });
    }

    // Plays the steps, one every 80 ms once its condition holds, and runs
    // the main loop until they are done and `condition` holds; false if that
    // never happens.
    template <class Condition>
    bool playUntil(Condition condition)
    {
        _timer = g_timeout_add(80, &XTestPointerDrag::step, this);
        return runUntil([&] { return isDone() && condition(); });
    }

    bool isDone() const { return _next >= _steps.size(); }

    // Where the script stands, for a failure's message.
    std::string getProgress() const
    {
        return "step " + std::to_string(_next) + " of " + std::to_string(_steps.size()) + " played; the window was last told of a drag at ("
            + std::to_string(_destinationX) + ", " + std::to_string(_destinationY) + "), the release waits for ("
            + std::to_string(_lastX) + ", " + std::to_string(_lastY) + "); "
            + (_source ? "the drag's action is " + std::to_string(int(gdk_drag_context_get_selected_action(_source))) : "no drag began")
            + "; " + describePointer();
    }

private:
    // What the pointer is over, and who holds it.
    std::string describePointer() const
    {
        GdkDisplay* display = gdk_window_get_display(_areaWindow);
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0, y = 0;
        GdkWindow* under = gdk_device_get_window_at_position(pointer, &x, &y);
        std::string text = under == _areaWindow ? "the pointer is over the window"
            : under                             ? "the pointer is over another of our windows"
                                                : "the pointer is over no window of ours";
        gpointer widget = nullptr;
        if (under && under != _areaWindow)
            gdk_window_get_user_data(gdk_window_get_toplevel(under), &widget);
        if (widget && GTK_IS_WINDOW(widget)) {
            const char* title = gtk_window_get_title(GTK_WINDOW(widget));
            text += std::string(" (") + G_OBJECT_TYPE_NAME(widget) + " \"" + (title ? title : "") + "\")";
        }
        if (gdk_display_device_is_grabbed(display, pointer))
            text += ", grabbed";
        // The holder of a grab GDK keeps itself, such as a press's.
        GdkWindow* grabWindow = nullptr;
        gboolean ownerEvents = FALSE;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const bool held = gdk_device_grab_info_libgtk_only(display, pointer, &grabWindow, &ownerEvents);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (held)
            text += std::string(", GDK sends the pointer to ") + (grabWindow == _areaWindow ? "the window" : "another window");
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(_display, &focus, &revert);
        if (focus != GDK_WINDOW_XID(gdk_window_get_toplevel(_areaWindow)))
            text += ", the keyboard focus is elsewhere";
        if (GtkWidget* grab = gtk_grab_get_current())
            text += std::string(", GTK grab by ") + G_OBJECT_TYPE_NAME(grab);
        return text;
    }

    struct Step {
        std::function<bool()> isReady;
        std::function<void()> action;
    };

    void add(std::function<void()> action)
    {
        _steps.push_back({std::move(_nextIsReady), std::move(action)});
        _nextIsReady = nullptr;
    }

    static gboolean step(gpointer data)
    {
        auto* self = static_cast<XTestPointerDrag*>(data);
        if (!self->isDone()) {
            Step& next = self->_steps[self->_next];
            if (!next.isReady || next.isReady()) {
                next.action();
                XFlush(self->_display);
                ++self->_next;
            }
        }
        if (!self->isDone())
            return G_SOURCE_CONTINUE;
        self->_timer = 0;
        return G_SOURCE_REMOVE;
    }

    // Every "drag-motion" of the process passes here before its handlers.
    static gboolean sawMotion(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
    {
        auto* self = static_cast<XTestPointerDrag*>(data);
        if (count >= 4 && g_value_get_object(&values[0]) == self->_widget) {
            self->_destinationX = g_value_get_int(&values[2]);
            self->_destinationY = g_value_get_int(&values[3]);
        }
        return TRUE;
    }

    static void sawBegin(GtkWidget*, GdkDragContext* context, gpointer data)
    {
        auto* self = static_cast<XTestPointerDrag*>(data);
        if (self->_source)
            g_object_unref(self->_source);
        self->_source = GDK_DRAG_CONTEXT(g_object_ref(context));
    }

    GdkWindow* _areaWindow;
    Display* _display;
    GtkWidget* _widget = nullptr;
    int _originX = 0, _originY = 0;
    std::vector<Step> _steps;
    std::function<bool()> _nextIsReady;
    size_t _next = 0;
    guint _timer = 0;
    guint _motionSignal = 0;
    gulong _motionHook = 0, _beginHandler = 0;
    GdkDragContext* _source = nullptr;
    int _destinationX = -1, _destinationY = -1;
    int _lastX = 0, _lastY = 0;
};
