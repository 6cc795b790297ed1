#include "tools/odds_ratio.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orbela {

namespace {

constexpr Extended kPlotStart = -5;
constexpr Extended kPlotEnd = 6;
constexpr Extended kPlotStep = 0.001L;

// 0! .. kOrMaxCount!, each the product of the one before and its number, as the repeated
// multiplication forms it.
const std::array<Extended, kOrMaxCount + 1> &factorials()
{
    static const std::array<Extended, kOrMaxCount + 1> table = [] {
        std::array<Extended, kOrMaxCount + 1> t {};
        t[0] = 1;
        for (int i = 1; i <= kOrMaxCount; ++i)
            t[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(i - 1)] * i;
        return t;
    }();
    return table;
}

// One comparison in the common case: NaN and the infinities both fail it.
inline Extended checked(Extended value)
{
    if (!(std::fabs(value) <= std::numeric_limits<Extended>::max())) [[unlikely]]
        throw FloatingPointError(std::isnan(value) ? FloatingPointError::Kind::InvalidOperation
                                                   : FloatingPointError::Kind::Overflow);
    return value;
}

double toDouble(Extended value)
{
    checked(value);
    const double d = static_cast<double>(value);
    if (std::isinf(d))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    return d;
}

std::size_t countIndex(Extended k)
{
    if (k > kOrMaxCount)
        throw Error("a count of more than 1754 per 1000 cells is beyond the range of numbers");
    return static_cast<std::size_t>(k);
}

// The chance once the power is known: power e^(-m n) / k!.
Extended chanceFrom(Extended power, double m, std::size_t k, int n)
{
    checked(power);
    const Extended e = checked(std::exp(-static_cast<Extended>(m) * n));
    const Extended product = checked(power * e);
    return product / factorials()[k];
}

// The observed dicentrics per 1000 cells, from the copies of the observation. A * 1000 / N is
// exact for whole counts wherever the quotient is (1 in 2000 is 0.5, which rounds up), where
// A / N * 1000 can fall a rounding below a half and round down. The chances and the plot take
// their count from it alike.
Extended observedPerThousand(const OddsRatioFields &odds)
{
    const Extended A = toDouble(toReal(odds.Edit11.text()));
    const Extended N = toDouble(toReal(odds.Edit12.text()));
    return checked(A * 1000 / N);
}

class NoDose : public Error
{
public:
    NoDose()
        : Error(kOrNoDoseMessage)
    { }
};

} // namespace

Extended roundHalfUp(Extended x)
{
    const Extended whole = std::floor(x);
    return x - whole >= 0.5L ? whole + 1 : whole;
}

Extended poissonChance(double m, Extended k, int n)
{
    const std::size_t count = countIndex(k);
    const Extended factor = static_cast<Extended>(n) * m;
    Extended power = 1;
    for (std::size_t i = 0; i < count; ++i)
        power = power * factor;
    return chanceFrom(power, m, count, n);
}

