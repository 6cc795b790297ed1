#include "assessment/curve_uncertainty.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace orbela {

namespace {

// A variance smaller than the square of half the last digit the report shows is rounding: a
// coefficient pinned at zero by the fit.
constexpr Extended kRoundingVariance = 0.5e-9L * 0.5e-9L;

// An eigenvalue this far below 0, relative to the largest, is more than the rounding of the
// covariance's digits can make.
constexpr Extended kEigenvalueTolerance = 1e-12L;

// The eigenvalues of a symmetric 3x3 matrix by cyclic Jacobi rotations: each rotation keeps the
// eigenvalues and zeroes one off-diagonal element, so the diagonal converges to them.
std::array<Extended, 3> symmetricEigenvalues(Extended m[3][3])
{
    constexpr int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}; // p, q and the third index r
    for (int sweep = 0; sweep < 100; ++sweep) {
        bool rotated = false;
        for (const auto &[p, q, r] : pairs) {
            const Extended apq = m[p][q];
            if (apq == 0)
                continue;
            // Negligible beside both diagonal elements: it is rounding, and taken as 0.
            if (std::fabs(m[p][p]) + 100 * std::fabs(apq) == std::fabs(m[p][p])
                && std::fabs(m[q][q]) + 100 * std::fabs(apq) == std::fabs(m[q][q])) {
                m[p][q] = m[q][p] = 0;
                continue;
            }
            rotated = true;
            const Extended theta = (m[q][q] - m[p][p]) / (2 * apq);
            // For a huge theta, t = 1 / (2 theta) without squaring it.
            const Extended t = std::fabs(theta) > 1e300L
                ? 1 / (2 * theta)
                : (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
            const Extended c = 1 / std::sqrt(t * t + 1);
            const Extended s = t * c;
            const Extended arp = m[r][p], arq = m[r][q];
            m[p][p] -= t * apq;
            m[q][q] += t * apq;
            m[p][q] = m[q][p] = 0;
            m[r][p] = m[p][r] = c * arp - s * arq;
            m[r][q] = m[q][r] = s * arp + c * arq;
        }
        if (!rotated)
            break;
    }
    return {m[0][0], m[1][1], m[2][2]};
}

// Whether the curve's variance σ²(D) = g' V g, g = (1, D, G D²), stays within double on
// [0, kMaxBandDose]. Evaluated in Extended, whose range holds it: at both ends and at every
// extremum of the quartic, found where its derivative changes sign on a fine grid.
bool varianceFitsDouble(const CurveCovariance &v, Extended G)
{
    for (Extended e : {v.varC, v.covCB, v.covCA, v.varB, v.covBA, v.varA})
        if (!std::isfinite(e) || std::fabs(e) > std::numeric_limits<double>::max())
            return false;
    const Extended most = std::numeric_limits<double>::max();
    auto fits = [&](Extended D) { return std::fabs(curveVariance(v, G, D)) <= most; };
    auto slope = [&](Extended D) {
        return 2 * v.varB * D + 4 * v.varA * G * G * D * D * D + 2 * v.covCB + 4 * v.covCA * G * D
            + 6 * v.covBA * G * D * D;
    };
    constexpr int kSteps = 1000;
    Extended previous = 0, previousSlope = slope(0);
    if (!fits(0))
        return false;
    for (int i = 1; i <= kSteps; ++i) {
        const Extended D = static_cast<Extended>(kMaxBandDose) * i / kSteps;
        const Extended d = slope(D);
        if (!fits(D))
            return false;
        if ((previousSlope < 0) != (d < 0) && previousSlope != 0 && d != 0) {
            std::uintmax_t iterations = 100;
            // Throws std::domain_error where the ends do not bracket a root, which their signs
            // just checked rule out; the caller (checkCovariance) lets no exception out.
            const auto root = boost::math::tools::toms748_solve(
                slope, previous, D, previousSlope, d, boost::math::tools::eps_tolerance<Extended>(),
                iterations);
            if (!fits(root.first) || !fits(root.second))
                return false;
        }
        previous = D;
        previousSlope = d;
    }
    return true;
}

} // namespace

