// The translocations window as the user works it from the main window's Assessment menu, and
// orbela-calc translocations giving the same texts and the same numbers for the same inputs.
#include "app/main_window.h"
#include "assessment/tool_window.h"
#include "assessment/translocations_window.h"
#include "calibration/curve_file.h"
#include "common/format_settings.h"
#include "reports/report_window.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace orbela::test {
namespace {

// Taken twice by a fitted case, once as the answer to the main window's open dialog and once as
// the --calibration argument, so both programs start from the same file.
const char *const kExample = ORBELA_EXAMPLES_DIR "/calibration-example.dat";

// A published full-genome curve and its covariance, as typed and as options.
const std::pair<const char *, const char *> kPublishedCurve[] = {
    {"CoefficientC", "0.006560406"}, {"CoefficientB", "0.027197296"},
    {"CoefficientA", "0.057982322"}, {"VarC", "4.214126E-6"},
    {"CovCB", "-1.085032E-5"},       {"CovCA", "3.085987E-6"},
    {"VarB", "9.844959E-5"},         {"CovBA", "-3.545193E-5"},
    {"VarA", "2.144548E-5"},
};
// The same nine texts as kPublishedCurve, in the same order, each behind its option. The two lists
// have to change together: the window is filled from one and orbela-calc from the other, and the
// agreement cases compare the outcome to the last bit.
const QStringList kPublishedOptions {
    "--c",     "0.006560406", "--b",      "0.027197296",  "--a",      "0.057982322",
    "--var-c", "4.214126E-6", "--cov-cb", "-1.085032E-5", "--cov-ca", "3.085987E-6",
    "--var-b", "9.844959E-5", "--cov-ba", "-3.545193E-5", "--var-a",  "2.144548E-5"};

// Shared by the plain tests here and, through FishAgreement, by the parameterised ones. Each test
// starts with open(), and asserts that the pointer it returns is not null before going on.
class FishWindow : public WindowTest
{
protected:
    // Goes through the menu action and not the constructor, so that whatever the main window does
    // around the opening is tested too. Events are run before the lookup. After the window has
    // been closed the old pointer must not be used again; call open() for a new one.
    TranslocationsWindow *open()
    {
        mainWindow().Translocations1->trigger();
        processEvents();
        return existingWindowAs<TranslocationsWindow>(WindowKind::Translocations);
    }

    // Finds each field by its object name, so the names in kPublishedCurve have to be those of the
    // line edits. A name that matches none makes findChild return null and the test crash here.
    static void typePublishedCurve(TranslocationsWindow *w)
    {
        for (const auto &[name, text] : kPublishedCurve)
            w->findChild<QLineEdit *>(name)->setText(text);
    }

