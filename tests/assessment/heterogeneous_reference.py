#!/usr/bin/env python3
"""Reference values of heterogeneous_exposure_test.cpp, computed apart from the program with
mpmath at 40 digits.

The two-component Poisson mixture P(k) = w Pois(k; l1) + (1 - w) Pois(k; l2), l1 >= l2 >= 0:
the inner maximum solves the score equations (mpmath.findroot from a start found by a plain
floating-point EM); Dolphin's boundary fit (l2 = 0) solves l / (1 - e^-l) = X / M; the whole
body is the Poisson mean. Each profile log-likelihood is the best of the inner stationary point
of the two free parameters (findroot on their score) and the maxima on the faces of the
constrained space, found here by a fine scan and findroot, not by the program's closed forms.
The 95 % limits are where 2 (lhat - l_p) = 3.841458820694124, bracketed by a scan and halved to
40 digits. The doses are the roots of c + b D + A D^2 = l on the IAEA example curve, A = a G.

Run: python3 tests/assessment/heterogeneous_reference.py [case names] (about 4 minutes)
"""
import math

from mpmath import mp, mpf, exp, log, loggamma, findroot, sqrt, erfc

mp.dps = 40

CHI = mpf('3.841458820694124')
C, B, A = mpf('0.0012803190139270176'), mpf('0.0210387243280200226'), mpf('0.0630325340436019010')


def loglik(n, w, l1, l2):
    total = mpf(0)
    for k, nk in enumerate(n):
        if nk == 0:
            continue
        p = mpf(0)
        if w > 0:
            p += w * exp(-l1) * l1 ** k / exp(loggamma(k + 1))
        if w < 1:
            p += (1 - w) * exp(-l2) * (l2 ** k if l2 > 0 else (1 if k == 0 else 0)) / exp(
                loggamma(k + 1))
        if p == 0:
            return mpf('-inf')
        total += nk * log(p)
    return total


def score(n, w, l1, l2):
    """d l / d(w, l1, l2), by the quotient rule on each class."""
    gw = g1 = g2 = mpf(0)
    for k, nk in enumerate(n):
        if nk == 0:
            continue
        f1 = exp(-l1) * l1 ** k / exp(loggamma(k + 1))
        f2 = exp(-l2) * l2 ** k / exp(loggamma(k + 1))
        p = w * f1 + (1 - w) * f2
        gw += nk * (f1 - f2) / p
        g1 += nk * w * f1 * (k / l1 - 1) / p
        g2 += nk * (1 - w) * f2 * (k / l2 - 1) / p
    return [gw, g1, g2]


def float_em(n, x, fixed, steps=4000):
    w, l1, l2 = (float(v) for v in x)
    N = sum(n)
    X = sum(k * c for k, c in enumerate(n))
    for _ in range(steps):
        s0 = s1 = 0.0
        for k, c in enumerate(n):
            a = w * math.exp(-l1) * l1 ** k
            b = (1 - w) * math.exp(-l2) * l2 ** k
            t = a / (a + b)
            s0 += c * t
            s1 += c * t * k
        if fixed != 0:
            w = s0 / N
        if fixed != 1:
            l1 = s1 / s0
        if fixed != 2:
            l2 = (X - s1) / (N - s0)
    return [w, l1, l2]


def stationary(n, x, fixed):
    """The inner stationary point with parameter `fixed` held (None: all free)."""
    free = [i for i in range(3) if i != fixed]
    start = float_em(n, x, fixed)

    def f(*v):
        y = list(x)
        for i, vi in zip(free, v):
            y[i] = vi
        g = score(n, *y)
        return [g[i] for i in free]

    try:
        v = findroot(f, [mpf(start[i]) for i in free])
    except (ValueError, ZeroDivisionError):
        return None
    v = [v] if len(free) == 1 else list(v)
    y = list(x)
    for i, vi in zip(free, v):
        y[i] = vi
    w, l1, l2 = y
    if not (0 < w < 1 and l1 > l2 > 0):
        return None
    return y


def poisson_ll(n, lam):
    return loglik(n, mpf(1), lam, lam)


def stats(n):
    N = sum(n)
    X = sum(k * c for k, c in enumerate(n))
    return N, X, mpf(X) / N


