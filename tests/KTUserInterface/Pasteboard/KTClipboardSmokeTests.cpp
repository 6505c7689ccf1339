// The general pasteboard on the real X clipboard: a second program (the
// clipboard tool) reads what this process copied, and this process reads what
// the second program owns. Skipped without a display.
#include "Pasteboard/KTPasteboardTestSupport.h"

#include "GtkWindowTestSupport.h"
#include "KTFoundation/Files/KTFilePath.h"

#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

// The clipboard tool running beside the test: its output so far and its end.
class ClipboardTool {
public:
    // The arguments are taken by value, so the pointers collected below point into strings this
    // constructor owns and may hand out as writable. They have to stay valid only until the spawn
    // call returns.
    explicit ClipboardTool(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        // An argument vector needs writable characters, so the tool's path is copied once into a
        // string that outlives each call.
        static std::string tool = KT_CLIPBOARD_TOOL;
        argv.push_back(tool.data());
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the ended child to this class. Without it GLib would
        // collect the exit itself, and the waitpid calls in poll() and the destructor would have
        // no child to wait for. The null environment lets the tool inherit this process's,
        // including the display it must share.
        _isRunning = g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &_pid,
            nullptr, &_output, nullptr, &error);
        if (error)
            g_error_free(error);
        // Reading must not block: the tool may be waiting for this process to answer a clipboard
        // request, and a blocked read here would leave both waiting for each other.
        if (_isRunning)
            fcntl(_output, F_SETFL, fcntl(_output, F_GETFL) | O_NONBLOCK);
    }
    ~ClipboardTool()
    {
        // A tool that poll() has seen end is already reaped, and its process number may belong to
        // another process by now. The flag therefore guards both the signal and the wait.
        if (_isRunning) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
        if (_output >= 0)
            close(_output);
    }
    // Reads what is there; true once the tool has ended.
    bool poll()
    {
        char buffer[256];
        ssize_t count;
        // The loop stops at 0, when the tool has closed its end, and at -1, when nothing is there
        // yet. Both leave the text gathered so far for lines().
        while (_output >= 0 && (count = read(_output, buffer, sizeof buffer)) > 0)
            _text.append(buffer, size_t(count));
        // With WNOHANG the call gives 0 while the tool runs and its process number once it has
        // ended. Clearing the flag keeps a later poll() from waiting for it again. A tool that
        // never started counts as ended at once.
        if (_isRunning && waitpid(_pid, &_status, WNOHANG) == _pid)
            _isRunning = false;
        return !_isRunning;
    }
    // Splits all output so far: "a\nb\n" gives "a" and "b", with no empty line at the end. A last
    // line still being written is included as far as it has come.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines;
        std::istringstream stream(_text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }
    // Compares whole lines, so a half-read "rea" does not pass for "ready".
    bool hasLine(const std::string& line) const
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    GPid _pid = 0;
    int _output = -1;
    int _status = 0;
    bool _isRunning = false;
    std::string _text;
};

