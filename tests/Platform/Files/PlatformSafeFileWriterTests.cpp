#include "Platform/Files/PlatformSafeFileWriter.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformPaths.h"

#include "TemporaryFolder.h"

#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform;
using namespace PlatformTesting;

class PlatformSafeFileWriter : public TemporaryFolder {};

namespace {

// What stands at a path, read without opening it: kind, permission bits and, for a
// regular file, its bytes. A pipe or a device is never opened.
std::string describeEntry(const std::string& at)
{
    struct stat st;
    if (lstat(at.c_str(), &st) != 0)
        return "nothing";
    std::string text = std::to_string(st.st_mode) + ":" + std::to_string(st.st_rdev);
    if (S_ISREG(st.st_mode))
        text += ":" + readText(at).value_or("?");
    return text;
}

struct TargetCase {
    const char* target;  // the path written, in the case's folder
    const char* watched; // what must stay as it was (the link's target for a link)
    int refusal;         // 0: written
    const char* clause;  // the start of describeRefusal's answer
    std::function<bool(const std::string&)> make; // false: the case cannot be made here
};

bool makeSocket(const std::string& at)
{
    const int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketFile < 0 || at.size() >= sizeof address.sun_path)
        return false;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
    const bool bound = bind(socketFile, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketFile);
    return bound;
}

