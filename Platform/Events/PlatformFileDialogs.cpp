// The file dialogs over GtkFileChooserDialog, and the scripted ones.
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

//==============================================================================
// GTK

namespace {

// Runs file dialogs two ways: through a modal GtkFileChooserDialog, or from a queue of prepared
// answers that need no display. The GTK side builds a dialog from the request, runs it, copies the
// result out and only then destroys the widget. A save also records which URIs were in the
// recently used list beforehand, so that an entry GTK adds later for the typed name can be removed
// by a "changed" handler. noteWrittenFile works against that handler: it strikes the written file
// from the waiting list before listing it. The scripted side records the request, runs an optional
// step, then takes one answer from the front of the queue.
GtkWidget* gRunningDialog = nullptr;

// The caller's filter behind GTK's C frames: nothing may unwind through them,
// and an entry the filter cannot judge stays hidden.
gboolean filterEntry(const GtkFileFilterInfo* info, gpointer data)
{
    // GTK may have no local filename for an entry; without one there is nothing to hand to the
    // caller's filter.
    if (!info || !info->filename)
        return FALSE;
    // The pointer leads into the caller's request, so it holds only while runOpenDialog is on the
    // stack.
    const auto* filter = static_cast<const std::function<bool(const std::string&)>*>(data);
    try {
        return (*filter)(info->filename) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

// gtk_dialog_run spins a nested main loop, so another dialog can start before this one returns.
// Saving the previous widget makes the inner dialog hand the outer one back instead of leaving
// null.
int runDialog(GtkWidget* dialog)
{
    GtkWidget* previous = gRunningDialog;
    gRunningDialog = dialog;
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gRunningDialog = previous;
    return response;
}

// GtkFileChooser lists the file a save dialog was answered with among the
// recently used files by itself, later (once it has looked the file up): the
// name as typed, before the program adds its extension, and whether or not
// the file is ever written. Such an entry, not in the list before the dialog,
// is taken out again when it comes, unless the program wrote that very file
// meanwhile; after a while nothing more is waited for.
struct UnwantedRecentEntry {
    std::string uri;
    gint64 until;
};
std::vector<UnwantedRecentEntry> gUnwantedRecentEntries;
gulong gRecentChangedHandler = 0;
// 30 seconds on GLib's monotonic clock, which counts in microseconds: 30,000,000.
constexpr gint64 kUnwantedRecentEntryMicroseconds = 30 * G_USEC_PER_SEC;

// Sorts the waiting entries three ways: listed by now, to be removed; not listed and still in
// time, kept; not listed and expired, dropped. No timer drives this, so an expired entry stays
// until the next change of the list or the next save answer.
void dropUnwantedRecentEntries(GtkRecentManager* manager, gpointer)
{
    // The monotonic clock keeps the deadline independent of changes to the system's time of day.
    const gint64 now = g_get_monotonic_time();
    std::vector<UnwantedRecentEntry> waiting;
    std::vector<std::string> removed;
    for (UnwantedRecentEntry& entry : gUnwantedRecentEntries) {
        if (gtk_recent_manager_has_item(manager, entry.uri.c_str()))
            removed.push_back(entry.uri);
        else if (now < entry.until)
            waiting.push_back(std::move(entry));
    }
    gUnwantedRecentEntries = std::move(waiting);
    // Removing changes the list again: the entries are forgotten first.
    for (const std::string& uri : removed)
        gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr);
}

void expectUnwantedRecentEntry(const std::string& uri, bool wasListed)
{
    // An entry the user had before the dialog is left alone, since removing it would lose a
    // genuine one.
    if (uri.empty() || wasListed)
        return;
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    if (!manager)
        return;
    // Connected once and kept for later dialogs; the nonzero handler id marks that it is done.
    if (gRecentChangedHandler == 0)
        gRecentChangedHandler = g_signal_connect(manager, "changed", G_CALLBACK(&dropUnwantedRecentEntries), nullptr);
    gUnwantedRecentEntries.push_back({uri, g_get_monotonic_time() + kUnwantedRecentEntryMicroseconds});
    // GTK may have listed the file already, in which case no further "changed" signal need come,
    // so the list is checked at once.
    dropUnwantedRecentEntries(manager, nullptr);
}

} // namespace

void* GtkFileDialogs::getRunningDialogWidget() { return gRunningDialog; }

// If the user typed "Song" and the program wrote "Song.hva", the URIs differ: "Song" goes on
// waiting for removal while "Song.hva" is listed. If both are the same file, the wait is
// cancelled.
void GtkFileDialogs::noteWrittenFile(const std::string& path)
{
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    // The conversion fails for a path that is not absolute; the file is then left unlisted.
    gchar* uri = manager ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
    if (!uri)
        return;
    // This has to precede the add below, which triggers "changed" and would otherwise get the new
    // entry removed.
    std::erase_if(gUnwantedRecentEntries, [&](const UnwantedRecentEntry& entry) { return entry.uri == uri; });
    gtk_recent_manager_add_item(manager, uri);
    g_free(uri);
}

std::vector<std::string> GtkFileDialogs::runOpenDialog(const OpenDialogRequest& request)
{
    std::vector<std::string> chosen;
    const GtkFileChooserAction action = request.choosesFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.choosesFolders ? "Choose" : "Open", nullptr, action, "_Cancel",
        GTK_RESPONSE_CANCEL, request.choosesFolders ? "_Choose" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog)
        return chosen;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Choosing folders overrides a request for multiple selection.
    gtk_file_chooser_set_select_multiple(chooser, request.allowsMultipleSelection && !request.choosesFolders);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!request.choosesFolders && request.filter) {
        // The new filter has a floating reference that the chooser takes over, so it is not
        // released here.
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, "Readable files");
        gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, &filterEntry,
            const_cast<std::function<bool(const std::string&)>*>(&request.filter), nullptr);
        gtk_file_chooser_add_filter(chooser, filter);
        gtk_file_chooser_set_filter(chooser, filter);
    }
    if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
        // Both the list and its strings belong to the caller, hence the full free after copying.
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item; item = item->next)
            if (item->data)
                chosen.emplace_back(static_cast<const char*>(item->data));
        g_slist_free_full(files, g_free);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

