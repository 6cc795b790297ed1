#pragma once

// The properties the readers must keep on any input, shared by the libFuzzer targets and by the
// test that replays their corpora in the normal build.

#include <stdexcept>
#include <string_view>

namespace orbela::fuzz {

// An input on which a reader breaks a property; the message says which one, and how.
class PropertyViolation : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Reads one input the way the program does and throws PropertyViolation when a property fails.
// Any other exception that escapes is a fault of the reader as well.
using Check = void (*)(std::string_view input);

// The calibration data file: the reader against the rules it documents, load -> save -> load,
// and a table of numeric cells written and read back.
void checkDataFile(std::string_view input);
// RTF: what is read writes and reads back to the same lines, and any lines written read back.
void checkRtf(std::string_view input);
// The report file (RTF or plain text) as the report window opens and saves it.
void checkReportFile(std::string_view input);
// The samples CSV of orbela-calc: its records write and read back, and the batch over it gives
// one row per sample with no number that is not one.
void checkSamplesCsv(std::string_view input);
// Text to number and number to text, with several decimal and thousands separators.
void checkNumbers(std::string_view input);
// The atomic save over whatever stands at the target: the content, the mode, the link, nothing
// left behind, and refusals that name the file.
void checkSave(std::string_view input);

// orbela-calc heterogeneous and uncertainty on a curve, a covariance and a distribution taken
// from the input's lines: whatever they hold, the run ends with status 0, 1 or 2, its JSON reads,
// every value is a number or null, and no library exception or its text reaches the user.
void checkHeterogeneous(std::string_view input);
void checkUncertainty(std::string_view input);

struct Target
{
    const char *name; // also the folder of its corpus
    Check check;
};

inline constexpr Target kTargets[] = {
    {"data_file", checkDataFile},
    {"rtf", checkRtf},
    {"report_file", checkReportFile},
    {"samples_csv", checkSamplesCsv},
    {"numbers", checkNumbers},
    {"save", checkSave},
    {"heterogeneous", checkHeterogeneous},
    {"uncertainty", checkUncertainty},
};

} // namespace orbela::fuzz
