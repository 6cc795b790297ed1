// The window and orbela-calc give the same texts for the same inputs: both run the same commands,
// and this keeps it so.
#include "app/main_window.h"
#include "common/format_settings.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <fstream>
#include <iterator>

namespace orbela::test {
namespace {

// One input given to both programs. With a data file the coefficients come from fitting it and c,
// b and a stay null; without one those three must be set, since they are typed into the window and
// passed on the command line.
struct Case
{
    const char *name;
    const char *dataFile; // nullptr: typed coefficients
    const char *c, *b, *a;
    const char *aberrations, *cells;
    bool estimated = true; // false: the window shows "0" for no yield and no dose, orbela-calc
                           // prints nothing
};

const char *const kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";

const Case kCases[] = {
    {"Typical", kExample, nullptr, nullptr, nullptr, "100", "500"},
    {"NoAberrations", kExample, nullptr, nullptr, nullptr, "0", "500"},
    {"Twenty", kExample, nullptr, nullptr, nullptr, "20", "500"},
    {"ThreeHundred", kExample, nullptr, nullptr, nullptr, "300", "1000"},
    {"TooMany", kExample, nullptr, nullptr, nullptr, "301", "500", false},
    {"NoCells", kExample, nullptr, nullptr, nullptr, "5", "0"},
    {"NotANumber", kExample, nullptr, nullptr, nullptr, "", "500"},
    {"StraightLine", nullptr, "0.001", "0.05", "0", "50", "1000"},
    {"Constant", nullptr, "0.001", "0", "0", "50", "1000"},
    {"NegativeRoot", nullptr, "0.001", "0.01", "0.05", "0", "500"},
    {"CurveTurnsDown", nullptr, "0", "0.5", "-0.1", "300", "500"},
    {"LargeDose", nullptr, "0", "0.0001", "0.0000001", "200", "400"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class CalcAgreement : public WindowTest, public testing::WithParamInterface<Case>
{
};

TEST_P(CalcAgreement, WindowAndCalcShowTheSameTexts)
{
    const Case &c = GetParam();
    // orbela-calc writes the full stop and no grouping; the window does too in such a locale.
    setFormatSettings(FormatSettings {'.', ""});
    TForm1 &w = mainWindow();
    QStringList arguments {"dose"};
    if (c.dataFile) {
        // The answer is queued before the click, because the file dialog asks for it while the
        // click is being handled. Button4 then fits the table and fills the coefficients the count
        // needs.
        dialogs.openAnswers.push_back(QString::fromUtf8(c.dataFile));
        w.SpeedButton1->click();
        w.Button4->click();
        arguments << "--calibration" << c.dataFile;
    } else {
        w.Edit1->setText(c.c);
        w.Edit2->setText(c.b);
        w.Edit3->setText(c.a);
        arguments << "--c" << c.c << "--b" << c.b << "--a" << c.a;
    }
    w.Edit4->setText(c.aberrations);
    w.Edit5->setText(c.cells);
    w.Button3->click();
    arguments << "--aberrations" << c.aberrations << "--cells" << c.cells << "--json";

    QProcess calc;
    calc.start(QStringLiteral(ORBELA_CALC), arguments);
    ASSERT_TRUE(calc.waitForFinished(30000));
    const QJsonObject out = QJsonDocument::fromJson(calc.readAllStandardOutput()).object();
    // Output that is not valid JSON also parses to an empty object, so this one check covers a
    // program that printed nothing and one that printed something else; its error output is shown
    // then.
    ASSERT_FALSE(out.isEmpty()) << calc.readAllStandardError().toStdString();

    const std::pair<const char *, QLineEdit *> fields[] = {
        {"yield", w.Edit9}, {"count_lcl", w.Edit10}, {"count_ucl", w.Edit11},
        {"dose", w.Edit6},  {"dose_lcl", w.Edit7},   {"dose_ucl", w.Edit8},
    };
    for (const auto &[key, edit] : fields) {
        // A key that is absent from the JSON reads as an empty string, which equals the empty
        // QString expected when there is no estimate.
        EXPECT_EQ(out.value(key).toString(), c.estimated ? edit->text() : QString()) << key;
        if (!c.estimated) {
            EXPECT_EQ(edit->text(), "0") << key;
        }
    }

    // Messages come first and errors after them, which is the order the "messages" array is
    // compared in. The exit code below follows from the same list: 0 when it is empty, otherwise
    // 1.
    QStringList shown;
    for (const QString &m : dialogs.messages)
        shown << m;
    for (const QString &e : dialogs.errors)
        shown << e;
    QStringList printed;
    for (const auto &m : out.value("messages").toArray())
        printed << m.toString();
    EXPECT_EQ(printed, shown);
    EXPECT_EQ(calc.exitCode(), shown.isEmpty() ? 0 : 1);
}

// The case names become part of the test names, so they must be unique and hold letters, digits or
// underscores, with no blanks.
INSTANTIATE_TEST_SUITE_P(Cases, CalcAgreement, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowTest, CalcFitShowsTheWindowsCoefficients)
{
    setFormatSettings(FormatSettings {'.', ""});
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QString::fromUtf8(kExample));
    w.SpeedButton1->click();
    w.Button4->click();
    QProcess calc;
    calc.start(QStringLiteral(ORBELA_CALC), {"fit", kExample, "--json"});
    ASSERT_TRUE(calc.waitForFinished(30000));
    const QJsonObject out = QJsonDocument::fromJson(calc.readAllStandardOutput()).object();
    EXPECT_EQ(out.value("c").toString(), w.Edit1->text());
    EXPECT_EQ(out.value("b").toString(), w.Edit2->text());
    EXPECT_EQ(out.value("a").toString(), w.Edit3->text());
    // The point count is written as a JSON string. Were it a number, toString() would give an
    // empty text and toInt() a 0.
    EXPECT_EQ(out.value("points").toString().toInt(), w.fit.CalibPointCount);
    EXPECT_EQ(calc.exitCode(), 0);
}

TEST_F(WindowTest, CalcReportIsTheWindowsReportAsTextAndAsRtf)
{
    setFormatSettings(FormatSettings {'.', ""});
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QString::fromUtf8(kExample));
    w.SpeedButton1->click();
    w.Button4->click();
    w.Edit4->setText("100");
    w.Edit5->setText("500");
    w.Button3->click();
    // The report is opened after the fit and the count, so that it describes the same calibration
    // and observation as the arguments given to orbela-calc below.
    w.View1->trigger();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);

    QTemporaryDir directory;
    const QString windowRtf = directory.filePath("window.rtf");
    const QString calcRtf = directory.filePath("calc.rtf");
    dialogs.saveAnswers.push_back(windowRtf);
    report->SpeedButton2->click();

    const QStringList common {"report", "--calibration", kExample, "--aberrations",
                              "100",    "--cells",       "500"};
    QProcess text;
    text.start(QStringLiteral(ORBELA_CALC), common);
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    EXPECT_EQ(text.readAllStandardOutput().toStdString(), report->report().text());

    QProcess rtf;
    rtf.start(QStringLiteral(ORBELA_CALC), common + QStringList {"--rtf", calcRtf});
    ASSERT_TRUE(rtf.waitForFinished(30000));
    EXPECT_EQ(rtf.exitCode(), 0);
    // Read in binary so that line ends are compared as they were written. A file that cannot be
    // opened gives an empty string, hence the check for emptiness before the comparison: two
    // absent files would otherwise count as equal.
    auto bytes = [](const QString &path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_FALSE(bytes(windowRtf).empty());
    EXPECT_EQ(bytes(calcRtf), bytes(windowRtf));
}

} // namespace
} // namespace orbela::test
