/*
 * Carries a calibration curve and its covariance between text fields, the numeric input of a dose
 * evaluation, the report and the chart. The fields are filled from the main window, a curve file
 * or the kept distributions fit; readCurve then turns their texts into numbers, so whatever was
 * typed over them counts. The text of the over-dispersion choice links the two steps: filling from
 * a file or the kept fit sets it to kCurveModeAsFile, and readCurve then passes over the
 * dispersion. The kept fit is the one state held here between calls, shared by all callers.
 */
#include "assessment/curve_unit.h"

#include "assessment/field_reading.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "dose/count_command.h"

#include <algorithm>
#include <cmath>

namespace orbela {

namespace {

// Maps 0 to 5 to the covariance fields in the order varC, covCB, covCA, varB, covBA, varA. The
// values array in readCurveFileInto is listed in the same order and must change together with this
// one. The index is not checked, so a caller has to stay within 0 to 5.
TextField *covarianceFields(CurveFields &f, int i)
{
    TextField *fields[] = {&f.varC, &f.covCB, &f.covCA, &f.varB, &f.covBA, &f.varA};
    return fields[i];
}

// The texts copyCurveFromMain writes: c, b, a, the covariance, the dispersion.
std::array<std::string, 10> mainCurveTexts(const MainFields &main, CurveSource &source)
{
    std::array<std::string, 10> t;
    // The main window's "0"s, or nothing, are no curve: the fields stay empty for one to type.
    const CurveTexts curve = readMainCurve(main);
    // Three empty texts and three zeros both count as no curve; a single zero coefficient, such as
    // c = 0 beside a nonzero b, is still copied.
    const bool noCurve
        = (curve.c.empty() && curve.b.empty() && curve.a.empty()) || coefficientsAllZero(main);
    // Slots 0 to 8 stay empty strings here, so copying them also wipes a curve the fields held
    // before.
    if (noCurve) {
        source = CurveSource::None;
        t[9] = "1";
        return t;
    }
    t[0] = curve.c;
    t[1] = curve.b;
    t[2] = curve.a;
    const FitState &fit = main.fit;
    const bool known = fitCovarianceKnown(main);
    // Slots 3 to 8 take these in the order curveTextFields lists its fields; swapping two here
    // would put a covariance into the wrong field without any error.
    const Extended values[] = {fit.VarC, fit.CovCB, fit.CovCA, fit.VarB, fit.CovBA, fit.VarA};
    for (int i = 0; i < 6; ++i)
        t[static_cast<std::size_t>(3 + i)] = known ? formatGeneral(values[i]) : "";
    // A known fit without a dispersion leaves the text empty, and readCurve then does not touch
    // the input's dispersion. Coefficients of unknown covariance get 1, which scales nothing.
    t[9] = known ? (fit.dispersion ? formatGeneral(*fit.dispersion) : "") : "1";
    source = known ? CurveSource::MainFit : CurveSource::MainWithoutCovariance;
    return t;
}

// The slots match those of mainCurveTexts one for one. The pointers lead to the window's own
// fields, because CurveFields holds references, and so they outlive this call.
std::array<TextField *, 10> curveTextFields(CurveFields &f)
{
    return {&f.c,     &f.b,    &f.a,     &f.varC, &f.covCB,
            &f.covCA, &f.varB, &f.covBA, &f.varA, &f.dispersion};
}

// The assay as a sentence names it.
std::string assayWords(CurveAssay assay)
{
    return assay == CurveAssay::Other ? "another assay" : curveAssayName(assay);
}

} // namespace

bool fitCovarianceKnown(const MainFields &main)
{
    // The comparison is of texts, not numbers: a coefficient retyped from 0.030 to 0.03 no longer
    // counts as the fit's. The test for an empty first text keeps blank fields from matching a fit
    // that has written nothing.
    const FitState &fit = main.fit;
    const CurveTexts curve = readMainCurve(main);
    return !fit.fitRefused && !fit.fittedCoefficients[0].empty()
        && fit.fittedCoefficients == std::array<std::string, 3> {curve.c, curve.b, curve.a};
}

std::optional<UncertaintyInput> knownCurveUncertainty(const MainFields &main)
{
    if (!fitCovarianceKnown(main))
        return std::nullopt;
    const FitState &fit = main.fit;
    // The values the window shows and reads back, so both give the same digits.
    auto shown = [](Extended v) { return toReal(formatGeneral(v)); };
    // The mode is not set here, nor the dispersion when the fit has none: both keep the defaults
    // of UncertaintyInput.
    UncertaintyInput in;
    const CurveTexts curve = readMainCurve(main);
    in.c = coefficientOf(curve.c);
    in.b = coefficientOf(curve.b);
    in.a = coefficientOf(curve.a);
    in.covariance = {shown(fit.VarC), shown(fit.CovCB), shown(fit.CovCA),
                     shown(fit.VarB), shown(fit.CovBA), shown(fit.VarA)};
    if (fit.dispersion)
        in.dispersion = static_cast<double>(shown(*fit.dispersion));
    return in;
}

CurveSource copyCurveFromMain(CurveFields &f, const MainFields &main)
{
    CurveSource source = CurveSource::None;
    const std::array<std::string, 10> texts = mainCurveTexts(main, source);
    const std::array<TextField *, 10> fields = curveTextFields(f);
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(texts[i]);
    // Left at kCurveModeAsFile, the choice would make readCurve ignore the dispersion just copied.
    // Any other choice of the user is kept.
    if (f.overdispersion.text() == kCurveModeAsFile)
        f.overdispersion.setText(kUncModeAutomatic);
    return source;
}

std::string curveSourceNote(CurveSource source)
{
    switch (source) {
    case CurveSource::None:
        return kCurveNoCurveNote;
    case CurveSource::MainWithoutCovariance:
        return kUncCovarianceUnknownNote;
    case CurveSource::File:
        return kCurveFromFileNote;
    case CurveSource::MainFit:
        break;
    }
    return "";
}

bool curveIsMainFit(const CurveFields &f, const MainFields &main)
{
    // Needed only as the output argument of mainCurveTexts; the answer rests on the texts and the
    // choice alone.
    CurveSource source = CurveSource::None;
    const std::array<std::string, 10> texts = mainCurveTexts(main, source);
    // curveTextFields takes a non-const reference; the fields are only read here.
    CurveFields &fields = const_cast<CurveFields &>(f);
    const std::array<TextField *, 10> shown = curveTextFields(fields);
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i]->text() != texts[i])
            return false;
    // Equal texts are not enough: under kCurveModeAsFile the same numbers would be evaluated
    // without the dispersion. Poisson or Quasi-Poisson still passes, being the user's choice on
    // the same curve.
    return f.overdispersion.text() != kCurveModeAsFile;
}

