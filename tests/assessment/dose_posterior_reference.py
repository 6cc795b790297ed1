#!/usr/bin/env python3
"""Reference values of dose_posterior_test.cpp, computed apart from the program with mpmath at 40
digits: the likelihood from mpmath's loggamma written out from the negative binomial's
definition, the integrals by mpmath's tanh-sinh quadrature (not the program's Gauss rules), split
at the mode and at points a few standard deviations to either side of it; the mode by a root of
mpmath's numerical derivative; the quantiles and the HPD limits by bracketing and bisection to 40
digits, polished by findroot.

Run: python3 tests/assessment/dose_posterior_reference.py
It prints the rows of the test's table (mode, mean, sd, median, hpd, equal-tailed, P(D > t)).
"""
from mpmath import mp, mpf, loggamma, log, exp, quad, findroot, diff, sqrt, inf

mp.dps = 40

IAEA = dict(c='0.0012803190139270176', b='0.0210387243280200226', a='0.0630325340436019010',
            var=('2.2222314035235048e-07', '-9.9490438104176328e-07', '4.3799444985566825e-07',
                 '2.6601012699432389e-05', '-1.5104938204460767e-05', '1.6059139496172697e-05'))
IAEA_EXACT = dict(IAEA, var=('0',) * 6)
RADIR = dict(c='0', b='3.126e-3', a='2.537e-2',
             var=('0', '0', '0', '7.205e-6', '-3.438e-6', '2.718e-6'))


class Posterior:
    def __init__(self, curve, X, N, dmax=10, k=1, G=1, A=None):
        self.c, self.b = mpf(curve['c']), mpf(curve['b'])
        # The quadratic coefficient the curve uses: a G, given as the decimal the program reads.
        self.A = mpf(A) if A is not None else mpf(curve['a']) * G
        vc, cb, ca, vb, ba, va = (mpf(v) * k for v in curve['var'])
        self.v = (vc, cb, ca, vb, ba, va)
        self.G, self.X, self.N, self.dmax = mpf(G), mpf(X), mpf(N), mpf(dmax)

    def log_l(self, D):
        X, N, G = self.X, self.N, self.G
        mu = self.c + self.b * D + self.A * D * D
        vc, cb, ca, vb, ba, va = self.v
        g = (1, D, G * D * D)
        V = ((vc, cb, ca), (cb, vb, ba), (ca, ba, va))
        s2 = sum(g[i] * V[i][j] * g[j] for i in range(3) for j in range(3))
        if mu <= 0:
            return mpf(0) if X == 0 else -inf
        if s2 == 0:
            return -N * mu + X * log(N * mu) - loggamma(X + 1)
        r = mu * mu / s2
        p = r / (r + N * mu)
        return loggamma(X + r) - loggamma(r) - loggamma(X + 1) + r * log(p) + X * log(1 - p)

    def solve(self, thresholds, level='0.95'):
        level = mpf(level)
        f = lambda D: self.log_l(D)
        # The mode: the root of the derivative, bracketed on a grid.
        grid = [self.dmax * i / 400 for i in range(401)]
        best = max(range(401), key=lambda i: f(grid[i]))
        dl = lambda D: diff(f, D)
        if best == 0 and dl(grid[0]) <= 0:
            mode = mpf(0)
        elif best == 400 and dl(grid[400]) >= 0:
            mode = self.dmax
        else:
            mode = bisect(lambda D: -dl(D), grid[max(best - 1, 0)], grid[min(best + 1, 400)])
        top = f(mode)
        self.top = top
        dens = lambda D: exp(f(D) - top)
        # Split points: the mode and steps of a tenth of the dose's rough spread either side.
        width = sqrt(-1 / diff(f, mode, 2)) if 0 < mode < self.dmax else self.dmax / 20
        pts = sorted(set([mpf(0), self.dmax, mode] + [
            mode + j * width / 2 for j in range(-40, 41) if 0 < mode + j * width / 2 < self.dmax]))
        self.pts = pts
        integral = lambda a, b, g=dens: quad(g, self.between(a, b)) if b > a else mpf(0)
        Z = integral(0, self.dmax)
        cdf = lambda x: integral(0, x) / Z
        mean = integral(0, self.dmax, lambda D: D * dens(D)) / Z
        var = integral(0, self.dmax, lambda D: (D - mean) ** 2 * dens(D)) / Z
        q = lambda p: bisect(lambda x: cdf(x) - p, mpf(0), self.dmax, steps=60)
        median, eq_l, eq_u = q(mpf('0.5')), q((1 - level) / 2), q((1 + level) / 2)

        # HPD: for the log-density drop t, the doses where the density is e^t of the mode's.
        def ends(t):
            lo = mpf(0) if f(0) - top >= t else bisect(lambda D: f(D) - top - t, mpf(0), mode)
            hi = (self.dmax if f(self.dmax) - top >= t
                  else bisect(lambda D: top + t - f(D), mode, self.dmax))
            return lo, hi
        mass = lambda t: (lambda e: integral(e[0], e[1]) / Z)(ends(t)) - level
        t = bisect(lambda t: -mass(t), mpf(-60), mpf(0), steps=60)
        hpd = ends(t)
        above = [(1 - cdf(th)) if th < mode else integral(th, self.dmax) / Z for th in
                 map(mpf, thresholds)]
        return dict(mode=mode, mean=mean, sd=sqrt(var), median=median, hpd=hpd, eq=(eq_l, eq_u),
                    above=above)

    def between(self, a, b):
        return [a] + [p for p in self.pts if a < p < b] + [b]


