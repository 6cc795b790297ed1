// orbela-calc compare-curves: a curve compared with another (a published one, another
// laboratory's), as the window "Calibration from cell distributions..." compares them.
#include "assessment/curve_comparison.h"
#include "calibration/curve_file.h"
#include "cli/subcommand.h"
#include "common/errors.h"
#include "common/number_format.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// null marks a statistic or dose that has no value; the text output shows "-" for the same case.
Json number(const std::optional<double> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

std::string text(const std::optional<double> &v)
{
    return v ? formatGeneral(*v) : std::string("-");
}

// "0.1;0.5": the yields, read as the program reads a typed number.
std::vector<double> yieldsOf(const std::string &list)
{
    // getline yields nothing after a final separator, so "0.1;" gives one yield, while "0.1;;0.5"
    // hands an empty item to toReal. An exception from toReal ends up in run's catch.
    std::vector<double> yields;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ';'))
        yields.push_back(static_cast<double>(toReal(item)));
    return yields;
}

// Has no check of its own: both files are marked required, which CLI11 enforces while parsing, and
// the remaining options may be absent.
class CompareCurvesSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        CLI::App *command = app.add_subcommand(
            "compare-curves",
            "Compare two curve files: the Wald test of their coefficients (chi-square with as many "
            "degrees of freedom as coefficients with a variance), z per coefficient, and both "
            "curves' doses at some yields");
        command->add_option("--curve", m_curve, "The curve file")->required();
        command->add_option("--with", m_with, "The curve file to compare it with")->required();
        command->add_option("--yields", m_yields,
                            "Yields to give both curves' doses at, e.g. \"0.1;0.5\"");
        command->add_flag("--json", m_json, "Write one JSON object");
        return command;
    }

    // One try covers the yields, both files and the comparison, so a failure anywhere leaves
    // comparison empty and adds one message. JSON is still written then, with its messages; the
    // text form writes nothing to out.
    int run(std::ostream &out, std::ostream &err) override
    {
        std::vector<std::string> messages;
        std::optional<CurveComparison> comparison;
        try {
            // The yields are read before the files, so a bad yield is reported ahead of an
            // unreadable file.
            const std::vector<double> yields
                = m_yields.empty() ? std::vector<double> {} : yieldsOf(m_yields);
            // C++ does not fix which argument is evaluated first, so when both files fail, either
            // one may supply the message.
            comparison = compareCurves(readCurveFile(m_curve), readCurveFile(m_with), yields);
        } catch (const std::exception &error) {
            messages.push_back(error.what());
        }
        // Copied out with an empty fallback, so that "notes" is in the JSON even without a
        // comparison.
        const std::vector<std::string> notes
            = comparison ? comparison->notes : std::vector<std::string> {};
        if (m_json) {
            Json object = Json::object();
            object["notes"] = notes;
            object["messages"] = messages;
            // "values" is left out after a failure; its absence, with a filled "messages", tells a
            // reader that nothing was compared.
            if (comparison) {
                Json doses = Json::array();
                // Each entry pairs the doses of the two curves at one yield; a curve without a
                // dose there gets null, and the other dose is kept.
                for (const ComparedDose &d : comparison->doses)
                    doses.push_back({{"yield", d.yield},
                                     {"dose", number(d.dose)},
                                     {"dose_with", number(d.doseWith)}});
                object["values"] = {{"df", comparison->degreesOfFreedom},
                                    {"wald_chi2", number(comparison->waldChiSquare)},
                                    {"p_value", number(comparison->pValue)},
                                    {"z_c", number(comparison->zC)},
                                    {"z_b", number(comparison->zB)},
                                    {"z_a", number(comparison->zA)},
                                    {"approximate", comparison->approximate},
                                    {"doses", doses}};
            }
            // An error text can carry bytes that are not UTF-8; they are replaced, because a throw
            // here would be outside the try above.
            out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        } else if (comparison) {
            const CurveComparison &c = *comparison;
            out << "Degrees of freedom = " << c.degreesOfFreedom << '\n';
            out << "Wald chi-square = " << text(c.waldChiSquare) << '\n';
            out << "p = " << text(c.pValue) << '\n';
            out << "z(c) = " << text(c.zC) << "   z(b) = " << text(c.zB)
                << "   z(a) = " << text(c.zA) << '\n';
            for (const ComparedDose &d : c.doses)
                out << "Yield " << formatGeneral(d.yield) << ": dose " << text(d.dose)
                    << " Gy, with " << text(d.doseWith) << " Gy\n";
            for (const std::string &note : notes)
                out << note << '\n';
        }
        // Messages go to err in JSON mode too, which keeps out a single parseable object.
        for (const std::string &message : messages)
            err << message << '\n';
        // Notes do not affect the exit code: a comparison with notes still returns 0, and a
        // message makes it 1.
        return messages.empty() ? 0 : 1;
    }

private:
    std::string m_curve, m_with, m_yields;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeCompareCurvesSubcommand()
{
    return std::make_unique<CompareCurvesSubcommand>();
}

} // namespace orbela::cli