// Runs the tool to its end while this process answers its clipboard requests.
std::vector<std::string> runTool(std::vector<std::string> arguments)
{
    ClipboardTool tool(std::move(arguments));
    // A failed wait is recorded but does not stop the function, which must return a value; the
    // caller then compares whatever lines arrived.
    EXPECT_TRUE(runUntil([&] { return tool.poll(); }));
    return tool.lines();
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

namespace {

void copiedTextIsReadByAnotherProgramAndSenderOnlyDataStaysHere()
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    pasteboard->reset();
    KTRef<KTObject> selection = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    pasteboard->setObjectForType(KTString::createWithCStringAndEncoding("copied \xC3\xA9", KTStringEncodingUTF8), ktString("KTStringPboardType"), 0);
    // The space in the first path shows the escaping: the tool must see it as %20 in the URI.
    pasteboard->setObjectsForType(KTList::createWithObjects(KTFilePath::createWithPosixPath(ktString("/tmp/a b.aif")),
                                      KTFilePath::createWithPosixPath(ktString("/tmp/c.aif")), nullptr),
        ktString("KTPosixPathPboardType"), 0);
    pasteboard->setObjectReferenceForType(selection.get(), ktString("TZSelectionPboardType"));

    const std::vector<std::string> targets = runTool({"targets"});
    EXPECT_TRUE(contains(targets, "UTF8_STRING"));
    EXPECT_TRUE(contains(targets, "text/uri-list"));
    EXPECT_FALSE(contains(targets, "TZSelectionPboardType")) << "sender-only data never leaves the process";
    EXPECT_EQ(runTool({"text"}), std::vector<std::string>{"copied \xC3\xA9"});
    EXPECT_EQ(runTool({"uris"}), (std::vector<std::string>{"file:///tmp/a%20b.aif", "file:///tmp/c.aif"}));
    // The reference still resolves here after the other program has read the clipboard.
    EXPECT_EQ(pasteboard->getObjectReferenceForType(ktString("TZSelectionPboardType")), selection.get());
}

void textAnotherProgramOwnsIsReadAndResetTakesTheClipboardBack()
{
    ClipboardTool tool({"serve", "from the other side"});
    // The tool prints "ready" only after its claim has reached the display, so reading earlier
    // could find the clipboard's previous state. The result of poll() is ignored because the tool
    // has to stay alive.
    ASSERT_TRUE(runUntil([&] { tool.poll(); return tool.hasLine("ready"); }));
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    EXPECT_EQ(stringsOf(pasteboard->getObjectsForType(ktString("KTStringPboardType"))),
        std::vector<std::string>{"from the other side"});
    // The tool offers its text under several X targets, yet they add up to a single framework
    // type.
    EXPECT_EQ(stringsOf(pasteboard->getTypes()), std::vector<std::string>{"KTStringPboardType"});

    pasteboard->reset();
    // Taking the clipboard makes GTK call the tool's lost callback, which quits its loop and lets
    // the process end.
    EXPECT_TRUE(runUntil([&] { return tool.poll(); })) << "the other program lost the clipboard";
    EXPECT_EQ(pasteboard->getTypes()->getCount(), 0);
}

void filesAnotherProgramCopiedAreReadAsPathsOnePerItem()
{
    ClipboardTool tool({"serve-uris", "file:///tmp/one%20take.aif", "file:///nowhere/two.aif"});
    ASSERT_TRUE(runUntil([&] { tool.poll(); return tool.hasLine("ready"); }));
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    // Each URI becomes an item of its own, so the same type is listed twice.
    EXPECT_EQ(stringsOf(pasteboard->getTypes()), (std::vector<std::string>{"KTPosixPathPboardType", "KTPosixPathPboardType"}));
    KTList* paths = pasteboard->getObjectsForType(ktString("KTPosixPathPboardType"));
    ASSERT_TRUE(paths);
    ASSERT_EQ(paths->getCount(), 2);
    EXPECT_EQ(utf8Of(KTCast<KTFilePath>(paths->getObjectAtIndex(0))->getPosixPath()), "/tmp/one take.aif");
    EXPECT_EQ(utf8Of(KTCast<KTFilePath>(paths->getObjectAtIndex(1))->getPosixPath()), "/nowhere/two.aif");
    pasteboard->reset();
    EXPECT_TRUE(runUntil([&] { return tool.poll(); }));
}

} // namespace

// One test in one process: the X clipboard is one per display, and test
// processes running beside each other under the same display would take it
// from one another.
TEST_F(PasteboardTest, TheGeneralPasteboardIsTheXClipboard)
{
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display";
    {
        SCOPED_TRACE("copied text is read by another program, sender-only data stays here");
        copiedTextIsReadByAnotherProgramAndSenderOnlyDataStaysHere();
    }
    {
        SCOPED_TRACE("text another program owns is read, and reset takes the clipboard back");
        textAnotherProgramOwnsIsReadAndResetTakesTheClipboardBack();
    }
    {
        SCOPED_TRACE("files another program copied are read as paths, one per item");
        filesAnotherProgramCopiedAreReadAsPathsOnePerItem();
    }
}
