// The mixed neutron and gamma field's window as a user works it from the Assessment menu: the
// check case, pure fields, a yield below the background and the clamp of the neutron curve, each
// giving the same texts as orbela-calc mixed-field; the ratio and the neutron fraction following
// each other; the curves from the main window's fit and from curve files; the refusals; and a
// window that fits a small screen.
#include "app/main_window.h"
#include "assessment/curve_group.h"
#include "assessment/mixed_field_window.h"
#include "calibration/curve_file.h"
#include "reports/report_window.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/dialog_services.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

namespace orbela::test {
namespace {

// c, b, a, Var(c), Cov(c,b), Cov(c,a), Var(b), Cov(b,a), Var(a), as typed and as options.
using CurveValues = std::array<const char *, 9>;
// The values are kept as text so that the window and the command line get the same digits, with no
// conversion in between.
const CurveValues kGamma
    = {"0.0012803190139270208",  "0.0210387243280199671",   "0.0630325340436019427",
       "2.2222314035235019e-07", "-9.9490438104176222e-07", "4.3799444985566782e-07",
       "2.6601012699432399e-05", "-1.5104938204460778e-05", "1.6059139496172703e-05"};
// Linear, with a quasi-Poisson covariance used as given.
const CurveValues kNeutron = {"0.0016659304824535677",
                              "0.7718789789460808182",
                              "",
                              "1.6812007067047498e-07",
                              "-2.0264975301062945e-07",
                              "",
                              "8.0944945918425149e-03",
                              "",
                              ""};
// In the order of CurveValues. Joined to a prefix they make an option, such as --gamma-var-c.
const char *const kOptionNames[9]
    = {"c", "b", "a", "var-c", "cov-cb", "cov-ca", "var-b", "cov-ba", "var-a"};
// The counts for 0, 1, 2, 3 and 4 dicentrics, with a dispersion index of 1.61. The same string
// fills the grid and goes to orbela-calc.
const char *const kOverdispersed = "250,60,25,10,5";

std::array<QLineEdit *, 9> curveFields(CurveGroup *g)
{
    // This order must match CurveValues and kOptionNames, since all three are walked with the same
    // index. A swap here would type a value into one field and pass it on under another's name.
    return {g->CoefficientC, g->CoefficientB, g->CoefficientA, g->VarC, g->CovCB,
            g->CovCA,        g->VarB,         g->CovBA,        g->VarA};
}

void typeCurve(CurveGroup *group, const CurveValues &values)
{
    const auto fields = curveFields(group);
    // An empty value clears its field, so typing a linear curve over a quadratic one leaves
    // nothing of the old a and its covariances.
    for (int i = 0; i < 9; ++i)
        fields[i]->setText(QString::fromUtf8(values[i]));
}

// The options that give a curve as the window holds it: its non-empty fields.
QStringList curveOptions(CurveGroup *group, const char *prefix)
{
    QStringList options;
    const auto fields = curveFields(group);
    // An empty field gives no option at all, so a linear curve reaches orbela-calc without a and
    // its covariances.
    for (int i = 0; i < 9; ++i)
        if (!fields[i]->text().isEmpty())
            options << QStringLiteral("--%1-%2").arg(prefix, kOptionNames[i]) << fields[i]->text();
    return options;
}

// Returns the parsed JSON of one run. The checks are EXPECTs because ASSERT cannot be used in a
// function that returns a value; after a failed run the parse throws on the missing output, which
// fails the test as well.
nlohmann::json runCalc(const QStringList &arguments, int expectedStatus = 0)
{
    QProcess calc;
    calc.start(QStringLiteral(ORBELA_CALC),
               QStringList {"mixed-field"} + arguments + QStringList {"--json"});
    EXPECT_TRUE(calc.waitForFinished(30000));
    EXPECT_EQ(calc.exitCode(), expectedStatus) << calc.readAllStandardError().toStdString();
    return nlohmann::json::parse(calc.readAllStandardOutput().toStdString());
}

class MixedWindow : public WindowTest
{
protected:
    // The action is triggered as the menu would do it, and the events are processed before the
    // window is looked up. The result is null if no window opened, so each test checks it before
    // use.
    MixedFieldWindow *open()
    {
        mainWindow().MixedField1->trigger();
        processEvents();
        return existingWindowAs<MixedFieldWindow>(WindowKind::MixedField);
    }

