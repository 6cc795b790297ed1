#!/usr/bin/env python3
"""Reference values of interlaboratory_test.cpp, computed apart from the program with mpmath at
50 digits, the decimal inputs taken as the decimals they are.

Algorithm A of ISO 13528:2022 Annex C: x* = median, s* = 1.483 median |x_i - x*|; then
delta = 1.5 s*, each x_i clipped to [x* - delta, x* + delta], x* = their mean, s* = 1.134 their
standard deviation (n - 1), repeated here until neither moves in the 45th digit (the limit, not a
stopping rule). Scores: z = d / s*, z' = d / sqrt(s*^2 + u_pt^2), zeta = d / sqrt(u_i^2 + u_pt^2),
En = d / (2 sqrt(u_i^2 + u_pt^2)), z_sigma = d / sigma_pt, d = x - x_pt.

Run: python3 tests/assessment/interlaboratory_reference.py
"""
from mpmath import mp, mpf, sqrt, fabs

mp.dps = 50

CASES = {
    "rene_eleven": dict(
        x="1.05 1.18 1.22 1.30 0.98 1.41 1.15 1.26 1.09 1.60 2.40",
        u="0.10 0.12 0.11 0.13 0.10 0.15 0.11 0.12 0.10 0.18 0.25",
        ref="1.2", uref="0.03", sigma=None),
    "triage_ties": dict(x="1.0 1.0 1.0 1.0 1.2 0.8 2.5", u=None, ref="1.1", uref="0",
                        sigma="0.25"),
    "consensus_five": dict(x="2.1 1.9 2.3 2.0 3.4", u="0.2 0.2 0.3 0.25 0.4", ref=None,
                           uref=None, sigma="0.3"),
    "three_even": dict(x="0.5 0.9 4.0", u="0.1 0 0.5", ref="0.8", uref="0.05", sigma=None),
    "twelve_low": dict(
        x="0.10 0.12 0.08 0.15 0.11 0.09 0.13 0.30 0.10 0.07 0.12 0.14",
        u="0.02 0.02 0.02 0.03 0.02 0.02 0.02 0.05 0.02 0.02 0.02 0.03",
        ref="0.1", uref="0.01", sigma=None),
    "zero_reference": dict(x="0 0.05 0.1 0.02", u="0.01 0.02 0.05 0.01", ref="0", uref="0",
                           sigma="0.05"),
}


def median(v):
    v = sorted(v)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def algorithm_a(x):
    xs = median(x)
    ss = mpf("1.483") * median([fabs(v - xs) for v in x])
    n = len(x)
    for _ in range(100000):
        d = mpf("1.5") * ss
        c = [min(max(v, xs - d), xs + d) for v in x]
        m = sum(c) / n
        s = mpf("1.134") * sqrt(sum((v - m) ** 2 for v in c) / (n - 1))
        if fabs(m - xs) <= mpf(10) ** -45 * fabs(m) and fabs(s - ss) <= mpf(10) ** -45 * fabs(s):
            return m, s
        xs, ss = m, s
    raise RuntimeError("no convergence")


def main():
    for name, case in CASES.items():
        x = [mpf(v) for v in case["x"].split()]
        u = [mpf(v) for v in case["u"].split()] if case["u"] else None
        xs, ss = algorithm_a(x)
        urob = mpf("1.25") * ss / sqrt(len(x))
        xpt = mpf(case["ref"]) if case["ref"] else xs
        upt = mpf(case["uref"]) if case["ref"] else urob
        print(f"{name}: x* {mp.nstr(xs, 20)} s* {mp.nstr(ss, 20)} u(x*) {mp.nstr(urob, 20)}")
        for i, xi in enumerate(x):
            d = xi - xpt
            row = [f"d {mp.nstr(d, 20)}"]
            if ss != 0:
                row.append(f"z {mp.nstr(d / ss, 20)}")
                row.append(f"z' {mp.nstr(d / sqrt(ss ** 2 + upt ** 2), 20)}")
            if u is not None and (u[i] ** 2 + upt ** 2) != 0:
                zeta = d / sqrt(u[i] ** 2 + upt ** 2)
                row.append(f"zeta {mp.nstr(zeta, 20)} En {mp.nstr(zeta / 2, 20)}")
            if case["sigma"]:
                row.append(f"zs {mp.nstr(d / mpf(case['sigma']), 20)}")
            print("   ", i, " ".join(row))




def cpp_table():
    """The cases as the rows of the C++ test's table (--cpp)."""
    def num(v):
        return "std::nullopt" if v is None else mp.nstr(v, 20, strip_zeros=False) + "L"
    for name, case in CASES.items():
        x = [mpf(v) for v in case["x"].split()]
        u = [mpf(v) for v in case["u"].split()] if case["u"] else None
        xs, ss = algorithm_a(x)
        urob = mpf("1.25") * ss / sqrt(len(x))
        xpt = mpf(case["ref"]) if case["ref"] else xs
        upt = mpf(case["uref"]) if case["ref"] else urob
        print(f'    {{"{name}", {num(xs)}, {num(ss)}, {num(urob)}, {{')
        for i, xi in enumerate(x):
            d = xi - xpt
            z = d / ss if ss != 0 else None
            zp = d / sqrt(ss ** 2 + upt ** 2) if ss != 0 else None
            zeta = d / sqrt(u[i] ** 2 + upt ** 2) if u is not None and u[i] ** 2 + upt ** 2 else None
            en = zeta / 2 if zeta is not None else None
            zs = d / mpf(case["sigma"]) if case["sigma"] else None
            print(f"        {{{num(z)}, {num(zp)}, {num(zeta)}, {num(en)}, {num(zs)}}},")
        print("    }},")


if __name__ == "__main__" and __import__("sys").argv[1:] == ["--cpp"]:
    cpp_table()


if __name__ == "__main__" and __import__("sys").argv[1:] != ["--cpp"]:
    main()
