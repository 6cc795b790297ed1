// orbela-calc mixed-field: the gamma, neutron and total doses of a dicentric count in a mixed
// neutron and gamma field, as the window "Mixed neutron and gamma field..." gives them.
#include "assessment/mixed_field_texts.h"
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "common/errors.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cctype>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// The order is shared by three places: position i here names the option, kCurveHelp[i] describes
// it and m_texts.values[i] takes its text. CurveOptions::check() also picks options by these
// positions, so a change of order has to be made in all of them.
const char *const kCurveOptions[9]
    = {"c", "b", "a", "var-c", "cov-cb", "cov-ca", "var-b", "cov-ba", "var-a"};
const char *const kCurveHelp[9] = {"c, as typed", "b, as typed", "a, as typed (0 when not given)",
                                   "Var(c)",      "Cov(c,b)",    "Cov(c,a)",
                                   "Var(b)",      "Cov(b,a)",    "Var(a)"};

Json number(const std::optional<double> &v)
{
    return v ? Json(*v) : Json(nullptr);
}

// The dose itself is a plain number, while its sigma and limits may be missing and are then null.
Json doseJson(const MixedFieldDose &d)
{
    return {{"dose", d.dose},
            {"sigma", number(d.sigma)},
            {"lcl", number(d.lcl)},
            {"ucl", number(d.ucl)}};
}

// The unrounded numbers, put under "values" beside the texts. "gamma", "neutron" and "total" are
// objects of the same four keys.
Json valuesJson(const MixedFieldResult &r)
{
    return {{"cells", r.cells},
            {"aberrations", r.aberrations},
            {"yield", r.yield},
            {"dispersion_index", number(r.dispersionIndex)},
            {"sigma_yield", r.sigmaYield},
            {"neutron_b_clean", r.neutronBClean},
            {"neutron_a_clean", r.neutronAClean},
            {"neutron_quadratic_clamped", r.neutronQuadraticClamped},
            {"ratio", number(r.ratio)},
            {"neutron_fraction", r.neutronFraction},
            {"gamma", doseJson(r.gamma)},
            {"neutron", doseJson(r.neutron)},
            {"total", doseJson(r.total)}};
}

// One curve's options: --gamma-c ... --gamma-var-a.
class CurveOptions
{
public:
    // The prefix makes the names: "gamma" gives --gamma-curve, --gamma-c and --gamma-var-c. The
    // parser writes into this object's members, so it has to stay where it is until the command
    // line has been parsed.
    void add(CLI::App &command, const std::string &prefix, const std::string &name)
    {
        m_prefix = prefix;
        m_name = name;
        m_fileOption = command.add_option("--" + prefix + "-curve", m_file,
                                          "The " + name
                                              + " curve from a curve file (.orbela-curve), its "
                                                "covariance used as stored");
        for (int i = 0; i < 9; ++i) {
            m_options[i]
                = command.add_option("--" + prefix + "-" + kCurveOptions[i], m_texts.values[i],
                                     "The " + name + " curve's " + kCurveHelp[i]);
            // The exclusion works in both directions: a file together with even one typed
            // coefficient or variance of the same curve is refused. The other curve is not
            // affected, so one may come from a file and the other be typed.
            m_fileOption->excludes(m_options[i]);
        }
    }

    // c, b and the variances and covariance of c and b are needed; with a, its three terms too.
    // A curve file gives them all.
    void check(const std::string &command) const
    {
        if (m_fileOption->count())
            return;
        // Positions in kCurveOptions: c, b, var-c, cov-cb and var-b.
        std::vector<int> needed = {0, 1, 3, 4, 6};
        // Position 2 is a. Giving it adds cov-ca, cov-ba and var-a. Without it, those three are
        // not asked for.
        if (m_options[2]->count())
            needed.insert(needed.end(), {5, 7, 8});
        // The first one missing is named. With c, b and var-c alone for gamma, the error names
        // --gamma-cov-cb.
        for (int i : needed)
            if (!m_options[i]->count())
                throw CLI::RequiredError("--" + m_prefix + "-" + kCurveOptions[i]);
        (void)command;
    }

    // The curve as typed, or as the window shows a curve file's; throws Error naming a file that
    // cannot be used. A curve file's note goes into `notes`.
    MixedFieldCurveTexts texts(std::vector<std::string> &notes) const
    {
        // Typed texts go on as they are, with no note about where the curve came from.
        if (!m_fileOption->count())
            return m_texts;
        CurveFile file;
        // Whatever exception the reading throws is turned into an Error that names the file,
        // because run() catches only Error.
        try {
            file = readCurveFile(m_file);
        } catch (const std::exception &e) {
            throw Error("The curve file \"" + m_file + "\" cannot be used: " + sentenceEnd(e));
        }
        std::string note;
        std::string curveName = m_name;
        // For the name shown with the file: "gamma" becomes "Gamma curve". The cast to unsigned
        // char is needed because std::toupper is undefined for negative values.
        curveName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(curveName[0])));
        // Fills `note` as well as returning the texts, so it has to come before the note is added
        // to the list.
        const MixedFieldCurveTexts texts = curveFileTexts(file, curveName + " curve", note);
        notes.push_back(note);
        return texts;
    }

private:
    std::string m_prefix, m_name, m_file;
    MixedFieldCurveTexts m_texts;
    CLI::Option *m_fileOption = nullptr;
    CLI::Option *m_options[9] {};
};