bool GtkFileDialogs::runSaveDialog(const SaveDialogRequest& request, SaveDialogAnswer& answer)
{
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Save", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL,
        "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog)
        return false;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!request.folder.empty())
        gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    // Kept in the order of request.formats, so that a filter's index is also its format's index.
    std::vector<GtkFileFilter*> filters;
    for (const SaveDialogFormat& format : request.formats) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, format.title.c_str());
        // An extension "mid" becomes the pattern "*.mid"; an empty one becomes "*".
        gtk_file_filter_add_pattern(filter, format.extension.empty() ? "*" : ("*." + format.extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
        filters.push_back(filter);
    }
    // With two formats, 0 and 1 select a filter; -1 or 2 leaves the choice to GTK.
    if (request.initialFormat >= 0 && request.initialFormat < int(filters.size()))
        gtk_file_chooser_set_filter(chooser, filters[size_t(request.initialFormat)]);
    // What the recently used files held before the dialog: an entry the
    // dialog adds is told from one the user had already.
    std::vector<std::string> listedBefore;
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    GList* items = manager ? gtk_recent_manager_get_items(manager) : nullptr;
    for (GList* item = items; item; item = item->next) {
        auto* info = static_cast<GtkRecentInfo*>(item->data);
        if (const gchar* uri = gtk_recent_info_get_uri(info))
            listedBefore.emplace_back(uri);
        // Each item came with a reference of its own, apart from the list's nodes.
        gtk_recent_info_unref(info);
    }
    g_list_free(items);
    bool accepted = false;
    if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
        if (char* filename = gtk_file_chooser_get_filename(chooser)) {
            answer.path = filename;
            g_free(filename);
            accepted = !answer.path.empty();
        }
        if (gchar* uri = accepted ? g_filename_to_uri(answer.path.c_str(), nullptr, nullptr) : nullptr) {
            expectUnwantedRecentEntry(uri, std::find(listedBefore.begin(), listedBefore.end(), uri) != listedBefore.end());
            g_free(uri);
        }
        // Stays -1 when the dialog's current filter is none of those added above.
        answer.format = -1;
        GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
        for (size_t i = 0; i < filters.size(); ++i)
            if (filters[i] == chosen)
                answer.format = int(i);
    }
    gtk_widget_destroy(dialog);
    return accepted;
}

