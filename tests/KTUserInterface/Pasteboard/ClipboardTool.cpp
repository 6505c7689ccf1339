// A second program on the X clipboard, run by the clipboard smoke test.
//   clipboard-tool targets   prints the offered targets, one a line
//   clipboard-tool text      prints the clipboard's text
//   clipboard-tool uris      prints the clipboard's URIs, one a line
//   clipboard-tool serve T   owns the clipboard with the text T, prints
//                            "ready", and ends when another program takes
//                            the clipboard or after five seconds
//   clipboard-tool serve-uris U...  the same with the URIs U as a URI list
// Exit status 2 without a display, 1 when there is nothing to print.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

gboolean quitLoop(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

struct Served {
    const char* text;
    GMainLoop* loop;
    char** uris;
};

void provideText(GtkClipboard*, GtkSelectionData* selection, guint, gpointer served)
{
    auto* what = static_cast<Served*>(served);
    if (what->uris)
        gtk_selection_data_set_uris(selection, what->uris);
    else
        gtk_selection_data_set_text(selection, what->text, -1);
}

// Called when another program takes the clipboard.
void lost(GtkClipboard*, gpointer served) { g_main_loop_quit(static_cast<Served*>(served)->loop); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !gtk_init_check(&argc, &argv))
        return 2;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const char* mode = argv[1];
    if (std::strcmp(mode, "targets") == 0) {
        GdkAtom* atoms = nullptr;
        int count = 0;
        if (!gtk_clipboard_wait_for_targets(clipboard, &atoms, &count))
            return 1;
        for (int i = 0; i < count; ++i) {
            char* name = gdk_atom_name(atoms[i]);
            std::printf("%s\n", name);
            g_free(name);
        }
        g_free(atoms);
        return 0;
    }
    if (std::strcmp(mode, "text") == 0) {
        char* text = gtk_clipboard_wait_for_text(clipboard);
        if (!text)
            return 1;
        std::printf("%s\n", text);
        g_free(text);
        return 0;
    }
    if (std::strcmp(mode, "uris") == 0) {
        char** uris = gtk_clipboard_wait_for_uris(clipboard);
        if (!uris)
            return 1;
        for (char** uri = uris; *uri; ++uri)
            std::printf("%s\n", *uri);
        g_strfreev(uris);
        return 0;
    }
    const bool servesURIs = std::strcmp(mode, "serve-uris") == 0;
    if ((std::strcmp(mode, "serve") == 0 || servesURIs) && argc > 2) {
        Served served{argv[2], g_main_loop_new(nullptr, FALSE), servesURIs ? argv + 2 : nullptr};
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        if (servesURIs)
            gtk_target_list_add_uri_targets(list, 0);
        else
            gtk_target_list_add_text_targets(list, 0);
        int count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_clipboard_set_with_data(clipboard, targets, guint(count), &provideText, &lost, &served);
        gtk_target_table_free(targets, count);
        gtk_target_list_unref(list);
        GMainLoop* loop = served.loop;
        g_timeout_add(5000, &quitLoop, loop);
        // The claim must have reached the display before the test reads.
        gdk_display_sync(gdk_display_get_default());
        std::printf("ready\n");
        std::fflush(stdout);
        g_main_loop_run(loop);
        return 0;
    }
    return 2;
}