    // The five texts of a row: the method's name, the lower and upper yield, the lower and upper
    // dose. A cell without an item gives an empty text, so a missing result shows up as a failed
    // comparison and not as a crash.
    static QStringList methodRow(TranslocationsWindow *w, int row)
    {
        QStringList texts;
        for (int column = 0; column < 5; ++column) {
            const QTableWidgetItem *item = w->Methods->item(row, column);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }
};

TEST_F(FishWindow, OpensWithoutACurveOverTheDisabledMainWindow)
{
    // The way the genome factor is given and the way the background is given each decide which
    // fields take input. The test walks through both choices: a typed factor turns the colours
    // off, and the age model asks for age and smoking in place of a typed rate.
    TranslocationsWindow *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(mainWindow().isEnabled());
    EXPECT_TRUE(w->Curve->CoefficientC->text().isEmpty()) << "the main window's 0s are no curve";
    EXPECT_EQ(w->Notes->toPlainText(), kCurveNoCurveNote);
    EXPECT_TRUE(w->PaintedOption->isChecked());
    EXPECT_FALSE(w->GenomeFactor->isEnabled());
    EXPECT_FALSE(w->Age->isEnabled());
    EXPECT_TRUE(w->Colour1->hasFocus());
    w->TypedOption->click();
    EXPECT_TRUE(w->GenomeFactor->isEnabled());
    EXPECT_FALSE(w->Colour1->isEnabled());
    w->BackgroundChoice->setCurrentText(kFishBackgroundModel);
    EXPECT_TRUE(w->Age->isEnabled());
    EXPECT_TRUE(w->Smoker->isEnabled());
    EXPECT_FALSE(w->BackgroundRate->isEnabled());
    w->CloseButton->click();
    // Events are run before looking at the main window and at the lookup, as after every closing
    // in these tests.
    processEvents();
    EXPECT_TRUE(mainWindow().isEnabled());
    EXPECT_EQ(existingWindow(WindowKind::Translocations), nullptr);
}

// Esc closes the window, and what was typed stays for the next one while the program runs: the
// curve with its six covariances, the observation. The kept curve is not the main window's, and
// the note says so; the button takes the main window's again.
TEST_F(FishWindow, EscKeepsTheTypedCurveAndTheButtonTakesTheMainWindowsAgain)
{
    // Typed over an empty curve, so whatever the second window shows can come only from what the
    // first one kept.
    TranslocationsWindow *w = open();
    ASSERT_NE(w, nullptr);
    typePublishedCurve(w);
    w->Translocations->setText("128");
    w->Cells->setText("20000");
    QTest::keyClick(w->Translocations, Qt::Key_Escape);
    processEvents();
    // Asserted and not merely expected: were the first window still there, the lookup after the
    // second open() could find it again, and the texts below would prove nothing about keeping
    // them.
    ASSERT_EQ(existingWindow(WindowKind::Translocations), nullptr);

    w = open();
    ASSERT_NE(w, nullptr);
    for (const auto &[name, text] : kPublishedCurve)
        EXPECT_EQ(w->findChild<QLineEdit *>(name)->text(), text) << name;
    EXPECT_EQ(w->Translocations->text(), "128");
    EXPECT_EQ(w->Cells->text(), "20000");
    EXPECT_EQ(w->Notes->toPlainText(), kCurveKeptNote);
    ASSERT_TRUE(w->Curve->TakeMainCurveButton->isVisible());
    w->Curve->TakeMainCurveButton->click();
    EXPECT_TRUE(w->Curve->CoefficientC->text().isEmpty()) << "the main window's 0s are no curve";
    EXPECT_TRUE(w->Curve->VarC->text().isEmpty());
    EXPECT_EQ(w->Notes->toPlainText(), kCurveNoCurveNote);
    EXPECT_EQ(w->Translocations->text(), "128") << "the observation is the window's own";
}

// Every field of the curve shows a number of 15 digits with its exponent whole, at the window's
// least size: 5.09924789455283E-6 is not read as 5.09924789455.
TEST_F(FishWindow, CurveFieldsShowTheExponent)
{
    // The field's inner width is compared with the width of the text in the field's own font, so
    // the check follows the font and style the test runs under.
    TranslocationsWindow *w = open();
    ASSERT_NE(w, nullptr);
    // The events after the resize let the layout give the fields their new widths; measured
    // earlier, they could still have the old ones.
    w->resize(w->minimumSize());
    processEvents();
    // 15 significant digits, with a minus sign as well, since a covariance can be negative. That
    // makes 20 characters.
    const QString text = QStringLiteral("-5.09924789455283E-6");
    for (QLineEdit *field :
         {w->Curve->CoefficientC, w->Curve->CoefficientB, w->Curve->CoefficientA, w->Curve->VarC,
          w->Curve->CovCB, w->Curve->CovCA, w->Curve->VarB, w->Curve->CovBA, w->Curve->VarA}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setText(text);
        // The text's width within the field, its frame and margins left out.
        const int room = field->contentsRect().width() - field->textMargins().left()
            - field->textMargins().right() - 4;
        EXPECT_LE(field->fontMetrics().horizontalAdvance(text), room);
    }
}

// A curve file's curve is used as stored: its covariance is not scaled again by the dispersion it
// records, whatever the choice was, and a window of another assay says so.
TEST_F(FishWindow, ACurveFileIsUsedAsStoredAndItsAssayIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The published curve once more, this time as numbers, so the texts checked below also show
    // how the window writes them: 4.214126e-6 becomes 4.214126E-6. The assay is set to dicentrics
    // on purpose, to bring out the note.
    CurveFile file;
    file.assay = CurveAssay::Dicentrics;
    file.c = 0.006560406;
    file.b = 0.027197296;
    file.a = 0.057982322;
    // The order is that of kPublishedCurve: VarC, CovCB, CovCA, VarB, CovBA, VarA.
    file.covariance
        = {4.214126e-6, -1.085032e-5, 3.085987e-6, 9.844959e-5, -3.545193e-5, 2.144548e-5};
    file.fit = "quasi";
    // A factor other than 1, so that applying it again would be noticeable in the covariance scale
    // checked at the end.
    file.dispersionApplied = 2.5;
    file.date = "2026-12-01";
    file.program = "ORBELA test";
    const std::string path = dir.filePath(QStringLiteral("published.orbela-curve")).toStdString();
    writeCurveFile(path, file);

    TranslocationsWindow *w = open();
    ASSERT_NE(w, nullptr);
    // Chosen before the file is opened, so that the change to kCurveModeAsFile afterwards is the
    // file's doing and not the state the window began with.
    w->Curve->Overdispersion->setCurrentText(kUncModeQuasi);
    // The answer has to be queued before the click, because the dialog is answered while the click
    // is being handled.
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    ASSERT_TRUE(w->Curve->OpenCurveFileButton->isVisible());
    w->Curve->OpenCurveFileButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(w->Curve->CoefficientC->text(), "0.006560406");
    EXPECT_EQ(w->Curve->VarC->text(), "4.214126E-6");
    EXPECT_EQ(w->Curve->CovBA->text(), "-3.545193E-5");
    EXPECT_EQ(w->Curve->Overdispersion->currentText(), kCurveModeAsFile);
    const QString notes = w->Notes->toPlainText();
    EXPECT_TRUE(notes.contains(kCurveFromFileNote)) << notes.toStdString();
    EXPECT_TRUE(notes.contains("a curve of dicentrics")) << notes.toStdString();

    w->TypedOption->click();
    w->GenomeFactor->setText("0.585");
    w->Translocations->setText("100");
    w->Cells->setText("361");
    w->CountButton->click();
    ASSERT_TRUE(w->shown().has_value());
    EXPECT_EQ(w->shown()->covarianceScale, 1) << "a file's covariance is not scaled again";
    // The same inputs as the published case, so the same dose. The cells count as 361 x 0.585 =
    // 211.185 full-genome ones, the yield is 100 / 211.185 = 0.4735, and 0.00656 + 0.02720 D +
    // 0.05798 D² reaches that at D = 2.6130.
    EXPECT_EQ(w->Dose->text(), "2.6130");
}

// One window taken through its result states in turn: current after Count, stale after an edit,
// none after a refused Count. The steps build on one another, so their order matters.
TEST_F(FishWindow, PublishedCaseCountsReportsAndGoesStale)
{
    TranslocationsWindow *w = open();
    ASSERT_NE(w, nullptr);
    typePublishedCurve(w);
    w->TypedOption->click();
    QTest::keyClicks(w->GenomeFactor, "0.585");
    QTest::keyClicks(w->Translocations, "100");
    QTest::keyClicks(w->Cells, "361");
    QTest::keyClick(w->Cells, Qt::Key_Return); // Enter counts
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(w->results(), ToolWindow::Results::Current);
    EXPECT_EQ(w->Yield->text(), "0.4735");
    EXPECT_EQ(w->Dose->text(), "2.6130");
    EXPECT_EQ(methodRow(w, 0),
              QStringList({"Merkle 83 %/83 %", "0.4100", "0.5449", "2.2972", "2.9829"}));
    // The delta limits of the yield can be checked by hand: 0.4735 ± 1.96 x √100 / 211.185 =
    // 0.4735 ± 0.0928, which gives 0.3807 and 0.5663.
    EXPECT_EQ(methodRow(w, 2),
              QStringList({"Delta method 95 %", "0.3807", "0.5663", "2.3081", "2.9179"}));
    // The limit is drawn as a line of two points, with the dose on the x axis. It is compared with
    // the unrounded result, not with the four decimals of the table, and stands at the 83 % limit
    // until another level is chosen.
    ASSERT_EQ(w->Band.doseLcl->count(), 2);
    EXPECT_EQ(w->Band.doseLcl->at(0).x(), *w->shown()->merkle83.doseLcl);
    w->ChartLevel->setCurrentText("95 %");
    EXPECT_EQ(w->Band.doseLcl->at(0).x(), *w->shown()->merkle95.doseLcl);
    EXPECT_EQ(w->results(), ToolWindow::Results::Current) << "the band's level is no input";

    w->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const auto lines = report->report().lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Estimated dose [Gy]: 2.6130"), lines.end());
    // This closes the report. It has to be gone before the refused report below, where finding no
    // report window is the proof that none was opened.
    report->SpeedButton4->click();
    processEvents();
    EXPECT_TRUE(w->isEnabled()) << "the report gives the input back to this window";

    // The key lands behind the 361 already typed and makes it 3610. The results stay on view but
    // disabled, under the notice, and a report on them is refused with a message.
    QTest::keyClicks(w->Cells, "0");
    EXPECT_EQ(w->results(), ToolWindow::Results::Stale);
    EXPECT_TRUE(w->StaleNotice->isVisibleTo(w));
    EXPECT_FALSE(w->Methods->isEnabled());
    w->ReportButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kStaleReportMessage});
    EXPECT_EQ(existingWindow(WindowKind::Report), nullptr);

