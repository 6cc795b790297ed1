#!/usr/bin/env python3
"""Reference values of the confidence sets of Merkle's method in curve_uncertainty_test.cpp and
calc_uncertainty_bounds_test.cpp, computed apart from the program with mpmath at 40 digits: the
yield's limits from bisection on the regularized gamma function, R from bisection on the
chi-square distribution's (the regularized gamma function at k/2, k the coefficients with a
variance), and the set {D in [0, 100] : Y(D) + R s(D) >= yL and Y(D) - R s(D) <= yU} from every
sign change of the two band equations on a grid of 0.001 Gy, each bisected to 40 digits; a
piece's membership from its midpoint. The program finds the same points as roots of a quartic,
which this does not use.

Run: python3 tests/assessment/merkle_limits_reference.py
It prints each case's pieces at 83 % and at 95 %, then its lowest and highest dose (none where
the set reaches 100 Gy).
"""
from mpmath import mp, mpf, sqrt, gammainc

mp.dps = 40
DMAX = mpf(100)
STEP = mpf('0.001')


def inverse_gamma(s, p):
    # x with P(s, x) = p, bracketed then bisected.
    lo, hi = mpf(0), mpf(1)
    while gammainc(s, 0, hi, regularized=True) < p:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        if gammainc(s, 0, mid, regularized=True) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def bisect(g, lo, hi):
    glo = g(lo)
    for _ in range(160):
        mid = (lo + hi) / 2
        gm = g(mid)
        if (gm < 0) == (glo < 0):
            lo, glo = mid, gm
        else:
            hi = mid
    return (lo + hi) / 2


def confidence_set(c, b, a, cov, X, N, level):
    c, b, a = mpf(c), mpf(b), mpf(a)
    vc, cb, ca, vb, ba, va = (mpf(v) for v in cov)
    level = mpf(level)
    X, N = mpf(X), mpf(N)
    yL = mpf(0) if X == 0 else inverse_gamma(X, (1 - level) / 2) / N
    yU = inverse_gamma(X + 1, (1 + level) / 2) / N
    # The band's degrees of freedom: the coefficients with a variance.
    k = sum(1 for v in (vc, vb, va) if v != 0)
    R = sqrt(2 * inverse_gamma(mpf(k) / 2, level))

    def s2(D):
        g = (1, D, D * D)
        V = ((vc, cb, ca), (cb, vb, ba), (ca, ba, va))
        return sum(g[i] * V[i][j] * g[j] for i in range(3) for j in range(3))

    def Y(D):
        return c + b * D + a * D * D

    upper = lambda D: Y(D) + R * sqrt(max(s2(D), 0)) - yL  # >= 0 inside
    lower = lambda D: yU - (Y(D) - R * sqrt(max(s2(D), 0)))  # >= 0 inside
    points = [mpf(0), DMAX]
    n = int(DMAX / STEP)
    for f in (upper, lower):
        prev = f(mpf(0))
        for i in range(1, n + 1):
            D = STEP * i
            cur = f(D)
            if (prev < 0) != (cur < 0):
                points.append(bisect(f, D - STEP, D))
            prev = cur
    points.sort()
    pieces = []
    for lo, hi in zip(points, points[1:]):
        if hi <= lo:
            continue
        mid = (lo + hi) / 2
        if upper(mid) >= 0 and lower(mid) >= 0:
            if pieces and pieces[-1][1] == lo:
                pieces[-1][1] = hi
            else:
                pieces.append([lo, hi])
    return pieces


# The exact case of the issue: counts 136, 11, 1 (13 aberrations in 148 cells).
CASES = [
    ('NegativeCovCbInThreePieces', '8.9567970633553395e-05', '0.068732520659294',
     '0.031019532953765999',
     ('0.00068642366018401805', '-0.0012988703870686509', '0.00040954304882768398',
      '0.0031496320258432098', '-0.0010698030513252199', '0.00038948327290358502'), 13, 148),
    ('InTwoPieces', '0', '0.03', '0.05', ('0', '0', '0', '1e-4', '-2e-4', '9e-4'), 5, 1000),
    # A lower band that turns down (R sd(a) > a): below yU at 0 and at 100 Gy alike.
    ('TurningBand', '0.001', '0.05', '0.01', ('1e-8', '0', '0', '1e-6', '0', '1e-4'), 20, 1000),
]

if __name__ == '__main__':
    for name, c, b, a, cov, X, N in CASES:
        print(name)
        for level in ('0.83', '0.95'):
            pieces = confidence_set(c, b, a, cov, X, N, level)
            print('  ', level, '{' + ', '.join(
                '{' + mp.nstr(p[0], 20) + ', ' + mp.nstr(p[1], 20) + '}' for p in pieces) + '}')
            if pieces:
                top = pieces[-1][1]
                print('   lowest', mp.nstr(pieces[0][0], 20), 'highest',
                      'none' if top == DMAX else mp.nstr(top, 20))
