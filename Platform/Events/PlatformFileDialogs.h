// The desktop's file dialogs: an open dialog that chooses files (one or
// several, shown through a filter the caller decides) or one folder, and a
// save dialog that starts in a suggested folder under a suggested name and
// offers a choice among formats. Any failure of the dialog answers as a
// cancel. Two backends: GtkFileChooserDialog wherever the program runs with a
// display, and a headless one that answers from a queue the test fills and
// records what each dialog offered.
//
//     Platform::OpenDialogRequest request;
//     request.filter = [](const std::string& path) { return path.ends_with(".mid"); };
//     std::vector<std::string> chosen = dialogs.runOpenDialog(request);   // empty: cancelled
//
//     Platform::SaveDialogRequest save{"/home/me", "Untitled", {{"Song", "hva"}, {"MIDI", "mid"}}, 0};
//     Platform::SaveDialogAnswer answer;
//     if (dialogs.runSaveDialog(save, answer)) write(answer.path, answer.format);
//
// Threads: main thread only; the dialogs are application-modal.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct OpenDialogRequest {
    // Folders instead of files (one folder; no filter).
    bool choosesFolders = false;
    bool allowsMultipleSelection = true;
    // Asked for every file the dialog would list, with its full path; nil
    // shows every file. Folders are the desktop's to show.
    std::function<bool(const std::string& path)> filter;
};

// One format of the save dialog: its title and the extension its files take
// (empty: any name).
struct SaveDialogFormat {
    std::string title;
    std::string extension;
};

struct SaveDialogRequest {
    // Where the dialog starts; empty: the desktop's choice.
    std::string folder;
    std::string name;
    // One filter per format; none offers no choice.
    std::vector<SaveDialogFormat> formats;
    // The format chosen when the dialog opens (-1: none).
    int initialFormat = -1;
};

struct SaveDialogAnswer {
    // The full path as the user gave it; the folder part may not exist.
    std::string path;
    // The format chosen last, -1 without formats.
    int format = -1;
};

class FileDialogs {
public:
    FileDialogs() = default;
    virtual ~FileDialogs() = default;
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    // The chosen paths in the desktop's order; empty when cancelled or failed.
    virtual std::vector<std::string> runOpenDialog(const OpenDialogRequest& request) = 0;
    // False when cancelled or failed.
    virtual bool runSaveDialog(const SaveDialogRequest& request, SaveDialogAnswer& answer) = 0;
    // A file the program has written, under the path it was written at, for
    // the desktop's list of recently used files. A save dialog's answer is
    // not listed by itself: the name may still change (an extension added)
    // and the write may fail.
    virtual void noteWrittenFile(const std::string& path) = 0;
};

// Over GtkFileChooserDialog; the display must be open (GtkEventLoop).
class GtkFileDialogs : public FileDialogs {
public:
    std::vector<std::string> runOpenDialog(const OpenDialogRequest& request) override;
    bool runSaveDialog(const SaveDialogRequest& request, SaveDialogAnswer& answer) override;
    // Into GTK's recently used files (GtkRecentManager's default list).
    void noteWrittenFile(const std::string& path) override;
    // The dialog running now (a GtkWidget*), nil when none: for smoke tests.
    static void* getRunningDialogWidget();
};

// Answers from the queue: each dialog takes the first queued answer; an empty
// queue, a cancel or an answer meant for the other kind of dialog cancels.
class HeadlessFileDialogs : public FileDialogs {
public:
    // The one the framework uses when it runs without a display.
    static HeadlessFileDialogs& shared();

    void queueOpenAnswer(std::vector<std::string> paths);
    // format: the format the user picks, -1 to keep the initial one.
    void queueSaveAnswer(std::string path, int format = -1);
    void queueCancel();
    // What the open dialog lists: each entry goes through the request's
    // filter, and the entries shown are recorded.
    void setListedEntries(std::vector<std::string> entries) { _listedEntries = std::move(entries); }
    // Runs inside the next dialog, before it answers (for nesting and for
    // looking at state the dialog holds up).
    void setDuringDialog(std::function<void()> step) { _duringDialog = std::move(step); }

    struct OpenRecord {
        bool choosesFolders = false;
        bool allowsMultipleSelection = false;
        bool hasFilter = false;
        std::vector<std::string> shownEntries;
    };
    const std::vector<OpenRecord>& getOpenRecords() const { return _openRecords; }
    const std::vector<SaveDialogRequest>& getSaveRecords() const { return _saveRecords; }
    // Every path noteWrittenFile was given, in order.
    const std::vector<std::string>& getWrittenFiles() const { return _writtenFiles; }
    // Forgets the queue, the listed entries, the records and the written files.
    void reset();

    std::vector<std::string> runOpenDialog(const OpenDialogRequest& request) override;
    bool runSaveDialog(const SaveDialogRequest& request, SaveDialogAnswer& answer) override;
    void noteWrittenFile(const std::string& path) override { _writtenFiles.push_back(path); }

private:
    enum class Kind { Open, Save, Cancel };
    struct Answer {
        Kind kind;
        std::vector<std::string> paths;
        int format;
    };
    // The front answer when it is of that kind; a cancel otherwise.
    bool takeAnswer(Kind kind, Answer& answer);
    void runDuringDialog();

    std::deque<Answer> _answers;
    std::vector<std::string> _listedEntries;
    std::function<void()> _duringDialog;
    std::vector<OpenRecord> _openRecords;
    std::vector<SaveDialogRequest> _saveRecords;
    std::vector<std::string> _writtenFiles;
};

} // namespace Platform
