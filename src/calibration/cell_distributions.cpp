/*
 * Fits a dose-response curve, linear or linear-quadratic, to counts of cells with 0, 1, 2, ...
 * aberrations at each dose. fitDistributions checks the input, reduces each dose to its moments,
 * and passes one row of cells, aberrations and weight per dose to fitCurve, which calls the
 * iterative solver with c free and, if need be, held at 0. The curve's chi-square and the doses'
 * dispersion then decide how far the covariance is widened. The rest turns distributions into CSV
 * and back, and packs a fit with its data into a curve file.
 */
#include "calibration/cell_distributions.h"

#include "common/csv_writer.h"
#include "common/errors.h"
#include "common/extended.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "common/version.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <set>
#include <sstream>

namespace orbela {

namespace {

// Reaching either limit makes solve() give up without a result. Eighty halvings shrink a step by
// about 1.2e24, beyond what the arithmetic can resolve, so a step still refused by then has no
// acceptable part.
constexpr int kMaxIterations = 500;
constexpr int kMaxHalvings = 80;
// Relative change of every coefficient at which the iteration has converged: a few ulps of a
// double, which the Extended arithmetic reaches.
constexpr Extended kConvergence = 1e-17L;
// Below this, a step that does not shrink is rounding: the maximum is reached.
constexpr Extended kRoundingFloor = 1e-14L;

// to_chars gives the fewest digits that read back as the same double, with a full stop in every
// locale. So a dose written to CSV returns unchanged through from_chars. The buffer is ample for
// such text, which is why the result's error code is not looked at.
std::string shortest(double value)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string doseText(double dose)
{
    return shortest(dose) + " Gy";
}

using Vector = std::array<Extended, 3>;
using Matrix = std::array<std::array<Extended, 3>, 3>;

// Inverts the symmetric positive definite n x n top-left block of m by Gauss-Jordan elimination;
// false where a pivot is not positive (the doses do not determine the coefficients).
bool invert(Matrix &m, int n)
{
    // For [[2, 1], [1, 2]] the pivots are 2 and 1.5, and the inverse is [[2/3, -1/3], [-1/3,
    // 2/3]]. Rows are not exchanged, as a positive definite matrix has only positive pivots. On
    // false, m is left half eliminated and must not be used again; on true, everything outside the
    // n x n block is 0.
    Matrix inv {};
    for (int i = 0; i < n; ++i)
        inv[i][i] = 1;
    for (int col = 0; col < n; ++col) {
        const Extended pivot = m[col][col];
        // Written as a negation so that a NaN pivot is refused too.
        if (!(pivot > 0) || !std::isfinite(pivot))
            return false;
        for (int j = 0; j < n; ++j) {
            m[col][j] /= pivot;
            inv[col][j] /= pivot;
        }
        for (int row = 0; row < n; ++row) {
            if (row == col)
                continue;
            const Extended factor = m[row][col];
            for (int j = 0; j < n; ++j) {
                m[row][j] -= factor * m[col][j];
                inv[row][j] -= factor * inv[col][j];
            }
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(inv[i][j]))
                return false;
    m = inv;
    return true;
}

// One dose as the solver sees it: the dose, its cells, its aberrations and the factor by which the
// variance exceeds Poisson's. phi stays 1 except in the DI trend fit.
struct Row
{
    Extended D = 0, N = 0, X = 0, phi = 1;
};

// The model's free coefficients: which of c, b, a are fitted.
struct Model
{
    // Coefficient vectors and matrices in the solver are packed: position j belongs to free[j],
    // not to c, b, a directly. fitCurve puts them back in place. Ascending order matters, as
    // solve() looks at the first index to learn whether c is free.
    std::vector<int> free; // indices into (c, b, a)

    // The powers of the dose for the free coefficients only, packed like them: with b and a free,
    // a dose of 2 gives {2, 4, 0}.
    Vector basis(Extended D) const
    {
        const std::array<Extended, 3> g {1, D, D * D};
        Vector out {};
        for (std::size_t j = 0; j < free.size(); ++j)
            out[j] = g[static_cast<std::size_t>(free[j])];
        return out;
    }
    Extended mean(const Vector &beta, Extended D) const
    {
        const Vector g = basis(D);
        Extended mu = 0;
        for (std::size_t j = 0; j < free.size(); ++j)
            mu += beta[j] * g[j];
        return mu;
    }
    int size() const { return static_cast<int>(free.size()); }
};

// A mean of zero is allowed only where nothing was seen (the control when c is held at 0).
bool feasible(const Model &model, const Vector &beta, const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        const Extended mu = model.mean(beta, row.D);
        if (!std::isfinite(mu) || mu < 0 || (mu == 0 && row.X != 0))
            return false;
    }
    return true;
}

// The information sum N g g' / (phi mu) and, when asked, the weighted least-squares right side
// sum N g y / (phi mu) at beta.
Matrix information(const Model &model, const Vector &beta, const std::vector<Row> &rows,
                   Vector *rhs)
{
    Matrix m {};
    if (rhs)
        *rhs = {};
    for (const Row &row : rows) {
        const Extended mu = model.mean(beta, row.D);
        // Such a row would divide by zero. feasible() has let it through only because it has no
        // aberrations.
        if (mu == 0)
            continue;
        // A yield X / N has the variance phi mu / N; the weight is its inverse.
        const Extended w = row.N / (row.phi * mu);
        const Vector g = model.basis(row.D);
        for (int i = 0; i < model.size(); ++i) {
            for (int j = 0; j < model.size(); ++j)
                m[i][j] += w * g[i] * g[j];
            if (rhs)
                (*rhs)[i] += w * g[i] * (row.X / row.N);
        }
    }
    return m;
}

// The quasi-log-likelihood sum (X log mu - N mu) / phi, which the fit maximises.
Extended quasiLikelihood(const Model &model, const Vector &beta, const std::vector<Row> &rows)
{
    Extended q = 0;
    for (const Row &row : rows) {
        const Extended mu = model.mean(beta, row.D);
        // With no aberrations the logarithm is left out, since 0 times log 0 would be NaN. The
        // caller must have tested feasible() first: a negative mean has no logarithm.
        q += ((row.X != 0 ? row.X * std::log(mu) : Extended(0)) - row.N * mu) / row.phi;
    }
    return q;
}

// Both beta and covariance are packed in the order of the model's free coefficients. The
// covariance takes the rows' phi into account but no overall scale.
struct Solved
{
    Vector beta {};
    Matrix covariance {};
    int iterations = 0;
};

// Fisher scoring, which for the identity link is iteratively reweighted least squares, each step
// halved where it would leave a mean below zero or lower the quasi-likelihood (a curve that fits
// badly makes plain scoring oscillate). None where it does not converge.
std::optional<Solved> solve(const Model &model, const std::vector<Row> &rows)
{
    // Start from the least squares of the yields weighted by cells / phi (a mean of 1 everywhere);
    // where that curve is negative somewhere, from a flat curve at the mean yield.
    Extended totalX = 0, totalN = 0;
    for (const Row &row : rows) {
        totalX += row.X;
        totalN += row.N;
    }
    Vector beta {};
    {
        Matrix m {};
        Vector rhs {};
        for (const Row &row : rows) {
            const Extended w = row.N / row.phi;
            const Vector g = model.basis(row.D);
            for (int i = 0; i < model.size(); ++i) {
                for (int j = 0; j < model.size(); ++j)
                    m[i][j] += w * g[i] * g[j];
                rhs[i] += w * g[i] * (row.X / row.N);
            }
        }
        // Fails where the doses cannot tell the coefficients apart, for instance a line through
        // the origin when the only dose is 0.
        if (!invert(m, model.size()))
            return std::nullopt;
        for (int i = 0; i < model.size(); ++i)
            for (int j = 0; j < model.size(); ++j)
                beta[i] += m[i][j] * rhs[j];
    }
    auto strictlyPositive = [&](const Vector &b) {
        for (const Row &row : rows)
            if (!(model.mean(b, row.D) > 0) && !(model.mean(b, row.D) == 0 && row.X == 0))
                return false;
        return true;
    };
    if (!strictlyPositive(beta) || !feasible(model, beta, rows)) {
        beta = {};
        // The flat curve where c is free; a line through the origin at the mean yield per mean
        // dose where it is not.
        if (model.free.front() == 0)
            beta[0] = totalX / totalN;
        else {
            Extended meanD = 0;
            for (const Row &row : rows)
                meanD += row.N * row.D;
            // This slope gives the rows as many expected aberrations in total as were seen: 40
            // aberrations in 100 cells at 1 Gy and 100 cells at 3 Gy give 40 / 400 = 0.1 per Gy. A
            // quadratic coefficient starts at 0.
            beta[0] = totalX / meanD;
        }
    }
    Solved solved;
    // Infinity keeps the first step from counting as one that no longer shrinks.
    Extended previousStep = std::numeric_limits<Extended>::infinity();
    for (int iteration = 1; iteration <= kMaxIterations; ++iteration) {
        // Newton's step on the quasi-likelihood (observed information sum X g g' / (phi mu^2)),
        // which converges where scoring with the expected information oscillates on a curve
        // that fits badly; scoring's step where the observed information is singular (rows
        // without aberrations).
        Vector score {};
        Matrix observed {};
        for (const Row &row : rows) {
            const Extended mu = model.mean(beta, row.D);
            if (mu == 0)
                continue;
            const Vector g = model.basis(row.D);
            for (int i = 0; i < model.size(); ++i) {
                score[i] += (row.X / mu - row.N) / row.phi * g[i];
                for (int j = 0; j < model.size(); ++j)
                    observed[i][j] += row.X / (row.phi * mu * mu) * g[i] * g[j];
            }
        }
        Matrix m = observed;
        if (!invert(m, model.size())) {
            // m was spoilt by the failed inversion and is built anew. Without aberrations at any
            // dose the means are 0, both matrices stay empty, and the fit ends here without a
            // result.
            m = information(model, beta, rows, nullptr);
            if (!invert(m, model.size()))
                return std::nullopt;
        }
        // The step adds the inverse information times the score, so at the maximum, where the
        // score is 0, nothing moves.
        Vector next = beta;
        for (int i = 0; i < model.size(); ++i)
            for (int j = 0; j < model.size(); ++j)
                next[i] += m[i][j] * score[j];
        const Extended before = quasiLikelihood(model, beta, rows);
        // Rounding makes the likelihood of a step near the maximum wobble by a few ulps.
        const Extended slack = 1e-17L * std::fabs(before);
        // The tests stand in this order because the likelihood may only be taken where the means
        // allow a logarithm. The bound before - slack lets rounding pass but not a real loss.
        for (int halving = 0; !feasible(model, next, rows) || !strictlyPositive(next)
             || quasiLikelihood(model, next, rows) < before - slack;
             ++halving) {
            if (halving == kMaxHalvings)
                return std::nullopt;
            for (int i = 0; i < model.size(); ++i)
                next[i] = (beta[i] + next[i]) / 2;
        }
        Extended step = 0;
        // The largest relative change over the coefficients decides, so a small quadratic term
        // must settle as well as a large linear one. Where a coefficient is exactly 0 its absolute
        // change stands in, to avoid dividing by it.
        for (int i = 0; i < model.size(); ++i)
            step = std::max(step,
                            next[i] == 0 ? std::fabs(next[i] - beta[i])
                                         : std::fabs(next[i] - beta[i]) / std::fabs(next[i]));
        beta = next;
        solved.iterations = iteration;
        // Converged: a step of a few ulps, or one that no longer shrinks at the rounding floor.
        if (step <= kConvergence || (step <= kRoundingFloor && step >= previousStep)) {
            // The covariance comes from the expected information at the final beta, whichever
            // matrix drove the last step.
            Matrix cov = information(model, beta, rows, nullptr);
            if (!invert(cov, model.size()))
                return std::nullopt;
            solved.beta = beta;
            solved.covariance = cov;
            return solved;
        }
        previousStep = step;
    }
    return std::nullopt;
}

// The derivative of the quasi-log-likelihood along c at a fit with c held at 0: at or below 0,
// the maximum over c >= 0 lies at c = 0.
Extended scoreAlongC(const Model &model, const Vector &beta, const std::vector<Row> &rows)
{
    Extended score = 0;
    for (const Row &row : rows) {
        const Extended mu = model.mean(beta, row.D);
        // The basis of c is 1, so each row adds (X / mu - N) / phi. A control of 1000 cells
        // without aberrations has mean 0 and adds -1000; a dose with 100 cells, 12 aberrations and
        // mean 0.1 adds +20. The sum of -980 says that raising c would lower the likelihood.
        score += (mu == 0 ? Extended(0) : row.X / mu) / row.phi - row.N / row.phi;
    }
    return score;
}

// The fit unpacked to fixed places. With c held at 0, its coefficient and its row and column of
// the covariance simply stay at their initial zeros.
struct CurveFitted
{
    Vector full {}; // c, b, a
    Matrix covariance {}; // over c, b, a
    bool cHeld = false;
    int free = 0;
    int iterations = 0;
};

// Tries the curve with c free first and keeps it only if c comes out above 0. Otherwise c is held
// at 0, and that fit counts only when the likelihood does not rise along c. If neither holds, it
// throws, with a message that depends on whether there were enough rows for the free curve.
CurveFitted fitCurve(const std::vector<Row> &rows, CurveForm form)
{
    const bool linear = form == CurveForm::Linear;
    Model freeModel {linear ? std::vector<int> {0, 1} : std::vector<int> {0, 1, 2}};
    Model heldModel {linear ? std::vector<int> {1} : std::vector<int> {1, 2}};
    // One row fewer than coefficients is still accepted, because the curve with c held at 0 needs
    // one less: 1 row for the linear curve, 2 for the linear-quadratic.
    if (static_cast<int>(rows.size()) < freeModel.size() - 1)
        throw Error("The fit needs at least " + std::to_string(heldModel.size())
                    + " dose rows for the " + (linear ? "linear" : "linear-quadratic")
                    + " curve; there are " + std::to_string(rows.size()) + ".");
    std::optional<Solved> solved;
    const Model *used = &freeModel;
    bool held = false;
    if (static_cast<int>(rows.size()) >= freeModel.size()) {
        solved = solve(freeModel, rows);
        if (solved && !(solved->beta[0] > 0))
            solved.reset();
    }
    if (!solved) {
        // The free fit does not keep c above 0: where the maximum lies on c = 0, hold c there.
        std::optional<Solved> atZero = solve(heldModel, rows);
        // A control with aberrations cannot end up here: with c at 0 its mean is 0, which
        // feasible() refuses, so solve() gives no result.
        if (atZero && scoreAlongC(heldModel, atZero->beta, rows) <= 0) {
            solved = atZero;
            used = &heldModel;
            held = true;
        } else if (static_cast<int>(rows.size()) < freeModel.size()) {
            throw Error("The fit needs at least " + std::to_string(freeModel.size())
                        + " dose rows for the " + (linear ? "linear" : "linear-quadratic")
                        + " curve (one per coefficient); there are " + std::to_string(rows.size())
                        + ".");
        } else {
            throw Error(
                "The fit did not converge: the doses do not determine the curve's coefficients, or "
                "their yields give no curve above zero. Please check the distributions.");
        }
    }
    CurveFitted out;
    out.cHeld = held;
    out.free = used->size();
    out.iterations = solved->iterations;
    for (int i = 0; i < used->size(); ++i) {
        // With b and a free, free is {1, 2}: beta[0] goes to full[1] and beta[1] to full[2].
        out.full[static_cast<std::size_t>(used->free[i])] = solved->beta[i];
        for (int j = 0; j < used->size(); ++j)
            out.covariance[static_cast<std::size_t>(used->free[i])]
                          [static_cast<std::size_t>(used->free[j])]
                = solved->covariance[i][j];
    }
    return out;
}

Extended curveMean(const Vector &full, Extended D)
{
    return full[0] + full[1] * D + full[2] * D * D;
}

double finite(Extended value, const char *what)
{
    // A value too large for a double becomes infinite in this conversion and is then refused,
    // rather than reaching the result.
    const double out = static_cast<double>(value);
    if (!std::isfinite(out))
        throw Error(std::string("The fit gave no finite ") + what + ".");
    return out;
}

std::optional<double> chiSquareTail(double x, int df)
{
    if (df < 1)
        return std::nullopt;
    const boost::math::chi_squared_distribution<double> chi2(df);
    // The complement computes the upper tail directly; 1 minus the lower tail would lose a small
    // p-value to rounding.
    return boost::math::cdf(boost::math::complement(chi2, x));
}

// The fit's preconditions, with the first breach thrown as an Error. Later code relies on them:
// finite doses, no dose twice, and at least one cell per dose, so that dividing by N is allowed.
void checkDoses(const std::vector<DoseDistribution> &doses)
{
    if (doses.empty())
        throw Error("There are no doses to fit.");
    std::set<double> seen;
    for (const DoseDistribution &d : doses) {
        if (!std::isfinite(d.dose) || d.dose < 0)
            throw Error("The dose " + shortest(d.dose)
                        + " is not a dose: a dose is a number of Gy, 0 or more.");
        // The finite test has to come first, since a NaN has no place in an ordered set. Doses
        // count as the same only when exactly equal.
        if (!seen.insert(d.dose).second)
            throw Error("The dose " + doseText(d.dose)
                        + " is given twice; each dose takes one row.");
        if (d.cells.size() > static_cast<std::size_t>(kMaxAberrationClasses))
            throw Error("The dose " + doseText(d.dose) + " has more than "
                        + std::to_string(kMaxAberrationClasses)
                        + " classes (cells with 0 to 49 aberrations).");
        std::int64_t n = 0;
        // With 50 classes, the aberrations come to at most 1225 times 2^40, about 1.35e15. That is
        // below 2^53, so even a double holds them exactly.
        for (std::size_t k = 0; k < d.cells.size(); ++k) {
            if (d.cells[k] < 0)
                throw Error("At " + doseText(d.dose) + " the count of cells with "
                            + std::to_string(k) + " aberrations is negative ("
                            + std::to_string(d.cells[k]) + ").");
            // Counts of cells are far below this; it keeps N and X exact.
            if (d.cells[k] > (std::int64_t(1) << 40))
                throw Error("At " + doseText(d.dose) + " the count of cells with "
                            + std::to_string(k) + " aberrations is too large.");
            n += d.cells[k];
        }
        // Catches both an empty list of classes and one that holds only zeros.
        if (n == 0)
            throw Error("The dose " + doseText(d.dose) + " has no cells.");
    }
}

} // namespace

// Goes as far as the counts allow: each early return leaves the later quantities unset and says
// why in the note. For 8, 1 and 1 cells with 0, 1 and 2 aberrations, N = 10, X = 3 and S2 = 5. The
// yield is 0.3, the variance (5 - 0.9) / 9 = 0.456, the dispersion index 1.52 and u = 0.519 *
// sqrt(6.75) = 1.35.
DoseMoments doseMoments(const DoseDistribution &distribution)
{
    DoseMoments out;
    out.dose = distribution.dose;
    Extended N = 0, X = 0, S2 = 0;
    for (std::size_t k = 0; k < distribution.cells.size(); ++k) {
        const Extended n = static_cast<Extended>(distribution.cells[k]);
        const Extended kk = static_cast<Extended>(k);
        N += n;
        X += kk * n;
        S2 += kk * kk * n;
    }
    out.cells = static_cast<std::int64_t>(N);
    out.aberrations = static_cast<std::int64_t>(X);
    if (N < 1) {
        out.note = "No cells.";
        return out;
    }
    out.yield = static_cast<double>(X / N);
    if (N < 2) {
        out.note = "One cell: no variance.";
        return out;
    }
    const Extended variance = (S2 - X * X / N) / (N - 1);
    out.variance = static_cast<double>(variance);
    if (X < 1) {
        out.note = "No aberrations: no dispersion index.";
        return out;
    }
    const Extended di = variance / (X / N);
    out.dispersionIndex = static_cast<double>(di);
    // With a single aberration, 1 - 1 / X is 0 and u would divide by it.
    if (X < 2) {
        out.note = "One aberration: no u-test.";
        return out;
    }
    out.u = static_cast<double>((di - 1) * std::sqrt((N - 1) / (2 * (1 - 1 / X))));
    return out;
}

// These names are stored in the curve file as its fit. distributionFitNamed searches with this
// same function, so a name changed here is no longer recognised in its former spelling.
std::string distributionFitName(DistributionFitKind kind)
{
    switch (kind) {
    case DistributionFitKind::Poisson:
        return "poisson";
    case DistributionFitKind::QuasiPoisson:
        return "quasi";
    case DistributionFitKind::MeanDispersion:
        return "mean-di";
    case DistributionFitKind::DispersionTrend:
        break;
    }
    return "di-trend";
}

std::optional<DistributionFitKind> distributionFitNamed(const std::string &name)
{
    // A new kind has to be added to this list as well, or its name will not be found.
    for (DistributionFitKind kind :
         {DistributionFitKind::Poisson, DistributionFitKind::QuasiPoisson,
          DistributionFitKind::MeanDispersion, DistributionFitKind::DispersionTrend})
        if (distributionFitName(kind) == name)
            return kind;
    return std::nullopt;
}

// The order of the steps matters. Moments give the dispersion indices, their trend may set the
// rows' weights, and only then is the curve fitted. Chi-square needs that curve, and the
// covariance's scale needs chi-square or the mean index. Errors are thrown for input no fit can
// use; lesser limits are recorded in the notes.
DistributionFit fitDistributions(const std::vector<DoseDistribution> &doses, CurveForm form,
                                 DistributionFitKind kind)
{
    checkDoses(doses);
    DistributionFit fit;
    fit.form = form;
    fit.kind = kind;
    std::vector<Row> rows;
    for (const DoseDistribution &d : doses) {
        fit.doses.push_back(doseMoments(d));
        const DoseMoments &m = fit.doses.back();
        rows.push_back({static_cast<Extended>(d.dose), static_cast<Extended>(m.cells),
                        static_cast<Extended>(m.aberrations), 1});
    }

    // The unweighted least-squares line of DI on dose over the doses that have a DI: the weights
    // of the DI trend, and the line every fit's chart of DI shows.
    std::vector<std::pair<Extended, Extended>> points;
    // Doses without an index, such as a control with no aberrations, do not shape the line, but
    // still get a phi from it in the trend fit.
    for (const DoseMoments &m : fit.doses)
        if (m.dispersionIndex)
            points.emplace_back(static_cast<Extended>(m.dose),
                                static_cast<Extended>(*m.dispersionIndex));
    const bool trendFit = kind == DistributionFitKind::DispersionTrend;
    if (trendFit && points.size() < 2)
        throw Error(
            "The DI trend needs at least two doses with a dispersion index (two cells and an "
            "aberration each); there are "
            + std::to_string(points.size()) + ".");
    Extended sxx = 0, slope = 0, intercept = 0;
    if (points.size() >= 2) {
        const Extended n = static_cast<Extended>(points.size());
        Extended mx = 0, my = 0;
        for (const auto &[x, y] : points) {
            mx += x;
            my += y;
        }
        mx /= n;
        my /= n;
        Extended sxy = 0;
        for (const auto &[x, y] : points) {
            sxx += (x - mx) * (x - mx);
            sxy += (x - mx) * (y - my);
        }
        if (sxx > 0) {
            slope = sxy / sxx;
            intercept = my - slope * mx;
            fit.trendSlope = static_cast<double>(slope);
            fit.trendIntercept = static_cast<double>(intercept);
            // A two-sided t-test of the slope against 0, with two degrees of freedom spent on the
            // line. Indices 1.0, 1.2 and 1.1 at 0, 1 and 2 Gy give a slope of 0.05 with standard
            // error 0.087, so t = 0.58 on 1 degree of freedom and p = 0.67. With two points
            // nothing would be left over to estimate the error.
            if (points.size() >= 3) {
                Extended rss = 0;
                for (const auto &[x, y] : points) {
                    const Extended r = y - intercept - slope * x;
                    rss += r * r;
                }
                const Extended se = std::sqrt(rss / (n - 2) / sxx);
                const int tdf = static_cast<int>(points.size()) - 2;
                if (se > 0) {
                    const boost::math::students_t_distribution<double> t(tdf);
                    fit.trendSlopeP = 2
                        * boost::math::cdf(boost::math::complement(
                            t, static_cast<double>(std::fabs(slope / se))));
                } else {
                    // DI on a straight line exactly: any slope but 0 is certain, 0 is no evidence.
                    fit.trendSlopeP = slope == 0 ? 1.0 : 0.0;
                }
            } else if (trendFit) {
                fit.notes.push_back("The slope of the DI trend has no t-test: it needs three doses "
                                    "with a dispersion index.");
            }
        }
    }
    if (trendFit) {
        if (!(sxx > 0))
            throw Error("The DI trend needs at least two different doses with a dispersion index.");
        for (Row &row : rows) {
            // Sets each row's weight for the curve fit: an intercept of 1 and a slope of 0.1 give
            // phi = 1.3 at 3 Gy. A phi of 0 or less would make the variance zero or negative, so
            // the fit is refused.
            row.phi = intercept + slope * row.D;
            if (!(row.phi > 0))
                throw Error("The DI trend gives phi = " + shortest(static_cast<double>(row.phi))
                            + " at " + doseText(static_cast<double>(row.D))
                            + ", not above 0: it cannot weigh that dose. Choose another fit.");
            fit.phi.push_back(static_cast<double>(row.phi));
        }
    }

    const CurveFitted curve = fitCurve(rows, form);
    fit.cHeldAtZero = curve.cHeld;
    fit.freeCoefficients = curve.free;
    fit.iterations = curve.iterations;
    fit.c = finite(curve.full[0], "c");
    fit.b = finite(curve.full[1], "b");
    fit.a = finite(curve.full[2], "a");

    Extended chi2 = 0;
    for (const Row &row : rows) {
        // Pearson's statistic: the squared gap between seen and expected aberrations over the
        // variance phi times expected. With 100 cells, a mean of 0.1 and 12 aberrations at phi =
        // 1, the row adds 4 / 10 = 0.4.
        const Extended expected = row.N * curveMean(curve.full, row.D);
        if (expected == 0)
            continue; // nothing seen where nothing is expected (the control, c held at 0)
        chi2 += (row.X - expected) * (row.X - expected) / (row.phi * expected);
    }
    fit.chiSquare = finite(chi2, "chi-square");
    // Only fitted coefficients are taken off: four doses on a linear-quadratic curve leave 1 with
    // c free and 2 with c held.
    fit.degreesOfFreedom = static_cast<int>(rows.size()) - curve.free;
    fit.pValue = chiSquareTail(fit.chiSquare, fit.degreesOfFreedom);
    const std::optional<double> pearsonPhi = fit.degreesOfFreedom >= 1
        ? std::optional<double>(static_cast<double>(chi2 / fit.degreesOfFreedom))
        : std::nullopt;

    // Multiplies the covariance alone; the coefficients are already final. It stays 1 for the
    // Poisson fit, which only reports phi, and for the DI trend, whose rows carried their phi into
    // the fit.
    Extended scale = 1;
    switch (kind) {
    case DistributionFitKind::Poisson:
        fit.dispersion = pearsonPhi;
        fit.dispersionApplied = 1.0;
        break;
    case DistributionFitKind::QuasiPoisson:
        fit.dispersion = pearsonPhi;
        if (!pearsonPhi)
            fit.notes.push_back(
                "Without degrees of freedom there is no phi: the covariance is the Poisson one.");
        // The factor may widen the covariance but not narrow it. A chi-square of 12 on 4 degrees
        // of freedom gives 3, so standard errors grow by 1.73; a chi-square of 2 gives 0.5, which
        // is reported while 1 is applied.
        scale = pearsonPhi ? std::max<Extended>(1, chi2 / fit.degreesOfFreedom) : 1;
        fit.dispersionApplied = static_cast<double>(scale);
        break;
    // The plain mean over the doses that have an index, whatever their number of cells. It does
    // not depend on the fitted curve, so it exists even without degrees of freedom.
    case DistributionFitKind::MeanDispersion: {
        Extended sum = 0;
        int count = 0;
        for (const DoseMoments &m : fit.doses)
            if (m.dispersionIndex) {
                sum += *m.dispersionIndex;
                ++count;
            }
        if (count == 0)
            throw Error("No dose has a dispersion index (two cells and an aberration): the mean DI "
                        "does not exist.");
        const Extended mean = sum / count;
        fit.dispersion = static_cast<double>(mean);
        scale = std::max<Extended>(1, mean);
        fit.dispersionApplied = static_cast<double>(scale);
        break;
    }
    case DistributionFitKind::DispersionTrend:
        fit.dispersion
            = pearsonPhi; // of the weighted statistic: near 1 where the trend explains it
        break;
    }
    if (fit.dispersion && *fit.dispersion < 1
        && (kind == DistributionFitKind::QuasiPoisson
            || kind == DistributionFitKind::MeanDispersion))
        fit.notes.push_back("phi is below 1 (" + formatGeneral(*fit.dispersion)
                            + "): it is shown and not applied, the covariance is the Poisson one.");
    // The matrix is symmetric, so the upper triangle is enough. With c held, the three entries of
    // c are 0.
    const Matrix &v = curve.covariance;
    fit.covariance.varC = finite(v[0][0] * scale, "variance of c");
    fit.covariance.covCB = finite(v[0][1] * scale, "covariance of c and b");
    fit.covariance.covCA = finite(v[0][2] * scale, "covariance of c and a");
    fit.covariance.varB = finite(v[1][1] * scale, "variance of b");
    fit.covariance.covBA = finite(v[1][2] * scale, "covariance of b and a");
    fit.covariance.varA = finite(v[2][2] * scale, "variance of a");
    if (fit.cHeldAtZero)
        fit.notes.push_back(
            "The maximum lies at c <= 0 (a control without aberrations): c is held at 0, without "
            "variance, and the degrees of freedom count the control's row. The main window's fit "
            "keeps c free and differs.");
    if (fit.degreesOfFreedom < 1)
        fit.notes.push_back(
            "As many dose rows as coefficients: no degrees of freedom, no p-value.");
    return fit;
}

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    // gmtime_r fills the caller's own struct, where gmtime would share a static one between
    // threads. The text has 20 characters, such as 2001-02-03T04:05:06Z, and fits the buffer.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The doses must be the ones the fit was made from: they are written into the source text as
// given, without a comparison. With them in the file, the fit can be repeated from it.
CurveFile curveFileOfFit(const DistributionFit &fit, const std::vector<DoseDistribution> &doses,
                         CurveAssay assay)
{
    CurveFile curve;
    curve.assay = assay;
    curve.date = utcTimestamp();
    curve.form = fit.form;
    curve.c = fit.c;
    curve.b = fit.b;
    curve.a = fit.a;
    curve.covariance = fit.covariance;
    curve.covarianceKind = CurveCovarianceKind::Full;
    curve.fit = distributionFitName(fit.kind);
    curve.dispersionApplied = fit.dispersionApplied;
    curve.source
        = "Fitted from the cell distributions (dose, cells with 0, 1, 2, ... aberrations):\n"
        + distributionsCsv(doses);
    curve.program = std::string("ORBELA ") + kVersion;
    return curve;
}

// The dose with the most classes sets the number of columns, at least one, and shorter rows are
// filled with 0. Cells {8, 1} at 0 Gy beside a dose with three classes become "0,8,1,0" under
// "dose,0,1,2".
std::string distributionsCsv(const std::vector<DoseDistribution> &doses)
{
    std::size_t classes = 1;
    for (const DoseDistribution &d : doses)
        classes = std::max(classes, d.cells.size());
    // Through the program's one CSV rule, though every field is a number that needs no quoting.
    std::ostringstream out;
    out << csvField("dose");
    for (std::size_t k = 0; k < classes; ++k)
        out << ',' << csvField(std::to_string(k));
    out << '\n';
    for (const DoseDistribution &d : doses) {
        out << csvField(shortest(d.dose));
        for (std::size_t k = 0; k < classes; ++k)
            out << ',' << csvField(std::to_string(k < d.cells.size() ? d.cells[k] : 0));
        out << '\n';
    }
    return out.str();
}

// Reads what distributionsCsv writes, with some latitude: blank lines are skipped, a row may be
// shorter than the header, and an empty count is 0. It judges the form only. Negative counts,
// negative doses and doses given twice pass here and are refused by checkDoses when a fit is made.
std::vector<DoseDistribution> parseDistributionsCsv(const std::string &text)
{
    std::istringstream in(text);
    CsvReader reader(in);
    std::vector<std::string> fields;
    std::vector<DoseDistribution> doses;
    bool header = true;
    std::size_t classes = 0;
    try {
        while (reader.next(fields)) {
            const std::string line = "line " + std::to_string(reader.recordLine());
            if (fields.size() == 1 && fields[0].empty())
                continue; // a blank line
            if (header) {
                header = false;
                if (fields.empty() || fields[0] != "dose")
                    throw Error("The distributions file does not begin with its header "
                                "\"dose,0,1,2,...\".");
                // The class numbers must run 0, 1, 2, ... without a gap, because a count's
                // position alone tells how many aberrations its cells have.
                for (std::size_t k = 1; k < fields.size(); ++k)
                    if (fields[k] != std::to_string(k - 1))
                        throw Error("The distributions file's header names column "
                                    + std::to_string(k + 1) + " \"" + fields[k]
                                    + "\"; it should be \"" + std::to_string(k - 1) + "\".");
                classes = fields.size() - 1;
                if (classes > static_cast<std::size_t>(kMaxAberrationClasses))
                    throw Error("The distributions file has more than 50 classes.");
                continue;
            }
            if (fields.size() > classes + 1)
                throw Error("In the distributions file, " + line
                            + " has more cells than its header.");
            DoseDistribution d;
            const std::string &dose = fields[0];
            const auto parsed = std::from_chars(dose.data(), dose.data() + dose.size(), d.dose);
            // from_chars stops at the first character it cannot use, so the end pointer must be
            // compared too: "1.5x" would otherwise read as 1.5. It ignores the locale, so "1,5" is
            // not a dose here even when quoted.
            if (dose.empty() || parsed.ec != std::errc() || parsed.ptr != dose.data() + dose.size()
                || !std::isfinite(d.dose))
                throw Error("In the distributions file, " + line + ": the dose '" + dose
                            + "' is not a number.");
            for (std::size_t k = 1; k < fields.size(); ++k) {
                const std::string &cell = fields[k];
                std::int64_t count = 0;
                if (!cell.empty()) {
                    const auto r = std::from_chars(cell.data(), cell.data() + cell.size(), count);
                    if (r.ec != std::errc() || r.ptr != cell.data() + cell.size())
                        throw Error("In the distributions file, " + line + ": the count '" + cell
                                    + "' of cells with " + std::to_string(k - 1)
                                    + " aberrations is not a whole number.");
                }
                d.cells.push_back(count);
            }
            // Takes off the zeros that distributionsCsv adds to fill the columns. A row with only
            // zeros ends up with no classes and stays in the list.
            while (!d.cells.empty() && d.cells.back() == 0)
                d.cells.pop_back();
            doses.push_back(std::move(d));
        }
    } catch (const CsvRecordError &error) {
        throw Error(std::string("The distributions file is not CSV: ") + error.what());
    }
    // Still true only when there was no record but blank lines. A file with a header and no rows
    // gives an empty list instead of an error.
    if (header)
        throw Error("The distributions file is empty.");
    return doses;
}

// Leaves out how the aberrations spread over the cells and keeps one total per dose, in the order
// given. The input is not checked, so a dose without cells comes out with zeros.
std::vector<DoseTotals> doseTotals(const std::vector<DoseDistribution> &doses)
{
    std::vector<DoseTotals> out;
    for (const DoseDistribution &d : doses) {
        const DoseMoments m = doseMoments(d);
        out.push_back({d.dose, m.aberrations, m.cells});
    }
    return out;
}

} // namespace orbela
