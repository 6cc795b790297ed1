// Adapted from Boost.Math's toms748_solve.hpp:
//  (C) Copyright John Maddock 2006.
//  Use, modification and distribution are subject to the
//  Boost Software License, Version 1.0. (See accompanying file
//  LICENSE_1_0.txt or copy at http://www.boost.org/LICENSE_1_0.txt)
#pragma once

#include "common/extended.h"

#include <boost/math/policies/error_handling.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace orbela {

// The root of f in [ax, bx], where f changes sign, by Alefeld, Potra and Shi's algorithm 748 to
// the last bits of Extended: step for step what Boost.Math 1.74 computes with
// toms748_solve(f, ax, bx, fax, fbx, eps_tolerance<Extended>(), maxIter), the same points in the
// same order, so the same bracket to the last bit, and the same errors (std::domain_error) for a
// bracket out of order or without a sign change. Written out, with f inlined and the signs read
// directly, because Merkle's limits of a batch solve millions of them: the interpolation is
// Boost's line for line, and tests/assessment/merkle_limits_test.cpp compares the two.
namespace toms748 {

inline int signOf(Extended z)
{
    return z == 0 ? 0 : std::signbit(z) ? -1 : 1;
}

inline bool withinTolerance(Extended a, Extended b)
{
    const Extended eps = 4 * std::numeric_limits<Extended>::epsilon();
    return std::fabs(a - b) <= (eps * std::min(std::fabs(a), std::fabs(b)));
}

template<typename F>
void bracket(F &f, Extended &a, Extended &b, Extended c, Extended &fa, Extended &fb, Extended &d,
             Extended &fd)
{
    const Extended tol = std::numeric_limits<Extended>::epsilon() * 2;
    if ((b - a) < 2 * tol * a)
        c = a + (b - a) / 2;
    else if (c <= a + std::fabs(a) * tol)
        c = a + std::fabs(a) * tol;
    else if (c >= b - std::fabs(b) * tol)
        c = b - std::fabs(b) * tol;
    const Extended fc = f(c);
    if (fc == 0) {
        a = c;
        fa = 0;
        d = 0;
        fd = 0;
        return;
    }
    if (signOf(fa) * signOf(fc) < 0) {
        d = b;
        fd = fb;
        b = c;
        fb = fc;
    } else {
        d = a;
        fd = fa;
        a = c;
        fa = fc;
    }
}

inline Extended safeDiv(Extended num, Extended denom, Extended r)
{
    if (std::fabs(denom) < 1) {
        if (std::fabs(denom * std::numeric_limits<Extended>::max()) <= std::fabs(num))
            return r;
    }
    return num / denom;
}

inline Extended secantInterpolate(Extended a, Extended b, Extended fa, Extended fb)
{
    const Extended tol = std::numeric_limits<Extended>::epsilon() * 5;
    const Extended c = a - (fa / (fb - fa)) * (b - a);
    if ((c <= a + std::fabs(a) * tol) || (c >= b - std::fabs(b) * tol))
        return (a + b) / 2;
    return c;
}

inline Extended quadraticInterpolate(Extended a, Extended b, Extended d, Extended fa, Extended fb,
                                     Extended fd, unsigned count)
{
    const Extended B
        = safeDiv(Extended(fb - fa), Extended(b - a), std::numeric_limits<Extended>::max());
    Extended A = safeDiv(Extended(fd - fb), Extended(d - b), std::numeric_limits<Extended>::max());
    A = safeDiv(Extended(A - B), Extended(d - a), Extended(0));
    if (A == 0)
        return secantInterpolate(a, b, fa, fb);
    Extended c = signOf(A) * signOf(fa) > 0 ? a : b;
    for (unsigned i = 1; i <= count; ++i)
        c -= safeDiv(Extended(fa + (B + A * (c - b)) * (c - a)), Extended(B + A * (2 * c - a - b)),
                     Extended(1 + c - a));
    if ((c <= a) || (c >= b))
        c = secantInterpolate(a, b, fa, fb);
    return c;
}

inline Extended cubicInterpolate(Extended a, Extended b, Extended d, Extended e, Extended fa,
                                 Extended fb, Extended fd, Extended fe)
{
    const Extended q11 = (d - e) * fd / (fe - fd);
    const Extended q21 = (b - d) * fb / (fd - fb);
    const Extended q31 = (a - b) * fa / (fb - fa);
    const Extended d21 = (b - d) * fd / (fd - fb);
    const Extended d31 = (a - b) * fb / (fb - fa);
    const Extended q22 = (d21 - q11) * fb / (fe - fb);
    const Extended q32 = (d31 - q21) * fa / (fd - fa);
    const Extended d32 = (d31 - q21) * fd / (fd - fa);
    const Extended q33 = (d32 - q22) * fa / (fe - fa);
    Extended c = q31 + q32 + q33 + a;
    if ((c <= a) || (c >= b))
        c = quadraticInterpolate(a, b, d, fa, fb, fd, 3);
    return c;
}

inline bool distinctEnough(Extended fa, Extended fb, Extended fd, Extended fe)
{
    const Extended minDiff = std::numeric_limits<Extended>::min() * 32;
    return !((std::fabs(fa - fb) < minDiff) || (std::fabs(fa - fd) < minDiff)
             || (std::fabs(fa - fe) < minDiff) || (std::fabs(fb - fd) < minDiff)
             || (std::fabs(fb - fe) < minDiff) || (std::fabs(fd - fe) < minDiff));
}

[[noreturn]] inline void refuse(const char *message, Extended a)
{
    boost::math::policies::raise_domain_error("boost::math::tools::toms748_solve<%1%>", message, a,
                                              boost::math::policies::policy<>());
    throw std::domain_error(message); // not reached: the default policy throws
}

} // namespace toms748

