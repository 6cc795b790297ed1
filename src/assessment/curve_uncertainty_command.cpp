/*
 * Turns the texts of the uncertainty window into an evaluated dose with limits, and the result
 * back into texts, a chart and a report. curveUncertaintyCountCommand runs the path: it clears the
 * old results, reads the fields into an UncertaintyInput, evaluates it and fills the tables from
 * one UncertaintyResult. The fields are the state the commands share. The report is composed from
 * their texts and not from the result, so it shows what the last count left there, and some of its
 * sections appear or not by whether a field is empty.
 */
#include "assessment/curve_uncertainty_command.h"

#include "assessment/count_beyond_grid.h"
#include "assessment/field_reading.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"
#include "tools/g_function.h"
#include "tools/partial_body.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbela {

namespace {

// The names a refused value is reported under, in quotes where the message is built here: a D0 of
// 0 gives "D0 [Gy] =" must be greater than 0.
const char *const kLabelAberrations = "Aberrations observed:";
const char *const kLabelT = "t [h] =";
const char *const kLabelT0 = "t0 [h] =";
const char *const kLabelD0 = "D0 [Gy] =";

std::string classLabel(int k)
{
    return "Cells with " + formatInteger(k) + " aberration" + (k == 1 ? "" : "s");
}

// Fills columns 1 to 3 and leaves column 0, the row's name, alone. It serves both the methods
// table and the partial-body table, whose columns share the order lower, estimate, upper.
void setMethodRow(Grid &g, int row, const std::string &lower, const std::string &dose,
                  const std::string &upper)
{
    g.setCell(1, row, lower);
    g.setCell(2, row, dose);
    g.setCell(3, row, upper);
}

// Blanks what a count writes and keeps what was typed, the headings in row 0 and the names in
// column 0. A count starts here, so a run that stops early leaves no numbers of the run before.
void clearResults(CurveUncertaintyFields &f)
{
    f.dose.setText("");
    // Runs to rowCount and not to a fixed 4, because the table may hold a fifth method row
    // (setUpCurveUncertaintyFields).
    for (int row = 1; row < f.methods.rowCount(); ++row)
        setMethodRow(f.methods, row, "", "", "");
    for (int row = 1; row <= 3; ++row)
        setMethodRow(f.partialBody, row, "", "", "");
    for (TextField *t : {&f.scaleResult, &f.dispersionIndex, &f.uValue, &f.notes,
                         &f.irradiatedCells, &f.partialBodyNotes})
        t->setText("");
    clearCurveChart(f.chart);
}

// Dolphin's estimate beside the whole-body one, with the u-test's verdict on which applies.
void showPartialBody(CurveUncertaintyFields &f, const UncertaintyResult &r)
{
    // r.sample is read unchecked: evaluateUncertainty fills sample and partialBody under the same
    // condition, a distribution that is not empty, and the caller has tested partialBody.
    std::vector<std::string> notes {partialBodyVerdict(r.sample->u)};
    const PartialBodyOutcome &out = *r.partialBody;
    // A refusal leaves the table and irradiatedCells blank from clearResults; the report takes the
    // blank irradiatedCells as the sign to leave the table out.
    if (!out.limits) {
        notes.push_back(out.refusal);
        f.partialBodyNotes.setText(joinedLines(notes));
        return;
    }
    const PartialBodyLimits &p = *out.limits;
    auto dose
        = [](const std::optional<double> &v) { return v ? uncertaintyDoseText(*v) : kUncNone; };
    // The fraction is held as a part of 1 and shown in percent: 0.4567 becomes 45.67.
    auto percent = [](const std::optional<double> &v) {
        return v ? formatNumber(100 * *v, 2) : std::string(kUncNone);
    };
    f.irradiatedCells.setText(formatNumber(p.f, 4));
    setMethodRow(f.partialBody, 1, formatNumber(p.lambdaLcl, 4), formatNumber(p.lambda, 4),
                 formatNumber(p.lambdaUcl, 4));
    setMethodRow(f.partialBody, 2, dose(p.doseLcl), dose(p.dose), dose(p.doseUcl));
    setMethodRow(f.partialBody, 3, percent(p.fractionLcl), percent(p.fraction),
                 percent(p.fractionUcl));
    notes.insert(notes.end(), p.messages.begin(), p.messages.end());
    f.partialBodyNotes.setText(joinedLines(notes));
}

// A table of a name and three limits a row as the report's lines: its heading row, then `rows`
// rows; names longer than `wrapAt` (0: any) wrap.
std::vector<std::string> limitsTableLines(const Grid &table, int rows, std::size_t wrapAt,
                                          const std::string &gap = "  ")
{
    // Only the name column gets wrapAt; the limits pass 0 and so stay on one line. Row 0 supplies
    // the headings, which is why the rows start at 1, and `rows` lets a caller stop before the
    // table's end.
    std::vector<TextColumn> columns;
    for (int column = 0; column < 4; ++column)
        columns.push_back({table.cell(column, 0), column == 0, column == 0 ? wrapAt : 0});
    std::vector<std::vector<std::string>> cells;
    for (int row = 1; row <= rows; ++row)
        cells.push_back(
            {table.cell(0, row), table.cell(1, row), table.cell(2, row), table.cell(3, row)});
    return textTable(columns, cells, gap);
}

} // namespace

