#include "dose/count_command.h"

#include "dose/yield_dose.h"

#include "calibration/fit.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/poisson_limits.h"

#include <cmath>
#include <exception>
#include <limits>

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

// The dose and its limits on the chart, as the fields show them; the count's limits as Edit10 and
// Edit11 show them.
void plotDoseEstimate(MainFields &main, const DoseInput &in, const YieldResult &yield,
                      const DoseResult &dose)
{
    for (SeriesField *series : {&main.Series1, &main.Series2, &main.Series3, &main.Series4,
                                &main.Series5, &main.Series6, &main.Series7})
        series->clear();

    const Extended n = static_cast<Extended>(in.cells);
    const Extended D = shownDose(dose.dose);
    const Extended Y = roundedNumber(yield.yield, 4);
    main.Series1.replace(verticalLine(static_cast<double>(D), Y + kPlotStep));
    main.Series3.replace(horizontalLine(static_cast<double>(Y), D + kPlotStep));

    main.Series2.replace(calibrationCurve(in.a, in.b, in.c));

    const Extended DL = shownDose(dose.lower);
    const Extended DU = shownDose(dose.upper);
    const Extended L = roundedGeneral(yield.limits.lower) / n;
    const Extended U = roundedGeneral(yield.limits.upper) / n;
    main.Series4.replace(verticalLine(static_cast<double>(DL), L + kPlotStep));
    main.Series5.replace(verticalLine(static_cast<double>(DU), U + kPlotStep));
    main.Series6.replace(horizontalLine(static_cast<double>(L), DL + kPlotStep));
    main.Series7.replace(horizontalLine(static_cast<double>(U), DU + kPlotStep));
}

// The yield step on the fields: read, evaluate, show.
YieldOutcome yieldStepOf(MainFields &main, CommandUi &ui, YieldResult &r)
{
    const Extended x = toReal(main.Edit4.text());
    const std::int32_t n = toInteger(main.Edit5.text());
    r = evaluateYield(x, n);
    switch (r.outcome) {
    case YieldResult::Outcome::NotWhole:
        // A pasted text passes no key filter.
        ui.message(kAberrationsNotWholeMessage);
        return YieldOutcome::Refused;
    case YieldResult::Outcome::CellsNegative:
        ui.message(kCellsNegativeMessage);
        return YieldOutcome::Refused;
    case YieldResult::Outcome::NotComputed:
        // The limits of the previous count must not stand beside the new dose.
        main.Edit9.setText("0");
        main.Edit10.setText("0");
        main.Edit11.setText("0");
        ui.message(kTooManyAberrationsMessage);
        return YieldOutcome::NotComputed;
    case YieldResult::Outcome::NoCells:
        ui.setBusy(true);
        throw FloatingPointError(x == 0 ? FloatingPointError::Kind::InvalidOperation
                                        : FloatingPointError::Kind::DivisionByZero);
    case YieldResult::Outcome::Computed:
        break;
    }
    ui.setBusy(true);
    main.Edit9.setText(formatNumber(r.yield, 4));
    main.Edit10.setText(formatGeneral(r.limits.lower));
    main.Edit11.setText(formatGeneral(r.limits.upper));
    return YieldOutcome::Computed;
}

// The dose step on the fields: read, evaluate, show. Each field is written where the step
// always wrote it, so a text that does not convert stops it with what was written before it.
void doseStepOf(MainFields &main, CommandUi &ui, bool countLimitsComputed, DoseInput &in,
                DoseResult &r)
{
    ui.setBusy(false);
    main.Edit6.setText("0");
    main.Edit7.setText("0");
    main.Edit8.setText("0");

    in = DoseInput {};
    in.aberrations = toInteger(main.Edit4.text());
    in.cells = toInteger(main.Edit5.text());
    r = DoseResult {};
    if (in.cells == 0)
        return;
    in.c = coefficientOf(main.Edit1);
    in.b = coefficientOf(main.Edit2);
    in.a = coefficientOf(main.Edit3);
    // The limits are read after the lower dose is shown, as the step always read them: a
    // conversion error in Edit11 keeps the lower dose.
    std::exception_ptr lowerFailed, upperFailed;
    if (in.a != 0 && countLimitsComputed) {
        try {
            in.countLower = toReal(main.Edit10.text());
        } catch (...) {
            lowerFailed = std::current_exception();
        }
        try {
            in.countUpper = toReal(main.Edit11.text());
        } catch (...) {
            upperFailed = std::current_exception();
        }
    }
    r = evaluateDose(in);

    if (r.dataTooSmall) {
        ui.message(kDataTooSmallMessage);
        return;
    }
    main.Edit6.setText(formatNumber(*r.dose, 4));
    if (in.a != 0 && countLimitsComputed) {
        if (lowerFailed)
            std::rethrow_exception(lowerFailed);
        if (r.lower)
            main.Edit7.setText(formatNumber(*r.lower, 4));
        else if (r.lowerNotReached)
            ui.message(kLowerLimitNotReachedMessage);
        if (upperFailed)
            std::rethrow_exception(upperFailed);
        if (r.upper)
            main.Edit8.setText(formatNumber(*r.upper, 4));
        else if (r.upperNotReached)
            ui.message(kUpperLimitNotReachedMessage);
    }

    // Negative doses, as shown, are 0 (a text of all zeros has no minus sign).
    for (TextField *field : {&main.Edit6, &main.Edit7, &main.Edit8})
        if (field->text().starts_with('-'))
            field->setText("0");
}

} // namespace

