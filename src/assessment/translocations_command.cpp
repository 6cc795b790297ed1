/*
 * Turns the texts of the translocation fields into a dose estimate and writes the answer back into
 * the same set of fields. A Count empties the results, reads and checks the inputs into one
 * TranslocationsReading, evaluates it, then fills the result texts, the method table, the notes
 * and the chart. The commands share state through the fields, and the clear command touches just
 * the results among them. The report is put together from the texts as they stand, so it shows
 * whatever the last command left there.
 */
#include "assessment/translocations_command.h"

#include "assessment/curve_uncertainty_command.h"
#include "assessment/field_reading.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <algorithm>
#include <cmath>

namespace orbela {

namespace {

const char *const kLabelFactor = "F =";
const char *const kLabelRate = "Background per cell:";
const char *const kLabelSd = "Its standard deviation:";
const char *const kLabelAge = "Age [years]:";
const char *const kLabelTranslocations = "Translocations observed:";
constexpr int kMethodRows = 3;

// Columns 1 to 4 only: column 0 keeps the method's name, so writing four empty texts blanks a row
// without losing its name.
void setMethodRow(Grid &g, int row, const std::string &yieldLower, const std::string &yieldUpper,
                  const std::string &doseLower, const std::string &doseUpper)
{
    g.setCell(1, row, yieldLower);
    g.setCell(2, row, yieldUpper);
    g.setCell(3, row, doseLower);
    g.setCell(4, row, doseUpper);
}

std::string yieldText(double y)
{
    return formatNumber(y, 4);
}

} // namespace

void setUpTranslocationsFields(TranslocationsFields &f)
{
    const char *heads[] = {"Method", "Yield lower", "Yield upper", "Lower (Gy)", "Upper (Gy)"};
    for (int column = 0; column < 5; ++column)
        f.methods.setCell(column, 0, heads[column]);
    // This order fixes what each row means: the Count writes the 83 % Merkle limits to row 1, the
    // 95 % ones to row 2 and the delta method to row 3, by number and not by name.
    const char *names[] = {kMethodMerkle83, kMethodMerkle95, kMethodDelta};
    for (int row = 1; row <= kMethodRows; ++row)
        f.methods.setCell(0, row, names[row - 1]);
    f.curve.overdispersion.setText(kUncModeAutomatic);
    f.sex.setText(kFishMale);
    f.dnaTable.setText(kFishMorton);
    f.typedFactor.setValue(false);
    f.background.setText(kFishBackgroundNone);
    f.smoker.setValue(false);
    f.chart.level.setText("83 %");
    translocationsClearCommand(f);
}

// The curve comes first because its source decides the note, and the note comes last because
// clearing empties the notes field.
void translocationsOpen(TranslocationsFields &f, const MainFields &main)
{
    const CurveSource source = copyCurveFromMain(f.curve, main);
    translocationsClearCommand(f);
    f.notes.setText(curveSourceNote(source));
}

// Stops at the first field that fails: the check throws, a handler at the end shows one message
// through ui, and the half-filled reading is dropped. The order of the checks therefore decides
// which message a user with several bad fields sees first.
std::optional<TranslocationsReading> readTranslocations(const TranslocationsFields &f,
                                                        CommandUi &ui)
{
    TranslocationsReading reading;
    TranslocationsInput &in = reading.input;
    try {
        if (const std::optional<std::string> bad = readCurve(f.curve, in.curve))
            throw BadField {*bad};
        // Read before the branches because both the painting and the age model use it, so it can
        // count even where F is typed. Text other than kFishFemale is taken as male.
        const Sex sex = f.sex.text() == kFishFemale ? Sex::Female : Sex::Male;
        if (f.typedFactor.value()) {
            const Extended F = realOf(f.genomeFactor, kLabelFactor);
            // Negated so that a NaN, which fails both comparisons, is refused as well. F
            // multiplies the cells in the yield's divisor N F, so 0 has to be kept out, while 1
            // passes.
            if (!(F > 0 && F <= 1))
                throw BadField {quoted(kLabelFactor) + " must be greater than 0 and at most 1."};
            in.genomeFactor = static_cast<double>(F);
        } else {
            const TextField *colours[] = {&f.colour1, &f.colour2, &f.colour3};
            std::vector<std::vector<Chromosome>> painted;
            for (int i = 0; i < kFishColours; ++i)
                painted.push_back(paintedChromosomes(colours[i]->text(), i + 1));
            const DnaTable table
                = f.dnaTable.text() == kFishGrch38 ? DnaTable::Grch38 : DnaTable::Morton;
            reading.painting = genomeFactor(painted, sex, table);
            in.genomeFactor = reading.painting->factor;
        }
        reading.background = f.background.text();
        if (reading.background == kFishBackgroundTyped) {
            const Extended rate = realOf(f.backgroundRate, kLabelRate);
            if (rate < 0)
                throw BadField {quoted(kLabelRate) + " must not be negative."};
            in.backgroundRate = static_cast<double>(rate);
            // The deviation may be left empty, and then in.backgroundSd keeps its initial value; a
            // typed 0 is accepted too.
            if (!f.backgroundSd.text().empty()) {
                const Extended sd = realOf(f.backgroundSd, kLabelSd);
                if (sd < 0)
                    throw BadField {quoted(kLabelSd) + " must not be negative."};
                in.backgroundSd = static_cast<double>(sd);
            }
        } else if (reading.background == kFishBackgroundModel) {
            const Extended age = realOf(f.age, kLabelAge);
            if (!(age >= 0 && age <= 120))
                throw BadField {quoted(kLabelAge) + " must be between 0 and 120 years."};
            // The model supplies a rate but no deviation here; the Count adds kFishModelSdNote to
            // the notes for this choice.
            in.backgroundRate
                = sigurdsonBackground(static_cast<double>(age), sex, f.smoker.value());
        } else {
            // Unknown text is stored as None, so later comparisons meet one of just three values.
            reading.background = kFishBackgroundNone;
        }
        // Follows the choice, not the number: a typed rate of 0 still counts as subtracted.
        in.backgroundSubtracted = reading.background != kFishBackgroundNone;
        in.translocations = countOf(f.translocations.text(), kLabelTranslocations);
        in.cells = countOf(f.cells.text(), kLabelCells);
        // Cells divide the count in the yield, so 0 must stop here; 0 translocations meets no such
        // check.
        if (in.cells == 0)
            throw BadField {quoted(kLabelCells) + " must be greater than 0."};
    } catch (const BadField &bad) {
        ui.message(bad.message);
        return std::nullopt;
    } catch (const Error &e) {
        // The painting's own checks name the chromosome and the colour.
        ui.message(sentenceEnd(e));
        return std::nullopt;
    }
    return reading;
}

// Clearing first means that a failed read or evaluation leaves empty results, not those of an
// earlier Count. Nothing is returned in that case.
std::optional<TranslocationsResult> translocationsCountCommand(TranslocationsFields &f,
                                                               CommandUi &ui)
{
    translocationsClearCommand(f);
    const std::optional<TranslocationsReading> reading = readTranslocations(f, ui);
    // The reading is handed over even when empty. Further down it is dereferenced after testing
    // only evaluated, so this relies on evaluateRead giving nothing for an empty reading.
    std::optional<TranslocationsResult> evaluated = evaluateRead(
        reading,
        [](const TranslocationsReading &read) { return evaluateTranslocations(read.input); },
        "The dose", ui);
    if (!evaluated)
        return std::nullopt;
    TranslocationsResult &r = *evaluated;
    if (reading->background == kFishBackgroundModel)
        r.notes.push_back(kFishModelSdNote);
    f.factorResult.setText(formatNumber(r.genomeFactor, 6));
    f.cellEquivalents.setText(formatNumber(r.cellEquivalents, 2));
    std::string background = formatNumber(r.backgroundRate, 6);
    if (r.backgroundSd > 0)
        background += ", standard deviation " + formatNumber(r.backgroundSd, 6);
    f.backgroundResult.setText(background);
    f.yield.setText(yieldText(r.yield));
    // The lines below dereference r.dose, so they depend on a false return here when there is no
    // dose. The result is still returned then, with its yield shown and the method table left
    // blank.
    if (!showDoseNotes(f.notes, r.notes, r.messages, r.dose.has_value(), ui))
        return r;
    f.dose.setText(uncertaintyDoseText(*r.dose));
    const MerkleLimits *merkles[] = {&r.merkle83, &r.merkle95};
    for (int i = 0; i < 2; ++i) {
        const MerkleLimits &m = *merkles[i];
        // A refused Merkle result still shows its yield limits; only its doses are replaced by
        // kUncNone.
        setMethodRow(f.methods, 1 + i, yieldText(m.yieldLcl), yieldText(m.yieldUcl),
                     m.refused ? kUncNone : limitOrNone(m.doseLcl),
                     m.refused ? kUncNone : limitOrNone(m.doseUcl));
    }
    setMethodRow(f.methods, 3, yieldText(r.delta.yieldLcl), yieldText(r.delta.yieldUcl),
                 limitOrNone(r.delta.doseLcl), limitOrNone(r.delta.doseUcl));
    showDoseNotes(f.notes, r.notes, r.messages, true, ui);
    drawCurveChart(f.chart, r.curveInUse(), r.yield, r.dose, r.merkle83, r.merkle95);
    return r;
}

// The notes are emptied as well, so a caller with a note to leave must write it after this call.
void translocationsClearCommand(TranslocationsFields &f)
{
    for (TextField *t :
         {&f.factorResult, &f.cellEquivalents, &f.backgroundResult, &f.yield, &f.dose, &f.notes})
        t->setText("");
    for (int row = 1; row <= kMethodRows; ++row)
        setMethodRow(f.methods, row, "", "", "", "");
    clearCurveChart(f.chart);
}

void writeTranslocationsReport(const TranslocationsFields &f, const std::string &mainCaption,
                               ReportView &r)
{
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine("");
    r.addLine("Dose from translocations scored by FISH");
    r.addLine("");
    r.addLine("Painting");
    if (f.typedFactor.value()) {
        r.addLine("\tGenome factor F typed: " + f.genomeFactor.text());
    } else {
        const TextField *colours[] = {&f.colour1, &f.colour2, &f.colour3};
        // Blank colours are skipped but the numbers are kept: with colours 1 and 3 filled, the
        // lines read Colour 1 and Colour 3.
        for (int i = 0; i < kFishColours; ++i)
            if (!colours[i]->text().empty())
                r.addLine("\tColour " + formatInteger(i + 1) + ": chromosomes "
                          + colours[i]->text());
        r.addLine("\tSex: " + f.sex.text() + "\tDNA content: " + f.dnaTable.text());
    }
    r.addLine("\tGenome factor F = Fp/FG: " + f.factorResult.text());
    r.addLine("");
    r.addLine("Expected background (per cell, full genome): " + f.background.text());
    if (f.background.text() == kFishBackgroundModel)
        r.addLine("\tAge: " + f.age.text() + " years; sex: " + f.sex.text()
                  + (f.smoker.value() ? "; ever-smoker" : "; never-smoker"));
    r.addLine("\tRate: " + f.backgroundResult.text());
    r.addLine("");
    r.addLine("Full-genome curve");
    writeCurveReport(f.curve, "translocations/cell", f.curve.dispersion.text(), r);
    r.addLine("");
    r.addLine("Observation");
    r.addLine("\tTranslocations observed: " + f.translocations.text());
    r.addLine("\tCells scored: " + f.cells.text());
    r.addLine("\tCell equivalents N F: " + f.cellEquivalents.text());
    r.addLine("\tFull-genome yield X/(N F) - r: " + f.yield.text());
    r.addLine("");
    r.addLine("Estimated dose [Gy]: " + f.dose.text());
    std::string heading;
    for (int column = 0; column < 5; ++column)
        heading.append(column ? "\t" : "").append(f.methods.cell(column, 0));
    r.addLine(heading);
    // Cells are printed as they stand: after a Clear a row is the method's name followed by four
    // tabs.
    for (int row = 1; row <= kMethodRows; ++row) {
        std::string line;
        for (int column = 0; column < 5; ++column)
            line.append(column ? "\t" : "").append(f.methods.cell(column, row));
        r.addLine(line);
    }
    r.addLine("");
    addNotesSection(r, f.notes.text());
    r.addLine("Methods");
    // Fixed text, printed whatever was chosen. If the evaluation changes its formulas, these lines
    // have to be changed by hand.
    r.addLine("\tGenome factor: F = (2/0.974)[sum fi(1-fi) - sum fi fj], fi the fraction of the "
              "genome's DNA painted in colour i (Lucas et al. 1992; DNA content: Morton 1991 or "
              "GRCh38).");
    r.addLine("\tBackground: the laboratory's own, or the pooled model of Sigurdson et al. (2008) "
              "by age, sex and smoking.");
    r.addLine("\tMerkle: 83% (or 95%) confidence band of the curve crossed with the 83% (95%) "
              "exact limits of the count, converted as the yield is (Merkle 1983; ISO "
              "20046:2019).");
    r.addLine("\tDelta method: 95% normal limits from the covariance of the curve and the "
              "variance of the yield, X/(N F)^2 plus the background's.");
}

} // namespace orbela