// A missing limit shows kUncNone and not a number, since a 0 would read as a limit of 0 Gy.
std::string limitOrNone(const std::optional<double> &limit)
{
    return limit ? uncertaintyDoseText(*limit) : kUncNone;
}

// Clamps in the text alone: a limit of -0.02 Gy shows as 0 to four decimals, while the result
// keeps its own value.
std::string uncertaintyDoseText(double dose)
{
    return formatNumber(dose < 0 ? 0.0 : dose, 4);
}

// Writes the fixed headings and the starting choices, then blanks the result cells. The row
// numbers set here are relied on by the reading, the count and the report.
void setUpCurveUncertaintyFields(CurveUncertaintyFields &f)
{
    f.distribution.setCell(0, 0, "Aberrations");
    f.distribution.setCell(1, 0, "Cells");
    // Class k lives in row k + 1, under the heading; every loop over the distribution uses the
    // same offset.
    for (int k = 0; k < kUncClasses; ++k) {
        f.distribution.setCell(0, k + 1, formatInteger(k));
        f.distribution.setCell(1, k + 1, "");
    }
    f.methods.setCell(0, 0, "Method");
    // Merkle's 95 %/95 % limits hold at least 95 % together; each row names its method's level.
    f.methods.setCell(1, 0, "95 % lower (Gy)");
    f.methods.setCell(2, 0, "Dose (Gy)");
    f.methods.setCell(3, 0, "95 % upper (Gy)");
    // The order is bound to curveUncertaintyCountCommand, which writes Poisson to row 1, Merkle's
    // two levels to rows 2 and 3 and the delta method to row 4.
    const char *names[] = {kUncMethodPoisson, kMethodMerkle83, kMethodMerkle95, kMethodDelta};
    for (int row = 1; row <= 4; ++row)
        f.methods.setCell(0, row, names[row - 1]);
    // Only a table with more than five rows has this method; the count command below clears row 5
    // but never fills it.
    if (f.methods.rowCount() > 5)
        f.methods.setCell(0, 5, kUncMethodBayesRowName);
    f.curve.overdispersion.setText(kUncModeAutomatic);
    f.chart.level.setText("83 %");
    f.meanLethalDose.setText(formatGeneral(kDefaultMeanLethalDose));
    const char *heads[] = {"Partial body", "95 % lower", "Estimate", "95 % upper"};
    for (int column = 0; column < 4; ++column)
        f.partialBody.setCell(column, 0, heads[column]);
    const char *rows[] = {kPbRowYield, kPbRowDose, kPbRowFraction};
    for (int row = 1; row <= 3; ++row)
        f.partialBody.setCell(0, row, rows[row - 1]);
    clearResults(f);
}

bool curveUncertaintyMayOpen(const MainFields &main, CommandUi &ui)
{
    return coefficientsPresent(main, ui);
}

