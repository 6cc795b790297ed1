// The one rule of every CSV the program writes, field by field.
#include "common/csv_writer.h"
#include "common/format_settings.h"
#include "support/locales.h"

#include <gtest/gtest.h>

#include <string>

namespace orbela {
namespace {

using namespace test;

TEST(CsvWriter, OneRuleForTextsCountsAndFields)
{
    const struct
    {
        const char *in;
        const char *field, *text, *count;
    } cases[] = {
        {"plain", "plain", "plain", "plain"},
        {"", "", "", ""},
        {"a,b", "\"a,b\"", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\nlines\"", "\"two\nlines\""},
        {"cr\r", "\"cr\r\"", "\"cr\r\"", "\"cr\r\""},
        {" padded ", "\" padded \"", "\" padded \"", "\" padded \""},
        {"tail ", "\"tail \"", "\"tail \"", "\"tail \""},
        {"in side", "in side", "in side", "in side"},
        // A formula's first character: an apostrophe, inside quotes, for a text.
        {"=1+1", "=1+1", "\"'=1+1\"", "\"'=1+1\""},
        {"@SUM(A1)", "@SUM(A1)", "\"'@SUM(A1)\"", "\"'@SUM(A1)\""},
        {"\tTAB", "\tTAB", "\"'\tTAB\"", "\"'\tTAB\""},
        {"\rCR", "\"\rCR\"", "\"'\rCR\"", "\"'\rCR\""},
        {"=\"x\"", "\"=\"\"x\"\"\"", "\"'=\"\"x\"\"\"", "\"'=\"\"x\"\"\""},
        {"a=b", "a=b", "a=b", "a=b"},
        // A count: the integer read, whatever its sign or zeros; else a text.
        {"+5", "+5", "\"'+5\"", "5"},
        {"-3", "-3", "\"'-3\"", "-3"},
        {"0500", "0500", "0500", "500"},
        {"2147483647", "2147483647", "2147483647", "2147483647"},
        {"2147483648", "2147483648", "2147483648", "2147483648"},
        {"-1.5", "-1.5", "\"'-1.5\"", "\"'-1.5\""},
        {"1e2", "1e2", "1e2", "1e2"},
        {" 5", "\" 5\"", "\" 5\"", "\" 5\""},
    };
    for (const Locale &locale : {kDotLocale, kCommaLocale}) {
        // The rule is the file's, not the locale's.
        const ScopedFormatSettings settings(settingsOf(locale));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.in) + " (" + locale.name + ")");
            EXPECT_EQ(csvField(c.in), c.field);
            EXPECT_EQ(csvTextField(c.in), c.text);
            EXPECT_EQ(csvCount(c.in), c.count);
        }
    }
}

} // namespace
} // namespace orbela
