#!/usr/bin/env python3
"""Reference values of cell_distributions_test.cpp, computed apart from the program with mpmath at
50 digits: the per-dose moments from the class counts, the u-test, the maximum of the Poisson (or
weighted quasi-) likelihood found by Newton's method with the exact Hessian, the
covariance as the inverse of the expected information (mpmath matrices), the Pearson statistic,
chi-square and Student's t tail probabilities through the regularized incomplete gamma and beta
functions, and the Wald comparison of two curves.

Run: python3 tests/calibration/cell_distributions_reference.py
"""
from mpmath import mp, mpf, sqrt, matrix, gammainc, betainc, inverse

mp.dps = 50

IAEA = [(0, [4992, 8]), (0.1, [4988, 14]), (0.25, [1987, 20, 1]), (0.5, [1947, 55]),
        (0.75, [1736, 92, 4]), (1, [1064, 99, 5]), (1.5, [474, 76, 12]), (2, [251, 63, 17, 2]),
        (3, [104, 72, 15, 2]), (4, [35, 41, 21, 4, 2]), (5, [11, 19, 11, 9, 6, 3])]
MN = [(0, [7326, 174]), (0.1, [2440, 60]), (0.25, [2865, 85]), (0.5, [2889, 111]),
      (1, [1542, 63, 4, 1]), (2, [1294, 101, 10, 3, 1]), (3, [1332, 132, 21, 5]),
      (4, [1231, 180, 40, 11, 3, 1]), (5, [1047, 216, 42, 8, 1]), (6, [1202, 254, 57, 19, 2, 1, 2])]
# A control without aberrations: the maximum lies at c <= 0.
ZERO_CONTROL = [(0, [3000]), (0.5, [980, 20]), (1, [900, 60, 2]), (2, [700, 150, 20, 2]),
                (3, [400, 180, 50, 10, 1])]
U_CASES = [[4966, 32, 2], [4934, 60, 6], [2470, 1881, 424, 168, 44, 10, 3]]


def moments(counts):
    N = sum(mpf(n) for n in counts)
    X = sum(k * mpf(n) for k, n in enumerate(counts))
    S2 = sum(k * k * mpf(n) for k, n in enumerate(counts))
    y = X / N
    var = (S2 - X * X / N) / (N - 1)
    di = var / y if X >= 1 else None
    u = (di - 1) * sqrt((N - 1) / (2 * (1 - 1 / X))) if X >= 2 else None
    return N, X, y, var, di, u


def chi2_sf(x, df):
    return gammainc(mpf(df) / 2, mpf(x) / 2, mp.inf, regularized=True)


def t_two_sided(t, df):
    # P(|T| > |t|) = I_{df/(df+t^2)}(df/2, 1/2)
    return betainc(mpf(df) / 2, mpf(1) / 2, 0, df / (df + t * t), regularized=True)


def fit(data, linear=False, phis=None, hold_c=False):
    rows = [(mpf(d), *moments(c)[:2]) for d, c in data]
    phis = phis or [mpf(1)] * len(rows)
    free = ([] if hold_c else [0]) + [1] + ([] if linear else [2])
    def g(D):
        return [mpf(1), D, D * D]
    def mu(beta, D):
        full = [mpf(0)] * 3
        for j, i in enumerate(free):
            full[i] = beta[j]
        return sum(full[i] * g(D)[i] for i in range(3))
    def score(*beta):
        return [sum((X - N * mu(beta, D)) / (phi * mu(beta, D)) * g(D)[i]
                    for (D, N, X), phi in zip(rows, phis) if mu(beta, D) != 0) for i in free]
    # Newton's method on the (weighted) log-likelihood with its exact Hessian, from a flat curve
    # at the mean yield, halving a step that leaves a mean below zero or lowers the likelihood.
    def loglik(beta):
        return sum((X * mp.log(mu(beta, D)) if X else 0) / phi - N * mu(beta, D) / phi
                   for (D, N, X), phi in zip(rows, phis))
    def feasible(beta):
        return all(mu(beta, D) > 0 or (X == 0 and mu(beta, D) == 0) for D, N, X in rows)
    total_x = sum(X for _, _, X in rows)
    total_n = sum(N for _, N, _ in rows)
    beta = [total_x / total_n if i == 0 else mpf(0) for i in free]
    if hold_c:
        beta = [total_x / total_n / 10] + [mpf(0)] * (len(free) - 1)
    for _ in range(500):
        grad = matrix(score(*beta))
        hess = matrix(len(free), len(free))
        for (D, N, X), phi in zip(rows, phis):
            m = mu(beta, D)
            if m == 0:
                continue
            for p, i in enumerate(free):
                for q, j in enumerate(free):
                    hess[p, q] -= X * g(D)[i] * g(D)[j] / (phi * m * m)
        step = -(inverse(hess) * grad)
        t = mpf(1)
        old = loglik(beta)
        while True:
            trial = [beta[p] + t * step[p] for p in range(len(free))]
            if feasible(trial) and loglik(trial) >= old - mpf(10) ** -45:
                break
            t /= 2
        beta = trial
        if max(abs(t * step[p]) for p in range(len(free))) < mpf(10) ** -45:
            break
    info = matrix(len(free), len(free))
    for (D, N, X), phi in zip(rows, phis):
        m = mu(beta, D)
        if m == 0:
            continue
        for p, i in enumerate(free):
            for q, j in enumerate(free):
                info[p, q] += N * g(D)[i] * g(D)[j] / (phi * m)
    cov = inverse(info)
    chi2 = sum((X - N * mu(beta, D)) ** 2 / (phi * N * mu(beta, D))
               for (D, N, X), phi in zip(rows, phis) if mu(beta, D) != 0)
    df = len(rows) - len(free)
    full = [mpf(0)] * 3
    fcov = [[mpf(0)] * 3 for _ in range(3)]
    for p, i in enumerate(free):
        full[i] = beta[p]
        for q, j in enumerate(free):
            fcov[i][j] = cov[p, q]
    return full, fcov, chi2, df