ChanceCurve chanceCurve(Extended a, Extended b, Extended c, Extended k)
{
    ChanceCurve curve;
    curve.failedAt = kPlotStart;
    try {
        const std::size_t count = countIndex(k);
        // Every dose and mean first, up to a mean that is not a double.
        std::vector<double> doses, means;
        doses.reserve(11000);
        means.reserve(11000);
        Extended D = kPlotStart;
        for (; D <= kPlotEnd; D = D + kPlotStep) {
            const Extended Y = b * D + c + a * D * D;
            if (!std::isfinite(Y) || std::isinf(static_cast<double>(Y)))
                break;
            doses.push_back(static_cast<double>(D));
            means.push_back(static_cast<double>(Y));
        }
        curve.points.reserve(doses.size());

        // The powers of four points at a time: independent chains of multiplications side by
        // side keep the processor busy, and in locals they stay in its registers. Each chain
        // takes the same steps as one point's own loop.
        const auto factor
            = [&](std::size_t i) { return static_cast<Extended>(kOrCells) * means[i]; };
        for (std::size_t i = 0; i < doses.size(); i += 4) {
            const std::size_t lanes = std::min<std::size_t>(4, doses.size() - i);
            const Extended f0 = factor(i), f1 = lanes > 1 ? factor(i + 1) : 0,
                           f2 = lanes > 2 ? factor(i + 2) : 0, f3 = lanes > 3 ? factor(i + 3) : 0;
            Extended p[4] = {1, 1, 1, 1};
            Extended p0 = 1, p1 = 1, p2 = 1, p3 = 1;
            for (std::size_t step = 0; step < count; ++step) {
                p0 = p0 * f0;
                p1 = p1 * f1;
                p2 = p2 * f2;
                p3 = p3 * f3;
            }
            p[0] = p0;
            p[1] = p1;
            p[2] = p2;
            p[3] = p3;
            for (std::size_t j = 0; j < lanes; ++j) {
                curve.failedAt = doses[i + j];
                const Extended P = chanceFrom(p[j], means[i + j], count, kOrCells);
                curve.points.push_back({doses[i + j], static_cast<double>(P)});
            }
        }
        if (D <= kPlotEnd) { // the mean of this dose is beyond the double range
            curve.failedAt = D;
            throw FloatingPointError(FloatingPointError::Kind::Overflow);
        }
    } catch (const std::exception &error) {
        curve.complete = false;
        curve.reason = sentenceEnd(error);
    }
    return curve;
}

bool oddsRatioMayOpen(const MainFields &main, CommandUi &ui)
{
    if (!coefficientsGiven(main, ui))
        return false;
    const Extended cells = toReal(main.Edit5.text());
    if (cells == 0) {
        ui.message(kOrNoCellsMessage);
        return false;
    }
    // A pasted text passes no key filter; a negative or broken count has no chance.
    if (cells < 0 || cells != std::trunc(cells)) {
        ui.message(kCellsNegativeMessage);
        return false;
    }
    try {
        const Extended aberrations = toReal(main.Edit4.text());
        if (aberrations < 0 || aberrations != std::trunc(aberrations)) {
            ui.message(kAberrationsNotWholeMessage);
            return false;
        }
    } catch (const ConversionError &) {
        // Reported once the window shows, when the copy is read.
    }
    return true;
}

void setUpOddsRatioFields(OddsRatioFields &odds)
{
    for (TextField *field :
         {&odds.Edit1, &odds.Edit2, &odds.Edit3, &odds.Edit4, &odds.Edit5, &odds.Edit6, &odds.Edit7,
          &odds.Edit8, &odds.Edit11, &odds.Edit12, &odds.Edit13, &odds.Edit14, &odds.Edit15})
        field->setText("0");
}

void oddsRatioOpen(OddsRatioFields &odds, const MainFields &main)
{
    odds.Edit1.setText(main.Edit1.text());
    odds.Edit2.setText(main.Edit2.text());
    odds.Edit3.setText(main.Edit3.text());
    odds.Edit11.setText(main.Edit4.text());
    odds.Edit12.setText(main.Edit5.text());
    odds.Edit7.setText(formatNumber(observedPerThousand(odds), 3));
}

bool oddsRatioCountCommand(OddsRatioFields &odds, CommandUi &ui)
{
    ui.setBusy(true);
    const bool drawn = oddsRatioChances(odds, ui) && oddsRatioPlot(odds, ui);
    ui.setBusy(false);
    return drawn;
}

