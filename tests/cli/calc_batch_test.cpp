// The batch of samples computed in the program, row by row against orbela-calc dose --samples
// run on the same samples: the same digits, the same messages.
#include "assessment/batch_triage.h"
#include "cli/calc_common.h"
#include "common/csv_writer.h"
#include "common/samples_csv.h"
#include "run_calc.h"

#include "calibration/data_file_commands.h"
#include "dose/literal_search.h"
#include "dose/poisson_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orbela::test {
namespace {

TEST(CalcBatch, EveryRowHasTheDigitsOfOrbelaCalc)
{
    struct Curve
    {
        const char *c, *b, *a;
    } curves[] {
        {"0.0012803190139270176", "0.0210387243280200226", "0.0630325340436019010"},
        {"0", "0.1", "-0.01"}, // falling: some limits are never reached
        {"0.002", "0.05", "0"}, // a straight line: no limits
    };
    // Good and bad rows mixed; the bad ones must not stop the others.
    std::vector<SampleInput> samples;
    for (int i = 0; i < 200; ++i)
        samples.push_back({"person " + std::to_string(i), std::to_string((i * 37) % 320),
                           std::to_string(50 + (i * 53) % 500)});
    samples.push_back({"=cmd", "10", "0"});
    samples.push_back({"text", "ten", "500"});
    samples.push_back({"half", "2.5", "500"});

    std::string csv = "sample,aberrations,cells\n";
    for (const auto &s : samples)
        csv += csvField(s.name) + "," + s.aberrations + "," + s.cells + "\n";
    TempDir dir;
    const std::string path = dir.write("batch.csv", csv);
    for (const auto &curve : curves) {
        SCOPED_TRACE(curve.a);
        const CalcRun run = runCalcBinary(
            {"dose", "--c", curve.c, "--b", curve.b, "--a", curve.a, "--samples", path});
        ASSERT_EQ(run.status, 1) << run; // the bad rows

        PlainMainFields plain;
        MainFields main = plain.fields();
        setUpMainFields(main);
        plain.Edit1.setText(curve.c);
        plain.Edit2.setText(curve.b);
        plain.Edit3.setText(curve.a);

        std::istringstream in(run.out);
        CsvReader reader(in);
        std::vector<std::string> record;
        ASSERT_TRUE(reader.next(record));
        int estimated = 0;
        for (const auto &sample : samples) {
            SCOPED_TRACE(sample.name);
            ASSERT_TRUE(reader.next(record));
            ASSERT_EQ(record.size(), 10u);
            const BatchRow row = computeRow(plain, sample, TriageBands {});
            const SampleCount &c = row.count;
            EXPECT_EQ(record[0], sample.name.front() == '=' ? "'" + sample.name : sample.name);
            EXPECT_EQ(record[3], c.yield);
            EXPECT_EQ(record[4], c.countLcl);
            EXPECT_EQ(record[5], c.countUcl);
            EXPECT_EQ(record[6], c.dose);
            EXPECT_EQ(record[7], c.doseLcl);
            EXPECT_EQ(record[8], c.doseUcl);
            EXPECT_EQ(record[9], c.error);
            estimated += c.estimated() ? 1 : 0;
        }
        EXPECT_FALSE(reader.next(record));
        EXPECT_GT(estimated, 20); // good rows among the bad
    }
}

// The rows against values found apart from the Count: the count's limits by the literal search
// over the grid of means, the doses by the curve's root at the yield and at each limit per cell
// (0 where the curve lies above it), on the IAEA curve.
// The rows of a batch longer than a chunk come out in the file's order, each tallied in that
// order, however the threads took them (some rows slower than others); an error in one row
// stops the batch with that error.
TEST(CalcBatch, RowsOnEveryCoreKeepTheFilesOrder)
{
    std::string csv = "sample,aberrations,cells\n";
    const int n = 10000;
    for (int i = 0; i < n; ++i)
        csv.append("S")
            .append(std::to_string(i))
            .append(",")
            .append(std::to_string(i % 7))
            .append(",100\n");
    std::istringstream in(csv);
    SampleReader reader(in);
    std::ostringstream out;
    cli::RowWriter rows(out, "sample\r\n");
    std::vector<unsigned> tallied;
    cli::writeBatchRows(
        reader, rows,
        [](const SampleInput &sample, const std::string &) {
            const unsigned i = static_cast<unsigned>(std::stoul(sample.name.substr(1)));
            if (i % 97 == 0) // a slow row
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            cli::BatchLine line;
            line.line = sample.name + "\r\n";
            line.flags = i;
            return line;
        },
        [&](cli::BatchLine &line) { tallied.push_back(line.flags); });
    std::string expected = "sample\r\n";
    for (int i = 0; i < n; ++i)
        expected.append("S").append(std::to_string(i)).append("\r\n");
    EXPECT_EQ(out.str(), expected);
    ASSERT_EQ(tallied.size(), std::size_t(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(tallied[static_cast<std::size_t>(i)], unsigned(i));

    std::istringstream again(csv);
    SampleReader second(again);
    std::ostringstream ignored;
    cli::RowWriter more(ignored, "sample\r\n");
    EXPECT_THROW(cli::writeBatchRows(
                     second, more,
                     [](const SampleInput &sample, const std::string &) -> cli::BatchLine {
                         if (sample.name == "S5000")
                             throw std::runtime_error("S5000");
                         cli::BatchLine line;
                         line.line = sample.name + "\r\n";
                         return line;
                     },
                     [](cli::BatchLine &) {}),
                 std::runtime_error);
}

// An output that takes this many bytes and then fails, as a full disk does.
class FullAfter : public std::streambuf
{
public:
    explicit FullAfter(std::size_t room)
        : m_room(room)
    { }
    std::string taken;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (taken.size() >= m_room)
            return traits_type::eof();
        taken.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t m_room;
};

// The rows go a chunk at a time: none before its flush; a chunk that did not go whole counts none
// of its rows, the chunks before it every one of theirs.
TEST(CalcBatch, ARowWriterCountsTheChunksWritten)
{
    for (const std::size_t room : {std::size_t(7), std::size_t(8), std::size_t(37), std::size_t(38),
                                   std::size_t(60), std::size_t(1000)}) {
        SCOPED_TRACE(room);
        FullAfter buffer(room);
        std::ostream out(&buffer);
        const auto make = [&] { return cli::RowWriter(out, "sample\r\n"); };
        if (room < 8) {
            try {
                make();
                ADD_FAILURE() << "a header that does not fit";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(),
                             "the output could not be written after 0 samples; the "
                             "batch stopped there");
            }
            continue;
        }
        cli::RowWriter rows = make();
        EXPECT_EQ(buffer.taken, "sample\r\n");
        for (int i = 0; i < 3; ++i)
            rows.write("row " + std::to_string(i) + "...\r\n"); // 10 bytes
        EXPECT_EQ(buffer.taken, "sample\r\n") << "nothing before the chunk's flush";
        long expected = 0;
        try {
            rows.flush();
            expected = 3;
            for (int i = 3; i < 8; ++i)
                rows.write("row " + std::to_string(i) + "...\r\n");
            rows.flush();
            EXPECT_GE(room, 88u);
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()),
                      "the output could not be written after " + std::to_string(expected)
                          + " samples; the batch stopped there");
            EXPECT_LT(room, 88u);
            continue;
        }
        EXPECT_EQ(buffer.taken.size(), 88u);
    }
}

