#pragma once

// What orbela-calc's subcommands share: running a command as a window would, the calibration
// they start from, and printing what a window shows.

#include "assessment/batch_spreadsheet.h"
#include "assessment/batch_triage.h"
#include "calibration/curve_file.h"
#include "calibration/main_fields.h"
#include "common/plain_fields.h"
#include "dose/count_command.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace orbela::cli {

// The rows of a batch's CSV, written a chunk at a time (one write(2) for thousands of rows, not one
// a row), so that a failed write still knows how many rows the output holds: on the standard
// output the rows go straight to its file descriptor, whose write says how many bytes reached the
// file, and so how many whole rows; on another stream a chunk that did not go whole counts as
// none of its rows. A failed write (a full disk) throws, naming that count: the rest would be
// computed for nothing.
class RowWriter
{
public:
    // The header goes at once, so that an output that cannot be written stops the batch before
    // its first row.
    RowWriter(std::ostream &out, const std::string &header);
    // A sample's row, its line end included, held until flush().
    void write(std::string_view row);
    // The rows held, written.
    void flush();

private:
    // Writes `bytes`; returns how many reached the output.
    std::size_t put(std::string_view bytes);

    std::ostream &m_out;
    int m_fd = -1; // the standard output's, where m_out is std::cout
    std::string m_pending;
    std::vector<std::size_t> m_rowEnds; // in m_pending
    long m_written = 0;
};

// One row of a batch as its worker made it: the CSV line, and what the run counts of it.
struct BatchLine
{
    std::string line;
    unsigned flags = 0; // the subcommand's own
    std::vector<SheetCell> cells; // the row of the spreadsheet, where one is written
    std::optional<UncertaintyInput> curve; // the curve the row was counted on, where it tells
};

// How a batch's rows go to the workers: read, computed and written `chunk` rows at a time, and
// `grain` consecutive rows to a worker at once. Rows of a microsecond want both large, or the
// workers wait on each other and on the reader more than they compute; rows of milliseconds want
// a grain of one, so that the workers end a chunk together.
struct BatchPace
{
    std::size_t chunk = 4096;
    std::size_t grain = 1;
};

// The samples of a batch file, computed on every core and written in the file's order:
// `compute(sample, readError)` makes a row (in any thread: it may read only what no one writes),
// `tally` sees each row as it is written, in order, and may take its cells. The file is read a
// chunk at a time while the chunk before it is computed, and written while the next one is, so
// memory stays bounded however long the file. A failed write stops the batch as RowWriter says.
void writeBatchRows(
    SampleReader &reader, RowWriter &rows,
    const std::function<BatchLine(const SampleInput &, const std::string &)> &compute,
    const std::function<void(BatchLine &)> &tally, const BatchPace &pace = {});

// What a run showed the user: the messages and the error boxes, in order, and the notes.
struct Shown
{
    std::vector<std::string> texts;
    // What the window says beside its results that is no reason for a missing one: printed, but
    // a run with notes alone still exits 0.
    std::vector<std::string> notes;
    bool ok() const { return texts.empty(); }
};

// Runs a command as a window would: its messages and an error that ends it are what it showed.
void runShowing(Shown &shown, RecordingUi &ui, const std::function<void()> &command);

// The main window's fields as the window starts them.
PlainMainFields startedMainFields();

struct Calibration
{
    std::optional<std::string> dataFile;
    std::string c, b, a;
    // --curve FILE: the curve file's path, the curve read from it (none where it could not be
    // read: `curveError` says why), and the assay the subcommand counts.
    std::optional<std::string> curveFile;
    std::optional<CurveFile> curve;
    std::string curveError;
    CurveAssay assay = CurveAssay::Dicentrics;
};

// The text a coefficient of a curve file is typed as: the shortest that reads back to the same
// double, so the curve is used as stored.
std::string typedNumber(double value);

// Loads and fits a data file ("Select file", then "Fit coefficients / Plot graph"), or types the
// coefficients (as given, or from the curve file; a curve file that could not be read is what
// the run shows, and a curve of another assay a note). Returns the number of estimates of the
// fit, 0 when none was made.
int calibrate(PlainMainFields &plain, const Calibration &calibration, Shown &shown);

// The observation typed into the main window, then "Count".
CountOutcome count(PlainMainFields &plain, const std::string &aberrations, const std::string &cells,
                   Shown &shown);

struct Value
{
    const char *label; // as the window or the report labels it
    const char *key;
    std::string text;
    bool leftOutWhenEmpty = false; // a value the window would not show: no line in the text
};

// The values as "label text" lines, or one JSON object with the messages. `joinedMessage` adds
// "message": the messages in one text, as a spreadsheet cell takes them.
void print(std::ostream &out, const std::vector<Value> &values, const Shown &shown, bool json,
           bool joinedMessage = false);

// The notes, a line each, after the values of the plain text; with --json they are the array
// "notes" beside "messages".
void printNotes(std::ostream &out, const Shown &shown);

// Writes what was shown to `err` and returns the exit status: 1 when anything was shown.
int finish(std::ostream &err, const Shown &shown);

// The whole run of a subcommand that shows one tool window's values: the calibration, then
// `window` on the calibrated main window, its values printed with the messages joined, and the
// exit status of `finish`.
int printWindowValues(std::ostream &out, std::ostream &err, const Calibration &calibration,
                      bool json,
                      const std::function<std::vector<Value>(PlainMainFields &, Shown &)> &window);

// The calibration options of every subcommand but fit: a data file to fit, the three
// coefficients as typed, or a curve file (--curve, which excludes the other two).
class CalibrationOptions
{
public:
    CalibrationOptions() = default;
    CalibrationOptions(const CalibrationOptions &) = delete; // the options point into it
    CalibrationOptions &operator=(const CalibrationOptions &) = delete;

    void add(CLI::App &command);

    // An option that --curve excludes besides --calibration, --c, --b and --a: the covariance
    // and the overdispersion, which the curve file gives.
    void excludedByCurve(CLI::Option *option);

    // The assay of the subcommand's window, for the note on a curve of another.
    void setAssay(CurveAssay assay) { m_typed.assay = assay; }

    // A usage mistake when none was given. Reads the curve file where one was named.
    void check(const std::string &command);

    // Whether the curve comes from a curve file (known after check).
    bool fromCurveFile() const { return m_typed.curveFile.has_value(); }

    // The calibration as given: the data file when one was named, the curve file's, else the
    // typed coefficients.
    Calibration given() const;

private:
    Calibration m_typed;
    std::string m_file, m_curveFile;
    CLI::Option *m_fileOption = nullptr;
    CLI::Option *m_cOption = nullptr;
    CLI::Option *m_curveOption = nullptr;
};

// For an option that names a file: an empty name ("--xlsx \"\"") is a usage mistake, not the
// option's absence.
const CLI::Validator &nonEmptyName();

// Refuses, as a usage mistake, an output that names the same file as an input or as another
// output (a file that exists compared as a file, through links; one that does not by its path
// made absolute). Each entry is an option's name and the path given, empty where none was.
void checkDistinctFiles(const std::vector<std::pair<std::string, std::string>> &outputs,
                        const std::vector<std::pair<std::string, std::string>> &inputs);

} // namespace orbela::cli
