/*
 * Turns the texts of the micronucleus form into numbers, has the dose evaluated and writes the
 * outcome back as texts, a chart and a report. A Count clears the old results, reads and checks
 * the curve and the distribution, calls evaluateMicronuclei and fills in the statistics, the
 * notes, the dose, the limits and the chart, in that order. The fields are the only state between
 * commands: the report copies the texts that the last command left in them, so it shows the form's
 * digits and computes nothing.
 */
#include "assessment/micronuclei_command.h"

#include "assessment/curve_uncertainty_command.h"
#include "assessment/field_reading.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "tools/partial_body.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbela {

namespace {

// Written where the evaluation has no value, which keeps such a result apart from the empty text
// of a cleared field.
const char *const kNone = "none";

std::string classLabel(int k)
{
    return "Cells with " + formatInteger(k) + " micronucle" + (k == 1 ? "us" : "i");
}

// Takes one end of an interval at a time, so a missing lower limit does not hide an upper one that
// exists.
std::string doseText(const std::optional<double> &v)
{
    return v ? uncertaintyDoseText(*v) : kNone;
}

std::string yieldText(double y)
{
    return formatNumber(y, 4);
}

// Column 0, the method's name, is left alone: setUpMicronucleiFields writes it once, and clearing
// a row with empty texts must not remove it.
void setMethodRow(Grid &g, int row, const std::string &f, const std::string &yieldLower,
                  const std::string &yieldUpper, const std::string &doseLower,
                  const std::string &doseUpper)
{
    g.setCell(1, row, f);
    g.setCell(2, row, yieldLower);
    g.setCell(3, row, yieldUpper);
    g.setCell(4, row, doseLower);
    g.setCell(5, row, doseUpper);
}

// Leaves the curve, the distribution and curveFileNote as they are, because the next Count needs
// them. The commands that replace the curve call it too, so that no dose of the former curve stays
// in sight.
void clearResults(MicronucleiFields &f)
{
    for (TextField *t : {&f.cells, &f.micronuclei, &f.yield, &f.variance, &f.dispersionIndex, &f.u,
                         &f.uVerdict, &f.sigmaYield, &f.scale, &f.dose, &f.notes})
        t->setText("");
    for (int row = 1; row <= kMnMethodRows; ++row)
        setMethodRow(f.methods, row, "", "", "", "", "");
    clearCurveChart(f.chart);
}

// Both comparisons are strict, so a u exactly on the limit, on either side, still reads as
// Poisson-like.
std::string uVerdictText(const SampleDispersion &s)
{
    // By the formula in the report, X = 1 makes 1 - 1/X zero and N = 1 makes the variance's
    // divisor N - 1 zero, so u does not exist there. The lines below dereference it and need this
    // return.
    if (!s.u)
        return "not defined (fewer than two micronuclei or cells)";
    const std::string threshold = formatNumber(kUTestLimit, 2);
    if (*s.u > kUTestLimit)
        return "over-dispersed (u above " + threshold + "), as expected of micronuclei";
    if (*s.u < -kUTestLimit)
        return "under-dispersed (u below -" + threshold + ")";
    return "Poisson-like (|u| within " + threshold + ")";
}

} // namespace

// Has to run before the other commands: they never write the headings and method names again, and
// the report copies them from the grids.
void setUpMicronucleiFields(MicronucleiFields &f)
{
    f.distribution.setCell(0, 0, "Micronuclei");
    f.distribution.setCell(1, 0, "Cells");
    // Class k stands in row k + 1, below the heading; reading, clearing and the report use the
    // same offset.
    for (int k = 0; k < kMnClasses; ++k)
        f.distribution.setCell(0, k + 1, formatInteger(k));
    const char *heads[]
        = {"Method", "Dispersion f", "Yield lower", "Yield upper", "Lower (Gy)", "Upper (Gy)"};
    for (int column = 0; column < 6; ++column)
        f.methods.setCell(column, 0, heads[column]);
    // The order is tied to the rows that micronucleiCountCommand fills: 1 the delta method, 2
    // Merkle at 83 %, 3 Merkle at 95 %.
    const char *names[] = {kMnMethodDelta, kMnMethodMerkle83, kMnMethodMerkle95};
    for (int row = 1; row <= kMnMethodRows; ++row)
        f.methods.setCell(0, row, names[row - 1]);
    f.curve.overdispersion.setText(kUncModeAutomatic);
    f.chart.level.setText("83 %");
    micronucleiClearCommand(f, true);
}

// Empties curveFileNote so that a later Count does not attach an earlier file's note to this
// curve. The note on the curve's source comes last, since clearResults empties the notes.
void micronucleiOpen(MicronucleiFields &f, const MainFields &main)
{
    const CurveSource source = copyCurveFromMain(f.curve, main);
    clearResults(f);
    f.curveFileNote.setText("");
    if (source == CurveSource::None)
        f.notes.setText(kMnNoCurveNote);
    else if (source == CurveSource::MainFit)
        f.notes.setText(kMnMainCurveNote);
    else
        f.notes.setText(curveSourceNote(source));
}