    // Emptied so that the next comparison sees only the message of the refused Count.
    dialogs.messages.clear();
    w->TypedOption->setChecked(false);
    w->PaintedOption->setChecked(true);
    // The Y counts as painted despite the space after the comma, and contradicts the sex chosen
    // next.
    w->Colour1->setText("1, Y");
    w->SexChoice->setCurrentText(kFishFemale);
    w->CountButton->click();
    EXPECT_EQ(dialogs.messages,
              std::vector<QString> {"Chromosome Y is painted, but a female has no Y chromosome."});
    EXPECT_TRUE(w->Dose->text().isEmpty()) << "a refused Count leaves no results";
    EXPECT_EQ(w->results(), ToolWindow::Results::None);

    w->ClearButton->click();
    // Clear leaves the input alone: the 361 with the 0 typed after it is still there.
    EXPECT_EQ(w->Cells->text(), "3610");
}

// --- The window and orbela-calc ------------------------------------------------------------------

struct AgreementCase
{
    const char *name;
    bool fitted; // the example file fitted in the main window, else the published curve typed
    // Only fills in the fields; the test itself presses Count afterwards. What it sets and what
    // options says must describe the same inputs, and a field left alone here relies on the
    // window's default being that of orbela-calc.
    std::function<void(TranslocationsWindow *)> type;
    QStringList options;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside AgreementCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const AgreementCase &c, std::ostream *os)
{
    *os << c.name;
}

