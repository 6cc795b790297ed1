#pragma once

// What the subcommands of the window "Dose with curve uncertainty..." share: its options and one
// run of its Count on plain fields, as a user would type them over what the window copied.

#include "assessment/curve_uncertainty_command.h"
#include "cli/calc_common.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace orbela::cli {

// What is typed into the window's observation besides the options.
struct CurveUncertaintyObservation
{
    // Typed into the main window, which the opener copies; none leaves its texts.
    std::optional<std::string> aberrations, cells;
    std::string counts; // C0,C1,...: the distribution; empty for none
    std::optional<std::string> meanLethalDose; // D0 as typed; none keeps the window's default
};

// A value that may not exist, in JSON: the number, or null.
nlohmann::ordered_json jsonNumber(const std::optional<double> &v);
// Merkle's limits at one level, as the JSON of `uncertainty` and `translocations` gives them; with
// `pieces`, the confidence set's pieces as well (uncertainty's).
nlohmann::ordered_json merkleJson(const MerkleLimits &m, bool pieces);

// A window's text as orbela-calc prints it: its JSON key, and its label in the plain output.
struct WindowText
{
    std::string key, label, text;
};

// The end of a run of a method's window: the result's notes and its messages (each once) added to
// what was shown, then the window's texts as "label text" lines with the notes after them, or one
// JSON object of the texts, the notes, the messages and `values` (none where the Count gave no
// result); the exit status of `finish`.
int printWindowResult(std::ostream &out, std::ostream &err, bool json,
                      const std::vector<WindowText> &texts, Shown &shown,
                      const std::vector<std::string> &resultNotes,
                      const std::vector<std::string> &resultMessages,
                      const nlohmann::ordered_json *values);

// A method's window run as a user would: `count` opens it on the calibrated main window, types
// the options over its fields and presses Count (none where it refused, said through its ui), as
// runShowing runs it unless the calibration already showed something; then printWindowResult with
// the window's `texts()` and the result's `values(result)`.
template<typename Count, typename Texts, typename Values>
int runMethodWindow(std::ostream &out, std::ostream &err, bool json, PlainMainFields &plain,
                    Shown &shown, Count count, Texts texts, Values values)
{
    decltype(count(std::declval<MainFields &>(), std::declval<RecordingUi &>())) result;
    if (shown.ok()) {
        MainFields main = plain.fields();
        RecordingUi ui;
        runShowing(shown, ui, [&] { result = count(main, ui); });
    }
    const auto shownValues = result ? std::optional(values(*result)) : std::nullopt;
    return printWindowResult(out, err, json, texts(), shown,
                             result ? result->notes : std::vector<std::string>(),
                             result ? result->messages : std::vector<std::string>(),
                             shownValues ? &*shownValues : nullptr);
}

// The choice of --overdispersion (auto, poisson or quasi) typed into the curve's fields.
void typeOverdispersion(CurveFields &curve, const std::string &mode);

class CurveUncertaintyOptions
{
public:
    CurveUncertaintyOptions() = default;
    CurveUncertaintyOptions(const CurveUncertaintyOptions &) = delete; // the options point into it
    CurveUncertaintyOptions &operator=(const CurveUncertaintyOptions &) = delete;

    // The curve: the calibration, the six covariance elements and the overdispersion.
    void addCurve(CLI::App &command);
    // The exposure: its time and lifetime, and how the overdispersion is used.
    void addExposure(CLI::App &command);

    // A usage mistake: no calibration, or typed coefficients without their covariance.
    void check(const std::string &command);

    // An option --curve excludes (a subcommand's own --overdispersion).
    void excludedByCurve(CLI::Option *option) { m_calibration.excludedByCurve(option); }
    void setAssay(CurveAssay assay) { m_calibration.setAssay(assay); }

    // Whether the curve comes from --curve FILE: its covariance is used as stored, no
    // --overdispersion choice (the options exclude it).
    bool fromCurveFile() const { return m_calibration.fromCurveFile(); }

    Calibration calibration() const { return m_calibration.given(); }

    // The covariance elements and the overdispersion given, typed over the curve's fields;
    // those not given keep their texts.
    void typeCovariance(CurveFields &curve) const;

    // With --curve, the curve file read into the window's curve as "Open curve file..." reads
    // it (the choice "as the curve file gives it"); nothing otherwise.
    void typeCurveFile(CurveFields &curve) const;

    // The window opened on the calibrated main window, the options and the observation typed
    // over the copied fields, then "Count". What the window showed goes into `shown`, with the
    // result's notes; its own messages are left to the caller, which knows which it prints.
    // Only `methods` are computed (a batch told to leave some out); `checked` is the check of
    // the covariance of curveInput(calibrated), where a batch made it once for its rows.
    // `opened`, where given, is openedWindow(calibrated): a batch opens the window once, and
    // each row types its counts into a copy of it.
    std::optional<UncertaintyResult>
    evaluate(const PlainMainFields &calibrated, const CurveUncertaintyObservation &observation,
             PlainCurveUncertaintyFields &window, Shown &shown, UncertaintyMethods methods = {},
             const CovarianceCheck *checked = nullptr,
             const PlainCurveUncertaintyFields *opened = nullptr) const;

    // The window as evaluate leaves it just before its Count, the options typed, for an
    // observation of aberrations and cells: only those two fields then differ from row to row
    // (the window copies them from the main window as typed). None where opening it says
    // something or fails: each row then opens its own, and says so.
    std::optional<PlainCurveUncertaintyFields>
    openedWindow(const PlainMainFields &calibrated) const;

    // The curve and its covariance as the window reads them, without an observation; none where
    // they do not read (the window's Count says why, row by row).
    std::optional<UncertaintyInput> curveInput(const PlainMainFields &calibrated) const;

private:
    // The window opened on the calibrated main window with the options typed over its fields,
    // the curve file's curve too where `curveFile`; false where it may not open (`ui` says why).
    // The main window's observation is `observed`, which the window copies.
    bool openOnCurve(const PlainMainFields &calibrated, const ObservationTexts &observed,
                     PlainCurveUncertaintyFields &window, bool curveFile, CommandUi &ui) const;

    CalibrationOptions m_calibration;
    std::string m_covariance[6];
    CLI::Option *m_covarianceOptions[6] {};
    std::string m_dispersion, m_t, m_t0, m_mode = "auto";
};

} // namespace orbela::cli
