#pragma once

#include "assessment/curve_dose.h"
#include "common/extended.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// Merkle's dose limits: the curve's confidence band crossed with the yield's limits at the same
// level.

struct MerkleLimits
{
    double level = 0;
    int coefficients = 0; // the degrees of freedom of the band: coefficients with a variance
    double bandFactor = 0; // R, the square root of the chi-square quantile
    double yieldLcl = 0, yieldUcl = 0;
    // The confidence set {D in [0, kMaxBandDose] : Y - R s <= yU and Y + R s >= yL}, its pieces
    // in order of dose; the limits are the set's lowest and highest doses, whatever lies between.
    std::vector<std::pair<double, double>> pieces;
    // None where the set is empty, and no upper limit where it reaches kMaxBandDose.
    std::optional<double> doseLcl, doseUcl;
    bool refused = false; // no band: the covariance is zero or not positive semi-definite
};

inline constexpr double kMerkleLevels[] = {0.83, 0.95};
// The largest dose searched for a crossing of the band.
inline constexpr double kMaxBandDose = 100;

// Said of the set's last piece, which may follow others: the lower band can cross the yield's
// upper limit and fall below it again.
inline const char *const kUncNoUpperMessage
    = "The lower band of the curve lies below the upper limit of the yield at 100 Gy, the end of "
      "the doses searched, so there is no upper dose limit (Merkle ";
inline const char *const kUncNoLowerMessage
    = "The upper band of the curve does not reach the lower limit of the yield up to 100 Gy, so "
      "there is no lower dose limit (Merkle ";

inline const char *const kUncEmptySetMessage
    = "No dose up to 100 Gy is compatible with the curve's band: the upper limit of the yield lies "
      "below the lower band at every dose, so there are no dose limits (Merkle ";

// How far the limits' values must be those of the search in Extended: to the last bit (every
// window, JSON and report), or only as far as a batch shows them, rounded to 4 decimals with the
// same pieces, messages and notes (a faster search, which falls back on the full one wherever
// its margins cannot show that much).
enum class MerklePrecision { Full, ShownDigits };

// The real roots in [lo, hi] of the polynomial with coefficients p (p[i] of x^i), ascending; its
// degree at most 8 (std::invalid_argument above).
std::vector<Extended> polynomialRoots(const std::vector<Extended> &p, Extended lo, Extended hi);

// Whether the curve's variance (covariance already scaled) goes below zero somewhere on D >= 0,
// beyond rounding.
bool varianceGoesNegative(const CurveCovariance &v, Extended G);

// The limits at one level of X aberrations in N cells on `curve`, from the confidence set: the
// doses whose band holds a yield within the yield's limits. They need no dose of the yield itself.
// `coefficients` counts the coefficients with a variance; with `refused` (or none) there is no
// band. Why a limit is missing goes into `messages`; a set in pieces, whose limits hold doses
// outside it, is said in `notes` (merklePiecesNote).
MerkleLimits merkleLimits(const CurveInUse &curve, double level, std::int64_t X, std::int64_t N,
                          int coefficients, bool refused, std::vector<std::string> &messages,
                          std::vector<std::string> &notes,
                          MerklePrecision precision = MerklePrecision::Full);

// The same for yield limits found otherwise (a count converted to another yield): the doses whose
// band at `level` holds a yield within [yieldLcl, yieldUcl].
MerkleLimits merkleLimitsOfYields(const CurveInUse &curve, double level, double yieldLcl,
                                  double yieldUcl, int coefficients, bool refused,
                                  std::vector<std::string> &messages,
                                  std::vector<std::string> &notes,
                                  MerklePrecision precision = MerklePrecision::Full);

// The note of a set in more than one piece: the pieces, and the doses between them that the
// limits hold but the set does not; empty for a set in one piece.
std::string merklePiecesNote(const MerkleLimits &m);

} // namespace orbela