std::string notACovarianceMessage(Extended eigenvalue)
{
    return "The covariance of the coefficients is not a covariance: its smallest eigenvalue, "
        + formatGeneral(eigenvalue)
        + ", is below 0, so neither Merkle's limits nor the delta method can be computed. "
          "Please, check the covariance.";
}

CovarianceCheck checkCovariance(const UncertaintyInput &in)
{
    CovarianceCheck checked;
    // Rounding-sized variances are 0 with their covariances, then the scale.
    CurveCovariance v = in.covariance;
    const char *names[] = {"c", "b", "a"};
    Extended *variances[] = {&v.varC, &v.varB, &v.varA};
    // The covariances of each coefficient with the other two, with their names.
    const std::pair<Extended *, const char *> covariances[3][2]
        = {{{&v.covCB, "Cov(c,b)"}, {&v.covCA, "Cov(c,a)"}},
           {{&v.covCB, "Cov(c,b)"}, {&v.covBA, "Cov(b,a)"}},
           {{&v.covCA, "Cov(c,a)"}, {&v.covBA, "Cov(b,a)"}}};
    bool anyVariance = false;
    for (int i = 0; i < 3; ++i)
        anyVariance = anyVariance || *variances[i] != 0;
    for (int i = 0; i < 3; ++i) {
        // A c given exactly in place of the curve's has no variance, and needs no note.
        if (i == 0 && in.interceptExact) {
            v.varC = v.covCB = v.covCA = 0;
            continue;
        }
        if (std::fabs(*variances[i]) < kRoundingVariance) {
            *variances[i] = 0;
            // The note names the covariances typed that go with it, so none is dropped unseen.
            std::vector<std::string> dropped;
            for (const auto &[covariance, name] : covariances[i]) {
                if (*covariance != 0)
                    dropped.push_back(name);
                *covariance = 0;
            }
            std::string note = std::string("The variance of ") + names[i]
                + " is 0: its uncertainty is not known from the fit";
            if (dropped.size() == 1)
                note += "; " + dropped[0] + " is taken as 0 with it";
            else if (dropped.size() == 2)
                note += "; " + dropped[0] + " and " + dropped[1] + " are taken as 0 with it";
            if (anyVariance)
                checked.notes.push_back(note + ".");
        } else {
            ++checked.coefficients;
        }
    }
    // Positive semi-definite, or no covariance: by its eigenvalues, before the scale, so the
    // message gives the number of the covariance as typed.
    Extended m[3][3]
        = {{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}};
    const std::array<Extended, 3> eigenvalues = symmetricEigenvalues(m);
    Extended largest = 0;
    for (Extended e : eigenvalues)
        largest = std::max(largest, std::fabs(e));
    checked.smallestEigenvalue = *std::min_element(eigenvalues.begin(), eigenvalues.end());
    checked.notCovariance = checked.smallestEigenvalue < -kEigenvalueTolerance * largest;
    if (!in.dispersion && in.mode != OverdispersionMode::Poisson
        && in.mode != OverdispersionMode::AsGiven)
        checked.notes.push_back(kUncNoDispersionNote);
    if (in.dispersion) {
        if (in.mode == OverdispersionMode::QuasiPoisson
            || (in.mode == OverdispersionMode::Automatic && *in.dispersion > 1))
            checked.scale = *in.dispersion;
    }
    const Extended k = checked.scale;
    for (Extended *e : {&v.varC, &v.covCB, &v.covCA, &v.varB, &v.covBA, &v.varA})
        *e *= k;
    checked.covariance = v;
    checked.allZero
        = v.varC == 0 && v.covCB == 0 && v.covCA == 0 && v.varB == 0 && v.covBA == 0 && v.varA == 0;
    try {
        checked.tooLarge = !varianceFitsDouble(v, in.G);
    } catch (const std::exception &) {
        checked.tooLarge = true; // a search that failed on it: refused as well
    }
    checked.negative = !checked.allZero && !checked.notCovariance && !checked.tooLarge
        && varianceGoesNegative(v, in.G);
    return checked;
}

std::string uncPoissonRejectedNote()
{
    return "The u-test rejects the Poisson distribution of this sample (|u| > "
        + formatNumber(1.96, 2) + "): a whole-body estimate may not apply to it.";
}

