// orbela-calc uncertainty: the dose with the calibration curve's own uncertainty, as the window
// "Dose with curve uncertainty..." gives it.
#include "assessment/batch_spreadsheet.h"
#include "assessment/batch_triage.h"
#include "assessment/curve_uncertainty_command.h"
#include "assessment/posterior_command.h"
#include "cli/calc_common.h"
#include "cli/curve_uncertainty_run.h"
#include "cli/subcommand.h"
#include "common/csv_writer.h"
#include "common/errors.h"
#include "common/file_input.h"
#include "common/number_format.h"
#include "common/samples_csv.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// Takes one observation, or a CSV batch of them, through a calibration curve and writes doses with
// their limits and posterior figures as text, JSON, CSV or a workbook. The command line is
// declared first, then checked, then run: the checks read option pointers that the declaration
// fills, and the run reads the method flags that the checks set. Both ways of running calibrate
// once and then use the same evaluation, which fills plain copies of the window's fields. The
// output texts are read back from those fields, while the JSON values come from the result
// structures.
class UncertaintySubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "uncertainty",
            "The dose with the calibration curve's own uncertainty: Merkle's limits and the "
            "delta method, as the window \"Dose with curve uncertainty...\" gives them");
        m_options.addCurve(*m_command);
        m_aberrationsOption
            = m_command->add_option("--aberrations", m_aberrations, "Aberrations observed");
        m_cellsOption = m_command->add_option("--cells", m_cells, "Cells scored");
        m_countsOption = m_command->add_option("--counts", m_counts,
                                               "Cells with 0, 1, 2, ... aberrations: C0,C1,...");
        // CLI11 records an exclusion on both options but a need only on the option that states it.
        // One excludes per pair is therefore enough, while --aberrations and --cells must each
        // name the other to be refused when given alone.
        m_countsOption->excludes(m_aberrationsOption)->excludes(m_cellsOption);
        m_aberrationsOption->needs(m_cellsOption);
        m_cellsOption->needs(m_aberrationsOption);
        m_options.addExposure(*m_command);
        // The prior's bound, the thresholds and the level stay text here. They are typed into the
        // posterior's fields later, and an empty string means that the option was not given.
        m_command->add_option("--prior-max", m_priorMax,
                              "The posterior's prior: uniform on [0, D_max] Gy (default 10)");
        m_command
            ->add_option("--thresholds", m_thresholds,
                         "Doses t for P(D > t), separated by ';' (default \"1;2\")")
            ->check(nonEmptyName());
        m_command->add_option("--posterior-level", m_posteriorLevel,
                              "Level of the posterior's intervals in % (default 95)");
        m_jsonOption = m_command->add_flag("--json", m_json, "Write one JSON object");
        m_samplesOption = m_command->add_option(
            "--samples", m_samplesFile, "CSV file of samples: columns sample,aberrations,cells");
        m_command
            ->add_option("--xlsx", m_xlsx,
                         "With --samples: also write the rows into this spreadsheet (xlsx)")
            ->needs(m_samplesOption)
            ->check(nonEmptyName());
        // Tied to --samples because only a batch can drop columns. A single observation runs with
        // all three methods, and its output has the same keys each time for the same thresholds.
        m_methodsOption = m_command->add_option(
            "--methods", m_methods,
            "With --samples: the methods to compute, of merkle,delta,posterior "
            "(default all three); the columns of those left out are absent");
        m_methodsOption->needs(m_samplesOption);
        // A batch takes its observations from the file and writes CSV, so the options for a single
        // observation and the JSON flag are refused beside it.
        m_samplesOption->excludes(m_aberrationsOption)
            ->excludes(m_cellsOption)
            ->excludes(m_countsOption)
            ->excludes(m_jsonOption);
        return m_command;
    }

    // Runs after parsing and before run(): besides refusing bad combinations it settles m_merkle,
    // m_delta and m_posterior, which the evaluation and the batch's columns depend on.
    void check() override
    {
        m_options.check(m_command->get_name());
        // --cells needs no test of its own, since the parser has already refused it without
        // --aberrations.
        if (m_aberrationsOption->count() == 0 && m_countsOption->count() == 0
            && m_samplesOption->count() == 0)
            throw CLI::RequiredError("--aberrations and --cells, --counts, or --samples");
        // The workbook is the output named on the command line, and it is compared with the two
        // files that are read. An option not given goes in as an empty name.
        checkDistinctFiles({{"--xlsx", m_xlsx}},
                           {{"--samples", m_samplesFile},
                            {"--calibration", m_options.calibration().dataFile.value_or("")}});
        const bool chosen = m_methodsOption->count() > 0;
        // Without --methods all three are on and the loop below does not run. With it all three
        // start off, and each name found turns its own on.
        m_merkle = m_delta = m_posterior = !chosen;
        // Each name between commas, an empty one (",," or at an end) no method.
        for (std::size_t from = 0; chosen;) {
            // find gives npos after the last comma, and the minimum turns that into the end of the
            // text. For "merkle,delta" the first pass has comma 6 and takes "merkle"; the second
            // starts at 7, has comma 12, the text's length, and takes "delta".
            const std::size_t comma = std::min(m_methods.find(',', from), m_methods.size());
            const std::string method = m_methods.substr(from, comma - from);
            // The name picks the flag to set, so the order of the names does not matter and a name
            // given twice merely sets its flag again.
            bool *const flag = method == "merkle" ? &m_merkle
                : method == "delta"               ? &m_delta
                : method == "posterior"           ? &m_posterior
                                                  : nullptr;
            if (!flag)
                throw CLI::ValidationError("--methods",
                                           "\"" + method
                                               + "\" is no method; give some of "
                                                 "merkle,delta,posterior, separated "
                                                 "by commas");
            *flag = true;
            // Tested before moving on, so a text that ends in a comma gets one more pass.
            // "merkle," goes round again from 7 with an empty name, which is refused above.
            if (comma == m_methods.size())
                break;
            from = comma + 1;
        }
    }

    // The exit code comes from finish() for a single observation and from runSamples() for a
    // batch, where an exception becomes one line on err and code 1.
    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        calibrate(plain, m_options.calibration(), shown);
        if (m_samplesOption->count() > 0) {
            // A batch ends here when the calibration reported something. A single observation goes
            // on instead, so that its fields and messages are still written before finish() is
            // called.
            if (!shown.ok())
                return finish(err, shown);
            try {
                return runSamples(plain, out, err);
            } catch (const std::exception &error) {
                err << error.what() << '\n';
                return 1;
            }
        }
        PlainCurveUncertaintyFields window;
        PlainPosteriorFields posterior;
        std::optional<DosePosterior> posteriorResult;
        // The window and posterior fields are filled by reference and read afterwards even when no
        // result comes back, so the output then still has its keys.
        const std::optional<UncertaintyResult> result = evaluate(
            plain, m_aberrations, m_cells, m_counts, window, posterior, posteriorResult, shown);
        const std::vector<std::pair<std::string, std::string>> texts
            = windowTexts(window, posterior);
        if (m_json) {
            Json object = Json::object();
            for (const auto &[key, text] : texts)
                object[key] = text;
            object["notes"] = shown.notes;
            object["messages"] = shown.texts;
            // The "values" key is there only when there is a result, so a reader has to test for
            // it. The texts, notes and messages are written either way.
            if (result)
                object["values"] = valuesJson(*result, posteriorResult, thresholdsOf(posterior));
            // With the default handler, dump() throws on text that is not valid UTF-8, and the
            // texts can hold what the user typed. The replace handler puts the replacement
            // character there and the object is still written.
            out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        } else {
            for (const auto &[key, text] : texts)
                out << labelOf(key, posterior) << ' ' << text << '\n';
            printNotes(out, shown);
        }
        return finish(err, shown);
    }

