#pragma once

// A batch of samples: each one's dose by the main window's Count (beyond the count it takes, by
// the closed form of the same limits), and its triage band.

#include "assessment/count_beyond_grid.h"
#include "assessment/curve_uncertainty_command.h"
#include "assessment/dose_posterior.h"
#include "calibration/main_fields.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

class CsvReader;

// One sample as typed, pasted or read: its name and its counts as texts.
struct SampleInput
{
    std::string name;
    std::string aberrations;
    std::string cells;
};

// What the main window's Count shows for one sample, or why it shows none.
struct SampleCount
{
    // The texts of Edit9..Edit11 and Edit6..Edit8; empty when the sample was not estimated.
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

// The curve a batch is counted on: the coefficients as the main window held them (typed or fitted)
// when the batch began, read as its Count reads them.
struct CurveTexts
{
    std::string c, b, a;
};
// The coefficients of a main window's fields (Edit1..Edit3).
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

// The samples of a CSV file with the columns sample, aberrations and cells (in any order and
// case, among others) after a header line. A malformed line is a sample with its own error, so
// the others go on.
class SampleReader
{
public:
    // Reads the header; throws std::runtime_error when the file is empty or lacks a column.
    explicit SampleReader(std::istream &in);
    ~SampleReader();
    SampleReader(const SampleReader &) = delete;
    SampleReader &operator=(const SampleReader &) = delete;

    // The next sample, blank lines skipped; false at the end. `error` says why a line holds no
    // sample (a malformed record, too few fields); the fields it has are still given.
    bool next(SampleInput &sample, std::string &error);

private:
    CsvReader *m_reader;
    std::size_t m_sample = 0, m_aberrations = 0, m_cells = 0;
};

// A pasted block of rows, one record a line, or why a line holds none: read as a samples file is
// read (the same records and errors), without its header. A spreadsheet's tab-separated copy
// quotes a cell with a line break as CSV does, so both are read alike: CR, LF and CR LF end a
// line, a line break in quotes stays in its cell, and a malformed line is an error row. Each cell
// of a tab-separated copy goes through `trimTabbed` where it is given (a spreadsheet pads its
// cells); then the empty record a last line end leaves behind is dropped.
struct PastedRecord
{
    std::vector<std::string> cells;
    std::string error;
};
std::vector<PastedRecord>
readPastedRecords(const std::string &text,
                  const std::function<std::string(const std::string &)> &trimTabbed = {});

// The triage bands: [0, L1), [L1, L2), ..., [Ln, infinity) for ascending limits L1 < ... < Ln.
struct TriageBands
{
    std::vector<double> limits {1.0, 2.0};
    // A sample's band by its posterior rather than its dose: [L_i, L_i+1) where P(D > L_i) >= 0.5
    // and P(D > L_i+1) < 0.5, which is the band of the posterior's median (the median rule).
    bool byProbability = false;

    int count() const { return static_cast<int>(limits.size()) + 1; }
    // The band of a dose as computed (a negative dose is in the first band).
    int bandOf(double dose) const;