    static void setCounts(MixedFieldWindow *w, const std::string &counts)
    {
        // Every class is emptied first, because a shorter list would otherwise keep the tail of
        // the one before: "999,1" typed after "250,60,25,10,5" would become 999,1,25,10,5.
        for (int k = 0; k < kMixedClasses; ++k)
            w->Distribution->setCell(1, k + 1, "");
        std::stringstream list(counts);
        int k = 0;
        // Column 0 holds no count, so k is raised before use and the first number lands in column
        // 1. An empty string yields no numbers and leaves the row blank.
        for (std::string count; std::getline(list, count, ',');)
            w->Distribution->setCell(1, ++k, count);
    }

    // The options orbela-calc takes for what the window shows, curves as typed.
    static QStringList optionsOf(MixedFieldWindow *w, const std::string &counts)
    {
        QStringList options
            = curveOptions(w->GammaCurve, "gamma") + curveOptions(w->NeutronCurve, "neutron");
        options << "--photon-fraction" << w->PhotonFraction->text();
        // Only the chosen one of the two is passed on. The other field merely shows the value that
        // follows, rounded to 15 digits, and the calculation refuses an input that gives both.
        if (w->FractionOption->isChecked())
            options << "--neutron-fraction" << w->NeutronFraction->text();
        else {
            options << "--neutron-gamma-ratio" << w->Ratio->text();
            // An empty uncertainty is left out rather than passed as an empty argument.
            if (!w->RatioSd->text().isEmpty())
                options << "--ratio-sd" << w->RatioSd->text();
        }
        options << "--counts" << QString::fromStdString(counts);
        return options;
    }

    // Every text the window shows is the one orbela-calc gives, the notes too.
    static void expectSameAsCalc(MixedFieldWindow *w, const nlohmann::json &json)
    {
        // The lines of an empty result serve only for their keys. A line added to the results is
        // thus compared without a change here, and fails if the window or the JSON lacks it.
        for (const MixedFieldLine &line : mixedFieldLines(MixedFieldResult {})) {
            SCOPED_TRACE(line.key);
            ASSERT_NE(w->lineField(line.key), nullptr);
            // Texts are compared, not numbers, so a difference in rounding or in the digits shown
            // fails too.
            EXPECT_EQ(w->lineField(line.key)->text().toStdString(),
                      json.at(line.key).get<std::string>());
        }
        const char *const columns[] = {"dose", "sigma", "lcl", "ucl"};
        const std::vector<MixedFieldRow> rows = mixedFieldRows(MixedFieldResult {});
        for (int row = 0; row < static_cast<int>(rows.size()); ++row)
            for (int column = 0; column < 4; ++column) {
                // A cell without an item counts as empty text, which is what the JSON must hold
                // for a limit that does not exist.
                const QTableWidgetItem *item = w->Doses->item(row, column);
                EXPECT_EQ(item ? item->text().toStdString() : std::string(),
                          json.at(rows[row].key).at(columns[column]).get<std::string>())
                    << rows[row].key << " " << columns[column];
            }
        // The notes are joined by line breaks with none at the end, so their order and number must
        // agree as well as their words.
        std::string notes;
        for (const auto &note : json.at("notes"))
            notes += (notes.empty() ? "" : "\n") + note.get<std::string>();
        EXPECT_EQ(w->Notes->toPlainText().toStdString(), notes);
    }