void curveUncertaintyOpen(CurveUncertaintyFields &f, const MainFields &main)
{
    const CurveSource source = copyCurveFromMain(f.curve, main);
    const ObservationTexts observed = readMainObservation(main);
    f.aberrations.setText(observed.aberrations);
    f.cells.setText(observed.cells);
    // Must come before the source note is set, because it blanks f.notes too.
    clearResults(f);
    f.notes.setText(curveSourceNote(source));
}

// The first BadField ends the reading: its message goes to `ui` and the caller gets nullopt, never
// a half-filled input. One nonzero cell in the distribution makes it the observation; the typed
// totals are then not read, and D0 is read only in that case.
std::optional<UncertaintyInput> readUncertaintyInput(const CurveUncertaintyFields &f, CommandUi &ui)
{
    UncertaintyInput in;
    try {
        // readCurve returns its complaint instead of throwing it; thrown here, it leaves by the
        // same exit as the others.
        if (const std::optional<std::string> bad = readCurve(f.curve, in))
            throw BadField {*bad};
        bool distributed = false;
        std::vector<std::int64_t> counts;
        for (int k = 0; k < kUncClasses; ++k) {
            const std::string text = f.distribution.cell(1, k + 1);
            // A blank cell counts as 0, so only the occupied classes need typing, and a column of
            // blanks and zeros is the same as no distribution.
            counts.push_back(text.empty() ? 0 : countOf(text, classLabel(k)));
            distributed = distributed || counts.back() != 0;
        }
        if (distributed) {
            // Drops the empty classes at the end only: 90, 8, 0, 1, 0, 0 becomes 90, 8, 0, 1. The
            // inner 0 must stay, since the index is the number of aberrations. The loop ends
            // because `distributed` guarantees a nonzero count.
            while (counts.back() == 0)
                counts.pop_back();
            // The totals go on to the main window's Count, which counts in 32 bits.
            std::int64_t cells = 0, aberrations = 0;
            for (std::size_t k = 0; k < counts.size(); ++k) {
                cells += counts[k];
                aberrations += static_cast<std::int64_t>(k) * counts[k];
            }
            // The larger total decides for both. Counts of 90, 8 and 2 make 100 cells and 0 + 8 +
            // 4 = 12 aberrations.
            if (std::max(cells, aberrations) > std::numeric_limits<std::int32_t>::max())
                throw BadField {kUncTooManyMessage};
            in.distribution = counts;
            const Extended d0 = realOf(f.meanLethalDose, kLabelD0);
            // Written as a negation so that a NaN is refused as well.
            if (!(d0 > 0))
                throw BadField {std::string("\"") + kLabelD0 + "\" must be greater than 0."};
            in.meanLethalDose = static_cast<double>(d0);
        } else {
            in.aberrations = countOf(f.aberrations.text(), kLabelAberrations);
            in.cells = countOf(f.cells.text(), kLabelCells);
            // The yield is aberrations over cells, and evaluateUncertainty throws on 0 cells;
            // refusing it here names it as a bad field.
            if (in.cells == 0)
                throw BadField {kCellsNegativeMessage};
        }
        // Acute only when both are blank; one filled in makes both be read.
        const bool acute = f.t.text().empty() && f.t0.text().empty();
        if (!acute) {
            const Extended t = realOf(f.t, kLabelT);
            const Extended t0 = realOf(f.t0, kLabelT0);
            if (t < 0)
                throw BadField {std::string("\"") + kLabelT + "\" must not be negative."};
            // t0 divides t below, so 0 cannot pass; it is checked even where t is 0 and G stays 1.
            if (!(t0 > 0))
                throw BadField {std::string("\"") + kLabelT0 + "\" must be greater than 0."};
            // No time over which the dose was spread is an acute exposure: G stays 1.
            if (t != 0)
                in.G = static_cast<double>(gFunction(t / t0));
        }
    } catch (const BadField &bad) {
        ui.message(bad.message);
        return std::nullopt;
    }
    return in;
}

