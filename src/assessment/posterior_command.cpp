#include "assessment/posterior_command.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orbela {

namespace {

const char *const kLabelPriorMax = "D_max [Gy] =";
const char *const kLabelThresholds = "Thresholds [Gy]:";
const char *const kLabelLevel = "Level [%] =";
const char *const kNone = "none";
constexpr int kDensityPoints = 201;

std::string percentText(double level)
{
    return formatGeneral(static_cast<Extended>(level) * 100) + " %";
}

void setFigureNames(Grid &g, double level, const std::vector<double> &thresholds)
{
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

std::pair<std::int64_t, std::int64_t> countOf(const CurveUncertaintyFields &f,
                                              const UncertaintyResult &r)
{
    if (r.sample)
        return {r.sample->aberrations, r.sample->cells};
    return {toInteger(f.aberrations.text()), toInteger(f.cells.text())};
}

} // namespace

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
    p.level.setText(formatGeneral(kDefaultPosteriorLevel * 100));
    p.figures.setCell(0, 0, "Posterior");
    p.figures.setCell(1, 0, "Value");
    setFigureNames(p.figures, kDefaultPosteriorLevel, {1, 2});
    clearPosteriorResults(p);
}

void clearPosteriorResults(PosteriorFields &p)
{
    for (int row = 1; row < p.figures.rowCount(); ++row)
        p.figures.setCell(1, row, "");
    p.notes.setText("");
    p.density.clear();
    p.hpdDensity.clear();
}

std::optional<PosteriorSettings> readPosteriorSettings(const PosteriorFields &p, CommandUi &ui)
{
    PosteriorSettings s;
    const std::optional<double> priorMax = numberOf(p.priorMax, kLabelPriorMax, ui);
    if (!priorMax)
        return std::nullopt;
    if (!(*priorMax >= kMinPriorMax && *priorMax <= kMaxPriorMax)) {
        ui.message(std::string("\"") + kLabelPriorMax + "\" must lie between 1 and 100 Gy.");
        return std::nullopt;
    }
    s.priorMax = *priorMax;
    const std::optional<double> level = numberOf(p.level, kLabelLevel, ui);
    if (!level)
        return std::nullopt;
    if (!(*level >= 100 * kMinPosteriorLevel && *level <= 100 * kMaxPosteriorLevel)) {
        ui.message(std::string("\"") + kLabelLevel + "\" must lie between 50 and 99.9 %.");
        return std::nullopt;
    }
    s.level = static_cast<double>(static_cast<Extended>(*level) / 100);
    try {
        s.thresholds = parseThresholds(p.thresholds.text());
    } catch (const Error &e) {
        ui.message(std::string("\"") + kLabelThresholds + "\": " + sentenceEnd(e));
        return std::nullopt;
    }
    if (s.thresholds.size() > static_cast<std::size_t>(kMaxThresholds)) {
        ui.message(std::string("\"") + kLabelThresholds + "\" takes at most "
                   + formatInteger(kMaxThresholds) + " doses.");
        return std::nullopt;
    }
    return s;
}

std::optional<DosePosterior> posteriorCountCommand(PosteriorFields &p, CurveUncertaintyFields &f,
                                                   UncertaintyResult &r, CommandUi &ui, Chart chart)
{
    clearPosteriorResults(p);
    const std::optional<PosteriorSettings> settings = readPosteriorSettings(p, ui);
    if (!settings)
        return std::nullopt;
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
            if (!finite)
                throw std::domain_error("a figure of the posterior is not finite");
        } catch (const Error &) {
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
    for (std::size_t i = 0; i < post.pAbove.size(); ++i)
        p.figures.setCell(1, kPosteriorFigureRows + 1 + static_cast<int>(i),
                          posteriorProbabilityText(post.pAbove[i]));
    if (post.modeAtPriorMax) {
        p.notes.setText(std::string(kUncMethodBayes) + ": " + kPosteriorModeAtMaxNote);
        r.notes.push_back(p.notes.text());
    }
    if (chart == Chart::LeftOut)
        return post;

    // The density where it lies, and out to the thresholds within the prior.
    const double spread = post.eqUcl - post.eqLcl;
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
    for (int i = 0; i < kDensityPoints; ++i) {
        const double D = post.hpdLcl + (post.hpdUcl - post.hpdLcl) * i / (kDensityPoints - 1);
        hpd.push_back({D, posteriorDensity(curve, X, N, *settings, post, D)});
    }
    p.density.replace(density);
    p.hpdDensity.replace(hpd);
    return post;
}

void writePosteriorReport(const PosteriorFields &p, ReportView &r)
{
    if (p.figures.cell(1, 1).empty() && p.notes.text().empty())
        return;
    r.addLine("");
    r.addLine("Posterior distribution of the dose (Bayesian, with the curve's uncertainty)");
    r.addLine("\tPrior: uniform on [0, " + p.priorMax.text() + "] Gy");
    r.addLine("\tThresholds [Gy]: " + p.thresholds.text());
    std::vector<std::vector<std::string>> cells;
    for (int row = 1; row < p.figures.rowCount(); ++row)
        if (!p.figures.cell(0, row).empty() && !p.figures.cell(1, row).empty())
            cells.push_back({p.figures.cell(0, row), p.figures.cell(1, row)});
    if (!cells.empty())
        for (const std::string &line : textTable(
                 {{p.figures.cell(0, 0), true, 0}, {p.figures.cell(1, 0), false, 0}}, cells, "  "))
            r.addLine(line);
    if (!p.notes.text().empty())
        r.addLine(std::string("\t").append(p.notes.text()));
    r.addLine("\tThe posterior is the likelihood of the count, negative binomial where the "
              "curve's uncertainty makes the yield gamma distributed at each dose, times the "
              "uniform prior, normalised (Higueras et al. 2015). P(D > t) is the probability, "
              "given the count, the curve and the prior, that the dose exceeds t; the HPD "
              "interval is the shortest interval holding the level. Neither is a confidence "
              "limit.");
}

} // namespace orbela