class FishAgreement : public FishWindow, public testing::WithParamInterface<AgreementCase>
{
};

// Every text the window shows is the one orbela-calc prints under its key, and every value of
// the JSON is the window's evaluation to the last bit.
TEST_P(FishAgreement, WindowAndCalcGiveTheSameTextsAndNumbers)
{
    const AgreementCase &c = GetParam();
    // The texts are compared character by character, so the window's number format is fixed before
    // anything is typed or shown.
    setFormatSettings(FormatSettings {'.', ""});
    QStringList arguments {"translocations"};
    if (c.fitted) {
        // The fit comes before open(), because the window takes over the main window's curve as it
        // opens. Nothing is typed over it later in this case.
        dialogs.openAnswers.push_back(QString::fromUtf8(kExample));
        mainWindow().SpeedButton1->click();
        mainWindow().Button4->click();
        arguments << "--calibration" << kExample;
    } else {
        arguments << kPublishedOptions;
    }
    TranslocationsWindow *w = open();
    ASSERT_NE(w, nullptr);
    if (!c.fitted)
        typePublishedCurve(w);
    c.type(w);
    w->CountButton->click();
    const std::optional<TranslocationsResult> &r = w->shown();
    ASSERT_TRUE(r.has_value());

    QProcess calc;
    calc.start(QStringLiteral(ORBELA_CALC), arguments + c.options + QStringList {"--json"});
    // Also false when the program could not be started, so nothing below reads the output of a run
    // that did not finish.
    ASSERT_TRUE(calc.waitForFinished(30000));
    // Output that is no valid JSON object parses to an empty one, so the next assertion covers
    // that too and shows what the program wrote to its error stream.
    const QJsonObject out = QJsonDocument::fromJson(calc.readAllStandardOutput()).object();
    ASSERT_FALSE(out.isEmpty()) << calc.readAllStandardError().toStdString();

    const std::pair<const char *, QLineEdit *> texts[] = {
        {"genome_factor", w->FactorResult},
        {"cell_equivalents", w->CellEquivalents},
        {"background", w->BackgroundResult},
        {"full_genome_yield", w->Yield},
        {"dose", w->Dose},
    };
    for (const auto &[key, edit] : texts)
        EXPECT_EQ(out.value(key).toString(), edit->text()) << key;
    const char *const rows[] = {"merkle83", "merkle95", "delta"};
    const char *const columns[] = {"_yield_lcl", "_yield_ucl", "_lcl", "_ucl"};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            // Row 1 and column 0 give merkle95_yield_lcl, for instance. The table is read one
            // column further on because its first column holds the method's name.
            const QString key = QString::fromUtf8(rows[row]) + columns[column];
            EXPECT_EQ(out.value(key).toString(), w->Methods->item(row, column + 1)->text())
                << key.toStdString();
        }

    // The numbers: JSON writes a double so that it reads back as the same double.
    const QJsonObject v = out.value("values").toObject();
    auto same
        = [](const QJsonValue &value, const std::optional<double> &expected, const char *what) {
              if (expected)
                  EXPECT_EQ(value.toDouble(), *expected) << what;
              else
                  EXPECT_TRUE(value.isNull()) << what;
          };
    same(v.value("genome_factor"), r->genomeFactor, "F");
    same(v.value("background_rate"), r->backgroundRate, "r");
    same(v.value("full_genome_yield"), r->yield, "yield");
    same(v.value("dose"), r->dose, "dose");
    // In the order of rows, whose first two names are used as keys in the loop. The third, delta,
    // is read separately because it has standard errors in place of a band factor.
    const MerkleLimits *merkles[] = {&r->merkle83, &r->merkle95};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject m = v.value(rows[i]).toObject();
        same(m.value("band_factor"), merkles[i]->bandFactor, "R");
        same(m.value("yield_lcl"), merkles[i]->yieldLcl, "yield lower");
        same(m.value("yield_ucl"), merkles[i]->yieldUcl, "yield upper");
        same(m.value("dose_lcl"), merkles[i]->doseLcl, "lower");
        same(m.value("dose_ucl"), merkles[i]->doseUcl, "upper");
    }
    const QJsonObject d = v.value("delta").toObject();
    same(d.value("sigma_yield"), r->delta.sigmaYield, "sigma y");
    same(d.value("sigma_dose"), r->delta.sigmaDose, "sigma D");
    same(d.value("dose_lcl"), r->delta.doseLcl, "delta lower");
    same(d.value("dose_ucl"), r->delta.doseUcl, "delta upper");

    // What the window notes, orbela-calc prints: its notes, then its messages.
    QStringList printed;
    for (const char *key : {"notes", "messages"})
        for (const auto &line : out.value(key).toArray())
            printed << line.toString();
    EXPECT_EQ(printed.join("\n"), w->Notes->toPlainText());
    // A message makes the exit code 1 even though the JSON has been printed, so the code alone
    // does not mean there is no result. In the window the same messages stand among the notes and
    // open no dialog.
    EXPECT_EQ(calc.exitCode(), out.value("messages").toArray().isEmpty() ? 0 : 1);
    EXPECT_TRUE(dialogs.messages.empty());
}

