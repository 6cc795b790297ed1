// The calibration data file on bytes: how the reader splits and places numbers, and what the
// writer produces from a table.

#include "calibration/data_file.h"

#include "common/format_settings.h"
#include "common/plain_fields.h"
#include "data_file_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace orbela {

// Feeds byte strings to readDataFile through in-memory streams and compares the outcome and the
// sequence of placed cells with the expected ones, then goes the other way and compares
// dataFileText of a filled grid with exact bytes. Strings pass through readText to readFrom, whose
// callback collects the placements in arrival order, so the comparisons check order as well as
// position. kExamplePlacements is the read side of kExampleRows, and the two must change together.
// Tests of how far the stream is consumed use MeteredBuffer instead of a string stream.
void PrintTo(DataFileRead::Outcome outcome, std::ostream *os)
{
    // There is no default label, so a value outside these enumerators leaves the switch and is
    // printed as its integer.
    switch (outcome) {
    case DataFileRead::Outcome::Loaded:
        *os << "Loaded";
        return;
    case DataFileRead::Outcome::FormatError:
        *os << "FormatError";
        return;
    case DataFileRead::Outcome::NoData:
        *os << "NoData";
        return;
    case DataFileRead::Outcome::NumberTooLong:
        *os << "NumberTooLong";
        return;
    case DataFileRead::Outcome::FileTooLarge:
        *os << "FileTooLarge";
        return;
    }
    *os << "Outcome(" << static_cast<int>(outcome) << ")";
}

