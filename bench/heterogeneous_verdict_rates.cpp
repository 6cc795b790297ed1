// How often the two-dose fit's verdict is not "whole body" on whole-body samples: simulated
// Poisson samples at three settings (λ 0.5 and 1.5 in 500 cells, λ 3 in 2 000 cells), 2 000
// samples each from a fixed seed, through the program's own fit and tests. The figures in the
// help's section on the two-dose fit come from this program:
//
//   build/bench/heterogeneous_verdict_rates [samples per setting, default 2000]
//
// Each setting runs on a thread of its own; the output is the same whatever their order.
#include "assessment/heterogeneous_exposure.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Setting
{
    double lambda;
    int cells;
    std::uint64_t seed;
};

struct Tally
{
    int samples = 0, refused = 0, dolphin = 0, two = 0;
};

Tally simulate(const Setting &setting, int samples)
{
    const orbela::CurveInUse curve {
        0.0012803190139270176, 0.0210387243280200226, 0.0630325340436019010, 1, {}, true};
    std::mt19937_64 random(setting.seed);
    std::poisson_distribution<int> poisson(setting.lambda);
    Tally t;
    for (int s = 0; s < samples; ++s) {
        std::vector<std::int64_t> counts;
        for (int i = 0; i < setting.cells; ++i) {
            const int k = std::min(poisson(random), orbela::kHeterogeneousMaxClasses - 1);
            if (static_cast<int>(counts.size()) <= k)
                counts.resize(static_cast<std::size_t>(k) + 1, 0);
            ++counts[static_cast<std::size_t>(k)];
        }
        ++t.samples;
        const orbela::HeterogeneousOutcome out = orbela::evaluateHeterogeneous(counts, curve, 2.7);
        if (!out.result) {
            ++t.refused;
            continue;
        }
        if (out.result->verdict == orbela::kHetVerdictTwo)
            ++t.two;
        else if (out.result->verdict == orbela::kHetVerdictDolphin)
            ++t.dolphin;
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    const int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
    const Setting settings[] = {{0.5, 500, 1}, {1.5, 500, 2}, {3, 2000, 3}};
    Tally tallies[3];
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { tallies[i] = simulate(settings[i], samples); });
    for (std::thread &thread : threads)
        thread.join();
    std::printf(
        "lambda cells samples refused not_whole_body rate_percent se_percent dolphin two\n");
    for (int i = 0; i < 3; ++i) {
        const Tally &t = tallies[i];
        const int fitted = t.samples - t.refused;
        const double p = fitted > 0 ? double(t.dolphin + t.two) / fitted : 0;
        std::printf("%g %d %d %d %d %.2f %.2f %d %d\n", settings[i].lambda, settings[i].cells,
                    t.samples, t.refused, t.dolphin + t.two, 100 * p,
                    fitted > 0 ? 100 * std::sqrt(p * (1 - p) / fitted) : 0.0, t.dolphin, t.two);
    }
    return 0;
}
