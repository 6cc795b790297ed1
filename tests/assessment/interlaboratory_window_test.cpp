// The interlaboratory comparison's window as a user works it: laboratories typed, pasted and
// opened from CSV, the count against a reference and against the consensus, its refusals, the
// same texts as orbela-calc interlaboratory, the table saved as CSV, and the report.
#include "app/main_window.h"
#include "assessment/interlaboratory_window.h"
#include "reports/report_window.h"
#include "support/read_document.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

namespace orbela::test {
namespace {

// Drives the interlaboratory comparison window through its widgets and checks what it shows, saves
// and reports. Each test opens the window from the main window's action, fills the laboratory
// table by a paste or from a CSV file, sets the reference or consensus inputs and clicks Count.
// The tests then read the score table by column key, and compare it with orbela-calc's JSON, a
// saved CSV, a workbook or the report lines. Messages and file choices pass through the fixture's
// dialogs object: answers are queued before the click that needs them, and messages are cleared
// between steps so that later checks see only new ones.
const char *const kEleven = "A\t1.05\t0.10\nB\t1.18\t0.12\nC\t1.22\t0.11\nD\t1.30\t0.13\n"
                            "E\t0.98\t0.10\nF\t1.41\t0.15\nG\t1.15\t0.11\nH\t1.26\t0.12\n"
                            "I\t1.09\t0.10\nJ\t1.60\t0.18\nK\t2.40\t0.25\n";

class IlcWindow : public WindowTest
{
protected:
    InterlaboratoryWindow *open()
    {
        mainWindow().Interlaboratory1->trigger();
        return existingWindowAs<InterlaboratoryWindow>(WindowKind::Interlaboratory);
    }

    // Looks the column up by its key, so checks survive a reordering of the columns. A cell
    // without an item reads as an empty string, the same as a blank score; an unknown key also
    // fails the test, so it cannot pass for a blank.
    static QString score(InterlaboratoryWindow *w, int row, const char *key)
    {
        const auto &columns = interlaboratoryColumns();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            if (std::string(columns[c].key) == key) {
                const QTableWidgetItem *item = w->Scores->item(row, c);
                return item ? item->text() : QString();
            }
        ADD_FAILURE() << "no column " << key;
        return {};
    }

