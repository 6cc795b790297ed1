#include "assessment/characteristic_limits.h"

#include "dose/yield_dose.h"

#include "calibration/curve_file.h"
#include "common/errors.h"
#include "common/extended.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orbela {

namespace {

// Outcomes this much more probable than the observed one still count as equally probable: ties
// that differ only by rounding.
constexpr double kRelativeTolerance = 1 + 1e-7;

// For x above the mean of a unimodal distribution: the last k up to floor(mean) at most as
// probable as x, -1 when none is; the p-value's other tail is every outcome up to it.
template<class Pmf> std::int64_t lowerCut(std::int64_t x, double mean, Pmf pmf)
{
    const double bound = pmf(x) * kRelativeTolerance;
    std::int64_t lo = -1, hi = static_cast<std::int64_t>(std::floor(mean));
    // pmf(lo) <= bound holds for lo = -1 by convention; find the largest such lo.
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (pmf(mid) <= bound)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The probabilities of the binomial distribution as its test takes them.
class Binomial
{
public:
    Binomial(std::int64_t trials, double probability)
        : m_trials(trials)
        , m_n(static_cast<double>(trials))
        , m_probability(probability)
        , m_distribution(m_n, probability)
    { }

    double mean() const { return m_n * m_probability; }
    double pmf(std::int64_t k) const
    {
        return boost::math::pdf(m_distribution, static_cast<double>(k));
    }
    // P(X <= k) = I_(1-p)(n - k, k + 1), P(X >= k) = I_p(k, n - k + 1).
    double atMost(std::int64_t k) const
    {
        if (k < 0)
            return 0;
        if (k >= m_trials)
            return 1;
        return boost::math::ibetac(static_cast<double>(k + 1), m_n - static_cast<double>(k),
                                   m_probability);
    }
    double atLeast(std::int64_t k) const
    {
        if (k <= 0)
            return 1;
        if (k > m_trials)
            return 0;
        return boost::math::ibeta(static_cast<double>(k), m_n - static_cast<double>(k) + 1,
                                  m_probability);
    }

private:
    std::int64_t m_trials;
    double m_n, m_probability;
    boost::math::binomial_distribution<double> m_distribution;
};

// The smallest y from `from` up to kClMaxSearchedCount with holds(y), for a condition that,
// once true, stays true as y grows: steps that double, then bisection. Nothing when none is.
template<class Condition>
std::optional<std::int64_t> firstHolding(std::int64_t from, Condition holds)
{
    if (from > kClMaxSearchedCount)
        return std::nullopt;
    std::int64_t below = from - 1, at = from, step = 1;
    while (!holds(at)) {
        if (at >= kClMaxSearchedCount)
            return std::nullopt;
        below = at;
        at = std::min<std::int64_t>(at + step, kClMaxSearchedCount);
        step *= 2;
    }
    while (at - below > 1) {
        const std::int64_t mid = below + (at - below) / 2;
        if (holds(mid))
            at = mid;
        else
            below = mid;
    }
    return at;
}

// The exact two-sided p-value of a unimodal distribution on 0, 1, 2, ... whose mean is `mean`:
// below the mean the probabilities do not decrease, above it they do not increase, so the
// outcomes of the other side at most as probable as the observed one form a tail, found by
// bisection. `last` is the largest possible outcome.
template<class Pmf, class AtMost, class AtLeast>
double twoSidedPValue(std::int64_t x, double mean, std::int64_t last, Pmf pmf, AtMost atMost,
                      AtLeast atLeast)
{
    if (static_cast<double>(x) == mean)
        return 1;
    const double bound = pmf(x) * kRelativeTolerance;
    double p;
    if (static_cast<double>(x) < mean) {
        // The first k from ceil(mean) on with pmf(k) <= bound; last + 1 when none is. Every k
        // below lo is more probable than the bound; hi is past the end or at most as probable.
        std::int64_t lo = static_cast<std::int64_t>(std::ceil(mean)), hi = lo, step = 1;
        while (hi <= last && pmf(hi) > bound) {
            lo = hi + 1;
            hi = std::min(last + 1, hi + step);
            step *= 2;
        }
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (pmf(mid) <= bound)
                hi = mid;
            else
                lo = mid + 1;
        }
        p = atMost(x) + atLeast(lo);
    } else {
        p = atMost(lowerCut(x, mean, pmf)) + atLeast(x);
    }
    return std::min(1.0, p);
}

// A whole number read from a field, named in the message when it is not one.
double wholeFrom(const TextField &field, const char *name, double smallest)
{
    const std::string text = field.text();
    Extended value = 0;
    bool read = !text.empty();
    if (read) {
        try {
            value = toReal(text);
        } catch (const ConversionError &) {
            read = false;
        }
    }
    if (!read || value != std::trunc(value) || value < smallest || value > kClMaxWhole)
        throw Error("The " + std::string(name) + " must be a whole number of "
                    + formatGeneral(smallest) + " or more (at most 1E9), not \"" + text
                    + "\". Please, change it.");
    return static_cast<double>(value);
}

double numberFrom(const TextField &field, const char *name, double low, double high,
                  bool lowIncluded)
{
    const std::string text = field.text();
    Extended value = 0;
    bool read = !text.empty();
    if (read) {
        try {
            value = toReal(text);
        } catch (const ConversionError &) {
            read = false;
        }
    }
    const bool inRange = read && std::isfinite(value) && value < high
        && (lowIncluded ? value >= low : value > low);
    if (!inRange) {
        std::string range = lowIncluded
            ? "of " + formatGeneral(low) + " or more"
            : "between " + formatGeneral(low) + " and " + formatGeneral(high) + ", both excluded";
        if (lowIncluded && high < std::numeric_limits<double>::max())
            range += " and below " + formatGeneral(high);
        throw Error(std::string(name) + " must be a number " + range + ", not \"" + text
                    + "\". Please, change it.");
    }
    return static_cast<double>(value);
}

std::vector<double> cellNumbersFrom(const TextField &field)
{
    const std::string text = field.text();
    std::vector<double> numbers;
    std::string token;
    auto take = [&] {
        if (token.empty())
            return;
        PlainTextField one(token);
        numbers.push_back(wholeFrom(one, "number of cells", 1));
        token.clear();
    };
    for (char ch : text) {
        if (ch == ',' || ch == ';' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r')
            take();
        else
            token += ch;
    }
    take();
    if (numbers.empty())
        throw Error(kClNoCellNumbersMessage);
    if (numbers.size() > static_cast<std::size_t>(kClMaxCellNumbers))
        throw Error(kClTooManyCellNumbersMessage);
    return numbers;
}

Background backgroundFrom(const CharacteristicLimitsFields &fields)
{
    Background background;
    background.isRate = fields.UseRate.value();
    if (background.isRate) {
        background.rate = numberFrom(fields.BackgroundRate,
                                     "The background rate (aberrations per "
                                     "cell)",
                                     0, std::numeric_limits<double>::max(), true);
    } else {
        background.controlAberrations
            = wholeFrom(fields.ControlAberrations, "control aberrations", 0);
        const std::string cells = fields.ControlCells.text();
        try {
            if (!cells.empty() && toReal(cells) == 0)
                throw Error(kClNoControlCellsMessage);
        } catch (const ConversionError &) {
            // named below
        }
        background.controlCells = wholeFrom(fields.ControlCells, "control cells", 1);
    }
    return background;
}

// A p-value as a reader takes it: four significant digits.
std::string pValueText(double p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4g", p);
    return formatGeneral(std::strtod(buffer, nullptr));
}

std::string doseText(const std::optional<double> &dose)
{
    return dose ? formatNumber(*dose, 4) : kClNotReachedText;
}

std::string verdictText(const ObservationTest &test)
{
    const std::string observed = formatInteger(test.aberrations) + " aberration"
        + (test.aberrations == 1 ? "" : "s") + " in " + formatGeneral(test.cells) + " cells";
    const std::string p = " (exact p-value " + pValueText(test.pValue) + ").";
    if (!test.decisionThreshold)
        return "The observation, " + observed + ": no count up to "
            + formatInteger(kClMaxSearchedCount)
            + " aberrations exceeds the background for this number of cells" + p;
    return "The observation, " + observed + ", " + (test.exceeds ? "exceeds" : "does not exceed")
        + " the decision threshold of " + formatInteger(*test.decisionThreshold)
        + " for this number of cells" + p;
}

} // namespace

double binomialTestPValue(std::int64_t successes, std::int64_t trials, double probability)
{
    if (probability <= 0 || probability >= 1) // a certain outcome
        return static_cast<double>(successes) == probability * static_cast<double>(trials) ? 1 : 0;
    const Binomial binomial(trials, probability);
    return twoSidedPValue(
        successes, binomial.mean(), trials, [&](std::int64_t k) { return binomial.pmf(k); },
        [&](std::int64_t k) { return binomial.atMost(k); },
        [&](std::int64_t k) { return binomial.atLeast(k); });
}

double poissonTestPValue(std::int64_t count, double mean)
{
    if (mean <= 0) // every count but 0 has probability 0
        return count == 0 ? 1 : 0;
    const boost::math::poisson_distribution<double> distribution(mean);
    auto pmf
        = [&](std::int64_t k) { return boost::math::pdf(distribution, static_cast<double>(k)); };
    // P(X <= k) = Q(k + 1, mean), P(X >= k) = P(k, mean).
    auto atMost = [&](std::int64_t k) -> double {
        return k < 0 ? 0 : boost::math::gamma_q(static_cast<double>(k + 1), mean);
    };
    auto atLeast = [&](std::int64_t k) -> double {
        return k <= 0 ? 1 : boost::math::gamma_p(static_cast<double>(k), mean);
    };
    // No largest count: the search stops where the probabilities fall below the observed one's.
    constexpr std::int64_t kNoEnd = std::int64_t {1} << 53;
    return twoSidedPValue(count, mean, kNoEnd, pmf, atMost, atLeast);
}

double backgroundTestPValue(const Background &background, std::int64_t aberrations, double cells)
{
    if (background.isRate)
        return poissonTestPValue(aberrations, background.rate * cells);
    const double y0 = background.controlAberrations;
    return binomialTestPValue(aberrations, aberrations + static_cast<std::int64_t>(y0),
                              cells / (cells + background.controlCells));
}

bool aboveBackground(const Background &background, std::int64_t aberrations, double cells)
{
    const double y = static_cast<double>(aberrations);
    if (background.isRate)
        return y / cells > background.rate;
    // y / n1 > y0 / n0 without rounding: the products of whole numbers are exact in Extended's
    // 64 bits, for counts up to 2^31 in up to 1e9 cells well below 2^64.
    return static_cast<Extended>(aberrations) * background.controlCells
        > static_cast<Extended>(background.controlAberrations) * cells;
}

std::optional<int> decisionThreshold(const Background &background, double cells, double alpha)
{
    auto differs = [&](std::int64_t y) {
        return aboveBackground(background, y, cells)
            && backgroundTestPValue(background, y, cells) < alpha;
    };
    if (background.isRate) {
        // One Poisson distribution for every y: above its mean, the larger y, the less probable
        // it is and the fewer outcomes are as improbable, so the p-value only falls.
        const std::optional<std::int64_t> y = firstHolding(1, differs);
        return y ? std::optional<int>(static_cast<int>(*y - 1)) : std::nullopt;
    }
    // Against a control, y is tested in y + y0 trials, and the p-value can rise as y grows. In
    // the failures' terms, F of y + y0 at q = 1 - p with y0 observed, it is P(F <= y0) +
    // P(F >= c), c = y + y0 less the other tail's last outcome. One more trial with c unchanged
    // adds q (pmf(c - 1) - pmf(y0)), never negative; and c never shrinks as y grows. So of each
    // run of y with one c the first has the smallest p-value, and only it is tested, from the
    // first y whose own tail alone is below alpha (the p-value is never less than that tail).
    const double probability = cells / (cells + background.controlCells);
    const auto y0 = static_cast<std::int64_t>(background.controlAberrations);
    auto outsideCut = [&](std::int64_t y) {
        const Binomial binomial(y + y0, probability);
        return y + y0
            - lowerCut(y, binomial.mean(), [&](std::int64_t k) { return binomial.pmf(k); });
    };
    std::optional<std::int64_t> y = firstHolding(1, [&](std::int64_t z) {
        return aboveBackground(background, z, cells)
            && Binomial(z + y0, probability).atLeast(z) < alpha;
    });
    while (y && !differs(*y)) {
        const std::int64_t c = outsideCut(*y);
        y = firstHolding(*y + 1, [&](std::int64_t z) { return outsideCut(z) != c; });
    }
    return y ? std::optional<int>(static_cast<int>(*y - 1)) : std::nullopt;
}

double detectionLimit(int threshold, double beta)
{
    const boost::math::chi_squared_distribution<double> chi2(2.0 * (threshold + 1));
    return boost::math::quantile(chi2, 1 - beta) / 2;
}

std::optional<double> doseOnCurve(double yield, double a, double b, double c)
{
    // The curve starts at c: a yield at most c is reached at no dose.
    if (yield <= c)
        return 0.0;
    const std::optional<double> root = doseOfYield(curveWithoutCovariance(c, b, a), yield).root;
    if (!root || *root < 0)
        return std::nullopt;
    return root;
}

CharacteristicLimitsRow characteristicLimitsRow(const Background &background, double cells,
                                                double alpha, double beta, double a, double b,
                                                double c)
{
    CharacteristicLimitsRow row;
    row.cells = cells;
    row.decisionThreshold = decisionThreshold(background, cells, alpha);
    if (row.decisionThreshold) {
        row.detectionLimit = detectionLimit(*row.decisionThreshold, beta);
        row.minimumResolvableDose = doseOnCurve((*row.decisionThreshold + 1) / cells, a, b, c);
        row.doseAtDetectionLimit = doseOnCurve(*row.detectionLimit / cells, a, b, c);
    }
    return row;
}

bool characteristicLimitsMayOpen(const MainFields &main, CommandUi &ui)
{
    return coefficientsGiven(main, ui);
}

void setUpCharacteristicLimitsFields(CharacteristicLimitsFields &f)
{
    f.UseRate.setValue(false);
    f.ControlAberrations.setText("");
    f.ControlCells.setText("");
    f.BackgroundRate.setText("");
    f.Alpha.setText(formatGeneral(0.05L));
    f.Beta.setText(formatGeneral(0.1L));
    f.CellNumbers.setText(kClDefaultCellNumbers);
    const char *const headings[] = {kClCellsHeading, kClThresholdHeading, kClDetectionHeading,
                                    kClMinimumDoseHeading, kClDetectionDoseHeading};
    for (int column = 0; column < f.Table.columnCount() && column < 5; ++column)
        f.Table.setCell(column, 0, headings[column]);
    characteristicLimitsClearCommand(f);
}

void characteristicLimitsOpen(CharacteristicLimitsFields &f, const MainFields &main)
{
    const CurveTexts curve = readMainCurve(main);
    const ObservationTexts observed = readMainObservation(main);
    f.CoefficientC.setText(curve.c);
    f.CoefficientB.setText(curve.b);
    f.CoefficientA.setText(curve.a);
    f.ObservedAberrations.setText(observed.aberrations);
    f.ObservedCells.setText(observed.cells);
}

bool characteristicLimitsOpenCurveFile(CharacteristicLimitsFields &f, CommandUi &ui)
{
    const std::optional<std::string> path = ui.chooseOpenFile(
        {"Curve file *.orbela-curve|*.orbela-curve|All files *.*|*", "orbela-curve"});
    if (!path)
        return false;
    CurveFile curve;
    try {
        curve = readCurveFile(*path);
    } catch (const std::exception &e) {
        ui.message("The curve file \"" + *path + "\" cannot be used: " + sentenceEnd(e));
        return false;
    }
    f.CoefficientC.setText(formatGeneral(curve.c));
    f.CoefficientB.setText(formatGeneral(curve.b));
    f.CoefficientA.setText(formatGeneral(curve.a));
    if (curve.assay != CurveAssay::Dicentrics)
        ui.message("The curve file's curve is of " + curveAssayName(curve.assay)
                   + ", not of dicentrics: the limits are read off it as it is.");
    return true;
}

std::vector<std::string> characteristicLimitsRowTexts(const CharacteristicLimitsRow &row)
{
    std::vector<std::string> texts {formatGeneral(row.cells)};
    if (!row.decisionThreshold) {
        texts.insert(texts.end(), {kClNoThresholdText, "", "", ""});
        return texts;
    }
    texts.push_back(formatInteger(*row.decisionThreshold));
    texts.push_back(formatNumber(*row.detectionLimit, 3));
    texts.push_back(doseText(row.minimumResolvableDose));
    texts.push_back(doseText(row.doseAtDetectionLimit));
    return texts;
}

std::optional<CharacteristicLimits> characteristicLimitsCountCommand(CharacteristicLimitsFields &f,
                                                                     CommandUi &ui)
{
    characteristicLimitsClearCommand(f);
    CharacteristicLimits limits;
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0;
    Background background;
    std::vector<double> cellNumbers;
    try {
        c = coefficientOf(f.CoefficientC);
        b = coefficientOf(f.CoefficientB);
        a = coefficientOf(f.CoefficientA);
        background = backgroundFrom(f);
        alpha = numberFrom(f.Alpha, "Alpha", 0, 1, false);
        beta = numberFrom(f.Beta, "Beta", 0, 1, false);
        cellNumbers = cellNumbersFrom(f.CellNumbers);
    } catch (const std::exception &error) {
        ui.message(sentenceEnd(error));
        return std::nullopt;
    }

    ui.setBusy(true);
    std::vector<ChartPoint> minimumDoses, detectionDoses;
    bool notReached = false;
    std::vector<std::string> noThreshold;
    for (std::size_t i = 0; i < cellNumbers.size(); ++i) {
        const CharacteristicLimitsRow row
            = characteristicLimitsRow(background, cellNumbers[i], alpha, beta, a, b, c);
        const std::vector<std::string> texts = characteristicLimitsRowTexts(row);
        for (int column = 0; column < 5; ++column)
            f.Table.setCell(column, static_cast<int>(i) + 1,
                            texts[static_cast<std::size_t>(column)]);
        if (!row.decisionThreshold)
            noThreshold.push_back(texts[0]);
        else if (!row.minimumResolvableDose || !row.doseAtDetectionLimit)
            notReached = true;
        if (row.minimumResolvableDose)
            minimumDoses.push_back({row.cells, *row.minimumResolvableDose});
        if (row.doseAtDetectionLimit)
            detectionDoses.push_back({row.cells, *row.doseAtDetectionLimit});
        limits.rows.push_back(row);
    }
    auto byCells = [](const ChartPoint &p, const ChartPoint &q) { return p.x < q.x; };
    std::sort(minimumDoses.begin(), minimumDoses.end(), byCells);
    std::sort(detectionDoses.begin(), detectionDoses.end(), byCells);
    f.MinimumDoseSeries.replace(minimumDoses);
    f.DetectionDoseSeries.replace(detectionDoses);

    // The observation of the main window, when it is one.
    try {
        const Extended X = toReal(f.ObservedAberrations.text());
        const Extended N = toReal(f.ObservedCells.text());
        if (N >= 1 && N == std::trunc(N) && N <= kClMaxWhole && X >= 0 && X == std::trunc(X)
            && X <= kClMaxWhole) {
            ObservationTest test;
            test.aberrations = static_cast<std::int64_t>(X);
            test.cells = static_cast<double>(N);
            test.decisionThreshold = decisionThreshold(background, test.cells, alpha);
            test.pValue = backgroundTestPValue(background, test.aberrations, test.cells);
            test.exceeds = test.decisionThreshold && test.aberrations > *test.decisionThreshold;
            f.Verdict.setText(verdictText(test));
            limits.observation = test;
        }
    } catch (const ConversionError &) {
        // No observation to test.
    }
    ui.setBusy(false);

    if (!noThreshold.empty()) {
        std::string cells;
        for (const std::string &n : noThreshold)
            cells += (cells.empty() ? "" : ", ") + n;
        ui.message(kClNoThresholdMessage + cells + " cells.");
    }
    if (notReached)
        ui.message(kClNotReachedMessage);
    return limits;
}

void characteristicLimitsClearCommand(CharacteristicLimitsFields &f)
{
    for (int row = 1; row < f.Table.rowCount(); ++row)
        for (int column = 0; column < f.Table.columnCount(); ++column)
            f.Table.setCell(column, row, "");
    f.Verdict.setText("");
    f.MinimumDoseSeries.clear();
    f.DetectionDoseSeries.clear();
}

void writeCharacteristicLimitsReport(const CharacteristicLimitsFields &f,
                                     const std::string &mainCaption, ReportView &r)
{
    const std::string tab = "\t";
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine(std::string("\t\t\t") + kClCaption);
    r.addLine("");
    r.addLine(tab + "Calibration curve:  Y = " + f.CoefficientC.text() + " + "
              + f.CoefficientB.text() + " D + " + f.CoefficientA.text() + " D^2");
    if (f.UseRate.value())
        r.addLine(tab + kClRateOption + ":  " + f.BackgroundRate.text() + " aberrations per cell");
    else
        r.addLine(tab + kClControlOption + ":  " + f.ControlAberrations.text() + " aberrations in "
                  + f.ControlCells.text() + " cells");
    r.addLine(tab + kClAlphaLabel + "  " + f.Alpha.text() + "    " + kClBetaLabel + "  "
              + f.Beta.text());
    r.addLine("");
    // In fixed columns, short of the report window's width; the doses' long headings in a key.
    std::vector<TextColumn> columns = {{kClCellsHeading},
                                       {kClThresholdHeading},
                                       {kClDetectionHeading},
                                       {"Minimum dose [Gy]"},
                                       {"Dose at DL [Gy]"}};
    std::vector<std::vector<std::string>> rows;
    for (int row = 1; row < f.Table.rowCount(); ++row) {
        if (f.Table.cell(0, row).empty())
            continue;
        std::vector<std::string> cells;
        for (int column = 0; column < f.Table.columnCount(); ++column)
            cells.push_back(f.Table.cell(column, row));
        rows.push_back(cells);
    }
    for (const std::string &line : textTable(columns, rows, " "))
        r.addLine(line);
    r.addLine("Minimum dose: the minimum resolvable dose;");
    r.addLine("DL: the detection limit.");
    r.addLine("");
    if (!f.Verdict.text().empty()) {
        r.addLine(tab + f.Verdict.text());
        r.addLine("");
    }
}

} // namespace orbela