//==============================================================================
// Scripted

HeadlessFileDialogs& HeadlessFileDialogs::shared()
{
    // Created on first use and shared, so queued answers and records carry over between users
    // until reset.
    static HeadlessFileDialogs dialogs;
    return dialogs;
}

void HeadlessFileDialogs::queueOpenAnswer(std::vector<std::string> paths) { _answers.push_back({Kind::Open, std::move(paths), -1}); }

void HeadlessFileDialogs::queueSaveAnswer(std::string path, int format) { _answers.push_back({Kind::Save, {std::move(path)}, format}); }

// This kind equals neither Open nor Save, so either dialog's takeAnswer reports it as a cancel.
void HeadlessFileDialogs::queueCancel() { _answers.push_back({Kind::Cancel, {}, -1}); }

void HeadlessFileDialogs::reset()
{
    _answers.clear();
    _listedEntries.clear();
    _duringDialog = nullptr;
    _openRecords.clear();
    _saveRecords.clear();
    _writtenFiles.clear();
}

// The front answer is used up even when its kind does not match. With Save then Open queued, a
// first open dialog cancels and a second one gets the Open answer.
bool HeadlessFileDialogs::takeAnswer(Kind kind, Answer& answer)
{
    if (_answers.empty())
        return false;
    answer = std::move(_answers.front());
    _answers.pop_front();
    return answer.kind == kind;
}

void HeadlessFileDialogs::runDuringDialog()
{
    // Moved out before it runs, so a dialog started by the step does not run it again, and a step
    // set from inside remains for the next dialog. A moved-from std::function has an unspecified
    // value, hence the explicit null.
    std::function<void()> step = std::move(_duringDialog);
    _duringDialog = nullptr;
    if (step)
        step();
}

std::vector<std::string> HeadlessFileDialogs::runOpenDialog(const OpenDialogRequest& request)
{
    OpenRecord record;
    record.choosesFolders = request.choosesFolders;
    record.allowsMultipleSelection = request.allowsMultipleSelection && !request.choosesFolders;
    record.hasFilter = bool(request.filter);
    for (const std::string& entry : _listedEntries)
        if (request.choosesFolders || !request.filter || request.filter(entry))
            record.shownEntries.push_back(entry);
    // Recorded before the step runs, so the step can already see this dialog's record.
    _openRecords.push_back(std::move(record));
    // The step comes before the answer is taken: a dialog nested in it gets the front of the
    // queue, and this one gets what follows.
    runDuringDialog();
    Answer answer;
    if (!takeAnswer(Kind::Open, answer))
        return {};
    return answer.paths;
}

bool HeadlessFileDialogs::runSaveDialog(const SaveDialogRequest& request, SaveDialogAnswer& result)
{
    _saveRecords.push_back(request);
    runDuringDialog();
    Answer answer;
    if (!takeAnswer(Kind::Save, answer) || answer.paths.empty() || answer.paths.front().empty())
        return false;
    result.path = answer.paths.front();
    const int formats = int(request.formats.size());
    // A pick outside the offered formats falls back to the initial one: with two formats and
    // initialFormat 0, a pick of -1 or 5 gives 0. If the initial one is out of range too, the
    // result is -1.
    if (answer.format >= 0 && answer.format < formats)
        result.format = answer.format;
    else
        result.format = request.initialFormat >= 0 && request.initialFormat < formats ? request.initialFormat : -1;
    return true;
}

} // namespace Platform