def dolphin(n):
    N, X, m = stats(n)
    M = N - n[0]
    lam = findroot(lambda l: l / (1 - exp(-l)) - mpf(X) / M, mpf(X) / M)
    f = mpf(X) / (lam * N)
    return (f, lam, mpf(0)) if f < 1 else (mpf(1), m, m)


def face_max(fun, lo, hi, points=400):
    """The maximum of a smooth function on [lo, hi]: a scan, then findroot on its derivative."""
    best_x, best = None, mpf('-inf')
    for i in range(points + 1):
        x = lo + (hi - lo) * mpf(i) / points
        v = fun(x)
        if v > best:
            best_x, best = x, v
    if best_x is None or best_x in (lo, hi):
        return best
    try:
        x = findroot(lambda t: mp.diff(fun, t), best_x)
        if lo <= x <= hi:
            best = max(best, fun(x))
    except (ValueError, ZeroDivisionError, TypeError):  # TypeError: a complex step
        pass
    return best


class Profile:
    def __init__(self, n, mle):
        self.n, self.mle = n, mle
        self.N, self.X, self.m = stats(n)

    def __call__(self, i, v):
        n, m = self.n, self.m
        if i == 0:
            if v <= 0 or v >= 1:
                return poisson_ll(n, m)
            faces = [poisson_ll(n, m),
                     face_max(lambda l: loglik(n, v, l, mpf(0)), mpf('1e-6'), 4 * m + 10)]
        elif i == 1:
            faces = [poisson_ll(n, v), poisson_ll(n, min(m, v)),
                     face_max(lambda w: loglik(n, w, v, mpf(0)), mpf(0), mpf(1))]
        else:
            if v == 0:
                return loglik(n, *dolphin(n))
            faces = [poisson_ll(n, v), poisson_ll(n, max(m, v))]
        x = list(self.mle)
        x[i] = v
        if i == 1 and not (0 < x[2] < v):
            x[2] = v / 4
        if i == 2 and not x[1] > v:
            x[1] = v + m
        if i == 0 and not x[2] > 0:
            x[2] = m / 10  # a start off the face l2 = 0, whose own maximum is above
        if i != 0 and not 0.02 < x[0] < 0.98:
            x[0] = mpf('0.5')
        y = stationary(n, x, i)
        inner = [loglik(n, *y)] if y else []
        return max(faces + inner)


def limit(profile, lhat, est, i, side):
    bound = mpf(1) if (i == 0 and side > 0) else (mpf(0) if side < 0 else None)
    if est == bound:
        return bound
    excess = lambda v: 2 * (lhat - profile(i, v)) - CHI
    h = mpf('0.02') if i == 0 else max(est / 20, mpf('0.01'))
    prev = est
    for _ in range(80):
        v = est + side * h
        if bound is not None and (v - bound) * side >= 0:
            v = bound if i != 1 else prev / 2
        if excess(v) >= 0:
            a, b = (prev, v) if side > 0 else (v, prev)
            for _ in range(140):
                mid = (a + b) / 2
                if (excess(mid) >= 0) == (side > 0):
                    b = mid
                else:
                    a = mid
            return (a + b) / 2
        if v == bound:
            return bound
        prev = v
        h *= 2
    return None


def dose(lam, G=1):
    if lam <= C:
        return mpf(0)
    a = A * G
    return (sqrt(B * B + 4 * a * (lam - C)) - B) / (2 * a)


def g_function(t, t0):
    x = mpf(t) / t0
    return 2 / x ** 2 * (x - 1 + exp(-x))


def evaluate(n, d0='2.7', G=1):
    N, X, m = stats(n)
    ld = loglik(n, *dolphin(n))
    lw = poisson_ll(n, m)
    best, mle = ld, dolphin(n)
    for w0 in ('0.2', '0.5', '0.8'):
        for s in ('0.1', '0.5'):
            l2 = mpf(s) * m
            l1 = (m - (1 - mpf(w0)) * l2) / mpf(w0)
            y = stationary(n, [mpf(w0), l1, l2], None)
            if y and loglik(n, *y) > best:
                best, mle = loglik(n, *y), y
    w, l1, l2 = mle
    prof = Profile(n, mle)
    out = {'omega': w, 'lambda1': l1, 'lambda2': l2, 'loglik': best}
    for i, name in enumerate(('omega', 'lambda1', 'lambda2')):
        out[name + '_lcl'] = limit(prof, best, mle[i], i, -1)
        out[name + '_ucl'] = limit(prof, best, mle[i], i, +1)
    for j in ('1', '2'):
        for suffix in ('', '_lcl', '_ucl'):
            out['dose' + j + suffix] = dose(out['lambda' + j + suffix], G)
    e = exp(-(out['dose1'] - out['dose2']) / mpf(d0))
    out['fraction1'] = w / (w + (1 - w) * e)
    out['loglik_whole_body'] = lw
    out['loglik_dolphin'] = ld
    for key, dev in (('dolphin_vs_whole', 2 * (ld - lw)), ('two_vs_dolphin', 2 * (best - ld))):
        out['deviance_' + key] = dev
        # Half the chi-square(1) tail: P(chi2_1 > x) = erfc(sqrt(x / 2)).
        out['p_' + key] = erfc(sqrt(dev / 2)) / 2
    return out


