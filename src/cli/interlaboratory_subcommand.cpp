// orbela-calc interlaboratory: an interlaboratory comparison scored from a file of the
// laboratories' results, as its window scores it.
#include "assessment/interlaboratory_table.h"
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/file_input.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// A score that could not be computed becomes null, so its key stays in the object and the rows
// keep the same shape.
Json number(const std::optional<double> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

// The same rule for a verdict: its letter, or null where there is none to give.
Json verdict(const std::optional<Verdict> &v)
{
    return v ? Json(verdictLetter(*v)) : Json(nullptr);
}

// The figures as numbers, for programs. printJson() puts them under "values", beside the texts the
// window would show, so a reader need not parse those texts back.
Json valuesJson(const InterlaboratoryResult &r)
{
    Json labs = Json::array();
    // Each pair of a string and a value makes the braces an object, and since `labs` is an array
    // that object is appended as one element.
    for (const LaboratoryScores &s : r.laboratories)
        labs.push_back({
            {"laboratory", s.code},
            {"dose", s.dose},
            {"deviation", s.deviation},
            {"relative_deviation", number(s.relativeDeviation)},
            {"z", number(s.z)},
            {"z_verdict", verdict(s.zVerdict)},
            {"zprime", number(s.zPrime)},
            {"zprime_verdict", verdict(s.zPrimeVerdict)},
            {"zeta", number(s.zeta)},
            {"zeta_verdict", verdict(s.zetaVerdict)},
            {"en", number(s.en)},
            {"en_verdict", verdict(s.enVerdict)},
            {"z_sigma_pt", number(s.zSigmaPt)},
            {"z_sigma_pt_verdict", verdict(s.zSigmaPtVerdict)},
            {"category", categoryName(s.category, r.categoryLimits.size())},
            {"category_agrees", s.categoryAgrees},
        });
    // An ordered object, so the keys come out in the order written here. The category name above
    // also needs the number of limits, since the category alone does not tell how many there are.
    return {{"robust_mean", r.robustMean},
            {"robust_sd", r.robustSd},
            {"iterations", r.iterations},
            {"u_robust_mean", r.uRobustMean},
            {"assigned_value", r.assignedValue},
            {"assigned_uncertainty", r.assignedUncertainty},
            {"laboratories", labs}};
}

// Keeps the options as typed and leaves reading them to the assessment code, as the window does.
// check() refuses combinations the option parser cannot express, and run() evaluates once and
// prints the result as a table or as JSON.
class InterlaboratorySubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "interlaboratory",
            "An interlaboratory comparison: the robust mean and standard deviation of the "
            "reported doses (Algorithm A), each laboratory's z, z', zeta and En scores with their "
            "verdicts and its triage category, as their window gives them");
        m_command
            ->add_option("--results", m_results,
                         "The laboratories' results: CSV laboratory,dose,uncertainty (standard "
                         "uncertainties; an expanded one divided by its k)")
            ->required();
        m_command
            ->add_option("--reference", m_reference,
                         "The reference dose in Gy, or \"consensus\" for the robust mean")
            ->required();
        // The option itself is kept because check() has to know whether it was given, which its
        // text alone does not tell.
        m_referenceU = m_command->add_option("--reference-u", m_referenceUncertainty,
                                             "The reference dose's standard uncertainty in Gy");
        m_command->add_option("--sigma-pt", m_sigmaPt,
                              "The standard deviation for proficiency assessment in Gy, as the "
                              "organiser fixed it");
        // default_str only sets the default shown in the help. The value used when the option is
        // left out is the initial text of m_categories, so the two have to be changed together.
        m_command
            ->add_option("--categories", m_categories,
                         "The triage category limits in Gy, separated by semicolons")
            ->default_str("1;2");
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override
    {
        // An exact comparison: "Consensus" with a capital counts as a reference dose, and is then
        // asked for its uncertainty.
        const bool consensus = m_reference == "consensus";
        // The uncertainty goes with a typed dose and with nothing else: "consensus" with
        // --reference-u is refused here, and "2.5" without it by the next test.
        if (consensus && m_referenceU->count())
            throw CLI::ValidationError(m_command->get_name(),
                                       "--reference-u goes with a reference dose, not with "
                                       "the consensus, whose uncertainty is u(x*)");
        if (!consensus && !m_referenceU->count())
            throw CLI::RequiredError("--reference-u (with a reference dose)");
        // required() asks that the option be given, not that its text be non-empty, so an empty
        // name is caught here before a file is opened.
        if (m_results.empty())
            throw CLI::ValidationError(m_command->get_name(), "--results names no file");
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        Shown shown;
        std::optional<InterlaboratoryResult> result;
        try {
            InterlaboratoryTexts texts;
            // The word "consensus" is not passed on. For it the two reference texts stay as
            // InterlaboratoryTexts starts them.
            if (m_reference != "consensus") {
                texts.reference = m_reference;
                texts.referenceUncertainty = m_referenceUncertainty;
            }
            texts.sigmaPt = m_sigmaPt;
            texts.categoryLimits = m_categories;
            // A pipe is accepted as well as a regular file. The object has to live until the table
            // has been read from its stream.
            FileInput in(m_results, FileInput::Accept::RegularFileOrPipe);
            // The table is read before the typed texts are, so a fault in the file is reported
            // first. The first Error ends the evaluation, which leaves `result` empty and one
            // message to show.
            result = evaluateInterlaboratory(
                readInterlaboratoryInput(texts, readLaboratoryResults(in.stream())));
        } catch (const Error &error) {
            shown.texts.push_back(error.what());
        }
        if (result)
            shown.notes = result->notes;
        // JSON is written even after a failure, so a caller gets an object with the messages in
        // it. The plain form writes nothing to `out` without a result.
        if (m_json)
            printJson(out, result, shown);
        else if (result)
            printText(out, *result, shown);
        return finish(err, shown);
    }