std::string readCurveFileInto(CurveFields &f, const CurveFile &file, CurveAssay assayOfWindow)
{
    f.c.setText(formatGeneral(file.c));
    f.b.setText(formatGeneral(file.b));
    f.a.setText(formatGeneral(file.a));
    const CurveFileCovariance &v = file.covariance;
    const double values[] = {v.varC, v.covCB, v.covCA, v.varB, v.covBA, v.varA};
    for (int i = 0; i < 6; ++i)
        covarianceFields(f, i)->setText(formatGeneral(values[i]));
    // The dispersion the file records as applied is shown where there is one; with the choice set
    // on the next line, readCurve does not use it.
    f.dispersion.setText(file.dispersionApplied ? formatGeneral(*file.dispersionApplied) : "");
    f.overdispersion.setText(kCurveModeAsFile);
    if (file.assay == assayOfWindow)
        return "";
    return "The curve file holds a curve of " + assayWords(file.assay) + ", and this window reads "
        + assayWords(assayOfWindow)
        + ": its doses hold only if the curve fits the aberrations counted here.";
}

std::optional<std::string> openCurveFileCommand(CurveFields &f, CurveAssay assayOfWindow,
                                                CommandUi &ui)
{
    const std::optional<std::string> path = ui.chooseOpenFile(
        {"Curve file *.orbela-curve|*.orbela-curve|All files *.*|*", "orbela-curve"});
    if (!path)
        return std::nullopt;
    // The file is read whole into a local before any field is written, so a file that fails to
    // read leaves the previous curve in place.
    CurveFile file;
    try {
        file = readCurveFile(*path);
    } catch (const std::exception &e) {
        ui.message("The curve file \"" + *path + "\" cannot be used: " + sentenceEnd(e));
        return std::nullopt;
    }
    const std::string assay = readCurveFileInto(f, file, assayOfWindow);
    std::string note = kCurveFromFileNote;
    if (file.covarianceKind == CurveCovarianceKind::StandardErrorsOnly)
        note += std::string("\n") + kCurveStandardErrorsNote;
    if (!assay.empty())
        note += "\n" + assay;
    return note;
}

