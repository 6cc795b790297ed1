/*
 * Takes the dose posterior from typed settings to filled result fields and report text. The
 * settings are checked first, then the count and the curve of an uncertainty evaluation already
 * made go to dosePosterior, and its figures are written to the posterior grid, to the Bayesian row
 * of the methods grid and, unless left out, to two chart series. Old results are cleared before
 * anything is read, so a refused setting or a failed evaluation leaves no earlier figures
 * standing. The report is built from the texts in the fields, not from the DosePosterior, so it
 * shows what the last count left there.
 */
#include "assessment/posterior_command.h"

#include "common/errors.h"
#include "common/format_settings.h"
#include "common/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace orbela {

namespace {

const char *const kLabelPriorMax = "D_max [Gy] =";
const char *const kLabelThresholds = "Thresholds [Gy]:";
const char *const kLabelLevel = "Level [%] =";
const char *const kNone = "none";
// An odd number of points gives 200 equal steps with both ends included; it is used for the whole
// curve and again for each piece of the HPD region.
constexpr int kDensityPoints = 201;

// A number as typed, exactly: value = 0.digits x 10^point, digits without leading or trailing
// zeros (none for 0). A level is compared in this form, since 99.9 / 100 in binary lies above the
// binary 0.999 and would refuse the largest level the field documents.
struct TypedDecimal
{
    bool negative = false;
    std::string digits;
    long long point = 0;
};

// The text must have read as a number already (toReal), so its form is known.
TypedDecimal typedDecimal(const std::string &text)
{
    // The text is still in the user's form, so the decimal mark is the one of the settings, not
    // necessarily a point.
    const char separator = formatSettings().decimalSeparator;
    TypedDecimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        d.negative = text[i++] == '-';
    long long integerDigits = 0;
    bool fraction = false;
    for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
        if (text[i] == separator) {
            fraction = true;
            continue;
        }
        // Whatever is neither the mark nor an exponent letter is taken as a digit, which is why
        // the text must have converted before.
        d.digits += text[i];
        integerDigits += fraction ? 0 : 1;
    }
    long long exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        // Beyond a billion the number is far outside any range compared; the cap avoids overflow.
        for (; i < text.size(); ++i)
            exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1000000000);
        if (negativeExponent)
            exponent = -exponent;
    }
    // For "099.90" the digits are 09990 with 3 before the mark; dropping one leading zero gives
    // digits 999 and point 2, that is 0.999 x 10^2. For "0.05" the point is 1 - 2 = -1 with digits
    // 5.
    d.point = integerDigits + exponent;
    const std::size_t first = d.digits.find_first_not_of('0');
    // A zero keeps no digits and has point 0 whatever its exponent was, so the different ways of
    // typing 0 compare equal.
    if (first == std::string::npos)
        return {d.negative, {}, 0};
    d.point -= static_cast<long long>(first);
    d.digits = d.digits.substr(first, d.digits.find_last_not_of('0') - first + 1);
    return d;
}

// -1, 0 or 1 as a is below, equal to or above b.
int compareDecimals(const TypedDecimal &a, const TypedDecimal &b)
{
    // The sign comes from the digits first, so a typed -0 counts as 0 and not as a negative
    // number.
    auto sign = [](const TypedDecimal &d) { return d.digits.empty() ? 0 : d.negative ? -1 : 1; };
    if (sign(a) != sign(b))
        return sign(a) < sign(b) ? -1 : 1;
    if (sign(a) == 0)
        return 0;
    // Without leading zeros the larger point is the larger magnitude. At equal points plain text
    // order is numeric order, since the digits are aligned at the front: "5" is below "999", and
    // "999" is below "9991" because the missing digits are zeros.
    int magnitude = a.point != b.point ? (a.point < b.point ? -1 : 1)
                                       : (a.digits < b.digits       ? -1
                                              : a.digits > b.digits ? 1
                                                                    : 0);
    // Between two negative numbers the larger magnitude is the smaller value, so the sign turns
    // the result round.
    return sign(a) * magnitude;
}

