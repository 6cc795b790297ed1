// A batch's Count with the curve read once and each count's limits kept (BatchCounter) against
// the Count of one sample as it reads its texts every time (countSample): every text, value and
// message the same, on curves of every kind (and curves that do not read), counts of every kind
// (the grid's, the closed form's, texts that are no count), in both locales, with several
// threads filling and reading the kept limits at once.
#include "assessment/batch_count.h"

#include "support/locales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orbela {
namespace {

using namespace test; // the locales

std::string described(const SampleCount &count)
{
    auto value = [](const std::optional<double> &v) {
        std::ostringstream out;
        out.precision(17);
        if (v)
            out << *v;
        else
            out << "none";
        return out.str();
    };
    std::ostringstream out;
    out.precision(17);
    out << count.yield << ' ' << count.countLcl << ' ' << count.countUcl << ' ' << count.dose << ' '
        << count.doseLcl << ' ' << count.doseUcl << " [" << count.error << "] " << count.doseValue
        << ' ' << value(count.lclValue) << ' ' << value(count.uclValue) << ' ' << count.closedForm;
    return out.str();
}

struct Sample
{
    std::string aberrations, cells;
};

// Counts at the edges (0, the grid's last, the first beyond it, int32's ends) and texts that are
// no count, then random ones of every size from a fixed seed.
std::vector<Sample> samples(const Locale &locale)
{
    const std::vector<std::string> aberrations {"0",
                                                "1",
                                                "7",
                                                "299",
                                                "300",
                                                "301",
                                                "302",
                                                "1000",
                                                "65535",
                                                "65536",
                                                "1048575",
                                                "1048576",
                                                "2147483647",
                                                "+5",
                                                "007",
                                                "-0",
                                                "-3",
                                                "3.0",
                                                "1e2",
                                                "",
                                                "x",
                                                " 4",
                                                "2147483648",
                                                inLocale("2.5", locale),
                                                inLocale("4.", locale),
                                                "12345678901234567890"};
    const std::vector<std::string> cells {"1",  "2",  "500", "1000", "2147483647", "0",  "",
                                          "-5", "+9", "1.5", "x",    "2147483648", "007"};
    std::vector<Sample> all;
    for (const std::string &x : aberrations)
        for (const std::string &n : cells)
            all.push_back({x, n});
    std::mt19937 random(42);
    auto upTo = [&](int most) {
        return std::to_string(std::uniform_int_distribution<int>(0, most)(random));
    };
    for (int i = 0; i < 1500; ++i) {
        const int most[] = {20, 320, 5000, 300000};
        all.push_back(
            {upTo(most[i % 4]), std::to_string(1 + std::stoi(upTo(i % 3 ? 3000 : 5000000)))});
    }
    return all;
}

struct CurveCase
{
    const char *name;
    CurveTexts curve; // as the "." locale types it
};

void PrintTo(const CurveCase &curve, std::ostream *os)
{
    *os << curve.name;
}

class BatchCounterTest : public testing::TestWithParam<std::tuple<CurveCase, Locale>>
{
};

TEST_P(BatchCounterTest, CountsEverySampleAsTheCountOfOneSample)
{
    const auto &[curveCase, locale] = GetParam();
    const ScopedFormatSettings settings(settingsOf(locale));
    const CurveTexts curve {inLocale(curveCase.curve.c, locale),
                            inLocale(curveCase.curve.b, locale),
                            inLocale(curveCase.curve.a, locale)};
    const std::vector<Sample> all = samples(locale);
    std::vector<std::string> expected;
    for (const Sample &sample : all)
        expected.push_back(described(countSample(curve, sample.aberrations, sample.cells)));

    // Each thread walks the samples from its own start, twice: limits filled by another thread,
    // being filled, and kept.
    const BatchCounter counter(curve);
    constexpr std::size_t kThreads = 4;
    std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(2 * all.size()));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < 2 * all.size(); ++k) {
                const Sample &sample = all[(k + t * all.size() / kThreads) % all.size()];
                got[t][k] = described(counter.count(sample.aberrations, sample.cells));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    std::size_t compared = 0;
    for (std::size_t t = 0; t < kThreads; ++t)
        for (std::size_t k = 0; k < 2 * all.size(); ++k) {
            const std::size_t i = (k + t * all.size() / kThreads) % all.size();
            ++compared;
            ASSERT_EQ(got[t][k], expected[i])
                << "aberrations '" << all[i].aberrations << "', cells '" << all[i].cells << "'";
        }
    EXPECT_EQ(compared, 2 * kThreads * all.size());
}

const CurveCase kCurves[] = {
    {"Quadratic", {"0.0029", "0.023", "0.043"}},
    {"Linear", {"0.001", "0.05", "0"}},
    {"PureQuadratic", {"0", "0", "0.06"}},
    {"AboveLowCounts", {"0.01", "0.02", "0.06"}},
    {"NegativeA", {"0.001", "0.05", "-0.001"}},
    {"Dips", {"0.05", "-0.02", "0.06"}},
    {"Constant", {"0.1", "0", "0"}},
    {"NotANumber", {"0.001", "x", "0.06"}},
    {"AllZero", {"0", "0.0", "-0"}},
    {"ZeroAsDoubles", {"1e-400", "0", "0"}},
    {"Overflow", {"1e400", "0.02", "0.06"}},
    {"Missing", {"", "0.02", "0.06"}},
};

INSTANTIATE_TEST_SUITE_P(Curves, BatchCounterTest,
                         testing::Combine(testing::ValuesIn(kCurves), testing::ValuesIn(kLocales)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace orbela
