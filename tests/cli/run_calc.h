#pragma once

#include "support/scratch_folder.h"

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
// The same for an orbela-calc at another path (a copy of it).
CalcRun runCalcAt(const std::string &program, const std::vector<std::string> &args);

// For failure messages: the status and both streams.
std::ostream &operator<<(std::ostream &os, const CalcRun &run);

// The lines of a text, without their LF; a last line without one still counts.
std::vector<std::string> linesOf(const std::string &text);

// A fresh private folder whose name holds blanks, removed with all it holds when it goes.
class TempDir : public ScratchFolder
{
public:
    TempDir()
        : ScratchFolder("orbela cli")
    { }
};

} // namespace orbela::test