CASES = [
    ('TwoDoses', [160, 55, 19, 17, 9, 4], '2.7', 1),
    ('DolphinBoundary', [302, 28, 22, 8, 1], '2.7', 1),
    ('TwoDosesProtracted', [160, 55, 19, 17, 9, 4], '2', g_function(3, 2)),
]

if __name__ == '__main__':
    import sys
    for name, n, d0, G in CASES:
        if len(sys.argv) > 1 and name not in sys.argv[1:]:
            continue
        print(name, n, 'D0', d0, 'G', mp.nstr(G, 20))
        for key, value in evaluate(n, d0, G).items():
            print('   ', key, mp.nstr(value, 20) if value is not None else None)


# The profiles maximised globally, for the samples on which a climb from one start stops at a
# local maximum. Each profile is found in two steps written apart from the program: a fine scan
# in floating point over the free parameters (omega at its best for each pair of yields by
# bisection on its decreasing score), then the best point refined at 40 digits (findroot on the
# score of the free parameters, or on the derivative along a face), against every face's own
# maximum. Each limit is bracketed by a scan of the deviance outward from the estimate and found
# by bisection to 40 digits.

def _float_ll(n, w, l1, l2):
    total = 0.0
    for k, c in enumerate(n):
        if c == 0:
            continue
        lf = math.lgamma(k + 1)
        a = w * math.exp(-l1 + k * math.log(l1) - lf) if (w > 0 and l1 > 0) else (
            w if (w > 0 and k == 0) else 0.0)
        b = (1 - w) * math.exp(-l2 + k * math.log(l2) - lf) if (w < 1 and l2 > 0) else (
            (1 - w) if (w < 1 and k == 0) else 0.0)
        if a + b <= 0:
            return float('-inf')
        total += c * math.log(a + b)
    return total


def _float_best_omega(n, l1, l2):
    """omega in [0, 1] maximising the concave log-likelihood, by bisection on its score."""
    def score(w):
        g = 0.0
        for k, c in enumerate(n):
            if c == 0:
                continue
            lf = math.lgamma(k + 1)
            p1 = math.exp(-l1 + k * math.log(l1) - lf) if l1 > 0 else (1.0 if k == 0 else 0.0)
            p2 = math.exp(-l2 + k * math.log(l2) - lf) if l2 > 0 else (1.0 if k == 0 else 0.0)
            d = w * p1 + (1 - w) * p2
            if d <= 0:
                return float('inf') if p1 > p2 else float('-inf')
            g += c * (p1 - p2) / d
        return g
    if score(1.0) >= 0:
        return 1.0
    if score(0.0) <= 0:
        return 0.0
    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = math.sqrt(lo * hi) if lo > 0 else (hi / 1024 if hi > 1e-300 else hi / 2)
        if mid <= lo or mid >= hi:
            mid = (lo + hi) / 2
        if score(mid) > 0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def _grid(lo, hi, scale, count=300):
    """Points in [lo, hi]: evenly spaced, and geometric from lo at the sample's scale."""
    pts = {lo, hi}
    for i in range(1, count):
        pts.add(lo + (hi - lo) * i / count)
    x = scale * 2.0 ** -20
    while lo + x < hi:
        pts.add(lo + x)
        x *= 1.25
    return sorted(pts)