bool readDose(const CurveInUse &curve, double yield, std::optional<double> &dose,
              std::vector<std::string> &notes, std::vector<std::string> &messages)
{
    const YieldDose read = doseOfYield(curve, yield);
    dose = read.dose;
    // Below the curve at every dose the yield points to no dose at all: 0 Gy, its limits from
    // Merkle's set alone.
    if (read.kind == YieldDoseKind::BelowCurve)
        notes.push_back(kUncBelowCurveNote);
    else if (read.kind == YieldDoseKind::LargerRoot)
        notes.push_back(kLargerRootNote);
    else if (!dose)
        messages.push_back(kUncNoDoseMessage);
    return read.kind == YieldDoseKind::BelowCurve;
}

bool refusedBy(const CovarianceCheck &checked, std::vector<std::string> &messages)
{
    if (checked.tooLarge)
        messages.push_back(kUncCovarianceTooLargeMessage);
    else if (checked.allZero)
        messages.push_back(kUncNoCovarianceMessage);
    else if (checked.notCovariance)
        messages.push_back(notACovarianceMessage(checked.smallestEigenvalue));
    else if (checked.negative)
        messages.push_back(kUncNotPositiveMessage);
    return checked.allZero || !checked.usable();
}

UncertaintyResult evaluateUncertainty(const UncertaintyInput &in)
{
    return evaluateUncertainty(in, checkCovariance(in), MerkleLevels::Both);
}

UncertaintyResult evaluateUncertainty(const UncertaintyInput &in, const CovarianceCheck &checked,
                                      UncertaintyMethods methods)
{
    const MerkleLevels levels = methods.merkle;
    UncertaintyResult r;
    r.g = in.G;
    r.curveC = in.c;
    r.curveB = in.b;

    // The observation, from the distribution when there is one.
    std::int64_t X = in.aberrations, N = in.cells;
    if (!in.distribution.empty()) {
        r.sample = sampleDispersion(in.distribution);
        X = r.sample->aberrations;
        N = r.sample->cells;
        if (r.sample->poissonRejected)
            r.notes.push_back(uncPoissonRejectedNote());
    }
    if (N <= 0)
        throw Error("The number of cells scored must be greater than 0.");
    if (X < 0)
        throw Error("The number of aberrations must not be negative.");
    r.yield = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(N));

    // The curve: a G as the G-function's corrected curve gives it to the dose.
    r.curveA = in.G == 1
        ? in.a
        : static_cast<double>(toReal(formatGeneral(static_cast<Extended>(in.a) * in.G)));
    r.belowCurve = readDose(curveWithoutCovariance(in.c, in.b, r.curveA, in.G), r.yield, r.dose,
                            r.notes, r.messages);
    // Without Merkle's limits, the note names none.
    if (r.belowCurve && levels == MerkleLevels::None)
        std::replace(r.notes.begin(), r.notes.end(), std::string(kUncBelowCurveNote),
                     std::string(kUncBelowCurveWithoutMerkleNote));

    r.notes.insert(r.notes.end(), checked.notes.begin(), checked.notes.end());
    r.dispersion = in.dispersion;
    r.asGiven = in.mode == OverdispersionMode::AsGiven;
    r.covarianceScale = checked.scale;
    r.covariance = checked.covariance;
    r.covarianceUsable = checked.usable();
    const bool refused = refusedBy(checked, r.messages);
    const CurveInUse curve = r.curveInUse();
    if (levels != MerkleLevels::None)
        r.merkle83 = merkleLimits(curve, kMerkleLevels[0], X, N, checked.coefficients, refused,
                                  r.messages, r.notes, methods.merklePrecision);
    if (levels == MerkleLevels::Both)
        r.merkle95 = merkleLimits(curve, kMerkleLevels[1], X, N, checked.coefficients, refused,
                                  r.messages, r.notes, methods.merklePrecision);
    // A delta method left out has no limits and says nothing.
    if (methods.delta && r.belowCurve)
        r.notes.push_back(kUncDeltaBelowCurveMessage);
    else if (methods.delta && r.covarianceUsable)
        r.delta = deltaLimits(curve, r.dose, r.yield, static_cast<Extended>(X),
                              static_cast<Extended>(N), r.sample, r.messages);
    if (!in.distribution.empty())
        r.partialBody = evaluatePartialBody(in.distribution, curve, in.meanLethalDose);
    return r;
}

} // namespace orbela