def bisect(g, lo, hi, steps=140):
    # The root of g in [lo, hi], where g(lo) < 0 <= g(hi), halved, then polished to 40 digits.
    for _ in range(steps):
        mid = (lo + hi) / 2
        if g(mid) < 0:
            lo = mid
        else:
            hi = mid
    try:
        root = findroot(g, ((lo + hi) / 2), tol=mpf(10) ** -36)
        if lo - (hi - lo) <= root <= hi + (hi - lo):
            return root
    except (ValueError, ZeroDivisionError):
        pass
    return (lo + hi) / 2


CASES = [
    # name, curve, X, N, dmax, k, G, A, thresholds
    ('IAEA 100 in 361', IAEA, 100, 361, 10, 1, 1, None, ['1', '2']),
    ('radir 102 in 1811', RADIR, 102, 1811, 10, 1, 1, None, ['1', '2']),
    ('IAEA none in 500', IAEA, 0, 500, 10, 1, 1, None, ['0.25', '1']),
    ('IAEA 1 in 20', IAEA, 1, 20, 10, 1, 1, None, ['1', '2']),
    ('IAEA 5000 in 100000', IAEA, 5000, 100000, 10, 1, 1, None, ['0.7', '0.75']),
    ('IAEA scaled, protracted', IAEA, 100, 361, 10, 2, 0.5, '0.0315162670218010', ['1.5', '3']),
    ('IAEA curve taken as exact', IAEA_EXACT, 100, 361, 10, 1, 1, None, ['1', '2']),
    ('IAEA cut by the prior', IAEA, 100, 361, '1.9', 1, 1, None, ['1', '1.8']),
]

def row(case):
    name, curve, X, N, dmax, k, G, A, th = case
    r = Posterior(curve, X, N, dmax, k, G, A).solve(th)
    figures = [r['mode'], r['mean'], r['sd'], r['median'], r['hpd'][0], r['hpd'][1],
                   r['eq'][0], r['eq'][1]] + r['above']
    return '// ' + name + '\n{' + ', '.join(mp.nstr(v, 20, strip_zeros=False) for v in figures) + '},'


if __name__ == '__main__':
    # The cases take a minute or two each at 40 digits: one process a case.
    from multiprocessing import Pool
    with Pool(len(CASES)) as pool:
        for text in pool.map(row, CASES):
            print(text)
