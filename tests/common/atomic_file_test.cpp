// The atomic save every window and orbela-calc use: what it replaces, what it refuses, and what
// a save leaves behind.

#include "common/atomic_file.h"

#include "common/errors.h"
#include "support/scratch_folder.h"
#include "support/unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orbela {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Each test, and each round of a looped test, makes its own folder, so names() lists just what the
// test put there and what the save left. A forgotten temporary file shows up as an extra name.
class Folder : public test::ScratchFolder
{
public:
    Folder()
        : ScratchFolder("orbela-save")
    { }
};

// Fixtures are written in place with a plain stream, independent of the save under test. The
// stream closes on return, so the bytes are in the file before a later chmod or save.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as "", the same as an empty one, so the tests compare with
// content that is not empty.
std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// lstat looks at the path itself, not at what a link points to. The mask drops the file type and
// keeps the set-id and sticky bits: 0100644 becomes 0644, 0104755 becomes 04755.
mode_t modeOf(const std::string &path)
{
    struct stat status
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The message of the FileError the save throws, or "" when it saves.
std::string refusal(const std::string &path, const std::string &bytes = "new")
{
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileError &error) {
        return error.what();
    }
    return "";
}

// The umask belongs to the whole process and can only be read by setting it, so the constructor
// sets the new one and keeps the old from the same call. The destructor puts it back even when a
// failed ASSERT leaves the test early.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask))
    { }
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Both ways of a save: an unnamed file, and the named hidden file of a file system that has no
// unnamed files (or of a system without /proc).
class SaveWay
{
public:
    // The call hands back the setting it replaces, which the destructor restores, so a forced way
    // does not carry over into the next test.
    explicit SaveWay(bool named)
        : m_previous(forceNamedTemporaryFile(named))
    { }
    ~SaveWay() { forceNamedTemporaryFile(m_previous); }

private:
    bool m_previous;
};

TEST(AtomicSave, AReplacedFileKeepsItsPermissionBits)
{
    // Whatever the user's umask: the file's own mode stands, not the mode of a new file.
    const ScopedUmask mask(077);
    // The set-user-id, set-group-id and sticky bits too: a saved file is the same file.
    for (const bool named : {false, true})
        for (const mode_t mode : {0644, 0640, 0600, 0664, 0755, 0604, 04755, 02755, 01644, 07755}) {
            // The trace prints the mode in decimal: 0644 shows as 420.
            SCOPED_TRACE(std::to_string(mode) + (named ? ", a named temporary file" : ""));
            const SaveWay way(named);
            const Folder folder;
            const std::string path = folder.file("report.rtf");
            writeBytes(path, "old content");
            // chmod is not subject to the umask, which would have left 0600 here. It comes after
            // the write because writing to a file can clear its set-id bits.
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            writeFileAtomically(path, "new content");
            EXPECT_EQ(readBytes(path), "new content");
            EXPECT_EQ(modeOf(path), mode);
            EXPECT_THAT(folder.names(), ElementsAre("report.rtf"));
        }
}

TEST(AtomicSave, ANewFileGetsTheModeTheUmaskLeaves)
{
    // The expected mode is 0666 without the bits of the umask: 027 takes the group's write bit and
    // all bits of the others, which leaves 0640.
    const struct
    {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const bool named : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(c.umask) + (named ? ", a named temporary file" : ""));
            const SaveWay way(named);
            const Folder folder;
            const ScopedUmask mask(c.umask);
            writeFileAtomically(folder.file("table.dat"), "0\t1\t507\r");
            EXPECT_EQ(readBytes(folder.file("table.dat")), "0\t1\t507\r");
            EXPECT_EQ(modeOf(folder.file("table.dat")), c.mode);
            EXPECT_THAT(folder.names(), ElementsAre("table.dat"));
        }
}

// Runs `save` on another thread and waits a few seconds at most; `release` ends a hang on a
// FIFO (the save must never open one).
void expectDoneWithinSeconds(const std::function<void()> &save,
                             const std::function<void()> &release)
{
    // The async policy forces a thread. A deferred task would not start until get(), and wait_for
    // would return at once without ready.
    auto done = std::async(std::launch::async, save);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "still saving after 10 seconds";
        // The hang must be ended, not only reported: get(), and the future's destructor too, wait
        // for the thread to finish.
        release();
    }
    // Rethrows here whatever escaped the save on its thread, so the test sees it.
    done.get();
}

