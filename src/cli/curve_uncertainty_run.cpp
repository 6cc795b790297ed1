#include "cli/curve_uncertainty_run.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace orbela::cli {

void CurveUncertaintyOptions::addCurve(CLI::App &command)
{
    m_calibration.add(command);
    const char *names[] = {"--var-c", "--cov-cb", "--cov-ca", "--var-b", "--cov-ba", "--var-a"};
    for (int i = 0; i < 6; ++i)
        m_covarianceOptions[i]
            = command.add_option(names[i], m_covariance[i], "Covariance element, as typed");
    command.add_option("--dispersion", m_dispersion,
                       "Overdispersion of the calibration (chi-square/df), as typed");
}

void CurveUncertaintyOptions::addExposure(CLI::App &command)
{
    command.add_option("--t", m_t, "Exposure time in hours");
    command.add_option("--t0", m_t0, "Mean lifetime of the lesions in hours");
    command.add_option("--overdispersion", m_mode, "auto, poisson or quasi")
        ->check(CLI::IsMember({"auto", "poisson", "quasi"}));
}

void CurveUncertaintyOptions::check(const std::string &command) const
{
    m_calibration.check(command);
    const bool typed = !m_calibration.given().dataFile;
    for (CLI::Option *o : m_covarianceOptions)
        if (typed && o->count() == 0)
            throw CLI::RequiredError(o->get_name() + " (with typed coefficients)");
}

void CurveUncertaintyOptions::typeCovariance(TextField *const (&covariance)[6],
                                             TextField &dispersion) const
{
    for (int i = 0; i < 6; ++i)
        if (m_covarianceOptions[i]->count() > 0)
            covariance[i]->setText(m_covariance[i]);
    if (!m_dispersion.empty())
        dispersion.setText(m_dispersion);
}

std::optional<UncertaintyResult>
CurveUncertaintyOptions::evaluate(const PlainMainFields &calibrated,
                                  const CurveUncertaintyObservation &observation,
                                  PlainCurveUncertaintyFields &window, Shown &shown,
                                  UncertaintyMethods methods, const CovarianceCheck *checked) const
{
    CurveUncertaintyFields f = window.fields();
    setUpCurveUncertaintyFields(f);
    std::optional<UncertaintyResult> result;
    if (!shown.ok())
        return result;
    PlainMainFields plain = calibrated;
    MainFields main = plain.fields();
    if (observation.aberrations)
        plain.Edit4.setText(*observation.aberrations);
    if (observation.cells)
        plain.Edit5.setText(*observation.cells);
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        if (!curveUncertaintyMayOpen(main, ui))
            return;
        curveUncertaintyOpen(f, main);
        typeCovariance({&f.varC, &f.covCB, &f.covCA, &f.varB, &f.covBA, &f.varA}, f.dispersion);
        if (!observation.counts.empty()) {
            std::stringstream list(observation.counts);
            std::string item;
            int k = 0;
            while (std::getline(list, item, ',')) {
                if (k >= kUncClasses) {
                    ui.message("--counts takes at most " + std::to_string(kUncClasses)
                               + " classes (0 to " + std::to_string(kUncClasses - 1)
                               + " aberrations).");
                    return;
                }
                f.distribution.setCell(1, ++k, item);
            }
        }
        f.t.setText(m_t);
        f.t0.setText(m_t0);
        f.overdispersion.setText(m_mode == "poisson"     ? kUncModePoisson
                                     : m_mode == "quasi" ? kUncModeQuasi
                                                         : kUncModeAutomatic);
        if (observation.meanLethalDose)
            f.meanLethalDose.setText(*observation.meanLethalDose);
        // orbela-calc shows no chart: its points would be computed for nothing.
        result = curveUncertaintyCountCommand(f, ui, Chart::LeftOut, methods, checked);
    });
    if (result)
        shown.notes.insert(shown.notes.end(), result->notes.begin(), result->notes.end());
    return result;
}

std::optional<UncertaintyInput>
CurveUncertaintyOptions::curveInput(const PlainMainFields &calibrated) const
{
    PlainCurveUncertaintyFields window;
    CurveUncertaintyFields f = window.fields();
    setUpCurveUncertaintyFields(f);
    PlainMainFields plain = calibrated;
    MainFields main = plain.fields();
    // An observation that reads, so that only the curve decides.
    plain.Edit4.setText("0");
    plain.Edit5.setText("1");
    RecordingUi ui;
    try {
        if (!curveUncertaintyMayOpen(main, ui))
            return std::nullopt;
        curveUncertaintyOpen(f, main);
        typeCovariance({&f.varC, &f.covCB, &f.covCA, &f.varB, &f.covBA, &f.varA}, f.dispersion);
        f.t.setText(m_t);
        f.t0.setText(m_t0);
        f.overdispersion.setText(m_mode == "poisson"     ? kUncModePoisson
                                     : m_mode == "quasi" ? kUncModeQuasi
                                                         : kUncModeAutomatic);
        return readUncertaintyInput(f, ui);
    } catch (const std::exception &) {
        return std::nullopt; // said by each row's Count
    }
}

} // namespace orbela::cli
