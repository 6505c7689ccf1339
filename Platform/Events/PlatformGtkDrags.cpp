// GTK drag and drop on the windows' drawing areas.
#include "Platform/Events/PlatformDrags.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <cstring>

namespace Platform {

namespace {

// Offered and taken between windows of this program: the data stays in the
// running drag's pasteboard, nothing is converted.
constexpr const char* kInProcessTarget = "application/x-org.zephra.drag";
// GTK hands these numbers back as the info argument of the data signals, which is how
// onDataReceived and onDataGet tell the kind of data apart.
enum TargetInfo : guint { InProcessInfo = 1, URIInfo = 2, TextInfo = 3 };

// Translates a set of actions, bit by bit. Bits without a GDK counterpart here vanish, so the
// result can be 0, which the outgoing track refuses to start with.
GdkDragAction gdkActionsOf(unsigned actions)
{
    int result = 0;
    if (actions & DragActionCopy)
        result |= GDK_ACTION_COPY;
    if (actions & DragActionLink)
        result |= GDK_ACTION_LINK;
    // XDND has no generic action: it travels as a copy (see gdkActionOf).
    if (actions & DragActionGeneric)
        result |= GDK_ACTION_DEFAULT | GDK_ACTION_COPY;
    if (actions & DragActionMove)
        result |= GDK_ACTION_MOVE;
    return GdkDragAction(result);
}

// Not an exact inverse of gdkActionsOf: generic alone goes out as default plus copy and comes back
// as generic plus copy.
unsigned actionsOfGdk(GdkDragAction actions)
{
    unsigned result = 0;
    if (actions & GDK_ACTION_COPY)
        result |= DragActionCopy;
    if (actions & GDK_ACTION_LINK)
        result |= DragActionLink;
    if (actions & GDK_ACTION_DEFAULT)
        result |= DragActionGeneric;
    if (actions & GDK_ACTION_MOVE)
        result |= DragActionMove;
    return result;
}

// The single action GDK takes as the answer of a motion.
GdkDragAction gdkActionOf(unsigned action)
{
    switch (action) {
    case DragActionCopy: return GDK_ACTION_COPY;
    case DragActionLink: return GDK_ACTION_LINK;
    // GDK_ACTION_DEFAULT has no XDND atom: answered with it, the source would
    // take the drop as refused. The destination remembers it was generic.
    case DragActionGeneric: return GDK_ACTION_COPY;
    case DragActionMove: return GDK_ACTION_MOVE;
    // Reached for no action and also for several bits at once, since the cases match single
    // actions; the answer is then a refusal.
    default: return GdkDragAction(0);
    }
}

// The caller owns the returned list and must unref it once GTK has taken its own reference.
GtkTargetList* newTargetList(bool withURIs, bool withText)
{
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // GTK_TARGET_SAME_APP keeps this target from matching drags of other programs.
    gtk_target_list_add(list, gdk_atom_intern_static_string(kInProcessTarget), GTK_TARGET_SAME_APP, InProcessInfo);
    if (withURIs)
        gtk_target_list_add_uri_targets(list, URIInfo);
    if (withText)
        gtk_target_list_add_text_targets(list, TextInfo);
    return list;
}

// A snapshot of a drag for the length of one handler call. Only the drop action can change; track
// reads it back afterwards, while the leave and drop paths discard it with the object.
class GtkDrag : public Drag {
public:
    GtkDrag(std::shared_ptr<Pasteboard> pasteboard, double x, double y, unsigned allowed, bool option, unsigned dropAction)
        : _pasteboard(std::move(pasteboard)), _x(x), _y(y), _allowed(allowed), _option(option), _dropAction(dropAction)
    {
    }
    int getPasteboard(std::shared_ptr<Pasteboard>& pasteboard) override
    {
        pasteboard = _pasteboard;
        return pasteboard ? 0 : PasteboardBadItemError;
    }
    int getMouseLocation(double& x, double& y) override
    {
        x = _x;
        y = _y;
        return 0;
    }
    unsigned getAllowableActions() override { return _allowed; }
    bool isOptionKeyDown() override { return _option; }
    // Bits outside the platform's set are dropped, so a handler cannot leave one in the answer.
    void setDropAction(unsigned action) override { _dropAction = action & DragActionsOfPlatform; }
    unsigned getDropAction() override { return _dropAction; }
    // GDK shows the cursor of the action answered.
    void setCursor(DragCursor) override {}

private:
    std::shared_ptr<Pasteboard> _pasteboard;
    double _x, _y;
    unsigned _allowed;
    bool _option;
    unsigned _dropAction;
};

} // namespace

// One window's handlers and the state of the drag over it. GTK's signals carry a raw pointer to
// this record, so it must stay at its address until they are disconnected. The fields from context
// on belong to a single drag; apart from the last position, forgetDrag resets them.
struct GtkDrags::Destination {
    WindowIdentifier window = 0;
    GtkWidget* area = nullptr;
    DragTrackingHandler tracking = nullptr;
    DragReceiveHandler receive = nullptr;
    void* info = nullptr;
    std::vector<gulong> signals;
    // The drag over the window now.
    GdkDragContext* context = nullptr;
    // Decides whether the next tracking message is an enter or a movement, and keeps a leave from
    // being sent without an enter before it.
    bool isInside = false;
    // Limits the request for foreign data to one per drag, however many motions arrive while it is
    // under way.
    bool hasRequestedData = false;
    // Empty until another program's data has arrived; until then that drag is answered with no
    // action.
    std::shared_ptr<Pasteboard> foreignPasteboard;
    // Kept because the data and leave signals are handled without a usable position of their own.
    int lastX = 0;
    int lastY = 0;
    // The handler's last answer, offered to it again at the next motion and needed by onDrop to
    // recognise a generic one.
    unsigned dropAction = 0;