template<typename F>
std::pair<Extended, Extended> toms748Solve(F f, Extended ax, Extended bx, Extended fax,
                                           Extended fbx, std::uintmax_t &maxIter)
{
    using namespace toms748;
    if (maxIter == 0)
        return {ax, bx};
    std::uintmax_t count = maxIter;
    Extended a = ax, b = bx, fa, fb, c, u, fu, a0, b0, d = 0, fd, e, fe;
    const Extended mu = 0.5f;
    if (a >= b)
        refuse("Parameters a and b out of order: a=%1%", a);
    fa = fax;
    fb = fbx;
    if (withinTolerance(a, b) || (fa == 0) || (fb == 0)) {
        maxIter = 0;
        if (fa == 0)
            b = a;
        else if (fb == 0)
            a = b;
        return {a, b};
    }
    if (signOf(fa) * signOf(fb) > 0)
        refuse("Parameters a and b do not bracket the root: a=%1%", a);
    fe = e = fd = 1e5F;
    if (fa != 0) {
        c = secantInterpolate(a, b, fa, fb);
        bracket(f, a, b, c, fa, fb, d, fd);
        --count;
        if (count && (fa != 0) && !withinTolerance(a, b)) {
            c = quadraticInterpolate(a, b, d, fa, fb, fd, 2);
            e = d;
            fe = fd;
            bracket(f, a, b, c, fa, fb, d, fd);
            --count;
        }
    }
    while (count && (fa != 0) && !withinTolerance(a, b)) {
        a0 = a;
        b0 = b;
        c = distinctEnough(fa, fb, fd, fe) ? cubicInterpolate(a, b, d, e, fa, fb, fd, fe)
                                           : quadraticInterpolate(a, b, d, fa, fb, fd, 2);
        e = d;
        fe = fd;
        bracket(f, a, b, c, fa, fb, d, fd);
        if ((0 == --count) || (fa == 0) || withinTolerance(a, b))
            break;
        c = distinctEnough(fa, fb, fd, fe) ? cubicInterpolate(a, b, d, e, fa, fb, fd, fe)
                                           : quadraticInterpolate(a, b, d, fa, fb, fd, 3);
        bracket(f, a, b, c, fa, fb, d, fd);
        if ((0 == --count) || (fa == 0) || withinTolerance(a, b))
            break;
        // A double-length secant step.
        if (std::fabs(fa) < std::fabs(fb)) {
            u = a;
            fu = fa;
        } else {
            u = b;
            fu = fb;
        }
        c = u - 2 * (fu / (fb - fa)) * (b - a);
        if (std::fabs(c - u) > (b - a) / 2)
            c = a + (b - a) / 2;
        e = d;
        fe = fd;
        bracket(f, a, b, c, fa, fb, d, fd);
        if ((0 == --count) || (fa == 0) || withinTolerance(a, b))
            break;
        // A bisection where the bracket does not shrink fast enough.
        if ((b - a) < mu * (b0 - a0))
            continue;
        e = d;
        fe = fd;
        bracket(f, a, b, Extended(a + (b - a) / 2), fa, fb, d, fd);
        --count;
    }
    maxIter -= count;
    if (fa == 0)
        b = a;
    else if (fb == 0)
        a = b;
    return {a, b};
}

} // namespace orbela
