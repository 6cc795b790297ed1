#!/usr/bin/env python3
"""Reference values of mixed_field_test.cpp, computed apart from the program with mpmath at 50
digits: the dose by mpmath.findroot of the yield equation (not the closed form), and every
derivative of the delta method by mpmath.diff of that root as a function of the eight inputs
(the gamma curve's c, b, a, the neutron curve's c, b, a, the yield and the ratio), so that no
formula of the program's gradient is reused.

Y = c_g + (b_g + rho b_n') D + (a_g + rho^2 a_n') D^2, b_n' = (b_n - p b_g)/(1 - p),
a_n' = max(0, (a_n - p^2 a_g)/(1 - p)^2); a pure neutron field Y = c_g + b_n' D + a_n' D^2.
var(y) = s^2/N for a dispersion index above 1, X/N^2 otherwise.

Run: python3 tests/assessment/mixed_field_reference.py
"""
from mpmath import mp, mpf, sqrt, findroot, diff

mp.dps = 50
Z = mpf("1.959963984540054")

GAMMA = dict(c="0.0012803190139270208", b="0.0210387243280199671", a="0.0630325340436019427",
             cov=["2.2222314035235019e-07", "-9.9490438104176222e-07", "4.3799444985566782e-07",
                  "2.6601012699432399e-05", "-1.5104938204460778e-05", "1.6059139496172703e-05"])
NEUTRON = dict(c="0.0016659304824535677", b="0.7718789789460808182", a="0",
               cov=["1.6812007067047498e-07", "-2.0264975301062945e-07", "0",
                    "8.0944945918425149e-03", "0", "0"])
NEUTRON_LQ = dict(c="0.002", b="0.6", a="0.05",
                  cov=["1e-07", "-2e-07", "1e-08", "4e-03", "-1e-04", "2e-04"])

CASES = {
    "check_overdispersed": dict(counts=[250, 60, 25, 10, 5], n=NEUTRON, p="0", rho="0.56179775280898876"),
    "poisson_like": dict(counts=[600, 300, 75, 12, 1], n=NEUTRON, p="0", rho="0.56179775280898876"),
    "below_background": dict(counts=[999, 1], n=NEUTRON, p="0", rho="0.5"),
    "photons_clamped": dict(counts=[250, 60, 25, 10, 5], n=NEUTRON, p="0.1", rho="0.56179775280898876"),
    "neutron_dominated": dict(counts=[250, 60, 25, 10, 5], n=NEUTRON, p="0", rho="10"),
    "pure_gamma": dict(counts=[600, 300, 75, 12, 1], n=NEUTRON, p="0", rho="0"),
    "pure_neutron": dict(counts=[250, 60, 25, 10, 5], n=NEUTRON, p="0", rho=None),
    "photons_lq_ratio_sd": dict(counts=[400, 90, 30, 8, 2], n=NEUTRON_LQ, p="0.15", rho="1.5",
                                rho_sd="0.2"),
}


def cov(c):
    v = [mpf(x) for x in c]
    return [[v[0], v[1], v[2]], [v[1], v[3], v[4]], [v[2], v[4], v[5]]]


def evaluate(name, case):
    counts = case["counts"]
    N = sum(counts)
    X = sum(k * n for k, n in enumerate(counts))
    S = sum(k * k * n for k, n in enumerate(counts))
    y0 = mpf(X) / N
    var = (S - mpf(X) ** 2 / N) / (N - 1)
    di = var / y0 if X > 0 else None
    vary = var / N if di is not None and di > 1 else mpf(X) / N ** 2
    p = mpf(case["p"])
    pure_neutron = case["rho"] is None
    g = [mpf(GAMMA[k]) for k in "cba"]
    n = [mpf(case["n"][k]) for k in "cba"]
    rho0 = mpf(case["rho"]) if not pure_neutron else mpf(0)
    clamped = (n[2] - p * p * g[2]) / (1 - p) ** 2 < 0

    def dose(cg, bg, ag, cn, bnn, ann, y, rho):
        bn = (bnn - p * bg) / (1 - p)
        an = (ann - p * p * ag) / (1 - p) ** 2
        if clamped:
            an = mpf(0)  # a clamped coefficient moves with nothing
        if pure_neutron:
            B, A = bn, an
        else:
            B, A = bg + rho * bn, ag + rho * rho * an
        f = lambda D: cg + B * D + A * D * D - y
        start = (y - cg) / B
        return findroot(f, start)

    x0 = g + n + [y0, rho0]
    print(f"{name}: N {N} X {X} DI {mp.nstr(di, 20) if di else None} sigma_y {mp.nstr(sqrt(vary), 20)}")
    if y0 <= g[0]:
        print("    below the background")
        return
    D = dose(*x0)
    grad = [diff(lambda t, i=i: dose(*(x0[:i] + [t] + x0[i + 1:])), x0[i]) for i in range(8)]
    Vg, Vn = cov(GAMMA["cov"]), cov(case["n"]["cov"])
    rsd = mpf(case.get("rho_sd", "0"))

    def sigma(gr):
        v = sum(gr[i] * Vg[i][j] * gr[j] for i in range(3) for j in range(3))
        v += sum(gr[3 + i] * Vn[i][j] * gr[3 + j] for i in range(3) for j in range(3))
        v += gr[6] ** 2 * vary + gr[7] ** 2 * rsd ** 2
        return sqrt(v)

    def show(label, value, gr):
        s = sigma(gr)
        lcl = max(value - Z * s, 0)
        print(f"    {label} dose {mp.nstr(value, 20)} sigma {mp.nstr(s, 20)} "
              f"lcl {mp.nstr(lcl, 20)} ucl {mp.nstr(value + Z * s, 20)}")

    if pure_neutron:
        show("neutron", D, grad)
        return
    show("gamma", D, grad)
    gn = [rho0 * x for x in grad]
    gn[7] += D
    show("neutron", rho0 * D, gn)
    gt = [(1 + rho0) * x for x in grad]
    gt[7] += D
    show("total", (1 + rho0) * D, gt)


if __name__ == "__main__":
    for name, case in CASES.items():
        evaluate(name, case)