namespace {

using namespace std::string_literals;
using namespace orbela::test;
using Outcome = DataFileRead::Outcome;

// One call of the reader's callback. Columns count from 0 and data rows from 1.
struct Placement
{
    int column = 0;
    int row = 0;
    Extended value = 0;
    // Exact comparison, with no tolerance for the value. Expected fractions therefore carry the L
    // suffix: a double 0.18 widened to a wider type would differ from 0.18L.
    friend bool operator==(const Placement &, const Placement &) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Placement. The cast to double can make two unequal values print alike when they differ only
// beyond double precision.
void PrintTo(const Placement &p, std::ostream *os)
{
    *os << "(column " << p.column << ", row " << p.row << ": " << static_cast<double>(p.value)
        << ")";
}

struct ReadResult
{
    Outcome outcome = Outcome::Loaded;
    int placedValues = 0;
    std::vector<Placement> placed;
};

// Takes any istream, so that a test can supply its own buffer and watch what is consumed.
ReadResult readFrom(std::istream &in)
{
    ReadResult result;
    // The lambda appends while readDataFile runs, so cells placed before a refusal stay in the
    // result. The NoData cases rely on this to check how far a read got.
    const DataFileRead read = readDataFile(in, [&](int column, int row, Extended value) {
        result.placed.push_back({column, row, value});
    });
    result.outcome = read.outcome;
    result.placedValues = read.placedValues;
    // The count is what the point count is made of; it must agree with what was placed.
    EXPECT_EQ(read.placedValues, static_cast<int>(result.placed.size()));
    return result;
}

ReadResult readText(const std::string &bytes)
{
    // The stream holds the whole std::string, so embedded NUL bytes reach the reader and no line
    // end is translated.
    std::istringstream in(bytes);
    return readFrom(in);
}

// Three entries per row, so row r starts at index 3 * (r - 1). Tests cut the list by that rule:
// the first 6 entries are rows 1 and 2, and row 5 is entries 12 to 14.
const std::vector<Placement> kExamplePlacements = {
    {0, 1, 0},     {1, 1, 1},  {2, 1, 507}, {0, 2, 0.18L}, {1, 2, 7},   {2, 2, 480},
    {0, 3, 0.37L}, {1, 3, 6},  {2, 3, 535}, {0, 4, 0.73L}, {1, 4, 20},  {2, 4, 500},
    {0, 5, 1.47L}, {1, 5, 67}, {2, 5, 491}, {0, 6, 2.2L},  {1, 6, 139}, {2, 6, 539},
};

// What is placed when the data stops within or right after row 1. Numbers that were not there are
// given as 0.
std::vector<Placement> rowOne(Extended dose, Extended aberrations, Extended cells)
{
    return {{0, 1, dose}, {1, 1, aberrations}, {2, 1, cells}};
}

// The program's own layout: TAB between the numbers of a row, a lone CR after each row.
std::string programLayout(const Rows &rows)
{
    return joined(rows, "\t", "\r");
}

// Rows of distinct non-zero values: row r holds r, 100 + r and 1000 + r.
Rows countingRows(int count)
{
    // Zeros would be refused in row 2 and left out from row 3 on, which would upset the counts.
    // Distinct values make a swapped cell visible.
    Rows rows;
    for (int r = 1; r <= count; ++r)
        rows.push_back({std::to_string(r), std::to_string(100 + r), std::to_string(1000 + r)});
    return rows;
}

std::string withoutLastByte(std::string text)
{
    // The text must not be empty, since pop_back on an empty string is undefined. The parameter is
    // a copy, so the caller's text keeps its last byte.
    text.pop_back();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Line ends and white space

TEST(DataFileReading, ProgramLayoutGivesTheValuesInRowOrder)
{
    const ReadResult read = readText(programLayout(kExampleRows));
    EXPECT_EQ(read.outcome, Outcome::Loaded);
    EXPECT_EQ(read.placed, kExamplePlacements);
}

// A number's place comes from its position in the sequence, not from lines. Counting from 0,
// number n goes to column n % 3 of row n / 3 + 1, so number 7 is the 6 in column 1 of row 3.
TEST(DataFileReading, LineEndsDoNotMatter)
{
    // The s suffix in the last case is needed: as a plain C string "\0\v" would end at its first
    // byte and give an empty separator.
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"one number per line, LF", joined(kExampleRows, "\n", "\n")},
        {"one number per line, CR", joined(kExampleRows, "\r", "\r")},
        {"one number per line, CR LF", joined(kExampleRows, "\r\n", "\r\n")},
        {"one row per line, LF", joined(kExampleRows, " ", "\n")},
        {"one row per line, CR LF", joined(kExampleRows, "\t", "\r\n")},
        {"all on one line", joined(kExampleRows, " ", " ")},
        {"nothing after the last number", withoutLastByte(programLayout(kExampleRows))},
        {"blank lines and leading white space",
         "\r\n\n  \t" + joined(kExampleRows, " \t ", "\r\n\r\n")},
        {"other control characters", joined(kExampleRows, "\0\v"s, "\f\x1F\x7"s)},
    };
    for (const auto &c : cases) {
        // Adds the case name to a failure message, as the checks in the loop share the same source
        // lines.
        SCOPED_TRACE(c.name);
        const ReadResult read = readText(c.bytes);
        EXPECT_EQ(read.outcome, Outcome::Loaded);
        EXPECT_EQ(read.placed, kExamplePlacements);
    }
}

TEST(DataFileReading, EveryByteUpTo32ButCtrlZSeparatesNumbers)
{
    for (int byte = 0; byte <= 32; ++byte) {
        // Byte 26 is Ctrl-Z, which ends the data. As a separator it would cut the file off after
        // its first number.
        if (byte == 26)
            continue;
        SCOPED_TRACE("separator byte " + std::to_string(byte));
        // The count and character constructor gives a string of length 1 even for byte 0, where a
        // C string would be empty.
        const std::string separator(1, static_cast<char>(byte));
        const ReadResult read = readText(joined(kExampleRows, separator, separator));
        EXPECT_EQ(read.outcome, Outcome::Loaded);
        EXPECT_EQ(read.placed, kExamplePlacements);
    }
}

TEST(DataFileReading, AnyOtherByteBetweenNumbersFailsTheFile)
{
    // Bytes above 32 are no white space (DEL and bytes from 128 included): between the numbers
    // they join them into runs that are no numbers. Digits are left out, they would only merge.
    for (int byte = 33; byte <= 255; ++byte) {
        // With the separator '5', for example, "0" and "1" would merge into a longer run of digits
        // that may still be a valid number.
        if (byte >= '0' && byte <= '9')
            continue;
        SCOPED_TRACE("separator byte " + std::to_string(byte));
        const std::string separator(1, static_cast<char>(byte));
        // The joined text is one run of 66 bytes, above the 64 a number may have, yet FormatError
        // is expected: the bad character comes early in the run and decides before the length
        // does.
        EXPECT_EQ(readText(joined(kExampleRows, separator, separator)).outcome,
                  Outcome::FormatError);
    }
}

TEST(DataFileReading, CtrlZEndsTheData)
{
    const std::vector<Placement> firstTwoRows(kExamplePlacements.begin(),
                                              kExamplePlacements.begin() + 6);
    // Some literals are split after \x1A because a hex escape takes all the hex digits that follow
    // it: "\x1A0" would be one escape, not Ctrl-Z and a zero. Two complete rows before the mark
    // are enough to load, while one row is not.
    const struct
    {
        const char *name;
        std::string bytes;
        Outcome outcome;
        std::vector<Placement> placed;
    } cases[] = {
        {"at the start", "\x1A" + programLayout(kExampleRows), Outcome::NoData, rowOne(0, 0, 0)},
        {"after row 1",
         "0\t1\t507\r\x1A"
         "0.18\t7\t480\r",
         Outcome::NoData, rowOne(0, 1, 507)},
        {"after row 2, numbers follow",
         "0 1 507 0.18 7 480\x1A"
         "0.37 6 535",
         Outcome::Loaded, firstTwoRows},
        {"after row 2, garbage follows", "0 1 507 0.18 7 480 \x1Anot, a number", Outcome::Loaded,
         firstTwoRows},
        {"right after the last number", withoutLastByte(programLayout(kExampleRows)) + "\x1A,,,",
         Outcome::Loaded, kExamplePlacements},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readText(c.bytes);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.placed, c.placed);
    }
}