    // Rows 0, 1 and 2 are gamma, neutron and total; columns 0 to 3 are dose, sigma, lower and
    // upper limit. A missing item reads as an empty text.
    static QString dose(MixedFieldWindow *w, int row, int column)
    {
        const QTableWidgetItem *item = w->Doses->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(MixedWindow, TheCheckCaseAgreesWithOrbelaCalcDigitForDigit)
{
    MixedFieldWindow *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Mixed neutron and gamma field — ORBELA"));
    EXPECT_TRUE(w->Notes->toPlainText().startsWith("Gamma curve: Type the calibration curve"))
        << "without a fit in the main window, the gamma curve is to be typed";
    typeCurve(w->GammaCurve, kGamma);
    typeCurve(w->NeutronCurve, kNeutron);
    setCounts(w, kOverdispersed);
    w->Ratio->setFocus();
    // Typed key by key, as the fraction has to follow the user's typing: 0.5618 / 1.5618 = 0.3597.
    QTest::keyClicks(w->Ratio, "0.56179775280898876");
    EXPECT_EQ(w->NeutronFraction->text(), "0.359712230215827") << "the fraction follows";
    EXPECT_TRUE(w->RatioOption->isChecked());
    QTest::keyClick(w->Ratio, Qt::Key_Return); // Enter counts
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    EXPECT_EQ(w->results(), ToolWindow::Results::Current);
    // The check values at the digits shown.
    EXPECT_EQ(dose(w, 0, 0), "0.8922");
    EXPECT_EQ(dose(w, 0, 1), "0.1135");
    EXPECT_EQ(dose(w, 1, 0), "0.5013");
    EXPECT_EQ(dose(w, 2, 0), "1.3935");
    EXPECT_EQ(dose(w, 2, 2), "1.0460");
    EXPECT_EQ(dose(w, 2, 3), "1.7410");
    EXPECT_EQ(w->lineField("cells")->text(), "350");
    EXPECT_EQ(w->lineField("aberrations")->text(), "160");
    EXPECT_EQ(w->lineField("dispersion_index")->text(), "1.6100");
    EXPECT_TRUE(w->Notes->toPlainText().contains(QString::fromUtf8(kMixedOverdispersedNote)));

    // The options are read back from the window, so this also shows that its fields still hold
    // every digit that was typed.
    const nlohmann::json json = runCalc(optionsOf(w, kOverdispersed));
    expectSameAsCalc(w, json);

    // The report: both curves as typed, the field, the distribution, the table and the notes.
    w->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const std::vector<std::string> lines = report->report().lines();
    // Looks for a part of a line, so the checks do not depend on the indents or on what else
    // stands in the same line.
    auto has = [&](const std::string &text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Mixed neutron and gamma field"));
    EXPECT_TRUE(has("Gamma curve:  Y = 0.0012803190139270208 + 0.0210387243280199671 D"));
    // The neutron curve's a was left blank, and the report writes it as 0.
    EXPECT_TRUE(has("Neutron curve:  Y = 0.0016659304824535677 + 0.7718789789460808182 D + 0"));
    EXPECT_TRUE(has("Ratio Dn/Dgamma:  0.56179775280898876"));
    EXPECT_TRUE(has("Distribution of the dicentrics:"));
    EXPECT_TRUE(has("1.0460"));
    EXPECT_TRUE(has(kMixedOverdispersedNote));
    report->SpeedButton4->click();
    processEvents();
    EXPECT_TRUE(w->isEnabled()) << "the report gives the input back to this window";

    // An input changed: the results are out of date and make no report.
    QTest::keyClicks(w->PhotonFraction, "1");
    // The old results are marked as out of date, which differs from a refused Count: that one
    // leaves no results at all.
    EXPECT_EQ(w->results(), ToolWindow::Results::Stale);
    w->ReportButton->click();
    // The list was empty until now, so this also shows that the click gave one message and no
    // other.
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kStaleReportMessage});
}

// Pure fields, the background, a neutron-dominated field and photons in the neutron calibration:
// each shown as orbela-calc gives it, with what sets the case apart.
TEST_F(MixedWindow, EachKindOfFieldShowsWhatOrbelaCalcGives)
{
    struct Case
    {
        const char *name;
        bool byFraction;
        const char *value;
        const char *photonFraction;
        const char *neutronA; // with its variance, for the clamp
        const char *counts;
        std::function<void(MixedFieldWindow *)> check;
    };
    // Each case is told by the field it types, its photon share and its counts; the check then
    // looks at what sets it apart before everything is compared with orbela-calc.
    const Case cases[] = {
        {"pure gamma", false, "0", "0", "", "700,100,5",
         [](MixedFieldWindow *w) {
             EXPECT_EQ(dose(w, 1, 0), "0.0000");
             // A pure field has limits of 0 for the absent radiation, whereas a yield below the
             // background leaves the limits empty.
             EXPECT_EQ(dose(w, 1, 2), "0.0000");
             EXPECT_EQ(dose(w, 0, 0), dose(w, 2, 0)) << "all the dose is gamma";
             EXPECT_EQ(w->lineField("ratio")->text(), "0");
             // 700, 100 and 5 cells give a dispersion index of about 0.955, below 1, so the note
             // on overdispersion must stay away.
             EXPECT_FALSE(w->Notes->toPlainText().contains(kMixedOverdispersedNote));
         }},
        {"pure neutron", true, "1", "0", "", kOverdispersed,
         [](MixedFieldWindow *w) {
             EXPECT_EQ(dose(w, 0, 0), "0.0000");
             // (160/350 - 0.0012803) / 0.7718790 = 0.5906, with the gamma curve's c as the
             // background.
             EXPECT_EQ(dose(w, 1, 0), "0.5906");
             EXPECT_EQ(dose(w, 1, 0), dose(w, 2, 0)) << "all the dose is neutron";
             EXPECT_EQ(w->lineField("ratio")->text(), "none");
             EXPECT_EQ(w->lineField("neutron_fraction")->text(), "1.0000");
             EXPECT_TRUE(w->Ratio->text().isEmpty()) << "pure neutrons have no ratio";
         }},
        {"below the background", false, "0.5", "0", "", "999,1",
         [](MixedFieldWindow *w) {
             EXPECT_EQ(dose(w, 2, 0), "0.0000");
             EXPECT_TRUE(dose(w, 2, 2).isEmpty()) << "no limits";
             EXPECT_TRUE(w->Notes->toPlainText().contains(kMixedBelowBackgroundNote));
         }},
        {"neutron-dominated", false, "10", "0", "", kOverdispersed,
         [](MixedFieldWindow *w) {
             EXPECT_EQ(w->lineField("neutron_fraction")->text(), "0.9091");
             // 10 / 11 at the 15 digits of the field, while the result line above shows four
             // decimals.
             EXPECT_EQ(w->NeutronFraction->text(), "0.909090909090909");
         }},
        {"photons with the clamp", false, "0.5", "0.3", "0.001", kOverdispersed,
         [](MixedFieldWindow *w) {
             // The photons' share of the quadratic term, 0.3 x 0.3 x 0.0630 = 0.0057, is more than
             // the 0.001 typed, so what is left would be negative and is set to 0.
             EXPECT_EQ(w->lineField("neutron_a_clean")->text(), "0");
             EXPECT_TRUE(w->Notes->toPlainText().contains(kMixedClampNote));
         }},
    };
    // One window serves all the cases, so each has to set again every field that an earlier one
    // may have changed.
    MixedFieldWindow *w = open();
    ASSERT_NE(w, nullptr);
    typeCurve(w->GammaCurve, kGamma);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the linear curve, blank a included, after a case that typed a quadratic one.
        typeCurve(w->NeutronCurve, kNeutron);
        if (*c.neutronA) {
            w->NeutronCurve->CoefficientA->setText(c.neutronA);
            // Once a is given, its variance and covariances are needed too; a blank one would be
            // refused with a message.
            w->NeutronCurve->VarA->setText("1e-8");
            w->NeutronCurve->CovCA->setText("0");
            w->NeutronCurve->CovBA->setText("0");
        }
        w->PhotonFraction->setText(c.photonFraction);
        QLineEdit *typed = c.byFraction ? w->NeutronFraction : w->Ratio;
        // Without the selection the keys would be added to the text left by the case before.
        typed->selectAll();
        QTest::keyClicks(typed, c.value);
        // Nothing clicked the option: typing in a field has to choose it.
        EXPECT_EQ(w->FractionOption->isChecked(), c.byFraction);
        setCounts(w, c.counts);
        w->CountButton->click();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
        c.check(w);
        expectSameAsCalc(w, runCalc(optionsOf(w, c.counts)));
    }
}

TEST_F(MixedWindow, TypingTheRatioOrTheFractionChoosesItAndShowsTheOther)
{
    MixedFieldWindow *w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->NeutronFraction, "0.5");
    EXPECT_TRUE(w->FractionOption->isChecked());
    // 0.5 / (1 - 0.5) = 1.
    EXPECT_EQ(w->Ratio->text(), "1");
    EXPECT_FALSE(w->RatioSd->isEnabled()) << "a ratio that follows has no uncertainty";
    w->Ratio->selectAll();
    QTest::keyClicks(w->Ratio, "3");
    EXPECT_TRUE(w->RatioOption->isChecked());
    EXPECT_TRUE(w->RatioSd->isEnabled());
    // 3 / (1 + 3) = 0.75.
    EXPECT_EQ(w->NeutronFraction->text(), "0.75");
    // Outside its range, or pure neutrons: nothing follows.
    for (const char *fraction : {"1", "1.5"}) {
        w->NeutronFraction->selectAll();
        QTest::keyClicks(w->NeutronFraction, fraction);
        EXPECT_TRUE(w->Ratio->text().isEmpty()) << fraction;
    }
    w->Ratio->selectAll();
    QTest::keyClicks(w->Ratio, "-2");
    EXPECT_TRUE(w->NeutronFraction->text().isEmpty());
}

TEST_F(MixedWindow, BadInputsGetAMessageAndLeaveNoResults)
{
    struct Case
    {
        const char *name;
        std::function<void(MixedFieldWindow *)> spoil;
        // A part of the message is enough here.
        const char *says;
    };
    const Case cases[] = {
        {"p = 1", [](MixedFieldWindow *w) { w->PhotonFraction->setText("1"); },
         "must be at least 0 and below 1"},
        {"a negative ratio", [](MixedFieldWindow *w) { w->Ratio->setText("-0.5"); },
         "The ratio of the neutron to the gamma dose must not be below 0."},
        {"a negative uncertainty", [](MixedFieldWindow *w) { w->RatioSd->setText("-0.1"); },
         "The ratio's standard uncertainty must not be below 0."},
        {"a fraction above 1",
         [](MixedFieldWindow *w) {
             // The option is set by hand, so that the fraction and not the valid ratio is the
             // value that counts.
             w->FractionOption->setChecked(true);
             w->NeutronFraction->setText("1.5");
         },
         "The neutron fraction of the dose must lie between 0 and 1."},
        {"no ratio", [](MixedFieldWindow *w) { w->Ratio->clear(); },
         "Please, enter a number in \"Ratio Dn/Dgamma\"."},
        {"a variance left out", [](MixedFieldWindow *w) { w->GammaCurve->VarC->clear(); },
         "Please, enter a number in \"Gamma curve: Var(c)\"."},
        {"a covariance of a left out", [](MixedFieldWindow *w) { w->GammaCurve->CovBA->clear(); },
         "Please, enter a number in \"Gamma curve: Cov(b,a)\"."},
        {"a curve that gives no dose",
         [](MixedFieldWindow *w) {
             // With a ratio of 0 only this gamma curve counts. It falls from c and never reaches
             // the sample's yield of 0.457.
             w->GammaCurve->CoefficientB->setText("-1");
             w->GammaCurve->CoefficientA->setText("0");
             w->Ratio->setText("0");
         },
         "The curves give no dose for this yield in this field."},
        {"no cells", [](MixedFieldWindow *w) { setCounts(w, ""); }, "The sample holds no cells."},
    };
    MixedFieldWindow *w = open();
    ASSERT_NE(w, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a case may spoil is typed anew, so that each starts from the same valid
        // input.
        typeCurve(w->GammaCurve, kGamma);
        typeCurve(w->NeutronCurve, kNeutron);
        w->PhotonFraction->setText("0");
        w->RatioOption->setChecked(true);
        w->Ratio->setText("0.5");
        w->RatioSd->setText("0.05");
        setCounts(w, kOverdispersed);
        // This first Count must succeed. It puts results in the window, without which the later
        // check that a refused Count clears them would prove nothing.
        w->CountButton->click();
        ASSERT_TRUE(dialogs.messages.empty()) << "the inputs before the fault count";
        c.spoil(w);
        w->CountButton->click();
        // Just one message: the first fault found ends the Count.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages.front().contains(QString::fromUtf8(c.says)))
            << dialogs.messages.front().toStdString();
        EXPECT_EQ(w->results(), ToolWindow::Results::None);
        EXPECT_TRUE(dose(w, 2, 0).isEmpty()) << "a refused Count leaves no results";
        EXPECT_TRUE(w->lineField("yield")->text().isEmpty());
        // The next case expects an empty list before its own fault.
        dialogs.messages.clear();
    }
}

TEST_F(MixedWindow, TheGammaCurveIsTheMainWindowsFitAndACurveFileIsUsedAsStored)
{
    TForm1 &main = mainWindow();
    // The answer must be queued before the click that opens the dialog, as the click takes it from
    // the queue.
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    main.SpeedButton1->click();
    main.Button4->click();
    MixedFieldWindow *w = open();
    ASSERT_NE(w, nullptr);
    // The window takes the curve over as it opens, so the fit has to be made before.
    EXPECT_EQ(w->GammaCurve->CoefficientC->text(), main.Edit1->text());
    EXPECT_EQ(w->GammaCurve->CoefficientA->text(), main.Edit3->text());
    EXPECT_FALSE(w->GammaCurve->VarA->text().isEmpty()) << "with the fit's covariance";
    EXPECT_TRUE(w->Notes->toPlainText().isEmpty());

    // The neutron curve from a file, through the dialog's own filter.
    ScratchFolder dir;
    CurveFile file;
    file.form = CurveForm::Linear;
    file.c = 0.0016659304824535677;
    file.b = 0.7718789789460808182;
    file.covariance
        = {1.6812007067047498e-07, -2.0264975301062945e-07, 0, 8.0944945918425149e-03, 0, 0};
    file.fit = "quasi";
    // The stored covariance already contains this factor. Applied a second time it would turn
    // Var(b) from 0.0081 into about 0.0475, which the check of the field below would show.
    file.dispersionApplied = 5.8675;
    const std::string path = dir.file("neutron.orbela-curve");
    writeCurveFile(path, file);
    dialogs.openAnswers.push_back(QString::fromStdString(path));
    w->NeutronCurve->OpenCurveFileButton->click();
    // The first dialog was the main window's, the second is the curve's.
    ASSERT_EQ(dialogs.openDialogs.size(), 2u);
    {
        // A real file dialog is built from the recorded request but not run. It shows that the
        // filter on offer lets a user pick the file just written.
        auto dialog = makeFileDialog(nullptr, dialogs.openDialogs.back(), false);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(dialog->selectedNameFilter().contains("*.orbela-curve"));
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        dialog->selectFile(QStringLiteral("neutron.orbela-curve"));
        EXPECT_EQ(dialog->selectedFiles(), QStringList {QString::fromStdString(path)});
    }
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    EXPECT_EQ(w->NeutronCurve->CoefficientB->text(), "0.771878978946081");
    EXPECT_EQ(w->NeutronCurve->VarB->text(), "0.00809449459184251") << "as stored, not scaled";
    EXPECT_TRUE(w->Notes->toPlainText().startsWith("Neutron curve: The curve is read from a "
                                                   "curve file"));

    w->Ratio->setText("0.5");
    setCounts(w, kOverdispersed);
    w->CountButton->click();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    // The neutron curve is passed as its file, not as the fields' text. The fields show only 15
    // digits, and the note that the curve was read from a file must appear on both sides.
    QStringList options = curveOptions(w->GammaCurve, "gamma");
    options << "--neutron-curve" << QString::fromStdString(path) << "--neutron-gamma-ratio"
            << "0.5"
            << "--counts" << kOverdispersed;
    expectSameAsCalc(w, runCalc(options));

    // A curve typed over the file's is the file's no more.
    QTest::keyClicks(w->NeutronCurve->CoefficientC, "1");
    w->CountButton->click();
    EXPECT_FALSE(w->Notes->toPlainText().contains("curve file"));

    // A file that cannot be used is said so, naming it, and changes nothing.
    const std::string bad = dir.write("bad.orbela-curve", "{\"format\": \"orbela-curve\"}");
    const QString before = w->NeutronCurve->CoefficientB->text();
    dialogs.openAnswers.push_back(QString::fromStdString(bad));
    w->NeutronCurve->OpenCurveFileButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages.front().contains(QString::fromStdString(bad)));
    // A file must be taken whole or not at all; a field changed before the refusal would leave a
    // mixture of two curves.
    EXPECT_EQ(w->NeutronCurve->CoefficientB->text(), before);
}