// Gives dose, lower, upper in that order, or nullopt with the reason in `why`. `closedForm` is
// written only when the count is evaluated, so the caller must set it to false first.
std::optional<std::array<std::string, 3>> poissonOnlyRow(const UncertaintyInput &in,
                                                         const UncertaintyResult &r,
                                                         std::string &why, bool &closedForm)
{
    // The main window's Count as it would read the curve and the counts from their texts: the
    // coefficients in the general format, the counts as 32-bit integers.
    auto coefficient = [](Extended shown) {
        // A value within Extended but beyond double becomes infinite in the cast; it is raised as
        // an overflow and ends up in `why`.
        if (std::isinf(static_cast<double>(shown)))
            throw FloatingPointError(FloatingPointError::Kind::Overflow);
        return static_cast<double>(shown);
    };
    // Refuses what 32 bits cannot hold, such as 2147483648, instead of letting the cast change the
    // number.
    auto whole = [](std::int64_t value) {
        if (value < std::numeric_limits<std::int32_t>::min()
            || value > std::numeric_limits<std::int32_t>::max())
            throw ConversionError("'" + formatInteger(value) + "' is not a valid integer value");
        return static_cast<std::int32_t>(value);
    };
    // With a distribution the input's own totals were left at 0, so the sample's are taken.
    const std::int64_t X = r.sample ? r.sample->aberrations : in.aberrations;
    const std::int64_t N = r.sample ? r.sample->cells : in.cells;
    // Gathers the messages so that they can go into `why` instead of being shown one by one.
    RecordingUi quiet;
    CountResult count;
    try {
        // In the Count's order: the curve of three zeros, the cells, the count, the curve.
        const Extended c = roundedGeneral(in.c), b = roundedGeneral(in.b),
                       a = roundedGeneral(r.curveA);
        CountInput counted;
        // The order of the tests decides which reason is given: with neither a curve nor cells,
        // only kFitFirstMessage is.
        if (c == 0 && b == 0 && a == 0) {
            quiet.messages.push_back(kFitFirstMessage);
        } else if ((counted.cells = whole(N)) == 0) {
            quiet.messages.push_back(kTooFewCellsMessage);
        } else {
            counted.aberrations = whole(X);
            counted.c = coefficient(c);
            counted.b = coefficient(b);
            counted.a = coefficient(a);
            count = evaluateCountBeyondGrid(counted);
            quiet.messages = count.messages;
            closedForm = count.closedForm;
        }
    } catch (const std::exception &e) {
        // A failure here costs this row alone; the caller goes on to the other methods.
        quiet.messages.push_back(sentenceEnd(e));
    }
    // Where that Count said something, its "0"s are no limits: the reason goes with the row.
    if (!quiet.messages.empty()) {
        why = std::string(kUncMethodPoisson) + ": " + joinedLines(quiet.messages);
        return std::nullopt;
    }
    return std::array<std::string, 3> {shownDoseText(count.dose.dose),
                                       shownDoseText(count.dose.lower),
                                       shownDoseText(count.dose.upper)};
}

