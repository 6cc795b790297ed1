#pragma once

#include "assessment/curve_uncertainty.h"
#include "assessment/delta_method.h"
#include "assessment/merkle_limits.h"
#include "assessment/sample_dispersion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The dose from micronuclei in binucleated cells (the cytokinesis-block micronucleus assay).
// Micronuclei are over-dispersed at most doses, so the yield's uncertainty is the sample's own:
// the delta method takes the sample's variance, and Merkle's limits take the yield's limits of
// the equivalent Poisson sample, X/f micronuclei in N/f cells with f = max(1, DI), which scale
// continuously from the Poisson limits as DI passes 1.

struct MicronucleiInput
{
    // The curve, its covariance, the calibration's dispersion and what it does to the
    // covariance, as the dose-uncertainty window takes them; its observation is not used.
    UncertaintyInput curve;
    // Binucleated cells with 0, 1, 2, ... micronuclei.
    std::vector<std::int64_t> distribution;
};

struct MicronucleiResult
{
    SampleDispersion sample; // N, X, the variance, DI, u (none for fewer than 2 micronuclei)
    double yield = 0;
    double dispersionUsed = 1; // f = max(1, DI); 1 where DI does not exist
    double sigmaYield = 0; // sqrt(variance / N) where DI > 1, sqrt(X) / N otherwise
    std::optional<double> dose; // 0 below the curve; none where the curve gives none
    bool belowCurve = false;
    double curveC = 0, curveB = 0, curveA = 0;
    double covarianceScale = 1; // the factor the covariance carries
    bool asGiven = false; // the covariance as a curve file gives it
    CurveCovariance covariance; // as used: small variances set to 0, scaled
    bool covarianceUsable = true;
    MerkleLimits merkle83, merkle95; // of the equivalent Poisson sample
    std::optional<DeltaLimits> delta;
    std::vector<std::string> messages; // why a limit is missing
    std::vector<std::string> notes; // what the user should know beside the limits

    CurveInUse curveInUse() const
    {
        return {curveC, curveB, curveA, 1, covariance, covarianceUsable};
    }
};

inline const char *const kMnOverdispersedNote
    = "Micronuclei are over-dispersed at most doses: a dispersion index above 1 and a u-test "
      "that rejects the Poisson distribution are expected of this assay, and no partial-body "
      "exposure is concluded from them. The yield's uncertainty and Merkle's limits take the "
      "sample's own dispersion.";
inline const char *const kMnUnderdispersedNote
    = "The u-test finds the sample under-dispersed (u below -1.96), which neither the Poisson "
      "distribution nor the over-dispersion of micronuclei explains: please, check the scoring.";
inline const char *const kMnNoDispersionNote
    = "The dispersion index needs at least two cells and one micronucleus: the limits take the "
      "Poisson variance (f = 1).";
inline const char *const kMnEmptyMessage
    = "Please, enter the number of binucleated cells with 0, 1, 2, ... micronuclei: the "
      "distribution holds no cell.";

// The yield's limits at `level` of X micronuclei in N cells with the dispersion f >= 1: the
// exact Poisson limits of X/f in N/f cells, times f / N in the yield, f Gamma^-1((1 - p)/2; X/f)
// / N and f Gamma^-1((1 + p)/2; X/f + 1) / N (the lower 0 for X = 0). For f = 1 they are the
// dose-uncertainty window's, bit for bit.
struct YieldLimits
{
    double lcl = 0, ucl = 0;
};
YieldLimits equivalentPoissonYieldLimits(std::int64_t X, std::int64_t N, Extended f, double level);

// Merkle's limits at `level` with the dispersion f >= 1, the band crossed exactly as the
// dose-uncertainty window crosses it (merkleLimitsOfYields).
MerkleLimits micronucleiMerkleLimits(const CurveInUse &curve, double level, std::int64_t X,
                                     std::int64_t N, Extended f, int coefficients, bool refused,
                                     std::vector<std::string> &messages);

// The whole evaluation. Throws an Error where the input is not usable (no cell, a negative
// count, more cells or micronuclei than the program counts).
MicronucleiResult evaluateMicronuclei(const MicronucleiInput &input);

} // namespace orbela
