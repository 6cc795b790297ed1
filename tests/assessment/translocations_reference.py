#!/usr/bin/env python3
"""Reference values of translocations_test.cpp, computed apart from the program with mpmath at
40 digits: the dose read off the curve's induced part b D + a D^2 where a background is
subtracted (c, its variance and covariances left out, the band on two coefficients), the genome
factor from the DNA contents by the fractions of each colour, the
background of the pooled age model, the full-genome yield, the exact gamma quantiles, the band
crossings by a scan in steps of 0.001 Gy and bisection in the first bracket that changes sign,
and the delta method with the gradient by numerical differentiation (mpmath.diff).

Run: python3 tests/assessment/translocations_reference.py
"""
from mpmath import mp, mpf, sqrt, exp, gammainc, findroot, erfinv, diff

mp.dps = 40

MORTON = [263, 255, 214, 203, 194, 183, 171, 155, 145, 144, 144, 143, 114, 109, 106, 98, 92, 85,
          67, 72, 50, 56, 164, 59]
GRCH38 = [248956422, 242193529, 198295559, 190214555, 181538259, 170805979, 159345973, 145138636,
          138394717, 133797422, 135086622, 133275309, 114364328, 107043718, 101991189, 90338345,
          83257441, 80373285, 58617616, 64444167, 46709983, 50818468, 156040895, 57227415]


def index(name):
    return {'X': 22, 'Y': 23}.get(name, None) if isinstance(name, str) else name - 1


def genome_factor(colours, male, table):
    copies = [2] * 22 + [1 if male else 2, 1 if male else 0]
    total = sum(mpf(table[i]) * copies[i] for i in range(24))
    f = [sum(mpf(table[index(k)]) * copies[index(k)] for k in c) / total for c in colours]
    s = sum(x * (1 - x) for x in f)
    s -= sum(f[i] * f[j] for i in range(len(f)) for j in range(i + 1, len(f)))
    return 2 / mpf('0.974') * s, f


def sigurdson(age, female, smoker):
    r = exp(mpf('-7.925')) + exp(mpf('-9.284')) * age * exp(mpf('0.01062') * age)
    if female:
        r *= mpf('0.92')
    if smoker:
        r *= mpf('1.19')
    return r


def bisect(f, lo, hi):
    # The root of f in [lo, hi], where f(lo) < 0 <= f(hi), halved to 40 digits and polished.
    for _ in range(200):
        mid = (lo + hi) / 2
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    return findroot(f, (lo + hi) / 2)


def gamma_quantile(s, p):
    # The x with P(s, x) = p, bracketed between 0 and far above the mean.
    s = mpf(s)
    return bisect(lambda x: gammainc(s, 0, x, regularized=True) - p, mpf(0),
                  s + 20 * sqrt(s) + 20)


def chi2_quantile(k, p):
    return 2 * gamma_quantile(mpf(k) / 2, p)


def band(curve, D, sign, R):
    c, b, a, V = curve
    g = [1, D, D * D]
    s2 = sum(g[i] * V[i][j] * g[j] for i in range(3) for j in range(3))
    return c + b * D + a * D * D + sign * R * sqrt(s2)


def first_crossing(f):
    # The first D from 0 where f turns from negative to 0 or more; 0 when f(0) >= 0.
    if f(mpf(0)) >= 0:
        return mpf(0)
    step, D = mpf('0.001'), mpf(0)
    while D < 100:
        if f(D + step) >= 0:
            return bisect(f, D, D + step)
        D += step
    return None


def merkle(curve, level, X, NF, r):
    # The band's degrees of freedom: the coefficients with a variance.
    R = sqrt(chi2_quantile(sum(1 for i in range(3) if curve[3][i][i] != 0), level))
    yl = (gamma_quantile(X, (1 - level) / 2) if X > 0 else 0) / NF - r
    yu = gamma_quantile(X + 1, (1 + level) / 2) / NF - r
    yl, yu = max(yl, 0), max(yu, 0)
    lo = first_crossing(lambda D: band(curve, D, +1, R) - yl)
    # The upper limit: where the lower band rises to y_U (it starts below it, or no dose is
    # compatible with the band).
    if band(curve, mpf(0), -1, R) > yu:
        return R, yl, yu, "none (no dose is compatible)", "none"
    hi = first_crossing(lambda D: band(curve, D, -1, R) - yu)
    return R, yl, yu, lo, hi


def dose_of(c, b, a, y):
    return (-b + sqrt(b * b + 4 * a * (y - c))) / (2 * a)


