// A libFuzzer target: ORBELA_FUZZ_TARGET names the check of checks.h it runs on every input.
#include "fuzz/checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

orbela::fuzz::Check targetCheck()
{
    for (const auto &target : orbela::fuzz::kTargets)
        if (std::strcmp(target.name, ORBELA_FUZZ_TARGET) == 0)
            return target.check;
    std::abort();
}

const orbela::fuzz::Check check = targetCheck();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        check({reinterpret_cast<const char *>(data), size});
    } catch (const orbela::fuzz::PropertyViolation &violation) {
        // A broken property is a finding like a crash: libFuzzer keeps the input.
        std::fprintf(stderr, "property violated: %s\n", violation.what());
        std::abort();
    }
    return 0;
}
