/*
 * Carries a mixed field between text and numbers in both directions. Curves arrive typed or
 * through curveFileTexts, readMixedFieldInput turns the texts into the evaluation's input, and the
 * row and line builders format its result for display and for the report. The nine curve values
 * travel by position, so the label table, the parser, the curve-file reader and the report must
 * keep one order. The report prints the input texts themselves, not numbers read back from them,
 * and therefore needs the texts its result was computed from.
 */
#include "assessment/mixed_field_texts.h"

#include "assessment/curve_unit.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "reports/report_text.h"

#include <cmath>

namespace orbela {

namespace {

constexpr int kDoseDecimals = 4;
// Indexed like MixedFieldCurveTexts::values, both for the field names in error messages and for
// the report's covariance line, which starts at index 3.
const char *const kCurveLabels[9]
    = {"c", "b", "a", "Var(c)", "Cov(c,b)", "Cov(c,a)", "Var(b)", "Cov(b,a)", "Var(a)"};

// Emptiness is handled before conversion, so a missing entry gets its own message or counts as 0
// where the caller allows it. A conversion failure is rethrown as Error with the label in front,
// so that the user can find the field.
Extended realOf(const std::string &text, const std::string &label, bool emptyIsZero = false)
{
    if (text.empty()) {
        if (emptyIsZero)
            return 0;
        throw Error("Please, enter a number in \"" + label + "\".");
    }
    try {
        return toReal(text);
    } catch (const ConversionError &error) {
        throw Error("\"" + label + "\": " + sentenceEnd(error));
    }
}

MixedFieldCurve curveOf(const MixedFieldCurveTexts &t, const char *name)
{
    Extended v[9];
    // An empty covariance is no covariance of 0: only the terms of a curve without a may be left
    // out.
    const std::string label = std::string(name) + ": ";
    // a is read ahead of the loop because its value decides whether indices 5, 7 and 8, the terms
    // involving a, may be empty. With a = 0.06 an empty Var(a) throws; with a empty or 0 it reads
    // as 0. Terms that are typed are read and kept even when a is 0.
    v[2] = realOf(t.values[2], label + kCurveLabels[2], true);
    for (int i = 0; i < 9; ++i) {
        const bool ofA = i == 2 || i == 5 || i == 7 || i == 8;
        if (i != 2)
            v[i] = realOf(t.values[i], label + kCurveLabels[i], ofA && v[2] == 0);
    }
    MixedFieldCurve curve;
    curve.c = static_cast<double>(v[0]);
    curve.b = static_cast<double>(v[1]);
    curve.a = static_cast<double>(v[2]);
    // Filled by position, so the declared order of CurveCovariance's members has to match
    // kCurveLabels from index 3 on.
    curve.covariance = {v[3], v[4], v[5], v[6], v[7], v[8]};
    return curve;
}

// An absent value becomes an empty text, which keeps "no limit" distinct from a limit of 0.
std::string dose(const std::optional<double> &value)
{
    return value ? formatNumber(*value, kDoseDecimals) : std::string();
}

} // namespace

MixedFieldCurveTexts curveFileTexts(const CurveFile &file, const std::string &curveName,
                                    std::string &note)
{
    // Plain text fields stand in for a window's edits, so the file is read by the same routine
    // that takes a CurveFields. They stay in scope until their texts have been copied out below.
    PlainCurveFields plain;
    CurveFields fields = plain.fields();
    const std::string assay = readCurveFileInto(fields, file, CurveAssay::Dicentrics);
    note = curveName + ": " + kCurveFromFileNote;
    if (file.covarianceKind == CurveCovarianceKind::StandardErrorsOnly)
        note += std::string("\n") + kCurveStandardErrorsNote;
    if (!assay.empty())
        note += "\n" + assay;
    MixedFieldCurveTexts t;
    // Listed in the order of MixedFieldCurveTexts::values; a swap here would put a covariance
    // under the wrong label without any error.
    const TextField *shown[]
        = {&fields.c,     &fields.b,    &fields.a,     &fields.varC, &fields.covCB,
           &fields.covCA, &fields.varB, &fields.covBA, &fields.varA};
    for (int i = 0; i < 9; ++i)
        t.values[i] = shown[i]->text();
    return t;
}

MixedFieldInput readMixedFieldInput(const MixedFieldTexts &t)
{
    MixedFieldInput in;
    in.gamma = curveOf(t.gamma, "Gamma curve");
    in.neutron = curveOf(t.neutron, "Neutron curve");
    in.photonFraction = static_cast<double>(realOf(t.photonFraction, "Photon fraction p", true));
    // One of the two optionals is set and the other left empty, as the evaluation demands. ratioSd
    // stays 0 for a fraction, since an uncertainty without a ratio would be refused.
    if (t.byFraction) {
        in.neutronFraction = static_cast<double>(realOf(t.neutronFraction, "Neutron fraction"));
    } else {
        in.ratio = static_cast<double>(realOf(t.ratio, "Ratio Dn/Dgamma"));
        in.ratioSd = static_cast<double>(realOf(t.ratioSd, "Its standard uncertainty", true));
    }
    for (std::size_t k = 0; k < t.counts.size(); ++k) {
        const std::string &text = t.counts[k];
        const std::string label = "Cells with " + std::to_string(k) + " dicentrics";
        if (text.empty()) {
            // The position is the number of dicentrics, so an empty class has to be stored as 0
            // and not skipped: "480", "", "20" means 20 cells with 2 dicentrics each, 40 in 500
            // cells.
            in.distribution.push_back(0);
            continue;
        }
        try {
            in.distribution.push_back(toInteger(text));
        } catch (const ConversionError &error) {
            throw Error("\"" + label + "\": " + sentenceEnd(error));
        }
    }
    return in;
}

std::string followingFieldText(const std::string &typed, bool typedIsFraction)
{
    Extended value = 0;
    try {
        value = toReal(typed);
    } catch (const ConversionError &) {
        return "";
    }
    if (typedIsFraction) {
        if (!(value >= 0 && value < 1))
            return "";
        // Rounded to double first because the evaluation receives its fraction and ratio as
        // doubles; the digits then agree. F = 0.75 gives 3, and a ratio of 3 gives 0.75 back
        // below.
        const Extended F = static_cast<double>(value);
        return formatGeneral(static_cast<double>(F / (1 - F)));
    }
    if (!(value >= 0) || !std::isfinite(static_cast<double>(value)))
        return "";
    const Extended rho = static_cast<double>(value);
    return formatGeneral(static_cast<double>(rho / (1 + rho)));
}

std::vector<MixedFieldRow> mixedFieldRows(const MixedFieldResult &r)
{
    // Row order and count do not depend on the result, which lets the window build its table from
    // a default MixedFieldResult and fill it later by index.
    auto row = [](const char *key, const char *label, const MixedFieldDose &d) {
        return MixedFieldRow {key,           label,       formatNumber(d.dose, kDoseDecimals),
                              dose(d.sigma), dose(d.lcl), dose(d.ucl)};
    };
    return {row("gamma", "Gamma dose", r.gamma), row("neutron", "Neutron dose", r.neutron),
            row("total", "Total dose", r.total)};
}

std::vector<MixedFieldLine> mixedFieldLines(const MixedFieldResult &r)
{
    // The order is a contract with the window: it puts the first five lines in its sample column,
    // matches tooltips by position and names its fields by these keys. An absent ratio reads
    // "none", while an absent dispersion index is left empty.
    return {
        {"cells", "Cells", formatInteger(r.cells)},
        {"aberrations", "Dicentrics", formatInteger(r.aberrations)},
        {"yield", "Yield per cell", formatNumber(r.yield, 4)},
        {"dispersion_index", "Dispersion index",
         r.dispersionIndex ? formatNumber(*r.dispersionIndex, 4) : std::string()},
        {"sigma_yield", "Standard error of the yield", formatNumber(r.sigmaYield, 4)},
        {"neutron_b_clean", "Neutron b without photons", formatGeneral(r.neutronBClean)},
        {"neutron_a_clean", "Neutron a without photons", formatGeneral(r.neutronAClean)},
        {"ratio", "Ratio Dn/Dgamma", r.ratio ? formatGeneral(*r.ratio) : std::string("none")},
        {"neutron_fraction", "Neutron fraction of the dose", formatNumber(r.neutronFraction, 4)},
    };
}

void writeMixedFieldReport(const MixedFieldResult &result, const MixedFieldTexts &t,
                           const std::string &mainCaption, ReportView &r)
{
    r.addLine(mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine(std::string("\t\t\t") + kMixedCaption);
    r.addLine("");
    // Curve values are printed as typed, with "0" for the empty ones, which is also how the parser
    // reads those it accepts.
    for (const auto &[name, curve] :
         {std::pair {"Gamma curve", &t.gamma}, std::pair {"Neutron curve", &t.neutron}}) {
        r.addLine(std::string("\t") + name + ":  Y = " + curve->values[0] + " + " + curve->values[1]
                  + " D + " + (curve->values[2].empty() ? "0" : curve->values[2]) + " D^2");
        std::string covariance = "\t  ";
        for (int i = 3; i < 9; ++i)
            covariance += std::string(kCurveLabels[i]) + " "
                + (curve->values[i].empty() ? "0" : curve->values[i]) + (i < 8 ? ", " : "");
        r.addLine(covariance);
    }
    r.addLine("\tPhoton fraction of the neutron calibration p:  " + t.photonFraction);
    if (t.byFraction)
        r.addLine("\tNeutron fraction of the dose:  " + t.neutronFraction);
    else
        r.addLine("\tRatio Dn/Dgamma:  " + t.ratio
                  + (t.ratioSd.empty() ? std::string() : ", standard uncertainty " + t.ratioSd));
    r.addLine("");
    std::vector<std::vector<std::string>> cells;
    // Empty classes are left out, but each row keeps its own class number: "480", "", "20" prints
    // rows 0 and 2.
    for (std::size_t k = 0; k < t.counts.size(); ++k)
        if (!t.counts[k].empty())
            cells.push_back({std::to_string(k), t.counts[k]});
    r.addLine("\tDistribution of the dicentrics:");
    for (const std::string &line : textTable({{"Dicentrics"}, {"Cells"}}, cells))
        r.addLine("\t" + line);
    r.addLine("");
    std::vector<std::vector<std::string>> lines;
    for (const MixedFieldLine &line : mixedFieldLines(result))
        lines.push_back({line.label, line.text});
    for (const std::string &line : textTable({{"", true}, {""}}, lines))
        r.addLine("\t" + line);
    r.addLine("");
    std::vector<std::vector<std::string>> rows;
    for (const MixedFieldRow &row : mixedFieldRows(result))
        rows.push_back({row.label, row.dose, row.sigma, row.lcl, row.ucl});
    for (const std::string &line : textTable(
             {{"", true}, {"Dose [Gy]"}, {"Sigma [Gy]"}, {"95% lower [Gy]"}, {"95% upper [Gy]"}},
             rows))
        r.addLine("\t" + line);
    r.addLine("");
    for (const std::string &note : t.curveNotes)
        r.addLine(note);
    for (const std::string &note : result.notes)
        r.addLine(note);
    r.addLine("");
}

} // namespace orbela
