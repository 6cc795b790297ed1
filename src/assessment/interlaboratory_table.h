#pragma once

// An interlaboratory comparison read from its texts and shown as texts: what the window and
// orbela-calc both type and show, so that they agree digit for digit. The table of laboratories
// is described once, as a list of columns, and the window's table, its CSV and orbela-calc walk it.

#include "assessment/interlaboratory.h"

#include <optional>
#include <string>
#include <vector>

namespace orbela {

class ReportView;

// The texts of the comparison's settings as typed.
struct InterlaboratoryTexts
{
    std::string reference; // a dose, or empty for the consensus
    std::string referenceUncertainty; // empty for 0 under a typed reference
    std::string sigmaPt; // empty for none
    std::string categoryLimits = "1;2"; // separated by semicolons
};

// The settings as values, with the laboratories; throws Error (ConversionError for a text that is
// no number) naming what does not read.
InterlaboratoryInput readInterlaboratoryInput(const InterlaboratoryTexts &texts,
                                              std::vector<LaboratoryResult> laboratories);

// One column of the table of laboratories: its key (the CSV header, the JSON name), its heading
// and tooltip in the window, and its text for a laboratory.
struct InterlaboratoryColumn
{
    const char *key;
    const char *heading;
    const char *tooltip;
    std::string (*text)(const LaboratoryScores &, const InterlaboratoryResult &);
    bool verdict = false; // a verdict column: "U" is marked in the window
    // A number's column: its value (none where the text is empty) and the decimals its text
    // shows, so a workbook holds the number; nullptr for a column of texts.
    std::optional<double> (*value)(const LaboratoryScores &) = nullptr;
    int decimals = 0;
};

const std::vector<InterlaboratoryColumn> &interlaboratoryColumns();

// The summary above the table: "label: text" pairs, in order.
struct InterlaboratorySummaryLine
{
    const char *key;
    const char *label;
    std::string text;
};
std::vector<InterlaboratorySummaryLine> interlaboratorySummary(const InterlaboratoryResult &result);

// The table as CSV: the column keys, then a row per laboratory, numbers with a full stop.
std::string interlaboratoryCsv(const InterlaboratoryResult &result);

// The table as an xlsx workbook at `path`, written atomically: a sheet "Laboratories" of the CSV's
// columns (numbers as numbers with the decimals the table shows) and a sheet "Comparison" of the
// settings, the robust statistics, the notes, `date` and the program. Throws FileError where the
// file cannot be written whole, the old one kept.
void writeInterlaboratoryWorkbook(const std::string &path, const InterlaboratoryResult &result,
                                  const InterlaboratoryTexts &texts, const std::string &date);

// The report: the settings, the summary, the notes and the table in fixed columns, each score
// beside its verdict.
void writeInterlaboratoryReport(const InterlaboratoryResult &result,
                                const InterlaboratoryTexts &texts, const std::string &mainCaption,
                                ReportView &report);

} // namespace orbela