def _refine(n, y, fixed):
    """The stationary point near y of the free parameters at 40 digits, if it lies inside."""
    free = [i for i in range(3) if i != fixed]

    def f(*v):
        z = list(y)
        for i, vi in zip(free, v):
            z[i] = vi
        g = score(n, *z)
        return [g[i] for i in free]
    try:
        v = findroot(f, [mpf(y[i]) for i in free])
    except (ValueError, ZeroDivisionError, TypeError):
        return None
    if any(isinstance(t, mp.mpc) for t in list(v)):
        return None
    z = [mpf(t) for t in y]
    for i, vi in zip(free, list(v)):
        z[i] = vi
    if not (0 < z[0] < 1 and z[1] > z[2] > 0):
        return None
    return z


class GlobalProfile:
    def __init__(self, n):
        self.n = n
        self.N, self.X, self.m = stats(n)
        self.kmax = max(k for k, c in enumerate(n) if c > 0)
        self.cache = {}

    def faces(self, i, v):
        n, m = self.n, self.m
        if i == 0:
            return [poisson_ll(n, m),
                    face_max(lambda l: loglik(n, v, l, mpf(0)), mpf('1e-6') * m, 4 * m + 10)]
        if i == 1:
            # On l2 = 0 every cell with an aberration is at l1: the best omega in closed form,
            # (N - n0) / (N (1 - e^-l1)), at most 1.
            w = min(mpf(self.N - n[0]) / (self.N * (1 - exp(-v))), mpf(1))
            return [poisson_ll(n, v), poisson_ll(n, min(m, v)), loglik(n, w, v, mpf(0))]
        if v == 0:
            return [loglik(n, *dolphin(n))]
        return [poisson_ll(n, v), poisson_ll(n, max(m, v))]

    def __call__(self, i, v):
        key = (i, v)
        if key in self.cache:
            return self.cache[key]
        n, fv, m = self.n, float(v), float(self.m)
        best_ll, best = float('-inf'), None
        if i == 1:
            for l2 in _grid(0.0, min(fv, self.kmax), m):
                if l2 >= fv:
                    continue
                w = _float_best_omega(n, fv, l2)
                ll = _float_ll(n, w, fv, l2)
                if ll > best_ll:
                    best_ll, best = ll, [w, fv, l2]
        elif i == 2:
            for l1 in _grid(fv, max(fv, self.kmax), max(self.kmax - fv, m)):
                if l1 <= fv:
                    continue
                w = _float_best_omega(n, l1, fv)
                ll = _float_ll(n, w, l1, fv)
                if ll > best_ll:
                    best_ll, best = ll, [w, l1, fv]
        else:
            for l1 in _grid(m / 50, self.kmax, m, 60):
                for l2 in _grid(0.0, l1, m, 60):
                    if l2 >= l1:
                        continue
                    ll = _float_ll(n, fv, l1, l2)
                    if ll > best_ll:
                        best_ll, best = ll, [fv, l1, l2]
        candidates = self.faces(i, v)
        if best is not None:
            best[i] = v
            z = _refine(n, best, i)
            if z is not None:
                candidates.append(loglik(n, *z))
            elif i != 0:
                candidates.append(self.line_max(i, v, best))
        value = max(candidates)
        self.cache[key] = value
        return value


    def best_omega_mp(self, l1, l2, w0):
        """omega at 40 digits: bisection on the decreasing score in log omega from the float
        start's decade, then Newton."""
        n = self.n
        terms = []
        for k, nk in enumerate(n):
            if nk:
                f1 = exp(-l1) * l1 ** k / exp(loggamma(k + 1))
                f2 = exp(-l2) * (l2 ** k if l2 > 0 else (1 if k == 0 else 0)) / exp(loggamma(k + 1))
                terms.append((nk, f1, f2))

        def g(w):
            return sum(nk * (f1 - f2) / (w * f1 + (1 - w) * f2) for nk, f1, f2 in terms)
        lo, hi = mpf(w0) / 8, min(mpf(w0) * 8, mpf(1) - mpf('1e-30'))
        if not (g(lo) > 0 > g(hi)):
            lo, hi = mpf('1e-300'), mpf(1) - mpf('1e-30')
        for _ in range(60):
            mid = sqrt(lo * hi)
            if g(mid) > 0:
                lo = mid
            else:
                hi = mid
        try:
            return findroot(g, (lo, hi), solver='anderson')
        except (ValueError, ZeroDivisionError, TypeError):
            return sqrt(lo * hi)

    def line_max(self, i, v, best):
        """Where the two-dimensional refinement fails: golden-section search at 40 digits along
        the scanned yield around the scan's best point, omega at its best at each."""
        n = self.n
        j = 2 if i == 1 else 1
        x0 = mpf(best[j])
        lo, hi = x0 / 2, x0 * 2
        if i == 2:
            lo = max(lo, v * (1 + mpf('1e-30')))

        def f(x):
            y = [None, None, None]
            y[i], y[j] = v, x
            w = self.best_omega_mp(y[1], y[2], best[0])
            return loglik(n, w, y[1], y[2])
        phi = (sqrt(5) - 1) / 2
        a, b = lo, hi
        c, d = b - phi * (b - a), a + phi * (b - a)
        fc, fd = f(c), f(d)
        for _ in range(90):
            if fc > fd:
                b, d, fd = d, c, fc
                c = b - phi * (b - a)
                fc = f(c)
            else:
                a, c, fc = c, d, fd
                d = a + phi * (b - a)
                fd = f(d)
        return max(fc, fd)