TEST(AtomicSave, RefusesATargetThatIsNotARegularFile)
{
    const Folder folder;
    const std::string fifo = folder.file("fifo.rtf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = folder.file("socket.rtf");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array and the copy below does not check its size. Strictly less also
    // leaves room for the closing zero, already there from the empty initializer.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // bind makes the socket's file, which stays in the folder after the descriptor is closed.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(socket);
    fs::create_symlink("fifo.rtf", folder.file("link-to-fifo.rtf"));
    std::vector<std::string> targets = {fifo, socketPath, folder.file("link-to-fifo.rtf")};
    if (::geteuid() == 0) {
        // A device node of its own, so that a fault cannot replace the real /dev/null.
        ASSERT_EQ(::mknod(folder.file("null.rtf").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        targets.push_back(folder.file("null.rtf"));
    }
    const auto before = folder.names();
    for (const std::string &path : targets) {
        SCOPED_TRACE(path);
        std::string message;
        // message is written on the other thread and read only after get() has joined the two. To
        // end a hang, the second function opens the FIFO for reading, which lets a blocked writer
        // go on; O_NONBLOCK keeps that open itself from waiting.
        expectDoneWithinSeconds([&] { message = refusal(path); },
                                [&] { ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)); });
        EXPECT_EQ(message,
                  "Cannot create file \"" + path + "\". It exists and is not a regular file");
    }
    EXPECT_EQ(folder.names(), before);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(fs::is_symlink(folder.file("link-to-fifo.rtf")));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::is_character_file(folder.file("null.rtf")));
    }
}

