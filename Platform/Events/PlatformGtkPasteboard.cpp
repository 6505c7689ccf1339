// The X clipboard as the general pasteboard, through GtkClipboard.
#include "Platform/Events/PlatformGtkPasteboard.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstring>

namespace Platform {

namespace {

constexpr const char* kTextFlavor = "public.utf8-plain-text";
constexpr const char* kFileURLFlavor = "public.file-url";
constexpr const char* kPDFFlavor = "com.adobe.pdf";
constexpr const char* kURIListTarget = "text/uri-list";
constexpr const char* kPDFTarget = "application/pdf";
// Offered always, so that this process stays the clipboard's owner even with
// nothing else to offer, and notices when another program takes it.
constexpr const char* kOwnerTarget = "application/x-org.zephra.pasteboard-owner";

bool isSelectionMachineryTarget(const std::string& name)
{
    return name == "TARGETS" || name == "TIMESTAMP" || name == "MULTIPLE" || name == "SAVE_TARGETS" || name == "DELETE"
        || name == "INSERT_PROPERTY" || name == "INSERT_SELECTION" || name == kOwnerTarget;
}

// A URI of the framework's file-URL text ("file://localhost/a b" or
// "file:///a%20b") in the form other programs read: the path escaped.
std::string uriOfFileURL(const std::string& text)
{
    std::string rest = text;
    if (rest.rfind("file://", 0) != 0)
        return text;
    rest.erase(0, 7);
    if (rest.rfind("localhost/", 0) == 0)
        rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/')
        return text;
    char* unescaped = g_uri_unescape_string(rest.c_str(), nullptr);
    if (!unescaped)
        return text;
    char* uri = g_filename_to_uri(unescaped, nullptr, nullptr);
    g_free(unescaped);
    if (!uri)
        return text;
    std::string result = uri;
    g_free(uri);
    return result;
}

class GtkClipboardPasteboard : public Pasteboard {
public:
    GtkClipboardPasteboard() : Pasteboard(kGeneralPasteboardName)
    {
        _clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        _owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        // Until this process writes, the clipboard is whatever another program put.
        _isOwned = false;
    }
    ~GtkClipboardPasteboard() override
    {
        if (gtk_clipboard_get_owner(_clipboard) == _owner)
            gtk_clipboard_clear(_clipboard);
        g_object_unref(_owner);
    }

    void synchronize() override
    {
        if (_isOwned && isOwnerOnTheDisplay())
            return;
        readForeignContents();
    }

protected:
    void contentsDidChange() override { offerTargets(); }

    bool fetchForeignFlavor(PasteboardItemIdentifier, const std::string& flavor, std::vector<uint8_t>& bytes) override
    {
        const std::string target = flavor == kPDFFlavor ? kPDFTarget : flavor;
        GtkSelectionData* data = gtk_clipboard_wait_for_contents(_clipboard, gdk_atom_intern(target.c_str(), FALSE));
        if (!data)
            return false;
        const int length = gtk_selection_data_get_length(data);
        const guchar* raw = gtk_selection_data_get_data(data);
        if (length > 0 && raw)
            bytes.assign(raw, raw + length);
        gtk_selection_data_free(data);
        return length >= 0;
    }

private:
    // GTK learns that another program took the clipboard only when it handles
    // the display's notice; on X the server is asked at once.
    bool isOwnerOnTheDisplay() const
    {
        if (gtk_clipboard_get_owner(_clipboard) != _owner)
            return false;
#ifdef GDK_WINDOWING_X11
        GdkDisplay* display = gdk_display_get_default();
        if (GDK_IS_X11_DISPLAY(display)) {
            const Window owner = XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
            // GDK also knows other programs' windows it met (requestors), as foreign ones.
            GdkWindow* window = owner != 0 ? gdk_x11_window_lookup_for_display(display, owner) : nullptr;
            return window && gdk_window_get_window_type(window) != GDK_WINDOW_FOREIGN;
        }
#endif
        return true;
    }

    enum TargetKind : guint { TextTarget, URIListTarget, RawTarget, OwnerTarget };
    struct Offer {
        TargetKind kind;
        std::string flavor;
    };

    void offerTargets()
    {
        _offers.clear();
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        auto offer = [&](TargetKind kind, const std::string& flavor) {
            _offers.push_back(Offer{kind, flavor});
            return guint(_offers.size() - 1);
        };
        gtk_target_list_add(list, gdk_atom_intern_static_string(kOwnerTarget), 0, offer(OwnerTarget, {}));
        std::vector<std::string> offered;
        for (const Item& item : _items)
            for (const Flavor& flavor : item.flavors) {
                if ((flavor.flags & PasteboardFlavorSenderOnly) != 0)
                    continue;
                bool known = false;
                for (const std::string& name : offered)
                    known = known || name == flavor.name;
                if (known)
                    continue;
                offered.push_back(flavor.name);
                if (flavor.name == kTextFlavor)
                    gtk_target_list_add_text_targets(list, offer(TextTarget, flavor.name));
                else if (flavor.name == kFileURLFlavor)
                    gtk_target_list_add(list, gdk_atom_intern_static_string(kURIListTarget), 0, offer(URIListTarget, flavor.name));
                else if (flavor.name == kPDFFlavor)
                    gtk_target_list_add(list, gdk_atom_intern_static_string(kPDFTarget), 0, offer(RawTarget, flavor.name));
                else if (!flavor.name.empty() && !isSelectionMachineryTarget(flavor.name))
                    gtk_target_list_add(list, gdk_atom_intern(flavor.name.c_str(), FALSE), 0, offer(RawTarget, flavor.name));
            }
        int count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        // Setting again while this process owns the clipboard replaces the offer.
        gtk_clipboard_set_with_owner(_clipboard, targets, guint(count), &GtkClipboardPasteboard::provide,
            &GtkClipboardPasteboard::forget, _owner);
        gtk_target_table_free(targets, count);
        gtk_target_list_unref(list);
        g_object_set_data(_owner, "pasteboard", this);
    }

