// The one way a workbook is written, where writing fails: under a limit on a file's size and on a
// full file system the save fails with a message and the old file stays, whole and alone; an
// archive damaged after the library closed it is found by the check before the commit.
#include "assessment/batch_spreadsheet.h"
#include "assessment/xlsx_workbook.h"

#include "common/errors.h"
#include "support/read_document.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orbela {
namespace {

using namespace test;
using Json = nlohmann::json;
using Kind = SheetCell::Kind;

const BatchCalibration kCurve {"0.001", "0.02", "0.05", std::nullopt};

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `count` rows of a name and two counts; `varied` names are less alike, so compress less.
std::vector<std::vector<SheetCell>> rowsOf(int count, bool varied)
{
    std::vector<std::vector<SheetCell>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({{Kind::Text, varied ? "S" + std::to_string(i * 7919 % 100003) : "S"},
                        {Kind::Count, std::to_string(varied ? i % 451 : 5)},
                        {Kind::Count, "100"}});
    return rows;
}

void save(const std::string &path, const std::vector<std::vector<SheetCell>> &rows)
{
    spreadsheet(path, {"sample", "aberrations", "cells"}, rows, kCurve, nullptr, "d");
}

// Runs `body` in a child process: its exit status, or 128 + the signal that ended it. A child
// cannot fail the test itself, so `body` gives a status that says what it saw.
int inChild(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int status = 100;
        try {
            status = body();
        } catch (...) {
            status = 101;
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a failed save in the child gave: 0 a FileError that says the workbook is incomplete or
// could not be written, 1 a save that reported success, 2 another exception.
int failedSave(const std::string &path, const std::vector<std::vector<SheetCell>> &rows)
{
    try {
        save(path, rows);
        return 1;
    } catch (const FileError &error) {
        const std::string what = error.what();
        return what.find("\"" + path + "\"") != std::string::npos
                && (what.find("incomplete") != std::string::npos
                    || what.find("could not be") != std::string::npos)
            ? 0
            : 3;
    } catch (...) {
        return 2;
    }
}

struct LimitCase
{
    const char *what;
    rlim_t bytes;
    int rows;
    bool varied;
};

void PrintTo(const LimitCase &c, std::ostream *out)
{
    *out << c.what;
}

class WorkbookUnderSizeLimit : public testing::TestWithParam<LimitCase>
{
};

// libxlsxwriter reports success when the writes of its scratch files fail; each case must fail
// the save. "sheet cut, archive whole": the sheet's scratch file is cut at the limit, but the
// archive of its compressed rows is well under it, so only the check of the sheet's content (its
// end, its last row) sees it.
TEST_P(WorkbookUnderSizeLimit, FailsAndKeepsTheOldFile)
{
    const LimitCase &c = GetParam();
    const ScratchFolder folder("xlsx limit");
    const std::string path = folder.file("book.xlsx");
    save(path, rowsOf(1, true));
    const std::string old = bytesOf(path);
    const auto rows = rowsOf(c.rows, c.varied);
    const int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {c.bytes, c.bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 50;
        return failedSave(path, rows);
    });
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_TRUE(bytesOf(path) == old) << c.what << ": the old workbook was changed";
    EXPECT_EQ(folder.names(), std::vector<std::string> {"book.xlsx"}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkbookUnderSizeLimit,
    testing::Values(LimitCase {"the issue's limit, 1 536 000 bytes", 1536000, 50000, true},
                    LimitCase {"sheet cut, archive whole", 1536000, 50000, false},
                    LimitCase {"every member cut", 4096, 10, true}));

// Under a limit the workbook fits within, the same child saves it whole: the limit, not the
// child, is what fails the cases above.
TEST(WorkbookUnderSizeLimitControl, SavesAWorkbookThatFits)
{
    const ScratchFolder folder("xlsx limit");
    const std::string path = folder.file("book.xlsx");
    const auto rows = rowsOf(50000, true);
    const int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {rlim_t(64) << 20, rlim_t(64) << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 50;
        save(path, rows);
        return 0;
    });
    ASSERT_EQ(status, 0);
    const Json book = readDocument("xlsx", path);
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book["Samples"]["cells"]["A50001"],
              Json::array({"s", "S" + std::to_string(49999 * 7919 % 100003)}));
    EXPECT_EQ(book["Samples"]["cells"]["B50001"], Json::array({"n", 49999 % 451}));
}

// In a mount namespace of its own (a user namespace where the test is not root), a small tmpfs
// is mounted at `at`; false where the system does not allow it.
bool mountSmallTmpfs(const std::string &at, const char *size)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount("none", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

constexpr int kCannotMount = 77;

// Fills the file system of `folder` with a file, to within `room` bytes.
bool fill(const std::string &folder, off_t room)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(4096, 'x');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
        size += n;
    const bool filled = ::ftruncate(fd, std::max<off_t>(0, size - room)) == 0;
    ::close(fd);
    return filled;
}

// The target's folder full: the save fails with a message, and the good workbook there was stays,
// with nothing beside it but what filled the disk.
TEST(WorkbookOnAFullFileSystem, FailsAndKeepsTheOldFile)
{
    const ScratchFolder folder("xlsx full");
    const std::string mount = (folder.path() / "small").string();
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    const auto rows = rowsOf(20000, true);
    const int status = inChild([&]() -> int {
        if (!mountSmallTmpfs(mount, "1m"))
            return kCannotMount;
        const std::string path = mount + "/book.xlsx";
        save(path, rowsOf(1, true));
        const std::string old = bytesOf(path);
        if (!fill(mount, 16384))
            return 51;
        const int saved = failedSave(path, rows);
        if (saved != 0)
            return 10 + saved;
        if (bytesOf(path) != old)
            return 20;
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(mount))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names == std::vector<std::string> {"book.xlsx", "filler"} ? 0 : 21;
    });
    if (status == kCannotMount)
        GTEST_SKIP() << "this system does not let the test mount a tmpfs in a namespace of its own";
    EXPECT_EQ(status, 0);
}

