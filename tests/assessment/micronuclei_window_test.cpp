// The micronucleus window as the user works it from the main window's Assessment menu, and
// orbela-calc micronuclei giving the same texts and the same numbers for the same inputs.
#include "app/main_window.h"
#include "assessment/curve_group.h"
#include "assessment/micronuclei_window.h"
#include "assessment/tool_window.h"
#include "calibration/curve_file.h"
#include "common/format_settings.h"
#include "reports/report_window.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace orbela::test {
namespace {

// The Poisson fit of Mayakannan et al. (2018) and its Pearson phi (micronuclei_reference.py).
const std::pair<const char *, const char *> kCurve[] = {
    {"CoefficientC", "0.022304969056299369"},  {"CoefficientB", "0.027791355655264342"},
    {"CoefficientA", "0.0033327786915544172"}, {"VarC", "1.9996439776661633E-6"},
    {"CovCB", "-2.6296605050906468E-6"},       {"CovCA", "4.4764132574199425E-7"},
    {"VarB", "1.4381262681402833E-5"},         {"CovBA", "-2.8684801909008422E-6"},
    {"VarA", "6.5304841571645704E-7"},         {"Dispersion", "1.3470812607299607"},
};
// The same ten numbers as kCurve, written with the same digits, each after its option. The two
// lists have to be changed together, or the window and orbela-calc would be compared on different
// curves.
const QStringList kCurveOptions {
    "--c",      "0.022304969056299369",   "--b",          "0.027791355655264342",
    "--a",      "0.0033327786915544172",  "--var-c",      "1.9996439776661633E-6",
    "--cov-cb", "-2.6296605050906468E-6", "--cov-ca",     "4.4764132574199425E-7",
    "--var-b",  "1.4381262681402833E-5",  "--cov-ba",     "-2.8684801909008422E-6",
    "--var-a",  "6.5304841571645704E-7",  "--dispersion", "1.3470812607299607"};

class MnWindow : public WindowTest
{
protected:
    // Goes through the menu action as a user would, then lets pending events run before looking
    // the window up. The result can be null, so the tests assert on it before using it.
    MicronucleiWindow *open()
    {
        mainWindow().Micronuclei1->trigger();
        processEvents();
        return existingWindowAs<MicronucleiWindow>(WindowKind::Micronuclei);
    }

    // Finds the fields by object name inside the curve group. A renamed field makes findChild
    // return null and the test crash here, so kCurve must follow the names of the widgets.
    static void typeCurve(MicronucleiWindow *w)
    {
        for (const auto &[name, text] : kCurve)
            w->Curve->findChild<QLineEdit *>(name)->setText(text);
    }

    // Row 0 is not a class, so the cells with k micronuclei go to row k + 1 of column 1. Rows past
    // the last count are left as they were.
    static void typeCounts(MicronucleiWindow *w, const std::vector<std::string> &counts)
    {
        for (std::size_t k = 0; k < counts.size(); ++k)
            w->Distribution->setCell(1, static_cast<int>(k) + 1, counts[k]);
    }

