// The one rule by which a text goes into a workbook's XML: each maximal ill-formed UTF-8
// subsequence one U+FFFD, each code point XML 1.0 forbids one U+FFFD, everything else as it was.
#include "common/workbook_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace orbela {
namespace {

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

struct TextCase
{
    const char *what;
    std::string bytes, want;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.what;
}

class WorkbookText : public testing::TestWithParam<TextCase>
{
};

TEST_P(WorkbookText, IsWhatTheTableShows)
{
    EXPECT_EQ(workbookText(GetParam().bytes), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkbookText,
    testing::Values(
        // The cases a Windows export and a hostile file give.
        TextCase {"Latin-1 Mueller", "M\xFCller", "M" + R + "ller"},
        TextCase {"lead byte cut short by an ASCII byte", "\xC3(", R + "("},
        TextCase {"encoded surrogate U+D800", "\xED\xA0\x80", R + R + R},
        TextCase {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", R + R + R + R + R + R},
        TextCase {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        TextCase {"lead byte F5", "\xF5\x80\x80\x80", R + R + R + R},
        TextCase {"overlong slash, two bytes", "\xC0\xAF", R + R},
        TextCase {"overlong slash, three bytes", "\xE0\x80\xAF", R + R + R},
        TextCase {"overlong slash, four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
        TextCase {"U+FFFE",
                  "a\xEF\xBF\xBE"
                  "b",
                  "a" + R + "b"},
        TextCase {"U+FFFF", "\xEF\xBF\xBF", R},
        TextCase {"a NUL does not cut the text", std::string("A\0x", 3), "A" + R + "x"},
        TextCase {"controls", "\x01\x08\x0B\x0C\x1F", R + R + R + R + R},
        TextCase {"tab, line feed, carriage return and DEL stay", "a\tb\nc\rd\x7F",
                  "a\tb\nc\rd\x7F"},
        // A sequence cut short is one U+FFFD however far it got.
        TextCase {"three-byte sequence cut at the end", "x\xE2\x82", "x" + R},
        TextCase {"four-byte sequence cut by a letter",
                  "\xF0\x9F\x98"
                  "A",
                  R + "A"},
        TextCase {"lone continuation bytes", "\x80\xBF", R + R},
        // The Unicode standard's own example of maximal subparts (its table 3-8).
        TextCase {"the standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                  "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        // Valid text, at the edges of the ranges, is kept byte for byte.
        TextCase {"valid text", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80",
                  "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80"},
        TextCase {"highest code points allowed",
                  "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
                  "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
        TextCase {"empty", "", ""}));

} // namespace
} // namespace orbela