def di_line(data):
    pts = []
    for d, c in data:
        N, X, y, var, di, u = moments(c)
        pts.append((mpf(d), di))
    n = len(pts)
    mx = sum(p[0] for p in pts) / n
    my = sum(p[1] for p in pts) / n
    sxx = sum((p[0] - mx) ** 2 for p in pts)
    sxy = sum((p[0] - mx) * (p[1] - my) for p in pts)
    slope = sxy / sxx
    icpt = my - slope * mx
    rss = sum((p[1] - icpt - slope * p[0]) ** 2 for p in pts)
    se = sqrt(rss / (n - 2) / sxx)
    return icpt, slope, t_two_sided(slope / se, n - 2)


def show(name, x):
    print(f'{name:24s} {mp.nstr(x, 17, min_fixed=-100, max_fixed=100)}')


def show_fit(label, data, **kw):
    full, cov, chi2, df = fit(data, **kw)
    print(f'--- {label}')
    for n, v in zip('cba', full):
        show(n, v)
    for n, (i, j) in zip(['var_c', 'cov_cb', 'cov_ca', 'var_b', 'cov_ba', 'var_a'],
                         [(0, 0), (0, 1), (0, 2), (1, 1), (1, 2), (2, 2)]):
        show(n, cov[i][j])
    show('chi2', chi2)
    print(f'{"df":24s} {df}')
    show('p', chi2_sf(chi2, df))
    return full, cov, chi2, df


def main():
    print('--- moments IAEA 0.25 Gy')
    for n, v in zip(['N', 'X', 'yield', 'variance', 'di', 'u'], moments(IAEA[2][1])):
        show(n, v)
    print('--- moments MN 6 Gy')
    for n, v in zip(['N', 'X', 'yield', 'variance', 'di', 'u'], moments(MN[9][1])):
        show(n, v)
    for i, c in enumerate(U_CASES):
        show(f'u case {i}', moments(c)[5])
    _, _, chi2, df = show_fit('IAEA poisson lq', IAEA)
    show('phi', chi2 / df)
    show_fit('IAEA poisson linear', IAEA, linear=True)
    full, cov, chi2, df = show_fit('MN poisson lq', MN)
    phi = chi2 / df
    show('phi (pearson)', phi)
    dis = [moments(c)[4] for _, c in MN]
    show('mean DI', sum(dis) / len(dis))
    icpt, slope, p = di_line(MN)
    show('trend intercept', icpt)
    show('trend slope', slope)
    show('trend slope p', p)
    show_fit('MN di-trend lq', MN, phis=[icpt + slope * mpf(d) for d, _ in MN])
    show_fit('zero control lq (c held at 0)', ZERO_CONTROL, hold_c=True)
    # The comparison: the MN quasi-Poisson curve against the IAEA Poisson curve, full covariances.
    f1, c1, _, _ = fit(IAEA)
    f2, c2, x2, d2 = fit(MN)
    s = max(1, x2 / d2)
    V = matrix(3, 3)
    for i in range(3):
        for j in range(3):
            V[i, j] = c1[i][j] + c2[j][i] * s
    d = matrix([f1[i] - f2[i] for i in range(3)])
    T = (d.T * inverse(V) * d)[0]
    print('--- compare IAEA poisson with MN quasi')
    show('wald', T)
    show('p', chi2_sf(T, 3))
    for n, i in zip('cba', range(3)):
        show('z_' + n, d[i] / sqrt(V[i, i]))
    for y in [mpf('0.1'), mpf('0.5')]:
        for label, f in (('dose', f1), ('dose_with', f2)):
            c, b, a = f
            show(f'{label} at {y}', (-b + sqrt(b * b + 4 * a * (y - c))) / (2 * a))


main()
