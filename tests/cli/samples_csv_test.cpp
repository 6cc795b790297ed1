// The CSV reader and writer of orbela-calc's samples files, on strings.

#include "common/csv_writer.h"
#include "common/samples_csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbela::cli {
namespace {

using namespace std::string_literals;
using Record = std::vector<std::string>;
using testing::HasSubstr;

struct Read
{
    std::vector<Record> records;
    std::vector<long> lines; // recordLine() of each
};

Read readAll(const std::string &bytes)
{
    std::istringstream in(bytes);
    CsvReader reader(in);
    Read read;
    Record record;
    while (reader.next(record)) {
        read.records.push_back(record);
        read.lines.push_back(reader.recordLine());
    }
    return read;
}

struct ReadCase
{
    const char *name;
    std::string bytes;
    std::vector<Record> records;
    std::vector<long> lines;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcCsvRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(CalcCsvRead, GivesTheRecordsAndTheLinesTheyStartOn)
{
    const ReadCase &c = GetParam();
    const Read read = readAll(c.bytes);
    EXPECT_EQ(read.records, c.records);
    EXPECT_EQ(read.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcCsvRead,
    testing::Values(
        ReadCase {"Empty", "", {}, {}},
        ReadCase {"CrLfRecords", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase {"LfRecords", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase {"CrRecords", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        ReadCase {"MixedLineEnds", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}, {1, 2, 3, 4}},
        ReadCase {"NoFinalLineEnd", "a,b", {{"a", "b"}}, {1}},
        // A blank line is a record of one empty field: the caller decides to skip it.
        ReadCase {"BlankLine", "a\r\n\r\nb\n", {{"a"}, {""}, {"b"}}, {1, 2, 3}},
        ReadCase {"EmptyFields", ",,\n", {{"", "", ""}}, {1}},
        ReadCase {"QuotedComma", "\"a,b\",c\n", {{"a,b", "c"}}, {1}},
        ReadCase {"DoubledQuotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {1}},
        ReadCase {"OnlyAQuote", "\"\"\"\"\n", {{"\""}}, {1}},
        ReadCase {"EmptyQuoted", "\"\",x\n", {{"", "x"}}, {1}},
        // Line ends inside quotes are data; the next record's line still counts them.
        ReadCase {"QuotedLf", "\"a\nb\",c\nd\n", {{"a\nb", "c"}, {"d"}}, {1, 3}},
        ReadCase {"QuotedCrLf", "\"a\r\nb\",c\r\nd\r\n", {{"a\r\nb", "c"}, {"d"}}, {1, 3}},
        ReadCase {"QuotedCr", "\"a\rb\"\rd\r", {{"a\rb"}, {"d"}}, {1, 3}},
        ReadCase {"QuotedLastField", "a,\"b\"", {{"a", "b"}}, {1}},
        // A quote inside an unquoted field is an ordinary character.
        ReadCase {"QuoteInsideUnquoted", "a\"b,c\n", {{"a\"b", "c"}}, {1}},
        ReadCase {"BlanksKept", " a , b \n", {{" a ", " b "}}, {1}},
        // A byte-order mark starts the first field of a spreadsheet's file; it is no data.
        ReadCase {"ByteOrderMark", "\xEF\xBB\xBF\"a\",b\n", {{"a", "b"}}, {1}},
        ReadCase {"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}, {}},
        ReadCase {"ByteOrderMarkUnquoted",
                  "\xEF\xBB\xBF"
                  "a,b\n",
                  {{"a", "b"}},
                  {1}},
        // Only at the very start: later, and an incomplete one, are data.
        ReadCase {"ByteOrderMarkLater",
                  "a\n\xEF\xBB\xBF"
                  "b\n",
                  {{"a"},
                   {"\xEF\xBB\xBF"
                    "b"}},
                  {1, 2}},
        ReadCase {"IncompleteByteOrderMark",
                  "\xEF\xBB"
                  "a\n",
                  {{"\xEF\xBB"
                    "a"}},
                  {1}}),
    [](const auto &info) { return std::string(info.param.name); });

struct MalformedCase
{
    const char *name;
    std::string bytes;
    int goodRecords; // read before the malformed one
    long line; // where the malformed record starts
};

void PrintTo(const MalformedCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalcCsvMalformed : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(CalcCsvMalformed, ThrowsNamingTheLineOfTheRecord)
{
    const MalformedCase &c = GetParam();
    std::istringstream in(c.bytes);
    CsvReader reader(in);
    Record record;
    for (int i = 0; i < c.goodRecords; ++i)
        ASSERT_TRUE(reader.next(record)) << "record " << i;
    try {
        reader.next(record);
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(c.line)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcCsvMalformed,
    testing::Values(MalformedCase {"UnclosedQuote", "a\nb\n\"c,d\n", 2, 3},
                    MalformedCase {"UnclosedQuoteAtTheEnd", "\"", 0, 1},
                    // The record begins on line 4, after a quoted two-line field on lines 2-3.
                    MalformedCase {"UnclosedAfterMultiline", "a\r\n\"b\r\nc\"\r\n\"d", 2, 4},
                    MalformedCase {"TextAfterClosingQuote", "a\n\"b\"c,d\n", 1, 2},
                    MalformedCase {"BlankAfterClosingQuote", "\"b\" \"c\"\n", 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A malformed record is skipped whole, the lines inside its quotes with it: what follows is read
// from the line after the one its quoted field closes on, and a quote never closed is one error
// for the rest of the input. Each item: "N: fields|..." for a record on line N, or the error.
TEST(CalcCsv, AMalformedRecordIsSkippedWhole)
{
    const std::string manyLines(600000, '\n'); // under 1 MiB
    const std::string mebibyte(1 << 20, 'x');
    const struct
    {
        const char *name;
        std::string bytes;
        std::vector<std::string> items;
    } cases[] = {
        {"text after a quote closed a line later",
         "\"line1\nline2\"x,10,500\nnext,1,2\n",
         {"line 1: a quoted field is followed by more text", "3: next|1|2"}},
        {"the rest of the line holds a quote",
         "\"a\"b,\"c\nd\n",
         {"line 1: a quoted field is followed by more text", "2: d"}},
        {"lone CR line ends",
         "\"p\rq\"z\rr\r",
         {"line 1: a quoted field is followed by more text", "3: r"}},
        {"a quote never closed",
         "a\n\"b\nc,1,2\nd\n",
         {"1: a", "line 2: a quoted field is not closed"}},
        {"600 000 lines in a quote never closed",
         "h\n\"" + manyLines,
         {"1: h", "line 2: a quoted field is not closed"}},
        {"too long, in quotes over lines",
         "a\n\"" + mebibyte + "\nb\"\nc\n",
         {"1: a", "line 2: the record is longer than 1 MiB", "4: c"}},
        {"too long, its quote never closed",
         "a\n\"" + mebibyte + "\nb,1,2\n",
         {"1: a", "line 2: the record is longer than 1 MiB"}},
        {"too long, then text after the quote",
         "\"" + mebibyte + "\"z,\"\nq\n",
         {"line 1: the record is longer than 1 MiB", "2: q"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        CsvReader reader(in);
        std::vector<std::string> items;
        Record record;
        for (;;) {
            try {
                if (!reader.next(record))
                    break;
                std::string item = std::to_string(reader.recordLine()) + ": ";
                for (std::size_t i = 0; i < record.size(); ++i)
                    item += (i ? "|" : "") + record[i];
                items.push_back(item);
            } catch (const CsvRecordError &error) {
                items.push_back(error.what());
            }
            ASSERT_LE(items.size(), 10u) << "the reader does not get past the malformed record";
        }
        EXPECT_EQ(items, c.items);
    }
}

// A record may take 1 MiB of the input, its commas and quotes included; a longer one is refused.
TEST(CalcCsv, ARecordOfUpTo1MiBIsReadAndALongerOneRefused)
{
    constexpr std::size_t kLimit = 1 << 20;
    const std::string quoted = "\"" + std::string(kLimit - 2, 'x') + "\"";
    const struct
    {
        const char *name;
        std::string record;
        std::size_t fields; // 0: refused
    } cases[] = {
        {"one unquoted field", std::string(kLimit, 'x'), 1},
        {"one quoted field", quoted, 1},
        {"empty fields", std::string(kLimit, ','), kLimit + 1},
        {"one unquoted field too long", std::string(kLimit + 1, 'x'), 0},
        {"one quoted field too long", "\"x" + quoted.substr(1), 0},
        {"empty fields too many", std::string(kLimit + 1, ','), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in("first\r\n" + c.record + "\r\nlast\n");
        CsvReader reader(in);
        Record record;
        ASSERT_TRUE(reader.next(record));
        if (c.fields == 0) {
            try {
                reader.next(record);
                ADD_FAILURE() << "not refused";
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "line 2: the record is longer than 1 MiB");
            }
            continue;
        }
        ASSERT_TRUE(reader.next(record));
        EXPECT_EQ(record.size(), c.fields);
        ASSERT_TRUE(reader.next(record));
        EXPECT_EQ(record, Record {"last"});
    }
}

// A stream buffer that hands its text over `size` bytes at a time, or, with 0, a character at a
// time with no buffer the reader can look into.
class PiecewiseBuffer : public std::streambuf
{
public:
    PiecewiseBuffer(std::string text, std::size_t size)
        : m_text(std::move(text))
        , m_size(size)
    { }

protected:
    int_type underflow() override
    {
        if (m_at >= m_text.size())
            return traits_type::eof();
        if (m_size == 0)
            return traits_type::to_int_type(m_text[m_at]);
        const std::size_t n = std::min(m_size, m_text.size() - m_at);
        char *begin = m_text.data() + m_at;
        setg(begin, begin, begin + n);
        m_at += n;
        return traits_type::to_int_type(*begin);
    }
    int_type uflow() override
    {
        if (m_size > 0)
            return std::streambuf::uflow();
        if (m_at >= m_text.size())
            return traits_type::eof();
        return traits_type::to_int_type(m_text[m_at++]);
    }

private:
    std::string m_text;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Each record, its line, or the error of a malformed one, as the reader gives them.
std::vector<std::string> itemsOf(std::istream &in)
{
    CsvReader reader(in);
    std::vector<std::string> items;
    Record record;
    for (;;) {
        try {
            if (!reader.next(record))
                return items;
            std::string item = std::to_string(reader.recordLine()) + ":";
            for (const std::string &field : record)
                item += "[" + field + "]";
            items.push_back(item);
        } catch (const CsvRecordError &error) {
            items.push_back(error.what());
        }
    }
}

// Plain fields are taken from the stream's buffer a run at a time: the same records, lines and
// errors as a character at a time, whatever the buffer's size, on random texts of every part the
// reader tells apart (commas, quotes, doubled quotes, each line end, marks, records about 1 MiB).
TEST(CalcCsv, ReadsAsACharacterAtATimeWhateverTheBuffer)
{
    std::mt19937 random(7);
    const std::vector<std::string> parts {
        "a",    "S12", "0",  "300", ",",    ",",  "\"",           "\"\"",
        "\r\n", "\n",  "\r", " ",   "x\"y", "\t", "\xEF\xBB\xBF", "\"q,\r\nr\""};
    constexpr std::size_t kLimit = 1 << 20;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        if (i % 50 == 0)
            text = "h\n" + std::string(kLimit - 1 + static_cast<std::size_t>(i % 3), 'x')
                + ",y\nz\n";
        const int count = static_cast<int>(random() % 60);
        for (int k = 0; k < count; ++k)
            text += parts[random() % parts.size()];
        std::istringstream whole(text);
        const std::vector<std::string> expected = itemsOf(whole);
        for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
            PiecewiseBuffer buffer(text, size);
            std::istream in(&buffer);
            ASSERT_EQ(itemsOf(in), expected) << "text " << i << ", buffer of " << size;
        }
    }
}

TEST(CalcCsv, EndsAfterTheLastRecordAndStaysEnded)
{
    std::istringstream in("a\n");
    CsvReader reader(in);
    Record record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_FALSE(reader.next(record));
    EXPECT_FALSE(reader.next(record));
}

// Every text that a sample name or a message may be goes out and comes back unchanged.
TEST(CalcCsv, WrittenFieldsReadBackUnchanged)
{
    const Record texts {"plain",
                        "",
                        "a,b",
                        "say \"hi\"",
                        "\"",
                        "two\nlines",
                        "two\r\nlines",
                        "cr\ronly",
                        " leading",
                        "trailing ",
                        "The number of cells observed is too small.Please, change the number.",
                        "caf\xC3\xA9"};
    std::string line;
    for (const auto &text : texts)
        line += (line.empty() ? "" : ",") + csvField(text);
    line += "\r\n";
    const Read read = readAll(line + line);
    ASSERT_EQ(read.records.size(), 2u) << line;
    EXPECT_EQ(read.records[0], texts);
    EXPECT_EQ(read.records[1], texts);
}

struct QuoteCase
{
    std::string text;
    bool quoted;
};

void PrintTo(const QuoteCase &c, std::ostream *os)
{
    *os << testing::PrintToString(c.text);
}

class CalcCsvField : public testing::TestWithParam<QuoteCase>
{
};

// Quoted when needed, and otherwise as it is, so plain numbers stay plain for spreadsheets.
TEST_P(CalcCsvField, QuotesOnlyWhatNeedsIt)
{
    const QuoteCase &c = GetParam();
    const std::string field = csvField(c.text);
    if (c.quoted) {
        ASSERT_GE(field.size(), 2u);
        EXPECT_EQ(field.front(), '"') << field;
        EXPECT_EQ(field.back(), '"') << field;
    } else {
        EXPECT_EQ(field, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcCsvField,
                         testing::Values(QuoteCase {"1.8934", false}, QuoteCase {"", false},
                                         QuoteCase {"a b", false}, QuoteCase {"a,b", true},
                                         QuoteCase {"a\"b", true}, QuoteCase {"a\nb", true},
                                         QuoteCase {"a\rb", true}, QuoteCase {" a", true},
                                         QuoteCase {"a ", true}));

} // namespace
} // namespace orbela::cli
