// A pointer drag played with the X server's test extension inside a window of
// our own: the script's steps run from a main-context timer, so they go on
// while the tracking loops and GTK's drag loop wait for events, and the
// release waits until the drop is sure to land where the pointer is (the
// window has been told of that very position as a drag destination, and the
// drag's source holds an accepted action). A release sent earlier, on a busy
// machine, drops wherever the drag protocol had got to, or cancels.
#pragma once

#include "GtkWindowTestSupport.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <vector>

class XTestPointerDrag {
public:
    // Positions are in the coordinates of the window's drawing area.
    explicit XTestPointerDrag(GdkWindow* area) : _display(GDK_WINDOW_XDISPLAY(area))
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
    void press()
    {
        add([this] { XTestFakeButtonEvent(_display, 1, True, CurrentTime); });
    }
    // Lets go at the last position moved to, once a drop there is certain.
    void release()
    {
        const int x = _lastX, y = _lastY;
        _steps.push_back({[this, x, y] { return _destinationX == x && _destinationY == y && _source
                                                    && gdk_drag_context_get_selected_action(_source) != 0; },
            [this] { XTestFakeButtonEvent(_display, 1, False, CurrentTime); }});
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

private:
    struct Step {
        std::function<bool()> isReady;
        std::function<void()> action;
    };

    void add(std::function<void()> action) { _steps.push_back({nullptr, std::move(action)}); }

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

    Display* _display;
    GtkWidget* _widget = nullptr;
    int _originX = 0, _originY = 0;
    std::vector<Step> _steps;
    size_t _next = 0;
    guint _timer = 0;
    guint _motionSignal = 0;
    gulong _motionHook = 0, _beginHandler = 0;
    GdkDragContext* _source = nullptr;
    int _destinationX = -1, _destinationY = -1;
    int _lastX = 0, _lastY = 0;
};