// Returns nullopt when there is no evaluated result. A result without a dose can still come back,
// with the scale and partial-body fields filled and the methods table blank.
std::optional<UncertaintyResult> curveUncertaintyCountCommand(CurveUncertaintyFields &f,
                                                              CommandUi &ui, Chart chart,
                                                              UncertaintyMethods methods,
                                                              const CovarianceCheck *checked)
{
    clearResults(f);
    const std::optional<UncertaintyInput> in = readUncertaintyInput(f, ui);
    std::optional<UncertaintyResult> evaluated = evaluateRead(
        in,
        [&](const UncertaintyInput &input) {
            // A check passed in is used as it stands, its covariance already scaled, so it must
            // come from an input with the same covariance, dispersion, mode, G and interceptExact.
            return checked ? evaluateUncertainty(input, *checked, methods)
                           : evaluateUncertainty(input, checkCovariance(input), methods);
        },
        "The limits", ui);
    if (!evaluated)
        return std::nullopt;
    // A reference, so the notes and messages added below are part of what is returned.
    UncertaintyResult &r = *evaluated;
    if (r.sample) {
        // The totals of the distribution replace whatever was typed, so the fields and the report
        // show the observation that was evaluated.
        f.aberrations.setText(formatInteger(r.sample->aberrations));
        f.cells.setText(formatInteger(r.sample->cells));
        f.dispersionIndex.setText(r.sample->index ? formatNumber(*r.sample->index, 4) : kUncNone);
        f.uValue.setText(r.sample->u ? formatNumber(*r.sample->u, 4) : kUncNone);
    }
    f.scaleResult.setText(scaleText(r));
    if (r.partialBody)
        showPartialBody(f, r);
    // Everything below reads *r.dose, so this exit has to stay ahead of it.
    if (!showDoseNotes(f.notes, r.notes, r.messages, r.dose.has_value(), ui))
        return r;
    f.dose.setText(uncertaintyDoseText(*r.dose));
    std::string why;
    bool closedForm = false;
    if (const auto poisson = poissonOnlyRow(*in, r, why, closedForm)) {
        // The array starts with the dose and the table with the lower limit, hence the indices 1,
        // 0, 2.
        setMethodRow(f.methods, 1, (*poisson)[1], (*poisson)[0], (*poisson)[2]);
        if (closedForm)
            r.notes.push_back(std::string(kUncMethodPoisson) + ": " + kClosedFormNote);
    } else {
        setMethodRow(f.methods, 1, kUncNone, uncertaintyDoseText(*r.dose), kUncNone);
        // Put first so that the reasons follow the order of the rows.
        r.messages.insert(r.messages.begin(), why);
    }
    const MerkleLimits *merkles[] = {&r.merkle83, &r.merkle95};
    // Entry i goes to row 2 + i, in the order of the names set at set-up. A refused level shows no
    // limits; otherwise each limit may be missing by itself.
    for (int i = 0; i < 2; ++i) {
        const MerkleLimits &m = *merkles[i];
        if (m.refused)
            setMethodRow(f.methods, 2 + i, kUncNone, uncertaintyDoseText(*r.dose), kUncNone);
        else
            setMethodRow(f.methods, 2 + i, limitOrNone(m.doseLcl), uncertaintyDoseText(*r.dose),
                         limitOrNone(m.doseUcl));
    }
    // No delta limits is an ordinary outcome: the method left out, a yield below the curve or a
    // covariance that cannot be used. The row still shows the dose.
    if (r.delta)
        setMethodRow(f.methods, 4, uncertaintyDoseText(r.delta->doseLcl),
                     uncertaintyDoseText(*r.dose), uncertaintyDoseText(r.delta->doseUcl));
    else
        setMethodRow(f.methods, 4, kUncNone, uncertaintyDoseText(*r.dose), kUncNone);
    // Shown again because the Poisson row may have added a note or a reason since the first call.
    showDoseNotes(f.notes, r.notes, r.messages, true, ui);
    // curveInUse() carries a G and the scaled covariance, so the chart is drawn from the curve the
    // limits were read from.
    if (chart == Chart::Drawn)
        drawCurveChart(f.chart, r.curveInUse(), r.yield, r.dose, r.merkle83, r.merkle95);
    return r;
}

// The curve, the typed totals and the times stay in either case; `distributionToo` empties the
// cell counts as well.
void curveUncertaintyClearCommand(CurveUncertaintyFields &f, bool distributionToo)
{
    clearResults(f);
    if (!distributionToo)
        return;
    for (int k = 0; k < kUncClasses; ++k)
        f.distribution.setCell(1, k + 1, "");
}

// asGiven is tested first: its scale is 1, and it would otherwise be reported as a Poisson choice.
std::string scaleText(const UncertaintyResult &r)
{
    if (r.asGiven)
        return (r.dispersion ? formatNumber(*r.dispersion, 4) + "; " : std::string())
            + "the covariance is used as the curve file gives it";
    if (!r.dispersion)
        return "not defined; the covariance is not scaled";
    const std::string phi = formatNumber(*r.dispersion, 4);
    // A dispersion of 1.8 under Automatic has scale 1.8 and reads as scaled; 0.7 keeps scale 1 and
    // reads as Poisson. At exactly 1 scaling changes nothing, so the text names no model.
    if (r.covarianceScale != 1 || *r.dispersion == 1)
        return phi
            + (r.covarianceScale != 1 ? "; the covariance is scaled by it (quasi-Poisson)"
                                      : "; the covariance is not scaled");
    return phi + "; the covariance is not scaled (Poisson)";
}

