/*
 * Works out the dose limits that a suspected dose would show in a given number of scored cells.
 * The calibration curve turns the typed dose into a yield per cell, and the yield times the cells
 * gives an expected count. The main window's count command, run on that window's own fields, turns
 * the count into limits, which are copied back here and drawn as marker lines. Those fields are
 * only borrowed: the observation there is cleared when this tool opens and again after a completed
 * Count.
 */
#include "tools/minimum_cells.h"

#include "calibration/fit.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <cmath>

namespace orbela {

namespace {

constexpr double kMarkerStep = 0.01;
// Marker lines end at 10, beyond both fixed axes (6.5 Gy, 1.3 per cell): a huge typed dose with
// no cells would otherwise ask for billions of points.
constexpr double kMarkerEnd = 10;

// Extended can hold values beyond double, such as 1e400 in an 80-bit format, and the cast then
// gives infinity. Infinity and NaN are both thrown as overflow.
double finiteDouble(Extended value)
{
    const double d = static_cast<double>(value);
    if (!std::isfinite(d))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    return d;
}

double curveAt(double D, const McellCoefficients &k)
{
    return D * D * k.a + k.b * D + k.c;
}

// A run of points 0.01 apart in double from 0 while the value does not exceed the bound; the
// first point always.
template<typename Point> std::vector<ChartPoint> run(Extended bound, const Point &point)
{
    std::vector<ChartPoint> points;
    // Callers add 0.01 to the bound so that a line reaches its end value although repeated
    // addition drifts. A negative bound still gives the one point at 0.
    double v = 0;
    do {
        points.push_back(point(v));
        v = v + kMarkerStep;
    } while (static_cast<Extended>(v) <= bound && v <= kMarkerEnd);
    return points;
}

} // namespace

bool minimumCellsMayOpen(const MainFields &main, CommandUi &ui)
{
    return coefficientsPresent(main, ui);
}

McellCoefficients takeMcellCoefficients(const MainFields &main)
{
    // The fields run in the opposite order to the letters: Edit1 holds the constant term, Edit3
    // the quadratic one.
    McellCoefficients k;
    k.a = coefficientOf(main.Edit3);
    k.b = coefficientOf(main.Edit2);
    k.c = coefficientOf(main.Edit1);
    return k;
}

void mcellOpen(McellFields &mcell, MainFields &main)
{
    // Drawn from the main window's texts, while Count uses mcell.coefficients, so the copy must
    // have been taken from the same texts.
    mcell.Series2.replace(calibrationCurve(toReal(main.Edit3.text()), toReal(main.Edit2.text()),
                                           toReal(main.Edit1.text())));
    clearObservation(main);
    main.Series1.clear();
    main.Series3.clear();
}

void mcellClearCommand(McellFields &mcell)
{
    for (SeriesField *series : {&mcell.Series1, &mcell.Series3, &mcell.Series4, &mcell.Series5})
        series->clear();
    for (TextField *field : {&mcell.Edit1, &mcell.Edit2, &mcell.Edit3, &mcell.Edit4, &mcell.Edit5})
        field->setText("0");
}

std::string mcellCountCommand(McellFields &mcell, MainFields &main, CommandUi &ui,
                              CommandUi *mainUi)
{
    // Old results go before any check, so a refusal or a thrown error leaves none beside the new
    // inputs.
    for (SeriesField *series : {&mcell.Series1, &mcell.Series3, &mcell.Series4, &mcell.Series5})
        series->clear();
    mcell.Edit3.setText("0");
    mcell.Edit4.setText("0");
    mcell.Edit5.setText("0");
    if (mcell.Edit1.text().empty())
        mcell.Edit1.setText("0");
    if (mcell.Edit2.text().empty())
        mcell.Edit2.setText("0");

    const McellCoefficients &k = mcell.coefficients;
    const double D = finiteDouble(toReal(mcell.Edit1.text()));
    const double N = finiteDouble(toReal(mcell.Edit2.text()));
    const double Y = curveAt(D, k);
    if (!std::isfinite(Y))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    if (N > kMcellMaxCells) {
        ui.message(kMcellTooManyCellsMessage);
        return {};
    }
    double E = Y * N;
    // Tested before the fraction is cut: 0.25 per cell in 1203 cells is 300.75, which passes and
    // is handed on as 300, while 1204 cells give 301 and are refused.
    if (E >= 301) {
        ui.message(kMcellTooHighMessage);
        return {};
    }
    E = std::trunc(E);

    mcell.Edit3.setText(formatGeneral(Y));
    const std::string handedOn = formatGeneral(E);
    main.Edit4.setText(handedOn);
    main.Edit5.setText(formatGeneral(N));
    countCommand(main, mainUi ? *mainUi : ui);
    mcell.Edit4.setText(main.Edit7.text());
    mcell.Edit5.setText(main.Edit8.text());

    const double shownDose = finiteDouble(toReal(mcell.Edit1.text()));
    const Extended shownYield = toReal(mcell.Edit3.text());
    mcell.Series1.replace(run(shownYield + 0.01L, [&](double y) {
        return ChartPoint {shownDose, y};
    }));
    mcell.Series3.replace(run(static_cast<Extended>(shownDose) + 0.01L, [&](double x) {
        return ChartPoint {x, static_cast<double>(shownYield)};
    }));
    // Each limit's line rises from the dose axis to about one step above the curve at that limit.
    const double L = finiteDouble(readBackNumber(mcell.Edit4.text()));
    const double U = finiteDouble(readBackNumber(mcell.Edit5.text()));
    mcell.Series4.replace(run(static_cast<Extended>(curveAt(L, k)) + 0.01L, [&](double y) {
        return ChartPoint {L, y};
    }));
    mcell.Series5.replace(run(static_cast<Extended>(curveAt(U, k)) + 0.01L, [&](double y) {
        return ChartPoint {U, y};
    }));

    // This has to follow the copying of Edit7 and Edit8 above.
    clearObservation(main);
    for (SeriesField *series :
         {&main.Series1, &main.Series3, &main.Series4, &main.Series5, &main.Series6, &main.Series7})
        series->clear();
    return handedOn;
}

} // namespace orbela
