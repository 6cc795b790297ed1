/*
 * Converts the entered texts of a comparison into its input, and its result into CSV, a workbook
 * and a text report. The CSV and the workbook's first sheet both walk kColumns, so a column added
 * there appears in both at the same place, while the report lays out a narrower table of its own.
 * interlaboratorySummary() supplies the overall figures to the workbook and the report. The texts
 * passed to the writers should be those the result was computed from, because they are printed as
 * entered beside the computed numbers.
 */
#include "assessment/interlaboratory_table.h"

#include "assessment/xlsx_workbook.h"
#include "common/csv_writer.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "common/version.h"
#include "reports/report_text.h"

#include <sstream>

namespace orbela {

namespace {

// Used for the displayed texts and for the workbook's number cells, so the two agree.
constexpr int kDoseDecimals = 4;
constexpr int kScoreDecimals = 3;

// An empty text means that no value was given and is no error. A text that cannot be converted is
// not handled here, so the exception from toReal() reaches the caller.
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

// A score that does not exist becomes an empty text, never 0, which would read as perfect
// agreement.
std::string score(const std::optional<double> &value)
{
    return value ? formatNumber(*value, kScoreDecimals) : std::string();
}

// Empty where there is no verdict, to match the empty score before it.
std::string verdict(const std::optional<Verdict> &value)
{
    return value ? verdictLetter(*value) : "";
}

std::size_t limitsOf(const InterlaboratoryResult &r)
{
    return r.categoryLimits.size();
}

// The entries are positional, so the order within each matters. Where a function returning a
// number is given, the workbook can write a numeric cell; the columns without one are written as
// text. The flag is true for the verdict columns, which have no heading and follow directly after
// their scores. The laboratory has to stay first, since interlaboratoryCsv() treats column 0
// differently from the rest.
const std::vector<InterlaboratoryColumn> kColumns = {
    {"laboratory", "Laboratory", "The laboratory's code",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return s.code; }},
    {"dose", "Dose (Gy)", "The dose the laboratory reported",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return dose(s.dose); }, false,
     [](const LaboratoryScores &s) { return std::optional<double>(s.dose); }, kDoseDecimals},
    {"deviation", "Deviation (Gy)", "The reported dose less the assigned value",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return dose(s.deviation); },
     false, [](const LaboratoryScores &s) { return std::optional<double>(s.deviation); },
     kDoseDecimals},
    {"relative_deviation_percent", "Deviation (%)",
     "The deviation as a percentage of the assigned value (none when it is 0)",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         // Multiplied in Extended, so that the product is not rounded to double before it is
         // rounded to one decimal: a fraction of -0.25 shows as -25 percent.
         return s.relativeDeviation ? formatNumber(100 * Extended(*s.relativeDeviation), 1)
                                    : std::string();
     },
     false,
     [](const LaboratoryScores &s) {
         // The same product as in the text above, here as a number; a change to one has to be made
         // to the other, or the cell and its shown text would differ.
         return s.relativeDeviation
             ? std::optional<double>(static_cast<double>(100 * Extended(*s.relativeDeviation)))
             : std::nullopt;
     },
     1},
    {"z", "z", "(x - x_pt) / s*, from the robust standard deviation",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.z); }, false,
     [](const LaboratoryScores &s) { return s.z; }, kScoreDecimals},
    {"z_verdict", "", "S |z| <= 2, Q 2 < |z| < 3, U |z| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return verdict(s.zVerdict); },
     true},
    {"zprime", "z'", "(x - x_pt) / sqrt(s*^2 + u(x_pt)^2): z with the assigned value's uncertainty",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.zPrime); },
     false, [](const LaboratoryScores &s) { return s.zPrime; }, kScoreDecimals},
    {"zprime_verdict", "", "S |z'| <= 2, Q 2 < |z'| < 3, U |z'| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return verdict(s.zPrimeVerdict);
     },
     true},
    {"zeta", "zeta", "(x - x_pt) / sqrt(u_i^2 + u(x_pt)^2), from the laboratory's own uncertainty",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.zeta); }, false,
     [](const LaboratoryScores &s) { return s.zeta; }, kScoreDecimals},
    {"zeta_verdict", "", "S |zeta| <= 2, Q 2 < |zeta| < 3, U |zeta| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return verdict(s.zetaVerdict);
     },
     true},
    {"en", "En", "(x - x_pt) / sqrt((2 u_i)^2 + (2 u(x_pt))^2), the expanded uncertainties (k = 2)",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.en); }, false,
     [](const LaboratoryScores &s) { return s.en; }, kScoreDecimals},
    {"en_verdict", "", "S |En| < 1, U |En| >= 1",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return verdict(s.enVerdict); },
     true},
    {"z_sigma_pt", "z (sigma_pt)",
     "(x - x_pt) / sigma_pt, from the standard deviation for proficiency assessment",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) { return score(s.zSigmaPt); },
     false, [](const LaboratoryScores &s) { return s.zSigmaPt; }, kScoreDecimals},
    {"z_sigma_pt_verdict", "", "S |z| <= 2, Q 2 < |z| < 3, U |z| >= 3",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         // Exists whenever sigma_pt was given, even where the robust standard deviation is 0 and
         // the plain z is missing.
         return verdict(s.zSigmaPtVerdict);
     },
     true},
    {"category", "Category", "The laboratory's triage category",
     [](const LaboratoryScores &s, const InterlaboratoryResult &r) {
         // The name depends on how many limits there are, which the scores do not hold; this is
         // why the text functions are handed the whole result as well.
         return categoryName(s.category, limitsOf(r));
     }},
    {"category_agrees", "Agrees", "Whether its category is the assigned value's",
     [](const LaboratoryScores &s, const InterlaboratoryResult &) {
         return std::string(s.categoryAgrees ? "yes" : "no");
     }},
};

} // namespace

