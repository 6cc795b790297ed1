#include "tools/partial_body.h"

#include "dose/yield_dose.h"

#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"
#include "dose/count_command.h"
#include "dose/poisson_limits.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

namespace orbela {

namespace {

// Dolphin's function: the mean number of aberrations per aberrant cell for a Poisson yield y.
double dolphin(double y)
{
    return static_cast<double>(y / (1 - std::exp(-static_cast<Extended>(y))));
}

// The end of every Count that got as far as the statistics: the yield in its 3 decimals, and the
// main window without observation, estimate or marks (the curve stays).
void finish(PbeFields &pbe, MainFields &main)
{
    pbe.Edit10.setText(formatNumber(toReal(pbe.Edit10.text()), 3));
    pbe.candidatePosition = 0;
    clearObservation(main);
    for (SeriesField *series :
         {&main.Series1, &main.Series3, &main.Series4, &main.Series5, &main.Series6, &main.Series7})
        series->clear();
}

// The partial-body dose of the yield on the curve as the main Count reads it, or nothing when
// the curve never reaches it; 0 on a flat curve.
std::optional<double> partialBodyDose(double y, double a, double b, double c)
{
    if (a == 0 && b == 0)
        return 0.0;
    const std::optional<double> root = doseOfYield(curveWithoutCovariance(c, b, a), y).root;
    // On a line the division alone can fail: by overflow.
    if (a == 0 && !root)
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    return root;
}

} // namespace

DolphinSearch dolphinGridSearch(double T)
{
    const auto &candidates = pbeCandidates();
    auto candidate = [&](std::size_t i) { return static_cast<double>(toReal(candidates.at(i))); };
    std::size_t i = 0;
    double gPrevious = 0;
    double gNext = 0;
    while (gNext < T) {
        gPrevious = dolphin(candidate(i));
        ++i;
        gNext = dolphin(candidate(i));
    }
    const std::size_t winner
        = (static_cast<Extended>(T) - gPrevious <= static_cast<Extended>(gNext) - T) ? i - 1 : i;
    return {winner, i, candidate(winner)};
}

DispersionTest dispersionTest(std::int64_t X, std::int64_t N, double S, double mean)
{
    DispersionTest t;
    t.variance = static_cast<double>((static_cast<Extended>(S) - static_cast<Extended>(X) * mean)
                                     / static_cast<Extended>(N - 1));
    t.index = static_cast<Extended>(t.variance) / mean;
    // q = 2 (N - 1)(1 - 1/(N mean)) = 2 (N - 1)(1 - 1/X), taken from the whole X: N times the
    // rounded mean need not give back X, and for X = 1 that left q a rounding below 0 instead of
    // 0 (N = 3, for one), whose square root is no number.
    const Extended q = 2 * static_cast<Extended>(N - 1) * (1 - 1 / static_cast<Extended>(X));
    if (q != 0)
        t.u = (static_cast<Extended>(N - 1) * t.variance / mean - static_cast<Extended>(N - 1))
            / std::sqrt(q);
    return t;
}

const std::vector<std::string> &pbeCandidates()
{
    // Texts in the locale of the moment they are first asked for; kept per separator.
    static std::map<char, std::vector<std::string>> byLocale;
    auto &candidates = byLocale[formatSettings().decimalSeparator];
    if (candidates.empty()) {
        for (int i = 1; i <= kPbeCandidates; ++i)
            candidates.push_back(formatGeneral(static_cast<Extended>(i) / 100));
    }
    return candidates;
}

void setUpPbeFields(PbeFields &pbe)
{
    pbe.StringGrid1.setCell(0, 0, "Class");
    pbe.StringGrid1.setCell(1, 0, "Number of cells");
    for (int row = 1; row <= kPbeClasses; ++row) {
        pbe.StringGrid1.setCell(0, row, formatInteger(row - 1));
        pbe.StringGrid1.setCell(1, row, "0");
    }
    for (TextField *field :
         {&pbe.Edit1, &pbe.Edit18, &pbe.Edit11, &pbe.Edit3, &pbe.Edit2, &pbe.Edit23, &pbe.Edit14,
          &pbe.Edit16, &pbe.Edit10, &pbe.Edit6, &pbe.Edit17, &pbe.Edit19})
        field->setText("0");
    pbe.Edit21.setText("Yes/No");
    pbe.resultsVisible.setValue(true);
    pbe.candidatePosition = 0;
    pbe.dolphinApplies = true;
}

bool partialBodyMayOpen(const MainFields &main, CommandUi &ui)
{
    return coefficientsPresent(main, ui);
}

void pbeOpen(PbeFields &pbe, MainFields &main)
{
    pbe.Edit19.setText(formatGeneral(kDefaultD0));
    clearObservation(main);
    main.Series1.clear();
    main.Series3.clear();
}

void pbeClearCommand(PbeFields &pbe, MainFields &main)
{
    for (TextField *field :
         {&pbe.Edit1, &pbe.Edit18, &pbe.Edit11, &pbe.Edit3, &pbe.Edit2, &pbe.Edit23, &pbe.Edit14,
          &pbe.Edit16, &pbe.Edit10, &pbe.Edit6, &pbe.Edit17})
        field->setText("0");
    pbe.Edit21.setText("Yes/No");
    pbe.candidatePosition = 0;
    pbe.dolphinApplies = true;
    for (int row = 1; row <= kPbeClasses; ++row)
        pbe.StringGrid1.setCell(1, row, "0");
    clearObservation(main);
    main.Series1.clear();
    main.Series3.clear();
    pbe.resultsVisible.setValue(true);
}

void pbeCountCommand(PbeFields &pbe, MainFields &main, CommandUi &ui, CommandUi *mainUi)
{
    // Three zeros are no curve to put a dose on.
    if (coefficientsAllZero(main)) {
        ui.message(kFitFirstMessage);
        return;
    }

    // Every result of an earlier Count goes first.
    for (TextField *field :
         {&pbe.Edit1, &pbe.Edit2, &pbe.Edit3, &pbe.Edit6, &pbe.Edit10, &pbe.Edit11, &pbe.Edit14,
          &pbe.Edit16, &pbe.Edit17, &pbe.Edit18, &pbe.Edit23})
        field->setText("0");
    pbe.Edit21.setText("Yes/No");
    pbe.candidatePosition = 0;
    pbe.resultsVisible.setValue(true);
    pbe.dolphinApplies = true;

    // An emptied count cell counts, and shows, 0.
    Grid &table = pbe.StringGrid1;
    for (int row = 1; row <= kPbeClasses; ++row)
        if (table.cell(1, row).empty())
            table.setCell(1, row, "0");

    // D0, 2.7 unless a positive value is given.
    if (pbe.Edit19.text().empty())
        pbe.Edit19.setText(formatGeneral(kDefaultD0));
    if (!(toReal(pbe.Edit19.text()) > 0))
        pbe.Edit19.setText(formatGeneral(kDefaultD0));
    const double D0 = static_cast<double>(toReal(pbe.Edit19.text()));
    const double lambda = static_cast<double>(kLnOneOver037 / static_cast<Extended>(D0));

    // The totals, in the table's order: the first data row holds the cells without
    // aberrations. In 64 bits, so that large counts are refused rather than wrapped.
    std::int64_t X = 0;
    std::int64_t N = 0;
    double S = 0;
    bool negative = false;
    for (int row = 1; row <= kPbeClasses; ++row) {
        const std::int64_t n = toInteger(table.cell(1, row));
        negative = negative || n < 0;
        N += n;
        if (row >= 2) {
            const std::int64_t k = toInteger(table.cell(0, row));
            X += n * k;
            S = static_cast<double>(static_cast<Extended>(S)
                                    + static_cast<Extended>(n) * static_cast<Extended>(k * k));
        }
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (negative) {
        ui.message(kPbeNegativeCountMessage);
        return;
    }
    if (N > kMax || X > kMax) {
        ui.message(kPbeTooLargeMessage);
        return;
    }
    pbe.Edit1.setText(formatInteger(X));

    if (N == 0) {
        ui.message(kPbeNoDataMessage);
        return;
    }
    const std::int64_t N0 = toInteger(table.cell(1, 1));
    pbe.Edit2.setText(formatInteger(N));
    pbe.Edit3.setText(formatInteger(N0));
    pbe.Edit11.setText(formatInteger(N - N0));

    // No aberrant cells, or (rows dragged out of order) aberrant cells without aberrations.
    if (N0 >= N) {
        ui.message(kPbeNoAberrantCellsMessage);
        finish(pbe, main);
        return;
    }
    if (X <= 0) {
        ui.message(kPbeNoAberrationsMessage);
        finish(pbe, main);
        return;
    }

    // The mean per cell and per aberrant cell; Dolphin's grid ends at a mean of 4.5 per
    // aberrant cell.
    const double mean = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(N));
    const double T = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(N - N0));
    if (T > 4.5) {
        ui.message(kPbeTooManyAberrationsMessage);
        return;
    }