    // A cell without an item reads as an empty text, so a row can be compared as a whole even
    // where a method gives no value.
    static QStringList methodRow(MicronucleiWindow *w, int row)
    {
        QStringList texts;
        for (int column = 0; column < 6; ++column) {
            const QTableWidgetItem *item = w->Methods->item(row, column);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }
};

TEST_F(MnWindow, IssueSampleCountsReportsAndGoesStale)
{
    // Fixes the decimal sign, so that the expected texts do not depend on the settings of the
    // machine.
    setFormatSettings(FormatSettings {'.', ""});
    MicronucleiWindow *w = open();
    ASSERT_NE(w, nullptr);
    // The main window stays disabled while this one is open; the end of the test checks that
    // closing it gives the input back.
    EXPECT_FALSE(mainWindow().isEnabled());
    EXPECT_EQ(w->Notes->toPlainText(), kMnNoCurveNote) << "the main window's 0s are no curve";
    typeCurve(w);
    typeCounts(w, {"820", "130", "35", "10", "4", "1"});
    w->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(w->results(), ToolWindow::Results::Current);
    EXPECT_EQ(w->Cells->text(), "1000");
    EXPECT_EQ(w->Micronuclei->text(), "251");
    EXPECT_EQ(w->DispersionIndex->text(), "1.5394");
    EXPECT_EQ(w->SigmaYield->text(), "0.01966");
    EXPECT_EQ(w->Dose->text(), "5.1044");
    // The delta row's yield limits are the yield plus and minus 1.96 sigma: 0.251 ± 1.96 × 0.01966
    // gives 0.2125 and 0.2895.
    EXPECT_EQ(methodRow(w, 0),
              QStringList({"Delta method 95 %", "1.5394", "0.2125", "0.2895", "4.4255", "5.7833"}));
    EXPECT_EQ(methodRow(w, 1),
              QStringList({"Merkle 83 %/83 %", "1.5394", "0.2245", "0.2800", "4.4160", "6.0070"}));
    EXPECT_TRUE(w->Notes->toPlainText().contains(kMnOverdispersedNote));
    // The chart draws Merkle's limits of the level chosen.
    ASSERT_EQ(w->Band.doseLcl->count(), 2);
    // Compared exactly, not as rounded text: the line must stand on the evaluated limit itself.
    // Both points of it are needed to draw a vertical line.
    EXPECT_EQ(w->Band.doseLcl->at(0).x(), *w->shown()->merkle83.doseLcl);
    // The checks above rely on 83 % being the level at the start. Choosing another must redraw the
    // band from the result already held, without a new Count.
    w->ChartLevel->setCurrentText("95 %");
    EXPECT_EQ(w->Band.doseLcl->at(0).x(), *w->shown()->merkle95.doseLcl);
    EXPECT_EQ(w->results(), ToolWindow::Results::Current) << "the band's level is no input";

    // The report holds the distribution, class by class, and the methods.
    w->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const auto lines = report->report().lines();
    // Looks for a complete line, tabs included, so a change of column order or of a number's
    // format fails here.
    auto holds = [&](const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(holds("Estimated dose [Gy]: 5.1044"));
    EXPECT_TRUE(holds("\t0\t820"));
    EXPECT_TRUE(holds("\t5\t1"));
    EXPECT_FALSE(holds("\t6\t0")) << "the distribution ends at its last class with cells";
    EXPECT_TRUE(holds("Merkle 83 %/83 %\t1.5394\t0.2245\t0.2800\t4.4160\t6.0070"));
    // The click has to be followed by a run of the event loop, as the check after it is on the
    // state left once the report has let go.
    report->SpeedButton4->click();
    processEvents();
    EXPECT_TRUE(w->isEnabled()) << "the report gives the input back to this window";

    // Row 2 is the class of one micronucleus: 130 becomes 131 with no new Count. The results then
    // no longer belong to the inputs, and the report must refuse with a message instead of
    // printing them.
    w->Distribution->setCell(1, 2, "131");
    processEvents();
    EXPECT_EQ(w->results(), ToolWindow::Results::Stale);
    w->ReportButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kStaleReportMessage});
    // The messages pile up in one list and the checks compare the whole list, so it is emptied
    // before the next step.
    dialogs.messages.clear();

    // Bad inputs: a count that is no whole number, no cell at all.
    w->Distribution->setCell(1, 3, "-2");
    w->CountButton->click();
    EXPECT_EQ(
        dialogs.messages,
        std::vector<QString> {"\"Cells with 2 micronuclei\" must be a whole number of 0 or more."});
    EXPECT_TRUE(w->Dose->text().isEmpty()) << "a refused Count leaves no results";
    dialogs.messages.clear();
    w->ClearButton->click();
    EXPECT_TRUE(w->Distribution->cell(1, 1).empty());
    // With the grid emptied, the complaint must be about the missing sample as a whole and come
    // once, not once for each blank class.
    w->CountButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kMnEmptyMessage});
    w->CloseButton->click();
    processEvents();
    EXPECT_TRUE(mainWindow().isEnabled());
}

// --- The window and orbela-calc ------------------------------------------------------------------

