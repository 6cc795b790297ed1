/*
 * Carries a calculation from command-line texts to printed results by filling a set of plain
 * main-window fields and running the window's commands on them. calibrate puts a curve into the
 * fields, count adds an observation, and print and finish turn the values and messages into output
 * and an exit status. One Shown passes through the whole run, so a message from an early step
 * still decides the status at the end. Batches take another path: writeBatchRows overlaps reading,
 * computing and writing, and hands finished rows to a RowWriter.
 */
#include "cli/calc_common.h"

#include "assessment/curve_unit.h"

#include "common/parallel_for.h"

#include "calibration/data_file_commands.h"
#include "calibration/fit_command.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <charconv>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iostream>
#include <ostream>
#include <stdexcept>

#include <unistd.h>

namespace orbela::cli {

RowWriter::RowWriter(std::ostream &out, const std::string &header)
    : m_out(out)
{
    // Sharing std::cout's buffer is what makes a stream the standard output here, whichever stream
    // object it is. From now on the rows bypass that buffer, so text left in it would come out
    // after them.
    if (out.rdbuf() == std::cout.rdbuf()) {
        m_fd = STDOUT_FILENO;
        std::cout.flush(); // what was printed before goes first
    }
    if (put(header) != header.size())
        throw std::runtime_error(
            "the output could not be written after 0 samples; the batch stopped there");
}

// Row ends are offsets into m_pending and so ascend, as the binary search in flush() needs.
// Nothing writes the held rows when the object goes: the last flush() is the caller's to make.
void RowWriter::write(std::string_view row)
{
    m_pending.append(row);
    m_rowEnds.push_back(m_pending.size());
}

void RowWriter::flush()
{
    if (m_pending.empty())
        return;
    // Rows of 10, 12 and 9 bytes end at 10, 22 and 31. If put gets 25 bytes out, upper_bound stops
    // at 31 and two rows count; the piece of the third does not. A row ending exactly at `done`
    // counts too.
    const std::size_t done = put(m_pending);
    // The rows whose every byte reached the output.
    m_written += static_cast<long>(std::upper_bound(m_rowEnds.begin(), m_rowEnds.end(), done)
                                   - m_rowEnds.begin());
    const bool whole = done == m_pending.size();
    // Cleared before the throw, so that a later flush() cannot write the same bytes again.
    m_pending.clear();
    m_rowEnds.clear();
    if (!whole)
        throw std::runtime_error("the output could not be written after "
                                 + std::to_string(m_written) + " samples; the batch stopped there");
}

std::size_t RowWriter::put(std::string_view bytes)
{
    // write(2) may take fewer bytes than asked, so the loop goes on from where it stopped: if 60
    // of 100 are taken, the next call offers 40. A call interrupted by a signal is repeated;
    // another error, or no progress, ends the loop with the count so far.
    if (m_fd >= 0) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }
    // A stream does not tell how many bytes got through, so the answer is all or nothing. The
    // flush brings a failure out now, not in a later chunk.
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_out.flush();
    return m_out ? bytes.size() : 0;
}

void writeBatchRows(
    SampleReader &reader, RowWriter &rows,
    const std::function<BatchLine(const SampleInput &, const std::string &)> &compute,
    const std::function<void(BatchLine &)> &tally, const BatchPace &pace)
{
    // A chunk of 0 rows would read nothing and end the batch at once.
    const std::size_t chunkRows = std::max<std::size_t>(pace.chunk, 1);
    struct Chunk
    {
        // Read into in place, so that a chunk reuses the texts of the one before.
        std::vector<SampleInput> samples;
        std::vector<std::string> errors;
        std::vector<BatchLine> lines;
    };
    auto read = [&](Chunk &chunk) {
        // Full size first, so that next() has texts to read into. With chunks of 4096, a file of
        // 10000 samples gives 4096, 4096 and 1808 rows, and the fourth read returns false.
        chunk.samples.resize(chunkRows);
        chunk.errors.resize(chunkRows);
        std::size_t n = 0;
        while (n < chunkRows && reader.next(chunk.samples[n], chunk.errors[n]))
            ++n;
        chunk.samples.resize(n);
        chunk.errors.resize(n);
        // The lines of an earlier chunk stay until a worker puts a new one in their place, so
        // that each worker frees what it replaces, not this thread all of them.
        chunk.lines.resize(n);
        return n > 0;
    };
    ParallelFor pool;
    auto start = [&](Chunk &chunk) {
        pool.start(
            chunk.samples.size(),
            [&chunk, &compute](std::size_t i) {
                // Each index writes its own element, so the workers need no lock, but `lines` must
                // not be resized or swapped until wait() returns.
                chunk.lines[i] = compute(chunk.samples[i], chunk.errors[i]);
            },
            pace.grain);
    };
    Chunk computing, next;
    if (!read(computing))
        return;
    start(computing);
    std::vector<BatchLine> done;
    for (;;) {
        // The next chunk is read while this one is computed, and this one written while the
        // next is computed.
        const bool more = read(next);
        // The swaps touch what the workers write, so the wait comes first. After them `done` has
        // the finished rows, `computing` the chunk just read, and `next` the old buffers to read
        // into again.
        pool.wait();
        std::swap(done, computing.lines);
        std::swap(computing, next);
        if (more)
            start(computing);
        try {
            // The tally starts only after the flush succeeded, so no row of a chunk that failed to
            // go out whole is tallied, even one that reached the output.
            for (const BatchLine &line : done)
                rows.write(line.line);
            rows.flush();
            for (BatchLine &line : done)
                tally(line);
        } catch (...) {
            if (more)
                pool.wait(); // the chunk in hand ends before its rows go
            throw;
        }
        if (!more)
            return;
    }
}