TEST_F(MixedWindow, FitsASmallScreenSaysWhatEachFieldHoldsAndKeepsWhatWasTyped)
{
    MixedFieldWindow *w = open();
    ASSERT_NE(w, nullptr);
    // A screen of 1280 x 720 less a window manager's frame and a panel.
    const QSize smallScreen(1280 - 16, 720 - 40 - 30);
    EXPECT_LE(w->minimumWidth(), smallScreen.width());
    EXPECT_LE(w->minimumHeight(), smallScreen.height());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    w->resize(smallScreen);
    processEvents();
    // At that size every group shows whole, without scrolling.
    for (QWidget *group :
         std::initializer_list<QWidget *> {w->GammaCurve, w->NeutronCurve, w->Doses, w->Notes}) {
        // The group's place is worked out in the window's coordinates, as its own geometry is
        // relative to its parent.
        const QRect inWindow(group->mapTo(w, QPoint(0, 0)), group->size());
        EXPECT_TRUE(w->rect().contains(inWindow)) << group->objectName().toStdString();
    }
    int seen = 0;
    for (QWidget *widget : w->findChildren<QWidget *>()) {
        const bool reads = qobject_cast<QLineEdit *>(widget) || qobject_cast<QRadioButton *>(widget)
            || qobject_cast<QTableWidget *>(widget) || qobject_cast<QPlainTextEdit *>(widget);
        // Widgets that Qt creates inside others mostly have no object name and are not fields of
        // the window. isVisibleTo also leaves out those hidden on purpose.
        if (!reads || !widget->isVisibleTo(w) || widget->objectName().isEmpty())
            continue;
        ++seen;
        EXPECT_FALSE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();
        // A radio button may do without an accessible name, since its own text is read out.
        EXPECT_FALSE(widget->accessibleName().isEmpty() && !qobject_cast<QRadioButton *>(widget))
            << widget->objectName().toStdString();
    }
    // Without a lower bound the loop would pass even if it found no fields to look at.
    EXPECT_GT(seen, 30);
    EXPECT_FALSE(w->GammaCurve->Dispersion->isVisibleTo(w))
        << "no overdispersion scales a covariance here";

    // Esc closes; the next window shows what was typed, and says the curve is not the main
    // window's fit.
    typeCurve(w->GammaCurve, kGamma);
    w->Ratio->setText("0.25");
    // A key press needs the active window, or Esc might not reach it.
    ASSERT_TRUE(activate(w));
    QTest::keyClick(w, Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(existingWindow(WindowKind::MixedField), nullptr);
    EXPECT_TRUE(mainWindow().isEnabled());
    // The closed window is gone, so the old pointer must not be used again.
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GammaCurve->CoefficientB->text(), kGamma[1]);
    EXPECT_EQ(w->Ratio->text(), "0.25");
    EXPECT_TRUE(w->Notes->toPlainText().contains(kCurveKeptNote));
    // Taking the main window's curve replaces what was typed even when there is none, so the
    // fields become empty.
    w->GammaCurve->TakeMainCurveButton->click();
    EXPECT_TRUE(w->GammaCurve->CoefficientB->text().isEmpty()) << "the main window has no curve";
}

} // namespace
} // namespace orbela::test
