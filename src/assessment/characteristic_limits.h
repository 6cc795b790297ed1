#pragma once

#include "calibration/main_fields.h"
#include "common/fields.h"
#include "common/plain_fields.h"
#include "reports/report_text.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The characteristic limits of a count against the background: the decision threshold (the
// highest count in n cells still consistent with no exposure) and the detection limit (the true
// mean count that exceeds the decision threshold with probability 1 - beta), as counts and as
// doses on the calibration curve.

// The window's captions, which its report and orbela-calc repeat.
inline const char *const kClCaption = "Decision threshold and detection limit";
inline const char *const kClControlOption = "Control count";
inline const char *const kClRateOption = "Background rate";
inline const char *const kClControlAberrationsLabel = "Control aberrations:";
inline const char *const kClControlCellsLabel = "Control cells:";
inline const char *const kClRateLabel = "Aberrations per cell:";
inline const char *const kClAlphaLabel = "Alpha:";
inline const char *const kClBetaLabel = "Beta:";
inline const char *const kClCellNumbersLabel = "Numbers of cells:";
inline const char *const kClCellsHeading = "Cells";
inline const char *const kClThresholdHeading = "Decision threshold";
inline const char *const kClDetectionHeading = "Detection limit";
inline const char *const kClMinimumDoseHeading = "Minimum resolvable dose [Gy]";
inline const char *const kClDetectionDoseHeading = "Dose at detection limit [Gy]";

inline const char *const kClDefaultCellNumbers = "20, 50, 100, 200, 500, 1000";
inline const char *const kClDefaultAlpha = "0.05";
inline const char *const kClDefaultBeta = "0.1";

// The largest count the decision threshold's search tries: the largest the program counts in
// 32 bits. Only a background of billions of aberrations has no threshold below it.
inline constexpr int kClMaxSearchedCount = std::numeric_limits<int>::max();
// The rows of the table.
inline constexpr int kClMaxCellNumbers = 20;
// The largest number of cells or aberrations a field takes.
inline constexpr double kClMaxWhole = 1e9;

inline const char *const kClNoControlCellsMessage
    = "The control must have at least one cell scored. Please, change the control cells.";
inline const char *const kClNoCellNumbersMessage = "Please, enter at least one number of cells.";
inline const char *const kClTooManyCellNumbersMessage
    = "The table holds at most 20 numbers of cells. Please, shorten the list.";
inline const char *const kClNoThresholdMessage
    = "No count up to 2147483647 aberrations, the most the program counts, differs from the "
      "background for ";
inline const char *const kClNotReachedMessage
    = "The calibration curve does not reach the yield of a limit, so that limit has no dose; "
      "it is shown as \"not reached\".";
inline const char *const kClNotReachedText = "not reached";
inline const char *const kClNoThresholdText = "none up to 2147483647";

// The two exact two-sided tests. The p-value is the sum of the probabilities of all outcomes at
// most as probable as the observed one (to a relative 1e-7), each tail from the regularized
// incomplete beta or gamma function.
double binomialTestPValue(std::int64_t successes, std::int64_t trials, double probability);
double poissonTestPValue(std::int64_t count, double mean);

// The background: a control count, or a rate per cell taken as known.
struct Background
{
    bool isRate = false;
    double controlAberrations = 0; // whole, >= 0
    double controlCells = 1; // whole, > 0
    double rate = 0; // >= 0
};

// y aberrations in n cells against the background: the binomial test of y in y + y0 trials with
// probability n / (n + n0), or the Poisson test of y with mean rate * n.
double backgroundTestPValue(const Background &background, std::int64_t aberrations, double cells);

// Whether y / n is above the background's rate.
bool aboveBackground(const Background &background, std::int64_t aberrations, double cells);

// The smallest y >= 1 above the background with a p-value below alpha, less one; nothing when no
// y up to kClMaxSearchedCount is. The same y as trying every count in turn, with far fewer tests:
// bisection for the rate, whose p-value only falls as y grows; for a control, whose p-value can
// rise again, only the counts where it can fall.
std::optional<int> decisionThreshold(const Background &background, double cells, double alpha);

// The mean count whose Poisson probability of at most `threshold` is beta.
double detectionLimit(int threshold, double beta);

