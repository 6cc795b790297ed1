#pragma once

#include "assessment/curve_dose.h"
#include "assessment/curve_uncertainty.h"
#include "assessment/merkle_limits.h"
#include "common/extended.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// Stable translocations scored by FISH in a few painted chromosomes: the count converted to the
// full genome by the painted fraction of the genome, the person's expected background taken off,
// and the dose read from a full-genome curve with the methods of the dose-uncertainty window.

enum class Sex { Male, Female };
enum class DnaTable { Morton, Grch38 };

// A chromosome: 1 to 22, and these two.
using Chromosome = int;
inline constexpr Chromosome kChromosomeX = 23, kChromosomeY = 24;
// At most this many colours are painted.
inline constexpr int kFishColours = 3;

// "1" ... "22", "X", "Y".
std::string chromosomeName(Chromosome chromosome);

// The DNA content of chromosomes 1 to 22, X and Y (index chromosome - 1): Morton (1991) in Mb,
// or the chromosome lengths of the GRCh38 assembly in bp. Only their ratios matter.
const std::array<Extended, 24> &dnaContent(DnaTable table);

// The chromosomes of colour `colour` (1 to 3) in a text such as "1, 2, 4" (commas, semicolons
// or blanks between them, X and Y in either case); none for an empty text. Throws an Error that
// names the colour and the item that is no chromosome.
std::vector<Chromosome> paintedChromosomes(const std::string &text, int colour);

struct GenomeFactor
{
    double factor = 0; // F = Fp / FG
    std::vector<double> fractions; // of the genome's DNA painted in each colour given
};

// F = (2 / 0.974) [sum f_i (1 - f_i) - sum_{i<j} f_i f_j] (Lucas et al. 1992), with f_i the
// fraction of the genome's DNA in the chromosomes of colour i: two copies of an autosome, X once
// in a male and twice in a female, Y once in a male. Empty colours are skipped. Throws an Error
// for no painted chromosome, a chromosome painted twice and Y painted for a female.
GenomeFactor genomeFactor(const std::vector<std::vector<Chromosome>> &colours, Sex sex,
                          DnaTable table);

// The pooled background of Sigurdson et al. (2008), translocations per cell of the full genome at
// an age in years: e^-7.925 + e^-9.284 age e^(0.01062 age), times 0.92 for a female and 1.19 for
// an ever-smoker.
double sigurdsonBackground(double age, Sex sex, bool smoker);

struct TranslocationsInput
{
    // The full-genome curve and its covariance, as the dose-uncertainty window takes them; its
    // observation and time factor are not used.
    UncertaintyInput curve;
    double genomeFactor = 1;
    double backgroundRate = 0, backgroundSd = 0; // per cell, full genome
    // The background is subtracted (typed, or the age model), even at 0: the dose is read off
    // the curve's induced part. A rate above 0 is always subtracted.
    bool backgroundSubtracted = false;
    std::int64_t translocations = 0, cells = 0;
};

// The delta method's limits: the yield's always, the dose's where the curve gives the yield one.
struct TranslocationsDelta
{
    double sigmaYield = 0, yieldLcl = 0, yieldUcl = 0; // a negative limit is 0
    std::optional<double> sigmaDose, doseLcl, doseUcl;
};

struct TranslocationsResult
{
    double genomeFactor = 0;
    double backgroundRate = 0, backgroundSd = 0;
    double cellEquivalents = 0; // N F
    double yield = 0; // full genome, X / (N F) - r; negative where the background exceeds it
    std::optional<double> dose; // 0 at or below the background or the curve; none where the curve
                                // gives none
    bool belowBackground = false; // the yield is negative
    bool belowCurve = false;
    bool inducedPart = false; // read off b D + a D^2, a background subtracted in c's place
    CurveCovariance covariance; // as used: small variances set to 0, scaled
    double covarianceScale = 1;
    bool covarianceUsable = true;
    double curveC = 0, curveB = 0, curveA = 0;
    MerkleLimits merkle83, merkle95;
    TranslocationsDelta delta;
    std::vector<std::string> messages; // why a limit is missing
    std::vector<std::string> notes; // what the user should know beside the limits

    CurveInUse curveInUse() const
    {
        return {curveC, curveB, curveA, 1, covariance, covarianceUsable};
    }
};

inline const char *const kFishBelowBackgroundNote
    = "The count does not exceed the expected background: the full-genome yield is negative, so "
      "the dose is 0 Gy.";
inline const char *const kFishBelowBackgroundDeltaMessage
    = "The delta method needs a dose of the yield on the curve, and a yield below the background "
      "has none: it gives no dose limits here.";
inline const char *const kFishMerkleKnownBackgroundNote
    = "Merkle's limits take the background as known: its standard deviation enters the delta "
      "method only.";
inline const char *const kFishInducedPartNote
    = "The expected background is subtracted from the yield, so the dose is read off the curve's "
      "induced part b D + a D^2: the background takes the place of the curve's c (and of its "
      "variance), which would count it twice.";
inline const char *const kFishCurveInterceptNote
    = "No background is subtracted: the curve's own c is the background.";
inline const char *const kFishModelSdNote
    = "The background of the age model is taken as exact (standard deviation 0): a laboratory's "
      "own background with its standard deviation is better where it has one.";

// The whole evaluation. Throws an Error where an input is not usable, naming it.
TranslocationsResult evaluateTranslocations(const TranslocationsInput &input);

} // namespace orbela