def global_limit(profile, lhat, est, i, side, m):
    bound = mpf(1) if (i == 0 and side > 0) else (mpf(0) if side < 0 else None)
    if est == bound:
        return bound
    excess = lambda v: 2 * (lhat - profile(i, v)) - CHI
    h = mpf('0.02') if i == 0 else max(est / 20, m / 100)
    prev = est
    for _ in range(200):
        v = est + side * h
        if bound is not None and (v - bound) * side >= 0:
            v = bound if i != 1 else prev / 2
        if excess(v) >= 0:
            a, b = (prev, v) if side > 0 else (v, prev)
            for _ in range(60):
                mid = (a + b) / 2
                if (excess(mid) >= 0) == (side > 0):
                    b = mid
                else:
                    a = mid
            # The last digits by the secant within the bracket.
            try:
                r = findroot(excess, (a, b), solver='anderson')
                if a <= r <= b:
                    return r
            except (ValueError, ZeroDivisionError, TypeError):  # TypeError: a complex step
                pass
            for _ in range(80):
                mid = (a + b) / 2
                if (excess(mid) >= 0) == (side > 0):
                    b = mid
                else:
                    a = mid
            return (a + b) / 2
        if v == bound:
            return bound
        prev = v
        h *= 2
    return None


def evaluate_global(n):
    """The maximum and its six limits with the profiles maximised globally."""
    N, X, m = stats(n)
    ld = loglik(n, *dolphin(n))
    lw = poisson_ll(n, m)
    best, mle = ld, list(dolphin(n))
    for w0 in ('0.05', '0.2', '0.5', '0.8', '0.95'):
        for s in ('0.05', '0.3', '0.7'):
            l2 = mpf(s) * m
            l1 = (m - (1 - mpf(w0)) * l2) / mpf(w0)
            y = stationary(n, [mpf(w0), l1, l2], None)
            if y and loglik(n, *y) > best:
                best, mle = loglik(n, *y), y
    prof = GlobalProfile(n)
    out = {'omega': mle[0], 'lambda1': mle[1], 'lambda2': mle[2], 'loglik': best,
           'loglik_whole_body': lw, 'loglik_dolphin': ld}
    for i, name in enumerate(('omega', 'lambda1', 'lambda2')):
        out[name + '_lcl'] = global_limit(prof, best, mle[i], i, -1, m)
        if i == 1 and 2 * (best - lw) < CHI:
            out[name + '_ucl'] = None  # the profile tends to the whole body's from above
        else:
            out[name + '_ucl'] = global_limit(prof, best, mle[i], i, +1, m)
    return out


GLOBAL_CASES = [
    ('ExampleCurveSample', [1022, 1246, 775, 332, 112, 32, 9, 2]),
    ('PoissonAt17', [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 4, 5, 7, 8, 9, 10, 10, 9, 8, 7, 6, 4, 3, 2,
                     2, 1, 1]),
    ('LocalMaximumAtLambda2Upper', [1240, 489, 101, 14, 3, 1]),
    ('TinyLambda2', [2147483640, 5, 2]),
    ('SlowSample', [6, 29, 74, 133, 189, 220, 217, 185, 139, 93, 56, 30, 16, 7, 3]),
]

if __name__ == '__main__':
    import sys
    for name, n in GLOBAL_CASES:
        if len(sys.argv) > 1 and name not in sys.argv[1:]:
            continue
        print(name, n)
        for key, value in evaluate_global(n).items():
            print('   ', key, mp.nstr(value, 20) if value is not None else None)
