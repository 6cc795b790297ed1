#pragma once

#include "assessment/curve_unit.h"
#include "assessment/micronuclei.h"
#include "calibration/main_fields.h"
#include "common/fields.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"

#include <optional>
#include <string>

namespace orbela {

// The micronucleus window's commands on its fields: what it reads, the texts it writes, its
// chart and its report. orbela-calc micronuclei runs them on plain fields, so both show the same
// digits.

inline const char *const kMnCaption = "Dose from micronuclei (CBMN)";
inline constexpr int kMnClasses = 50; // cells with 0 .. 49 micronuclei
inline constexpr int kMnMethodRows = 3;
inline const char *const kMnMethodDelta = "Delta method 95 %";
inline const char *const kMnMethodMerkle83 = "Merkle 83 %/83 %";
inline const char *const kMnMethodMerkle95 = "Merkle 95 %/95 %";
inline const char *const kMnMainCurveNote
    = "The curve is the main window's fit: make sure it was fitted to micronuclei in binucleated "
      "cells, not to dicentrics.";
inline const char *const kMnNoCurveNote
    = "Type the micronucleus curve with its covariance, or open a curve file.";

struct MicronucleiFields
{
    // The micronucleus curve, its covariance and over-dispersion (curve_unit.h).
    CurveFields curve;
    Grid &distribution; // column 1, rows 1..kMnClasses: cells with 0, 1, ... micronuclei
    CurveChartFields chart; // its level "83 %" or "95 %", and its series
    // The sample's statistics.
    TextField &cells, &micronuclei, &yield, &variance, &dispersionIndex, &u, &uVerdict;
    TextField &sigmaYield, &scale, &dose;
    // Method, dispersion used, yield lower, yield upper, dose lower, dose upper; rows 1..3.
    Grid &methods;
    TextField &notes;
    // What the curve file read into the curve said (its lines: read as stored, another assay):
    // no widget; each Count notes it again while the curve is the file's.
    TextField &curveFileNote;
};

// The start texts: headings, the choices, empty results and distribution.
void setUpMicronucleiFields(MicronucleiFields &f);

// Copies the main window's curve (copyCurveFromMain) with its note; the distribution stays.
void micronucleiOpen(MicronucleiFields &f, const MainFields &main);

// A curve read into the fields (a curve file's, the distributions' fit): its note kept for the
// Count and shown, the results cleared.
void micronucleiCurveTaken(MicronucleiFields &f, const std::string &note);

// "Open curve file...": the file's curve into the fields (openCurveFileCommand), then
// micronucleiCurveTaken; false where the user cancelled or the file could not be read, which `ui`
// was told.
bool micronucleiOpenCurveFile(MicronucleiFields &f, CommandUi &ui);

// Reads the fields; a bad field is a message naming it, and nothing.
std::optional<MicronucleiInput> readMicronuclei(const MicronucleiFields &f, CommandUi &ui);

// "Count": the statistics, the dose and every method's limits into the results and the chart.
// Returns the evaluation when it came to the end.
std::optional<MicronucleiResult> micronucleiCountCommand(MicronucleiFields &f, CommandUi &ui);

// The results and the chart cleared; with `distributionToo`, the distribution as well.
void micronucleiClearCommand(MicronucleiFields &f, bool distributionToo);

// What the covariance carries, as the report and the statistics say it.
std::string micronucleiScaleText(const MicronucleiResult &r, const std::optional<double> &phi);

void writeMicronucleiReport(const MicronucleiFields &f, const std::string &mainCaption,
                            ReportView &report);

struct PlainMicronucleiFields
{
    PlainCurveFields curve;
    PlainGrid distribution {2, kMnClasses + 1};
    PlainCurveChartFields chart;
    PlainTextField cells, micronuclei, yield, variance, dispersionIndex, u, uVerdict;
    PlainTextField sigmaYield, scale, dose;
    PlainGrid methods {6, kMnMethodRows + 1};
    PlainTextField notes, curveFileNote;

    MicronucleiFields fields()
    {
        return {curve.fields(), distribution,    chart.fields(),
                cells,          micronuclei,     yield,
                variance,       dispersionIndex, u,
                uVerdict,       sigmaYield,      scale,
                dose,           methods,         notes,
                curveFileNote};
    }
};

} // namespace orbela
