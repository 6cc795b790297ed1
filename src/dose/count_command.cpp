#include "dose/count_command.h"

#include "dose/yield_dose.h"

#include "calibration/fit.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/poisson_limits.h"

#include <cmath>

namespace orbela {

namespace {

constexpr Extended kPlotStep = 0.01L;

// Restores the default cursor when a command ends by an error after the yield step set the
// hourglass.
class BusyGuard
{
public:
    explicit BusyGuard(CommandUi &ui)
        : m_ui(ui)
    { }
    ~BusyGuard()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_ui.setBusy(false);
    }

private:
    CommandUi &m_ui;
    int m_exceptions = std::uncaught_exceptions();
};

// A dose field as the dose step wrote it, or as it stands: the number format may carry thousands
// separators.
Extended shownNumber(const TextField &field)
{
    return readBackNumber(field.text());
}

// A vertical line at x from y = 0 in double steps of 0.01 while y <= top (the point at 0 always).
std::vector<ChartPoint> verticalLine(double x, Extended top)
{
    std::vector<ChartPoint> points;
    double y = 0;
    do {
        points.push_back({x, y});
        y = static_cast<double>(static_cast<Extended>(y) + kPlotStep);
    } while (static_cast<Extended>(y) <= top);
    return points;
}

// A horizontal line at y from x = 0 in extended steps of 0.01 while x <= right. It ends where
// the curve ends, at 10 Gy, far past the chart's edge at 6.5 Gy: the dose of a curve typed with a
// tiny slope could otherwise ask for billions of points, or for steps too small to move x at all.
constexpr Extended kHorizontalLineEnd = 10;

std::vector<ChartPoint> horizontalLine(double y, Extended right)
{
    std::vector<ChartPoint> points;
    Extended x = 0;
    do {
        points.push_back({static_cast<double>(x), y});
        x = x + kPlotStep;
    } while (x <= right && x <= kHorizontalLineEnd);
    return points;
}

void plotDoseEstimate(MainFields &main)
{
    for (SeriesField *series : {&main.Series1, &main.Series2, &main.Series3, &main.Series4,
                                &main.Series5, &main.Series6, &main.Series7})
        series->clear();

    const std::int32_t n = toInteger(main.Edit5.text());
    const Extended D = shownNumber(main.Edit6);
    const Extended Y = shownNumber(main.Edit9);
    main.Series1.replace(verticalLine(static_cast<double>(D), Y + kPlotStep));
    main.Series3.replace(horizontalLine(static_cast<double>(Y), D + kPlotStep));

    const double a = coefficientOf(main.Edit3);
    const double b = coefficientOf(main.Edit2);
    const double c = coefficientOf(main.Edit1);
    main.Series2.replace(calibrationCurve(a, b, c));

    const Extended DL = shownNumber(main.Edit7);
    const Extended DU = shownNumber(main.Edit8);
    const Extended L = toReal(main.Edit10.text()) / static_cast<Extended>(n);
    const Extended U = toReal(main.Edit11.text()) / static_cast<Extended>(n);
    main.Series4.replace(verticalLine(static_cast<double>(DL), L + kPlotStep));
    main.Series5.replace(verticalLine(static_cast<double>(DU), U + kPlotStep));
    main.Series6.replace(horizontalLine(static_cast<double>(L), DL + kPlotStep));
    main.Series7.replace(horizontalLine(static_cast<double>(U), DU + kPlotStep));
}

} // namespace

YieldOutcome yieldStep(MainFields &main, CommandUi &ui)
{
    const Extended x = toReal(main.Edit4.text());
    const std::int32_t n = toInteger(main.Edit5.text());
    // A pasted text passes no key filter.
    if (x < 0 || x != std::trunc(x)) {
        ui.message(kAberrationsNotWholeMessage);
        return YieldOutcome::Refused;
    }
    if (n < 0) {
        ui.message(kCellsNegativeMessage);
        return YieldOutcome::Refused;
    }
    if (x > kMaxCountForLimits) {
        // The limits of the previous count must not stand beside the new dose.
        main.Edit9.setText("0");
        main.Edit10.setText("0");
        main.Edit11.setText("0");
        ui.message(kTooManyAberrationsMessage);
        return YieldOutcome::NotComputed;
    }
    ui.setBusy(true);
    if (n == 0)
        throw FloatingPointError(x == 0 ? FloatingPointError::Kind::InvalidOperation
                                        : FloatingPointError::Kind::DivisionByZero);
    main.Edit9.setText(formatNumber(x / static_cast<Extended>(n), 4));
    const CountLimits limits = countLimits(static_cast<int>(x));
    main.Edit10.setText(formatGeneral(limits.lower));
    main.Edit11.setText(formatGeneral(limits.upper));
    return YieldOutcome::Computed;
}