TEST(AtomicSave, RefusesAFileTheUserCouldNotWriteInPlace)
{
    // Permission bits do not stop root, so the refusals below show only for an ordinary user.
    if (test::ranAsUnprivilegedUser())
        return;
    const Folder folder;
    const std::string readOnly = folder.file("signed-report.rtf");
    writeBytes(readOnly, "the signed report");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    fs::create_symlink("signed-report.rtf", folder.file("link.rtf"));
    const std::string lockedFolder = folder.file("locked");
    fs::create_directory(lockedFolder);
    writeBytes(lockedFolder + "/old.rtf", "old");
    // Locked only once old.rtf is inside, since no file can be made in the folder afterwards.
    ASSERT_EQ(::chmod(lockedFolder.c_str(), 0555), 0);

    // A rename needs write permission on the folder alone, so it would replace the read-only
    // report without complaint; the save has to look at the file's own permission as well. In the
    // locked folder it is the folder that refuses, for a present and a missing file alike.
    for (const std::string &path : {readOnly, folder.file("link.rtf"), lockedFolder + "/old.rtf",
                                    lockedFolder + "/new.rtf"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(refusal(path), "Cannot create file \"" + path + "\". Permission denied");
    }
    EXPECT_EQ(readBytes(readOnly), "the signed report");
    EXPECT_EQ(modeOf(readOnly), 0444);
    EXPECT_EQ(readBytes(lockedFolder + "/old.rtf"), "old");
    EXPECT_THAT(folder.names(), ElementsAre("link.rtf", "locked", "signed-report.rtf"));
    // One entry, old.rtf: neither new.rtf nor a temporary file was added.
    EXPECT_EQ(std::distance(fs::directory_iterator(lockedFolder), fs::directory_iterator()), 1);
}

TEST(AtomicSave, ReplacesTheTargetOfALinkAndKeepsTheLink)
{
    const Folder folder;
    fs::create_directory(folder.file("reports"));
    writeBytes(folder.file("reports/target.rtf"), "old");
    fs::create_symlink("reports/target.rtf", folder.file("relative.rtf"));
    fs::create_symlink(folder.file("relative.rtf"), folder.file("absolute-to-link.rtf"));
    fs::create_symlink("reports/missing.rtf", folder.file("dangling.rtf"));

    writeFileAtomically(folder.file("absolute-to-link.rtf"), "through two links");
    EXPECT_EQ(readBytes(folder.file("reports/target.rtf")), "through two links");
    writeFileAtomically(folder.file("dangling.rtf"), "created");
    EXPECT_EQ(readBytes(folder.file("reports/missing.rtf")), "created");

    // A rename onto the link's own path would have put a regular file in its place; is_symlink
    // does not follow the link, so it would notice.
    for (const char *link : {"relative.rtf", "absolute-to-link.rtf", "dangling.rtf"})
        EXPECT_TRUE(fs::is_symlink(folder.file(link))) << link;
    EXPECT_THAT(folder.names(),
                ElementsAre("absolute-to-link.rtf", "dangling.rtf", "relative.rtf", "reports"));

    // A loop of links ends in an error, not a hang.
    fs::create_symlink("loop-b.rtf", folder.file("loop-a.rtf"));
    fs::create_symlink("loop-a.rtf", folder.file("loop-b.rtf"));
    EXPECT_EQ(refusal(folder.file("loop-a.rtf")),
              "Cannot create file \"" + folder.file("loop-a.rtf")
                  + "\". Too many levels of symbolic links");
}

TEST(AtomicSave, FollowsALinkInASharedStickyFolderOnlyWhereTheKernelWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links and folders of other users need root to be made";
    constexpr uid_t kMe = 0, kOther = 12345, kThird = 23456;
    // In a sticky folder that others can write to, a link is followed only if its owner is the
    // saving user or the folder's owner. In the second case the link's 23456 is neither 0 nor
    // 12345, so it is refused, even for root. 01775 lacks the others' write bit, so the rule does
    // not apply.
    const struct
    {
        const char *name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"sticky, world-writable, link of another", 01777, kMe, kOther, false},
        {"sticky, world-writable, link of a third", 01777, kOther, kThird, false},
        {"sticky, world-writable, own link", 01777, kOther, kMe, true},
        {"sticky, world-writable, link of the folder's owner", 01777, kOther, kOther, true},
        {"world-writable, not sticky", 0777, kMe, kOther, true},
        {"sticky, not world-writable", 01775, kMe, kOther, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const std::string target = folder.file("precious");
        writeBytes(target, "precious");
        const std::string shared = folder.file("tmp");
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        // Set explicitly, because the umask takes bits from the mode create_directory gives.
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/report.rtf";
        fs::create_symlink(target, link);
        // lchown changes the owner of the link itself; chown would follow it and change the
        // target.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);

        const std::string message = refusal(link, "replaced");
        if (c.followed) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(readBytes(target), "replaced");
        } else {
            EXPECT_EQ(message,
                      "Cannot create file \"" + link
                          + "\". It is a symbolic link in a shared folder, owned by "
                            "another user, and is not followed");
            EXPECT_EQ(readBytes(target), "precious");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_THAT(folder.names(), ElementsAre("precious", "tmp"));
    }
}

// A save killed while it writes: the file-size limit stops the write with SIGXFSZ, whose
// default action ends the process there.
int killedWhileWriting(const std::string &path)
{
    // The limit and the signal's action are changed in a child, so the test process keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // An ignored signal stays ignored across fork, and the write would then fail with an error
        // instead of killing the child.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // 1 MiB against a limit of 4096 bytes, so the write cannot finish. If the save returns
            // or throws all the same, _exit ends the child before it can run on into the remaining
            // tests.
            writeFileAtomically(path, std::string(1 << 20, 'r'));
        } catch (...) { }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 stands for a child that no signal ended, and matches no signal number, so the caller's
    // comparison with SIGXFSZ fails.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// A killed process runs no destructors and cannot clean up. Nothing is left because an unnamed
// file vanishes once its last descriptor closes, and the old file is not touched before the new
// content is complete.
TEST(AtomicSave, AKillWhileWritingLeavesNothingBehind)
{
    const Folder folder;
    writeBytes(folder.file("old.rtf"), "old report");
    EXPECT_EQ(killedWhileWriting(folder.file("old.rtf")), SIGXFSZ);
    EXPECT_EQ(killedWhileWriting(folder.file("new.rtf")), SIGXFSZ);
    EXPECT_THAT(folder.names(), ElementsAre("old.rtf"));
    EXPECT_EQ(readBytes(folder.file("old.rtf")), "old report");
}

TEST(AtomicSave, NamesTheFileAndTheReason)
{
    const Folder folder;
    fs::create_directory(folder.file("folder.rtf"));
    const struct
    {
        std::string path;
        const char *reason;
    } cases[] = {
        {folder.file("missing/report.rtf"), "No such file or directory"},
        {folder.file("folder.rtf"), "Is a directory"},
        {folder.file("folder.rtf") + "/", "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The message quotes the path as the caller gave it, the trailing slash included; the
        // empty path shows as "".
        EXPECT_EQ(refusal(c.path), "Cannot create file \"" + c.path + "\". " + c.reason);
    }
    EXPECT_THAT(folder.names(), ElementsAre("folder.rtf"));
}

} // namespace
} // namespace orbela
