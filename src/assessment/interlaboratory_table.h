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

// The report: the settings, the summary, the notes and the table in fixed columns, each score
// beside its verdict.
void writeInterlaboratoryReport(const InterlaboratoryResult &result,
                                const InterlaboratoryTexts &texts, const std::string &mainCaption,
                                ReportView &report);

} // namespace orbela
