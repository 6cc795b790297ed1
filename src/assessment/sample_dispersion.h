#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orbela {

// The dispersion of a sample's distribution of aberrations: its variance, the dispersion index
// and the u-test against the Poisson distribution.

struct SampleDispersion
{
    std::int64_t cells = 0, aberrations = 0;
    std::optional<double> variance, index, u; // none for one cell or no aberration
    bool poissonRejected = false; // |u| > 1.96
};

// Of cells with 0, 1, 2, ... aberrations. Throws an Error for a negative count.
SampleDispersion sampleDispersion(const std::vector<std::int64_t> &distribution);

} // namespace orbela