    // What another program asks for.
    static void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer owner)
    {
        auto* self = static_cast<GtkClipboardPasteboard*>(g_object_get_data(G_OBJECT(owner), "pasteboard"));
        if (!self || info >= self->_offers.size())
            return;
        const Offer offer = self->_offers[info];
        if (offer.kind == OwnerTarget) {
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, reinterpret_cast<const guchar*>(""), 0);
            return;
        }
        std::vector<std::vector<uint8_t>> values;
        size_t count = 0;
        self->getItemCount(count);
        for (size_t index = 1; index <= count; ++index) {
            PasteboardItemIdentifier item = 0;
            std::vector<PasteboardFlavor> flavors;
            if (self->getItemIdentifier(index, item) || self->copyItemFlavors(item, flavors))
                continue;
            for (const PasteboardFlavor& flavor : flavors) {
                std::vector<uint8_t> bytes;
                if (flavor.name == offer.flavor && !(flavor.flags & PasteboardFlavorSenderOnly)
                    && self->copyItemFlavorData(item, flavor.name, bytes) == PasteboardNoError && !bytes.empty())
                    values.push_back(std::move(bytes));
            }
        }
        if (values.empty())
            return;
        if (offer.kind == TextTarget) {
            const std::string text(values[0].begin(), values[0].end());
            gtk_selection_data_set_text(selection, text.c_str(), int(text.size()));
        } else if (offer.kind == URIListTarget) {
            std::string list;
            for (const std::vector<uint8_t>& value : values)
                list += uriOfFileURL(std::string(value.begin(), value.end())) + "\r\n";
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, reinterpret_cast<const guchar*>(list.data()),
                int(list.size()));
        } else {
            gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, values[0].data(), int(values[0].size()));
        }
    }

    static void forget(GtkClipboard*, gpointer) {}

    void readForeignContents()
    {
        std::vector<PasteboardForeignItem> items;
        GdkAtom* atoms = nullptr;
        int count = 0;
        if (!gtk_clipboard_wait_for_targets(_clipboard, &atoms, &count) || count <= 0) {
            g_free(atoms);
            setForeignContents(items);
            return;
        }
        PasteboardForeignItem first;
        std::vector<std::string> uris;
        if (gtk_targets_include_uri(atoms, count)) {
            if (char** list = gtk_clipboard_wait_for_uris(_clipboard)) {
                for (char** uri = list; *uri; ++uri)
                    uris.emplace_back(*uri);
                g_strfreev(list);
            }
        }
        if (gtk_targets_include_text(atoms, count)) {
            if (char* text = gtk_clipboard_wait_for_text(_clipboard)) {
                first.flavors.push_back({kTextFlavor, std::vector<uint8_t>(text, text + std::strlen(text))});
                g_free(text);
            }
        }
        if (!uris.empty())
            first.flavors.push_back({kFileURLFlavor, std::vector<uint8_t>(uris[0].begin(), uris[0].end())});
        for (int i = 0; i < count; ++i) {
            char* name = gdk_atom_name(atoms[i]);
            if (!name)
                continue;
            const std::string target = name;
            g_free(name);
            if (isSelectionMachineryTarget(target) || target == kURIListTarget || target == "UTF8_STRING" || target == "STRING"
                || target == "TEXT" || target == "COMPOUND_TEXT" || target.rfind("text/plain", 0) == 0)
                continue;
            first.flavors.push_back({target == kPDFTarget ? kPDFFlavor : target, {}, true});
        }
        g_free(atoms);
        items.push_back(std::move(first));
        for (size_t i = 1; i < uris.size(); ++i) {
            PasteboardForeignItem item;
            item.flavors.push_back({kFileURLFlavor, std::vector<uint8_t>(uris[i].begin(), uris[i].end())});
            items.push_back(std::move(item));
        }
        if (items.size() == 1 && items[0].flavors.empty())
            items.clear();
        setForeignContents(items);
    }

    GtkClipboard* _clipboard = nullptr;
    GObject* _owner = nullptr;
    std::vector<Offer> _offers;
};

} // namespace

GtkPasteboardServer& GtkPasteboardServer::shared()
{
    // Kept past the end of main: the clipboard must not be torn down after GTK.
    static GtkPasteboardServer* const server = new GtkPasteboardServer;
    return *server;
}

std::shared_ptr<Pasteboard> GtkPasteboardServer::getPasteboard(const std::string& name)
{
    if (name == kGeneralPasteboardName) {
        if (!_clipboard)
            _clipboard = std::make_shared<GtkClipboardPasteboard>();
        return _clipboard;
    }
    return _privatePasteboards.getPasteboard(name);
}

} // namespace Platform


#ifdef GDK_WINDOWING_X11
#include "Platform/Events/PlatformX11MacrosEnd.h"
#endif