    // The yield of the exposed fraction, on Dolphin's grid.
    const DolphinSearch search = dolphinGridSearch(T);
    pbe.candidatePosition = search.position;
    pbe.Edit10.setText(pbeCandidates()[search.winner]);
    const double Yf = search.yield;

    // The dispersion of the distribution and its u-test.
    if (N == 1) {
        ui.message(kPbeSingleCellMessage);
        finish(pbe, main);
        return;
    }
    const DispersionTest dispersion = dispersionTest(X, N, S, mean);
    pbe.Edit23.setText(formatNumber(dispersion.index, 4));
    const Extended u = dispersion.u;
    pbe.Edit14.setText(formatNumber(static_cast<double>(u), 4));

    // The verdict, shown before the rest, which is still filled.
    if (u > kUTestLimit) {
        pbe.Edit21.setText("No");
    } else if (u < -kUTestLimit) {
        pbe.Edit21.setText("No");
        ui.message(kPbeUnderdispersedMessage);
        pbe.resultsVisible.setValue(false);
    } else {
        pbe.Edit21.setText("Yes");
        ui.message(kPbePoissonianMessage);
        pbe.resultsVisible.setValue(false);
    }

    // The dose to the exposed part.
    const double c = coefficientOf(main.Edit1);
    const double b = coefficientOf(main.Edit2);
    const double a = coefficientOf(main.Edit3);
    // A fraction of irradiated cells of 1 or more (a mean at or above the yield of the exposed
    // fraction), or a percent of the body above 100, is no partial-body exposure: Dolphin's
    // model does not fit the distribution, and neither number is shown.
    const Extended f = static_cast<Extended>(mean) / Yf;
    auto notApplicable = [&] {
        pbe.Edit6.setText("");
        pbe.Edit17.setText("");
        pbe.dolphinApplies = false;
        if (pbe.resultsVisible.value())
            ui.message(kPbeDolphinNotApplicableMessage);
    };
    const std::optional<double> D = f >= 1 ? std::nullopt : partialBodyDose(Yf, a, b, c);
    if (f >= 1) {
        notApplicable();
    } else if (D) {
        pbe.Edit6.setText(formatNumber(*D, 4));
        if (readBackNumber(pbe.Edit6.text()) < 0)
            pbe.Edit6.setText("0");

        // The fraction of the body exposed, the irradiated lymphocytes' loss corrected by D0.
        const Extended p = std::exp(-static_cast<Extended>(lambda) * *D);
        const Extended F = (f / p) / ((1 - f) + f / p);
        if (!std::isfinite(F))
            throw FloatingPointError(FloatingPointError::Kind::Overflow);
        const std::string percent = formatNumber(static_cast<double>(100 * F), 2);
        if (readBackNumber(percent) > 100)
            notApplicable();
        else
            pbe.Edit17.setText(percent);
    } else {
        ui.message(kPbeBelowCurveMessage);
    }