private:
    // The summary lines come first, then a table separated by tabs, headed by the same column keys
    // that printJson() uses for its rows.
    static void printText(std::ostream &out, const InterlaboratoryResult &r, const Shown &shown)
    {
        for (const InterlaboratorySummaryLine &line : interlaboratorySummary(r))
            out << line.label << ' ' << line.text << '\n';
        const auto &columns = interlaboratoryColumns();
        // The tab goes before each column except the first, so a line neither starts nor ends with
        // one: three keys print as a, tab, b, tab, c.
        for (std::size_t i = 0; i < columns.size(); ++i)
            out << (i ? "\t" : "") << columns[i].key;
        out << '\n';
        for (const LaboratoryScores &s : r.laboratories) {
            for (std::size_t i = 0; i < columns.size(); ++i)
                out << (i ? "\t" : "") << columns[i].text(s, r);
            out << '\n';
        }
        printNotes(out, shown);
    }

    // Summary and rows hold the window's texts, and "values" the numbers behind them. Without a
    // result only "notes" and "messages" remain, and those two are there in either case, if need
    // be as empty lists.
    static void printJson(std::ostream &out, const std::optional<InterlaboratoryResult> &r,
                          const Shown &shown)
    {
        Json object = Json::object();
        if (r) {
            for (const InterlaboratorySummaryLine &line : interlaboratorySummary(*r))
                object[line.key] = line.text;
            Json rows = Json::array();
            for (const LaboratoryScores &s : r->laboratories) {
                Json row = Json::object();
                for (const InterlaboratoryColumn &column : interlaboratoryColumns())
                    row[column.key] = column.text(s, *r);
                rows.push_back(row);
            }
            object["laboratories"] = rows;
        }
        object["notes"] = shown.notes;
        object["messages"] = shown.texts;
        if (r)
            object["values"] = valuesJson(*r);
        // The laboratory codes and messages can carry bytes from the file that are not valid
        // UTF-8. They are replaced, where the default handler would throw.
        out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    }

    CLI::App *m_command = nullptr;
    CLI::Option *m_referenceU = nullptr;
    std::string m_results, m_reference, m_referenceUncertainty, m_sigmaPt;
    std::string m_categories = "1;2";
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeInterlaboratorySubcommand()
{
    return std::make_unique<InterlaboratorySubcommand>();
}

} // namespace orbela::cli
