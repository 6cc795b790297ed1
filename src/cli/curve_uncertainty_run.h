#pragma once

// What the subcommands of the window "Dose with curve uncertainty..." share: its options and one
// run of its Count on plain fields, as a user would type them over what the window copied.

#include "assessment/curve_uncertainty_command.h"
#include "cli/calc_common.h"

#include <optional>
#include <string>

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
    void check(const std::string &command) const;

    Calibration calibration() const { return m_calibration.given(); }

    // The covariance elements and the overdispersion given, typed over these fields (Var(c),
    // Cov(c,b), Cov(c,a), Var(b), Cov(b,a), Var(a)); those not given keep their texts.
    void typeCovariance(TextField *const (&covariance)[6], TextField &dispersion) const;

    // The window opened on the calibrated main window, the options and the observation typed
    // over the copied fields, then "Count". What the window showed goes into `shown`, with the
    // result's notes; its own messages are left to the caller, which knows which it prints.
    // Only `methods` are computed (a batch told to leave some out); `checked` is the check of
    // the covariance of curveInput(calibrated), where a batch made it once for its rows.
    std::optional<UncertaintyResult> evaluate(const PlainMainFields &calibrated,
                                              const CurveUncertaintyObservation &observation,
                                              PlainCurveUncertaintyFields &window, Shown &shown,
                                              UncertaintyMethods methods = {},
                                              const CovarianceCheck *checked = nullptr) const;

    // The curve and its covariance as the window reads them, without an observation; none where
    // they do not read (the window's Count says why, row by row).
    std::optional<UncertaintyInput> curveInput(const PlainMainFields &calibrated) const;

private:
    CalibrationOptions m_calibration;
    std::string m_covariance[6];
    CLI::Option *m_covarianceOptions[6] {};
    std::string m_dispersion, m_t, m_t0, m_mode = "auto";
};

} // namespace orbela::cli
