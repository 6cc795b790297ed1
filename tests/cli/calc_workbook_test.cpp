// orbela-calc --xlsx on hostile input and under a file-size limit: the workbook read back as a
// spreadsheet program reads it holds what the rows show, or the save fails and the old file stays.
#include "cli/run_calc.h"
#include "support/read_document.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orbela::test {
namespace {

using Json = nlohmann::json;
constexpr const char *kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sample names as a Windows export or a hostile file writes them: each reads back as the batch
// window's table shows it, and the rest of the workbook (the Calibration sheet's labels) reads
// too.
TEST(CalcWorkbook, NamesThatAreNotUtf8ReadBackAsTheTableShowsThem)
{
    const std::pair<std::string, std::string> names[] = {
        {"M\xFC"
         "ller",
         "M" + R + "ller"}, // Latin-1
        {"\xC3(", R + "("}, // a lead byte cut short
        {"\xED\xA0\x80", R + R + R}, // an encoded surrogate
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\xC0\xAF", R + R}, // an overlong slash
        {"x\xEF\xBF\xBE", "x" + R}, // U+FFFE
        {std::string("A\0x", 3), "A" + R + "x"}, // a NUL does not cut the cell
        {"B\x01", "B" + R}, // a control
        {"M\xC3\xBCller", "M\xC3\xBCller"}, // valid UTF-8 as it is
    };
    TempDir dir;
    const std::string samples = (dir.path() / "samples.csv").string();
    {
        std::ofstream out(samples, std::ios::binary);
        out << "sample,aberrations,cells\n";
        for (const auto &[name, shown] : names)
            out << name << ",5,100\n";
    }
    for (const char *subcommand : {"dose", "uncertainty"}) {
        SCOPED_TRACE(subcommand);
        const std::string xlsx = (dir.path() / (std::string(subcommand) + ".xlsx")).string();
        const CalcRun run = runCalcBinary(
            {subcommand, "--calibration", kExample, "--samples", samples, "--xlsx", xlsx});
        ASSERT_EQ(run.status, 0) << run;
        const Json book = readDocument("xlsx", xlsx);
        ASSERT_TRUE(book.is_object());
        for (std::size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(book["Samples"]["cells"]["A" + std::to_string(i + 2)],
                      Json::array({"s", names[i].second}))
                << i;
        EXPECT_EQ(book["Samples"]["cells"]["B2"], Json::array({"n", 5}));
        EXPECT_EQ(book["Calibration"]["cells"]["A2"], Json::array({"s", "c"}));
        EXPECT_EQ(book["Calibration"]["cells"]["A5"], Json::array({"s", "Var(c)"}));
    }
}

// Runs orbela-calc with a limit on the size of the files it writes, as
// `(trap '' XFSZ; ulimit -f KB; orbela-calc ...)` does: standard output to /dev/null (a device
// has no size limit), standard error into `errPath`. Gives the exit status.
int runLimited(const std::vector<std::string> &args, rlim_t bytes, const std::string &errPath)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const int null = ::open("/dev/null", O_RDWR);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || err < 0)
            ::_exit(120);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        const rlimit limit {bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(121);
        std::vector<char *> argv {const_cast<char *>(ORBELA_CALC)};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(ORBELA_CALC, argv.data());
        ::_exit(122);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The case: 50 000 rows under `ulimit -f 1500` (1 536 000 bytes). libxlsxwriter reports
// success though its scratch file of the sheet was cut; the save must fail, say so, and leave
// the good workbook there was, with nothing beside it.
TEST(CalcWorkbook, AFileSizeLimitFailsTheSaveAndKeepsTheOldWorkbook)
{
    TempDir dir;
    const std::string samples = (dir.path() / "samples.csv").string();
    {
        std::ofstream out(samples);
        out << "sample,aberrations,cells\n";
        for (int i = 0; i < 50000; ++i)
            out << "S" << i << ',' << (i * 37) % 451 << ',' << 100 + (i * 53) % 1900 << '\n';
    }
    const std::string xlsx = (dir.path() / "out.xlsx").string();
    const std::string small = (dir.path() / "small.csv").string();
    std::ofstream(small) << "sample,aberrations,cells\nold,5,100\n";
    ASSERT_EQ(runCalcBinary({"dose", "--calibration", kExample, "--samples", small, "--xlsx", xlsx})
                  .status,
              0);
    const std::string old = bytesOf(xlsx);
    ASSERT_FALSE(old.empty());

    const std::string errPath = (dir.path() / "err.txt").string();
    for (const char *subcommand : {"dose", "uncertainty"}) {
        SCOPED_TRACE(subcommand);
        const int status = runLimited(
            {subcommand, "--calibration", kExample, "--samples", samples, "--xlsx", xlsx}, 1536000,
            errPath);
        const std::string err = bytesOf(errPath);
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find("\"" + xlsx + "\""), std::string::npos) << err;
        EXPECT_NE(err.find("incomplete"), std::string::npos) << err;
        EXPECT_TRUE(bytesOf(xlsx) == old) << "the old workbook was changed";
        EXPECT_EQ(dir.names(),
                  (std::vector<std::string> {"err.txt", "out.xlsx", "samples.csv", "small.csv"}));
    }
    const Json book = readDocument("xlsx", xlsx);
    EXPECT_EQ(book["Samples"]["cells"]["A2"], Json::array({"s", "old"}));
}

} // namespace
} // namespace orbela::test