def delta(curve, X, NF, y, sr):
    c, b, a, V = curve
    D = dose_of(c, b, a, y)
    grad = [diff(lambda t: dose_of(t, b, a, y), c), diff(lambda t: dose_of(c, t, a, y), b),
            diff(lambda t: dose_of(c, b, t, y), a), diff(lambda t: dose_of(c, b, a, t), y)]
    sy = sqrt(mpf(X) / NF ** 2 + sr * sr)
    var = sum(grad[i] * V[i][j] * grad[j] for i in range(3) for j in range(3)) + grad[3] ** 2 * sy ** 2
    sd = sqrt(var)
    z = sqrt(2) * erfinv(mpf('0.95'))
    return sy, sd, max(y - z * sy, 0), max(y + z * sy, 0), max(D - z * sd, 0), D + z * sd


def show(name, value):
    print(f"  {name} = {value if isinstance(value, str) else mp.nstr(value, 20)}")


# A published curve (full genome) with its covariance, as doubles read it.
PUBLISHED = (mpf(0.006560406), mpf(0.027197296), mpf(0.057982322),
        [[mpf(4.214126e-6), mpf(-1.085032e-5), mpf(3.085987e-6)],
         [mpf(-1.085032e-5), mpf(9.844959e-5), mpf(-3.545193e-5)],
         [mpf(3.085987e-6), mpf(-3.545193e-5), mpf(2.144548e-5)]])


def induced(curve):
    # A background subtracted takes the place of c: the curve's induced part b D + a D^2, with
    # no variance of c and no covariances of it.
    c, b, a, V = curve
    W = [[V[i][j] if i > 0 and j > 0 else mpf(0) for j in range(3)] for i in range(3)]
    return (mpf(0), b, a, W)


def case(name, curve, X, N, F, r, sr, subtracted=None):
    print(name)
    if subtracted if subtracted is not None else r > 0:
        curve = induced(curve)
    NF = N * F
    y = mpf(X) / NF - r
    show("F", F)
    show("r", r)
    show("y", y)
    if y >= curve[0]:
        show("dose", dose_of(curve[0], curve[1], curve[2], y))
    for level in (mpf('0.83'), mpf('0.95')):
        R, yl, yu, lo, hi = merkle(curve, level, X, NF, r)
        print(f"  Merkle {level}:")
        for n, v in (("R", R), ("yl", yl), ("yu", yu), ("lo", lo), ("hi", hi)):
            show(n, v)
    sy = sqrt(mpf(X) / NF ** 2 + sr * sr)
    z = sqrt(2) * erfinv(mpf('0.95'))
    show("sigma_y", sy)
    show("y_lcl", max(y - z * sy, 0))
    show("y_ucl", max(y + z * sy, 0))
    if y >= curve[0]:
        _, sd, _, _, dl, du = delta(curve, X, NF, y, sr)
        show("sigma_D", sd)
        show("D_lcl", dl)
        show("D_ucl", du)


print("genome factors")
for colours, male, table, label in (([[1, 2, 4], [3, 5, 6]], True, MORTON, "124/356 male Morton"),
                                    ([[1, 4, 11]], False, MORTON, "1,4,11 female Morton"),
                                    ([[1, 2, 4], [3, 5, 6]], True, GRCH38, "124/356 male GRCh38"),
                                    ([[1, 'X'], [2, 'Y'], [22]], True, MORTON, "1X/2Y/22 male Morton"),
                                    ([[1, 'X'], [2], [22]], False, GRCH38, "1X/2/22 female GRCh38")):
    F, f = genome_factor(colours, male, table)
    print(f"  {label}: F = {mp.nstr(F, 20)}  fractions {[mp.nstr(x, 20) for x in f]}")
print("background")
for age, female, smoker in ((0, False, False), (45, False, True), (60, True, False),
                            (120, True, True), (mpf('37.5'), False, False)):
    print(f"  age {age} female {female} smoker {smoker}: {mp.nstr(sigurdson(age, female, smoker), 20)}")

case("published: 100 in 361, F = 0.585, no background", PUBLISHED, 100, 361, mpf(0.585), 0, 0)
F, _ = genome_factor([[1, 2, 4], [3, 5, 6]], True, MORTON)
F = mpf(float(F))  # the program rounds F to a double before it uses it
r = mpf(float(sigurdson(45, False, True)))
case("painted 1,2,4;3,5,6 male Morton, age 45 smoker, 100 in 361", PUBLISHED, 100, 361, F, r, 0)
case("typed F 0.3, background 0.005 sd 0.002, 40 in 500", PUBLISHED, 40, 500, mpf(0.3),
     mpf(0.005), mpf(0.002))
case("typed F 0.3, background 0.02, 2 in 1000: below the background", PUBLISHED, 2, 1000, mpf(0.3),
     mpf(0.02), 0)
r = mpf(float(sigurdson(60, False, False)))
case("F 0.585, age 60 male never-smoker, 128 in 20000: at the expected background", PUBLISHED,
     128, 20000, mpf(0.585), r, 0)
