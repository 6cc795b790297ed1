// The batch of samples computed in the program, row by row against orbela-calc dose --samples
// run on the same samples: the same digits, the same messages.
#include "assessment/batch_triage.h"
#include "common/samples_csv.h"
#include "run_calc.h"

#include "calibration/data_file_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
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

} // namespace
} // namespace orbela::test