const AgreementCase kAgreementCases[] = {
    {"TypedFactor",
     false,
     [](TranslocationsWindow *w) {
         // The factor is given outright, so no painting or sex is needed on either side.
         w->TypedOption->click();
         w->GenomeFactor->setText("0.585");
         w->Translocations->setText("100");
         w->Cells->setText("361");
     },
     {"--genome-factor", "0.585", "--aberrations", "100", "--cells", "361"}},
    {"PaintedWithTheAgeModel",
     false,
     [](TranslocationsWindow *w) {
         // The colours have a field each in the window but share one option in orbela-calc,
         // separated by semicolons. The sex is left alone here while the options say male, so the
         // case also relies on male being the window's default.
         w->Colour1->setText("1,2,4");
         w->Colour2->setText("3,5,6");
         w->BackgroundChoice->setCurrentText(kFishBackgroundModel);
         w->Age->setText("45");
         w->Smoker->setChecked(true);
         w->Translocations->setText("100");
         w->Cells->setText("361");
     },
     {"--painted", "1,2,4;3,5,6", "--sex", "male", "--age", "45", "--smoker", "--aberrations",
      "100", "--cells", "361"}},
    {"FemaleGrch38WithItsOwnBackground",
     false,
     [](TranslocationsWindow *w) {
         // All three colours are in use, and X is painted, so the sex bears on the factor. The
         // background comes with a standard deviation.
         w->Colour1->setText("1,X");
         w->Colour2->setText("2");
         w->Colour3->setText("22");
         w->SexChoice->setCurrentText(kFishFemale);
         w->DnaTableChoice->setCurrentText(kFishGrch38);
         w->BackgroundChoice->setCurrentText(kFishBackgroundTyped);
         w->BackgroundRate->setText("0.005");
         w->BackgroundSd->setText("0.002");
         w->Translocations->setText("40");
         w->Cells->setText("500");
     },
     {"--painted", "1,X;2;22", "--sex", "female", "--dna-content", "grch38", "--background-yield",
      "0.005", "--background-yield-sd", "0.002", "--aberrations", "40", "--cells", "500"}},
    {"BelowTheBackground",
     false,
     [](TranslocationsWindow *w) {
         // The yield is 2 / (1000 x 0.3) = 0.0067, a third of the background of 0.02. This is the
         // case for results that may not exist, and for the notes and messages that go with them.
         w->TypedOption->click();
         w->GenomeFactor->setText("0.3");
         w->BackgroundChoice->setCurrentText(kFishBackgroundTyped);
         w->BackgroundRate->setText("0.02");
         w->Translocations->setText("2");
         w->Cells->setText("1000");
     },
     {"--genome-factor", "0.3", "--background-yield", "0.02", "--aberrations", "2", "--cells",
      "1000"}},
    {"FittedCurve",
     true,
     [](TranslocationsWindow *w) {
         // No curve options here: the test adds --calibration for a fitted case. The yield is 40 /
         // (1000 x 0.35) = 0.1143.
         w->TypedOption->click();
         w->GenomeFactor->setText("0.35");
         w->Translocations->setText("40");
         w->Cells->setText("1000");
     },
     {"--genome-factor", "0.35", "--aberrations", "40", "--cells", "1000"}},
};

// The names become part of the test names, so they must differ from one another and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FishAgreement, testing::ValuesIn(kAgreementCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orbela::test
