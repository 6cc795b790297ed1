#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::test {

// What one run of orbela-calc gave back.
struct CalcRun
{
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs the orbela-calc binary on these arguments, without a shell, so that no argument is split
// or expanded. Standard input is /dev/null; standard output goes to `stdoutPath` when given.
CalcRun runCalcBinary(const std::vector<std::string> &args,
                      const std::optional<std::string> &stdoutPath = std::nullopt);

// For failure messages: the status and both streams.
std::ostream &operator<<(std::ostream &os, const CalcRun &run);

// The lines of a text, without their LF; a last line without one still counts.
std::vector<std::string> linesOf(const std::string &text);

// A fresh private directory whose name holds blanks, removed with all it holds when it goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // Writes these bytes into a file of the directory and returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;
    // Copies a file into the directory under a new name and returns its path.
    std::string copy(const std::filesystem::path &from, const std::string &name) const;

private:
    std::filesystem::path m_path;
};

} // namespace orbela::test
