/*
 * Holds the steps for running the curve uncertainty window from the command line: offering its
 * options, typing them into the window's fields, running its Count and printing the outcome. A
 * caller registers options with addCurve and addExposure, calls check after parsing, then
 * evaluate, and prints through printWindowResult. evaluate, openedWindow and curveInput all open
 * the window through openOnCurve, so the order of typing is settled in one place. For many
 * observations on one curve, openedWindow prepares a window that evaluate copies instead of
 * opening it again. Messages and notes gather in a Shown, which also decides whether evaluate goes
 * on.
 */
#include "cli/curve_uncertainty_run.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace orbela::cli {

nlohmann::ordered_json jsonNumber(const std::optional<double> &v)
{
    using Json = nlohmann::ordered_json;
    return v ? Json(*v) : Json(nullptr);
}

// Adds the result's notes and messages to shown before printing, so the caller's shown is changed.
// The window's texts are printed even when there are errors, and the exit code comes from finish.
int printWindowResult(std::ostream &out, std::ostream &err, bool json,
                      const std::vector<WindowText> &texts, Shown &shown,
                      const std::vector<std::string> &resultNotes,
                      const std::vector<std::string> &resultMessages,
                      const nlohmann::ordered_json *values)
{
    using Json = nlohmann::ordered_json;
    shown.notes.insert(shown.notes.end(), resultNotes.begin(), resultNotes.end());
    // A message already in shown is not added again; the notes above are appended without such a
    // test.
    for (const std::string &message : resultMessages)
        if (std::find(shown.texts.begin(), shown.texts.end(), message) == shown.texts.end())
            shown.texts.push_back(message);
    if (json) {
        Json object = Json::object();
        for (const WindowText &t : texts)
            object[t.key] = t.text;
        object["notes"] = shown.notes;
        object["messages"] = shown.texts;
        // A null values leaves the key out altogether.
        if (values)
            object["values"] = *values;
        out << object.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    } else {
        for (const WindowText &t : texts)
            out << t.label << ' ' << t.text << '\n';
        printNotes(out, shown);
    }
    return finish(err, shown);
}

// When the limits were refused, the band factor and both doses become null, while the yield limits
// are still given. The pieces are added on request.
nlohmann::ordered_json merkleJson(const MerkleLimits &m, bool pieces)
{
    using Json = nlohmann::ordered_json;
    Json limits = {{"band_factor", m.refused ? Json(nullptr) : Json(m.bandFactor)},
                   {"yield_lcl", m.yieldLcl},
                   {"yield_ucl", m.yieldUcl},
                   {"dose_lcl", m.refused ? Json(nullptr) : jsonNumber(m.doseLcl)},
                   {"dose_ucl", m.refused ? Json(nullptr) : jsonNumber(m.doseUcl)}};
    if (pieces) {
        // The confidence set's pieces, [from, to] in Gy; a piece that reaches the end of the
        // search ends at null.
        Json set = Json::array();
        // A piece from 1.2 to 3.4 is written [1.2, 3.4]; one from 5 up to kMaxBandDose is written
        // [5, null].
        for (const auto &[from, to] : m.pieces)
            set.push_back({from, to < kMaxBandDose ? Json(to) : Json(nullptr)});
        limits["pieces"] = set;
    }
    return limits;
}

// The option names follow the field order in typeCovariance, which pairs them by index. Covariance
// and dispersion are registered as excluded by a curve file, which brings its own curve.
void CurveUncertaintyOptions::addCurve(CLI::App &command)
{
    m_calibration.add(command);
    const char *names[] = {"--var-c", "--cov-cb", "--cov-ca", "--var-b", "--cov-ba", "--var-a"};
    for (int i = 0; i < 6; ++i)
        m_covarianceOptions[i]
            = command.add_option(names[i], m_covariance[i], "Covariance element, as typed");
    CLI::Option *dispersion
        = command.add_option("--dispersion", m_dispersion,
                             "Overdispersion of the calibration (chi-square/df), as typed");
    for (CLI::Option *o : m_covarianceOptions)
        m_calibration.excludedByCurve(o);
    m_calibration.excludedByCurve(dispersion);
}

