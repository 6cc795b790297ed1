#pragma once

// A mixed field read from its texts and shown as texts: what the window and orbela-calc both type
// and show, so that they agree digit for digit.

#include "assessment/mixed_field.h"
#include "calibration/curve_file.h"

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
    // Where the curves came from, when that matters to their reading (a curve file's curve is
    // used as stored), a note each: shown before the evaluation's notes and in the report.
    std::vector<std::string> curveNotes;
};

// A curve file's curve as the window shows it after "Open curve file..." (readCurveFileInto:
// every number in the general format), and in `note` what the window then notes, the curve
// named: "Gamma curve: The curve is read from a curve file ...", with the standard errors' and
// the assay's notes where they apply.
MixedFieldCurveTexts curveFileTexts(const CurveFile &file, const std::string &curveName,
                                    std::string &note);

// The values; throws Error naming the field whose text does not read ("Gamma curve: Var(b)").
// A curve needs c, b, Var(c), Cov(c,b) and Var(b); a, when typed and not 0, its three terms too
// (an empty a is 0, and so are the terms of an empty or zero a).
MixedFieldInput readMixedFieldInput(const MixedFieldTexts &texts);

// The field as the other of the ratio and the neutron fraction shows it while one is typed:
// F = R/(1 + R) for a typed ratio R, R = F/(1 - F) for a typed fraction F, computed as the
// evaluation computes them, in the general format. Empty where the typed text does not read,
// lies outside its range (R below 0, F outside [0, 1]) or, for F = 1 (pure neutrons), has no
// ratio.
std::string followingFieldText(const std::string &typed, bool typedIsFraction);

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