std::vector<TargetCase> targetCases()
{
    auto file = [](const char* name, mode_t mode) {
        return [=](const std::string& folder) {
            writeText(folder + "/" + name, "the user's take");
            return chmod((folder + "/" + name).c_str(), mode) == 0;
        };
    };
    auto linked = [](const char* link, const char* to, std::function<bool(const std::string&)> make) {
        return [=](const std::string& folder) { return make(folder) && symlink(to, (folder + "/" + link).c_str()) == 0; };
    };
    auto pipe = [](const std::string& folder) { return mkfifo((folder + "/pipe").c_str(), 0644) == 0; };
    return {
        {"own.wav", "own.wav", 0, "", file("own.wav", 0644)},
        {"readonly.wav", "readonly.wav", EACCES, "is read-only", file("readonly.wav", 0444)},
        {"link.wav", "readonly.wav", EACCES, "is read-only", linked("link.wav", "readonly.wav", file("readonly.wav", 0444))},
        {"pipe", "pipe", SafeFileWriter::kNotRegularFile, "is a named pipe, not a file", pipe},
        {"to-pipe", "pipe", SafeFileWriter::kNotRegularFile, "is a link to a named pipe", linked("to-pipe", "pipe", pipe)},
        {"socket", "socket", SafeFileWriter::kNotRegularFile, "is a socket, not a file",
            [](const std::string& folder) { return makeSocket(folder + "/socket"); }},
        // A node of its own, never the machine's /dev/null: a writer without the rule
        // would put a file in its place.
        {"to-device", "device", SafeFileWriter::kNotRegularFile, "is a link to a device",
            linked("to-device", "device",
                [](const std::string& folder) { return mknod((folder + "/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; })},
        {"locked/take.wav", "locked/take.wav", EACCES, "is in the folder",
            [](const std::string& folder) {
                const std::string locked = folder + "/locked";
                if (mkdir(locked.c_str(), 0755) != 0)
                    return false;
                writeText(locked + "/take.wav", "the user's take");
                return chmod(locked.c_str(), 0555) == 0;
            }},
        {"config/prefs", "config", ENOTDIR, "cannot be made: ", file("config", 0644)},
        {"folder", "folder", EISDIR, "is a folder", [](const std::string& folder) { return mkdir((folder + "/folder").c_str(), 0755) == 0; }},
        // cp refuses a link to nothing: the file its text names is not the user's take.
        {"dangling.wav", "dangling.wav", SafeFileWriter::kDanglingLink, "is a link to notes.txt, which does not exist",
            linked("dangling.wav", "notes.txt", [](const std::string&) { return true; })},
        {"into-nowhere.wav", "into-nowhere.wav", SafeFileWriter::kDanglingLink, "is a link to gone/take.wav, which does not exist",
            linked("into-nowhere.wav", "gone/take.wav", [](const std::string&) { return true; })},
    };
}

// Each case in a folder of its own under base: what the writer answers, that the rule
// answers the same before anything is written, and that nothing the user had changed.
// Answers the failures, one a line; empty when every case holds.
std::string checkTargetCases(const std::string& base)
{
    std::string failures;
    int index = 0;
    for (const TargetCase& c : targetCases()) {
        const std::string folder = base + "/case" + std::to_string(index++);
        mkdir(folder.c_str(), 0755);
        if (!c.make(folder))
            continue; // a device node needs a right this user may not have
        const std::string target = folder + "/" + c.target;
        const std::string before = describeEntry(folder + "/" + c.watched);
        const int checked = SafeFileWriter::checkTarget(target);
        SafeFileWriter writer;
        int error = writer.open(target);
        if (error == 0 && (error = writer.write("render", 6)) == 0)
            error = writer.commit();
        const std::string clause = error == 0 ? std::string() : SafeFileWriter::describeRefusal(target, error);
        const std::string after = describeEntry(folder + "/" + c.watched);
        auto fail = [&](const std::string& what) { failures += std::string(c.target) + ": " + what + "\n"; };
        if (checked != c.refusal)
            fail("checkTarget answered " + std::to_string(checked));
        if (error != c.refusal)
            fail("the writer answered " + std::to_string(error));
        if (clause.rfind(c.clause, 0) != 0)
            fail("the refusal reads \"" + clause + "\"");
        if (c.refusal != 0 && after != before)
            fail("what was there changed");
        if (c.refusal == 0 && readText(target) != "render")
            fail("the file was not written");
        chmod(folder.c_str(), 0755);
        if (std::filesystem::exists(folder + "/locked"))
            chmod((folder + "/locked").c_str(), 0755);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().filename().string().rfind(".zsave-", 0) == 0)
                fail("left " + entry.path().string());
    }
    return failures;
}

constexpr uid_t kNobody = 65534;

} // namespace

// Root passes over permissions in the kernel, so the rule is tried as the user running
// the tests and, when that is root, once more as an ordinary user.
TEST_F(PlatformSafeFileWriter, OnlyRegularFilesTheUserMayWriteAreReplaced)
{
    ASSERT_EQ(mkdir(path("mine").c_str(), 0755), 0);
    EXPECT_EQ(checkTargetCases(path("mine")), "");

    if (geteuid() != 0)
        return;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("nobody").c_str(), 0755), 0);
    ASSERT_EQ(chown(path("nobody").c_str(), kNobody, kNobody), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        std::string failures = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0
            ? checkTargetCases(path("nobody"))
            : std::string("cannot become an ordinary user\n");
        if (failures.empty() && (SafeFileWriter::checkTarget(path("mine/case0/own.wav")) != EACCES))
            failures = "an ordinary user may replace root's file\n";
        [[maybe_unused]] const ssize_t written = ::write(report[1], failures.data(), failures.size());
        _exit(0);
    }
    close(report[1]);
    std::string failures;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, std::size_t(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failures, "") << "as an ordinary user";
}

TEST_F(PlatformSafeFileWriter, ATargetThatChangesWhileItIsWrittenIsLookedAtAgain)
{
    struct Change {
        const char* what;
        std::function<void(const std::string&)> apply;
        int refusal;
    };
    const std::vector<Change> changes = {
        {"made read-only", [](const std::string& at) { chmod(at.c_str(), 0444); }, EACCES},
        {"replaced by a pipe", [](const std::string& at) { unlink(at.c_str()); mkfifo(at.c_str(), 0644); },
            SafeFileWriter::kNotRegularFile},
    };
    for (const Change& change : changes) {
        const std::string target = path(std::string("take-") + std::to_string(&change - changes.data()));
        writeText(target, "old");
        SafeFileWriter writer;
        ASSERT_EQ(writer.open(target), 0) << change.what;
        ASSERT_EQ(writer.write("new", 3), 0);
        change.apply(target);
        const std::string before = describeEntry(target);
        EXPECT_EQ(writer.commit(), change.refusal) << change.what;
        EXPECT_EQ(describeEntry(target), before) << change.what;
        EXPECT_FALSE(writer.isOpen());
    }
    for (const std::string& name : namesOnDisk(root))
        EXPECT_EQ(name.rfind(".zsave-", 0), std::string::npos) << name;
}

TEST_F(PlatformSafeFileWriter, TargetKeepsItsContentsUntilCommit)
{
    writeText(path("doc"), "old contents");
    SafeFileWriter writer;
    ASSERT_EQ(writer.open(path("doc")), 0);
    ASSERT_EQ(writer.write("new", 3), 0);
    EXPECT_EQ(readText(path("doc")), "old contents");
    EXPECT_EQ(getParentPath(writer.getTemporaryPath()), root);

    ASSERT_EQ(writer.commit(), 0);
    EXPECT_EQ(readText(path("doc")), "new");
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"doc"});
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.commit(), EBADF);
}

TEST_F(PlatformSafeFileWriter, AbandonedWriterLeavesTheTargetAndNoTemporaryFile)
{
    writeText(path("doc"), "old");
    {
        SafeFileWriter writer;
        ASSERT_EQ(writer.open(path("doc")), 0);
        ASSERT_EQ(writer.write("partial", 7), 0);
    }
    EXPECT_EQ(readText(path("doc")), "old");
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"doc"});

    SafeFileWriter aborted;
    ASSERT_EQ(aborted.open(path("fresh")), 0);
    aborted.abort();
    EXPECT_EQ(namesOnDisk(root), std::vector<std::string>{"doc"});
}