    // The whole-body dose from the main window's Count; the main window is left clean
    // whatever happens there.
    // The main window's count limits end at 300 aberrations; this window says so in its own
    // words and keeps its partial-body result.
    try {
        if (X > kMaxCountForLimits) {
            ui.message(kPbeWholeBodyTooManyMessage);
        } else {
            main.Edit4.setText(pbe.Edit1.text());
            main.Edit5.setText(formatInteger(static_cast<std::int64_t>(toInteger(pbe.Edit11.text()))
                                             + toInteger(pbe.Edit3.text())));
            countCommand(main, mainUi ? *mainUi : ui);
            pbe.Edit16.setText(main.Edit6.text());
        }
        pbe.Edit18.setText(formatNumber(mean, 4));
    } catch (...) {
        finish(pbe, main);
        throw;
    }
    finish(pbe, main);
}

void writePbeReport(const PbeFields &pbe, const MainFields &main, const std::string &mainCaption,
                    ReportView &r)
{
    const Grid &table = pbe.StringGrid1;
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine("");
    r.appendText("PBE - partial body exposure\r");
    r.addLine("");
    r.addLine("Coefficients:");
    r.addLine("\tc =  " + main.Edit1.text());
    r.addLine("\tb =  " + main.Edit2.text());
    r.addLine("\ta =  " + main.Edit3.text());
    r.addLine("");
    r.addLine("\t" + table.cell(0, 0) + "\t\t" + table.cell(1, 0));
    bool ended = false;
    for (int row = 1; row <= kPbeClasses; ++row) {
        r.appendText("\t");
        for (int column = 0; column < 2 && !ended; ++column) {
            const std::string cell = table.cell(column, row);
            if (cell.empty()) {
                ended = true;
                break;
            }
            r.appendText(cell + "\t\t");
        }
        if (!ended)
            r.appendText("\r");
    }
    r.addLine("");
    r.addLine("");
    r.addLine("\tD0 = " + pbe.Edit19.text());
    r.addLine("");
    r.addLine("Statistics of the observed distribution");
    r.addLine("\tSum of aberrations: " + pbe.Edit1.text());
    r.addLine("\tMean aberrations per cell: " + pbe.Edit18.text());
    r.addLine("\tAberrant cells: " + pbe.Edit11.text());
    r.addLine("\tNon-aberrant cells: " + pbe.Edit3.text());
    r.addLine("\tTotal number of cells: " + pbe.Edit2.text());
    r.addLine("");
    r.addLine("\tDispersion index: " + pbe.Edit23.text());
    r.addLine("\tu - value: " + pbe.Edit14.text());
    r.addLine("\tDistribution is Poissonian: " + pbe.Edit21.text());
    r.addLine("\tDose to whole body: " + pbe.Edit16.text());
    r.addLine("");
    if (pbe.resultsVisible.value()) {
        r.addLine("Results");
        r.addLine("\tYield to exposed fraction: " + pbe.Edit10.text());
        if (pbe.dolphinApplies) {
            r.addLine("\tPartial body dose: " + pbe.Edit6.text());
            r.addLine("\tPercent of body exposed: " + pbe.Edit17.text());
        } else {
            r.addLine(std::string("\t") + kPbeDolphinNotApplicableMessage);
        }
    }
}

} // namespace orbela
