#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// An interlaboratory comparison scored as proficiency tests are (ISO 13528:2022): the robust mean
// and standard deviation of the reported doses by Algorithm A, and each laboratory's z, z', zeta
// and En scores with their verdicts and its triage category.

struct LaboratoryResult
{
    std::string code;
    double dose = 0; // Gy
    std::optional<double> uncertainty; // standard uncertainty (an expanded one divided by its k)
};

struct InterlaboratoryInput
{
    std::vector<LaboratoryResult> laboratories;
    // The assigned value: a reference dose with its standard uncertainty, or none for the
    // consensus (the robust mean with its uncertainty).
    std::optional<double> reference;
    double referenceUncertainty = 0;
    std::optional<double> sigmaPt; // the organiser's standard deviation for proficiency assessment
    std::vector<double> categoryLimits = {1.0, 2.0}; // ascending; a dose at a limit is above it
};

enum class Verdict { Satisfactory, Questionable, Unsatisfactory };

struct LaboratoryScores
{
    std::string code;
    double dose = 0;
    double deviation = 0; // x - x_pt
    std::optional<double> relativeDeviation; // none where x_pt = 0
    std::optional<double> z, zPrime, zeta, en, zSigmaPt;
    std::optional<Verdict> zVerdict, zPrimeVerdict, zetaVerdict, enVerdict, zSigmaPtVerdict;
    int category = 0; // 0 below the first limit, 1 from it to the second, ...
    bool categoryAgrees = false;
};

struct InterlaboratoryResult
{
    double robustMean = 0, robustSd = 0, uRobustMean = 0;
    int iterations = 0; // Algorithm A's, after the start from the median
    double assignedValue = 0, assignedUncertainty = 0;
    bool consensus = false;
    int referenceCategory = 0;
    std::vector<double> categoryLimits; // as the input gave them
    std::vector<LaboratoryScores> laboratories; // in the input's order
    std::vector<std::string> notes;
};

inline const char *const kIlcCaption = "Interlaboratory comparison";

// Robust statistics below 12 laboratories, s* = 0, ...
inline const char *const kIlcFewLaboratoriesNote
    = "With fewer than 12 laboratories the robust mean and standard deviation are themselves "
      "uncertain: read the scores with care.";
inline const char *const kIlcZeroSdNote
    = "More than half of the laboratories report the same dose, so the robust standard deviation "
      "is 0: there is no z or z' score from it.";
inline const char *const kIlcZeroSdSigmaPtNote
    = "The z score from the standard deviation for proficiency assessment is given instead.";

// The verdict of a z-type score: S |z| <= 2, Q 2 < |z| < 3, U |z| >= 3; of En: S |En| < 1, else U.
// Both judge the score rounded to 12 significant digits, so that decimal inputs on a boundary
// ((0.6 - 1.1) / 0.25 = -2) are judged as the decimals they are.
Verdict zVerdict(double score);
Verdict enVerdict(double score);
// "S", "Q", "U".
const char *verdictLetter(Verdict verdict);

// The category's name: with the two default limits "low", "medium", "high"; with one "low",
// "high"; otherwise "1", "2", ... counting from the lowest.
std::string categoryName(int category, std::size_t limits);

// The whole evaluation. Throws Error naming what is wrong with the input: fewer than 3
// laboratories, a code given twice or empty, a negative dose or uncertainty, a sigma_pt not above
// 0, category limits not ascending and above 0, a result too large to compute.
InterlaboratoryResult evaluateInterlaboratory(const InterlaboratoryInput &input);

// The results file: CSV "laboratory,dose,uncertainty" (a header line of those names may open it;
// an empty uncertainty is none). Throws Error naming the line of a record that does not read.
std::vector<LaboratoryResult> readLaboratoryResults(std::istream &in);

} // namespace orbela