YieldResult evaluateYield(Extended x, std::int32_t n)
{
    YieldResult r;
    if (x < 0 || x != std::trunc(x))
        r.outcome = YieldResult::Outcome::NotWhole;
    else if (n < 0)
        r.outcome = YieldResult::Outcome::CellsNegative;
    else if (x > kMaxCountForLimits)
        r.outcome = YieldResult::Outcome::NotComputed;
    else if (n == 0)
        r.outcome = YieldResult::Outcome::NoCells;
    else {
        r.yield = x / static_cast<Extended>(n);
        r.limits = countLimits(static_cast<int>(x));
    }
    return r;
}

DoseResult evaluateDose(const DoseInput &in)
{
    DoseResult r;
    const std::int32_t X = in.aberrations;
    const std::int32_t n = in.cells;
    if (n == 0)
        return r;
    r.computed = true;
    const double y = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(n));
    const double c = in.c, b = in.b, a = in.a;
    r.curveIsQuadratic = a != 0;

    if (a == 0) {
        // A straight line or a constant: no limits.
        if (b != 0) {
            const Extended dose = (static_cast<Extended>(y) - c) / b;
            if (!std::isfinite(dose) || std::fabs(dose) > std::numeric_limits<double>::max()) {
                r.dataTooSmall = true;
                return r;
            }
            r.dose = static_cast<double>(dose);
        } else {
            r.dose = 0.0;
        }
        return r;
    }
    r.dose = doseOfYield(curveWithoutCovariance(c, b, a), y).root;
    if (!r.dose) {
        r.dataTooSmall = true;
        return r;
    }
    const Extended cells = static_cast<Extended>(n);
    // A limit the curve never reaches has no dose: below the curve it is 0, a lower limit being
    // then consistent with no dose at all; otherwise the user is told.
    if (in.countLower) {
        const double yL = static_cast<double>(*in.countLower / cells);
        r.lower = doseOfYield(curveWithoutCovariance(c, b, a), yL).root;
        r.lowerNotReached = !r.lower && a < 0;
    }
    if (in.countUpper) {
        const double yU = static_cast<double>(*in.countUpper / cells);
        r.upper = doseOfYield(curveWithoutCovariance(c, b, a), yU).root;
        r.upperNotReached = !r.upper;
    }
    return r;
}

Extended shownDose(const std::optional<double> &dose)
{
    if (!dose)
        return 0;
    const Extended shown = roundedNumber(*dose, 4);
    return shown < 0 ? 0 : shown;
}

std::string shownDoseText(const std::optional<double> &dose)
{
    if (!dose)
        return "0";
    const std::string text = formatNumber(*dose, 4);
    return text.starts_with('-') ? "0" : text;
}

DoseResult evaluateDoseOf(const CountInput &in, const YieldResult &yield)
{
    DoseInput dose;
    dose.aberrations = in.aberrations;
    dose.cells = in.cells;
    dose.c = in.c;
    dose.b = in.b;
    dose.a = in.a;
    if (in.a != 0) {
        // As Edit10 and Edit11 show them, where the dose step reads them.
        dose.countLower = roundedGeneral(yield.limits.lower);
        dose.countUpper = roundedGeneral(yield.limits.upper);
    }
    return evaluateDose(dose);
}

void addDoseMessages(const DoseResult &dose, std::vector<std::string> &messages)
{
    if (dose.dataTooSmall)
        messages.push_back(kDataTooSmallMessage);
    if (dose.lowerNotReached)
        messages.push_back(kLowerLimitNotReachedMessage);
    if (dose.upperNotReached)
        messages.push_back(kUpperLimitNotReachedMessage);
}

