#!/usr/bin/python3
"""The peer of `orbela-calc uncertainty --samples --methods merkle,delta`, as a SciPy programmer
would write it, vectorised over the rows: the yield's Poisson limits at 83 % and 95 % (gamma
quantiles), the curve's band sqrt(chi2(3) quantile) standard deviations wide with the fit's
covariance scaled by its overdispersion where that is above 1, Merkle's limits where the band's
edges cross those yields (bisection, every row at once), and the delta method's 95 % limits.
Writes the columns orbela-calc writes for those methods.

    uncertainty_samples.py SAMPLES.csv FIT.txt > limits.csv
    uncertainty_samples.py SAMPLES.csv FIT.txt --check ORBELA.csv   # agreement, nothing timed

FIT.txt is what `orbela-calc fit DATAFILE` prints (the coefficients, covariance and phi as the
window shows them)."""
import sys

import numpy as np
from scipy import special, stats


def fitted(path):
    values = {}
    for line in open(path):
        if " = " in line:
            key, value = line.split(" = ", 1)
            try:
                values[key.strip()] = float(value.split()[0])
            except ValueError:
                pass
    return values


def main():
    samples, fit = sys.argv[1], fitted(sys.argv[2])
    c, b, a = fit["c"], fit["b"], fit["a"]
    phi = fit["Dispersion (phi)"]
    k = phi if phi > 1 else 1.0
    v = {key: k * fit[name] for key, name in [("cc", "Var(c)"), ("bb", "Var(b)"), ("aa", "Var(a)"),
                                               ("cb", "Cov(c,b)"), ("ca", "Cov(c,a)"),
                                               ("ba", "Cov(b,a)")]}
    table = np.genfromtxt(samples, delimiter=",", skip_header=1, usecols=(0, 1, 2), dtype=None,
                          encoding="ascii")
    names = table["f0"]
    X = table["f1"].astype(float)
    N = table["f2"].astype(float)
    y = X / N

    def curve(D):
        return c + b * D + a * D * D

    def sd(D):
        var = (v["cc"] + 2 * v["cb"] * D + (2 * v["ca"] + v["bb"]) * D ** 2
               + 2 * v["ba"] * D ** 3 + v["aa"] * D ** 4)
        return np.sqrt(np.maximum(var, 0))

    def root(f, lo, hi):
        # f increasing from lo to hi, every row at once.
        for _ in range(64):
            mid = (lo + hi) / 2
            below = f(mid) < 0
            lo = np.where(below, mid, lo)
            hi = np.where(below, hi, mid)
        return (lo + hi) / 2

    # The curve's root, below 0 for a yield below c: shown as 0, the delta method taken there.
    root0 = (-b + np.sqrt(b * b - 4 * a * (c - y))) / (2 * a)
    dose = np.maximum(root0, 0)
    columns = {}
    for level in (0.83, 0.95):
        yL = np.where(X == 0, 0.0, special.gammaincinv(np.maximum(X, 1), (1 - level) / 2) / N)
        yU = special.gammaincinv(X + 1, (1 + level) / 2) / N
        R = np.sqrt(stats.chi2.ppf(level, 3))
        lcl = np.where(curve(0) + R * sd(0) >= yL, 0.0,
                       root(lambda D: curve(D) + R * sd(D) - yL, np.zeros_like(y), dose))
        ucl = root(lambda D: curve(D) - R * sd(D) - yU, dose, np.full_like(y, 100.0))
        tag = "83" if level == 0.83 else "95"
        columns["merkle%s_lcl" % tag], columns["merkle%s_ucl" % tag] = lcl, ucl
    slope = b + 2 * a * root0
    g = [-1 / slope, -root0 / slope, -root0 * root0 / slope]
    var = (g[0] ** 2 * v["cc"] + g[1] ** 2 * v["bb"] + g[2] ** 2 * v["aa"] + 2 * g[0] * g[1] * v["cb"]
           + 2 * g[0] * g[2] * v["ca"] + 2 * g[1] * g[2] * v["ba"] + (X / N ** 2) / slope ** 2)
    z = stats.norm.ppf(0.975)
    # No limits without an aberration, nor for a yield below the curve (b > 0 here: below c),
    # which the curve gives no dose.
    none = (X == 0) | (root0 < 0)
    columns["delta_lcl"] = np.where(none, np.nan, np.maximum(root0 - z * np.sqrt(var), 0))
    columns["delta_ucl"] = np.where(none, np.nan, np.maximum(root0 + z * np.sqrt(var), 0))
    keys = ["merkle83_lcl", "merkle83_ucl", "merkle95_lcl", "merkle95_ucl", "delta_lcl",
            "delta_ucl"]

    if "--check" not in sys.argv:
        out = sys.stdout
        out.write("sample,aberrations,cells,yield,dose," + ",".join(keys) + ",error,notes\r\n")
        texts = [np.char.mod("%.4f", values) for values in [y, dose] + [columns[k] for k in keys]]
        texts = [np.where(t == "nan", "", t) for t in texts]
        rows = np.char.add(np.char.add(names.astype(str), ","), table["f1"].astype(str))
        rows = np.char.add(np.char.add(rows, ","), table["f2"].astype(str))
        for t in texts:
            rows = np.char.add(np.char.add(rows, ","), t)
        out.write(",,\r\n".join(rows.tolist()) + ",,\r\n")
        return 0

    # Agreement: every limit ORBELA shows (4 decimals) to that rounding and 1e-6 relative.
    import csv
    theirs = list(csv.DictReader(open(sys.argv[sys.argv.index("--check") + 1], newline="")))
    assert len(theirs) == len(y) and all(r["sample"] == n for r, n in zip(theirs, names))
    bad, compared = {}, 0
    for key, mine in [("yield", y), ("dose", dose)] + [(k, columns[k]) for k in keys]:
        bad[key] = 0
        for i, row in enumerate(theirs):
            text = row[key]
            if text == "" or np.isnan(mine[i]):
                bad[key] += (text == "") != bool(np.isnan(mine[i]))
                continue
            compared += 1
            t = float(text)
            bad[key] += abs(mine[i] - t) > 0.5e-4 * (1 + 1e-9) + 1e-6 * abs(t)
    print("%d limits compared over %d rows; disagreeing: %s" % (compared, len(y), bad))
    return 0 if sum(bad.values()) == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
