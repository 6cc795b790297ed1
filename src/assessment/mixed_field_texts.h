#pragma once

// A mixed field read from its texts and shown as texts: what the window and orbela-calc both type
// and show, so that they agree digit for digit.

#include "assessment/mixed_field.h"

#include <string>
#include <vector>

namespace orbela {

class ReportView;

// A curve as typed: c, b, a, then Var(c), Cov(c,b), Cov(c,a), Var(b), Cov(b,a), Var(a).
struct MixedFieldCurveTexts
{
    std::string values[9];
};

struct MixedFieldTexts
{
    MixedFieldCurveTexts gamma, neutron;
    std::string photonFraction = "0";
    bool byFraction = false; // the neutron fraction typed, not the ratio
    std::string ratio, ratioSd, neutronFraction;
    std::vector<std::string> counts; // cells with 0, 1, 2, ... dicentrics; empty texts are 0
};

// The values; throws Error naming the field whose text does not read ("Gamma curve: Var(b)").
MixedFieldInput readMixedFieldInput(const MixedFieldTexts &texts);

// The table of the three doses: a row each (gamma, neutron, total) of the dose, sigma and the 95 %
// limits, empty where a value does not exist.
struct MixedFieldRow
{
    const char *key; // "gamma", "neutron", "total"
    const char *label;
    std::string dose, sigma, lcl, ucl;
};
std::vector<MixedFieldRow> mixedFieldRows(const MixedFieldResult &result);

// The sample's and the field's values as texts, "label: text", in the order shown.
struct MixedFieldLine
{
    const char *key;
    const char *label;
    std::string text;
};
std::vector<MixedFieldLine> mixedFieldLines(const MixedFieldResult &result);

// The report: both curves, the field, the distribution, the table and the notes.
void writeMixedFieldReport(const MixedFieldResult &result, const MixedFieldTexts &texts,
                           const std::string &mainCaption, ReportView &report);

} // namespace orbela
