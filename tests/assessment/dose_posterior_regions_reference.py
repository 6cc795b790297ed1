#!/usr/bin/env python3
"""Reference values of the posterior's highest-density regions in dose_posterior_test.cpp, for
posteriors with more than one peak and for a prior that cuts the region off, computed apart from
the program with mpmath at 40 digits. The likelihood is dose_posterior_reference.py's (the
negative binomial written out with mpmath's loggamma). Its turns are found on a grid of 4 000
points a prior, every sign change of the grid's differences refined by findroot on mpmath's
numerical derivative; the mode is the highest of them and of the prior's ends. The integrals are
mpmath's tanh-sinh quadrature split at the turns and at steps of half a standard deviation about
each peak. For a level, the drop t of the log-density is bisected (80 steps) until the doses where
the density is at least e^t of the peak hold the level; those doses are found by bisection in each
stretch between two turns, where the likelihood is monotonic.

Run: python3 tests/assessment/dose_posterior_regions_reference.py [part of a case's name ...]
It prints, for each case, the mode, mean, sd, median and equal-tailed limits at 95 %, then the
region's pieces at each level.
"""
from mpmath import mp, mpf, diff, findroot, quad, exp, sqrt

from dose_posterior_reference import Posterior, bisect

mp.dps = 40
GRID = 4000


class Regions:
    def __init__(self, posterior):
        self.p = posterior
        f, dmax = posterior.log_l, posterior.dmax
        grid = [dmax * i / GRID for i in range(GRID + 1)]
        values = [f(D) for D in grid]
        turns = []
        for i in range(1, GRID):
            left, right = values[i] - values[i - 1], values[i + 1] - values[i]
            if (left > 0) != (right > 0) and left != 0 and right != 0:
                try:
                    D = findroot(lambda x: diff(f, x), grid[i], tol=mpf(10) ** -36)
                    if not grid[i - 1] <= D <= grid[i + 1]:
                        raise ValueError
                except (ValueError, ZeroDivisionError):
                    D = grid[i]
                turns.append(D)
        self.turns = turns
        candidates = [mpf(0), dmax] + turns
        self.top = max(f(D) for D in candidates)
        self.mode = min(D for D in candidates if f(D) == self.top)
        # Split points: the turns, and half standard deviations about each peak.
        pts = set([mpf(0), dmax] + turns)
        for D in turns:
            curvature = diff(f, D, 2)
            if curvature < 0:
                w = sqrt(-1 / curvature)
                pts.update(D + j * w / 2 for j in range(-40, 41) if 0 < D + j * w / 2 < dmax)
        self.pts = sorted(pts)
        self.Z = self.integral(mpf(0), dmax)

    def density(self, D):
        return exp(self.p.log_l(D) - self.top)

    def integral(self, a, b, g=None):
        if not b > a:
            return mpf(0)
        g = g or self.density
        return quad(g, [a] + [x for x in self.pts if a < x < b] + [b])

    def cdf(self, x):
        return self.integral(mpf(0), x) / self.Z

    def quantile(self, q):
        return bisect(lambda x: self.cdf(x) - q, mpf(0), self.p.dmax, steps=80)

    def level_set(self, t):
        f, top = self.p.log_l, self.top
        g = lambda D: f(D) - top - t
        ends = [mpf(0)] + self.turns + [self.p.dmax]
        pieces = []
        for a, b in zip(ends, ends[1:]):
            ga, gb = g(a), g(b)
            if ga >= 0 and gb >= 0:
                piece = [a, b]
            elif ga >= 0:
                piece = [a, bisect(lambda D: -g(D), a, b)]
            elif gb >= 0:
                piece = [bisect(g, a, b), b]
            else:
                continue
            if pieces and pieces[-1][1] == piece[0]:
                pieces[-1][1] = piece[1]
            else:
                pieces.append(piece)
        return pieces

    def mass(self, pieces):
        return sum(self.integral(a, b) for a, b in pieces) / self.Z

    def region(self, level):
        level = mpf(level)
        lo, hi = mpf(-60), mpf(0)
        for _ in range(80):
            mid = (lo + hi) / 2
            if self.mass(self.level_set(mid)) >= level:
                lo = mid
            else:
                hi = mid
        return self.level_set((lo + hi) / 2)

    def figures(self):
        Z = self.Z
        mean = self.integral(mpf(0), self.p.dmax, lambda D: D * self.density(D)) / Z
        var = self.integral(mpf(0), self.p.dmax,
                            lambda D: (D - mean) ** 2 * self.density(D)) / Z
        return [self.mode, mean, sqrt(var), self.quantile(mpf('0.5')),
                self.quantile(mpf('0.025')), self.quantile(mpf('0.975'))]


BESIDE = dict(c='0.0177', b='-1.9e-5', a='0.08', var=('6e-7', '0', '0', '6.2e-6', '0', '4.3e-8'))
BIMODAL = dict(c='0.01', b='-0.02', a='0.05', var=('1e-10', '0', '0', '1e-8', '0', '1e-8'))
# The example data file's fit as the uncertainty window reads it (its texts), the covariance
# scaled by the fit's overdispersion 1.24846142233378.
EXAMPLE = dict(c='0.00287153239575', b='0.02298132394675', a='0.04285079376594',
               var=('5.09924789455529E-6', '-1.63090628695253E-5', '7.20734358615141E-6',
                    '0.00019238742655954', '-0.000104139655289424', '7.13367362298806E-5'))
EXAMPLE_SCALE = '1.24846142233378'

CASES = [
    # name, curve, X, N, dmax, k, levels
    ('bimodal 185 in 20000', BIMODAL, 185, 20000, 10, 1,
     ['0.5', '0.6', '0.7', '0.8', '0.9', '0.95']),
    ('bimodal 925 in 100000', BIMODAL, 925, 100000, 10, 1, ['0.95']),
    # A curve that barely falls before it rises: its peak lies between its turn and the dose of
    # the yield, a shallow trough beside it, both within a step of a coarse grid.
    ('peak beside the turn 21 in 1170', BESIDE, 21, 1170, 10, 1, ['0.95']),
    ('example 30 in 10, prior to 10 Gy', EXAMPLE, 30, 10, 10, EXAMPLE_SCALE, ['0.95']),
    ('example 30 in 10, prior to 100 Gy', EXAMPLE, 30, 10, 100, EXAMPLE_SCALE, ['0.95']),
]


def run(case):
    name, curve, X, N, dmax, k, levels = case
    r = Regions(Posterior(curve, X, N, dmax, mpf(k)))
    lines = ['// ' + name,
             '{' + ', '.join(mp.nstr(v, 20, strip_zeros=False) for v in r.figures()) + '},']
    for level in levels:
        pieces = r.region(level)
        lines.append(level + ': {' + ', '.join(
            '{' + mp.nstr(a, 20, strip_zeros=False) + ', ' + mp.nstr(b, 20, strip_zeros=False)
            + '}' for a, b in pieces) + '}')
    return '\n'.join(lines)


if __name__ == '__main__':
    # Cases named on the command line (a part of their name), or all of them.
    import sys
    chosen = [c for c in CASES if not sys.argv[1:] or any(a in c[0] for a in sys.argv[1:])]
    from multiprocessing import Pool
    with Pool(len(chosen)) as pool:
        for text in pool.map(run, chosen):
            print(text)