TEST_F(PlatformSafeFileWriter, DescriptorIsSeekableForPatching)
{
    SafeFileWriter writer;
    ASSERT_EQ(writer.open(path("patched")), 0);
    ASSERT_EQ(writer.write("xxxxBODY", 8), 0);
    ASSERT_EQ(lseek(writer.getFileDescriptor(), 0, SEEK_SET), 0);
    ASSERT_EQ(writer.write("HEAD", 4), 0);
    char back[8];
    ASSERT_EQ(pread(writer.getFileDescriptor(), back, 8, 0), 8);
    ASSERT_EQ(writer.commit(), 0);
    EXPECT_EQ(readText(path("patched")), "HEADBODY");
}

TEST_F(PlatformSafeFileWriter, PermissionsOfTheReplacedFileStayAndNewFilesFollowTheUmask)
{
    writeText(path("private"), "p");
    ASSERT_EQ(chmod(path("private").c_str(), 0640), 0);
    const mode_t oldMask = umask(027);
    SafeFileWriter replacing, creating;
    ASSERT_EQ(replacing.open(path("private")), 0);
    ASSERT_EQ(creating.open(path("created")), 0);
    ASSERT_EQ(replacing.commit(), 0);
    ASSERT_EQ(creating.commit(), 0);
    umask(oldMask);
    EXPECT_EQ(getFileInfo(path("private")).mode & 07777, 0640u);
    EXPECT_EQ(getFileInfo(path("created")).mode & 07777, 0640u);
}

TEST_F(PlatformSafeFileWriter, WritingThroughALinkKeepsTheLink)
{
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    writeText(path("real/file"), "old");
    ASSERT_EQ(symlink("real/file", path("link").c_str()), 0);
    ASSERT_EQ(symlink("real/later", path("dangling").c_str()), 0);

    SafeFileWriter writer;
    ASSERT_EQ(writer.open(path("link")), 0);
    ASSERT_EQ(writer.write("new", 3), 0);
    ASSERT_EQ(writer.commit(), 0);
    EXPECT_TRUE(getFileInfo(path("link"), LinkPolicy::noFollow).isSymlink);
    EXPECT_EQ(readText(path("real/file")), "new");

    // A link to nothing is refused, and nothing is made where it points.
    SafeFileWriter dangling;
    EXPECT_EQ(dangling.open(path("dangling")), SafeFileWriter::kDanglingLink);
    EXPECT_FALSE(existsNoFollow(path("real/later")));
    EXPECT_EQ(namesOnDisk(path("real")), std::vector<std::string>{"file"});
}

TEST_F(PlatformSafeFileWriter, RefusesFoldersAndMissingFolders)
{
    SafeFileWriter writer;
    EXPECT_EQ(writer.open(root), EISDIR);
    EXPECT_EQ(writer.open(path("missing/file")), ENOENT);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.write("x", 1), EBADF);
}

TEST_F(PlatformSafeFileWriter, MovedWriterOwnsTheTemporaryFile)
{
    SafeFileWriter first;
    ASSERT_EQ(first.open(path("moved")), 0);
    SafeFileWriter second = std::move(first);
    EXPECT_FALSE(first.isOpen());
    ASSERT_EQ(second.write("ok", 2), 0);
    ASSERT_EQ(second.commit(), 0);
    EXPECT_EQ(readText(path("moved")), "ok");
}

