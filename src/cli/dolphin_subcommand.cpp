// orbela-calc dolphin: the partial-body estimate of a distribution by Dolphin's method with its
// limits, as the group "Partial-body (Dolphin)" of the window "Dose with curve uncertainty..."
// gives it, beside the whole-body dose.
#include "cli/calc_common.h"
#include "cli/curve_uncertainty_run.h"
#include "cli/subcommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orbela::cli {

namespace {

using Json = nlohmann::ordered_json;

// The window's texts in the order it shows them. The text keys of the partial-body grid are the
// keys of its numbers under "values"; the fraction's texts are in percent, as the grid shows it.
// What the window leaves empty (no dose, no partial-body estimate) has no line in the text.
std::vector<Value> dolphinValues(PlainCurveUncertaintyFields &w)
{
    const PlainGrid &g = w.partialBody;
    return {
        {"Aberrations observed:", "aberrations", w.aberrations.text(), true},
        {"Cells scored:", "cells", w.cells.text(), true},
        {"Dispersion index:", "dispersion_index", w.dispersionIndex.text(), true},
        {"u - value:", "u", w.uValue.text(), true},
        {"Estimated dose [Gy]:", "whole_body_dose", w.dose.text(), true},
        {"D0 [Gy] =", "d0", w.meanLethalDose.text()},
        {"Fraction of the cells scored that were irradiated (f):", "f", w.irradiatedCells.text(),
         true},
        {"Yield λ (aberrations/cell), lower:", "lambda_lcl", g.cell(1, 1), true},
        {"Yield λ (aberrations/cell):", "lambda", g.cell(2, 1), true},
        {"Yield λ (aberrations/cell), upper:", "lambda_ucl", g.cell(3, 1), true},
        {"Partial-body dose (Gy), lower:", "dose_lcl", g.cell(1, 2), true},
        {"Partial-body dose (Gy):", "dose", g.cell(2, 2), true},
        {"Partial-body dose (Gy), upper:", "dose_ucl", g.cell(3, 2), true},
        {"Body irradiated F (%), lower:", "fraction_lcl", g.cell(1, 3), true},
        {"Body irradiated F (%):", "fraction", g.cell(2, 3), true},
        {"Body irradiated F (%), upper:", "fraction_ucl", g.cell(3, 3), true},
    };
}

// The numbers of the estimate; every key is there, null where the result has none (no
// partial-body estimate at all, or no dose or limit for it).
Json valuesJson(const std::optional<UncertaintyResult> &result)
{
    const PartialBodyLimits *p = result && result->partialBody && result->partialBody->limits
        ? &*result->partialBody->limits
        : nullptr;
    auto number
        = [&](double PartialBodyLimits::*member) { return p ? Json(p->*member) : Json(nullptr); };
    auto optional = [&](std::optional<double> PartialBodyLimits::*member) {
        return p && (p->*member) ? Json(*(p->*member)) : Json(nullptr);
    };
    Json v = Json::object();
    v["lambda"] = number(&PartialBodyLimits::lambda);
    v["lambda_sd"] = number(&PartialBodyLimits::lambdaSd);
    v["lambda_lcl"] = number(&PartialBodyLimits::lambdaLcl);
    v["lambda_ucl"] = number(&PartialBodyLimits::lambdaUcl);
    v["f"] = number(&PartialBodyLimits::f);
    v["f_sd"] = number(&PartialBodyLimits::fSd);
    v["cov_lambda_f"] = number(&PartialBodyLimits::covLambdaF);
    v["dose"] = optional(&PartialBodyLimits::dose);
    v["dose_sd"] = optional(&PartialBodyLimits::doseSd);
    v["dose_lcl"] = optional(&PartialBodyLimits::doseLcl);
    v["dose_ucl"] = optional(&PartialBodyLimits::doseUcl);
    v["fraction"] = optional(&PartialBodyLimits::fraction);
    v["fraction_sd"] = optional(&PartialBodyLimits::fractionSd);
    v["fraction_lcl"] = optional(&PartialBodyLimits::fractionLcl);
    v["fraction_ucl"] = optional(&PartialBodyLimits::fractionUcl);
    return v;
}

class DolphinSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "dolphin",
            "The partial-body dose and fraction of the body irradiated by Dolphin's method, with "
            "their limits, as the window \"Dose with curve uncertainty...\" gives them for a "
            "distribution");
        m_options.addCurve(*m_command);
        m_command
            ->add_option("--counts", m_counts,
                         "Cells with 0, 1, 2, ... aberrations: C0,C1,... (at most 50 classes)")
            ->required();
        m_d0Option = m_command->add_option(
            "--d0", m_d0, "Mean lethal dose D0 in Gy, as typed (default: the window's, 2.7)");
        m_options.addExposure(*m_command);
        m_command->add_flag("--json", m_json, "Write one JSON object");
        return m_command;
    }

    void check() override { m_options.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        calibrate(plain, m_options.calibration(), shown);
        PlainCurveUncertaintyFields window;
        const std::optional<std::string> d0
            = m_d0Option->count() > 0 ? std::optional<std::string>(m_d0) : std::nullopt;
        const std::optional<UncertaintyResult> result
            = m_options.evaluate(plain, {std::nullopt, std::nullopt, m_counts, d0}, window, shown);
        // Beside the estimate the window writes the u-test's verdict, a note, and why there is no
        // estimate, or no dose or limit of it, here a message. The whole-body limits are not
        // printed, so their reasons are not either; the evaluation's notes are.
        if (result && result->partialBody) {
            shown.notes.push_back(partialBodyVerdict(result->sample->u));
            const PartialBodyOutcome &pb = *result->partialBody;
            if (!pb.limits)
                shown.texts.push_back(pb.refusal);
            else
                shown.texts.insert(shown.texts.end(), pb.limits->messages.begin(),
                                   pb.limits->messages.end());
        }
        const std::vector<Value> values = dolphinValues(window);
        if (m_json) {
            Json object = Json::object();
            for (const Value &v : values)
                object[v.key] = v.text;
            object["notes"] = shown.notes;
            object["messages"] = shown.texts;
            object["values"] = valuesJson(result);
            out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        } else {
            print(out, values, shown, false);
            printNotes(out, shown);
        }
        return finish(err, shown);
    }

private:
    CLI::App *m_command = nullptr;
    CurveUncertaintyOptions m_options;
    std::string m_counts, m_d0;
    CLI::Option *m_d0Option = nullptr;
    bool m_json = false;
};

} // namespace

std::unique_ptr<Subcommand> makeDolphinSubcommand()
{
    return std::make_unique<DolphinSubcommand>();
}

} // namespace orbela::cli