// The double nearest to the decimal divided by 100: a level typed in per cent, rounded once.
double hundredthOf(const TypedDecimal &d)
{
    if (d.digits.empty())
        return 0;
    // The digits are written as an integer, so the exponent drops by their count and by 2 more for
    // the per cent: 99.9 has digits 999 and point 2, giving 2 - 3 - 2 = -3 and the text "999e-3".
    const std::string text = (d.negative ? "-" : "") + d.digits + "e"
        + std::to_string(d.point - static_cast<long long>(d.digits.size()) - 2);
    double value = 0;
    // from_chars ignores the locale and rounds to the nearest double in one step; dividing a
    // converted 99.9 by 100 would round twice. Where the value is out of range it is left at 0,
    // but the caller has checked the level's range before.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string percentText(double level)
{
    return formatGeneral(static_cast<Extended>(level) * 100) + " %";
}

void setFigureNames(Grid &g, double level, const std::vector<double> &thresholds)
{
    // The order of these names must stay that of the figures array in posteriorCountCommand, as
    // the two are matched by row alone.
    const std::string percent = percentText(level);
    const std::string names[] = {"Mode (Gy)",
                                 "Mean (Gy)",
                                 "Standard deviation (Gy)",
                                 "Median (Gy)",
                                 percent + " HPD lower (Gy)",
                                 percent + " HPD upper (Gy)",
                                 percent + " equal-tailed lower (Gy)",
                                 percent + " equal-tailed upper (Gy)"};
    for (int row = 1; row <= kPosteriorFigureRows; ++row)
        g.setCell(0, row, names[row - 1]);
    // Rows beyond the thresholds in use get an empty name, which removes one left by an earlier
    // count with more thresholds; the report skips rows without a name.
    for (int i = 0; i < kMaxThresholds; ++i)
        g.setCell(0, kPosteriorFigureRows + 1 + i,
                  static_cast<std::size_t>(i) < thresholds.size()
                      ? probabilityLabel(thresholds[static_cast<std::size_t>(i)])
                      : std::string());
}

// A number typed into a field, or a message naming the field.
std::optional<double> numberOf(const TextField &field, const char *label, CommandUi &ui)
{
    const std::string text = field.text();
    // An empty field is asked for a number here, before toReal could answer with a conversion
    // message.
    if (text.empty()) {
        ui.message(std::string("Please, enter a number in \"") + label + "\".");
        return std::nullopt;
    }
    try {
        return static_cast<double>(toReal(text));
    } catch (const ConversionError &e) {
        ui.message(std::string("\"") + label + "\": " + sentenceEnd(e));
        return std::nullopt;
    }
}

// The count the posterior is computed for: the sample's own where the result holds one, else the
// typed numbers. Those must still read as integers, because the caller calls this outside its try
// block.
std::pair<std::int64_t, std::int64_t> countOf(const CurveUncertaintyFields &f,
                                              const UncertaintyResult &r)
{
    if (r.sample)
        return {r.sample->aberrations, r.sample->cells};
    return {toInteger(f.aberrations.text()), toInteger(f.cells.text())};
}

} // namespace

std::vector<std::string> posteriorNotes(const DosePosterior &post,
                                        const PosteriorSettings &settings)
{
    std::vector<std::string> notes;
    const std::string percent = percentText(settings.level);
    if (post.hpdPieces.size() > 1) {
        // Needs the pieces in ascending order, as a gap runs from the end of one to the start of
        // the next. Pieces 0.5 to 1 and 2 to 2.5 give the single gap from 1 to 2.
        auto piece = [](double from, double to) {
            return "from " + uncertaintyDoseText(from) + " to " + uncertaintyDoseText(to) + " Gy";
        };
        std::string pieces, gaps;
        for (std::size_t i = 0; i < post.hpdPieces.size(); ++i) {
            const char *joint = i == 0 ? "" : i + 1 == post.hpdPieces.size() ? " and " : ", ";
            pieces += joint + piece(post.hpdPieces[i].first, post.hpdPieces[i].second);
            // There is one gap fewer than pieces, so the first gap is met at i = 1. That test
            // comes first so that with two pieces the lone gap is not preceded by "and".
            if (i > 0)
                gaps += (i == 1                               ? ""
                             : i + 1 == post.hpdPieces.size() ? " and "
                                                              : ", ")
                    + piece(post.hpdPieces[i - 1].second, post.hpdPieces[i].first);
        }
        notes.push_back("The " + percent + " HPD region is in pieces, " + pieces
                        + ": the posterior has more than one peak. The HPD limits are the lowest "
                          "and the highest of these doses; the doses "
                        + gaps + " lie between them but outside the region.");
    }
    // A mode at the prior's maximum takes precedence: the note on the cut-off region is then not
    // given, even if hpdUclUncut is set.
    if (post.modeAtPriorMax)
        notes.push_back(kPosteriorModeAtMaxNote);
    else if (post.hpdUclUncut)
        notes.push_back("The prior's maximum dose, " + formatGeneral(settings.priorMax)
                        + " Gy, cuts the " + percent
                        + " HPD region off: under a prior to 100 Gy it would reach "
                        + uncertaintyDoseText(*post.hpdUclUncut)
                        + " Gy. A larger maximum dose changes every figure.");
    return notes;
}