    std::shared_ptr<Pasteboard> pasteboardOf(GdkDragContext* dragContext) const
    {
        // GTK knows the source widget only when the drag began in this program; the running drag's
        // own pasteboard then serves directly.
        if (gtk_drag_get_source_widget(dragContext))
            return getRunningOutgoingDragPasteboard();
        return foreignPasteboard;
    }

    // Handlers get screen coordinates: with the window's origin at (200, 100), a pointer at (10,
    // 20) in the area is reported as (210, 120). Without a GdkWindow the origin counts as (0, 0)
    // and the option key as up.
    GtkDrag makeDrag(GdkDragContext* dragContext, int x, int y)
    {
        int originX = 0, originY = 0;
        GdkWindow* gdkWindow = gtk_widget_get_window(area);
        if (gdkWindow)
            gdk_window_get_origin(gdkWindow, &originX, &originY);
        bool option = false;
        GdkDevice* device = gdk_drag_context_get_device(dragContext);
        if (gdkWindow && device) {
            GdkModifierType mask = GdkModifierType(0);
            gdk_window_get_device_position(gdkWindow, device, nullptr, nullptr, &mask);
            // GDK_MOD1_MASK is normally the Alt key, which stands in for the option key.
            option = (mask & GDK_MOD1_MASK) != 0;
        }
        return GtkDrag(pasteboardOf(dragContext), originX + x, originY + y, actionsOfGdk(gdk_drag_context_get_actions(dragContext)),
            option, dropAction);
    }

    // Reports one position to the window and sends its answer to the source. Both onMotion and
    // onDataReceived end here, the latter with the last position remembered.
    void track(GdkDragContext* dragContext, int x, int y, guint time)
    {
        lastX = x;
        lastY = y;
        if (!pasteboardOf(dragContext)) {
            gdk_drag_status(dragContext, GdkDragAction(0), time);
            return;
        }
        const int message = isInside ? DragMessageInWindow : DragMessageEnterWindow;
        // Set before the handler runs, so a further call from inside it counts as movement and not
        // as a second enter.
        isInside = true;
        GtkDrag drag = makeDrag(dragContext, x, y);
        if (tracking)
            tracking(message, window, drag, info);
        // Without a tracking handler this is the action the drag was made with, so the earlier
        // value is kept.
        dropAction = drag.getDropAction();
        gdk_drag_status(dragContext, gdkActionOf(dropAction), time);
    }