// Only converts. Ranges and the order of the limits are left to evaluateInterlaboratory(), so an
// input returned from here can still be refused there.
InterlaboratoryInput readInterlaboratoryInput(const InterlaboratoryTexts &texts,
                                              std::vector<LaboratoryResult> laboratories)
{
    InterlaboratoryInput input;
    input.laboratories = std::move(laboratories);
    input.reference = optionalReal(texts.reference);
    // Without a reference the uncertainty's text is not even converted, so whatever stands there
    // cannot raise an error. With a reference, an empty text counts as 0.
    if (input.reference)
        input.referenceUncertainty = optionalReal(texts.referenceUncertainty).value_or(0);
    input.sigmaPt = optionalReal(texts.sigmaPt);
    // A new input already holds the default limits 1 and 2; without this the entered ones would be
    // appended to them.
    input.categoryLimits.clear();
    std::stringstream list(texts.categoryLimits);
    // "0.5;1;2" gives three limits and an empty text none. A semicolon at the end adds nothing,
    // but one doubled in the middle passes an empty piece to toReal().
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
    // The workbook pairs the first six lines with numbers by position, so a line added or moved
    // here needs the same change in writeInterlaboratoryWorkbook().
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
    // Numbers are formatted inside the loop below, so this has to be in force until the function
    // returns. A decimal comma from other settings would clash with the comma between the fields.
    const ScopedFormatSettings plain(FormatSettings {'.', ""});
    std::string csv;
    // The comma goes before each field but the first, which leaves none at the end of the record.
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        csv += (i ? "," : "") + std::string(kColumns[i].key);
    csv += "\r\n";
    for (const LaboratoryScores &s : result.laboratories) {
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            const std::string text = kColumns[i].text(s, result);
            // The laboratory's code is free text from the input and takes csvTextField(); the
            // other columns hold numbers, verdict letters or fixed words.
            csv += (i ? "," : "") + (i == 0 ? csvTextField(text) : csvField(text));
        }
        csv += "\r\n";
    }
    return csv;
}