namespace {

// A function-local static, made at first use and kept until the program ends. No lock guards it.
std::optional<CurveFile> &distributionsFit()
{
    static std::optional<CurveFile> fit;
    return fit;
}

} // namespace

void keepDistributionsFit(std::optional<CurveFile> curve)
{
    distributionsFit() = std::move(curve);
}

std::optional<CurveFile> lastDistributionsFit()
{
    // Returns a copy, so a later keepDistributionsFit does not alter a curve already taken.
    return distributionsFit();
}

std::optional<std::string> takeDistributionsFitCommand(CurveFields &f, CurveAssay assayOfWindow,
                                                       CommandUi &ui)
{
    const std::optional<CurveFile> fit = lastDistributionsFit();
    if (!fit) {
        ui.message(kCurveNoDistributionsFitMessage);
        return std::nullopt;
    }
    const std::string assay = readCurveFileInto(f, *fit, assayOfWindow);
    return assay.empty() ? std::string(kCurveFromDistributionsNote)
                         : kCurveFromDistributionsNote + std::string("\n") + assay;
}

std::optional<std::string> readCurve(const CurveFields &f, UncertaintyInput &in)
{
    // The fields are read in this order and the first bad one ends the reading, so one message
    // names one field even where several are bad.
    try {
        in.c = static_cast<double>(realOf(f.c, kCurveLabelC));
        in.b = static_cast<double>(realOf(f.b, kCurveLabelB));
        in.a = static_cast<double>(realOf(f.a, kCurveLabelA));
        in.covariance.varC = realOf(f.varC, kCurveLabelVarC);
        in.covariance.covCB = realOf(f.covCB, kCurveLabelCovCB);
        in.covariance.covCA = realOf(f.covCA, kCurveLabelCovCA);
        in.covariance.varB = realOf(f.varB, kCurveLabelVarB);
        in.covariance.covBA = realOf(f.covBA, kCurveLabelCovBA);
        in.covariance.varA = realOf(f.varA, kCurveLabelVarA);
        const std::string mode = f.overdispersion.text();
        // A curve file's covariance is as it is to be used: its dispersion is for the record.
        if (!f.dispersion.text().empty() && mode != kCurveModeAsFile) {
            const double phi = static_cast<double>(realOf(f.dispersion, kCurveLabelDispersion));
            // Written as a negated comparison so that a NaN is refused along with zero and
            // negative values.
            if (!(phi > 0))
                throw BadField {quoted(kCurveLabelDispersion) + " must be greater than 0."};
            in.dispersion = phi;
        }
        // Any text that is none of the three named choices is read as Automatic.
        in.mode = mode == kUncModePoisson ? OverdispersionMode::Poisson
            : mode == kUncModeQuasi       ? OverdispersionMode::QuasiPoisson
            : mode == kCurveModeAsFile    ? OverdispersionMode::AsGiven
                                          : OverdispersionMode::Automatic;
    } catch (const BadField &bad) {
        return bad.message;
    }
    return std::nullopt;
}

// Prints the texts the fields hold at the time of the call, not the numbers of the last
// evaluation.
void writeCurveReport(const CurveFields &f, const std::string &yieldUnit, const std::string &scale,
                      ReportView &r)
{
    r.addLine("Calibration curve: " + yieldUnit + " = aD^2+bD+c");
    r.addLine("\tc = " + f.c.text());
    r.addLine("\tb = " + f.b.text());
    r.addLine("\ta = " + f.a.text());
    r.addLine("Covariance of the coefficients");
    // One a line: three to a line would wrap in the report window.
    for (const auto &[name, field] :
         {std::pair<const char *, const TextField *> {"Var(c)", &f.varC},
          {"Var(b)", &f.varB},
          {"Var(a)", &f.varA},
          {"Cov(c,b)", &f.covCB},
          {"Cov(c,a)", &f.covCA},
          {"Cov(b,a)", &f.covBA}})
        r.addLine(std::string("\t") + name + " = " + field->text());
    r.addLine("\tOverdispersion (chi-square/df): " + scale);
    r.addLine("\tOverdispersion choice: " + f.overdispersion.text());
}

