#include "assessment/interlaboratory_table.h"

#include "common/csv_writer.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "reports/report_text.h"

#include <sstream>

namespace orbela {

namespace {

constexpr int kDoseDecimals = 4;
constexpr int kScoreDecimals = 3;

std::optional<double> optionalReal(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    return static_cast<double>(toReal(text));
}

std::string dose(double value)
{
    return formatNumber(value, kDoseDecimals);
}

std::string score(const std::optional<double> &value)
{
    return value ? formatNumber(*value, kScoreDecimals) : std::string();
}

std::string verdict(const std::optional<Verdict> &value)
{
    return value ? verdictLetter(*value) : "";
}

std::size_t limitsOf(const InterlaboratoryResult &r)
{
    return r.categoryLimits.size();
}

const std::vector<InterlaboratoryColumn> kColumns = {
    {"laboratory", "Laboratory", "The laboratory's code",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return s.code; }},
    {"dose", "Dose (Gy)", "The dose the laboratory reported",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return dose(s.dose); }},
    {"deviation", "Deviation (Gy)", "The reported dose less the assigned value",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return dose(s.deviation); }},
    {"relative_deviation_percent", "Deviation (%)",
     "The deviation as a percentage of the assigned value (none when it is 0)",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return s.relativeDeviation ? formatNumber(100 * Extended(*s.relativeDeviation), 1)
                                    : std::string();
     }},
    {"z", "z", "(x - x_pt) / s*, from the robust standard deviation",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.z); }},
    {"z_verdict", "", "S |z| <= 2, Q 2 < |z| < 3, U |z| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return verdict(s.zVerdict); },
     true},
    {"zprime", "z'", "(x - x_pt) / sqrt(s*^2 + u(x_pt)^2): z with the assigned value's uncertainty",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.zPrime); }},
    {"zprime_verdict", "", "S |z'| <= 2, Q 2 < |z'| < 3, U |z'| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return verdict(s.zPrimeVerdict);
     },
     true},
    {"zeta", "zeta", "(x - x_pt) / sqrt(u_i^2 + u(x_pt)^2), from the laboratory's own uncertainty",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.zeta); }},
    {"zeta_verdict", "", "S |zeta| <= 2, Q 2 < |zeta| < 3, U |zeta| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return verdict(s.zetaVerdict);
     },
     true},
    {"en", "En", "(x - x_pt) / sqrt((2 u_i)^2 + (2 u(x_pt))^2), the expanded uncertainties (k = 2)",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.en); }},
    {"en_verdict", "", "S |En| < 1, U |En| >= 1",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return verdict(s.enVerdict); },
     true},
    {"z_sigma_pt", "z (sigma_pt)",
     "(x - x_pt) / sigma_pt, from the standard deviation for proficiency assessment",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.zSigmaPt); }},
    {"z_sigma_pt_verdict", "", "S |z| <= 2, Q 2 < |z| < 3, U |z| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return verdict(s.zSigmaPtVerdict);
     },
     true},
    {"category", "Category", "The laboratory's triage category",
     [](const LaboratoryScores &s, const InterlaboratoryResult &r) {
         return categoryName(s.category, limitsOf(r));
     }},
    {"category_agrees", "Agrees", "Whether its category is the assigned value's",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return std::string(s.categoryAgrees ? "yes" : "no");
     }},
};

} // namespace

InterlaboratoryInput readInterlaboratoryInput(const InterlaboratoryTexts &texts,
                                              std::vector<LaboratoryResult> laboratories)
{
    InterlaboratoryInput input;
    input.laboratories = std::move(laboratories);
    input.reference = optionalReal(texts.reference);
    if (input.reference)
        input.referenceUncertainty = optionalReal(texts.referenceUncertainty).value_or(0);
    input.sigmaPt = optionalReal(texts.sigmaPt);
    input.categoryLimits.clear();
    std::stringstream list(texts.categoryLimits);
    for (std::string limit; std::getline(list, limit, ';');)
        input.categoryLimits.push_back(static_cast<double>(toReal(limit)));
    return input;
}

const std::vector<InterlaboratoryColumn> &interlaboratoryColumns()
{
    return kColumns;
}

