// Every input of the fuzz corpora, the regression cases of faults found included, through the
// same property checks as the fuzz targets, in the normal build.
#include "fuzz/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orbela::fuzz {
namespace {

namespace fs = std::filesystem;

} // namespace

void PrintTo(const Target &target, std::ostream *os)
{
    *os << target.name;
}

namespace {

class CorpusReplay : public testing::TestWithParam<Target>
{
};

TEST_P(CorpusReplay, EveryInputKeepsTheProperties)
{
    const fs::path folder = fs::path(ORBELA_FUZZ_CORPUS_DIR) / GetParam().name;
    std::vector<fs::path> inputs;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    // A corpus that went missing must not pass as a clean one.
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const auto &path : inputs) {
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::string bytes {std::istreambuf_iterator<char>(file), {}};
        try {
            GetParam().check(bytes);
        } catch (const std::exception &error) {
            ADD_FAILURE() << path.filename() << ": " << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, testing::ValuesIn(kTargets),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orbela::fuzz