// The system's temporary folder full (a full tmpfs over /tmp), where libxlsxwriter kept its
// scratch files and wrote members of 0 bytes: the scratch files now go beside the target, so the
// save succeeds whole. The target's folder is reached through a descriptor opened before /tmp
// was covered.
TEST(WorkbookOnAFullFileSystem, AFullTemporaryFolderDoesNotMatter)
{
    const ScratchFolder folder("xlsx full");
    const auto rows = rowsOf(20000, true);
    const int status = inChild([&]() -> int {
        const int at = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at < 0)
            return 52;
        if (!mountSmallTmpfs("/tmp", "1m"))
            return kCannotMount;
        if (!fill("/tmp", 0))
            return 51;
        ::setenv("TMPDIR", "/tmp", 1);
        save("/proc/self/fd/" + std::to_string(at) + "/book.xlsx", rows);
        return 0;
    });
    if (status == kCannotMount)
        GTEST_SKIP() << "this system does not let the test mount a tmpfs in a namespace of its own";
    ASSERT_EQ(status, 0);
    const Json book = readDocument("xlsx", folder.file("book.xlsx"));
    ASSERT_TRUE(book.is_object());
    EXPECT_EQ(book["Samples"]["cells"]["A20001"],
              Json::array({"s", "S" + std::to_string(19999 * 7919 % 100003)}));
    EXPECT_EQ(book["Calibration"]["cells"]["A2"], Json::array({"s", "c"}));
}

// The check itself, on an archive changed after it was written: a byte of a member's data, the
// end cut off, and a sheet that lacks the row it should end with.
TEST(XlsxArchiveCheck, FindsADamagedArchive)
{
    const ScratchFolder folder("xlsx check");
    const std::string path = folder.file("book.xlsx");
    save(path, rowsOf(2000, true));
    const std::string good = bytesOf(path);
    const std::map<std::string, std::int64_t> rows {{"xl/worksheets/sheet1.xml", 2001},
                                                    {"xl/worksheets/sheet2.xml", 6}};
    auto problem = [&](const std::string &bytes, const std::map<std::string, std::int64_t> &last) {
        const std::string copy = folder.write("copy.xlsx", bytes);
        const int fd = ::open(copy.c_str(), O_RDONLY);
        const std::string found = xlsxArchiveProblem(fd, last);
        ::close(fd);
        return found;
    };
    EXPECT_EQ(problem(good, rows), "");

    // The largest member is the sheet: a byte in the middle of the file is one of its.
    std::string flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    EXPECT_NE(problem(flipped, rows), "");
    EXPECT_NE(problem(good.substr(0, good.size() - 10), rows), "");
    EXPECT_NE(problem(good.substr(0, good.size() / 2), rows), "");
    EXPECT_NE(problem("", rows), "");
    auto more = rows;
    more["xl/worksheets/sheet1.xml"] = 2002;
    EXPECT_EQ(problem(good, more), "the member xl/worksheets/sheet1.xml lacks its last row");
    more = rows;
    more["xl/worksheets/sheet3.xml"] = 1;
    EXPECT_EQ(problem(good, more), "the archive lacks xl/worksheets/sheet3.xml");
}

} // namespace
} // namespace orbela