std::vector<InterlaboratorySummaryLine> interlaboratorySummary(const InterlaboratoryResult &r)
{
    std::vector<InterlaboratorySummaryLine> lines = {
        {"robust_mean", "Robust mean x* (Gy)", dose(r.robustMean)},
        {"robust_sd", "Robust standard deviation s* (Gy)", dose(r.robustSd)},
        {"u_robust_mean", "Uncertainty of the robust mean u(x*) (Gy)", dose(r.uRobustMean)},
        {"iterations", "Iterations of Algorithm A", formatInteger(r.iterations)},
        {"assigned_value",
         r.consensus ? "Assigned value, the consensus (Gy)" : "Assigned value, the reference (Gy)",
         dose(r.assignedValue)},
        {"assigned_uncertainty", "Its uncertainty u(x_pt) (Gy)", dose(r.assignedUncertainty)},
        {"reference_category", "Its category",
         categoryName(r.referenceCategory, r.categoryLimits.size())},
    };
    return lines;
}

std::string interlaboratoryCsv(const InterlaboratoryResult &result)
{
    const ScopedFormatSettings plain(FormatSettings {'.', ""});
    std::string csv;
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        csv += (i ? "," : "") + std::string(kColumns[i].key);
    csv += "\r\n";
    for (const LaboratoryScores &s : result.laboratories) {
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            const std::string text = kColumns[i].text(s, result);
            csv += (i ? "," : "") + (i == 0 ? csvTextField(text) : csvField(text));
        }
        csv += "\r\n";
    }
    return csv;
}

void writeInterlaboratoryReport(const InterlaboratoryResult &result,
                                const InterlaboratoryTexts &texts, const std::string &mainCaption,
                                ReportView &r)
{
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine(std::string("\t\t\t") + kIlcCaption);
    r.addLine("");
    r.addLine("\tLaboratories: "
              + formatInteger(static_cast<std::int64_t>(result.laboratories.size())));
    if (result.consensus)
        r.addLine("\tAssigned value: the consensus, the robust mean of the results");
    else
        r.addLine("\tAssigned value: the reference dose " + texts.reference + " Gy, u "
                  + (texts.referenceUncertainty.empty() ? "0" : texts.referenceUncertainty)
                  + " Gy");
    if (!texts.sigmaPt.empty())
        r.addLine("\tStandard deviation for proficiency assessment: " + texts.sigmaPt + " Gy");
    r.addLine("\tCategory limits: " + texts.categoryLimits + " Gy");
    r.addLine("");
    std::vector<std::vector<std::string>> summary;
    for (const InterlaboratorySummaryLine &line : interlaboratorySummary(result))
        summary.push_back({line.label, line.text});
    for (const std::string &line : textTable({{"", true}, {""}}, summary))
        r.addLine("\t" + line);
    r.addLine("");
    for (const std::string &note : result.notes)
        r.addLine(note);
    if (!result.notes.empty())
        r.addLine("");
    // Each score with its verdict, so that the table fits the report's width.
    const std::vector<TextColumn> columns = {{"Laboratory", true, 24},
                                             {"Dose [Gy]"},
                                             {"Deviation [Gy]"},
                                             {"z"},
                                             {"z'"},
                                             {"zeta"},
                                             {"En"},
                                             {"z (sigma_pt)"},
                                             {"Category", true},
                                             {"Agrees", true}};
    auto scored = [](const std::optional<double> &score, const std::optional<Verdict> &verdict) {
        return score ? formatNumber(*score, kScoreDecimals) + " " + verdictLetter(*verdict)
                     : std::string("-");
    };
    std::vector<std::vector<std::string>> rows;
    for (const LaboratoryScores &s : result.laboratories)
        rows.push_back({s.code, dose(s.dose), dose(s.deviation), scored(s.z, s.zVerdict),
                        scored(s.zPrime, s.zPrimeVerdict), scored(s.zeta, s.zetaVerdict),
                        scored(s.en, s.enVerdict), scored(s.zSigmaPt, s.zSigmaPtVerdict),
                        categoryName(s.category, result.categoryLimits.size()),
                        s.categoryAgrees ? "yes" : "no"});
    for (const std::string &line : textTable(columns, rows, " "))
        r.addLine(line);
    r.addLine("S satisfactory, Q questionable, U unsatisfactory; - where a score does not exist.");
    r.addLine("");
}

} // namespace orbela
