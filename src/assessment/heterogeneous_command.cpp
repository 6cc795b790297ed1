/*
 * Links the dose-uncertainty Count to the two-dose fit and turns the fit's outcome into rows,
 * notes and report lines. The fields and the Count's result become a self-contained input, the fit
 * runs on that input alone, and its outcome carries either a result or a refusal. The input must
 * be built where the fields may be read; only the evaluation after it is free of them.
 */
#include "assessment/heterogeneous_command.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/plain_fields.h"

namespace orbela {

std::vector<HeterogeneousValue> heterogeneousValues(const HeterogeneousResult *r)
{
    // Generic because the members differ in type: some are plain doubles, others already optional.
    // Both convert to the optional returned, so a limit the fit lacks stays empty, and a null r
    // empties every row while labels and keys remain.
    auto v = [&](auto member) -> std::optional<double> {
        if (!r)
            return std::nullopt;
        return r->*member;
    };
    using R = HeterogeneousResult;
    return {
        {"Fraction of cells at λ1 ω:", "omega", v(&R::omega)},
        {"ω, lower:", "omega_lcl", v(&R::omegaLcl)},
        {"ω, upper:", "omega_ucl", v(&R::omegaUcl)},
        {"Yield λ1 (aberrations/cell):", "lambda1", v(&R::lambda1)},
        {"Yield λ2 (aberrations/cell):", "lambda2", v(&R::lambda2)},
        {"Log-likelihood:", "loglik", v(&R::logLikelihood)},
        {"λ1, lower:", "lambda1_lcl", v(&R::lambda1Lcl)},
        {"λ1, upper:", "lambda1_ucl", v(&R::lambda1Ucl)},
        {"λ2, lower:", "lambda2_lcl", v(&R::lambda2Lcl)},
        {"λ2, upper:", "lambda2_ucl", v(&R::lambda2Ucl)},
        {"Dose D1 (Gy):", "dose1", v(&R::dose1)},
        {"D1, lower (Gy):", "dose1_lcl", v(&R::dose1Lcl)},
        {"D1, upper (Gy):", "dose1_ucl", v(&R::dose1Ucl)},
        {"Dose D2 (Gy):", "dose2", v(&R::dose2)},
        {"D2, lower (Gy):", "dose2_lcl", v(&R::dose2Lcl)},
        {"D2, upper (Gy):", "dose2_ucl", v(&R::dose2Ucl)},
        {"Fraction of the body at D1 F1:", "fraction1", v(&R::fraction1)},
        {"Log-likelihood, whole body:", "loglik_whole_body", v(&R::logLikelihoodWholeBody)},
        {"Log-likelihood, Dolphin:", "loglik_dolphin", v(&R::logLikelihoodDolphin)},
        {"Deviance, Dolphin against whole body:", "deviance_dolphin_vs_whole",
         v(&R::devianceDolphinVsWhole)},
        {"p, Dolphin against whole body:", "p_dolphin_vs_whole", v(&R::pDolphinVsWhole)},
        {"Deviance, two doses against Dolphin:", "deviance_two_vs_dolphin",
         v(&R::devianceTwoVsDolphin)},
        {"p, two doses against Dolphin:", "p_two_vs_dolphin", v(&R::pTwoVsDolphin)},
    };
}

std::string heterogeneousValueText(const std::optional<double> &value)
{
    return value ? formatGeneral(*value) : std::string();
}

std::string heterogeneousReportText(double value)
{
    return formatNumber(value, 4);
}

std::optional<HeterogeneousInput> heterogeneousInputOfCount(const CurveUncertaintyFields &f,
                                                            const UncertaintyResult &result)
{
    // The inputs read as the Count read them, which took them: nothing is said again here.
    RecordingUi quiet;
    const std::optional<UncertaintyInput> in = readUncertaintyInput(f, quiet);
    // A Count without a dose gives no input either, even where a distribution was entered.
    if (!in || in->distribution.empty() || !result.dose)
        return std::nullopt;
    return HeterogeneousInput {in->distribution, result.curveInUse(), in->meanLethalDose};
}

HeterogeneousOutcome evaluateHeterogeneousInput(const HeterogeneousInput &input)
{
    // evaluateHeterogeneous lets only Error through, for faults of the input such as a D0 of 0,
    // and makes other standard exceptions a refusal itself. Catching Error here gives callers one
    // form for both.
    try {
        return evaluateHeterogeneous(input.distribution, input.curve, input.meanLethalDose);
    } catch (const Error &error) {
        HeterogeneousOutcome refused;
        refused.refusal = error.what();
        return refused;
    }
}

std::optional<HeterogeneousOutcome> heterogeneousOfCount(const CurveUncertaintyFields &f,
                                                         const UncertaintyResult &result)
{
    // An empty return means there was nothing to fit; a fit that was tried and refused comes back
    // as an outcome with its refusal.
    const std::optional<HeterogeneousInput> input = heterogeneousInputOfCount(f, result);
    if (!input)
        return std::nullopt;
    return evaluateHeterogeneousInput(*input);
}

std::vector<std::string> heterogeneousNotes(const HeterogeneousOutcome &outcome)
{
    // The refusal is then the only note, so the result is not dereferenced below this point.
    if (!outcome.result)
        return {outcome.refusal};
    const HeterogeneousResult &r = *outcome.result;
    std::vector<std::string> notes;
    if (!r.fitNote.empty())
        notes.push_back(r.fitNote);
    notes.push_back(r.verdict);
    notes.insert(notes.end(), r.notes.begin(), r.notes.end());
    notes.insert(notes.end(), r.messages.begin(), r.messages.end());
    return notes;
}

void writeHeterogeneousReport(const HeterogeneousOutcome &outcome, ReportView &report)
{
    report.addLine("");
    report.addLine("Heterogeneous exposure (two doses, mixed Poisson):");
    const HeterogeneousResult *r = outcome.result ? &*outcome.result : nullptr;
    // Rows without a value are left out. Where λ1 has no upper limit, for example, both "λ1,
    // upper:" and "D1, upper (Gy):" are missing, and a note gives the reason. After a refusal no
    // row is written, just the heading and the refusal.
    for (const HeterogeneousValue &value : heterogeneousValues(r))
        if (value.value)
            report.addLine(std::string("\t") + value.label + " "
                           + heterogeneousReportText(*value.value));
    for (const std::string &note : heterogeneousNotes(outcome))
        report.addLine("\t" + note);
}

} // namespace orbela