CountResult evaluateCount(const CountInput &in)
{
    CountResult r;
    r.outcome = CountOutcome::Refused;
    // Three zeros are no curve: a dose of 0 from them would be a wrong result.
    if (in.c == 0 && in.b == 0 && in.a == 0) {
        r.messages.push_back(kFitFirstMessage);
        return r;
    }
    if (in.cells == 0) {
        r.messages.push_back(kTooFewCellsMessage);
        return r;
    }
    r.yield = evaluateYield(in.aberrations, in.cells);
    switch (r.yield.outcome) {
    case YieldResult::Outcome::NotWhole:
        r.messages.push_back(kAberrationsNotWholeMessage);
        return r;
    case YieldResult::Outcome::CellsNegative:
        r.messages.push_back(kCellsNegativeMessage);
        return r;
    case YieldResult::Outcome::NotComputed:
        r.messages.push_back(kTooManyAberrationsMessage);
        r.outcome = CountOutcome::NotEstimated;
        return r;
    case YieldResult::Outcome::NoCells: // refused above
    case YieldResult::Outcome::Computed:
        break;
    }
    r.outcome = CountOutcome::Estimated;
    r.dose = evaluateDoseOf(in, r.yield);
    addDoseMessages(r.dose, r.messages);
    return r;
}

CountRead readCount(const CountTexts &t, bool beyondGrid)
{
    CountRead read;
    CountResult &refused = read.refused;
    refused.outcome = CountOutcome::Refused;
    const std::string cellsText = t.cells.empty() ? "0" : t.cells;
    if (t.c.empty() || t.b.empty() || t.a.empty()) {
        refused.messages.push_back(kFitFirstMessage);
        return read;
    }
    bool allZero = true;
    try {
        for (const std::string *text : {&t.c, &t.b, &t.a})
            if (toReal(*text) != 0)
                allZero = false;
    } catch (const ConversionError &) {
        allZero = false; // reported where the dose step reads it
    }
    if (allZero) {
        refused.messages.push_back(kFitFirstMessage);
        return read;
    }
    CountInput in;
    in.cells = toInteger(cellsText);
    if (in.cells == 0) {
        refused.messages.push_back(kTooFewCellsMessage);
        return read;
    }
    const Extended x = toReal(t.aberrations);
    const YieldResult yield = evaluateYield(x, in.cells);
    if (yield.outcome == YieldResult::Outcome::NotWhole) {
        refused.messages.push_back(kAberrationsNotWholeMessage);
        return read;
    }
    if (yield.outcome == YieldResult::Outcome::CellsNegative) {
        refused.messages.push_back(kCellsNegativeMessage);
        return read;
    }
    if (yield.outcome == YieldResult::Outcome::NotComputed && !beyondGrid) {
        refused.outcome = CountOutcome::NotEstimated;
        refused.messages.push_back(kTooManyAberrationsMessage);
        return read;
    }
    // The dose step's reads: the count as an integer text ("309.0" fails here), then the curve.
    in.aberrations = toInteger(t.aberrations);
    auto coefficient = [](const std::string &text) {
        const double value = static_cast<double>(toReal(text));
        if (std::isinf(value))
            throw FloatingPointError(FloatingPointError::Kind::Overflow);
        return value;
    };
    in.c = coefficient(t.c);
    in.b = coefficient(t.b);
    in.a = coefficient(t.a);
    read.input = in;
    return read;
}

YieldOutcome yieldStep(MainFields &main, CommandUi &ui)
{
    YieldResult r;
    return yieldStepOf(main, ui, r);
}

void doseStep(MainFields &main, CommandUi &ui, bool countLimitsComputed)
{
    DoseInput in;
    DoseResult r;
    doseStepOf(main, ui, countLimitsComputed, in, r);
}

namespace {

// The Count on the fields, its values kept for the chart.
CountOutcome countOn(MainFields &main, CommandUi &ui, YieldResult &yield, DoseInput &in,
                     DoseResult &dose)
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
    const YieldOutcome outcome = yieldStepOf(main, ui, yield);
    if (outcome == YieldOutcome::Refused)
        return CountOutcome::Refused;
    if (outcome == YieldOutcome::NotComputed) {
        // No dose without its yield: the estimate of an earlier count goes too.
        ui.setBusy(false);
        main.Edit6.setText("0");
        main.Edit7.setText("0");
        main.Edit8.setText("0");
        return CountOutcome::NotEstimated;
    }
    doseStepOf(main, ui, true, in, dose);
    return CountOutcome::Estimated;
}

} // namespace

CountOutcome countEstimate(MainFields &main, CommandUi &ui)
{
    YieldResult yield;
    DoseInput in;
    DoseResult dose;
    return countOn(main, ui, yield, in, dose);
}

CountOutcome countCommand(MainFields &main, CommandUi &ui)
{
    YieldResult yield;
    DoseInput in;
    DoseResult dose;
    const CountOutcome outcome = countOn(main, ui, yield, in, dose);
    if (outcome == CountOutcome::Estimated) {
        plotDoseEstimate(main, in, yield, dose);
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
    return coefficientOf(field.text());
}

double coefficientOf(const std::string &text)
{
    const double value = static_cast<double>(toReal(text));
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
