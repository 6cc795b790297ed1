#pragma once

#include "assessment/curve_dose.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbela {

// A mixed neutron and gamma field (a criticality accident): one dicentric count split between a
// gamma and a neutron curve by the ratio of the two doses that physical dosimetry gives, solved
// in closed form, with the delta method's limits of the gamma, neutron and total doses.

struct MixedFieldCurve
{
    double c = 0, b = 0, a = 0;
    CurveCovariance covariance; // used as given: no scaling here
};

struct MixedFieldInput
{
    MixedFieldCurve gamma, neutron;
    // The photons' fraction of the neutron calibration's dose, 0 <= p < 1.
    double photonFraction = 0;
    // The field: the ratio Dn/Dgamma (0 for pure gamma) or the neutron fraction Dn/(Dn + Dgamma)
    // (1 for pure neutrons); exactly one of them.
    std::optional<double> ratio;
    std::optional<double> neutronFraction;
    double ratioSd = 0; // the ratio's standard uncertainty, with a typed ratio
    std::vector<std::int64_t> distribution; // cells with 0, 1, 2, ... dicentrics
};

struct MixedFieldDose
{
    double dose = 0;
    std::optional<double> sigma, lcl, ucl; // none where the yield is at or below the background
};

struct MixedFieldResult
{
    std::int64_t cells = 0, aberrations = 0;
    double yield = 0;
    std::optional<double> variance, dispersionIndex; // none for one cell or no aberration
    double sigmaYield = 0;
    double neutronBClean = 0, neutronAClean = 0;
    bool neutronQuadraticClamped = false;
    std::optional<double> ratio; // Dn/Dgamma; none for pure neutrons
    double neutronFraction = 0;
    bool belowBackground = false;
    MixedFieldDose gamma, neutron, total;
    std::vector<std::string> notes;
};

inline const char *const kMixedCaption = "Mixed neutron and gamma field";
inline const char *const kMixedBelowBackgroundNote
    = "The yield is at or below the background (the gamma curve's intercept): the doses are 0 Gy "
      "and have no limits.";
inline const char *const kMixedClampNote
    = "The neutron curve's quadratic coefficient, cleaned of the photons' share, is below 0: it "
      "is taken as 0, without a variance.";
inline const char *const kMixedOverdispersedNote
    = "The sample is overdispersed (its dispersion index is above 1): the yield's variance is "
      "the sample's own, s^2/N.";
inline const char *const kMixedBackgroundNote
    = "The background is the gamma curve's intercept; the neutron curve's is not used.";

// The z of the two-sided 95 % limits.
inline constexpr double kMixedZ = 1.959963984540054;

// The whole evaluation. Throws Error naming what is wrong: a photon fraction outside [0, 1), a
// negative ratio or its uncertainty, a neutron fraction outside [0, 1], both or neither of them,
// no cells, a negative count, a curve that gives no dose for the yield, a covariance that gives
// a negative variance.
MixedFieldResult evaluateMixedField(const MixedFieldInput &input);

} // namespace orbela
