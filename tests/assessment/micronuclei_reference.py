#!/ usr / bin / env python3
""
    "Reference values of micronuclei_test.cpp, computed apart from the program with mpmath at 40
    digits
        .

    The curve : Mayakannan et al.(2018),
    binucleated cells with 0, 1, 2, ... micronuclei at each dose,
    fitted here by Poisson maximum
    likelihood(c + b D + a D ^ 2, Newton's method on the score equations),
    its covariance the inverse of the Fisher information,
    and Pearson's phi = chi^2/df over the dose groups;
the program is given the coefficients,
    the covariance and phi as doubles(printed below with 17 digits),
    and scales the covariance by phi > 1 itself.

                                       Each sample : N,
    X, the variance(sum k ^ 2 n_k - X ^ 2 / N) / (N - 1), DI, u;
f = max(1, DI);
sigma_y;
the dose as the larger root of the curve;
the delta method with the gradient by numerical differentiation(mpmath.diff); Merkle's yield limits f P^-1((1 -/+ p)/2; X/f (+1)) / N from the
regularized incomplete gamma solved by bisection, and the dose limits by a scan of the band in
steps of 0.001 Gy and bisection in the first bracket that changes sign.

Run: python3 tests/assessment/micronuclei_reference.py
"""
from mpmath import mp, mpf, sqrt, gammainc, findroot, erfinv, diff, matrix, inverse

mp.dps = 40

MAYAKANNAN = [
    (0, [7326, 174]),
    (mpf('0.1'), [2440, 60]),
    (mpf('0.25'), [2865, 85]),
    (mpf('0.5'), [2889, 111]),
    (1, [1542, 63, 4, 1]),
    (2, [1294, 101, 10, 3, 1]),
    (3, [1332, 132, 21, 5]),
    (4, [1231, 180, 40, 11, 3, 1]),
    (5, [1047, 216, 42, 8, 1]),
    (6, [1202, 254, 57, 19, 2, 1, 2]),
]


def totals(counts):
    N = sum(counts)
    X = sum(k * n for k, n in enumerate(counts))
    S = sum(k * k * n for k, n in enumerate(counts))
    return N, X, S


def poisson_fit(rows):
#Score equations sum(X_i - N_i mu_i) / mu_i g_i = 0, Newton with the observed information.
    data = [(mpf(D), *totals(c)) for D, c in rows]
    theta = matrix([mpf('0.02'), mpf('0.02'), mpf('0.01')])
    for _ in range(100):
        score = matrix(3, 1)
        info = matrix(3, 3)
        for D, N, X, _ in data:
            g = [mpf(1), D, D * D]
            mu = theta[0] + theta[1] * D + theta[2] * D * D
            for i in range(3):
                score[i] += (X - N * mu) / mu * g[i]
                for j in range(3):
                    info[i, j] += X / (mu * mu) * g[i] * g[j]
        step = inverse(info) * score
        theta = theta + step
        if max(abs(s) for s in step) < mpf(10) ** -35:
            break
    fisher = matrix(3, 3)
    chi2 = mpf(0)
    for D, N, X, _ in data:
        g = [mpf(1), D, D * D]
        mu = theta[0] + theta[1] * D + theta[2] * D * D
        chi2 += (X - N * mu) ** 2 / (N * mu)
        for i in range(3):
            for j in range(3):
                fisher[i, j] += N * g[i] * g[j] / mu
    return theta, inverse(fisher), chi2 / (len(data) - 3)


def bisect(f, lo, hi):
#The root of f in[lo, hi], where f(lo) < 0 <= f(hi), halved to 40 digits and polished.
    for _ in range(200):
        mid = (lo + hi) / 2
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    return findroot(f, (lo + hi) / 2)


def gamma_quantile(s, p):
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
    if f(mpf(0)) >= 0:
        return mpf(0)
    step, D = mpf('0.001'), mpf(0)
    while D < 100:
        if f(D + step) >= 0:
            return bisect(f, D, D + step)
        D += step
    return None


def dose_of(c, b, a, y):
    return (-b + sqrt(b * b + 4 * a * (y - c))) / (2 * a)


def show(name, value):
    print(f"  {name} = {value if isinstance(value, str) else mp.nstr(value, 20)}")


theta, cov, phi = poisson_fit(MAYAKANNAN)
print("Mayakannan, Poisson fit (as the test types it, 17 digits)")
for name, v in (("c", theta[0]), ("b", theta[1]), ("a", theta[2])):
    print(f"  {name} = {mp.nstr(v, 17)}")
for name, (i, j) in (("var_c", (0, 0)), ("cov_cb", (0, 1)), ("cov_ca", (0, 2)),
                     ("var_b", (1, 1)), ("cov_ba", (1, 2)), ("var_a", (2, 2))):
    print(f"  {name} = {mp.nstr(cov[i, j], 17)}")
print(f"  phi = {mp.nstr(phi, 17)}")

#What the program is given : doubles; it multiplies the covariance by phi.
c, b, a = (mpf(float(theta[i])) for i in range(3))
P = mpf(float(phi))
V = [[mpf(float(cov[i, j])) * P for j in range(3)] for i in range(3)]
CURVE = (c, b, a, V)


def case(name, counts):
    print(name)
    N, X, S = totals(counts)
    y = mpf(X) / N
    var = (S - mpf(X) ** 2 / N) / (N - 1)
    DI = var / y if X > 0 else None
    show("N", N)
    show("X", X)
    show("y", y)
    show("variance", var)
    if DI is not None:
        show("DI", DI)
        show("u", (DI - 1) * sqrt((N - 1) / (2 * (1 - mpf(1) / X))))
    f = max(mpf(1), DI) if DI is not None else mpf(1)
    sy = sqrt(var / N) if DI is not None and DI > 1 else sqrt(mpf(X)) / N
    show("f", f)
    show("sigma_y", sy)
    above = y > c
    if above:
        D = dose_of(c, b, a, y)
        show("dose", D)
        grad = [diff(lambda t: dose_of(t, b, a, y), c), diff(lambda t: dose_of(c, t, a, y), b),
                diff(lambda t: dose_of(c, b, t, y), a), diff(lambda t: dose_of(c, b, a, t), y)]
        v = sum(grad[i] * V[i][j] * grad[j] for i in range(3) for j in range(3))
        sd = sqrt(v + grad[3] ** 2 * sy ** 2)
        z = sqrt(2) * erfinv(mpf('0.95'))
        show("sigma_D", sd)
        show("D_lcl", max(D - z * sd, 0))
        show("D_ucl", D + z * sd)
    else:
        show("dose", "0 (below the curve)")
    for level in (mpf('0.83'), mpf('0.95')):
        R = sqrt(chi2_quantile(3, level))
        yl = f * gamma_quantile(X / f, (1 - level) / 2) / N if X > 0 else mpf(0)
        yu = f * gamma_quantile(X / f + 1, (1 + level) / 2) / N
        lo = first_crossing(lambda D: band(CURVE, D, +1, R) - yl)
        hi = first_crossing(lambda D: band(CURVE, D, -1, R) - yu)
        print(f"  Merkle {level}:")
        for n, v in (("R", R), ("yl", yl), ("yu", yu), ("lo", lo), ("hi", hi)):
            show(n, v)


case("the issue's sample: over-dispersed", [820, 130, 35, 10, 4, 1])
case("under-dispersed, DI below 1", [900, 95, 5])
case("DI exactly 1", [361, 112, 28])
case("a yield below c", [990, 10])
case("a large sample", [30000, 14000, 4500, 1200, 250, 50])
