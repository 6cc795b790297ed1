#pragma once

#include "assessment/curve_uncertainty.h"
#include "calibration/curve_file.h"
// The types of the unit's interface, which a window's commands on a curve take with it.
#include "calibration/main_fields.h" // IWYU pragma: export
#include "common/errors.h"
#include "common/fields.h" // IWYU pragma: export
#include "common/plain_fields.h" // IWYU pragma: export
#include "reports/report_text.h" // IWYU pragma: export

#include <optional>
#include <string>

namespace orbela {

// The calibration curve with its covariance, as every window that reads a dose off a curve takes
// it: its fields, read into an input, copied from the main window or a curve file, and written
// into a report. Its widgets are CurveGroup (curve_group.h); its chart is CurveBandChart.
//
// A window that takes a curve:
//   1. holds a CurveGroup, and gives its commands the group's fields (CurveGroup::fields(), or
//      PlainCurveFields in orbela-calc and the tests);
//   2. fills it at opening with copyCurveFromMain (or readCurveFileInto), and says
//      curveSourceNote where it keeps a curve that is not the main window's fit;
//   3. at Count, readCurve into the UncertaintyInput of its evaluation, which checks it
//      (checkCovariance) and reads doses with doseOfYield (curve_dose.h);
//   4. draws the result with drawCurveChart and reports the curve with writeCurveReport.

inline const char *const kCurveLabelC = "c =";
inline const char *const kCurveLabelB = "b =";
inline const char *const kCurveLabelA = "a =";
inline const char *const kCurveLabelVarC = "Var(c) =";
inline const char *const kCurveLabelCovCB = "Cov(c,b) =";
inline const char *const kCurveLabelCovCA = "Cov(c,a) =";
inline const char *const kCurveLabelVarB = "Var(b) =";
inline const char *const kCurveLabelCovBA = "Cov(b,a) =";
inline const char *const kCurveLabelVarA = "Var(a) =";
inline const char *const kCurveLabelDispersion = "Overdispersion (chi-square/df) =";

// The methods of a dose's limits off the curve with its covariance, as the windows' tables of
// methods name them.
inline const char *const kMethodMerkle83 = "Merkle 83 %/83 %";
inline const char *const kMethodMerkle95 = "Merkle 95 %/95 %";
inline const char *const kMethodDelta = "Delta method 95 %";

// The over-dispersion choice: Automatic (scale the covariance by a dispersion above 1), Poisson
// (never), Quasi-Poisson (always), or the covariance as a curve file gives it (never: the file's
// covariance is already as it is to be used).
inline const char *const kUncModeAutomatic = "Automatic";
inline const char *const kUncModePoisson = "Poisson";
inline const char *const kUncModeQuasi = "Quasi-Poisson";
inline const char *const kCurveModeAsFile = "As the curve file gives it";

inline const char *const kCurveNoCurveNote
    = "Type the calibration curve with its covariance, or fit it in the main window first.";
inline const char *const kUncCovarianceUnknownNote
    = "The covariance of these coefficients is not known (they are not the last fit's): please "
      "type it.";
inline const char *const kCurveKeptNote
    = "The curve shown is the one kept from this window's last use, not the main window's fit: "
      "\"Take the main window's curve\" takes that instead.";
inline const char *const kCurveFromFileNote = "The curve is read from a curve file and used as "
                                              "stored: its covariance is not scaled again.";

inline const char *const kCurveStandardErrorsNote
    = "The curve file gives standard errors only: the covariance is taken as diagonal, and the "
      "limits are approximate.";

// The curve's fields: c, b, a, the six covariance elements, the calibration's over-dispersion
// and the choice of what it does to the covariance (one of the kUncMode... texts, or
// kCurveModeAsFile).
struct CurveFields
{
    TextField &c, &b, &a;
    TextField &varC, &covCB, &covCA, &varB, &covBA, &varA;
    TextField &dispersion; // the calibration's chi-square/df, typed or from the fit; may be empty
    TextField &overdispersion;
};

// What readCurve and copyCurveFromMain say about where the curve came from, for the notes.
enum class CurveSource {
    None, // no curve: the fields are empty for one to be typed
    MainFit, // the main window's curve with its last fit's covariance
    MainWithoutCovariance, // the main window's coefficients; their covariance is not known
    File, // a curve file
};

// Copies the main window's curve: its coefficients (none where it shows none or three zeros),
// the fit's covariance and over-dispersion only when its coefficient fields still hold the texts
// that fit wrote; otherwise empty covariance fields and an over-dispersion of 1. The choice
// becomes Automatic where it said "as the curve file gives it".
CurveSource copyCurveFromMain(CurveFields &f, const MainFields &main);

// The note that goes with a source (kCurveNoCurveNote, kUncCovarianceUnknownNote, ...); empty
// for the main window's fit.
std::string curveSourceNote(CurveSource source);

// Whether the fields hold exactly what copyCurveFromMain would write now: a window that kept its
// curve from an earlier use notes it when they do not.
bool curveIsMainFit(const CurveFields &f, const MainFields &main);

// Whether the fit state's covariance belongs to the coefficients the main window shows: the last
// fit completed and wrote exactly these texts. Never another curve's covariance.
bool fitCovarianceKnown(const MainFields &main);

// The main window's curve with the fit's covariance and over-dispersion, as the window takes them
// (through the texts it shows them in), for an acute exposure; none where the covariance of these
// coefficients is not known. The observation is left to the caller.
std::optional<UncertaintyInput> knownCurveUncertainty(const MainFields &main);

// A curve file's curve into the fields, the choice set to kCurveModeAsFile and the dispersion
// emptied. `assayOfWindow` is the window's own assay: where the file's is another, the returned
// note says so (empty otherwise).
std::string readCurveFileInto(CurveFields &f, const CurveFile &file, CurveAssay assayOfWindow);

// "Open curve file...": asks for a file, reads it into the fields (readCurveFileInto) and returns
// the notes that go with it (kCurveFromFileNote, the assay's); none where the user cancelled or
// the file could not be read, which `ui` was told, naming the file and the fault.
std::optional<std::string> openCurveFileCommand(CurveFields &f, CurveAssay assayOfWindow,
                                                CommandUi &ui);

// The curve the window "Calibration from cell distributions..." fitted last while the program
// runs, its covariance as the fit gives it: a window that takes a curve may take it as it takes a
// curve file. Kept for the windows' thread alone.
void keepDistributionsFit(std::optional<CurveFile> curve); // none forgets it
std::optional<CurveFile> lastDistributionsFit();

inline const char *const kCurveFromDistributionsNote
    = "The curve is the last fit of the window \"Calibration from cell distributions...\", used "
      "as that fit gives it: its covariance is not scaled again.";
inline const char *const kCurveNoDistributionsFitMessage
    = "No curve has been fitted in the window \"Calibration from cell distributions...\" yet.";

// "Take the distributions' fit": that curve into the fields as a curve file is read, and the notes
// that go with it; none where there is no fit yet, which `ui` was told.
std::optional<std::string> takeDistributionsFitCommand(CurveFields &f, CurveAssay assayOfWindow,
                                                       CommandUi &ui);

// Reads the fields into `in` (c, b, a, covariance, dispersion, mode); the message naming the bad
// field where one is bad, and `in` then partly written.
std::optional<std::string> readCurve(const CurveFields &f, UncertaintyInput &in);

// The curve's lines of a report: its equation (`yieldUnit` per cell), c, b, a, the covariance
// one element a line, the over-dispersion (`scale`: what it did, as scaleText says it) and the
// choice.
void writeCurveReport(const CurveFields &f, const std::string &yieldUnit, const std::string &scale,
                      ReportView &report);

// The notes field of a dose read off the curve: the notes, then the messages that say why a limit
// is missing. Without a dose the message box says that there is none (kUncNoDoseMessage, then not
// repeated in the notes). Returns whether there is a dose.
bool showDoseNotes(TextField &field, const std::vector<std::string> &notes,
                   const std::vector<std::string> &messages, bool dose, CommandUi &ui);

// A Count's evaluation of what its fields read: none where the reading stopped (it said why), or
// where the evaluation threw, said as "<what> could not be computed: <why>".
template<typename Reading, typename Evaluate>
auto evaluateRead(const std::optional<Reading> &reading, Evaluate evaluate, const char *what,
                  CommandUi &ui) -> std::optional<decltype(evaluate(*reading))>
{
    if (!reading)
        return std::nullopt;
    try {
        return evaluate(*reading);
    } catch (const std::exception &e) {
        ui.message(std::string(what) + " could not be computed: " + sentenceEnd(e));
        return std::nullopt;
    }
}

// The chart's series and its level choice ("83 %" or "95 %").
struct CurveChartFields
{
    TextField &level;
    SeriesField &curve, &bandUpper, &bandLower;
    SeriesField &yieldLine, &yieldLclLine, &yieldUclLine;
    SeriesField &doseLine, &doseLclLine, &doseUclLine;
};

// `curve` with the band of Merkle's limits at the level chosen, from 0 to a little beyond the dose
// and its upper limit, the yield and its limits across, the dose and its limits up; a line that
// does not exist (a yield below 0, a missing limit) is cleared. Nothing without a dose. Count draws
// it; a change of level draws it again alone.
void drawCurveChart(CurveChartFields f, const CurveInUse &curve, double yield,
                    const std::optional<double> &dose, const MerkleLimits &merkle83,
                    const MerkleLimits &merkle95);

// The chart of a result, as drawCurveChart draws it from its curveInUse(), yield, dose, merkle83
// and merkle95; nothing without a result. A change of the level draws it again so.
template<typename Result> void drawResultChart(CurveChartFields f, const std::optional<Result> &r)
{
    if (r)
        drawCurveChart(f, r->curveInUse(), r->yield, r->dose, r->merkle83, r->merkle95);
}

// Every series of the chart cleared.
void clearCurveChart(CurveChartFields f);

struct PlainCurveFields
{
    PlainTextField c, b, a, varC, covCB, covCA, varB, covBA, varA, dispersion, overdispersion;

    CurveFields fields()
    {
        return {c, b, a, varC, covCB, covCA, varB, covBA, varA, dispersion, overdispersion};
    }
};

struct PlainCurveChartFields
{
    PlainTextField level;
    PlainSeries curve, bandUpper, bandLower, yieldLine, yieldLclLine, yieldUclLine, doseLine,
        doseLclLine, doseUclLine;

    CurveChartFields fields()
    {
        return {level,        curve,        bandUpper, bandLower,   yieldLine,
                yieldLclLine, yieldUclLine, doseLine,  doseLclLine, doseUclLine};
    }
};

} // namespace orbela