// ---------------------------------------------------------------------------------------------
// Sixty numbers and no more

TEST(DataFileReading, ReadsTwentyRowsAndNoMore)
{
    // The input has 25 rows, 75 numbers. Numbers 61 to 75 must neither be placed nor change the
    // outcome.
    std::vector<Placement> expected;
    for (int r = 1; r <= 20; ++r) {
        expected.push_back({0, r, static_cast<Extended>(r)});
        expected.push_back({1, r, static_cast<Extended>(100 + r)});
        expected.push_back({2, r, static_cast<Extended>(1000 + r)});
    }

    const ReadResult read = readText(joined(countingRows(25), " ", "\n"));
    EXPECT_EQ(read.outcome, Outcome::Loaded);
    EXPECT_EQ(read.placed, expected);
}

// Hands the bytes out one at a time and fails the test when a byte past `limit` is asked for.
class MeteredBuffer : public std::streambuf
{
public:
    // The limit is a number of bytes: with 3, the bytes at index 0, 1 and 2 may be read and a
    // request for index 3 fails the test.
    MeteredBuffer(std::string bytes, std::size_t limit)
        : m_bytes(std::move(bytes))
        , m_limit(limit)
    { }
    std::size_t handedOut() const { return m_next; }

protected:
    // The stream calls this when its get area is empty. Since that area never holds more than one
    // byte, each new byte comes through here and is counted once, and peeking again at the current
    // byte is not counted.
    int_type underflow() override
    {
        // Tested before the limit, so asking for more at the end of the bytes is no failure.
        if (m_next >= m_bytes.size())
            return traits_type::eof();
        // ADD_FAILURE records the failure and goes on. The byte is still handed out, so the read
        // finishes and the later checks run.
        if (m_next >= m_limit)
            ADD_FAILURE() << "byte " << m_next << " read, past the limit of " << m_limit;
        char *at = m_bytes.data() + m_next;
        // The get area points into m_bytes, so that string must not be changed or reallocated
        // while the buffer is in use.
        setg(at, at, at + 1);
        ++m_next;
        // to_int_type maps the byte 0xFF to a value other than eof. Returning the char itself
        // could turn it into -1 and end the stream early.
        return traits_type::to_int_type(*at);
    }

private:
    std::string m_bytes;
    std::size_t m_limit;
    std::size_t m_next = 0;
};

