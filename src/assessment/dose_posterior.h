#pragma once

#include "assessment/curve_dose.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// The dose's posterior distribution with the curve's uncertainty: at dose D the yield is gamma
// distributed with the curve's mean and variance, so a count X in N cells has a negative
// binomial likelihood; with a uniform prior on [0, D_max] the posterior is that likelihood
// normalised on [0, D_max].

inline constexpr double kDefaultPriorMax = 10; // Gy
inline constexpr double kMinPriorMax = 1, kMaxPriorMax = 100;
inline constexpr double kDefaultPosteriorLevel = 0.95;
inline constexpr double kMinPosteriorLevel = 0.5, kMaxPosteriorLevel = 0.999;
inline const char *const kDefaultThresholds = "1; 2";

// How a posterior decides whether D_max cuts its HPD region off, where the likelihood beyond D_max
// is not negligible: by the posterior under a prior to 100 Gy (Widest), or first from the
// posterior's own masses, which settle it with a wide margin where the likelihood beyond D_max
// lies far below the region's level, and by the widest prior only where they do not (Bounded).
// Both give the same figures and notes; Bounded spares most counts a second posterior.
enum class UncutCheck { Bounded, Widest };

struct PosteriorSettings
{
    double priorMax = kDefaultPriorMax;
    double level = kDefaultPosteriorLevel;
    std::vector<double> thresholds {1, 2}; // Gy
    UncutCheck uncutCheck = UncutCheck::Bounded;
};

class PosteriorDistribution;

struct DosePosterior
{
    double mode = 0, mean = 0, sd = 0, median = 0;
    // The highest-posterior-density region: the doses of the highest density that hold `level`,
    // the smallest set that does. It is in pieces, ascending, where the posterior has peaks
    // apart; its limits are its lowest and highest doses.
    std::vector<std::pair<double, double>> hpdPieces;
    double hpdLcl = 0, hpdUcl = 0;
    double eqLcl = 0, eqUcl = 0; // the equal-tailed interval
    std::vector<double> pAbove; // P(D > t), one a threshold of the settings
    bool modeAtPriorMax = false; // the likelihood still rises at D_max: the prior cuts it off
    // Where D_max cuts the HPD region off (the mode below it): the region's upper limit under a
    // prior to 100 Gy, beyond D_max.
    std::optional<double> hpdUclUncut;
    // The density is exp(logLikelihood(D) - logPeak) / normaliser.
    double logPeak = 0, normaliser = 1;
    // The distribution itself, for P(D > t) of thresholds given later.
    std::shared_ptr<const PosteriorDistribution> distribution;
};

// P(D > t) of a computed posterior, the same number dosePosterior gives for a threshold t.
double posteriorAbove(const DosePosterior &posterior, double t);

inline const char *const kPosteriorNotCovarianceMessage
    = "The covariance of the coefficients is no covariance (it gives the curve a negative "
      "variance), so the posterior cannot be computed.";
inline const char *const kPosteriorModeAtMaxNote
    = "The posterior's mode is at the prior's maximum dose: the prior cuts the likelihood off "
      "there, and a larger maximum dose changes every figure.";

// The log-likelihood of X aberrations in N cells at dose D on the curve.
double posteriorLogLikelihood(const CurveInUse &curve, std::int64_t X, std::int64_t N, double D);

// The doses where the log-likelihood turns on (from, to), ascending, as the posterior finds them:
// a scan whose points need only the slope's sign, from a digamma in double where its error bound
// settles it (signsSuffice), or the slope itself at every point.
std::vector<double> posteriorTurns(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                                   double from, double to, bool signsSuffice = true);

// The posterior and its figures. Throws an Error, with the message the user reads, where N <= 0,
// X < 0, the covariance is not usable, a setting is out of its range, or the likelihood vanishes
// on [0, D_max].
DosePosterior dosePosterior(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                            const PosteriorSettings &settings);

// The posterior density at D (0 outside [0, D_max]).
double posteriorDensity(const CurveInUse &curve, std::int64_t X, std::int64_t N,
                        const PosteriorSettings &settings, const DosePosterior &posterior,
                        double D);

// The thresholds of a text such as "1; 2" (numbers in the locale's format, separated by ';').
// Throws an Error naming what is wrong: an empty list, a number that is not one, a threshold not
// above 0, a threshold given twice (also as "1" and "1.0").
std::vector<double> parseThresholds(const std::string &text);

// A threshold's shortest spelling that reads back as it, with a full stop: "1", "1.5", "0.25".
std::string thresholdKey(double threshold);

} // namespace orbela