std::string posteriorProbabilityText(double p)
{
    return formatNumber(p, 4);
}

std::string probabilityLabel(double threshold)
{
    return "P(D > " + formatGeneral(threshold) + " Gy)";
}

void setUpPosteriorFields(PosteriorFields &p)
{
    p.priorMax.setText(formatGeneral(kDefaultPriorMax));
    p.thresholds.setText(kDefaultThresholds);
    // The field holds per cent while the settings hold a fraction; hundredthOf makes the way back.
    p.level.setText(formatGeneral(kDefaultPosteriorLevel * 100));
    p.figures.setCell(0, 0, "Posterior");
    p.figures.setCell(1, 0, "Value");
    // The names are made from these literals and not from kDefaultThresholds, so a change of that
    // text has to be made here too.
    setFigureNames(p.figures, kDefaultPosteriorLevel, {1, 2});
    clearPosteriorResults(p);
}

void clearPosteriorResults(PosteriorFields &p)
{
    // Row 0 and column 0 are left alone, so the headings and the names of the figures stay while
    // the values go.
    for (int row = 1; row < p.figures.rowCount(); ++row)
        p.figures.setCell(1, row, "");
    p.notes.setText("");
    p.density.clear();
    p.hpdDensity.clear();
}

// Checks the fields in the order maximum dose, level, thresholds and stops at the first that
// fails, so the user gets one message at a time and no half-read settings are returned.
std::optional<PosteriorSettings> readPosteriorSettings(const PosteriorFields &p, CommandUi &ui)
{
    PosteriorSettings s;
    const std::optional<double> priorMax = numberOf(p.priorMax, kLabelPriorMax, ui);
    if (!priorMax)
        return std::nullopt;
    // Written as a negated range so that a value that is no number is refused as well.
    if (!(*priorMax >= kMinPriorMax && *priorMax <= kMaxPriorMax)) {
        ui.message(std::string("\"") + kLabelPriorMax + "\" must lie between 1 and 100 Gy.");
        return std::nullopt;
    }
    s.priorMax = *priorMax;
    // The value itself is dropped: the call proves that the text converts, which typedDecimal
    // relies on, and gives the message if it does not.
    if (!numberOf(p.level, kLabelLevel, ui))
        return std::nullopt;
    // The range as the decimals the user reads, 50 and 99.9, not their binary neighbours.
    const TypedDecimal level = typedDecimal(p.level.text());
    // The bounds are 0.5 x 10^2 = 50 and 0.999 x 10^2 = 99.9, both allowed. A typed 99.90 equals
    // the upper one, while 99.91 has digits 9991 and is refused.
    if (compareDecimals(level, {false, "5", 2}) < 0
        || compareDecimals(level, {false, "999", 2}) > 0) {
        ui.message(std::string("\"") + kLabelLevel + "\" must lie between 50 and 99.9 %.");
        return std::nullopt;
    }
    s.level = hundredthOf(level);
    try {
        s.thresholds = parseThresholds(p.thresholds.text());
    } catch (const Error &e) {
        ui.message(std::string("\"") + kLabelThresholds + "\": " + sentenceEnd(e));
        return std::nullopt;
    }
    // The grid has names for kMaxThresholds probabilities, so more thresholds would have no row.
    if (s.thresholds.size() > static_cast<std::size_t>(kMaxThresholds)) {
        ui.message(std::string("\"") + kLabelThresholds + "\" takes at most "
                   + formatInteger(kMaxThresholds) + " doses.");
        return std::nullopt;
    }
    return s;
}