TEST(CalcBatch, RowsAgainstTheLiteralSearchAndTheCurvesRoot)
{
    const Extended c = 0.0012803190139270176L, b = 0.0210387243280200226L,
                   a = 0.0630325340436019010L;
    const int counts[] = {0, 3, 57, 150, 299};
    std::string csv = "sample,aberrations,cells\n";
    for (int x : counts)
        csv.append("S")
            .append(std::to_string(x))
            .append(",")
            .append(std::to_string(x))
            .append(",500\n");
    TempDir dir;
    const CalcRun run
        = runCalcBinary({"dose", "--c", "0.0012803190139270176", "--b", "0.0210387243280200226",
                         "--a", "0.0630325340436019010", "--samples", dir.write("rows.csv", csv)});
    ASSERT_EQ(run.status, 0) << run;
    auto dose = [&](Extended y) {
        const Extended radicand = b * b + 4 * a * (y - c);
        return radicand < 0 ? Extended(0)
                            : std::max<Extended>((std::sqrt(radicand) - b) / (2 * a), 0);
    };
    std::istringstream in(run.out);
    CsvReader reader(in);
    std::vector<std::string> record;
    ASSERT_TRUE(reader.next(record));
    for (int x : counts) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(reader.next(record));
        const CountLimits limits = literalCountLimits(
            x, [](Extended kmax, double mean) { return PoissonCumulative(kmax, mean); });
        EXPECT_NEAR(std::stod(record[3]), x / 500.0, 5e-5);
        EXPECT_NEAR(std::stod(record[4]), static_cast<double>(limits.lower), 1e-9);
        EXPECT_NEAR(std::stod(record[5]), static_cast<double>(limits.upper), 1e-9);
        EXPECT_NEAR(std::stod(record[6]), static_cast<double>(dose(x / 500.0L)), 5e-5);
        EXPECT_NEAR(std::stod(record[7]), static_cast<double>(dose(limits.lower / 500)), 5e-5);
        EXPECT_NEAR(std::stod(record[8]), static_cast<double>(dose(limits.upper / 500)), 5e-5);
        EXPECT_EQ(record[9], "");
    }
}

// Beyond 300 aberrations dose --samples writes the batch's closed-form row, says so once, and
// counts it as estimated. mpmath, 40 digits: the Garwood limits of 309, 275.5036857811552159 and
// 345.4458994833040704, and their doses on the curve 0.001 + 0.02 D + 0.05 D^2.
TEST(CalcBatch, RowsBeyondThreeHundredByTheClosedForm)
{
    TempDir dir;
    const CalcRun run = runCalcBinary(
        {"dose", "--c", "0.001", "--b", "0.02", "--a", "0.05", "--samples",
         dir.write("many.csv", "sample,aberrations,cells\nA,300,1000\nB,309,1000\n")});
    ASSERT_EQ(run.status, 0) << run;
    EXPECT_EQ(run.err,
              "1 of 2 samples have limits by the closed form (the main window counts up "
              "to 300)\n");
    std::istringstream in(run.out);
    CsvReader reader(in);
    std::vector<std::string> record;
    ASSERT_TRUE(reader.next(record));
    ASSERT_TRUE(reader.next(record)); // 300: the main window's Count, as every row above
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record,
              (std::vector<std::string> {"B", "309", "1000", "0.3090", "275.503685781155",
                                         "345.445899483304", "2.2900", "2.1516", "2.4323", ""}));
    EXPECT_FALSE(reader.next(record));
}

} // namespace
} // namespace orbela::test