    // Sends no leave message; it only clears the state, so that data and answers of one drag do
    // not reach the next.
    void forgetDrag()
    {
        context = nullptr;
        isInside = false;
        hasRequestedData = false;
        foreignPasteboard.reset();
        dropAction = 0;
    }

    static gboolean onMotion(GtkWidget* widget, GdkDragContext* dragContext, gint x, gint y, guint time, gpointer data)
    {
        auto* self = static_cast<Destination*>(data);
        // A different context means a new drag, even if the last one ended without a drop here.
        if (self->context != dragContext) {
            self->forgetDrag();
            self->context = dragContext;
        }
        if (!gtk_drag_get_source_widget(dragContext) && !self->foreignPasteboard) {
            // Another program's data arrives later; the window is told then.
            self->lastX = x;
            self->lastY = y;
            if (!self->hasRequestedData) {
                self->hasRequestedData = true;
                // Picks the first of this widget's targets that the source offers too. With none
                // in common nothing is requested and the drag stays refused.
                GdkAtom target = gtk_drag_dest_find_target(widget, dragContext, nullptr);
                if (target != GDK_NONE)
                    gtk_drag_get_data(widget, dragContext, target, time);
            }
            // GDK expects a status for each motion; no action is the answer while the data is on
            // its way.
            gdk_drag_status(dragContext, GdkDragAction(0), time);
            // TRUE tells GTK that the position was handled here, which also makes it send
            // drag-leave later.
            return TRUE;
        }
        self->track(dragContext, x, y, time);
        return TRUE;
    }

    static void onDataReceived(GtkWidget*, GdkDragContext* dragContext, gint, gint, GtkSelectionData* selection, guint info, guint time,
        gpointer data)
    {
        auto* self = static_cast<Destination*>(data);
        // Data can arrive after its drag was replaced by another; it must not end up in the new
        // drag's pasteboard.
        if (self->context != dragContext || gtk_drag_get_source_widget(dragContext))
            return;
        std::vector<PasteboardForeignItem> items;
        if (info == URIInfo) {
            if (char** uris = gtk_selection_data_get_uris(selection)) {
                // Each URI becomes an item of its own, so three dragged files give three items.
                // The bytes are stored without the terminating zero.
                for (char** uri = uris; *uri; ++uri) {
                    PasteboardForeignItem item;
                    item.flavors.push_back({"public.file-url", std::vector<uint8_t>(*uri, *uri + std::strlen(*uri))});
                    items.push_back(std::move(item));
                }
                g_strfreev(uris);
            }
        } else if (info == TextInfo) {
            if (guchar* text = gtk_selection_data_get_text(selection)) {
                PasteboardForeignItem item;
                const char* chars = reinterpret_cast<const char*>(text);
                item.flavors.push_back({"public.utf8-plain-text", std::vector<uint8_t>(chars, chars + std::strlen(chars))});
                items.push_back(std::move(item));
                g_free(text);
            }
        }
        // Made even when no item could be read: a pasteboard, though empty, ends the waiting state
        // in onMotion and lets the window decide.
        auto pasteboard = std::make_shared<Pasteboard>(makeUniquePasteboardName());
        pasteboard->setForeignContents(items);
        self->foreignPasteboard = pasteboard;
        // The window hears of the drag here for the first time; without this call it would have to
        // wait for the next pointer motion.
        self->track(dragContext, self->lastX, self->lastY, time);
    }

    // GTK also sends drag-leave just before drag-drop. The context, the foreign pasteboard and the
    // drop action are therefore kept here, as onDrop still needs them.
    static void onLeave(GtkWidget*, GdkDragContext* dragContext, guint, gpointer data)
    {
        auto* self = static_cast<Destination*>(data);
        if (self->context != dragContext || !self->isInside)
            return;
        self->isInside = false;
        GtkDrag drag = self->makeDrag(dragContext, self->lastX, self->lastY);
        if (self->tracking)
            self->tracking(DragMessageLeaveWindow, self->window, drag, self->info);
    }