    enum class LabelText {
        // As the window and the report show it: "[0, 0.5) Gy", "[2, ∞) Gy"; with a decimal
        // comma the bounds are separated by a semicolon, "[0; 0,5) Gy".
        Shown,
        // ASCII with the full stop in every locale, for files other programs read:
        // "[0, 0.5) Gy", "[2, inf) Gy".
        File,
    };
    // Throws std::out_of_range for a band that is not one of these.
    std::string label(int band, LabelText text = LabelText::Shown) const;
};

// How the bands were assigned, as the report and the workbook record it.
inline const char *const kBandRuleByDose = "by dose";
inline const char *const kBandRuleByProbability
    = "by probability (the band of the posterior's median)";
inline const char *bandRuleText(const TriageBands &bands)
{
    return bands.byProbability ? kBandRuleByProbability : kBandRuleByDose;
}

inline const char *const kBandLimitsMessage
    = "The band limits must be doses in Gy above 0, in ascending order, separated by \";\" "
      "(at most 20). Please, change them.";

// The limits as typed: numbers separated by ";" or blanks, with the locale's decimal mark (or a
// full stop), ascending, above 0, at most 20; nothing when they are not.
std::optional<TriageBands> parseBandLimits(const std::string &text);
// The limits as the field shows them: "1; 2".
std::string bandLimitsText(const TriageBands &bands);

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

// Whether the main window holds a curve to count a batch on (coefficients given, not all 0);
// otherwise it says so.
bool batchMayOpen(const MainFields &main, CommandUi &ui);

// The curve's uncertainty (see knownCurveUncertainty) as every row of a batch uses it: its
// covariance depends on the curve alone, so it is checked once, here, for all the rows.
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

// A number's text as this locale shows it, with the full stop and without grouping, as programs
// that read files expect it in every locale: "2.070,4700" is "2070.4700".
std::string withFullStop(const std::string &shown);

// One column of the batch, as every writer of the batch takes it: the window's table (its heading
// and tooltip, the text it shows), the window's CSV and workbook (the key of their header, the
// row's cell), the report's record, and orbela-calc's `dose --samples` (its own key where it names
// the column its own way).
struct BatchColumn
{
    enum class Kind {
        Text, // copied from the input, or a message: guarded against being read as a formula
        Count, // a count as typed: the integer read where it is one
        Number, // a result as shown: written as the number
        Label, // a text of the program's own (a band's label, "yes"/"no")
    };
    // Who writes the column.
    enum Writer : unsigned {
        kTable = 1, // the batch window's table
        kFile = 2, // the batch window's CSV and workbook
        kDoseSamples = 4, // orbela-calc dose --samples (and its --xlsx)
    };
    std::string key;
    std::string heading, tooltip;
    Kind kind = Kind::Text;
    // The row's cell, as files hold it: a number in the locale's format (written as the number),
    // a band's label in ASCII; empty where there is none.
    std::function<std::string(const BatchRow &)> cell;
    // The text the window's table shows, where it differs from `cell` (a band's label as shown).
    std::function<std::string(const BatchRow &)> shown;
    unsigned writers = kTable | kFile;
    std::string doseSamplesKey; // orbela-calc's name, where it differs from `key`

    std::string shownText(const BatchRow &row) const { return shown ? shown(row) : cell(row); }
};

// Every column of the batch, in order: the sample and its counts, the Count's results, Merkle's
// 83 % limits, the bands, the note and the error, then the posterior's P(D > L) of each band limit
// and the band of the median rule.
std::vector<BatchColumn> allBatchColumns(const TriageBands &bands);
// Those `writer` writes, in order, named as it names them.
std::vector<BatchColumn> batchColumns(const TriageBands &bands, BatchColumn::Writer writer);
// The window's CSV and workbook.
inline std::vector<BatchColumn> batchColumns(const TriageBands &bands)
{
    return batchColumns(bands, BatchColumn::kFile);
}

// A row as one CSV line of these columns, without its line end.
std::string csvLine(const std::vector<BatchColumn> &columns, const BatchRow &row);
// The header line of these columns, without its line end.
std::string csvHeader(const std::vector<BatchColumn> &columns);

// The rows as CSV for R, Python and spreadsheets, in the order given: the header, then one line
// per row, nothing else (the calibration and the bands are recorded in the report). ASCII where
// the input is; numbers with the full stop and no grouping in every locale, never quoted; texts
// quoted only where RFC 4180 needs it, and those copied from the input or a message guarded
// against being read as formulas.
std::string batchCsv(const std::vector<BatchRow> &rows, const TriageBands &bands);

// A Count of the batch cancelled after `counted` of its `total` samples.
struct BatchCancelled
{
    std::size_t counted = 0, total = 0;
};

// The report: the calibration (coefficients, covariance, phi and k) and the bands, one line per
// sample and the count per band; the Count's cancellation, where it was cancelled.
std::vector<std::string>
batchReportLines(const std::vector<BatchRow> &rows, const BatchCalibration &calibration,
                 const TriageBands &bands,
                 const std::optional<BatchCancelled> &cancelled = std::nullopt);

} // namespace orbela