// Holds two sets of curve options and the field's own options as texts. check() sees that enough
// was given, and run() completes a copy of the texts, has it read and evaluated, and prints the
// window's lines and rows.
class MixedFieldSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "mixed-field",
            "The gamma, neutron and total doses of a dicentric count in a mixed neutron and "
            "gamma field, with the delta method's 95 % limits, as their window gives them");
        m_gamma.add(*m_command, "gamma", "gamma");
        m_neutron.add(*m_command, "neutron", "neutron");
        // default_str only changes the help. What is used when the option is left out is the text
        // MixedFieldTexts starts with.
        m_command
            ->add_option("--photon-fraction", m_texts.photonFraction,
                         "The photons' fraction of the neutron calibration's dose, 0 <= P < 1")
            ->default_str("0");
        m_ratio = m_command->add_option("--neutron-gamma-ratio", m_texts.ratio,
                                        "The ratio Dn/Dgamma of the doses, from physical "
                                        "dosimetry (0: pure gamma)");
        // This also keeps the option away from --neutron-fraction: it needs the ratio, and the
        // fraction excludes the ratio.
        m_command->add_option("--ratio-sd", m_texts.ratioSd, "The ratio's standard uncertainty")
            ->needs(m_ratio);
        m_fraction = m_command->add_option("--neutron-fraction", m_texts.neutronFraction,
                                           "Instead of the ratio, the neutron fraction "
                                           "Dn/(Dn + Dgamma) of the dose (1: pure neutrons)");
        m_fraction->excludes(m_ratio);
        m_command
            ->add_option("--counts", m_counts,
                         "The cells with 0, 1, 2, ... dicentrics, separated by commas")
            ->required();
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override
    {
        m_gamma.check(m_command->get_name());
        m_neutron.check(m_command->get_name());
        // The exclusion in add() refuses both options together and this refuses neither, so
        // exactly one of them reaches run().
        if (!m_ratio->count() && !m_fraction->count())
            throw CLI::RequiredError("--neutron-gamma-ratio or --neutron-fraction");
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        Shown shown;
        std::optional<MixedFieldResult> result;
        // A copy, because the counts and curve notes are appended to it. The parsed options stay
        // as they were given.
        MixedFieldTexts texts = m_texts;
        // Tells the reading which of the two texts to use, judged by the option being given and
        // not by what its text holds.
        texts.byFraction = m_fraction->count() > 0;
        std::stringstream list(m_counts);
        // The items stay text until readMixedFieldInput(). "7,,2" gives three of them, the middle
        // one empty, while a final comma adds none.
        for (std::string count; std::getline(list, count, ',');)
            texts.counts.push_back(count);
        try {
            // Gamma before neutron, which is also the order of their notes. If the gamma file
            // cannot be used, the neutron one is not opened and a single message is shown.
            texts.gamma = m_gamma.texts(texts.curveNotes);
            texts.neutron = m_neutron.texts(texts.curveNotes);
            // The notes are taken over only once this has succeeded, so after an Error there is a
            // message and no note about the curves.
            result = evaluateMixedField(readMixedFieldInput(texts));
            // As the window notes them: where the curves came from, then the evaluation's.
            shown.notes = texts.curveNotes;
            shown.notes.insert(shown.notes.end(), result->notes.begin(), result->notes.end());
        } catch (const Error &error) {
            shown.texts.push_back(error.what());
        }
        // The JSON object is written with or without a result. After a failure it holds just
        // "notes" and "messages", while the plain form prints nothing to `out`.
        if (m_json) {
            Json object = Json::object();
            if (result) {
                for (const MixedFieldLine &line : mixedFieldLines(*result))
                    object[line.key] = line.text;
                // Texts as the window shows them, so they are strings here. The same doses as
                // numbers are under "values".
                for (const MixedFieldRow &row : mixedFieldRows(*result))
                    object[row.key] = {{"dose", row.dose},
                                       {"sigma", row.sigma},
                                       {"lcl", row.lcl},
                                       {"ucl", row.ucl}};
            }
            object["notes"] = shown.notes;
            object["messages"] = shown.texts;
            if (result)
                object["values"] = valuesJson(*result);
            // A message can quote a file name whose bytes are not valid UTF-8. They are replaced,
            // where the default handler would throw.
            out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        } else if (result) {
            for (const MixedFieldLine &line : mixedFieldLines(*result))
                out << line.label << ' ' << line.text << '\n';
            // One line for each dose, in the form: label, dose, then "(sigma s, 95% limits l - u)"
            // in brackets.
            for (const MixedFieldRow &row : mixedFieldRows(*result))
                out << row.label << ' ' << row.dose << " (sigma " << row.sigma << ", 95% limits "
                    << row.lcl << " - " << row.ucl << ")\n";
            printNotes(out, shown);
        }
        return finish(err, shown);
    }

private:
    CLI::App *m_command = nullptr;
    CurveOptions m_gamma, m_neutron;
    // The parser writes the photon fraction, the ratio, its uncertainty and the neutron fraction
    // straight into this. The curves and counts are added in run().
    MixedFieldTexts m_texts;
    std::string m_counts;
    CLI::Option *m_ratio = nullptr, *m_fraction = nullptr;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeMixedFieldSubcommand()
{
    return std::make_unique<MixedFieldSubcommand>();
}

} // namespace orbela::cli
