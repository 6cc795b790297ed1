#include "calibration/fit_command.h"

#include "calibration/data_file.h"
#include "calibration/fit.h"
#include "common/errors.h"
#include "common/number_format.h"

namespace orbela {

namespace {

void drawCurve(MainFields &main, Extended a, Extended b, Extended c)
{
    main.Series2.replace(calibrationCurve(a, b, c));
}

void clearCurveAndDoseMarks(MainFields &main)
{
    main.Series2.clear();
    main.Series1.clear();
    main.Series3.clear();
}

} // namespace

int countCalibrationRows(const Grid &table)
{
    int n = 0;
    while (n < kDataRows && !table.cell(2, n + 1).empty())
        ++n;
    return n;
}

std::optional<FitResult> fitCommand(MainFields &main, CommandUi &ui)
{
    // The curve of the coefficients as typed. Texts that are not numbers become "0" when the
    // table will give the coefficients, or when there are none; a coefficient typed by hand that
    // does not read (the other decimal mark) is an error that names it, and stays as typed.
    const bool typedByHand = main.StringGrid1.cell(2, 1).empty();
    try {
        const Extended a = toReal(main.Edit3.text());
        const Extended b = toReal(main.Edit2.text());
        const Extended c = toReal(main.Edit1.text());
        clearCurveAndDoseMarks(main);
        drawCurve(main, a, b, c);
    } catch (const ConversionError &) {
        if (typedByHand) {
            for (const TextField *field : {&main.Edit3, &main.Edit2, &main.Edit1})
                if (!field->text().empty())
                    toReal(field->text());
        }
        main.Edit3.setText("0");
        main.Edit2.setText("0");
        main.Edit1.setText("0");
    }

    // The dose estimate of earlier coefficients no longer holds.
    clearObservation(main);
    for (SeriesField *series : {&main.Series4, &main.Series5, &main.Series6, &main.Series7})
        series->clear();

    // The rows: none means coefficients typed by hand, one is not enough.
    if (main.StringGrid1.cell(2, 1).empty())
        return std::nullopt;
    main.fit.CalibPointCount = 1;
    if (main.StringGrid1.cell(2, 2).empty()) {
        ui.message(kNoDataMessage);
        return std::nullopt;
    }
    const int N = countCalibrationRows(main.StringGrid1);
    main.fit.CalibPointCount = static_cast<std::uint8_t>(N);

    // The fit. Until it completes, the fit state describes no curve.
    main.fit.fitRefused = true;
    main.fit.fittedCoefficients = {};
    main.fit.dispersion.reset();
    FitResult fit;
    try {
        fit = fitRows(takeFitRows(main.StringGrid1, N), main.fit);
    } catch (const FitRefused &refused) {
        ui.message(refused.what());
        return std::nullopt;
    }
    main.Edit1.setText(formatGeneral(fit.truncated.c));
    main.Edit2.setText(formatGeneral(fit.truncated.b));
    main.Edit3.setText(formatGeneral(fit.truncated.a));

    // Goodness of fit and the curve, of the coefficients as the fields now show them.
    clearCurveAndDoseMarks(main);
    const Extended a = toReal(main.Edit3.text());
    const Extended b = toReal(main.Edit2.text());
    const Extended c = toReal(main.Edit1.text());
    main.fit.ChiSquareCritical = chiSquareCriticalValues();
    main.fit.ChiSquare = 0;
    main.fit.ChiSquare = goodnessOfFit(fit.rows, fit.firstRow, main.StringGrid1, a, b, c).chiSquare;
    main.fit.fitRefused = false;
    main.fit.fittedCoefficients = {main.Edit1.text(), main.Edit2.text(), main.Edit3.text()};
    if (N > 3)
        main.fit.dispersion = static_cast<double>(static_cast<Extended>(main.fit.ChiSquare)
                                                  / static_cast<Extended>(N - 3));
    drawCurve(main, a, b, c);
    if (!fit.converged)
        ui.message(kFitNotConvergedMessage);
    return fit;
}

} // namespace orbela
