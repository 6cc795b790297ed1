// The dose-uncertainty window's posterior as its command reads and shows it, on plain fields.
#include "assessment/posterior_command.h"

#include "support/locales.h"

#include <gtest/gtest.h>

#include <string>

namespace orbela {
namespace {

using test::kLocales;
using test::Locale;

// The level's range is the decimals the field documents, 50 and 99.9 %, compared as typed: not
// their binary neighbours (99.9 / 100 in binary is above 0.999) and not a rounding of the text
// (a text a hair beyond 99.9 is beyond it, however many digits it takes).
class PosteriorLevelReading : public testing::TestWithParam<Locale>
{
};

TEST_P(PosteriorLevelReading, ComparesTheTypedDecimal)
{
    const ScopedFormatSettings settings(test::settingsOf(GetParam()));
    struct Case
    {
        const char *typed; // as the "." locale shows it
        bool accepted;
        double level;
    } cases[] = {
        {"99.9", true, 0.999},
        {"99.90", true, 0.999},
        {"+099.900", true, 0.999},
        {"9.99E1", true, 0.999},
        {"999e-1", true, 0.999},
        {"0.0999E+3", true, 0.999},
        {"50", true, 0.5},
        {"5E1", true, 0.5},
        {"50.000", true, 0.5},
        {"95", true, 0.95},
        {"83.5", true, 0.835},
        {"99.89999999999999999999", true, 0.999}, // the nearest double of 0.9989999...
        {"99.90000000000000000001", false, 0},
        {"49.99999999999999999999", false, 0},
        {"99.91", false, 0},
        {"100", false, 0},
        {"0", false, 0},
        {"-0", false, 0},
        {"-95", false, 0},
        {"1E400", false, 0},
        {"0E999999999999", false, 0},
        {"999E-999999999999", false, 0},
    };
    for (const Case &c : cases) {
        const std::string typed = test::inLocale(c.typed, GetParam());
        SCOPED_TRACE(typed);
        PlainPosteriorFields plain;
        PosteriorFields p = plain.fields();
        setUpPosteriorFields(p);
        p.level.setText(typed);
        RecordingUi ui;
        const std::optional<PosteriorSettings> read = readPosteriorSettings(p, ui);
        ASSERT_EQ(read.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(read->level, c.level);
            EXPECT_TRUE(ui.messages.empty());
        } else {
            EXPECT_EQ(ui.messages,
                      std::vector<std::string> {"\"Level [%] =\" must lie between 50 and 99.9 %."});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, PosteriorLevelReading, testing::ValuesIn(kLocales),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orbela