struct AgreementCase
{
    const char *name;
    // Kept as texts because they are typed into the grid and joined for the command line; both
    // sides do their own parsing.
    std::vector<std::string> counts;
    bool fromFile; // the curve from a curve file, else typed
};

void PrintTo(const AgreementCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base and make the class
// ambiguous.
class MnAgreement : public MnWindow, public testing::WithParamInterface<AgreementCase>
{
};

// Every text the window shows is the one orbela-calc prints under its key, and every value of
// the JSON is the window's evaluation to the last bit.
TEST_P(MnAgreement, WindowAndCalcGiveTheSameTextsAndNumbers)
{
    const AgreementCase &c = GetParam();
    setFormatSettings(FormatSettings {'.', ""});
    // Has to live until the process has finished, since orbela-calc reads the curve file from this
    // folder.
    ScratchFolder folder("orbela-mn-window");
    QStringList arguments {"micronuclei"};
    MicronucleiWindow *w = open();
    ASSERT_NE(w, nullptr);
    if (c.fromFile) {
        CurveFile file;
        file.assay = CurveAssay::Dicentrics; // another assay's: the notes say so
        file.c = 0.022304969056299369;
        file.b = 0.027791355655264342;
        file.a = 0.0033327786915544172;
        // Roughly the typed covariance times 1.347, rounded: varB 1.438e-5 becomes 1.9e-5. The
        // rounding does no harm, as both sides read this same file and no reference value is
        // involved.
        file.covariance = {2.7e-6, -3.5e-6, 6.0e-7, 1.9e-5, -3.9e-6, 8.8e-7};
        file.fit = "quasi";
        const std::string path = folder.file("curve.orbela-curve");
        writeCurveFile(path, file);
        // The answer is queued first, because the click below asks for the file name at once.
        dialogs.openAnswers.push_back(QString::fromStdString(path));
        w->Curve->OpenCurveFileButton->click();
        arguments << "--curve" << QString::fromStdString(path);
    } else {
        typeCurve(w);
        arguments << kCurveOptions;
    }
    typeCounts(w, c.counts);
    QString counts;
    for (const std::string &n : c.counts)
        counts += (counts.isEmpty() ? "" : ",") + QString::fromStdString(n);
    arguments << "--counts" << counts << "--json";
    w->CountButton->click();
    const std::optional<MicronucleiResult> &r = w->shown();
    // The reference is used through r-> from here to the end, so a refused Count has to stop the
    // test now.
    ASSERT_TRUE(r.has_value());

    QProcess calc;
    calc.start(QStringLiteral(ORBELA_CALC), arguments);
    ASSERT_TRUE(calc.waitForFinished(30000));
    // Output that is no JSON parses to an empty object, so the check on isEmpty also catches a
    // failed run and shows what the program wrote to its error stream.
    const QJsonObject out = QJsonDocument::fromJson(calc.readAllStandardOutput()).object();
    ASSERT_FALSE(out.isEmpty()) << calc.readAllStandardError().toStdString();

    const std::pair<const char *, QLineEdit *> texts[] = {
        {"cells", w->Cells},
        {"micronuclei", w->Micronuclei},
        {"yield", w->Yield},
        {"variance", w->Variance},
        {"dispersion_index", w->DispersionIndex},
        {"u", w->UValue},
        {"u_test", w->UVerdict},
        {"sigma_yield", w->SigmaYield},
        {"covariance", w->Scale},
        {"dose", w->Dose},
    };
    for (const auto &[key, edit] : texts)
        EXPECT_EQ(out.value(key).toString(), edit->text()) << key;
    // In the order of the rows of the Methods table. The last two are also the names of the Merkle
    // objects under "values", read further down as rows[i + 1].
    const char *const rows[] = {"delta", "merkle83", "merkle95"};
    const char *const columns[] = {"_dispersion", "_yield_lcl", "_yield_ucl", "_lcl", "_ucl"};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column) {
            // Row 1 with column 2, for example, makes "merkle83_yield_ucl". The table's column 0
            // holds the method's name, which has no key, hence column + 1 for the item.
            const QString key = QString::fromUtf8(rows[row]) + columns[column];
            const QTableWidgetItem *item = w->Methods->item(row, column + 1);
            EXPECT_EQ(out.value(key).toString(), item ? item->text() : QString())
                << key.toStdString();
        }

    // The numbers: JSON writes a double so that it reads back as the same double.
    const QJsonObject v = out.value("values").toObject();
    // A value that does not exist must be written as an explicit null: a key left out is undefined
    // in Qt, for which isNull is false, so it fails too.
    auto same
        = [](const QJsonValue &value, const std::optional<double> &expected, const char *what) {
              if (expected)
                  EXPECT_EQ(value.toDouble(), *expected) << what;
              else
                  EXPECT_TRUE(value.isNull()) << what;
          };
    EXPECT_EQ(v.value("cells").toInteger(), r->sample.cells);
    EXPECT_EQ(v.value("aberrations").toInteger(), r->sample.aberrations);
    same(v.value("yield"), r->yield, "yield");
    same(v.value("variance"), r->sample.variance, "variance");
    same(v.value("dispersion_index"), r->sample.index, "DI");
    same(v.value("u"), r->sample.u, "u");
    same(v.value("covariance_scale"), r->covarianceScale, "scale");
    same(v.value("sigma_yield"), r->sigmaYield, "sigma y");
    same(v.value("dose"), r->dose, "dose");
    // Below the curve there is no delta, yet the three keys are still looked up here as nulls. The
    // program therefore has to write the "delta" object with null members, not leave it out or
    // write null in its place.
    const QJsonObject d = v.value("delta").toObject();
    same(d.value("sigma_dose"), r->delta ? std::optional(r->delta->sigmaDose) : std::nullopt,
         "sigma D");
    same(d.value("dose_lcl"), r->delta ? std::optional(r->delta->doseLcl) : std::nullopt,
         "delta lower");
    same(d.value("dose_ucl"), r->delta ? std::optional(r->delta->doseUcl) : std::nullopt,
         "delta upper");
    const MerkleLimits *merkles[] = {&r->merkle83, &r->merkle95};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject m = v.value(rows[i + 1]).toObject();
        // Both levels are evaluated with the one f of the sample, so each object repeats the same
        // number.
        same(m.value("dispersion_used"), r->dispersionUsed, "f");
        same(m.value("yield_lcl"), merkles[i]->yieldLcl, "yield lower");
        same(m.value("yield_ucl"), merkles[i]->yieldUcl, "yield upper");
        same(m.value("dose_lcl"), merkles[i]->doseLcl, "lower");
        same(m.value("dose_ucl"), merkles[i]->doseUcl, "upper");
        EXPECT_EQ(m.value("pieces").toArray().size(),
                  static_cast<qsizetype>(merkles[i]->pieces.size()));
    }

    // What the window notes, orbela-calc prints: its notes, then its messages.
    QStringList printed;
    // The order matters, because the joined text is compared with the whole of the Notes field: a
    // message printed before a note would fail.
    for (const char *key : {"notes", "messages"})
        for (const auto &line : out.value(key).toArray())
            printed << line.toString();
    EXPECT_EQ(printed.join("\n"), w->Notes->toPlainText());
    // A message makes the exit code 1 even though the JSON is printed in full; notes alone leave
    // it at 0.
    EXPECT_EQ(calc.exitCode(), out.value("messages").toArray().isEmpty() ? 0 : 1);
    if (c.fromFile) {
        EXPECT_TRUE(w->Notes->toPlainText().contains("holds a curve of dicentrics"));
    }
}

// No expected numbers are needed, since the two programs are checked against each other.
// BelowTheCurve is the case without a delta, and the last case takes the route through the curve
// file.
const AgreementCase kAgreementCases[] = {
    {"OverdispersedIssueSample", {"820", "130", "35", "10", "4", "1"}, false},
    {"UnderdispersedSample", {"900", "95", "5"}, false},
    {"DispersionIndexOne", {"361", "112", "28"}, false},
    {"BelowTheCurve", {"990", "10"}, false},
    {"CurveFileOfAnotherAssay", {"820", "130", "35", "10", "4", "1"}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MnAgreement, testing::ValuesIn(kAgreementCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orbela::test