    static gboolean onDrop(GtkWidget*, GdkDragContext* dragContext, gint x, gint y, guint time, gpointer data)
    {
        auto* self = static_cast<Destination*>(data);
        bool accepted = false;
        // Without a matching drag, its data or a receive handler, the drop is finished as
        // unsuccessful.
        if (self->context == dragContext && self->pasteboardOf(dragContext) && self->receive) {
            // The source has the last word on the action, for instance through modifier keys, so
            // its selection replaces the remembered answer.
            const unsigned selected = actionsOfGdk(gdk_drag_context_get_selected_action(dragContext));
            // A generic answer went over the wire as a copy.
            if (!(selected == DragActionCopy && self->dropAction == DragActionGeneric))
                self->dropAction = selected;
            GtkDrag drag = self->makeDrag(dragContext, x, y);
            // The receive handler accepts with 0; other values are reported to the source as a
            // failed drop.
            accepted = self->receive(self->window, drag, self->info) == 0;
        }
        // Must be called for refused drops too, or the source would go on waiting. The FALSE means
        // the source is not asked to delete its data, even for a move.
        gtk_drag_finish(dragContext, accepted, FALSE, time);
        self->forgetDrag();
        return TRUE;
    }
};

GtkDrags::GtkDrags(GtkEventLoop& loop) : _loop(loop) {}

GtkDrags::~GtkDrags()
{
    // Each pass erases the entry it names, whether or not the widget still exists, so the loop
    // ends.
    while (!_destinations.empty())
        removeHandlers(_destinations.begin()->first);
}

int GtkDrags::installHandlers(WindowIdentifier window, DragTrackingHandler tracking, DragReceiveHandler receive, void* info)
{
    // Replaces handlers installed earlier, so that one window does not report a drag twice. They
    // are gone even if the call then fails for want of a drawing area.
    removeHandlers(window);
    GtkWidget* area = static_cast<GtkWidget*>(_loop.getWindowDrawingArea(window));
    if (!area)
        return DragCannotStartError;
    auto destination = std::make_unique<Destination>();
    destination->window = window;
    destination->area = area;
    destination->tracking = tracking;
    destination->receive = receive;
    destination->info = info;
    // With no defaults GTK neither answers motions nor requests data or finishes drops; the four
    // handlers connected below do that.
    gtk_drag_dest_set(area, GtkDestDefaults(0), nullptr, 0,
        GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_DEFAULT | GDK_ACTION_MOVE));
    GtkTargetList* list = newTargetList(true, true);
    gtk_drag_dest_set_target_list(area, list);
    // The widget holds its own reference by now.
    gtk_target_list_unref(list);
    // The record lives on the heap, so this pointer stays valid when the unique_ptr moves into the
    // map.
    Destination* record = destination.get();
    record->signals.push_back(g_signal_connect(area, "drag-motion", G_CALLBACK(&Destination::onMotion), record));
    record->signals.push_back(g_signal_connect(area, "drag-data-received", G_CALLBACK(&Destination::onDataReceived), record));
    record->signals.push_back(g_signal_connect(area, "drag-leave", G_CALLBACK(&Destination::onLeave), record));
    record->signals.push_back(g_signal_connect(area, "drag-drop", G_CALLBACK(&Destination::onDrop), record));
    _destinations[window] = std::move(destination);
    return 0;
}

void GtkDrags::removeHandlers(WindowIdentifier window)
{
    auto found = _destinations.find(window);
    if (found == _destinations.end())
        return;
    Destination& record = *found->second;
    // The window may be gone already; its widget then went with it.
    if (_loop.getWindowDrawingArea(window) == record.area) {
        for (gulong signal : record.signals)
            g_signal_handler_disconnect(record.area, signal);
        gtk_drag_dest_unset(record.area);
    }
    // Frees the record the signals pointed to, so it must follow the disconnecting.
    _destinations.erase(found);
}