    // Goes through the clipboard and Ctrl+V, so the table's own key handling is exercised. Tabs
    // part the cells and newlines the rows, and the current cell is set to the top left first, so
    // row 0 is the first laboratory of the text.
    static void paste(InterlaboratoryWindow *w, const char *text)
    {
        QApplication::clipboard()->setText(QString::fromUtf8(text));
        w->Laboratories->setCurrentCell(0, 0);
        w->Laboratories->setFocus();
        QTest::keyClick(w->Laboratories, Qt::Key_V, Qt::ControlModifier);
    }
};

TEST_F(IlcWindow, PastedLaboratoriesAreScoredAsOrbelaCalcScoresThem)
{
    InterlaboratoryWindow *w = open();
    ASSERT_NE(w, nullptr);
    paste(w, kEleven);
    EXPECT_EQ(w->Laboratories->item(10, 0)->text(), "K");
    EXPECT_GE(w->Laboratories->rowCount(), 12) << "an empty row stays below the last";
    w->ReferenceDose->setText("1.2");
    w->ReferenceUncertainty->setText("0.03");
    w->CountButton->click();
    // The streamed front() is evaluated only when the check fails, which is when the list has an
    // element.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    EXPECT_EQ(w->RobustMean->text(), "1.2596");
    EXPECT_EQ(w->RobustSd->text(), "0.2372");
    // (1.05 - 1.2) / sqrt(0.2372^2 + 0.03^2) = -0.15 / 0.2391 = -0.627: the reference's
    // uncertainty widens the robust standard deviation.
    EXPECT_EQ(score(w, 0, "zprime"), "-0.627");
    EXPECT_EQ(score(w, 10, "z_verdict"), "U");
    EXPECT_EQ(score(w, 10, "zeta_verdict"), "U");
    EXPECT_EQ(score(w, 10, "category"), "high");
    // This column is addressed by position, unlike those read through score(): a column inserted
    // before it moves the check to another cell.
    EXPECT_EQ(w->Scores->item(10, 5)->foreground().color(), QColor(Qt::red));
    EXPECT_FALSE(w->Notes->toPlainText().isEmpty());

    // The same texts, cell for cell, as orbela-calc gives for the same laboratories.
    ScratchFolder dir;
    std::string csv = "laboratory,dose,uncertainty\n";
    // Swapping each tab for a comma is enough because no name or number in the table holds a comma
    // or a quote.
    for (char c : std::string(kEleven))
        csv += c == '\t' ? ',' : c;
    const std::string results = dir.write("results.csv", csv);
    QProcess calc;
    calc.start(ORBELA_CALC,
               {"interlaboratory", "--results", QString::fromStdString(results), "--reference",
                "1.2", "--reference-u", "0.03", "--json"});
    // Stops here if the program did not start or finish within 30 s, since parsing its empty
    // output would throw.
    ASSERT_TRUE(calc.waitForFinished(30000));
    const auto json = nlohmann::json::parse(calc.readAllStandardOutput().toStdString());
    const auto &columns = interlaboratoryColumns();
    // The JSON must hold the scores as formatted strings: get<std::string> throws on a number, and
    // the comparison is of texts, not of values.
    for (int row = 0; row < 11; ++row)
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            EXPECT_EQ(w->Scores->item(row, c)->text().toStdString(),
                      json["laboratories"][row][columns[c].key].get<std::string>())
                << row << " " << columns[c].key;
    EXPECT_EQ(w->RobustMean->text().toStdString(), json["robust_mean"].get<std::string>());

    // The chart marks the unsatisfactory laboratory; En has its own limits.
    const auto series = w->Chart->chart()->series();
    auto *marked = qobject_cast<QScatterSeries *>(series.at(1));
    ASSERT_NE(marked, nullptr);
    // K is the eleventh laboratory, so x is 11, and its z is (2.40 - 1.2) / 0.23719 = 5.0593. J,
    // next highest, has z = 0.4 / 0.2372 = 1.69 and is not marked. QPointF compares its
    // coordinates with a tolerance.
    EXPECT_EQ(marked->points(), QList<QPointF>({QPointF(11, 5.059296592782630)}));
    // En divides by twice the combined uncertainty: E gives 0.22 / (2 sqrt(0.10^2 + 0.03^2)) =
    // 1.05 and J gives 0.40 / (2 sqrt(0.18^2 + 0.03^2)) = 1.10, so both join K although their z is
    // small.
    w->ChartScore->setCurrentIndex(3);
    EXPECT_EQ(marked->count(), 3); // E, J and K: |En| >= 1
}

TEST_F(IlcWindow, TiesGiveNoZAndTheConsensusNeedsNoReference)
{
    InterlaboratoryWindow *w = open();
    paste(w, "A\t1.0\nB\t1.0\nC\t1.0\nD\t1.0\nE\t1.2\nF\t0.8\nG\t2.5\n");
    w->ConsensusOption->setChecked(true);
    EXPECT_FALSE(w->ReferenceDose->isEnabled());
    w->SigmaPt->setText("0.25");
    w->CountButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    // Four of the seven doses are 1.0, so the median distance from the median is 0. z would divide
    // by that zero and stays blank, while the typed 0.25 still scores G: (2.5 - 1.0) / 0.25 =
    // 6.000.
    EXPECT_EQ(w->RobustSd->text(), "0.0000");
    EXPECT_EQ(w->AssignedValue->text(), "1.0000");
    EXPECT_EQ(score(w, 0, "z"), "");
    EXPECT_EQ(score(w, 6, "z_sigma_pt"), "6.000");
    EXPECT_EQ(score(w, 6, "z_sigma_pt_verdict"), "U");
    EXPECT_TRUE(w->Notes->toPlainText().contains("robust standard deviation is 0"));
}

TEST_F(IlcWindow, BadInputsAreRefusedWithAMessageAndNoResults)
{
    InterlaboratoryWindow *w = open();
    struct Case
    {
        const char *table, *reference, *message;
    };
    // Each case breaks one rule and keeps the others, so the message can come from that rule
    // alone; the repeated A, for example, still makes three rows.
    const Case cases[] = {
        {"A\t1\nB\t2\n", "1",
         "An interlaboratory comparison needs at least 3 laboratories; "
         "there are 2."},
        {"A\t1\nB\t2\nA\t3\n", "1", "Laboratory 'A' is given twice."},
        {"A\t1\nB\t\nC\t3\n", "1", "Laboratory 'B' has no dose."},
        {"A\t1\nB\t2x\nC\t3\n", "1", "'2x' is not a valid floating point value"},
        {"A\t1\nB\t2\nC\t3\n", "", "Please type the reference dose, or choose the consensus."},
        {"A\t1\nB\t-2\nC\t3\n", "1", "The dose of laboratory 'B' is below 0."},
    };
    for (const Case &c : cases) {
        dialogs.messages.clear();
        w->clearClick();
        paste(w, c.table);
        w->ReferenceDose->setText(c.reference);
        w->CountButton->click();
        // Exactly one message is required, and the assertion ends the test before messages[0]
        // could be read from an empty list.
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.message;
        EXPECT_EQ(dialogs.messages[0].toStdString(), c.message);
        EXPECT_TRUE(w->RobustMean->text().isEmpty());
        EXPECT_EQ(w->Scores->rowCount(), 0);
    }
}

TEST_F(IlcWindow, ResultsOpenFromCsvAndTheTableSavesAsCsvAndReport)
{
    ScratchFolder dir;
    // The rows cover a quoted name with a comma, an uncertainty of 0 and one left empty. The last
    // two must stay distinct: 0 still allows a zeta, an empty one does not.
    const std::string in = dir.write("in.csv",
                                     "laboratory,dose,uncertainty\r\nX,0.5,0.1\r\n"
                                     "\"Y, Rome\",0.9,0\r\nZ,4.0,0.5\r\nW,1.0,\r\n");
    InterlaboratoryWindow *w = open();
    dialogs.openAnswers.push_back(QString::fromStdString(in));
    w->OpenButton->click();
    EXPECT_EQ(w->Laboratories->item(1, 0)->text(), "Y, Rome");
    EXPECT_EQ(w->Laboratories->item(1, 2)->text(), "0");
    EXPECT_EQ(w->Laboratories->item(3, 2), nullptr) << "no uncertainty given";
    w->ReferenceDose->setText("0.8");
    w->ReferenceUncertainty->setText("0.05");

    // Before a Count there is nothing to save.
    w->SaveButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kStaleReportMessage});
    dialogs.messages.clear();
    w->CountButton->click();
    const std::string out = dir.file("scores.csv");
    dialogs.saveAnswers.push_back(QString::fromStdString(out));
    w->SaveButton->click();
    QFile saved(QString::fromStdString(out));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.startsWith("laboratory,dose,deviation,relative_deviation_percent,z,"));
    // Y deviates by 0.9 - 0.8 = 0.1, which is 12.5 % of 0.8; its name is quoted again because of
    // the comma.
    EXPECT_TRUE(text.contains("\r\n\"Y, Rome\",0.9000,0.1000,12.5,")) << text.toStdString();

    // The same table as a workbook, cell for cell with the CSV: numbers as numbers.
    const std::string book = dir.file("scores.xlsx");
    dialogs.saveFilterAnswers.push_back(1);
    // The name is given without an extension, yet the file is read back as scores.xlsx, so the
    // save has to add it.
    dialogs.saveAnswers.push_back(QString::fromStdString(dir.file("scores")));
    w->SaveButton->click();
    EXPECT_TRUE(dialogs.messages.empty());
    const auto sheets = readDocument("xlsx", book);
    ASSERT_TRUE(sheets.is_object());
    const auto &cells = sheets["Laboratories"]["cells"];
    EXPECT_EQ(cells["A1"], nlohmann::json::array({"s", "laboratory"}));
    // Row 1 holds the headings, so the second laboratory is in row 3 and W, the fourth, in row 5.
    EXPECT_EQ(cells["A3"], nlohmann::json::array({"s", "Y, Rome"}));
    EXPECT_EQ(cells["B3"][0], "n");
    EXPECT_DOUBLE_EQ(cells["B3"][1].get<double>(), 0.9);
    EXPECT_EQ(cells["I3"][0], "n"); // Y's zeta, 2 exactly
    // Zeta is 0.1 / sqrt(0^2 + 0.05^2) = 2, but 0.9 - 0.8 is not exactly 0.1 in binary, hence the
    // tolerance.
    EXPECT_NEAR(cells["I3"][1].get<double>(), 2.0, 1e-12);
    EXPECT_EQ(cells["J3"], nlohmann::json::array({"s", "S"}));
    // The cells are const, and indexing a const json object with an absent key is undefined, so
    // absence is tested with contains.
    EXPECT_FALSE(cells.contains("I5")) << "no zeta for a laboratory without an uncertainty";

    // A changed input makes the results stale: no save, no report of them.
    w->SigmaPt->setText("0.3");
    dialogs.messages.clear();
    w->SaveButton->click();
    EXPECT_EQ(dialogs.messages, std::vector<QString> {kStaleReportMessage});
    // Counting again makes the results current with the 0.3 just typed, which the report is then
    // expected to state.
    w->CountButton->click();
    w->ReportButton->click();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const std::vector<std::string> lines = report->report().lines();
    const auto has = [&](const std::string &part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("Interlaboratory comparison"));
    EXPECT_TRUE(has("Assigned value: the reference dose 0.8 Gy, u 0.05 Gy"));
    EXPECT_TRUE(has("Standard deviation for proficiency assessment: 0.3 Gy"));
    EXPECT_TRUE(has("Y, Rome"));
    EXPECT_TRUE(has("2.000 S")); // Y's zeta, 0.1 / 0.05, on its boundary: satisfactory
    report->SpeedButton4->click();
    // Only when the variable is set is a picture of the window saved to the path it names; no
    // check depends on it. The wait lets the resized window lay out and paint first.
    if (const char *grab = std::getenv("ORBELA_GRAB")) {
        w->resize(1280, 720);
        processEvents();
        QTest::qWait(200);
        w->grab().save(QString::fromUtf8(grab));
    }
}

} // namespace
} // namespace orbela::test
