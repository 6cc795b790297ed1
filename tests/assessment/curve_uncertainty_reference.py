#!/usr/bin/env python3
"""Reference values of curve_uncertainty_test.cpp, Uncertainty.DeltaMethodOnALineTakesTheATerms.

The delta method's 95 % limits of the dose on a straight line (a = 0) whose covariance still has
a-terms, at 40 digits from the double inputs. The dose is D(c, b, a) with D solving
c + b D + a G D^2 = y; its gradient at a = 0 is taken by mpmath's numerical differentiation of
the quadratic's root, not from a closed form, so the derivative in a is found apart:
    D = 2 (y - c) / (b + sqrt(b^2 + 4 a G (y - c)))  (the root that tends to (y - c) / b)
    var(D) = g' V g + (dD/dy)^2 X / N^2,  limits D -/+ z sqrt(var(D)),  z = sqrt(2) erfinv(0.95).
"""
from mpmath import mp, mpf, sqrt, erfinv, diff, matrix, eigsy

mp.dps = 40

X, N = 50, 1000
c, b = mpf(0.001), mpf(0.05)  # the doubles the test types
V = [[mpf("1e-7"), mpf("-1e-7"), mpf("-1e-8")],
     [mpf("-1e-7"), mpf("4e-6"), mpf("-1.5e-6")],
     [mpf("-1e-8"), mpf("-1.5e-6"), mpf("1e-6")]]
y = mpf(float(X) / N)  # the yield, rounded to a double as the program forms it


def dose(c_, b_, a_, y_, G):
    e = y_ - c_
    return 2 * e / (b_ + sqrt(b_ * b_ + 4 * a_ * G * e))


eigenvalues, _ = eigsy(matrix(V))
assert min(eigenvalues) > 0, "no covariance"
z = sqrt(2) * erfinv(mpf("0.95"))
for name, G in (("acute", mpf(1)), ("protracted", mpf(0.73575888234288464319))):
    D = dose(c, b, 0, y, G)
    g = [diff(lambda t: dose(t, b, 0, y, G), c),
         diff(lambda t: dose(c, t, 0, y, G), b),
         diff(lambda t: dose(c, b, t, y, G), 0),
         diff(lambda t: dose(c, b, 0, t, G), y)]
    var = sum(g[i] * V[i][j] * g[j] for i in range(3) for j in range(3)) + g[3] ** 2 * X / N**2
    s = sqrt(var)
    print(name, mp.nstr(D, 25), mp.nstr(D - z * s, 25), mp.nstr(D + z * s, 25))