// None is returned in two cases that are reported differently: a refused setting is told through
// ui and leaves f and r untouched, while a failed evaluation is written to the notes, to the
// methods grid and to r.messages.
std::optional<DosePosterior> posteriorCountCommand(PosteriorFields &p, CurveUncertaintyFields &f,
                                                   UncertaintyResult &r, CommandUi &ui, Chart chart)
{
    clearPosteriorResults(p);
    const std::optional<PosteriorSettings> settings = readPosteriorSettings(p, ui);
    if (!settings)
        return std::nullopt;
    // Named before the evaluation, so the rows match the settings just read even if it fails.
    setFigureNames(p.figures, settings->level, settings->thresholds);
    const auto [X, N] = countOf(f, r);
    const CurveInUse curve = r.curveInUse();
    DosePosterior post;
    try {
        try {
            post = dosePosterior(curve, X, N, *settings);
            // A figure that is no number is no result either: none reaches a field.
            bool finite = std::isfinite(post.logPeak) && std::isfinite(post.normaliser);
            for (const double v : {post.mode, post.mean, post.sd, post.median, post.hpdLcl,
                                   post.hpdUcl, post.eqLcl, post.eqUcl})
                finite = finite && std::isfinite(v);
            for (const double v : post.pAbove)
                finite = finite && std::isfinite(v);
            // Thrown inside the inner try on purpose: the std::exception handler below turns it
            // into the same message as a numerical failure in the library.
            if (!finite)
                throw std::domain_error("a figure of the posterior is not finite");
        } catch (const Error &) {
            // Passed on unchanged, so that its own wording reaches the outer handler instead of
            // the general sentence below.
            throw;
        } catch (const std::exception &) {
            // The method's boundary: a Boost error of its evaluation (digamma's
            // std::overflow_error under a huge variance of the curve, a root search's
            // std::domain_error or boost::math::evaluation_error) is no posterior, said in the
            // program's words.
            throw Error("The posterior could not be computed for this curve and count (a "
                        "numerical evaluation failed).");
        }
    } catch (const Error &e) {
        const std::string why = std::string(kUncMethodBayes) + ": " + sentenceEnd(e);
        p.notes.setText(why);
        // The Bayesian row gets "none" in the lower limit, dose and upper limit columns, so that
        // limits of an earlier count cannot be taken for this one's.
        f.methods.setCell(1, kUncBayesRow, kNone);
        f.methods.setCell(2, kUncBayesRow, kNone);
        f.methods.setCell(3, kUncBayesRow, kNone);
        r.messages.push_back(why);
        return std::nullopt;
    }
    f.methods.setCell(1, kUncBayesRow, uncertaintyDoseText(post.hpdLcl));
    f.methods.setCell(2, kUncBayesRow, uncertaintyDoseText(post.mode));
    f.methods.setCell(3, kUncBayesRow, uncertaintyDoseText(post.hpdUcl));
    const double figures[] = {post.mode,   post.mean,   post.sd,    post.median,
                              post.hpdLcl, post.hpdUcl, post.eqLcl, post.eqUcl};
    for (int row = 1; row <= kPosteriorFigureRows; ++row)
        p.figures.setCell(1, row, uncertaintyDoseText(figures[row - 1]));
    // Probabilities are matched to thresholds by index; their rows follow those of the fixed
    // figures, where setFigureNames put the names.
    for (std::size_t i = 0; i < post.pAbove.size(); ++i)
        p.figures.setCell(1, kPosteriorFigureRows + 1 + static_cast<int>(i),
                          posteriorProbabilityText(post.pAbove[i]));
    std::string shown;
    for (const std::string &note : posteriorNotes(post, *settings)) {
        r.notes.push_back(std::string(kUncMethodBayes) + ": " + note);
        // The stored note, prefix included, is shown again in the field, one to a line;
        // writePosteriorReport splits the text at these line breaks.
        shown += (shown.empty() ? "" : "\n") + r.notes.back();
    }
    p.notes.setText(shown);
    // Without a chart the figures and notes are complete, and both series stay empty from the
    // clearing above.
    if (chart == Chart::LeftOut)
        return post;

    // The density where it lies, and out to the thresholds within the prior.
    const double spread = post.eqUcl - post.eqLcl;
    // The range is the equal-tailed interval widened by its own width on both sides, within 0 and
    // the prior's maximum. Limits of 1 and 3 Gy give 0 to 5 Gy; a threshold at 6 Gy then stretches
    // it to 6.3 Gy, if the prior reaches that far.
    double from = std::max(0.0, post.eqLcl - spread);
    double to = std::min(settings->priorMax, post.eqUcl + spread);
    for (double t : settings->thresholds)
        if (t < settings->priorMax) {
            from = std::min(from, t * 0.95);
            to = std::max(to, std::min(settings->priorMax, t * 1.05));
        }
    std::vector<ChartPoint> density, hpd;
    for (int i = 0; i < kDensityPoints; ++i) {
        const double D = from + (to - from) * i / (kDensityPoints - 1);
        density.push_back({D, posteriorDensity(curve, X, N, *settings, post, D)});
    }
    // The density over each piece of the HPD region; between two pieces the shaded area's top
    // runs along the axis, so only the region is shaded.
    for (std::size_t k = 0; k < post.hpdPieces.size(); ++k) {
        // These names hide the chart's from and to within the loop; here they are the ends of one
        // piece.
        const auto [from, to] = post.hpdPieces[k];
        if (k > 0)
            hpd.push_back({from, 0});
        // The ends exactly, so the drop to the axis sorts after the piece's last point.
        for (int i = 0; i < kDensityPoints; ++i) {
            const double D
                = i + 1 == kDensityPoints ? to : from + (to - from) * i / (kDensityPoints - 1);
            hpd.push_back({D, posteriorDensity(curve, X, N, *settings, post, D)});
        }
        // Together with the zero point that opens the next piece, this makes two vertical edges
        // joined along the axis. The outermost ends get no such point.
        if (k + 1 < post.hpdPieces.size())
            hpd.push_back({to, 0});
    }
    p.density.replace(density);
    p.hpdDensity.replace(hpd);
    return post;
}