void CurveUncertaintyOptions::addExposure(CLI::App &command)
{
    command.add_option("--t", m_t, "Exposure time in hours");
    command.add_option("--t0", m_t0, "Mean lifetime of the lesions in hours");
    m_calibration.excludedByCurve(
        command.add_option("--overdispersion", m_mode, "auto, poisson or quasi")
            ->check(CLI::IsMember({"auto", "poisson", "quasi"})));
}

// The six covariance elements are required only for typed coefficients, not with a data file or a
// curve file. The error names the first one absent, for instance "--cov-ca (with typed
// coefficients)". addCurve must have run, since the option pointers are dereferenced.
void CurveUncertaintyOptions::check(const std::string &command)
{
    m_calibration.check(command);
    const bool typed = !m_calibration.given().dataFile && !m_calibration.fromCurveFile();
    for (CLI::Option *o : m_covarianceOptions)
        if (typed && o->count() == 0)
            throw CLI::RequiredError(o->get_name() + " (with typed coefficients)");
}

// Writes only what was given; the other fields keep what opening the window put there, so a single
// element can be replaced.
void CurveUncertaintyOptions::typeCovariance(CurveFields &curve) const
{
    TextField *const covariance[6]
        = {&curve.varC, &curve.covCB, &curve.covCA, &curve.varB, &curve.covBA, &curve.varA};
    for (int i = 0; i < 6; ++i)
        if (m_covarianceOptions[i]->count() > 0)
            covariance[i]->setText(m_covariance[i]);
    if (!m_dispersion.empty())
        curve.dispersion.setText(m_dispersion);
}

// A mode other than "poisson" or "quasi", "auto" included, selects the automatic one.
void typeOverdispersion(CurveFields &curve, const std::string &mode)
{
    curve.overdispersion.setText(mode == "poisson"     ? kUncModePoisson
                                     : mode == "quasi" ? kUncModeQuasi
                                                       : kUncModeAutomatic);
}

// Does nothing unless the calibration came from a curve file.
void CurveUncertaintyOptions::typeCurveFile(CurveFields &curve) const
{
    const Calibration calibration = m_calibration.given();
    // The note on another assay is the calibration's already.
    if (calibration.curve)
        readCurveFileInto(curve, *calibration.curve, calibration.assay);
}

// Runs Count for one observation and leaves the filled window to the caller for printing. The
// result stays empty when shown already holds an error, when the window may not open or when Count
// gives none.
std::optional<UncertaintyResult> CurveUncertaintyOptions::evaluate(
    const PlainMainFields &calibrated, const CurveUncertaintyObservation &observation,
    PlainCurveUncertaintyFields &window, Shown &shown, UncertaintyMethods methods,
    const CovarianceCheck *checked, const PlainCurveUncertaintyFields *opened) const
{
    std::optional<UncertaintyResult> result;
    // The prepared window is reused only if both aberrations and cells are given, as they must
    // replace its placeholder observation. Counts per class or a mean lethal dose need the full
    // path below.
    if (opened && shown.ok() && observation.aberrations && observation.cells
        && observation.counts.empty() && !observation.meanLethalDose) {
        // A copy, so the prepared window stays unchanged for the next observation; f has to be
        // taken after it.
        window = *opened;
        CurveUncertaintyFields f = window.fields();
        f.aberrations.setText(*observation.aberrations);
        f.cells.setText(*observation.cells);
        RecordingUi ui;
        runShowing(shown, ui, [&] {
            result = curveUncertaintyCountCommand(f, ui, Chart::LeftOut, methods, checked);
        });
        if (result)
            shown.notes.insert(shown.notes.end(), result->notes.begin(), result->notes.end());
        return result;
    }
    CurveUncertaintyFields f = window.fields();
    // Comes before the test of shown.ok(), so the caller has a set-up window to print even after a
    // failed calibration.
    setUpCurveUncertaintyFields(f);
    if (!shown.ok())
        return result;
    PlainMainFields plain = calibrated;
    // The main window's observation is the starting point, and the caller's two texts replace it
    // independently of each other.
    ObservationTexts observed = readMainObservation(plain.fields());
    if (observation.aberrations)
        observed.aberrations = *observation.aberrations;
    if (observation.cells)
        observed.cells = *observation.cells;
    RecordingUi ui;
    runShowing(shown, ui, [&] {
        if (!openOnCurve(calibrated, observed, window, true, ui))
            return;
        // Item k of the list, from 0, goes to row k + 1 of column 1: "5,3,1" puts 5 in row 1 for 0
        // aberrations, 3 in row 2 and 1 in row 3. The size test comes before the write, and too
        // long a list stops without a Count.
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
        if (observation.meanLethalDose)
            f.meanLethalDose.setText(*observation.meanLethalDose);
        // orbela-calc shows no chart: its points would be computed for nothing.
        result = curveUncertaintyCountCommand(f, ui, Chart::LeftOut, methods, checked);
    });
    // The notes are in shown from here on; handing the same ones to printWindowResult would list
    // them twice.
    if (result)
        shown.notes.insert(shown.notes.end(), result->notes.begin(), result->notes.end());
    return result;
}

