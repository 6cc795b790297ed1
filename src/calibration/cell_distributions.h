#pragma once

#include "calibration/curve_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// A calibration from the distributions of aberrations over the cells at each dose: whether each
// dose is Poisson (its dispersion index and the u-test), and the curve fitted by quasi-likelihood
// with the identity link, E X_i = N_i mu_i, Var X_i = phi_i N_i mu_i, mu_i = c + b D_i (+ a D_i^2).

inline constexpr int kMaxAberrationClasses = 50; // cells with 0 .. 49 aberrations

// One dose and its cells: cells[k] of them showed k aberrations.
struct DoseDistribution
{
    double dose = 0;
    std::vector<std::int64_t> cells;
};

// What a dose's distribution says about itself. The optional values do not exist where the note
// says why (a variance needs two cells, the dispersion index an aberration, the u-test two).
struct DoseMoments
{
    double dose = 0;
    std::int64_t cells = 0; // N
    std::int64_t aberrations = 0; // X
    double yield = 0; // X / N
    std::optional<double> variance; // (sum k^2 n_k - X^2 / N) / (N - 1)
    std::optional<double> dispersionIndex; // variance / yield
    std::optional<double> u; // (DI - 1) sqrt((N - 1) / (2 (1 - 1/X)))
    std::string note;
};

// The u-test's 5 % bound: a dose with |u| beyond it is not Poisson.
inline constexpr double kUTestBound = 1.96;

DoseMoments doseMoments(const DoseDistribution &distribution);

enum class DistributionFitKind {
    Poisson, // phi_i = 1: the maximum-likelihood fit
    QuasiPoisson, // the Poisson fit, its covariance times max(1, Pearson chi-square / df)
    MeanDispersion, // the Poisson fit, its covariance times max(1, the mean of the doses' DI)
    DispersionTrend, // phi_i = d0 + d1 D_i, the least-squares line of DI on dose
};

// "poisson", "quasi", "mean-di", "di-trend": the names of orbela-calc and the curve file.
std::string distributionFitName(DistributionFitKind kind);
std::optional<DistributionFitKind> distributionFitNamed(const std::string &name);

struct DistributionFit
{
    CurveForm form = CurveForm::LinearQuadratic;
    DistributionFitKind kind = DistributionFitKind::Poisson;
    std::vector<DoseMoments> doses; // in the order given
    double c = 0, b = 0, a = 0;
    CurveFileCovariance covariance; // as it is to be used (scaled where the fit scales it)
    bool cHeldAtZero = false; // the maximum lay at c <= 0: c is 0, without variance
    int freeCoefficients = 0;
    double chiSquare = 0; // Pearson; weighted by phi_i for the DI trend
    int degreesOfFreedom = 0; // dose rows - free coefficients
    std::optional<double> pValue; // none without degrees of freedom
    std::optional<double> dispersion; // the phi the fit computed (none where it cannot be)
    std::optional<double>
        dispersionApplied; // what the covariance was multiplied by; none for the DI trend
    // The least-squares line of DI on dose (every fit, where two doses have a DI; its slope's
    // two-sided t-test where three do): the DI trend's weights, the line of the chart of DI.
    std::optional<double> trendIntercept, trendSlope, trendSlopeP;
    std::vector<double> phi; // the DI trend: phi_i at each dose row
    int iterations = 0;
    std::vector<std::string> notes; // sentences the window, the report and orbela-calc show
};

// Checks the doses (each finite and >= 0, none twice, each with a cell, no count negative, at most
// 50 classes) and fits them. Throws Error with a message naming the fault: a dose row that is
// wrong, fewer dose rows than the curve has coefficients, a DI trend with a phi_i <= 0 or fewer
// than two doses with a dispersion index, a fit that does not converge.
DistributionFit fitDistributions(const std::vector<DoseDistribution> &doses, CurveForm form,
                                 DistributionFitKind kind);

// The curve file of a fit (source: the distributions, as CSV text; dated now, in UTC).
CurveFile curveFileOfFit(const DistributionFit &fit, const std::vector<DoseDistribution> &doses,
                         CurveAssay assay = CurveAssay::Dicentrics);

// Now, in UTC, as ISO 8601 ("2027-01-04T06:50:00Z").
std::string utcTimestamp();

// The distributions as CSV ("dose,0,1,2,...", one line a dose, as many classes as the widest).
std::string distributionsCsv(const std::vector<DoseDistribution> &doses);

// Reads such a CSV (a header line "dose,0,1,..."; empty class cells count 0). Throws Error naming
// the line of a cell that is not a number or a count that is not a whole number >= 0.
std::vector<DoseDistribution> parseDistributionsCsv(const std::string &text);

// The totals as the main window's calibration table takes them: dose, aberrations, cells.
struct DoseTotals
{
    double dose = 0;
    std::int64_t aberrations = 0, cells = 0;
};
std::vector<DoseTotals> doseTotals(const std::vector<DoseDistribution> &doses);

} // namespace orbela