void doseStep(MainFields &main, CommandUi &ui, bool countLimitsComputed)
{
    ui.setBusy(false);
    main.Edit6.setText("0");
    main.Edit7.setText("0");
    main.Edit8.setText("0");

    const std::int32_t X = toInteger(main.Edit4.text());
    const std::int32_t n = toInteger(main.Edit5.text());
    if (n == 0)
        return;
    const double y = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(n));
    const double c = coefficientOf(main.Edit1);
    const double b = coefficientOf(main.Edit2);
    const double a = coefficientOf(main.Edit3);

    if (a == 0) {
        // A straight line or a constant: no limits.
        if (b != 0) {
            const Extended dose = (static_cast<Extended>(y) - c) / b;
            if (!std::isfinite(dose) || std::fabs(dose) > std::numeric_limits<double>::max()) {
                ui.message(kDataTooSmallMessage);
                main.Edit6.setText("0");
                return;
            }
            main.Edit6.setText(formatNumber(static_cast<double>(dose), 4));
        } else {
            main.Edit6.setText(formatNumber(0, 4));
        }
    } else {
        const std::optional<double> D = doseOfYield(curveWithoutCovariance(c, b, a), y).root;
        if (!D) {
            ui.message(kDataTooSmallMessage);
            return;
        }
        main.Edit6.setText(formatNumber(*D, 4));
    }
    if (a != 0 && countLimitsComputed) {
        const Extended cells = toReal(main.Edit5.text());
        // A limit the curve never reaches has no dose: below the curve it is 0, a lower limit
        // being then consistent with no dose at all; otherwise the user is told. The lower dose
        // is written before the upper limit is read, so a conversion error there keeps it.
        const double yL = static_cast<double>(toReal(main.Edit10.text()) / cells);
        if (const auto DL = doseOfYield(curveWithoutCovariance(c, b, a), yL).root)
            main.Edit7.setText(formatNumber(*DL, 4));
        else if (a < 0)
            ui.message(kLowerLimitNotReachedMessage);
        const double yU = static_cast<double>(toReal(main.Edit11.text()) / cells);
        if (const auto DU = doseOfYield(curveWithoutCovariance(c, b, a), yU).root)
            main.Edit8.setText(formatNumber(*DU, 4));
        else
            ui.message(kUpperLimitNotReachedMessage);
    }

    // Negative doses, as shown, are 0.
    for (TextField *field : {&main.Edit6, &main.Edit7, &main.Edit8})
        if (shownNumber(*field) < 0)
            field->setText("0");
}

CountOutcome countEstimate(MainFields &main, CommandUi &ui)
{
    if (main.Edit5.text().empty())
        main.Edit5.setText("0");
    if (!coefficientsPresent(main, ui))
        return CountOutcome::Refused;
    // Three zeros are no curve: a dose of 0 from them would be a wrong result.
    if (coefficientsAllZero(main)) {
        ui.message(kFitFirstMessage);
        return CountOutcome::Refused;
    }
    if (toInteger(main.Edit5.text()) == 0) {
        ui.message(kTooFewCellsMessage);
        return CountOutcome::Refused;
    }
    BusyGuard busy(ui);
    const YieldOutcome yield = yieldStep(main, ui);
    if (yield == YieldOutcome::Refused)
        return CountOutcome::Refused;
    if (yield == YieldOutcome::NotComputed) {
        // No dose without its yield: the estimate of an earlier count goes too.
        ui.setBusy(false);
        main.Edit6.setText("0");
        main.Edit7.setText("0");
        main.Edit8.setText("0");
        return CountOutcome::NotEstimated;
    }
    doseStep(main, ui, true);
    return CountOutcome::Estimated;
}

CountOutcome countCommand(MainFields &main, CommandUi &ui)
{
    const CountOutcome outcome = countEstimate(main, ui);
    if (outcome == CountOutcome::Estimated) {
        plotDoseEstimate(main);
    } else if (outcome == CountOutcome::NotEstimated) {
        // No dose without its yield: the marks of an earlier count go too.
        for (SeriesField *series : {&main.Series1, &main.Series3, &main.Series4, &main.Series5,
                                    &main.Series6, &main.Series7})
            series->clear();
    }
    return outcome;
}

bool coefficientsAllZero(const MainFields &main)
{
    try {
        for (const TextField *field : {&main.Edit1, &main.Edit2, &main.Edit3})
            if (toReal(field->text()) != 0)
                return false;
    } catch (const ConversionError &) {
        return false; // the Count reports the text that does not read
    }
    return true;
}

double coefficientOf(const TextField &field)
{
    const double value = static_cast<double>(toReal(field.text()));
    if (std::isinf(value))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    return value;
}

bool coefficientsPresent(const MainFields &main, CommandUi &ui)
{
    for (const TextField *field : {&main.Edit1, &main.Edit2, &main.Edit3}) {
        if (field->text().empty()) {
            ui.message(kFitFirstMessage);
            return false;
        }
    }
    return true;
}

bool coefficientsGiven(const MainFields &main, CommandUi &ui)
{
    if (!coefficientsPresent(main, ui))
        return false;
    if (main.Edit1.text() == "0" && main.Edit2.text() == "0" && main.Edit3.text() == "0") {
        ui.message(kFitFirstMessage);
        return false;
    }
    return true;
}

} // namespace orbela
