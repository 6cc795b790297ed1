// The one dose of a yield on the curve, by its edge rules, against yield_dose_reference.py (the
// real roots by mpmath.polyroots at 40 digits, independently of the program's formula).
#include "dose/yield_dose.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace orbela {
namespace {

struct Case
{
    const char *name;
    double c, b, a, y;
    YieldDoseKind kind;
    std::optional<double> dose; // the dose the methods take
    std::optional<double> root; // the root the main Count shows
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

using K = YieldDoseKind;
const Case kCases[] = {
    {"RisingAboveC", 0.001, 0.02, 0.06, 0.2, K::OnCurve, 1.6621155632460270989,
     1.6621155632460270989},
    // Below c on a rising curve: both roots are negative, the dose is 0.
    {"RisingBelowC", 0.001, 0.02, 0.06, 0.0005, K::BelowCurve, 0, -0.027223328910987408517},
    // The curve dips to 0.008 at 0.2 Gy and reaches 0.009 twice: the larger root.
    {"DippingBetweenItsLowAndC", 0.01, -0.02, 0.05, 0.009, K::LargerRoot, 0.34142135623730942925,
     0.34142135623730942925},
    {"DippingBelowItsLow", 0.01, -0.02, 0.05, 0.007, K::BelowCurve, 0, std::nullopt},
    {"DippingAboveC", 0.01, -0.02, 0.05, 0.5, K::OnCurve, 3.3368774282716242921,
     3.3368774282716242921},
    {"LineAboveC", 0.001, 0.05, 0, 0.2, K::OnCurve, 3.9800000000000000007, 3.9800000000000000007},
    {"LineBelowC", 0.001, 0.05, 0, 0.0005, K::BelowCurve, 0, -0.0099999999999999996531},
    {"FallingLineBelowC", 0.3, -0.1, 0, 0.2, K::OnCurve, 0.99999999999999972244,
     0.99999999999999972244},
    {"FallingLineAboveC", 0.3, -0.1, 0, 0.4, K::NotReached, std::nullopt, -1},
    // A parabola that turns down: the root of its rising part, as the main Count reads it.
    {"FallingParabolaBelowItsTop", 0.001, 0.1, -0.01, 0.2, K::OnCurve, 2.7416820418727569581,
     2.7416820418727569581},
    {"FallingParabolaAboveItsTop", 0.001, 0.1, -0.01, 0.3, K::NotReached, std::nullopt,
     std::nullopt},
    {"FlatAboveC", 0.001, 0, 0, 0.2, K::NotReached, std::nullopt, std::nullopt},
    {"FlatBelowC", 0.001, 0, 0, 0.0005, K::BelowCurve, 0, std::nullopt},
    // An a of 1e-15: (sqrt(...) - b)/(2a) would lose every digit; the root is whole.
    {"TinyA", 0.001, 0.05, 1e-15, 0.002, K::OnCurve, 0.019999999999999991306,
     0.019999999999999991306},
};

void expectValue(const std::optional<double> &expected, const std::optional<double> &actual,
                 const char *what)
{
    ASSERT_EQ(expected.has_value(), actual.has_value()) << what;
    if (!expected)
        return;
    if (*expected == 0)
        EXPECT_EQ(*actual, 0) << what;
    else
        EXPECT_NEAR(*actual / *expected, 1, 1e-10) << what << ": " << *actual;
}

class DoseOfYield : public testing::TestWithParam<Case>
{
};

TEST_P(DoseOfYield, FollowsItsEdgeRules)
{
    const Case &c = GetParam();
    const YieldDose d = doseOfYield(curveWithoutCovariance(c.c, c.b, c.a), c.y);
    EXPECT_EQ(d.kind, c.kind);
    expectValue(c.dose, d.dose, "dose");
    expectValue(c.root, d.root, "root");
}

INSTANTIATE_TEST_SUITE_P(Cases, DoseOfYield, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The time factor enters through A = a G: the curve of a protracted exposure is read as given.
TEST(DoseOfYieldWithG, ReadsTheCurveOfItsA)
{
    const YieldDose d = doseOfYield(curveWithoutCovariance(0.001, 0.02, 0.06 * 0.5, 0.5), 0.2);
    EXPECT_EQ(d.kind, YieldDoseKind::OnCurve);
    // (sqrt(b^2 + 4 A (y - c)) - b) / (2 A) with A = 0.03, by mpmath from the doubles.
    EXPECT_NEAR(*d.dose / 2.2636734907709940776, 1, 1e-10);
}

} // namespace
} // namespace orbela