TEST(DataFileReading, StopsAtTheSixtiethNumber)
{
    // padded fills rows 3 to 20 with empty texts, which would put no numbers between the
    // separators. The loop turns them into zeros, so that the text really has sixty numbers.
    Rows zerosAfterRowTwo = padded({kExampleRows[0], kExampleRows[1]});
    for (std::size_t r = 2; r < zerosAfterRowTwo.size(); ++r)
        zerosAfterRowTwo[r] = {"0", "0", "0"};

    // Zeros in rows 3 to 20 are not placed but still count towards the sixty, so the second case
    // places 6 values and stops at the same number as the first. What follows would give another
    // outcome if it were read as a number.
    const struct
    {
        const char *name;
        std::string sixtyNumbers; // ends with the 60th number
        std::string rest; // a separator, then what must not be read
        int placed;
    } cases[] = {
        {"twenty full rows", withoutLastByte(joined(countingRows(20), " ", "\n")), "\nnot,a number",
         60},
        {"zeros in rows 3 to 20", withoutLastByte(programLayout(zerosAfterRowTwo)),
         "\r" + std::string(100000, 'x'), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Knowing where a number ends takes the byte after it, and no more.
        MeteredBuffer buffer(c.sixtyNumbers + c.rest, c.sixtyNumbers.size() + 1);
        std::istream in(&buffer);
        const ReadResult read = readFrom(in);
        EXPECT_EQ(read.outcome, Outcome::Loaded);
        EXPECT_EQ(read.placedValues, c.placed);
        EXPECT_LE(buffer.handedOut(), c.sixtyNumbers.size() + 1);
    }
}

TEST(DataFileTokenizer, ReadsNoFurtherThanTheNumberItReturns)
{
    // The limit allows '1', '2' and the blank that ends the number. Touching the '3' at index 3
    // fails the test.
    MeteredBuffer buffer("12 34", 3);
    std::istream in(&buffer);
    DataFileTokenizer tokens(in);
    const auto token = tokens.next();
    EXPECT_EQ(token.kind, DataFileTokenizer::Token::Kind::Number);
    EXPECT_EQ(token.value, 12);
    EXPECT_LE(buffer.handedOut(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Placement: row 1, row 2, rows 3..20, missing numbers

TEST(DataFileReading, RowOneTakesEveryValueZeroIncluded)
{
    // Row 1 may hold zeros, as for a control dose without aberrations, and they are placed like
    // other values. The same zeros are refused in row 2.
    const ReadResult read = readText("0 0 500\r0.18 7 480\r");
    EXPECT_EQ(read.outcome, Outcome::Loaded);
    const std::vector<Placement> expected
        = {{0, 1, 0}, {1, 1, 0}, {2, 1, 500}, {0, 2, 0.18L}, {1, 2, 7}, {2, 2, 480}};
    EXPECT_EQ(read.placed, expected);
}

TEST(DataFileReading, ZeroInRowTwoRefusesTheFile)
{
    // Zero is judged by value and not by spelling, so a sign, decimals or an exponent make no
    // difference.
    for (const char *rowTwo : {"0 7 480", "0.18 0 480", "0.18 7 0", "0.0 7 480", "-0 7 480",
                               "+0 7 480", "0e5 7 480", "0.000E-3 7 480"}) {
        SCOPED_TRACE(rowTwo);
        // Rows 1 and 3 are valid, which leaves the zero in row 2 as the reason for the refusal.
        const ReadResult read = readText("0 1 507\r"s + rowTwo + "\r0.37 6 535\r");
        EXPECT_EQ(read.outcome, Outcome::NoData);
    }
}

TEST(DataFileReading, ZeroInRowsThreeToTwentyLeavesItsCellOut)
{
    Rows lastIsZero = countingRows(20);
    // Indexes count from 0: this is row 20, column 2, the sixtieth number. Its cell is left out,
    // so 59 values are placed.
    lastIsZero[19][2] = "0";

    Rows rowFive = kExampleRows;
    // The dose and cells of row 5 change as well, so the expected list takes 2.2 and 539 for that
    // row and has no entry for column 1.
    rowFive[4] = {"2.2", "0", "539"};
    std::vector<Placement> rowFivePlaced = kExamplePlacements;
    // Row 5 starts at 3 * (5 - 1) = 12. Three entries go and two come in, which leaves 17 of the
    // 18.
    rowFivePlaced.erase(rowFivePlaced.begin() + 12, rowFivePlaced.begin() + 15);
    rowFivePlaced.insert(rowFivePlaced.begin() + 12, {{0, 5, 2.2L}, {2, 5, 539}});

    Rows rowThree = kExampleRows;
    rowThree[2] = {"-0", "0.0e0", "0"};
    std::vector<Placement> rowThreePlaced = kExamplePlacements;
    // Row 3 is entries 6 to 8. With all three gone, 15 are left and row 4 follows row 2 directly.
    rowThreePlaced.erase(rowThreePlaced.begin() + 6, rowThreePlaced.begin() + 9);

    const struct
    {
        const char *name;
        Rows rows;
        int placed;
        std::vector<Placement> expected; // empty: only the count is checked
    } cases[] = {
        {"aberrations of row 5", rowFive, 17, rowFivePlaced},
        {"all of row 3, in three spellings of zero", rowThree, 15, rowThreePlaced},
        {"the 60th number", lastIsZero, 59, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readText(programLayout(c.rows));
        EXPECT_EQ(read.outcome, Outcome::Loaded);
        EXPECT_EQ(read.placedValues, c.placed);
        if (!c.expected.empty()) {
            EXPECT_EQ(read.placed, c.expected);
        }
        // The rule behind the cases, checked on each placed value: a zero may stand in row 1 and
        // nowhere else.
        for (const Placement &p : read.placed)
            EXPECT_TRUE(p.row == 1 || p.value != 0) << testing::PrintToString(p);
    }
}

TEST(DataFileReading, NegativeValuesArePlacedAsTheyAre)
{
    // Row 2 is refused for a zero, not for a value below it: -1 loads, and so do the negative
    // values of row 3.
    const ReadResult read = readText("0 1 507\r-1 7 480\r0.37 -6 -535\r");
    EXPECT_EQ(read.outcome, Outcome::Loaded);
    const std::vector<Placement> expected
        = {{0, 1, 0},   {1, 1, 1},     {2, 1, 507}, {0, 2, -1},  {1, 2, 7},
           {2, 2, 480}, {0, 3, 0.37L}, {1, 3, -6},  {2, 3, -535}};
    EXPECT_EQ(read.placed, expected);
}

// A missing number follows the rules for a zero in its place: it is placed in row 1, refuses the
// file in row 2 and leaves its cell out from row 3 on. Even an empty file therefore places three
// zeros before it is refused.
TEST(DataFileReading, MissingNumbersReadAsZero)
{
    // The first `count` example placements. With 11, the list ends at the 20 in row 4, and the
    // missing cells of that row are not placed.
    const auto rows = [](int count) {
        return std::vector<Placement>(kExamplePlacements.begin(),
                                      kExamplePlacements.begin() + count);
    };
    std::vector<Placement> insideRowOne = {{0, 1, 0}, {1, 1, 1}, {2, 1, 0}};
    const struct
    {
        const char *name;
        std::string bytes;
        Outcome outcome;
        std::vector<Placement> placed;
    } cases[] = {
        {"empty file", "", Outcome::NoData, rowOne(0, 0, 0)},
        {"white space only", "\r\n\t \r", Outcome::NoData, rowOne(0, 0, 0)},
        {"ends inside row 1", "0\t1", Outcome::NoData, insideRowOne},
        {"a single row", "0\t1\t507\r", Outcome::NoData, rows(3)},
        {"ends inside row 2", "0\t1\t507\r0.18\t7", Outcome::NoData, rows(5)},
        {"ends inside row 4", "0 1 507 0.18 7 480 0.37 6 535 0.73 20", Outcome::Loaded, rows(11)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readText(c.bytes);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.placed, c.placed);
    }
}

// ---------------------------------------------------------------------------------------------
// What a number is

// The candidate as the first number of row 2, so that a value read lands in the table.
std::string withRowTwoDose(const std::string &text)
{
    // The candidate is the fourth number, so it lands at index 3 of the placements. It must not be
    // zero, or row 2 refuses the file whatever the spelling.
    return "0\t1\t507\r" + text + "\t7\t480\r";
}

TEST(DataFileReading, ReadsSignedDecimalNumbersWithExponent)
{
    // The cases with 63 or 62 repeated zeros are 64 characters long, the most a number may have,
    // counting sign and decimal point.
    const struct
    {
        std::string text;
        Extended value;
    } cases[] = {
        {"1", 1},
        {"+1", 1},
        {"-1", -1},
        {"0.18", 0.18L},
        {"0.180", 0.18L},
        {"007", 7},
        {".5", 0.5L},
        {"5.", 5},
        {"-.5", -0.5L},
        {"1e2", 100},
        {"1E2", 100},
        {"1e+2", 100},
        {"1E-2", 0.01L},
        {"-2.5e-3", -0.0025L},
        {"2.2E0", 2.2L},
        {std::string(63, '0') + "1", 1}, // 64 characters
        {"-" + std::string(62, '0') + "2", -2},
        {"1." + std::string(62, '0'), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ReadResult read = readText(withRowTwoDose(c.text));
        EXPECT_EQ(read.outcome, Outcome::Loaded);
        // ASSERT ends the test here if fewer values were placed, as index 3 would then be out of
        // range.
        ASSERT_EQ(read.placed.size(), 6u);
        // The parentheses keep the macro from splitting the braces at their commas. The comparison
        // is exact, so "0.180" must read as the very value of 0.18L.
        EXPECT_EQ(read.placed[3], (Placement {0, 2, c.value}));
    }
}

TEST(DataFileReading, AnythingElseIsNotANumber)
{
    const std::string texts[]
        = {"0,18", ",5",    "1,",  "1.2.3", "1e",  "1e+", "1E-",      "e5",    "+",       "-",
           ".",    "+.",    "++1", "+-1",   "--1", "1-",  "1e--2",    "1e2.5", "1e2e3",   "1d2",
           "0x10", "1_000", "1a",  "a",     "inf", "nan", "Infinity", "1\x7F", "\u00A01", "\uFF11"};
    for (const std::string &text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(readText(withRowTwoDose(text)).outcome, Outcome::FormatError);
    }
}

TEST(DataFileReading, RefusesWhatPassesItsOwnBounds)
{
    // 4 * 1024 * 1024 = 4194304 bytes. A file of exactly this size is still read, and one byte
    // more is refused.
    constexpr std::size_t kFourMiB = 4 * 1024 * 1024;
    const std::string example = programLayout(kExampleRows);
    // 64 zeros and a "1" make 65 characters, and so does "1." with 63 zeros: length refuses them
    // although their form is valid. The million digits are well below 4 MiB, so the bound on a
    // number decides there.
    const struct
    {
        const char *name;
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"a number of 65 characters", withRowTwoDose(std::string(64, '0') + "1"),
         Outcome::NumberTooLong},
        {"65 characters, all a valid number", withRowTwoDose("1." + std::string(63, '0')),
         Outcome::NumberTooLong},
        {"a line of a million characters", std::string(1'000'000, '7'), Outcome::NumberTooLong},
        {"numbers ending right at 4 MiB", std::string(kFourMiB - example.size(), ' ') + example,
         Outcome::Loaded},
        {"numbers starting past 4 MiB", std::string(kFourMiB, ' ') + example,
         Outcome::FileTooLarge},
        {"a number crossing 4 MiB", std::string(kFourMiB - 2, '\n') + example,
         Outcome::FileTooLarge},
        {"4 MiB of NUL bytes and more", std::string(kFourMiB + 1, '\0'), Outcome::FileTooLarge},
        {"exactly 4 MiB of blanks", std::string(kFourMiB, ' '), Outcome::NoData},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readText(c.bytes).outcome, c.outcome);
    }
}

TEST(DataFileReading, AByteOrderMarkAtTheStartIsNoData)
{
    const std::string example = programLayout(kExampleRows);
    const ReadResult marked = readText("\xEF\xBB\xBF" + example);
    EXPECT_EQ(marked.outcome, Outcome::Loaded);
    EXPECT_EQ(marked.placed, kExamplePlacements);
    // Only a whole mark, and only at the very start.
    const std::string mark = "\xEF\xBB\xBF";
    // A part of a mark, a second mark, or one after a blank or a number joins the next digit into
    // a run that is no number.
    const std::string others[]
        = {mark.substr(0, 2) + example, mark.substr(0, 1) + example, mark + mark + example,
           " " + mark + example, "0 " + mark + "1 507"};
    for (const std::string &bytes : others) {
        // The first 8 bytes tell the cases apart and keep the whole example out of the failure
        // message.
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 8)));
        EXPECT_EQ(readText(bytes).outcome, Outcome::FormatError);
    }
}

TEST(DataFileReading, AnUnreadableNumberFailsTheFileInAnyPosition)
{
    const Rows twenty = countingRows(20);
    const struct
    {
        // Rows count from 1 and columns from 0, so the row is lowered by 1 when it indexes the
        // vector. {20, 2} is the sixtieth number, the last one that is read.
        int row;
        int column;
    } positions[] = {{1, 0}, {1, 2}, {3, 1}, {7, 0}, {20, 2}};
    for (const auto &at : positions) {
        SCOPED_TRACE("row " + std::to_string(at.row) + ", column " + std::to_string(at.column));
        Rows rows = twenty;
        rows[static_cast<std::size_t>(at.row - 1)][static_cast<std::size_t>(at.column)] = "1,5";
        EXPECT_EQ(readText(programLayout(rows)).outcome, Outcome::FormatError);
    }
}

TEST(DataFileReading, TheFirstProblemInReadingOrderDecides)
{
    // The fourth number is a zero in row 2 and stops the reading before the x. In the next line
    // the x comes first, so the format error wins over the zero behind it.
    EXPECT_EQ(readText("0 1 507 0 x 480").outcome, Outcome::NoData);
    EXPECT_EQ(readText("0 1 507 x 0 480").outcome, Outcome::FormatError);
}

TEST(DataFileReading, BinaryFileFailsTheFile)
{
    // The opening of a PNG image: its first run of non-white bytes is no number.
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s;
    // That first run ends at the CR, ahead of the 0x1A byte that would end the data, so the result
    // is FormatError and not NoData.
    EXPECT_EQ(readText(png).outcome, Outcome::FormatError);
}

TEST(DataFileReading, DecimalSeparatorIsAFullStopWhateverTheLocale)
{
    // A named object, so that it lives through both reads below. An unnamed temporary would be
    // destroyed at the end of this statement.
    const ScopedFormatSettings comma(FormatSettings {',', "."});
    const ReadResult read = readText(withRowTwoDose("0.18"));
    EXPECT_EQ(read.outcome, Outcome::Loaded);
    ASSERT_EQ(read.placed.size(), 6u);
    EXPECT_EQ(read.placed[3].value, 0.18L);
    EXPECT_EQ(readText(withRowTwoDose("0,18")).outcome, Outcome::FormatError);
}

// ---------------------------------------------------------------------------------------------
// Writing

PlainGrid tableOf(const Rows &rows)
{
    // Row 0 takes the headings and rows 1 to 20 the data. The expected texts hold no heading, so
    // the writer must start at row 1.
    PlainGrid grid(3, 21);
    grid.setCell(0, 0, "Dose[Gy]");
    grid.setCell(1, 0, "Aberrations");
    grid.setCell(2, 0, "Cells");
    fillRows(grid, rows);
    return grid;
}

TEST(DataFileWriting, WritesCellsInRowOrderUpToTheFirstEmptyOne)
{
    const Row r1 = kExampleRows[0], r2 = kExampleRows[1], r3 = kExampleRows[2];
    // A cell is followed by its TAB or CR before the next cell is looked at, so a text cut off by
    // an empty cell ends with a separator, as in "0.18\t". Apart from a comma becoming a full
    // stop, texts are copied and not reformatted: "0.180" keeps its last zero.
    const struct
    {
        const char *name;
        Rows rows;
        std::string bytes;
    } cases[] = {
        {"three rows", {r1, r2, r3}, "0\t1\t507\r0.18\t7\t480\r0.37\t6\t535\r"},
        {"empty table", {}, ""},
        {"dose of row 1 empty", {{"", "1", "507"}, r2}, ""},
        {"aberrations empty", {r1, {"0.18", "", "480"}, r3}, "0\t1\t507\r0.18\t"},
        {"cells empty", {r1, {"0.18", "7", ""}, r3}, "0\t1\t507\r0.18\t7\t"},
        {"an empty row before more rows", {r1, {"", "", ""}, r3}, "0\t1\t507\r"},
        {"commas as full stops",
         {r1, {"0,18", "7", "480"}, {"2,2", "1,39E2", "539"}},
         "0\t1\t507\r0.18\t7\t480\r2.2\t1.39E2\t539\r"},
        {"texts as they stand",
         {{"0.180", "+7", "1e2"}, {"-1", "007", "5.0"}},
         "0.180\t+7\t1e2\r-1\t007\t5.0\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dataFileText(tableOf(c.rows)), c.bytes);
    }
}

TEST(DataFileWriting, FullTableEndsWithTheCrOfRowTwenty)
{
    // No cell is empty here, so it is the end of the table that stops the writer.
    const Rows rows = countingRows(20);
    const std::string text = dataFileText(tableOf(rows));
    EXPECT_EQ(text, joined(rows, "\t", "\r"));
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The calibration example shipped to users

TEST(CalibrationExample, HoldsWhatTheWriterWrites)
{
    // The path is made by joining adjacent literals, so ORBELA_EXAMPLES_DIR must be defined as a
    // string literal. readBytes opens the file in binary mode, which keeps the lone CRs, and
    // throws if it cannot be opened.
    const std::string bytes = readBytes(ORBELA_EXAMPLES_DIR "/calibration-example.dat");
    // The bytes are spelled out so that a change made to both the writer and the shipped file
    // still shows.
    EXPECT_EQ(bytes,
              "0\t1\t507\r0.18\t7\t480\r0.37\t6\t535\r0.73\t20\t500\r1.47\t67\t491\r"
              "2.2\t139\t539\r");
    EXPECT_EQ(bytes, dataFileText(tableOf(kExampleRows)));

    // Closes the circle: what the writer produces must read back as the same table.
    const ReadResult read = readText(bytes);
    EXPECT_EQ(read.outcome, Outcome::Loaded);
    EXPECT_EQ(read.placed, kExamplePlacements);
}

} // namespace

} // namespace orbela
