#pragma once

// A batch of samples: each one's dose by the main window's Count (beyond the count it takes, by
// the closed form of the same limits), and its triage band. The samples' reading
// (batch_samples.h), the bands (triage_bands.h), the columns and the CSV (batch_columns.h) and
// the report (batch_report.h) each have their own file; this header brings them all.

#include "assessment/batch_samples.h"
#include "assessment/count_beyond_grid.h"
#include "assessment/curve_uncertainty_command.h"
#include "assessment/dose_posterior.h"
#include "assessment/triage_bands.h"
#include "calibration/main_fields.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// What the main window's Count shows for one sample, or why it shows none.
struct SampleCount
{
    // The yield, the count's limits, the dose and its limits as the main window's Count shows them;
    // empty when the sample was not estimated.
    std::string yield, countLcl, countUcl, dose, doseLcl, doseUcl;
    // The messages the Count showed, joined by " | "; empty when the sample was estimated.
    std::string error;
    // The dose and its 95% limits as computed, before rounding for display; a negative value is
    // 0, as the Count shows it. The limits exist only on a curve with a != 0.
    double doseValue = 0;
    std::optional<double> lclValue, uclValue;
    // More aberrations than the main window counts: the count's limits are the closed form's.
    bool closedForm = false;

    bool estimated() const { return error.empty(); }
};

// Messages as one text, joined by " | ". Some (kept as the main window shows them) lack the space
// after a sentence's full stop, which reads as one word in a column: it is put in.
std::string joinedMessages(const std::vector<std::string> &messages);

// The dose and its limits of an estimated sample into its row, shown as the main window's Count
// shows them, with their values as computed (a negative one 0).
void showSampleDose(SampleCount &sample, const DoseResult &dose);

// The curve a batch is counted on is a CurveTexts (main_fields.h): the coefficients as typed,
// read as the main window's Count reads them. Those of a main window's fields:
CurveTexts curveOf(const PlainMainFields &main);

// The main window's Count for one sample, evaluated on values (countBeyondGrid). Any message of
// the Count makes the sample not estimated, as orbela-calc reports it. Beyond 300 aberrations,
// which that Count refuses, the count's exact 95% limits come from the regularized gamma function
// instead of its grid search; the yield, the formats and the dose step are the Count's.
SampleCount countSample(const CurveTexts &curve, const std::string &aberrations,
                        const std::string &cells);
inline SampleCount countSample(const PlainMainFields &calibrated, const std::string &aberrations,
                               const std::string &cells)
{
    return countSample(curveOf(calibrated), aberrations, cells);
}

inline const char *const kCovarianceNotKnownNote
    = "the covariance of these coefficients is not known";

// One row of the batch: the sample, its Count, Merkle's 83 % limits where known, its triage.
struct BatchRow
{
    SampleInput input;
    SampleCount count;
    // Merkle's 83 %/83 % dose limits, as texts and values; empty while the covariance of the
    // coefficients is not known.
    std::string merkleLcl, merkleUcl;
    std::optional<double> merkleLclValue, merkleUclValue;
    std::string note;
    // The triage, for an estimated sample: the band of its dose, the band of its upper limit
    // (none without one), and whether its interval reaches across a band limit.
    std::optional<int> band, bandByUpperLimit;
    std::optional<bool> straddles;
    // The dose's posterior with the curve's uncertainty (uniform prior on [0, 10] Gy), where the
    // covariance is known: P(D > L) of each band limit L it was computed for, as texts and
    // values, its median and the band the median rule gives.
    // New limits take their probabilities from the posterior kept (classifyRow).
    std::optional<DosePosterior> posterior;
    std::vector<double> probabilityLimits;
    std::vector<std::string> pAbove;
    std::vector<double> pAboveValues;
    std::optional<int> bandByProbability;

    // The probabilities of these limits, or none where they were computed for others.
    bool hasProbabilitiesOf(const TriageBands &bands) const
    {
        return posterior && probabilityLimits == bands.limits;
    }
};

// The calibration a batch is counted with, as the export and the report record it.
struct BatchCalibration
{
    std::string c, b, a;
    // The fit's covariance and overdispersion where they belong to these coefficients.
    std::optional<UncertaintyInput> uncertainty;
};

// The curve's uncertainty (a curve group's, readCurve, or knownCurveUncertainty) as every row of a
// batch uses it: its covariance depends on the curve alone, so it is checked once, here, for all
// the rows.
class BatchUncertainty
{
public:
    explicit BatchUncertainty(const UncertaintyInput &curve)
        : m_curve(curve)
        , m_covariance(checkCovariance(curve))
    { }

    const UncertaintyInput &curve() const { return m_curve; }
    const CovarianceCheck &covariance() const { return m_covariance; }

private:
    UncertaintyInput m_curve;
    CovarianceCheck m_covariance;
};

// Counts one sample and sorts it into its band; with the curve's uncertainty, also Merkle's
// 83 %/83 % limits of its dose and its posterior's P(D > L) for each band limit L.
BatchRow computeRow(const CurveTexts &curve, const SampleInput &input, const TriageBands &bands,
                    const std::optional<BatchUncertainty> &uncertainty = std::nullopt);
inline BatchRow computeRow(const PlainMainFields &calibrated, const SampleInput &input,
                           const TriageBands &bands,
                           const std::optional<BatchUncertainty> &uncertainty = std::nullopt)
{
    return computeRow(curveOf(calibrated), input, bands, uncertainty);
}

// The triage of a counted row again, after the bands changed; the posterior's probabilities of
// new limits with it.
void classifyRow(BatchRow &row, const TriageBands &bands);

// How many estimated rows fall in each band by their dose.
std::vector<int> countPerBand(const std::vector<BatchRow> &rows, const TriageBands &bands);

} // namespace orbela

// The batch's writers, which take its rows.
#include "assessment/batch_columns.h" // IWYU pragma: export
#include "assessment/batch_report.h" // IWYU pragma: export
