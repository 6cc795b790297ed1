#pragma once

#include "common/extended.h"

#include <optional>

namespace orbela {

// The covariance of the coefficients (c, b, a).
struct CurveCovariance
{
    Extended varC = 0, covCB = 0, covCA = 0, varB = 0, covBA = 0, varA = 0;
};

// The curve a dose is read from, as an evaluation uses it: c + b D + A D^2 with A = a G, and the
// covariance of (c, b, a) already scaled.
struct CurveInUse
{
    double c = 0, b = 0, A = 0, G = 1;
    CurveCovariance covariance;
    bool covarianceUsable = true; // false where it is no covariance or gives a negative variance
};

// The dose of a yield on the curve c + b D + A D^2 (A = a G, the curve of the exposure's time
// factor): every window, batch and subcommand reads doses with this one function. Its edge rules,
// on doses D >= 0:
// - OnCurve: the curve reaches the yield once; `dose` is that root (A < 0: the root of the
//   curve's rising part, as the main Count reads it, negative where the yield lies below c).
// - LargerRoot: b < 0 < A and c - b^2/(4A) <= y <= c: the curve dips and reaches the yield twice;
//   `dose` is the larger root, and the note kLargerRootNote says so.
// - BelowCurve: the yield lies below the curve's lowest value on D >= 0 (c, or c - b^2/(4A) when
//   b < 0 < A): no dose reaches it; `dose` is 0.
// - NotReached: the curve never reaches the yield (a flat curve, a falling line above c, a
//   falling parabola below its top): no `dose`.
// `root` is what the main Count shows, whatever the kind: (sqrt(b^2 + 4A(y - c)) - b) / (2A)
// (2(y - c) / (sqrt(...) + b) for b > 0, the same root without cancellation), or (y - c) / b on a
// line; negative where the yield lies below c; none where b^2 + 4A(y - c) < 0, on a flat curve or
// where it overflows a double. The main Count shows a negative root as 0; the methods of the
// Assessment menu take `dose`.
enum class YieldDoseKind { OnCurve, LargerRoot, BelowCurve, NotReached };

struct YieldDose
{
    YieldDoseKind kind = YieldDoseKind::NotReached;
    std::optional<double> dose;
    std::optional<double> root;
};

YieldDose doseOfYield(const CurveInUse &curve, double y);

// The curve c + b D + A D^2 with no covariance, for a reader of its doses alone.
inline CurveInUse curveWithoutCovariance(double c, double b, double A, double G = 1)
{
    CurveInUse curve;
    curve.c = c;
    curve.b = b;
    curve.A = A;
    curve.G = G;
    return curve;
}

inline const char *const kLargerRootNote
    = "The curve dips below c at low doses and reaches this yield twice: the dose is the larger "
      "of the two.";

} // namespace orbela