// The smallest dose >= 0 at which a D^2 + b D + c reaches the yield: 0 where the yield is at most
// c, nothing where the curve never reaches it.
std::optional<double> doseOnCurve(double yield, double a, double b, double c);

struct CharacteristicLimitsRow
{
    double cells = 0;
    std::optional<int> decisionThreshold; // nothing: none up to kClMaxSearchedCount
    // Present with the threshold; a dose is nothing where the curve does not reach its yield.
    std::optional<double> detectionLimit;
    std::optional<double> minimumResolvableDose;
    std::optional<double> doseAtDetectionLimit;
};

CharacteristicLimitsRow characteristicLimitsRow(const Background &background, double cells,
                                                double alpha, double beta, double a, double b,
                                                double c);

// The main window's observation tested against the background.
struct ObservationTest
{
    std::int64_t aberrations = 0;
    double cells = 0;
    std::optional<int> decisionThreshold;
    bool exceeds = false;
    double pValue = 1;
};

struct CharacteristicLimits
{
    std::vector<CharacteristicLimitsRow> rows;
    std::optional<ObservationTest> observation;
};

struct CharacteristicLimitsFields
{
    TextField &CoefficientC; // copied from the main window
    TextField &CoefficientB;
    TextField &CoefficientA;
    FlagField &UseRate; // the background is a rate, not a control count
    TextField &ControlAberrations;
    TextField &ControlCells;
    TextField &BackgroundRate;
    TextField &Alpha;
    TextField &Beta;
    TextField &CellNumbers; // whole numbers separated by commas, semicolons or blanks
    TextField &ObservedAberrations; // copied from the main window
    TextField &ObservedCells;
    Grid
        &Table; // cells, decision threshold, detection limit, the two doses; kClMaxCellNumbers rows
    TextField &Verdict; // the observation's test
    SeriesField &MinimumDoseSeries; // against the number of cells
    SeriesField &DetectionDoseSeries;
};

// The opener's check on the main window: coefficients to work with.
bool characteristicLimitsMayOpen(const MainFields &main, CommandUi &ui);

// The start texts, and what the opener copies from the main window.
void setUpCharacteristicLimitsFields(CharacteristicLimitsFields &fields);
void characteristicLimitsOpen(CharacteristicLimitsFields &fields, const MainFields &main);

// "Open curve file...": asks for a curve file and takes its c, b and a over the main window's
// (the limits need no covariance); false where the user cancelled or the file cannot be used,
// which `ui` was told. A curve of another assay than dicentrics is said too, and taken.
bool characteristicLimitsOpenCurveFile(CharacteristicLimitsFields &fields, CommandUi &ui);

// "Count": reads and checks every input (a bad one is named in one message and nothing is
// counted), fills the table, the chart and the verdict. Returns the values shown, or nothing.
std::optional<CharacteristicLimits>
characteristicLimitsCountCommand(CharacteristicLimitsFields &fields, CommandUi &ui);

// "Clear": the table, the chart and the verdict.
void characteristicLimitsClearCommand(CharacteristicLimitsFields &fields);

// The texts of a row as the table shows them: cells, threshold, limit, the two doses.
std::vector<std::string> characteristicLimitsRowTexts(const CharacteristicLimitsRow &row);

void writeCharacteristicLimitsReport(const CharacteristicLimitsFields &fields,
                                     const std::string &mainCaption, ReportView &report);

struct PlainCharacteristicLimitsFields
{
    PlainTextField CoefficientC, CoefficientB, CoefficientA;
    PlainFlag UseRate;
    PlainTextField ControlAberrations, ControlCells, BackgroundRate, Alpha, Beta, CellNumbers,
        ObservedAberrations, ObservedCells;
    PlainGrid Table {5, kClMaxCellNumbers + 1};
    PlainTextField Verdict;
    PlainSeries MinimumDoseSeries, DetectionDoseSeries;

    CharacteristicLimitsFields fields()
    {
        return {CoefficientC,        CoefficientB,   CoefficientA, UseRate, ControlAberrations,
                ControlCells,        BackgroundRate, Alpha,        Beta,    CellNumbers,
                ObservedAberrations, ObservedCells,  Table,        Verdict, MinimumDoseSeries,
                DetectionDoseSeries};
    }
};

} // namespace orbela