bool showDoseNotes(TextField &field, const std::vector<std::string> &notes,
                   const std::vector<std::string> &messages, bool dose, CommandUi &ui)
{
    // Without a dose, kUncNoDoseMessage is filtered out of the messages and goes to the message
    // box instead; the other messages still reach the field.
    std::vector<std::string> lines = notes;
    for (const std::string &m : messages)
        if (dose || m != kUncNoDoseMessage)
            lines.push_back(m);
    field.setText(joinedLines(lines));
    if (!dose)
        ui.message(kUncNoDoseMessage);
    return dose;
}

void drawCurveChart(CurveChartFields s, const CurveInUse &c, double yield,
                    const std::optional<double> &dose, const MerkleLimits &merkle83,
                    const MerkleLimits &merkle95)
{
    // Returns before touching any series, so an earlier chart stays until clearCurveChart is
    // called.
    if (!dose)
        return;
    // A prefix test: a level text beginning with 95 picks the 95 % limits, anything else the 83 %
    // ones.
    const MerkleLimits &m = s.level.text().rfind("95", 0) == 0 ? merkle95 : merkle83;
    // The axis ends at the largest of 1, 1.5 times the dose and 1.25 times its upper limit, capped
    // at kMaxBandDose. A dose of 2 with an upper limit of 2.8 gives max(3, 3.5) = 3.5; a dose of
    // 0.4 without a limit gives 1.
    double top = std::max(1.0, *dose * 1.5);
    if (m.doseUcl)
        top = std::max(top, *m.doseUcl * 1.25);
    top = std::min(top, kMaxBandDose);
    std::vector<ChartPoint> curve, upper, lower;
    constexpr int kPoints = 200;
    // Highest point of the curve and its upper band, found in the loop; the vertical lines drawn
    // afterwards rise to it.
    double yTop = 0;
    for (int i = 0; i <= kPoints; ++i) {
        const Extended D = static_cast<Extended>(top) * i / kPoints;
        const Extended Y = static_cast<Extended>(c.c) + c.b * D + c.A * D * D;
        curve.push_back({static_cast<double>(D), static_cast<double>(Y)});
        if (!m.refused) {
            // Half-width of the band at this dose: a factor of 2.5 and a variance of 0.0004 give
            // 2.5 x 0.02 = 0.05. The variance is held at 0 or above, since the root of a negative
            // one would be NaN.
            const Extended band = m.bandFactor
                * std::sqrt(std::max<Extended>(curveVariance(c.covariance, c.G, D), 0));
            upper.push_back({static_cast<double>(D), static_cast<double>(Y + band)});
            lower.push_back({static_cast<double>(D), static_cast<double>(Y - band)});
            yTop = std::max(yTop, static_cast<double>(Y + band));
        }
        yTop = std::max(yTop, static_cast<double>(Y));
    }
    s.curve.replace(curve);
    // When the limits were refused both lists are empty, and replacing with them removes the band
    // of an earlier drawing.
    s.bandUpper.replace(upper);
    s.bandLower.replace(lower);
    auto horizontal = [&](SeriesField &line, double y) {
        if (y >= 0)
            line.replace({{0, y}, {top, y}});
        else
            line.clear();
    };
    auto vertical = [&](SeriesField &line, const std::optional<double> &D) {
        if (D && *D >= 0)
            line.replace({{*D, 0}, {*D, yTop}});
        else
            line.clear();
    };
    // A yield below 0 (a count below the background) lies below the chart: only its limits show.
    horizontal(s.yieldLine, yield);
    horizontal(s.yieldLclLine, m.yieldLcl);
    horizontal(s.yieldUclLine, m.yieldUcl);
    vertical(s.doseLine, *dose);
    // Refused limits are passed as missing, which clears any line left from an earlier result.
    vertical(s.doseLclLine, m.refused ? std::nullopt : m.doseLcl);
    vertical(s.doseUclLine, m.refused ? std::nullopt : m.doseUcl);
}

// The struct is passed by value but holds references, so the window's own series are cleared; the
// level choice stays.
void clearCurveChart(CurveChartFields s)
{
    for (SeriesField *series : {&s.curve, &s.bandUpper, &s.bandLower, &s.yieldLine, &s.yieldLclLine,
                                &s.yieldUclLine, &s.doseLine, &s.doseLclLine, &s.doseUclLine})
        series->clear();
}

} // namespace orbela