void writeInterlaboratoryWorkbook(const std::string &path, const InterlaboratoryResult &result,
                                  const InterlaboratoryTexts &texts, const std::string &date)
{
    XlsxWorkbook book(path);
    XlsxSheet &labs = book.sheet("Laboratories");
    std::uint16_t col = 0;
    // The header carries the same keys as the CSV, not the headings meant for display.
    for (const InterlaboratoryColumn &column : kColumns)
        labs.text(0, col++, column.key, true);
    labs.freezeHeader();
    std::uint32_t row = 1;
    for (const LaboratoryScores &s : result.laboratories) {
        col = 0;
        for (const InterlaboratoryColumn &column : kColumns) {
            const std::string shown = column.text(s, result);
            // A column may have no value function, so that is tested before the call. A column
            // that has one can still return nothing, such as z with a robust sd of 0, and then the
            // empty text is written.
            const std::optional<double> value = column.value ? column.value(s) : std::nullopt;
            // The cell receives the unrounded number, with the decimals and the displayed text
            // beside it.
            if (value)
                labs.number(row, col, *value, column.decimals, shown);
            else
                labs.text(row, col, shown);
            ++col;
        }
        ++row;
    }
    XlsxSheet &about = book.sheet("Comparison");
    std::uint32_t line = 0;
    // Writes one labelled row and moves on to the next. The summary loop below advances the same
    // counter itself, so the rows follow each other without gaps or overwriting.
    auto put = [&](const std::string &label, const std::string &text) {
        about.text(line, 0, label, true);
        about.text(line, 1, text);
        ++line;
    };
    put("assigned value",
        result.consensus ? std::string("the consensus (robust mean)")
                         : "reference dose " + texts.reference + " Gy, u "
                + (texts.referenceUncertainty.empty() ? "0" : texts.referenceUncertainty) + " Gy");
    if (!texts.sigmaPt.empty())
        put("sigma_pt (Gy)", texts.sigmaPt);
    put("category limits (Gy)", texts.categoryLimits);
    // In the order of the summary's first six lines, which are matched by index alone.
    const double values[] = {result.robustMean,    result.robustSd,
                             result.uRobustMean,   static_cast<double>(result.iterations),
                             result.assignedValue, result.assignedUncertainty};
    const std::vector<InterlaboratorySummaryLine> summary = interlaboratorySummary(result);
    for (std::size_t i = 0; i < summary.size(); ++i) {
        about.text(line, 0, summary[i].key, true);
        // The summary has seven lines and the array six numbers: the last line, the category's
        // name, is written as text. Index 3 is the iteration count, a whole number, and so has no
        // decimals.
        if (i < std::size(values))
            about.number(line, 1, values[i], i == 3 ? 0 : kDoseDecimals, summary[i].text);
        else
            about.text(line, 1, summary[i].text);
        ++line;
    }
    for (const std::string &note : result.notes)
        put("note", note);
    put("date", date);
    put("program", std::string("ORBELA ") + kVersion);
    // Comes after both sheets are filled; an exception on the way leaves the function without a
    // commit.
    book.commit();
}

// Appends to the given view line by line, so the order of the calls is the order of the report.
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
    // The reference is printed as it was entered, not reformatted, and an empty uncertainty
    // appears as the 0 that readInterlaboratoryInput() made of it.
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
    // The blank line belongs to the notes; without any, the one above already separates the
    // summary from the table.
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
    // Reads the verdict without a test of its own, which holds because evaluateInterlaboratory()
    // sets each score together with its verdict. A score of 1.5 that is satisfactory appears with
    // three decimals and an S after it.
    auto scored = [](const std::optional<double> &score, const std::optional<Verdict> &verdict) {
        return score ? formatNumber(*score, kScoreDecimals) + " " + verdictLetter(*verdict)
                     : std::string("-");
    };
    std::vector<std::vector<std::string>> rows;
    // The ten cells must follow the order of the ten columns above. The deviation in percent is
    // left out here, though the CSV and the workbook have it.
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
