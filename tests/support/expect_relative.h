#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace orbela {

// A computed value against an independent reference to 1e-10 relative (exactly, for 0); a value
// that does not exist fails, named by `what`.
inline void expectRelative(double expected, std::optional<double> actual, const char *what)
{
    ASSERT_TRUE(actual.has_value()) << what;
    if (expected == 0)
        EXPECT_EQ(*actual, 0) << what;
    else
        EXPECT_NEAR(*actual / expected, 1, 1e-10) << what << ": " << *actual;
}

} // namespace orbela