void writePosteriorReport(const PosteriorFields &p, ReportView &r)
{
    // A successful count fills the first value and a failed evaluation fills the notes, so both
    // being empty means there is no outcome to report.
    if (p.figures.cell(1, 1).empty() && p.notes.text().empty())
        return;
    r.addLine("");
    r.addLine("Posterior distribution of the dose (Bayesian, with the curve's uncertainty)");
    r.addLine("\tPrior: uniform on [0, " + p.priorMax.text() + "] Gy");
    r.addLine("\tThresholds [Gy]: " + p.thresholds.text());
    std::vector<std::vector<std::string>> cells;
    // After a failed evaluation the values are empty, so no row is collected, the table is left
    // out and the reason in the notes still follows.
    for (int row = 1; row < p.figures.rowCount(); ++row)
        if (!p.figures.cell(0, row).empty() && !p.figures.cell(1, row).empty())
            cells.push_back({p.figures.cell(0, row), p.figures.cell(1, row)});
    if (!cells.empty())
        for (const std::string &line : textTable(
                 {{p.figures.cell(0, 0), true, 0}, {p.figures.cell(1, 0), false, 0}}, cells, "  "))
            r.addLine(line);
    // A note a line.
    const std::string notes = p.notes.text();
    for (std::size_t start = 0; start < notes.size();) {
        // The last line has no line break, so find gives npos and min cuts it to the end of the
        // text; start then passes the size and the loop ends.
        const std::size_t end = std::min(notes.find('\n', start), notes.size());
        r.addLine("\t" + notes.substr(start, end - start));
        start = end + 1;
    }
    r.addLine("\tThe posterior is the likelihood of the count, negative binomial where the "
              "curve's uncertainty makes the yield gamma distributed at each dose, times the "
              "uniform prior, normalised (Higueras et al. 2015). P(D > t) is the probability, "
              "given the count, the curve and the prior, that the dose exceeds t; the HPD "
              "region is the smallest set of doses holding the level, those of the highest "
              "density, in pieces where the posterior has peaks apart, and its limits are its "
              "lowest and highest doses. Neither is a confidence limit.");
}

} // namespace orbela
