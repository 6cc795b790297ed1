/*
 * Sums a histogram of aberrations per cell in one pass and hands the sums to dispersionTest, whose
 * u decides on the Poisson distribution.
 */
#include "assessment/sample_dispersion.h"

#include "common/errors.h"
#include "common/extended.h"
#include "tools/partial_body.h"

#include <cmath>

namespace orbela {

namespace { } // namespace

SampleDispersion sampleDispersion(const std::vector<std::int64_t> &distribution)
{
    SampleDispersion s;
    // Sum of k * k * n: {7, 2, 1} gives 2 + 4 = 6, with 10 cells and 4 aberrations.
    Extended S = 0;
    for (std::size_t k = 0; k < distribution.size(); ++k) {
        const std::int64_t n = distribution[k];
        if (n < 0)
            throw Error("A number of cells must not be negative.");
        s.cells += n;
        s.aberrations += static_cast<std::int64_t>(k) * n;
        S += static_cast<Extended>(k) * static_cast<Extended>(k) * static_cast<Extended>(n);
    }
    const std::int64_t X = s.aberrations, N = s.cells;
    // An empty sample would divide by zero below; here its optionals just stay empty.
    if (N > 1 && X > 0) {
        const double mean
            = static_cast<double>(static_cast<Extended>(X) / static_cast<Extended>(N));
        const DispersionTest t = dispersionTest(X, N, static_cast<double>(S), mean);
        s.variance = t.variance;
        s.index = static_cast<double>(t.index);
        s.u = static_cast<double>(t.u);
        s.poissonRejected = std::fabs(*s.u) > kUTestLimit;
    }
    return s;
}

} // namespace orbela