namespace {

using Json = nlohmann::ordered_json;

std::string joinedTexts(const Shown &shown)
{
    std::string joined;
    for (const auto &text : shown.texts)
        joined += (joined.empty() ? "" : " | ") + text;
    return joined;
}

} // namespace

void runShowing(Shown &shown, RecordingUi &ui, const std::function<void()> &command)
{
    // calibrate runs two commands on one RecordingUi; without this mark the second would show the
    // first one's messages again.
    const std::size_t before = ui.messages.size();
    try {
        command();
    } catch (const std::exception &error) {
        for (std::size_t i = before; i < ui.messages.size(); ++i)
            shown.texts.push_back(ui.messages[i]);
        shown.texts.push_back(error.what());
        return;
    }
    for (std::size_t i = before; i < ui.messages.size(); ++i)
        shown.texts.push_back(ui.messages[i]);
}

PlainMainFields startedMainFields()
{
    PlainMainFields plain;
    // `main` refers into `plain`, so it serves only inside this function; a caller makes its own
    // with fields() on the object it receives.
    MainFields main = plain.fields();
    setUpMainFields(main);
    return plain;
}

std::string typedNumber(double value)
{
    // The shortest form of a double has at most 24 characters, as in -2.2250738585072014e-308, so
    // the buffer cannot run out. to_chars writes no terminating zero, hence the end pointer, and
    // it uses the full stop in any locale.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

int calibrate(PlainMainFields &plain, const Calibration &calibration, Shown &shown)
{
    MainFields main = plain.fields();
    RecordingUi ui;
    if (calibration.curveFile) {
        if (!calibration.curve) {
            shown.texts.push_back(calibration.curveError);
            return 0;
        }
        const CurveFile &curve = *calibration.curve;
        showMainCurve(main, {typedNumber(curve.c), typedNumber(curve.b), typedNumber(curve.a)});
        shown.notes.push_back("The curve is the curve file's, its covariance as the file gives it"
                              + std::string(curve.fit.empty() ? "" : " (fit: " + curve.fit + ")")
                              + ".");
        if (curve.assay != calibration.assay)
            shown.notes.push_back("The curve file's curve is of " + curveAssayName(curve.assay)
                                  + ", not of " + curveAssayName(calibration.assay) + ".");
        return 0;
    }
    if (!calibration.dataFile) {
        showMainCurve(main, {calibration.c, calibration.b, calibration.a});
        return 0;
    }
    ui.fileAnswers.push_back(*calibration.dataFile);
    runShowing(shown, ui, [&] { loadDataFileCommand(main, ui); });
    // A load that showed anything is not followed by a fit. `shown` is the caller's, so messages
    // already in it stop the fit as well.
    if (!shown.ok())
        return 0;
    int estimates = 0;
    runShowing(shown, ui, [&] {
        if (const auto fit = fitCommand(main, ui))
            estimates = fit->K;
    });
    return estimates;
}

CountOutcome count(PlainMainFields &plain, const std::string &aberrations, const std::string &cells,
                   Shown &shown)
{
    MainFields main = plain.fields();
    RecordingUi ui;
    showMainObservation(main, {aberrations, cells});
    // This value stays when countCommand throws, so the caller sees an error as a refusal, with
    // its reason in `shown`.
    CountOutcome outcome = CountOutcome::Refused;
    runShowing(shown, ui, [&] { outcome = countCommand(main, ui); });
    return outcome;
}

void print(std::ostream &out, const std::vector<Value> &values, const Shown &shown, bool json,
           bool joinedMessage)
{
    // Only the JSON holds the messages; in plain text they are left to finish. leftOutWhenEmpty is
    // ignored here, so the keys do not depend on which values are empty.
    if (json) {
        Json object = Json::object();
        for (const auto &v : values)
            object[v.key] = v.text;
        object["messages"] = shown.texts;
        if (joinedMessage)
            object["message"] = joinedTexts(shown);
        // A message may quote a file name that is not UTF-8: its bad bytes become U+FFFD
        // instead of ending the program.
        out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    for (const auto &v : values)
        if (!(v.leftOutWhenEmpty && v.text.empty()))
            out << v.label << ' ' << v.text << '\n';
}

void printNotes(std::ostream &out, const Shown &shown)
{
    for (const auto &note : shown.notes)
        out << note << '\n';
}

int finish(std::ostream &err, const Shown &shown)
{
    for (const auto &text : shown.texts)
        err << text << '\n';
    return shown.ok() ? 0 : 1;
}

int printWindowValues(std::ostream &out, std::ostream &err, const Calibration &calibration,
                      bool json,
                      const std::function<std::vector<Value>(PlainMainFields &, Shown &)> &window)
{
    PlainMainFields plain = startedMainFields();
    Shown shown;
    // A calibration that failed does not end the run: `window` still works on the fields as they
    // stand. Messages it adds are printed too, since print takes `shown` by reference.
    calibrate(plain, calibration, shown);
    print(out, window(plain, shown), shown, json, true);
    return finish(err, shown);
}

void CalibrationOptions::add(CLI::App &command)
{
    // The option pointers are null until here, so add comes before excludedByCurve, check and
    // given.
    m_fileOption = command.add_option("--calibration", m_file, "Fit this data file first");
    m_cOption = command.add_option("--c", m_typed.c, "Coefficient c, as typed");
    CLI::Option *b = command.add_option("--b", m_typed.b, "Coefficient b, as typed");
    CLI::Option *a = command.add_option("--a", m_typed.a, "Coefficient a, as typed");
    m_curveOption = command.add_option(
        "--curve", m_curveFile,
        "A curve file: its coefficients, and its covariance as the file gives it");
    m_fileOption->excludes(m_cOption)->excludes(b)->excludes(a);
    m_curveOption->excludes(m_fileOption)->excludes(m_cOption)->excludes(b)->excludes(a);
    // `needs` works one way, so each coefficient names the other two. That lets check and the
    // exclusions of a typed curve look at --c alone.
    m_cOption->needs(b)->needs(a);
    b->needs(m_cOption)->needs(a);
    a->needs(m_cOption)->needs(b);
}

void CalibrationOptions::excludedByCurve(CLI::Option *option)
{
    m_curveOption->excludes(option);
}

void CalibrationOptions::check(const std::string &command)
{
    if (!m_fileOption->count() && !m_cOption->count() && !m_curveOption->count())
        throw CLI::ValidationError(
            command, "give --calibration DATAFILE, --c, --b and --a, or --curve FILE");
    // An unreadable curve file is not a usage mistake: its error is kept for calibrate to show.
    // The path is set before the read, so that calibrate still takes the curve file's branch.
    if (m_curveOption->count()) {
        m_typed.curveFile = m_curveFile;
        try {
            m_typed.curve = readCurveFile(m_curveFile);
        } catch (const std::exception &error) {
            m_typed.curveError = error.what();
        }
    }
}

Calibration CalibrationOptions::given() const
{
    Calibration calibration = m_typed;
    if (m_fileOption->count())
        calibration.dataFile = m_file;
    return calibration;
}

const CLI::Validator &nonEmptyName()
{
    static const CLI::Validator validator(
        [](const std::string &value) {
            // To CLI11 an empty text from a validator means the value is accepted; any other text
            // is the error.
            return value.empty() ? std::string("the value must not be empty") : std::string();
        },
        "", "NOT EMPTY");
    return validator;
}

namespace {

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat first
    {
    }, second {};
    // Device and inode together identify a file, and stat follows links. Where either name cannot
    // be looked up, as for an output not made yet, the paths decide: out.csv and ./out.csv come to
    // the same absolute path.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code error;
    const auto left = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    const auto right
        = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    return !error && left == right;
}

} // namespace

void checkDistinctFiles(const std::vector<std::pair<std::string, std::string>> &outputs,
                        const std::vector<std::pair<std::string, std::string>> &inputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto &[option, path] = outputs[i];
        if (path.empty())
            continue;
        for (const auto &[input, inputPath] : inputs)
            if (!inputPath.empty() && sameFile(path, inputPath))
                throw CLI::ValidationError(
                    option, "names the file " + input + " reads; write the output to another");
        // Looking back only at earlier outputs tests each pair once, and the error falls on the
        // later option.
        for (std::size_t j = 0; j < i; ++j)
            if (!outputs[j].second.empty() && sameFile(path, outputs[j].second))
                throw CLI::ValidationError(option,
                                           "names the same file as " + outputs[j].first
                                               + "; give each output a file of its own");
    }
}

} // namespace orbela::cli