void writeCurveUncertaintyReport(const CurveUncertaintyFields &f, const std::string &mainCaption,
                                 ReportView &r)
{
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine("");
    r.addLine("Dose with the calibration curve's uncertainty");
    r.addLine("");
    writeCurveReport(f.curve, "aberrations/cell", f.scaleResult.text(), r);
    // The same test as for an acute exposure in readUncertaintyInput, so a typed t of 0 is printed
    // too.
    if (!f.t.text().empty() || !f.t0.text().empty())
        r.addLine("\tProtracted exposure: t = " + f.t.text() + " h, t0 = " + f.t0.text() + " h");
    r.addLine("");
    r.addLine("Observation");
    r.addLine("\tAberrations observed: " + f.aberrations.text());
    r.addLine("\tCells scored: " + f.cells.text());
    // The distribution Dolphin's method, the two-dose fit and the u-test were computed from, up to
    // its last class with cells (an empty class counts none).
    int lastClass = -1;
    // Keeps the last class that matches: cells of 90, 8, blank, 1 give 3, and the blank class 2 is
    // printed as 0. With no match it stays -1 and the table is left out.
    for (int k = 0; k < kUncClasses; ++k)
        if (!f.distribution.cell(1, k + 1).empty() && f.distribution.cell(1, k + 1) != "0")
            lastClass = k;
    if (lastClass >= 0) {
        r.addLine("\tCells with 0, 1, 2, ... aberrations");
        r.addLine("\tAberrations\tCells");
        for (int k = 0; k <= lastClass; ++k) {
            const std::string cells = f.distribution.cell(1, k + 1);
            r.addLine("\t" + formatInteger(k) + "\t\t" + (cells.empty() ? "0" : cells));
        }
    }
    // Filled only by a count with a distribution, so its text tells whether the two lines apply.
    if (!f.dispersionIndex.text().empty()) {
        r.addLine("\tDispersion index: " + f.dispersionIndex.text());
        r.addLine("\tu - value: " + f.uValue.text());
    }
    r.addLine("");
    r.addLine("Estimated dose [Gy]: " + f.dose.text());
    // The tables in fixed columns, short of the report window's width.
    for (const std::string &line : limitsTableLines(f.methods, 4, 0))
        r.addLine(line);
    r.addLine("");
    // showPartialBody writes these notes with and without limits, so they mark that Dolphin's
    // method was tried; the table inside needs irradiatedCells as well.
    if (!f.partialBodyNotes.text().empty()) {
        r.addLine("Partial-body exposure (Dolphin's method, maximum likelihood)");
        r.addLine("\tD0 [Gy] = " + f.meanLethalDose.text());
        if (!f.irradiatedCells.text().empty()) {
            r.addLine("\tFraction of the cells scored that were irradiated (f): "
                      + f.irradiatedCells.text());
            for (const std::string &line : limitsTableLines(f.partialBody, 3, 18, " "))
                r.addLine(line);
        }
        addIndentedLines(r, f.partialBodyNotes.text());
        r.addLine("");
    }
    addNotesSection(r, f.notes.text());
    r.addLine("Methods");
    r.addLine("\tPoisson only: exact 95% limits of the count, the curve taken as exact "
              "(Garwood 1936).");
    r.addLine("\tMerkle: 83% (or 95%) confidence band of the curve crossed with the 83% (95%) "
              "limits of the yield (Merkle 1983; IAEA EPR-Biodosimetry 2011).");
    r.addLine("\tDelta method: 95% normal limits from the covariance of the curve and the "
              "variance of the yield (ISO 19238:2023, Annex D).");
    // The same condition as for the partial-body section, so the method is described only where
    // that section is printed.
    if (!f.partialBodyNotes.text().empty())
        r.addLine("\tPartial body: Dolphin's method solved by maximum likelihood; 95% normal "
                  "limits from the curve's covariance and the covariance of the yield and the "
                  "fraction of irradiated cells (the likelihood's curvature at its maximum); "
                  "the fraction of the body with the survival e^(-D/D0) of irradiated cells "
                  "(Dolphin 1969; IAEA EPR-Biodosimetry 2011).");
}

} // namespace orbela
