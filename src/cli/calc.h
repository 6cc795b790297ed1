#pragma once

#include <iosfwd>

namespace orbela::cli {

// orbela-calc: the program's calculations from the command line, through the very commands the
// windows run, on plain fields. Returns the exit status: 0 success, 1 when the window would have
// shown a message or an error, 2 for a usage mistake.
int runCalc(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

} // namespace orbela::cli