bool oddsRatioChances(OddsRatioFields &odds, CommandUi &ui)
{
    // The results in the order the Count writes them. When it stops with a message, those it did
    // not come to show "0": a result of an earlier dose must not stand beside the new one.
    TextField *const results[]
        = {&odds.Edit14, &odds.Edit15, &odds.Edit8, &odds.Edit4, &odds.Edit5, &odds.Edit6};
    std::size_t written = 0;
    auto write = [&](const std::string &text) { results[written++]->setText(text); };
    auto stop = [&](const std::string &message) {
        for (std::size_t i = written; i < std::size(results); ++i)
            results[i]->setText("0");
        ui.setBusy(false);
        ui.message(message);
        return false;
    };
    try {
        const Extended A = toDouble(toReal(odds.Edit11.text()));
        const Extended N = toDouble(toReal(odds.Edit12.text()));
        const Extended a = toReal(odds.Edit3.text());
        const Extended b = toReal(odds.Edit2.text());
        const Extended c = toReal(odds.Edit1.text());
        // An empty or negative dose is no dose; a text that does not read is named.
        if (odds.Edit13.text().empty())
            throw NoDose();
        const Extended D = toReal(odds.Edit13.text());
        if (D < 0)
            throw NoDose();
        const Extended Y = checked(a * D * D + b * D + c);
        const double m = toDouble(Y);
        if (Y < 0)
            return stop(kOrNegativeYieldMessage);
        const Extended perThousand = observedPerThousand(odds);
        const Extended k = roundHalfUp(perThousand);

        const Extended Psusp = poissonChance(m, k, kOrCells);
        write(formatNumber(Psusp, 4));
        write(formatNumber(1000 * Y, 3));
        write(formatNumber(1000 * Y, 3));
        write(formatNumber(perThousand, 3));
        const Extended Pobs = poissonChance(toDouble(A / N), k, kOrCells);
        write(formatNumber(Pobs, 4));
        const Extended ratio = Pobs / Psusp;
        if (Psusp == 0 || !std::isfinite(ratio))
            return stop(kOrTooLargeMessage);
        write(formatNumber(ratio, 2));
    } catch (const NoDose &) {
        return stop(kOrNoDoseMessage);
    } catch (const std::exception &error) {
        return stop(kOrFailedMessage + sentenceEnd(error));
    }
    return true;
}

bool oddsRatioPlot(OddsRatioFields &odds, CommandUi &ui)
{
    ChanceCurve curve;
    try {
        const Extended a = toReal(odds.Edit3.text());
        const Extended b = toReal(odds.Edit2.text());
        const Extended c = toReal(odds.Edit1.text());
        // The count of the chances, not Edit7's three rounded decimals.
        const Extended k = roundHalfUp(observedPerThousand(odds));
        odds.Series2.clear();
        curve = chanceCurve(a, b, c, k);
    } catch (const std::exception &error) {
        ui.setBusy(false);
        ui.message(kOrFailedMessage + sentenceEnd(error));
        return false;
    }
    odds.Series2.replace(curve.points);
    if (!curve.complete) {
        ui.setBusy(false);
        ui.message(kOrPlotFailedMessage + formatNumber(curve.failedAt, 3)
                   + " Gy on: " + curve.reason);
        return false;
    }
    return true;
}

void oddsRatioClearCommand(OddsRatioFields &odds)
{
    for (TextField *field : {&odds.Edit4, &odds.Edit5, &odds.Edit6, &odds.Edit8, &odds.Edit13,
                             &odds.Edit14, &odds.Edit15})
        field->setText("0");
    odds.Series2.clear();
}

void writeOddsRatioReport(const OddsRatioFields &odds, const std::string &mainCaption,
                          ReportView &r)
{
    const std::string tab = "\t";
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine(std::string("\t\t\t\t") + kOrGroupCaption);
    r.addLine("");
    r.addLine(tab + kOrObservedLabel + "   " + odds.Edit7.text());
    r.addLine(tab + kOrDoseLabel + "  " + odds.Edit13.text());
    r.addLine(tab + kOrExpectedLabel + "  " + odds.Edit15.text());
    r.addLine("");
    r.addLine(tab + kOrChanceLabel + "  " + odds.Edit5.text() + "  " + kOrPerCellsLabel + "  "
              + odds.Edit4.text());
    r.addLine(tab + kOrChanceSuspectedLabel + "  " + odds.Edit14.text() + "  " + kOrPerCellsLabel
              + "  " + odds.Edit8.text());
    r.addLine("");
    r.addLine(tab + kOrRatioLabel + "  " + odds.Edit6.text());
    r.addLine("");
}

} // namespace orbela