// An observation that reads, so that only the curve decides; a batch's rows replace it.
const ObservationTexts kAnyObservation {"0", "1"};

// Sets the window up, opens it from a copy of the calibrated main fields and types the options
// over what the opening left. On false the window is set up but holds none of the options.
bool CurveUncertaintyOptions::openOnCurve(const PlainMainFields &calibrated,
                                          const ObservationTexts &observed,
                                          PlainCurveUncertaintyFields &window, bool curveFile,
                                          CommandUi &ui) const
{
    CurveUncertaintyFields f = window.fields();
    setUpCurveUncertaintyFields(f);
    PlainMainFields plain = calibrated;
    MainFields main = plain.fields();
    showMainObservation(main, observed);
    if (!curveUncertaintyMayOpen(main, ui))
        return false;
    curveUncertaintyOpen(f, main);
    // The covariance is typed before the curve file, so where both write a field the file's value
    // stands.
    typeCovariance(f.curve);
    if (curveFile)
        typeCurveFile(f.curve);
    f.t.setText(m_t);
    f.t0.setText(m_t0);
    // Once a curve file has been typed in, the mode is left alone, because m_mode would replace
    // whatever the file set there.
    if (!(curveFile && fromCurveFile()))
        typeOverdispersion(f.curve, m_mode);
    return true;
}

// Gives no window after an exception or a message, since the local ui would swallow the reason.
// evaluate without a prepared window repeats the steps and reports it.
std::optional<PlainCurveUncertaintyFields>
CurveUncertaintyOptions::openedWindow(const PlainMainFields &calibrated) const
{
    // The steps of evaluate up to its Count.
    PlainCurveUncertaintyFields window;
    RecordingUi ui;
    try {
        if (!openOnCurve(calibrated, kAnyObservation, window, true, ui))
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!ui.messages.empty())
        return std::nullopt;
    return window;
}

// Reads the input back from a window opened on the placeholder observation, so a caller should use
// just its curve part. The curve file is not typed in, hence the false, and messages stay in the
// local ui.
std::optional<UncertaintyInput>
CurveUncertaintyOptions::curveInput(const PlainMainFields &calibrated) const
{
    PlainCurveUncertaintyFields window;
    RecordingUi ui;
    try {
        if (!openOnCurve(calibrated, kAnyObservation, window, false, ui))
            return std::nullopt;
        return readUncertaintyInput(window.fields(), ui);
    } catch (const std::exception &) {
        return std::nullopt; // said by each row's Count
    }
}

} // namespace orbela::cli