private:
    // One observation through the window's commands, with the reasons of its missing limits.
    std::optional<UncertaintyResult>
    evaluate(const PlainMainFields &calibrated, const std::string &aberrations,
             const std::string &cells, const std::string &counts,
             PlainCurveUncertaintyFields &window, PlainPosteriorFields &posterior,
             std::optional<DosePosterior> &posteriorResult, Shown &shown,
             const CovarianceCheck *checked = nullptr,
             const PlainCurveUncertaintyFields *opened = nullptr,
             MerklePrecision precision = MerklePrecision::Full) const
    {
        // A method switched off is not asked for: no Merkle levels, or false for the delta method.
        // A batch passes the covariance check and the opened window it shares between rows; a
        // single observation leaves both null.
        std::optional<UncertaintyResult> result = m_options.evaluate(
            calibrated, {aberrations, cells, counts, std::nullopt}, window, shown,
            {m_merkle ? MerkleLevels::Both : MerkleLevels::None, m_delta, precision}, checked,
            opened);
        // The posterior after the Count, as the window runs it, with the settings typed over
        // its defaults; a batch without it leaves its fields unread.
        PosteriorFields p = posterior.fields();
        // Done even when there is no result, because windowTexts() and labelOf() read the figures
        // table and the thresholds in any case. It also has to come before the user's settings,
        // which replace the defaults it puts in.
        if (m_posterior)
            setUpPosteriorFields(p);
        if (result && m_posterior) {
            // Only a setting that was given replaces the default. The others keep what
            // setUpPosteriorFields() wrote.
            if (!m_priorMax.empty())
                posterior.priorMax.setText(m_priorMax);
            if (!m_thresholds.empty())
                posterior.thresholds.setText(m_thresholds);
            if (!m_posteriorLevel.empty())
                posterior.level.setText(m_posteriorLevel);
            CurveUncertaintyFields f = window.fields();
            RecordingUi ui;
            // The posterior command may append to the result's notes, so the old length marks
            // where its own begin. With 2 notes before and 3 after, only the third is copied to
            // the shown notes.
            const std::size_t notesBefore = result->notes.size();
            posteriorResult = posteriorCountCommand(p, f, *result, ui, Chart::LeftOut);
            // Copied whether or not a posterior came back, so the reason for a missing one is not
            // lost.
            shown.texts.insert(shown.texts.end(), ui.messages.begin(), ui.messages.end());
            // The posterior's own notes (a region in pieces, the prior cutting it off).
            if (posteriorResult)
                shown.notes.insert(shown.notes.end(),
                                   result->notes.begin() + static_cast<std::ptrdiff_t>(notesBefore),
                                   result->notes.end());
        }
        // A message the command has shown already is said once.
        if (result)
            for (const std::string &message : result->messages)
                if (std::find(shown.texts.begin(), shown.texts.end(), message) == shown.texts.end())
                    shown.texts.push_back(message);
        return result;
    }

    // One row a sample, as `dose --samples` writes them: a row's failure in its error column,
    // the other rows still computed; a failed write stops the batch.
    int runSamples(const PlainMainFields &calibrated, std::ostream &out, std::ostream &err) const
    {
        // The thresholds as the window reads them, for the columns' names.
        PlainPosteriorFields typed;
        PosteriorFields typedFields = typed.fields();
        // The thresholds are set up and parsed even when the posterior is left out of the methods,
        // so a list that does not read ends the batch in that case too.
        setUpPosteriorFields(typedFields);
        if (!m_thresholds.empty())
            typed.thresholds.setText(m_thresholds);
        // Thresholds that do not read (one given twice) are refused before the first row.
        const std::vector<double> thresholds = parseThresholds(typed.thresholds.text());
        // The covariance is checked once for every row: the check depends on the curve alone. One
        // no method can use ends the batch before its first row, said once.
        std::optional<CovarianceCheck> checked;
        // Where the curve gives no input, the check stays empty and each row is evaluated with a
        // null pointer in its place.
        if (const std::optional<UncertaintyInput> curve = m_options.curveInput(calibrated)) {
            checked = checkCovariance(*curve);
            // Returns before the row writer exists, so nothing has gone to the output, not even
            // the heading.
            if (checked->tooLarge) {
                err << kUncCovarianceTooLargeMessage << '\n';
                return 1;
            }
        }
        // The window opened once: a row types its counts into a copy.
        const std::optional<PlainCurveUncertaintyFields> opened
            = m_options.openedWindow(calibrated);
        FileInput file(m_samplesFile, FileInput::Accept::RegularFileOrPipe);
        SampleReader reader(file.stream());
        // The columns, once for the CSV and the workbook: the window's table of methods beside
        // the batch's own columns; the posterior's columns after the others, so a script reading
        // those by position still reads them.
        // A method left out has no columns.
        using ColumnKind = BatchColumn::Kind;
        // The order here must match the order in which compute pushes its cells, since the two are
        // paired by index and the kind decides how a cell is written. All three methods with two
        // thresholds make 5 + 4 + 2 + 2 + 2 = 15 columns; the delta method alone makes 5 + 2 + 2 =
        // 9.
        std::vector<std::pair<std::string, ColumnKind>> columns {{"sample", ColumnKind::Text},
                                                                 {"aberrations", ColumnKind::Count},
                                                                 {"cells", ColumnKind::Count},
                                                                 {"yield", ColumnKind::Number},
                                                                 {"dose", ColumnKind::Number}};
        if (m_merkle)
            for (const char *key : {"merkle83_lcl", "merkle83_ucl", "merkle95_lcl", "merkle95_ucl"})
                columns.push_back({key, ColumnKind::Number});
        if (m_delta)
            for (const char *key : {"delta_lcl", "delta_ucl"})
                columns.push_back({key, ColumnKind::Number});
        columns.push_back({"error", ColumnKind::Text});
        columns.push_back({"notes", ColumnKind::Text});
        if (m_posterior)
            for (double t : thresholds)
                columns.push_back({"p_above_" + thresholdKey(t), ColumnKind::Number});
        std::string heading;
        for (const auto &column : columns)
            heading += (heading.empty() ? "" : ",") + column.first;
        RowWriter rows(out, heading + "\r\n");
        long failed = 0, incomplete = 0, samples = 0;
        // Kept as bits in a row's flags, though a row carries at most one of them, so no sample is
        // counted under both.
        enum : unsigned { kFailed = 1, kIncomplete = 2 };
        // Written row by row as the CSV is, so that memory does not grow with the batch.
        std::optional<BatchWorkbook> sheet;
        if (!m_xlsx.empty()) {
            std::vector<std::string> keys;
            for (const auto &column : columns)
                keys.push_back(column.first);
            sheet.emplace(m_xlsx, keys);
        }
        std::optional<UncertaintyInput> curveUsed; // as the window read it, for the spreadsheet
        // Works out one row from its own fresh fields and only reads what it captures. The
        // tallies, the sheet and the curve for the spreadsheet are changed in the callback further
        // down; keep it so, as a row must not depend on the others.
        auto compute = [&](const SampleInput &sample, const std::string &readError) {
            Shown shown;
            PlainCurveUncertaintyFields window;
            PlainPosteriorFields posterior;
            std::optional<DosePosterior> posteriorResult;
            std::optional<UncertaintyResult> result;
            // A row that could not be read is not evaluated. Its read error becomes its message,
            // and with no result it counts as failed.
            if (readError.empty())
                result = evaluate(calibrated, sample.aberrations, sample.cells, "", window,
                                  posterior, posteriorResult, shown, checked ? &*checked : nullptr,
                                  opened ? &*opened : nullptr, MerklePrecision::ShownDigits);
            else
                shown.texts.push_back(readError);
            // The yield as the main window shows it, the doses as the window's table; a limit
            // that does not exist stays empty and its reason goes into the error column.
            const bool estimated = result && result->dose;
            std::vector<std::string> cells {sample.name, sample.aberrations, sample.cells};
            // "none", the window's word for a limit that does not exist, is an empty field here.
            auto add = [&](const std::string &text) {
                // Something is pushed in every case, because a skipped cell would shift all later
                // ones under the wrong heading. Without a dose the field is empty whatever the
                // window holds.
                cells.push_back(estimated && text != "none" ? text : std::string());
            };
            add(estimated ? formatNumber(result->yield, 4) : std::string());
            add(window.dose.text());
            if (m_merkle)
                for (int row : {2, 3}) {
                    // Columns 1 and 3 of the methods table hold the lower and upper limits, and
                    // rows 2 and 3 are Merkle's 83 % and 95 %. The Poisson limits in row 1 have no
                    // column in a batch.
                    add(window.methods.cell(1, row));
                    add(window.methods.cell(3, row));
                }
            if (m_delta) {
                add(window.methods.cell(1, 4));
                add(window.methods.cell(3, 4));
            }
            cells.push_back(joinedMessages(shown.texts));
            cells.push_back(joinedMessages(shown.notes));
            // These cells go past add(), as they depend on the posterior alone. The threshold rows
            // follow the figure rows in the table, so threshold i stands in row
            // kPosteriorFigureRows + 1 + i.
            if (m_posterior)
                for (std::size_t i = 0; i < thresholds.size(); ++i)
                    cells.push_back(posteriorResult ? posterior.figures.cell(
                                        1, kPosteriorFigureRows + 1 + static_cast<int>(i))
                                                    : std::string());
            std::string row;
            for (std::size_t i = 0; i < cells.size(); ++i)
                row += (i ? "," : "") + csvCell(columns[i].second, cells[i]);
            row += "\r\n";
            BatchLine line;
            line.line = std::move(row);
            // The missing dose is tested first. A row without one is failed even though it has
            // messages too; a row with a dose and a message is incomplete; a row with a dose and
            // nothing reported has no flag.
            line.flags = !estimated ? kFailed : !shown.ok() ? kIncomplete : 0u;
            if (!m_xlsx.empty()) {
                for (std::size_t i = 0; i < cells.size(); ++i)
                    line.cells.push_back(sheetCell(columns[i].second, cells[i]));
                if (result) {
                    RecordingUi ui;
                    // Reads the curve back from this row's window. The messages of this reading go
                    // to a recorder that is dropped, since the error column has been filled
                    // already.
                    line.curve = readUncertaintyInput(window.fields(), ui);
                }
            }
            return line;
        };
        // The tallies count rows as they are delivered: each comparison adds 0 or 1.
        writeBatchRows(reader, rows, compute, [&](BatchLine &row) {
            ++samples;
            failed += (row.flags & kFailed) != 0;
            incomplete += (row.flags & kIncomplete) != 0;
            if (sheet) {
                sheet->add(row.cells);
                // The curve is the same for the whole batch, so the first row that has one
                // supplies it. Rows without a result leave it empty for a later row to fill.
                if (!curveUsed)
                    curveUsed = row.curve;
            }
        });
        // Committed only after the last row, so an exception on the way leaves this step out. If
        // no row gave a result, curveUsed is still empty here and is passed on so.
        if (sheet) {
            const CurveTexts curve = readMainCurve(calibrated);
            sheet->commit({curve.c, curve.b, curve.a, curveUsed}, nullptr, spreadsheetDateNow());
        }
        // The two lines are independent. With 10 samples, 2 without a dose and 1 lacking a limit,
        // err gets "2 of 10" and "1 of 10", and the exit code is 1.
        if (failed > 0)
            err << failed << " of " << samples
                << " samples could not be estimated; see their error column\n";
        if (incomplete > 0)
            err << incomplete << " of " << samples
                << " samples lack a limit of a method; see their error column\n";
        return failed > 0 || incomplete > 0 ? 1 : 0;
    }

    // The thresholds the posterior fields hold; none where they do not read.
    static std::vector<double> thresholdsOf(const PlainPosteriorFields &p)
    {
        // Only the program's own Error is caught; anything else passes through. With an empty list
        // the callers simply write no p_above entries.
        try {
            return parseThresholds(p.thresholds.text());
        } catch (const Error &) {
            return {};
        }
    }

    // The order of the pairs is the order of the output: the methods' texts, the posterior's
    // figures, then one probability per threshold.
    static std::vector<std::pair<std::string, std::string>>
    windowTexts(PlainCurveUncertaintyFields &w, PlainPosteriorFields &p)
    {
        std::vector<std::pair<std::string, std::string>> texts = methodTexts(w);
        // The names stand in the order of the figure rows, row 1 first, and labelOf() has the same
        // list. A figure row added to the table needs a name in both, because the loops run to
        // kPosteriorFigureRows and index these arrays with it.
        const char *keys[]
            = {"posterior_mode",    "posterior_mean",    "posterior_sd",     "posterior_median",
               "posterior_hpd_lcl", "posterior_hpd_ucl", "posterior_eq_lcl", "posterior_eq_ucl"};
        for (int row = 1; row <= kPosteriorFigureRows; ++row)
            texts.push_back({keys[row - 1], p.figures.cell(1, row)});
        const std::vector<double> thresholds = thresholdsOf(p);
        for (std::size_t i = 0; i < thresholds.size() && i < std::size_t(kMaxThresholds); ++i)
            texts.push_back({"p_above_" + thresholdKey(thresholds[i]),
                             p.figures.cell(1, kPosteriorFigureRows + 1 + static_cast<int>(i))});
        return texts;
    }

    static std::vector<std::pair<std::string, std::string>>
    methodTexts(PlainCurveUncertaintyFields &w)
    {
        // In the methods table the first index is the column, 1 for the lower and 3 for the upper
        // limit, and the second is the row: Poisson, Merkle 83 %, Merkle 95 %, delta. The keys
        // here must match those labelOf() looks up.
        return {{"aberrations", w.aberrations.text()},
                {"cells", w.cells.text()},
                {"dose", w.dose.text()},
                {"poisson_lcl", w.methods.cell(1, 1)},
                {"poisson_ucl", w.methods.cell(3, 1)},
                {"merkle83_lcl", w.methods.cell(1, 2)},
                {"merkle83_ucl", w.methods.cell(3, 2)},
                {"merkle95_lcl", w.methods.cell(1, 3)},
                {"merkle95_ucl", w.methods.cell(3, 3)},
                {"delta_lcl", w.methods.cell(1, 4)},
                {"delta_ucl", w.methods.cell(3, 4)},
                {"overdispersion", w.scaleResult.text()},
                {"dispersion_index", w.dispersionIndex.text()},
                {"u", w.uValue.text()}};
    }

    // Tries the posterior's figures, then the thresholds, then the fixed labels. The figures'
    // names come from column 0 of the table, so setUpPosteriorFields() must have filled it.
    static std::string labelOf(const std::string &key, const PlainPosteriorFields &p)
    {
        // The posterior's figures by the names the window gives them.
        const char *keys[]
            = {"posterior_mode",    "posterior_mean",    "posterior_sd",     "posterior_median",
               "posterior_hpd_lcl", "posterior_hpd_ucl", "posterior_eq_lcl", "posterior_eq_ucl"};
        for (int row = 1; row <= kPosteriorFigureRows; ++row)
            if (key == keys[row - 1])
                return "Posterior, " + p.figures.cell(0, row) + ":";
        const std::vector<double> thresholds = thresholdsOf(p);
        // A key holds its threshold only as text, so the key is built again for each threshold
        // until one matches, and the number behind it goes into the label.
        for (std::size_t i = 0; i < thresholds.size(); ++i)
            if (key == "p_above_" + thresholdKey(thresholds[i]))
                return "Posterior, " + probabilityLabel(thresholds[i]) + ":";
        const std::pair<const char *, const char *> labels[]
            = {{"aberrations", "Aberrations observed:"},
               {"cells", "Cells scored:"},
               {"dose", "Estimated dose [Gy]:"},
               {"poisson_lcl", "Poisson only, lower (Gy):"},
               {"poisson_ucl", "Poisson only, upper (Gy):"},
               {"merkle83_lcl", "Merkle 83 %/83 %, lower (Gy):"},
               {"merkle83_ucl", "Merkle 83 %/83 %, upper (Gy):"},
               {"merkle95_lcl", "Merkle 95 %/95 %, lower (Gy):"},
               {"merkle95_ucl", "Merkle 95 %/95 %, upper (Gy):"},
               {"delta_lcl", "Delta method 95 %, lower (Gy):"},
               {"delta_ucl", "Delta method 95 %, upper (Gy):"},
               {"overdispersion", "Overdispersion:"},
               {"dispersion_index", "Dispersion index:"},
               {"u", "u - value:"}};
        for (const auto &[k, label] : labels)
            if (key == k)
                return label;
        // A key with no label is shown as it is, so a text newly added to windowTexts() still
        // appears in the output.
        return key;
    }

    // Gives the numbers of the result structures, where the top level of the JSON object has the
    // texts shown in the fields.
    static Json valuesJson(const UncertaintyResult &r, const std::optional<DosePosterior> &post,
                           const std::vector<double> &thresholds)
    {
        Json v = Json::object();
        v["yield"] = r.yield;
        v["dose"] = jsonNumber(r.dose);
        v["g"] = r.g;
        v["dispersion"] = jsonNumber(r.dispersion);
        v["covariance_scale"] = r.covarianceScale;
        v["merkle83"] = merkleJson(r.merkle83, true);
        v["merkle95"] = merkleJson(r.merkle95, true);
        // The delta object has the same six keys either way, with nulls when the method gave
        // nothing, so a script can read them without testing for the object.
        if (r.delta)
            v["delta"] = {{"sigma_yield", r.delta->sigmaYield}, {"sigma_dose", r.delta->sigmaDose},
                          {"yield_lcl", r.delta->yieldLcl},     {"yield_ucl", r.delta->yieldUcl},
                          {"dose_lcl", r.delta->doseLcl},       {"dose_ucl", r.delta->doseUcl}};
        else
            v["delta"] = {{"sigma_yield", nullptr}, {"sigma_dose", nullptr}, {"yield_lcl", nullptr},
                          {"yield_ucl", nullptr},   {"dose_lcl", nullptr},   {"dose_ucl", nullptr}};
        // Unlike the delta object, this key is absent when the result has no sample.
        if (r.sample)
            v["sample"] = {{"cells", r.sample->cells},
                           {"aberrations", r.sample->aberrations},
                           {"dispersion_index", jsonNumber(r.sample->index)},
                           {"u", jsonNumber(r.sample->u)}};
        if (post) {
            Json above = Json::object();
            // The thresholds come from the field's text and the probabilities from the posterior.
            // They are paired by position, and the loop stops at the shorter list.
            for (std::size_t i = 0; i < thresholds.size() && i < post->pAbove.size(); ++i)
                above[thresholdKey(thresholds[i])] = post->pAbove[i];
            // The HPD region's pieces, [from, to] in Gy; its limits are the lowest and the highest.
            Json pieces = Json::array();
            // A braced pair of numbers becomes a two-element array in the JSON library; only a
            // pair that starts with a string could be taken for a key and its value.
            for (const auto &[from, to] : post->hpdPieces)
                pieces.push_back({from, to});
            v["posterior"]
                = {{"mode", post->mode},     {"mean", post->mean},      {"sd", post->sd},
                   {"median", post->median}, {"hpd_lcl", post->hpdLcl}, {"hpd_ucl", post->hpdUcl},
                   {"hpd_pieces", pieces},   {"eq_lcl", post->eqLcl},   {"eq_ucl", post->eqUcl},
                   {"p_above", above}};
        } else {
            v["posterior"] = nullptr;
        }
        return v;
    }

    // Null until add() runs. The parser owns the command and its options, and it writes into the
    // members below by reference, so this object must stay where it is until parsing is over.
    CLI::App *m_command = nullptr;
    CurveUncertaintyOptions m_options;
    // Kept as typed rather than as numbers, because the evaluation enters them into the window's
    // fields, which hold text.
    std::string m_aberrations, m_cells, m_counts;
    CLI::Option *m_aberrationsOption = nullptr, *m_cellsOption = nullptr, *m_countsOption = nullptr;
    CLI::Option *m_jsonOption = nullptr, *m_samplesOption = nullptr;
    std::string m_samplesFile, m_xlsx;
    std::string m_priorMax, m_thresholds, m_posteriorLevel;
    std::string m_methods; // --methods as given
    CLI::Option *m_methodsOption = nullptr;
    // check() sets all three on each run, so these initial values hold only until then.
    bool m_merkle = true, m_delta = true, m_posterior = true; // what it chose
    bool m_json = false;
};

} // namespace

// The class is local to this file, so callers own it and use it through the Subcommand interface
// alone.
std::unique_ptr<Subcommand> makeUncertaintySubcommand()
{
    return std::make_unique<UncertaintySubcommand>();
}

} // namespace orbela::cli