namespace {

// One drag out of this program. track blocks in a nested main loop until GTK reports the end,
// while static callbacks hand out the pasteboard's data and set the status. The event loop is held
// by reference and must outlive the object.
class GtkOutgoingDrag : public OutgoingDrag {
public:
    GtkOutgoingDrag(GtkEventLoop& loop, std::shared_ptr<Pasteboard> pasteboard) : _loop(loop), _pasteboard(std::move(pasteboard)) {}
    ~GtkOutgoingDrag() override
    {
        if (_icon)
            cairo_surface_destroy(_icon);
    }
    void setAllowableActions(unsigned actions) override { _actions = actions & DragActionsOfPlatform; }
    int setImage(const std::vector<uint8_t>& rgba, int width, int height, double x, double y) override
    {
        // Four bytes per pixel: a 16 by 16 image needs at least 1024 bytes. The factors are
        // widened to size_t first, so the product is not computed in int.
        if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
            return DragBadImageError;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return DragBadImageError;
        }
        cairo_surface_flush(surface);
        unsigned char* pixels = cairo_image_surface_get_data(surface);
        // Cairo may pad its rows, so the row offset uses its stride and not width times 4.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const uint8_t* p = &rgba[(size_t(row) * size_t(width) + size_t(column)) * 4];
                const uint32_t alpha = p[3];
                // Cairo's ARGB32 wants colours already multiplied by alpha, in a native-endian
                // 32-bit value. A red of 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
                const uint32_t pixel = (alpha << 24) | ((p[0] * alpha / 255) << 16) | ((p[1] * alpha / 255) << 8) | (p[2] * alpha / 255);
                std::memcpy(pixels + size_t(row) * size_t(stride) + size_t(column) * 4, &pixel, 4);
            }
        // Tells cairo that the pixels were changed behind its back; the flush above is the other
        // half of that rule.
        cairo_surface_mark_dirty(surface);
        // The old image is released only once the new one is complete, so a failed call leaves it
        // in place.
        if (_icon)
            cairo_surface_destroy(_icon);
        _icon = surface;
        _imageX = x;
        _imageY = y;
        return 0;
    }

    int track(WindowIdentifier window, const InputEvent&) override
    {
        GtkWidget* area = static_cast<GtkWidget*>(_loop.getWindowDrawingArea(window));
        // Without setAllowableActions the set is empty, and the drag does not start.
        if (!area || gdkActionsOf(_actions) == 0)
            return DragCannotStartError;
        // Other programs are offered only the kinds of data that some item really has.
        bool hasURIs = false, hasText = false;
        size_t count = 0;
        _pasteboard->getItemCount(count);
        // Pasteboard items are numbered from 1, so the count itself is a valid index.
        for (size_t index = 1; index <= count; ++index) {
            PasteboardItemIdentifier item = 0;
            std::vector<PasteboardFlavor> flavors;
            if (_pasteboard->getItemIdentifier(index, item) || _pasteboard->copyItemFlavors(item, flavors))
                continue;
            for (const PasteboardFlavor& flavor : flavors) {
                // A flavor reserved for the sender must not cause an offer to other programs.
                if (flavor.flags & PasteboardFlavorSenderOnly)
                    continue;
                hasURIs = hasURIs || flavor.name == "public.file-url";
                hasText = hasText || flavor.name == "public.utf8-plain-text";
            }
        }
        GtkTargetList* list = newTargetList(hasURIs, hasText);
        const gulong signals[] = {
            g_signal_connect(area, "drag-data-get", G_CALLBACK(&GtkOutgoingDrag::onDataGet), this),
            g_signal_connect(area, "drag-failed", G_CALLBACK(&GtkOutgoingDrag::onFailed), this),
            g_signal_connect(area, "drag-end", G_CALLBACK(&GtkOutgoingDrag::onEnd), this),
        };
        // Saved and put back at the end, in case another drag was already running when this one
        // began.
        std::shared_ptr<Pasteboard> previous = getRunningOutgoingDragPasteboard();
        setRunningOutgoingDragPasteboard(_pasteboard);
        _status = 0;
        // Reset before the drag begins, because drag-end may arrive before the main loop below
        // exists.
        _hasEnded = false;
        GdkDragContext* context = gtk_drag_begin_with_coordinates(area, list, gdkActionsOf(_actions), 1, nullptr, -1, -1);
        gtk_target_list_unref(list);
        if (!context) {
            _status = DragCannotStartError;
        } else {
            if (_icon) {
                // The hot spot is where the pointer is on the image.
                int pointerX = 0, pointerY = 0;
                if (GdkDevice* device = gdk_drag_context_get_device(context))
                    gdk_device_get_position(device, nullptr, &pointerX, &pointerY);
                // The offset is the image's position minus the pointer's: an image at (100, 50)
                // with the pointer at (110, 70) gives (-10, -20), which puts the pointer 10 right
                // of and 20 below the image's corner.
                cairo_surface_set_device_offset(_icon, _imageX - pointerX, _imageY - pointerY);
                gtk_drag_set_icon_surface(context, _icon);
            }
            _mainLoop = g_main_loop_new(nullptr, FALSE);
            // If the drag is over already, nobody would quit the loop, and running it would block
            // for good.
            if (!_hasEnded)
                g_main_loop_run(_mainLoop);
            g_main_loop_unref(_mainLoop);
            _mainLoop = nullptr;
        }
        setRunningOutgoingDragPasteboard(previous);
        // The handlers carry this object's address, and the widget can outlive it; left connected,
        // they would also answer for later drags from the same area.
        for (gulong signal : signals)
            g_signal_handler_disconnect(area, signal);
        return _status;
    }