namespace {

// Runs what as the ordinary user nobody in a child process: its answer (empty when all
// held), or why it could not run.
std::string asNobody(const std::function<std::string()>& what)
{
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        close(report[0]);
        const std::string failures = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0
            ? what()
            : std::string("cannot become an ordinary user\n");
        [[maybe_unused]] const ssize_t written = ::write(report[1], failures.data(), failures.size());
        _exit(0);
    }
    close(report[1]);
    std::string failures;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, std::size_t(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return failures;
}

// Sets or clears a file's attribute flags (chattr); false where the file system or the
// user cannot.
bool setAttributeFlags(const std::string& at, int flags)
{
    const int file = open(at.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool set = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    close(file);
    return set;
}

} // namespace

// Root replacing a user's file leaves it the user's, with its group and bits, as cp does;
// a user who cannot give a file away keeps what the kernel lets them keep.
TEST_F(PlatformSafeFileWriter, AReplacedFileKeepsItsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    struct Case {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } const cases[] = {{kNobody, kNobody, 0640}, {kNobody, 0, 0664}, {0, kNobody, 0644}, {kNobody, kNobody, 02755}};
    for (const Case& c : cases) {
        const std::string take = path("take-" + std::to_string(&c - cases));
        writeText(take, "the user's take");
        ASSERT_EQ(chown(take.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(take.c_str(), c.mode), 0);
        SafeFileWriter writer;
        ASSERT_EQ(writer.open(take), 0);
        ASSERT_EQ(writer.write("render", 6), 0);
        ASSERT_EQ(writer.commit(), 0);
        struct stat st;
        ASSERT_EQ(stat(take.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner) << take;
        EXPECT_EQ(st.st_gid, c.group) << take;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << take;
        EXPECT_EQ(readText(take), "render");
    }
    // The owner may write their take again afterwards.
    EXPECT_EQ(asNobody([&] {
        return access(path("take-0").c_str(), W_OK) == 0 ? std::string() : std::string("the user may not write their take\n");
    }),
        "");
}

// What no write bit tells: another user's file in a folder whose sticky bit keeps it for
// its owner (where a rename is refused after the whole render), and an append-only or
// immutable file. Each is refused before anything is written, with its cause.
TEST_F(PlatformSafeFileWriter, WhatTheFoldersRulesOrTheFilesAttributesForbidIsRefusedFirst)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file and file attributes need root";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string shared = path("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    writeText(shared + "/take.wav", "root's take");
    ASSERT_EQ(chmod((shared + "/take.wav").c_str(), 0666), 0);
    EXPECT_EQ(asNobody([&] {
        std::string failures;
        const std::string take = shared + "/take.wav";
        if (const int checked = SafeFileWriter::checkTarget(take); checked != EPERM)
            failures += "checkTarget answered " + std::to_string(checked) + "\n";
        SafeFileWriter writer;
        if (const int opened = writer.open(take); opened != EPERM)
            failures += "the writer answered " + std::to_string(opened) + "\n";
        const std::string clause = SafeFileWriter::describeRefusal(take, EPERM);
        if (clause != "is another user's file in the shared folder " + shared + ", where only its owner may replace it")
            failures += "the refusal reads \"" + clause + "\"\n";
        // A file of the user's own in the same folder is theirs to replace.
        SafeFileWriter own;
        if (own.open(shared + "/mine.wav") != 0 || own.write("x", 1) != 0 || own.commit() != 0)
            failures += "the user's own file was refused\n";
        return failures;
    }),
        "");
    EXPECT_EQ(readText(shared + "/take.wav"), "root's take");
    EXPECT_EQ(namesOnDisk(shared), (std::vector<std::string>{"mine.wav", "take.wav"}));

    struct Attribute {
        int flag;
        const char* clause;
    } const attributes[] = {{FS_APPEND_FL, "is append-only (chattr +a)"}, {FS_IMMUTABLE_FL, "is immutable (chattr +i)"}};
    for (const Attribute& attribute : attributes) {
        const std::string take = path("kept-" + std::to_string(attribute.flag));
        writeText(take, "the user's take");
        if (!setAttributeFlags(take, attribute.flag)) {
            std::printf("this file system keeps no attribute %d\n", attribute.flag);
            continue;
        }
        const int checked = SafeFileWriter::checkTarget(take);
        SafeFileWriter writer;
        const int opened = writer.open(take);
        const std::string clause = SafeFileWriter::describeRefusal(take, checked);
        setAttributeFlags(take, 0);
        EXPECT_EQ(checked, EPERM) << take;
        EXPECT_EQ(opened, EPERM) << take;
        EXPECT_EQ(clause, attribute.clause);
        EXPECT_EQ(readText(take), "the user's take");
    }
    for (const std::string& name : namesOnDisk(root))
        EXPECT_EQ(name.rfind(".zsave-", 0), std::string::npos) << name;
}

// The folder renamed or moved while its file is written: the temporary file goes all the
// same, from where the folder now is, and nothing is put in place.
TEST_F(PlatformSafeFileWriter, ATemporaryFileGoesEvenWhenItsFolderWasRenamed)
{
    for (const bool committed : {false, true}) {
        const std::string folder = path(committed ? "committed" : "abandoned");
        const std::string moved = folder + "-moved";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        writeText(folder + "/take.wav", "old");
        {
            SafeFileWriter writer;
            ASSERT_EQ(writer.open(folder + "/take.wav"), 0);
            ASSERT_EQ(writer.write("new", 3), 0);
            ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
            if (committed) {
                EXPECT_EQ(writer.commit(), ENOENT);
            }
        }
        EXPECT_EQ(namesOnDisk(moved), std::vector<std::string>{"take.wav"}) << committed;
        EXPECT_EQ(readText(moved + "/take.wav"), "old");
    }
}
