/*
 * Solves the curve for its algebraic root in Extended, then compares the yield with the curve's
 * lowest value to choose kind and dose; a root once found is returned whatever the kind.
 */
#include "dose/yield_dose.h"

#include <cmath>
#include <limits>

namespace orbela {

YieldDose doseOfYield(const CurveInUse &curve, double y)
{
    const Extended A = curve.A, B = curve.b, C = curve.c, V = y;
    YieldDose d;
    if (A != 0) {
        const Extended rise = V - C;
        const Extended radicand = B * B + 4 * A * rise;
        // A NaN or overflowed radicand also leaves `root` empty, as a negative one does.
        if (std::isfinite(radicand) && radicand >= 0) {
            const Extended root = std::sqrt(radicand);
            const Extended dose = B > 0 ? 2 * rise / (root + B) : (root - B) / (2 * A);
            if (std::isfinite(dose) && std::fabs(dose) <= std::numeric_limits<double>::max())
                d.root = static_cast<double>(dose);
        }
    } else if (B != 0) {
        const Extended dose = (V - C) / B;
        if (std::isfinite(dose) && std::fabs(dose) <= std::numeric_limits<double>::max())
            d.root = static_cast<double>(dose);
    }
    // The curve's lowest value on D >= 0, where it has one: at its vertex where that lies at
    // D > 0, else at D = 0. A falling curve or line has none.
    const bool falling = A < 0 || (A == 0 && B < 0);
    const bool dips = A > 0 && B < 0;
    if (!falling) {
        const Extended vertex = dips ? -B / (2 * A) : Extended(0);
        const Extended lowest = C + B * vertex + A * vertex * vertex;
        // With c = 5, b = -2, A = 1 the vertex is 1 and the lowest value 4, so a yield of 3 stops
        // here.
        if (lowest > V) {
            d.kind = YieldDoseKind::BelowCurve;
            d.dose = 0.0;
            return d;
        }
    }
    // On a falling line a negative root means the yield lies above c.
    if (!d.root || (falling && A == 0 && *d.root < 0)) {
        d.kind = YieldDoseKind::NotReached;
        return d;
    }
    // On that same curve a yield of 5 meets doses 0 and 2; `root` is 2.
    d.kind = dips && V <= C ? YieldDoseKind::LargerRoot : YieldDoseKind::OnCurve;
    d.dose = d.root;
    return d;
}

} // namespace orbela