private:
    static void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint info, guint, gpointer data)
    {
        auto* self = static_cast<GtkOutgoingDrag*>(data);
        const std::string wanted = info == URIInfo ? "public.file-url" : info == TextInfo ? "public.utf8-plain-text" : "";
        // The in-process target needs an answer but no content: the destination reads the running
        // drag's pasteboard, so zero bytes are sent.
        if (wanted.empty()) {
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, reinterpret_cast<const guchar*>(""), 0);
            return;
        }
        std::vector<std::string> values;
        size_t count = 0;
        self->_pasteboard->getItemCount(count);
        for (size_t index = 1; index <= count; ++index) {
            PasteboardItemIdentifier item = 0;
            std::vector<uint8_t> bytes;
            // Items without the wanted flavor, or with empty data for it, are skipped and do not
            // fail the whole request.
            if (self->_pasteboard->getItemIdentifier(index, item) == 0
                && self->_pasteboard->copyItemFlavorData(item, wanted, bytes) == 0 && !bytes.empty())
                values.emplace_back(bytes.begin(), bytes.end());
        }
        if (values.empty())
            return;
        // Text is a single value, so only the first item that has some is sent, whereas URIs go
        // out together.
        if (info == TextInfo) {
            gtk_selection_data_set_text(selection, values[0].c_str(), int(values[0].size()));
            return;
        }
        std::vector<char*> uris;
        for (std::string& value : values)
            uris.push_back(value.data());
        // GTK expects a null-terminated array. The pointers lead into values, which has to stay
        // unchanged until the call returns.
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(selection, uris.data());
    }
    static gboolean onFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer data)
    {
        static_cast<GtkOutgoingDrag*>(data)->_status = DragCancelledError;
        // FALSE leaves GTK's own handling of a failed drag in place. The drag-end signal still
        // follows and ends the loop.
        return FALSE;
    }
    static void onEnd(GtkWidget*, GdkDragContext*, gpointer data)
    {
        auto* self = static_cast<GtkOutgoingDrag*>(data);
        // Set even when no loop exists yet, which is what track checks before running one.
        self->_hasEnded = true;
        if (self->_mainLoop)
            g_main_loop_quit(self->_mainLoop);
    }

    GtkEventLoop& _loop;
    std::shared_ptr<Pasteboard> _pasteboard;
    unsigned _actions = 0;
    cairo_surface_t* _icon = nullptr;
    double _imageX = 0;
    double _imageY = 0;
    GMainLoop* _mainLoop = nullptr;
    int _status = 0;
    bool _hasEnded = false;
};

} // namespace

// Nothing is dragged yet; that starts with track. A null pasteboard is refused here because track
// and onDataGet use theirs without checking.
std::unique_ptr<OutgoingDrag> GtkDrags::createDrag(std::shared_ptr<Pasteboard> pasteboard, int& status)
{
    status = 0;
    if (!pasteboard) {
        status = DragCannotStartError;
        return nullptr;
    }
    return std::make_unique<GtkOutgoingDrag>(_loop, std::move(pasteboard));
}

} // namespace Platform
