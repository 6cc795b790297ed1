// The report files: the RTF the program writes, the RTF it reads back (its own and the word
// processors'), malformed documents, and plain text.
#include "reports/rtf.h"
#include "support/scratch_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orbela {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// A file that won't open fails the test by name but doesn't stop it. The function then returns an
// empty string, so the caller's own comparison fails as well.
std::string fixture(const std::string &name)
{
    std::ifstream file(std::string(ORBELA_FIXTURES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The whole document writeRtf gives for a body, in the given font.
std::string document(const std::string &body, int halfPoints = 29,
                     const std::string &family = "Courier")
{
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern " + family
        + ";}}\n\\uc1\\pard\\plain\\f0\\fs" + std::to_string(halfPoints) + " " + body + "}";
}

// ---- Writing

struct WrittenLines
{
    const char *name;
    Lines lines;
    std::string body;
};

TEST(RtfWriting, WritesOneParagraphPerLine)
{
    // \par ends a line rather than separating two. That is how no lines ("") and one empty line
    // (one \par) stay distinct in the file and can be told apart on reading.
    const WrittenLines cases[] = {
        {"no lines", {}, ""},
        {"one empty line", {""}, "\\par\n"},
        {"empty line between", {"a", "", "b"}, "a\\par\n\\par\nb\\par\n"},
        // The space after \fs29 is its delimiter, so a leading blank is text.
        {"blanks kept", {"  lead", "trail  "}, "  lead\\par\ntrail  \\par\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writeRtf(c.lines), document(c.body)) << c.name;
}

struct EscapedLine
{
    const char *name;
    std::string line;
    std::string written;
};

TEST(RtfWriting, EscapesWhatRtfReservesAndAllButPrintableAscii)
{
    const EscapedLine cases[] = {
        {"printable ASCII", "Dose (Gy): 0.84 ?", "Dose (Gy): 0.84 ?"},
        // The space ends \tab, so a following letter, digit or '-' is not read as its parameter.
        {"tab", "a\tb", "a\\tab b"},
        {"tab before digit", "\t5\t-5", "\\tab 5\\tab -5"},
        {"reserved", "\\{}", "\\\\\\{\\}"},
        {"Latin-1", "é", "\\u233?"},
        {"BMP", "€", "\\u8364?"},
        {"largest positive", "\xe7\xbf\xbf", "\\u32767?"},
        {"smallest negative", "\xe8\x80\x80", "\\u-32768?"},
        {"U+FFFF", "\xef\xbf\xbf", "\\u-1?"},
        {"beyond U+FFFF", "😀", "\\u-10179?\\u-8704?"},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", "\\u-9217?\\u-8193?"},
        {"Latin-1 byte", "caf\xe9", "caf\\u233?"},
        {"truncated sequence", "\xc3", "\\u195?"},
        {"overlong", "\xc0\xaf", "\\u192?\\u175?"},
        {"encoded surrogate", "\xed\xa0\x80", "\\u237?\\u160?\\u128?"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\u244?\\u144?\\u128?\\u128?"},
        {"controls", "\x01\x7f\r\n"s + '\0', "\\u1?\\u127?\\u13?\\u10?\\u0?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writeRtf({c.line}), document(c.written + "\\par\n")) << c.name;
}

struct FontSize
{
    int pixels;
    int halfPoints;
};

TEST(RtfWriting, FontSizeIsInHalfPointsAt96Dpi)
{
    // 1 px = 0.75 pt = 1.5 half-points, rounded half up; from 1 px to Word's largest, 1638 pt.
    const FontSize cases[] = {
        {19, 29}, {16, 24}, {13, 20},     {12, 18},     {1, 2},
        {0, 2},   {-7, 2},  {2184, 3276}, {5000, 3276}, {INT_MAX, 3276},
    };
    // 19 px is 28.5 half-points and gives 29, and 13 px is 19.5 and gives 20. Sizes below 1 px
    // count as 1 px, which is 1.5 and gives 2. INT_MAX is there because it would overflow an int
    // if it were scaled before being limited.
    for (const auto &c : cases)
        EXPECT_EQ(writeRtf({}, {"Courier", c.pixels}), document("", c.halfPoints))
            << c.pixels << " px";
}

struct FontFamily
{
    std::string family;
    std::string written;
};

TEST(RtfWriting, FontFamilyIsNamedInTheFontTable)
{
    // The name is escaped like text, so braces, backslashes and non-ASCII characters survive.
    // Semicolons and control characters are dropped, and an empty name falls back to Courier, so
    // the table entry has a name in each of these cases.
    const FontFamily cases[] = {
        {"Courier New", "Courier New"},
        // A ';' would end the name early.
        {"Mono;Serif", "MonoSerif"},
        {"", "Courier"},
        {"Lucida Grandé", "Lucida Grand\\u233?"},
        {"A{b}\\", "A\\{b\\}\\\\"},
        {"Tab\tName\n", "TabName"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writeRtf({}, {c.family, 19}), document("", 29, c.written)) << c.family;
}

TEST(RtfWriting, DocumentIsPrintableAsciiWhateverTheLines)
{
    // Raw bytes above 127 would be read in the reader's code page, raw controls dropped.
    std::string everyByte;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
    // In ascending order no lead byte is followed by a continuation byte, so each byte above 127
    // is invalid UTF-8 and has to be escaped on its own.
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const std::string written = writeRtf({everyByte, "日本語 😀", "\t"});
    for (char c : written) {
        // Where char is signed, bytes from 0x80 up are negative. The cast gives them their values
        // of 128 to 255, so the range check and the printed number are right. '\n' is allowed
        // because the writer puts one after each \par and after the font table.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == '\n') << int(byte);
    }
}

// ---- Reading

TEST(RtfReading, WrittenReportsReadBackUnchanged)
{
    // All of these lines are valid UTF-8. A stray byte would not come back unchanged, since it is
    // written as the Latin-1 character of the same value and read back as that character's
    // two-byte UTF-8 form. The line of kReportLimits.lineLength characters is the longest that
    // readReportFile accepts. Several lines look like RTF themselves, to show that escaping keeps
    // them text.
    const Lines cases[] = {
        {},
        {""},
        {"", ""},
        {"a"},
        {"  leading", "trailing  ", " ", "\t", "\tx\t", "\t\t5", "\t-5"},
        {"\\par x", "{\\b bold}", "\\u233?", "\\'e9", "}{", "\\", "{\\*\\x}"},
        {"Renée", "Dvořák", "日本語", "😀 𝄞 ", "\xef\xbf\xbd", "\xef\xbf\xbf"},
        {"first", "", "", "last"},
        {std::string(kReportLimits.lineLength, 'x')},
        {"a\0b"s, "\x01\r\n\x7f"},
        {" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
         "abcdefghijklmnopqrstuvwxyz{|}~"},
    };
    // readRtf parses the bytes directly, while readReportFile first decides whether they are RTF
    // and applies the report limits. Both must give the same lines, and the written document is
    // printed on failure.
    for (const auto &lines : cases) {
        const std::string written = writeRtf(lines);
        EXPECT_EQ(readRtf(written), lines) << written;
        EXPECT_EQ(readReportFile(written), lines) << written;
    }
}

// Encodes one code point as one to four UTF-8 bytes. U+20AC takes the three-byte branch: 0xE0 | 2
// = E2, 0x80 | 0x02 = 82, 0x80 | 0x2C = AC. Surrogates and values above 0x10FFFF are not checked
// for, so the caller must leave them out.
std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(RtfReading, EveryCharacterReadsBack)
{
    Lines lines(1);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters. utf8 would encode them as bytes that the writer treats as
        // three Latin-1 characters, and these would not read back as the same bytes.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        lines.back() += utf8(c);
        if (c % 1000 == 999)
            lines.emplace_back();
    }
    const auto read = readRtf(writeRtf(lines));
    // Both assertions must stop the test: the first guards the dereference of the optional, the
    // second keeps the loop from indexing past the end of the lines read.
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ((*read)[i], lines[i]) << "line " << i;
}

struct ReadCase
{
    const char *name;
    std::string rtf;
    Lines lines;
};

TEST(RtfReading, ReadsTheTextOfEachConstruct)
{
    const ReadCase cases[] = {
        {"paragraphs", "{\\rtf1 a\\par b\\par}", {"a", "b"}},
        {"text after the last paragraph", "{\\rtf1 a\\par b}", {"a", "b"}},
        {"blank after the last paragraph", "{\\rtf1 a\\par  }", {"a", " "}},
        {"empty paragraphs", "{\\rtf1\\par\\par}", {"", ""}},
        {"line break", "{\\rtf1 a\\line b}", {"a", "b"}},
        {"escaped line ends", "{\\rtf1 a\\\nb\\\r\nc}", {"a", "b", "c"}},
        {"raw line ends lay out the file only", "{\\rtf1 a\r\nb\rc\nd}", {"abcd"}},
        {"one delimiter space", "{\\rtf1\\b  bold\\b0 x}", {" boldx"}},
        {"tabs", "{\\rtf1 a\\tab\\tab b\tc}", {"a\t\tb\tc"}},
        {"reserved escaped", "{\\rtf1 \\{\\}\\\\}", {"{}\\"}},
        {"reserved as hex", "{\\rtf1 \\'5c\\'7b\\'7d\\'E9}", {"\\{}é"}},
        {"explicit controls kept", "{\\rtf1 a\\'09\\u13?b}", {"a\t\rb"}},
        {"1252 when none", "{\\rtf1 \\'e9\\'80\\'9f\\'41}", {"é€ŸA"}},
        {"1250", "{\\rtf1\\ansi\\ansicpg1250 \\'e8\\'b9\\'8a\\'80}", {"čąŠ€"}},
        {"1252", "{\\rtf1\\ansi\\ansicpg1252 \\'e8\\'b9\\'8a}", {"è¹Š"}},
        {"other code pages as 1252", "{\\rtf1\\ansi\\ansicpg1251 \\'e8}", {"è"}},
        {"byte the code page leaves undefined", "{\\rtf1 \\'81}", {"\xc2\x81"}},
        {"raw byte in the code page", "{\\rtf1\\ansicpg1250 \xe8}", {"č"}},
        {"stand-in skipped", "{\\rtf1 \\u233\\'e9x}", {"éx"}},
        {"two stand-ins", "{\\rtf1\\uc2 \\u26085\\'93\\'fax}", {"日x"}},
        {"no stand-in", "{\\rtf1\\uc0 \\u233 x}", {"éx"}},
        {"stand-in count is the group's", "{\\rtf1{\\uc2 \\u233??}\\u233?x}", {"ééx"}},
        {"stand-ins end at a control word", "{\\rtf1 \\u233\\par x}", {"é", "x"}},
        {"stand-ins end at a brace", "{\\rtf1{\\u233}x}", {"éx"}},
        {"binary data is one stand-in", "{\\rtf1 \\u233\\bin2 ??x}", {"éx"}},
        {"signed and unsigned",
         "{\\rtf1 \\u-10179?\\u-8704?\\u55357?\\u56832?\\u-1?}",
         {"😀😀\xef\xbf\xbf"}},
        {"named characters",
         "{\\rtf1 a\\~b\\_c\\-d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         {"a\u00a0b\u2011cd—–•‘’“”"}},
        {"ignorable destination", "{\\rtf1 a{\\*\\unknown b{c}}d}", {"ad"}},
        {"unknown group's text is text", "{\\rtf1 a{\\unknown b}c}", {"abc"}},
        {"tables and info",
         "{\\rtf1{\\fonttbl{\\f0 Courier;}}{\\colortbl;\\red0;}{\\stylesheet{Normal;}}"
         "{\\info{\\title T}}a}",
         {"a"}},
        {"header, footer, footnote", "{\\rtf1 a{\\footnote b}{\\header c}{\\footer d}e}", {"ae"}},
        {"picture", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", {"ab"}},
        {"binary data skipped by count", "{\\rtf1 a{\\pict\\bin4 }{\\\\b}c}", {"ac"}},
        {"binary data in the text", "{\\rtf1 a\\bin2 xyb}", {"ab"}},
        {"field result", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", {"link"}},
        {"field instruction", "{\\rtf1{\\field{\\fldinst PAGE}{\\fldrslt 1}}}", {"1"}},
        {"table row", "{\\rtf1 a\\cell b\\cell\\row c\\par}", {"a\tb\t", "c"}},
        // A section or page break after a paragraph adds no empty line; within text it ends one.
        {"section and page breaks", "{\\rtf1 a\\par\\sect b\\sect\\page c}", {"a", "b", "c"}},
        {"documents in a row", "{\\rtf1 a\\par}{\\rtf1 b\\par}", {"a", "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readRtf(c.rtf), c.lines) << c.name;
}

struct FixtureCase
{
    const char *file;
    Lines lines;
};

TEST(RtfReading, ReportsSavedByWordProcessorsReadAsTheirLines)
{
    const FixtureCase cases[] = {
        {"report-libreoffice.rtf",
         {
             "ORBELA report",
             "",
             "Calibration:\tCo-60 gamma, 0.5 Gy/min",
             "  Cells\tDicentrics\tDose (Gy)",
             "  500\t23\t0.84",
             "Operator:\tRenée Dvořák",
             "Note: {braces} and \\ backslash   ",
             "95% limits:\t0.62 – 1.10",
             "Größe € 😀",
         }},
        {"report-word.rtf",
         {
             "ORBELA report",
             "",
             "Calibration:\tCo\u201160 gamma",
             "  Cells\tDicentrics\tDose (Gy)",
             "  500\t23\t0.84\u00a0Gy",
             "Operator:\tRenée Dvořák",
             "Note: {braces} and \\ backslash   ",
             "95% limits:\t0.62 – 1.10",
             "next: example.org",
             "“end”",
         }},
        {"report-wordpad-cp1250.rtf",
         {
             "Raport ORBELA",
             "",
             "Kalibracja:\tCo-60, źródło ść",
             "Operator:\tRenée Dvořák, Żółw",
             "Zakres:\t0,62 – 1,10 € α",
         }},
    };
    for (const auto &c : cases) {
        const std::string bytes = fixture(c.file);
        EXPECT_EQ(readRtf(bytes), c.lines) << c.file;
        EXPECT_EQ(readReportFile(bytes), c.lines) << c.file;
    }
}

TEST(RtfReading, OnlyBytesStartingAsRtfAreRtf)
{
    // readRtf wants the lower-case bytes "{\rtf" at the very start and does not step over a blank
    // or a byte order mark. Anything else gives nullopt, which is distinct from a document without
    // lines.
    const std::string notRtf[] = {
        "", "{", "{\\rt", " {\\rtf1 a}", "\xef\xbb\xbf{\\rtf1 a}", "{\\RTF1 a}", "plain text",
    };
    for (const auto &bytes : notRtf)
        EXPECT_EQ(readRtf(bytes), std::nullopt) << bytes;
    // The five bytes "{\rtf" are enough to count as RTF. The result is an optional that holds an
    // empty list, not nullopt.
    EXPECT_EQ(readRtf("{\\rtf"), Lines {});
}

struct ReportFileCase
{
    const char *name;
    std::string bytes;
    Lines lines;
};

TEST(RtfReading, ReportFileIsRtfOnlyWhenItStartsAsRtf)
{
    // readReportFile drops a UTF-8 byte order mark before it looks for RTF, whereas readRtf alone
    // rejects such bytes. A leading blank or an upper-case \RTF makes the file plain text, so its
    // markup shows up as the line itself.
    const ReportFileCase cases[] = {
        {"RTF", "{\\rtf1 a\\par}", {"a"}},
        {"RTF after a byte order mark", "\xef\xbb\xbf{\\rtf1 a\\par}", {"a"}},
        {"blank before", " {\\rtf1 a\\par}", {" {\\rtf1 a\\par}"}},
        {"upper case", "{\\RTF1 a}\n", {"{\\RTF1 a}"}},
        {"text after a byte order mark", "\xef\xbb\xbfplain\r\n", {"plain"}},
        {"empty", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readReportFile(c.bytes), c.lines) << c.name;
}

// ---- Malformed documents

std::string nested(std::size_t depth, const std::string &inner)
{
    // Puts inner inside depth balanced groups. When the result stands inside a document, that
    // document's own group adds one to the depth.
    return std::string(depth, '{') + inner + std::string(depth, '}');
}

TEST(RtfHostile, MalformedDocumentsGiveTheTextTheyHold)
{
    const std::string fffd = "\xef\xbf\xbd";
    // 999 groups inside the document reach depth 1000 and x is kept. With 1000 groups x is at
    // depth 1001 and dropped, yet y, back at depth 1, is kept, so braces must still be counted
    // beyond the limit. Of two high surrogates in a row, the first becomes U+FFFD and the second
    // pairs with the low one. A broken hex escape loses only its valid digit: \'4x leaves x and
    // \'zz leaves zz. A \bin count past the end takes the rest of the input, while a negative or
    // absent count takes nothing.
    const ReadCase cases[] = {
        {"only the start", "{\\rtf", {}},
        {"empty document", "{\\rtf1}", {}},
        {"too many closing braces", "{\\rtf1 a\\par}}}b", {"a", "b"}},
        {"closing braces in a row", "{\\rtf1 a" + std::string(100000, '}') + "b", {"ab"}},
        {"unclosed document", "{\\rtf1 a\\par b", {"a", "b"}},
        {"unclosed groups", "{\\rtf1{\\b a{\\i b", {"ab"}},
        {"unclosed destination", "{\\rtf1 a{\\*\\x b", {"a"}},
        {"unclosed font table", "{\\rtf1 a{\\fonttbl b", {"a"}},
        // The document group is depth 1; text deeper than 1000 is ignored.
        {"nesting at the limit", "{\\rtf1" + nested(999, "x") + "}", {"x"}},
        {"nesting beyond the limit", "{\\rtf1" + nested(1000, "x") + "y}", {"y"}},
        {"destination beyond the limit", "{\\rtf1" + nested(1000, "{\\*\\x}") + "y}", {"y"}},
        {"unclosed deep nesting", "{\\rtf1 a" + std::string(100000, '{') + "x", {"a"}},
        {"huge character value", "{\\rtf1\\u99999999999999?x}", {fffd + "x"}},
        {"huge negative character value", "{\\rtf1\\u-99999?x}", {fffd + "x"}},
        {"beyond U+10FFFF", "{\\rtf1\\u1114112?x}", {fffd + "x"}},
        {"lone low surrogate", "{\\rtf1\\u-8704?x}", {fffd + "x"}},
        {"lone high surrogate", "{\\rtf1\\u-10179?x}", {fffd + "x"}},
        {"high surrogate at a line end", "{\\rtf1\\u-10179?\\par}", {fffd}},
        {"high surrogate at the end", "{\\rtf1\\u-10179?", {fffd}},
        {"two high surrogates", "{\\rtf1\\u-10179?\\u-10179?\\u-8704?}", {fffd + "😀"}},
        {"no character value", "{\\rtf1 a\\u-}", {"a-"}},
        {"number beyond 32 bits", "{\\rtf1\\fs-2147483649 a}", {"a"}},
        {"thousand-digit number", "{\\rtf1\\fs" + std::string(1000, '9') + " a}", {"a"}},
        {"megabyte control word", "{\\rtf1\\" + std::string(1 << 20, 'a') + " x}", {"x"}},
        {"huge stand-in count", "{\\rtf1{\\uc99999999999 \\u233 abc}def}", {"édef"}},
        {"negative stand-in count", "{\\rtf1\\uc-3 \\u233 x}", {"éx"}},
        {"truncated hex at the end", "{\\rtf1 a\\'4", {"a"}},
        {"truncated hex", "{\\rtf1 a\\'4x}", {"ax"}},
        {"bad hex", "{\\rtf1 a\\'zz}", {"azz"}},
        {"quote at the end", "{\\rtf1 a\\'", {"a"}},
        {"backslash at the end", "{\\rtf1 a\\", {"a"}},
        {"star at the end", "{\\rtf1 a\\*", {"a"}},
        {"binary beyond the end", "{\\rtf1 a\\bin999999 bc}", {"a"}},
        {"huge binary count", "{\\rtf1 a\\bin99999999999999999999 bc}", {"a"}},
        {"negative binary count", "{\\rtf1 a\\bin-5 b}", {"ab"}},
        {"binary without count", "{\\rtf1 a\\bin b}", {"ab"}},
        {"NUL and controls", "{\\rtf1 a\0\x01\x7f b\x1b\\\0c}"s, {"a bc"}},
        {"high bytes", "{\\rtf1 \xff\xfe}", {"ÿþ"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readRtf(c.rtf), c.lines) << c.name;
}

// Only the number of lines and the size of the first are compared, since listing megabytes of
// expected text would serve no one. The size is in bytes of UTF-8, not in characters.
struct LargeInput
{
    const char *name;
    std::string bytes;
    std::size_t lines;
    std::size_t firstLineSize;
};

// Reserving the full size first means the appends don't reallocate, so building inputs of several
// megabytes stays cheap.
std::string repeated(const std::string &piece, std::size_t times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

TEST(RtfHostile, LargeInputsReadInLinearTime)
{
    // Some megabytes each: anything quadratic would take hours, not the seconds allowed.
    constexpr std::size_t kSize = 4 << 20;
    const std::string start = "{\\rtf1 ";
    const LargeInput cases[] = {
        {"report", writeRtf(Lines(kSize / 64, std::string(60, 'x'))), kSize / 64, 60},
        {"one long line", start + std::string(kSize, 'x'), 1, kSize},
        {"paragraphs", start + repeated("\\par", kSize / 4), kSize / 4, 0},
        {"opening braces", start + std::string(kSize, '{') + "x", 0, 0},
        {"closing braces", start + "x" + std::string(kSize, '}'), 1, 1},
        {"nested groups", start + nested(kSize / 2, "x"), 0, 0},
        {"control word", start + "\\" + std::string(kSize, 'a') + " x", 1, 1},
        {"number", start + "\\fs" + std::string(kSize, '7') + " x", 1, 1},
        {"hex characters", start + repeated("\\'e9", kSize / 4), 1, kSize / 2},
        {"unicode characters", start + repeated("\\u8364?", kSize / 7), 1, kSize / 7 * 3},
        {"stand-ins", start + "\\uc999999999 \\u233 " + std::string(kSize, 'x'), 1, 2},
        {"binary data", start + repeated("\\bin1 }", kSize / 7) + "x", 1, 1},
        {"destinations", start + repeated("{\\*\\x y}", kSize / 8) + "x", 1, 1},
    };
    for (const auto &c : cases) {
        const auto began = std::chrono::steady_clock::now();
        const auto lines = readRtf(c.bytes);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        // The time is checked after the read returns, so a slow read is reported but not
        // interrupted. As an EXPECT, it still lets the content checks run.
        EXPECT_LT(took.count(), 10.0) << c.name;
        ASSERT_TRUE(lines) << c.name;
        ASSERT_EQ(lines->size(), c.lines) << c.name;
        // front() on an empty vector is undefined, and some of these inputs rightly give no lines.
        if (!lines->empty()) {
            EXPECT_EQ(lines->front().size(), c.firstLineSize) << c.name;
        }
    }
}

// ---- Plain text

struct PlainCase
{
    const char *name;
    std::string bytes;
    Lines lines;
};

TEST(PlainText, SplitsAtEachLineEnd)
{
    // A line end closes a line and doesn't open another, so "a\n" is one line and "\n" is one
    // empty line. CR LF counts as one end only in that order: "\r\r\n" is a lone CR and then a
    // pair, giving two empty lines. readPlainText doesn't look for RTF; that choice is made in
    // readReportFile.
    const PlainCase cases[] = {
        {"empty", "", {}},
        {"no line end", "a", {"a"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "\r\r\n", {"", ""}},
        {"one line end", "\n", {""}},
        {"empty lines", "\n\n", {"", ""}},
        {"CR LF split over a final CR", "a\r", {"a"}},
        {"tabs and blanks kept", "\t a \t\n  \n", {"\t a \t", "  "}},
        {"other bytes kept", "a\0b\x01\x7f"s, {"a\0b\x01\x7f"s}},
        {"RTF-looking text", "{\\rtf1 a}", {"{\\rtf1 a}"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPlainText(c.bytes), c.lines) << c.name;
}

TEST(PlainText, BytesThatAreNotUtf8ReadAsLatin1)
{
    // The fallback to Latin-1 works byte by byte, not for the whole file: in "\xc3\xa9\xe9" the
    // first two bytes are a valid é and only the last is converted. A sequence cut off by a line
    // end doesn't swallow it, so "\xe2\x82\n" still ends its line after two converted characters.
    const PlainCase cases[] = {
        {"UTF-8 kept", "café 日本 😀", {"café 日本 😀"}},
        {"Latin-1", "caf\xe9\n\xa0\xff", {"café", "\u00a0ÿ"}},
        {"mixed", "\xc3\xa9\xe9", {"éé"}},
        {"truncated sequence", "a\xc3", {"aÃ"}},
        {"truncated before a line end", "\xe2\x82\n", {"â\u0082"}},
        {"overlong", "\xc0\xaf", {"À¯"}},
        {"encoded surrogate", "\xed\xa0\x80", {"í\u00a0\u0080"}},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", {"ô\u0090\u0080\u0080"}},
        {"continuation alone", "\x80", {"\u0080"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPlainText(c.bytes), c.lines) << c.name;
}

TEST(PlainText, LargeFileReadsInLinearTime)
{
    const std::string bytes = repeated("0.84\t23\r\n", 500000) + std::string(4 << 20, 'x');
    const auto began = std::chrono::steady_clock::now();
    const Lines lines = readPlainText(bytes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took.count(), 10.0);
    ASSERT_EQ(lines.size(), 500001u);
    EXPECT_EQ(lines.front(), "0.84\t23");
    EXPECT_EQ(lines.back().size(), std::size_t {4 << 20});
}

// ---- What the report window opens

TEST(ReportLimits, ATextWithinTheLimitsOpensAndOneBeyondIsRefused)
{
    const std::size_t lines = kReportLimits.lines;
    const std::size_t length = kReportLimits.lineLength;
    // The numbers in the two messages are written out, while the inputs below are built from
    // kReportLimits. Changing a limit therefore means changing these texts and the reasons in the
    // ReportFile tests too.
    const std::string tooMany = "more than 100000 lines";
    const std::string tooLong = "a line of more than 10000 characters";
    const struct
    {
        const char *name;
        std::string within;
        std::string beyond;
        // Refers to tooMany or tooLong above, which have to be declared before the table and
        // outlive it.
        const std::string &message;
    } cases[] = {
        {"plain-text lines", repeated("x\n", lines), repeated("x\n", lines) + "x", tooMany},
        {"RTF paragraphs", "{\\rtf1 " + repeated("\\par ", lines) + "}",
         "{\\rtf1 " + repeated("\\par ", lines) + "x}", tooMany},
        {"plain-text line of two-byte characters", repeated("\u00e9", length),
         repeated("\u00e9", length + 1), tooLong},
        {"plain-text line of Latin-1 bytes", std::string(length, '\xe9'),
         std::string(length + 1, '\xe9') + "\n", tooLong},
        {"RTF line of \\u characters", "{\\rtf1 " + repeated("\\u233?", length) + "}",
         "{\\rtf1 " + repeated("\\u233?", length + 1) + "}", tooLong},
        // A surrogate pair is one character.
        {"RTF line of surrogate pairs", "{\\rtf1 " + repeated("\\u-10179?\\u-8704?", length) + "}",
         "{\\rtf1 " + repeated("\\u-10179?\\u-8704?", length) + "x}", tooLong},
        // Groups do not end lines; hidden text does not count.
        {"RTF line across groups",
         "{\\rtf1 " + std::string(length - 1, 'x') + "{\\b y}{\\*\\x " + std::string(length, 'z')
             + "}}",
         "{\\rtf1 " + std::string(length, 'x') + "{\\b y}\\par}", tooLong},
    };
    // Length is counted in characters, not bytes: a line of 10000 é is 20000 bytes and is
    // accepted. For the groups case, 9999 x's and the y in the inner group make exactly 10000, and
    // the z's in the ignorable destination add nothing.
    for (const auto &c : cases) {
        // Reading with the default limits must give the same lines as reading with a
        // default-constructed TextLimits. A refusal here would leave the test body as an exception
        // and fail it.
        EXPECT_EQ(readReportFile(c.within), readReportFile(c.within, TextLimits {})) << c.name;
        try {
            readReportFile(c.beyond);
            // Reached only when no exception was thrown, so a text over the limit that opens is
            // reported instead of passing unnoticed.
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const TextTooLarge &error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }
}

class ReportFile : public testing::Test
{
protected:
    // Writes the bytes to the scratch folder and gives the path to load. The name ends in .rtf
    // whatever the content is, and the tests here also load plain text and UTF-16 under it.
    std::string file(const std::string &bytes) { return m_folder.write("report.rtf", bytes); }

    // The message of the FileError that loading the file gives, or "" when it loads.
    static std::string refusal(const std::string &path)
    {
        // Only FileError is caught. Any other exception escapes and fails the test, so the tests
        // using this also check that limit errors reach the caller of loadReportFile as FileError.
        try {
            loadReportFile(path);
        } catch (const FileError &error) {
            return error.what();
        }
        return "";
    }

    // GoogleTest builds a new fixture object for each test, so each one gets its own
    // ScratchFolder.
    test::ScratchFolder m_folder {"orbela-report"};
};

// A document of exactly `size` bytes whose only text is "text".
std::string rtfOfSize(std::size_t size)
{
    const std::string start = "{\\rtf1 text{\\*\\padding ";
    // The 2 is for the closing "}}": start is 23 bytes, so 23 + (size - 25) + 2 = size. A size
    // below 25 would wrap the unsigned subtraction. The padding sits in an ignorable destination,
    // so it counts towards the file size but not towards the length of the line.
    return start + std::string(size - start.size() - 2, 'p') + "}}";
}

TEST_F(ReportFile, UpTo16MiBIsOpened)
{
    // The limit is inclusive: a file of exactly kMaxReportFileBytes opens, and the next test shows
    // that one more byte is refused.
    EXPECT_EQ(loadReportFile(file(rtfOfSize(kMaxReportFileBytes))), Lines {"text"});
}

TEST_F(ReportFile, BeyondTheLimitsIsRefusedNamingTheFileAndTheLimit)
{
    // Each input goes over one limit only. The line-end case is 200002 bytes, far below 16 MiB,
    // and its lines are empty, so the number of lines alone is what refuses it.
    const struct
    {
        const char *name;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"one byte more than 16 MiB", rtfOfSize(kMaxReportFileBytes + 1),
         "it is larger than 16 MiB."},
        {"too many lines", repeated("\r\n", kReportLimits.lines + 1),
         "it holds more than 100000 lines."},
        {"a line too long", "{\\rtf1 " + std::string(kReportLimits.lineLength + 1, 'x') + "}",
         "it holds a line of more than 10000 characters."},
    };
    for (const auto &c : cases) {
        const std::string path = file(c.bytes);
        EXPECT_EQ(refusal(path),
                  "The file \"" + path + "\" cannot be opened as a report: " + c.reason)
            << c.name;
    }
}

TEST_F(ReportFile, AFifoOrADeviceIsRefusedAtOnce)
{
    // A FIFO without a writer would block the opening; /dev/zero never ends.
    const std::string fifo = file("") + ".fifo";
    // The FIFO's name is the path of a regular file plus ".fifo", since mkfifo fails on a name
    // that already exists.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // The load runs in a thread of its own so that a blocked open can't hang the test
        // unnoticed. std::launch::async is needed: a deferred call would not start until get(),
        // and wait_for would report it as deferred rather than ready. Capturing path by reference
        // works because get() is called before the iteration ends.
        auto refused = std::async(std::launch::async, [&] { return refusal(path); });
        if (refused.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "still opening after 10 seconds";
            // get() below waits for the thread, so a stuck load has to be ended first. For the
            // FIFO, opening and closing the write end releases the blocked open and gives the
            // reader an end of file. O_NONBLOCK makes that open fail instead of blocking when no
            // reader is waiting.
            if (path != fifo)
                std::abort(); // nothing would end it
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_EQ(refused.get(), "Cannot open file \"" + path + "\". It is not a regular file");
    }
}

TEST_F(ReportFile, AUtf16TextWithItsByteOrderMarkIsDecoded)
{
    // "Dose\t0.5 Gy", "Ελένη 😀" in UTF-16 of both byte orders, with CR LF line ends.
    const std::u16string text = u"Dose\t0.5 Gy\r\n\u0395\u03BB\u03AD\u03BD\u03B7 \U0001F600\r\n";
    // Both byte orders must give the same lines, so the file is built from the same text twice,
    // with only the mark and the order of the two bytes in each unit changed.
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // The loop goes over UTF-16 units, so U+1F600 is written as its two surrogates. Splitting
        // by shift and mask makes the bytes independent of the machine's own order: 0x0395 becomes
        // 03 95 in big-endian and 95 03 in little-endian.
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string {high, low} : std::string {low, high};
        }
        EXPECT_THAT(loadReportFile(file(bytes)),
                    testing::ElementsAre("Dose\t0.5 Gy",
                                         "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 "
                                         "\xF0\x9F\x98\x80"));
    }
    // A lone surrogate and an odd last byte stand as U+FFFD; nothing else is lost.
    EXPECT_THAT(loadReportFile(file("\xFF\xFE"
                                    "a\0\x00\xD8"
                                    "b\0c"s)),
                testing::ElementsAre("a\xEF\xBF\xBD"
                                     "b\xEF\xBF\xBD"));
}

TEST_F(ReportFile, AFileThatCannotBeOpenedIsAFileError)
{
    // Only the start of the message is compared, so the test doesn't depend on how the reason
    // after it is worded.
    EXPECT_THAT(refusal("/nonexistent/report.rtf"),
                testing::StartsWith("Cannot open file \"/nonexistent/report.rtf\"."));
}

} // namespace
} // namespace orbela

namespace orbela {
namespace {

TEST(RtfReading, AReportReSavedByLibreOfficeReadsBackAsTheSameLines)
{
    // The main report as written by this program, opened and saved again by LibreOffice 7.4.
    std::ifstream rtf(std::string(ORBELA_FIXTURES_DIR) + "/report-resaved-by-libreoffice.rtf",
                      std::ios::binary);
    // Holds the expected text, one line of the report per line of the file.
    std::ifstream text(std::string(ORBELA_FIXTURES_DIR) + "/report-resaved-by-libreoffice.lines",
                       std::ios::binary);
    ASSERT_TRUE(rtf && text);
    const std::string bytes {std::istreambuf_iterator<char>(rtf), std::istreambuf_iterator<char>()};
    std::vector<std::string> expected;
    // getline removes the LF only, so a CR in this file would stay in the expected line and fail
    // the comparison.
    for (std::string line; std::getline(text, line);)
        expected.push_back(line);
    // Guards against an empty or cut-off list of expected lines, which could otherwise match a
    // read that lost most of the report.
    ASSERT_GT(expected.size(), 30u);
    EXPECT_EQ(readReportFile(bytes), expected);
}

} // namespace
} // namespace orbela