// The note is stored twice: the one in the notes is lost at the next clearing, while curveFileNote
// outlasts it and lets the Count show the note again.
void micronucleiCurveTaken(MicronucleiFields &f, const std::string &note)
{
    clearResults(f);
    f.curveFileNote.setText(note);
    f.notes.setText(note);
}

bool micronucleiOpenCurveFile(MicronucleiFields &f, CommandUi &ui)
{
    const std::optional<std::string> note
        = openCurveFileCommand(f.curve, CurveAssay::Micronuclei, ui);
    // The test is whether a note was returned, not whether it has text: a curve read with an empty
    // note still clears the old results.
    if (note)
        micronucleiCurveTaken(f, *note);
    return note.has_value();
}

std::optional<MicronucleiInput> readMicronuclei(const MicronucleiFields &f, CommandUi &ui)
{
    MicronucleiInput in;
    try {
        if (const std::optional<std::string> bad = readCurve(f.curve, in.curve))
            throw BadField {*bad};
        std::vector<std::int64_t> counts;
        std::int64_t cells = 0, micronuclei = 0;
        for (int k = 0; k < kMnClasses; ++k) {
            const std::string text = f.distribution.cell(1, k + 1);
            counts.push_back(text.empty() ? 0 : countOf(text, classLabel(k)));
            cells += counts.back();
            // Class k adds k micronuclei for each cell: 90, 8 and 2 cells in classes 0, 1 and 2
            // make N = 100 and X = 12.
            micronuclei += static_cast<std::int64_t>(k) * counts.back();
        }
        // Must precede the trimming loop, which stops at the last count that is not 0; with zeros
        // alone it would empty the vector and then call back() on it.
        if (cells == 0)
            throw BadField {kMnEmptyMessage};
        // Micronuclei can pass the limit while the cells do not: 50000000 cells in class 49 hold
        // 2450000000 micronuclei.
        if (std::max(cells, micronuclei) > std::numeric_limits<std::int32_t>::max())
            throw BadField {"The distribution holds more than 2147483647 cells or micronuclei "
                            "in all, more than the program counts."};
        // Only classes after the last filled one are dropped, so an index still equals its number
        // of micronuclei: 90, 8, 0, 2, 0, 0 becomes 90, 8, 0, 2.
        while (counts.back() == 0)
            counts.pop_back();
        in.distribution = counts;
    } catch (const BadField &bad) {
        ui.message(bad.message);
        return std::nullopt;
    }
    return in;
}

// The first case that fits wins: a covariance taken as given is reported as such whatever `phi`
// holds, and `phi` itself is shown only where no scaling took place.
std::string micronucleiScaleText(const MicronucleiResult &r, const std::optional<double> &phi)
{
    if (r.asGiven)
        return "the covariance is used as the curve file gives it";
    if (r.covarianceScale != 1)
        return "the covariance is scaled by " + formatNumber(r.covarianceScale, 4)
            + " (quasi-Poisson)";
    if (!phi)
        return "not defined; the covariance is not scaled";
    return formatNumber(*phi, 4) + "; the covariance is not scaled";
}

// Clearing comes before reading, so refused input leaves empty results and not those of the last
// sample. A returned result need not hold a dose.
std::optional<MicronucleiResult> micronucleiCountCommand(MicronucleiFields &f, CommandUi &ui)
{
    clearResults(f);
    const std::optional<MicronucleiInput> in = readMicronuclei(f, ui);
    if (!in)
        return std::nullopt;
    MicronucleiResult r;
    try {
        r = evaluateMicronuclei(*in);
    } catch (const std::exception &e) {
        ui.message(std::string("The dose could not be computed: ") + sentenceEnd(e));
        return std::nullopt;
    }
    const SampleDispersion &s = r.sample;
    f.cells.setText(formatInteger(s.cells));
    f.micronuclei.setText(formatInteger(s.aberrations));
    f.yield.setText(yieldText(r.yield));
    // These three can be missing separately: one micronucleus in several cells has a variance and
    // an index but no u.
    f.variance.setText(s.variance ? formatNumber(*s.variance, 4) : kNone);
    f.dispersionIndex.setText(s.index ? formatNumber(*s.index, 4) : kNone);
    f.u.setText(s.u ? formatNumber(*s.u, 4) : kNone);
    f.uVerdict.setText(uVerdictText(s));
    f.sigmaYield.setText(formatNumber(r.sigmaYield, 5));
    f.scale.setText(micronucleiScaleText(r, in->curve.dispersion));
    // The curve file's note while the curve is the file's, before the evaluation's.
    if (!f.curveFileNote.text().empty() && f.curve.overdispersion.text() == kCurveModeAsFile) {
        std::vector<std::string> fileNotes;
        std::string line;
        // The added newline closes the last line, which would otherwise never be stored: "a\nb"
        // gives the entries a and b.
        for (char ch : f.curveFileNote.text() + "\n") {
            if (ch == '\n') {
                fileNotes.push_back(line);
                line.clear();
            } else {
                line += ch;
            }
        }
        // Goes in front in the file's own order; the returned result carries these notes as well.
        r.notes.insert(r.notes.begin(), fileNotes.begin(), fileNotes.end());
    }
    // The statistics are already written, so they stay when this returns early. The code below
    // dereferences r.dose and relies on this return where there is none.
    if (!showDoseNotes(f.notes, r.notes, r.messages, r.dose.has_value(), ui))
        return r;
    f.dose.setText(uncertaintyDoseText(*r.dose));
    const std::string fText = formatNumber(r.dispersionUsed, 4);
    if (r.delta)
        setMethodRow(f.methods, 1, fText, yieldText(r.delta->yieldLcl),
                     yieldText(r.delta->yieldUcl), doseText(r.delta->doseLcl),
                     doseText(r.delta->doseUcl));
    else
        setMethodRow(f.methods, 1, fText, kNone, kNone, kNone, kNone);
    const MerkleLimits *merkles[] = {&r.merkle83, &r.merkle95};
    for (int i = 0; i < 2; ++i) {
        const MerkleLimits &m = *merkles[i];
        // A refused crossing loses only its dose limits; the yield's limits are still shown.
        setMethodRow(f.methods, 2 + i, fText, yieldText(m.yieldLcl), yieldText(m.yieldUcl),
                     m.refused ? kNone : doseText(m.doseLcl),
                     m.refused ? kNone : doseText(m.doseUcl));
    }
    drawCurveChart(f.chart, r.curveInUse(), r.yield, r.dose, r.merkle83, r.merkle95);
    return r;
}

