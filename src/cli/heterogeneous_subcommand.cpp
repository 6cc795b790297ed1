// orbela-calc heterogeneous: two doses at once, the two-component Poisson mixture of a
// distribution, with its profile-likelihood limits, the doses on the curve the window "Dose with
// curve uncertainty..." uses, and the tests against Dolphin's model and the whole body.
#include "assessment/heterogeneous_command.h"
#include "cli/calc_common.h"
#include "cli/curve_uncertainty_run.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/number_format.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// The cells with 0, 1, 2, ... aberrations as typed; none, with the reason shown, for a count that
// is no integer or a list longer than the fit takes.
std::optional<std::vector<std::int64_t>> readCounts(const std::string &text, Shown &shown)
{
    // Splitting on commas gives no item for an empty text and none after a final comma: "5,3,"
    // reads as the two counts 5 and 3, while the gap in "5,,3" is an item of its own and goes to
    // toInteger.
    std::vector<std::int64_t> counts;
    std::stringstream list(text);
    std::string item;
    try {
        while (std::getline(list, item, ',')) {
            // Tested before the item is read, so a list of exactly kHeterogeneousMaxClasses counts
            // passes and one more is refused, even if that extra item is no number.
            if (counts.size() >= static_cast<std::size_t>(kHeterogeneousMaxClasses)) {
                shown.texts.push_back(kHetTooManyClassesMessage);
                return std::nullopt;
            }
            // Read as 32 bits and stored as 64, so that the sums over the cells in run() have room
            // beyond a single count's range.
            const std::int32_t c = toInteger(item);
            if (c < 0)
                throw Error("A number of cells must not be negative.");
            counts.push_back(c);
        }
    } catch (const Error &error) {
        shown.texts.push_back(error.what());
        return std::nullopt;
    }
    return counts;
}

// Ties the options to one evaluation. run() reads the counts and D0, has the shared curve options
// evaluate the curve for the totals, then fits the mixture on the curve that evaluation used. Each
// stage leaves its complaints in one Shown, which decides whether the next stage runs and goes to
// finish() at the end.
class HeterogeneousSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "heterogeneous",
            "Two doses at once: the two-component Poisson mixture of a distribution with its "
            "profile-likelihood limits, the doses on the curve and the tests against Dolphin's "
            "model and the whole body");
        m_options.addCurve(*m_command);
        m_command
            ->add_option("--counts", m_counts,
                         "Cells with 0, 1, 2, ... aberrations: C0,C1,... (at most 50 classes)")
            ->required();
        // Kept as text, so that the default "2.7" and a typed value go through the same toReal in
        // run().
        m_command->add_option("--d0", m_d0, "Mean lethal dose D0 in Gy (default 2.7)");
        m_options.addExposure(*m_command);
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override { m_options.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        Shown shown;
        std::optional<HeterogeneousOutcome> outcome;
        // The counts and D0 are both read before either is acted on, so one run reports a fault in
        // each.
        const std::optional<std::vector<std::int64_t>> counts = readCounts(m_counts, shown);
        std::optional<double> d0;
        try {
            d0 = static_cast<double>(toReal(m_d0));
        } catch (const Error &error) {
            shown.texts.push_back(std::string("D0: ") + error.what());
        }
        if (counts && d0) {
            // The curve as the window's Count reads it, its G of t and t0 included, for the
            // totals of the distribution.
            std::int64_t N = 0, X = 0;
            // The totals the curve is evaluated for: N cells and X aberrations. Counts 10,5,2 give
            // N = 10 + 5 + 2 = 17 and X = 0*10 + 1*5 + 2*2 = 9.
            for (std::size_t k = 0; k < counts->size(); ++k) {
                N += (*counts)[k];
                X += static_cast<std::int64_t>(k) * (*counts)[k];
            }
            PlainMainFields plain = startedMainFields();
            calibrate(plain, m_options.calibration(), shown);
            PlainCurveUncertaintyFields window;
            // The whole-body evaluation reports into its own Shown, because only its messages are
            // taken over below. Its notes are left out of this command's output.
            Shown curveShown;
            const std::optional<UncertaintyResult> whole = m_options.evaluate(
                plain, {std::to_string(X), std::to_string(N), "", std::nullopt}, window,
                curveShown);
            shown.texts.insert(shown.texts.end(), curveShown.texts.begin(), curveShown.texts.end());
            // Looked at after the messages are merged, so a complaint from the calibration or from
            // the curve stops the fit as well as a missing curve result does.
            if (whole && shown.ok()) {
                try {
                    outcome = evaluateHeterogeneous(*counts, whole->curveInUse(), *d0);
                } catch (const Error &error) {
                    shown.texts.push_back(error.what());
                }
            }
        }
        // Points into `outcome`, which has to outlive it. Null stands for two cases: nothing was
        // evaluated, with the reason already in the messages, or the evaluation refused, with its
        // reason added next.
        const HeterogeneousResult *r = outcome && outcome->result ? &*outcome->result : nullptr;
        if (outcome && !r)
            shown.texts.push_back(outcome->refusal);
        if (r) {
            if (!r->fitNote.empty())
                shown.notes.push_back(r->fitNote);
            shown.notes.push_back(r->verdict);
            // A limit that does not exist is a finding, not a fault: said, and exit 0.
            shown.notes.insert(shown.notes.end(), r->notes.begin(), r->notes.end());
            shown.texts.insert(shown.texts.end(), r->messages.begin(), r->messages.end());
        }
        // Called with a null result too, so the output below takes the same path after a failure.
        const std::vector<HeterogeneousValue> values = heterogeneousValues(r);
        // In JSON a value that does not exist keeps its key with null. The plain output leaves its
        // line out.
        if (m_json) {
            Json object = Json::object();
            Json v = Json::object();
            for (const HeterogeneousValue &value : values)
                v[value.key] = value.value ? Json(*value.value) : Json(nullptr);
            object["notes"] = shown.notes;
            object["messages"] = shown.texts;
            object["values"] = v;
            // With the replace handler, bytes that are not valid UTF-8, such as typed text quoted
            // in a message, become the replacement character. The default handler would throw and
            // lose the whole object.
            out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        } else {
            for (const HeterogeneousValue &value : values)
                if (value.value)
                    out << value.label << ' ' << heterogeneousValueText(value.value) << '\n';
            printNotes(out, shown);
        }
        return finish(err, shown);
    }

private:
    CLI::App *m_command = nullptr;
    CurveUncertaintyOptions m_options;
    std::string m_counts, m_d0 = "2.7";
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeHeterogeneousSubcommand()
{
    return std::make_unique<HeterogeneousSubcommand>();
}

} // namespace orbela::cli
