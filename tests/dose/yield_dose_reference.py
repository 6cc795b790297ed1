#!/usr/bin/env python3
"""Reference values of yield_dose_test.cpp, computed apart from the program with mpmath at 40
digits from the double inputs: the real roots of A D^2 + b D + (c - y) = 0 by mpmath.polyroots,
those on D >= 0, and the curve's lowest value on D >= 0 by its vertex.

Run: python3 tests/dose/yield_dose_reference.py
"""
from mpmath import mp, mpf, polyroots, nstr

mp.dps = 40

CASES = [
    ("rising, above c", 0.001, 0.02, 0.06, 0.2),
    ("rising, below c", 0.001, 0.02, 0.06, 0.0005),
    ("dipping, between its low and c", 0.01, -0.02, 0.05, 0.009),
    ("dipping, below its low", 0.01, -0.02, 0.05, 0.007),
    ("dipping, above c", 0.01, -0.02, 0.05, 0.5),
    ("line, above c", 0.001, 0.05, 0.0, 0.2),
    ("line, below c", 0.001, 0.05, 0.0, 0.0005),
    ("falling line, below c", 0.3, -0.1, 0.0, 0.2),
    ("falling parabola, below its top", 0.001, 0.1, -0.01, 0.2),
    ("tiny a", 0.001, 0.05, 1e-15, 0.002),
]

for name, c, b, a, y in CASES:
    c, b, a, y = mpf(c), mpf(b), mpf(a), mpf(y)
    print(name)
    if a == 0:
        roots = [(y - c) / b] if b != 0 else []
    else:
        disc = b * b + 4 * a * (y - c)
        roots = [] if disc < 0 else sorted(mp.re(r) for r in polyroots([a, b, c - y],
                                                                          maxsteps=200,
                                                                          extraprec=200))
    print("  roots", [nstr(r, 20) for r in roots])
    print("  on D >= 0", [nstr(r, 20) for r in roots if r >= 0])
    # A falling curve (a < 0, or a falling line) has no lowest value on D >= 0.
    if a > 0 or (a == 0 and b >= 0):
        lowest = c - b * b / (4 * a) if (a > 0 and b < 0) else c
        print("  lowest", nstr(lowest, 20), "below" if y < lowest else "")