void micronucleiClearCommand(MicronucleiFields &f, bool distributionToo)
{
    clearResults(f);
    if (distributionToo)
        for (int k = 0; k < kMnClasses; ++k)
            f.distribution.setCell(1, k + 1, "");
}

void writeMicronucleiReport(const MicronucleiFields &f, const std::string &mainCaption,
                            ReportView &r)
{
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine("");
    r.addLine("Dose from micronuclei in binucleated cells (CBMN)");
    r.addLine("");
    r.addLine("Calibration curve");
    writeCurveReport(f.curve, "micronuclei/binucleated cell", f.scale.text(), r);
    r.addLine("");
    // The distribution up to its last class with cells.
    int last = -1;
    // An empty row and a "0" both count as no cells, but gaps before the last filled class are
    // printed: "5", "", "2" gives rows 5, 0, 2. Without cells `last` stays -1 and no row is
    // written.
    for (int k = 0; k < kMnClasses; ++k)
        if (!f.distribution.cell(1, k + 1).empty() && f.distribution.cell(1, k + 1) != "0")
            last = k;
    r.addLine("Distribution of the sample (binucleated cells with k micronuclei)");
    r.addLine("\tMicronuclei\tCells");
    for (int k = 0; k <= last; ++k) {
        const std::string cells = f.distribution.cell(1, k + 1);
        r.addLine("\t" + formatInteger(k) + "\t" + (cells.empty() ? "0" : cells));
    }
    r.addLine("");
    r.addLine("Sample");
    r.addLine("\tCells N: " + f.cells.text() + "\tMicronuclei X: " + f.micronuclei.text());
    r.addLine("\tYield X/N: " + f.yield.text() + "\tVariance: " + f.variance.text());
    r.addLine("\tDispersion index: " + f.dispersionIndex.text() + "\tu: " + f.u.text());
    r.addLine("\tu-test: " + f.uVerdict.text());
    r.addLine("\tStandard deviation of the yield: " + f.sigmaYield.text());
    r.addLine("");
    r.addLine("Estimated dose [Gy]: " + f.dose.text());
    std::string heading;
    for (int column = 0; column < 6; ++column)
        heading.append(column ? "\t" : "").append(f.methods.cell(column, 0));
    r.addLine(heading);
    for (int row = 1; row <= kMnMethodRows; ++row) {
        std::string line;
        for (int column = 0; column < 6; ++column)
            line.append(column ? "\t" : "").append(f.methods.cell(column, row));
        r.addLine(line);
    }
    r.addLine("");
    addNotesSection(r, f.notes.text());
    r.addLine("Methods");
    // For 90, 8 and 2 cells with 0, 1 and 2 micronuclei the variance is (16 - 1.44)/99 = 0.1471,
    // the yield 0.12, DI 1.226 and u 1.66.
    r.addLine("\tThe sample's variance (sum k^2 n_k - X^2/N)/(N - 1), DI = variance/yield, and "
              "u = (DI - 1) sqrt((N - 1)/(2(1 - 1/X))).");
    r.addLine("\tDelta method: 95% normal limits from the covariance of the curve and the "
              "yield's standard deviation, sqrt(variance/N) where DI > 1, sqrt(X)/N otherwise.");
    // In the same sample f = 1.226, so the limits are those of about 9.79 micronuclei in 81.6
    // cells; the yield stays 0.12.
    r.addLine("\tMerkle: the 83% (95%) confidence band of the curve crossed with the 83% (95%) "
              "limits of the equivalent Poisson sample, X/f micronuclei in N/f cells with "
              "f = max(1, DI) (Merkle 1983; ISO 17099:2024).");
}

} // namespace orbela
