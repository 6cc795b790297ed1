// How the Assessment windows show their results and how a user reads them out: titles and sizes
// that fit a small screen, number fields shown whole, a tooltip on every input and result, the
// tables copied with their headings, the charts' legends and axes, the charts saved, and the
// report's tables unwrapped at the report window's size.
#include "app/main_window.h"
#include "assessment/batch_window.h"
#include "assessment/characteristic_limits_window.h"
#include "assessment/curve_uncertainty_window.h"
#include "assessment/micronuclei_window.h"
#include "assessment/translocations_window.h"
#include "reports/report_window.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/widget_builders.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QValueAxis>

#include <functional>
#include <set>
#include <tuple>

namespace orbela::test {
namespace {

// Drives the windows through the main window's own buttons and menu actions, then reads the state
// of their widgets. The fixture's helpers load and fit the example curve first where a window
// needs one, trigger the menu action, fetch the window that it opened, and for the two counting
// windows fill the inputs and click the count button. The tests start from what a helper returns,
// checking for null before they use most windows. Answers to file dialogs are queued in the shared
// `dialogs` object before the click that asks for them, so that order has to be kept.
class AssessmentDisplay : public WindowTest
{
protected:
    // The example curve fitted, its covariance known, and an observation of 100 in 500 cells.
    void calibrate()
    {
        TForm1 &w = mainWindow();
        // The answer has to be in the queue before SpeedButton1 is clicked, and the data loaded
        // before Button4 is clicked.
        dialogs.openAnswers.push_back(
            QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
        w.SpeedButton1->click();
        w.Button4->click();
        w.Edit4->setText("100");
        w.Edit5->setText("500");
    }

    // Counted, a distribution filled for the partial-body estimate.
    CurveUncertaintyWindow *countedUncertainty()
    {
        calibrate();
        mainWindow().CurveUncertainty1->trigger();
        auto *window = existingWindowAs<CurveUncertaintyWindow>(WindowKind::CurveUncertainty);
        // Index k + 1 runs from 1 to 5, so index 0 is left as it is. Weighted by k the counts give
        // 28 + 2 x 22 + 3 x 8 + 4 x 1 = 100, the same total that calibrate() enters in Edit4.
        const char *counts[] = {"302", "28", "22", "8", "1"};
        for (int k = 0; k < 5; ++k)
            window->Distribution->setCell(1, k + 1, counts[k]);
        window->Aberrations->setText("");
        window->CountButton->click();
        return window;
    }

    // A caller passes its own list to choose the rows: each number of cells gives one point in
    // each dose series of the chart, which the chart test counts on.
    CharacteristicLimitsWindow *countedLimits(const char *cellNumbers = "20, 50, 100, 500, 1000")
    {
        calibrate();
        mainWindow().CharacteristicLimits1->trigger();
        auto *window
            = existingWindowAs<CharacteristicLimitsWindow>(WindowKind::CharacteristicLimits);
        window->ControlAberrations->setText("4");
        window->ControlCells->setText("1000");
        window->CellNumbers->setText(cellNumbers);
        window->CountButton->click();
        return window;
    }

    // Needs no curve, so calibrate() is not called. The result is a plain ToolWindow, which is
    // enough for tests that look only at the window and its child widgets.
    ToolWindow *openTranslocations()
    {
        mainWindow().Translocations1->trigger();
        return existingWindowAs<TranslocationsWindow>(WindowKind::Translocations);
    }

    ToolWindow *openMicronuclei()
    {
        mainWindow().Micronuclei1->trigger();
        return existingWindowAs<MicronucleiWindow>(WindowKind::Micronuclei);
    }

    // The curve is fitted first, but no samples are entered: the tests that use this window need
    // only its frame and its chart.
    BatchWindow *openBatch()
    {
        calibrate();
        mainWindow().Batch1->trigger();
        return existingWindowAs<BatchWindow>(WindowKind::Batch);
    }
};

// A screen of 1280 x 720 less a window manager's frame and a panel.
constexpr QSize kSmallScreen(1280 - 16, 720 - 40 - 30);

TEST_F(AssessmentDisplay, EachWindowNamesItselfResizesAndFitsASmallScreen)
{
    struct Case
    {
        const char *title;
        // A function and not a window, so that each window is opened only when the loop reaches
        // its case, after the one before has been closed.
        std::function<ToolWindow *()> open;
    };
    const Case cases[] = {
        {"Dose with curve uncertainty — ORBELA", [this] { return countedUncertainty(); }},
        {"Decision threshold and detection limit — ORBELA", [this] { return countedLimits(); }},
        {"Batch of samples — ORBELA", [this] { return openBatch(); }},
        {"Translocations by FISH — ORBELA", [this] { return openTranslocations(); }},
        {"Dose from micronuclei (CBMN) — ORBELA", [this] { return openMicronuclei(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ToolWindow *window = c.open();
        ASSERT_NE(window, nullptr);
        // The titles hold a dash outside ASCII, so they are decoded as UTF-8 before the
        // comparison.
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        // The minimum size is what counts, since a user can shrink a window no further. The limits
        // work out at 1264 x 650.
        EXPECT_LE(window->minimumWidth(), kSmallScreen.width());
        EXPECT_LE(window->minimumHeight(), kSmallScreen.height());
        // Grown, the window's tables and charts grow with it.
        const QSize before = window->size();
        window->resize(before + QSize(200, 150));
        processEvents();
        // A window with a fixed or too small maximum size would be held back by Qt and miss the
        // size asked for.
        EXPECT_EQ(window->size(), before + QSize(200, 150));
        for (QAbstractScrollArea *view : window->findChildren<QAbstractScrollArea *>()) {
            // Charts are graphics views, and these must end up wider than 360 pixels. Tables and
            // text boxes are scroll areas as well, but this check passes over them.
            if (qobject_cast<QGraphicsView *>(view)) {
                EXPECT_GT(view->width(), 360) << view->objectName().toStdString();
            }
        }
        window->close();
        processEvents();
        // Read after the events are processed, so that what closing the window sets off has run.
        // The main window must be usable again, and the next case needs it to open its own window.
        EXPECT_TRUE(mainWindow().isEnabled());
    }
}

TEST_F(AssessmentDisplay, NumberFieldsShowTheWholeNumberFromItsFirstDigit)
{
    CurveUncertaintyWindow *window = countedUncertainty();
    ASSERT_NE(window, nullptr);
    // The smallest size is the hardest case, as the layout then has the least width to give the
    // fields. The events are processed so that the new layout is in place before widths are
    // measured.
    window->resize(window->minimumSize());
    processEvents();
    // The covariance and the overdispersion as the fit gives them, 15 significant digits.
    for (QLineEdit *field :
         {window->Curve->CoefficientC, window->Curve->CoefficientB, window->Curve->CoefficientA,
          window->Curve->VarC, window->Curve->CovCB, window->Curve->CovCA, window->Curve->VarB,
          window->Curve->CovBA, window->Curve->VarA, window->Curve->Dispersion}) {
        SCOPED_TRACE(field->objectName().toStdString());
        ASSERT_FALSE(field->text().isEmpty());
        // A line edit scrolls to keep its cursor in view, so a cursor left at the end of a long
        // number would hide the first digits.
        EXPECT_EQ(field->cursorPosition(), 0);
        // The field's width takes in its frame and margins, so the text has to be at least 8
        // pixels narrower: a field 120 pixels wide passes with text of up to 112.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width() - 8);
        EXPECT_TRUE(field->toolTip().endsWith(field->text()));
    }
    CharacteristicLimitsWindow *limits = countedLimits();
    ASSERT_NE(limits, nullptr);
    limits->resize(limits->minimumSize());
    processEvents();
    for (QLineEdit *field : {limits->CoefficientC, limits->CoefficientB, limits->CoefficientA}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->cursorPosition(), 0);
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width() - 8);
        EXPECT_GE(field->width(), numberFieldWidth(field));
    }
}

// Every field, choice, table and chart a user sees says what it is.
TEST_F(AssessmentDisplay, EveryInputAndResultHasATooltip)
{
    // The braced list needs one element type, hence the casts. It is built before the first pass,
    // so all four windows are opened before any is checked.
    for (ToolWindow *window :
         {static_cast<ToolWindow *>(countedUncertainty()),
          static_cast<ToolWindow *>(countedLimits()),
          static_cast<ToolWindow *>(openTranslocations()), openMicronuclei()}) {
        ASSERT_NE(window, nullptr);
        int seen = 0;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // isVisibleTo() asks whether the widget would show if the window did, so the answer
            // does not hang on the window being on screen. Widgets without an object name are left
            // out.
            const bool shown = widget->isVisibleTo(window) && !widget->objectName().isEmpty();
            const bool reads = qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QComboBox *>(widget) || qobject_cast<QRadioButton *>(widget)
                || qobject_cast<QTableWidget *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
                || qobject_cast<QGraphicsView *>(widget);
            if (!shown || !reads)
                continue;
            ++seen;
            EXPECT_FALSE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();
        }
        // Without this the test would pass on a window where the search found nothing to check.
        EXPECT_GT(seen, 10);
    }
}

TEST_F(AssessmentDisplay, TheLimitsTablesNameTheirLevelsInTheirHeadingsAndTips)
{
    CurveUncertaintyWindow *window = countedUncertainty();
    ASSERT_NE(window, nullptr);
    // Both tables must keep the same column order, with the lower limit in column 1 and the upper
    // in column 3.
    for (QTableWidget *table : {window->Methods, window->PartialBody}) {
        SCOPED_TRACE(table->objectName().toStdString());
        EXPECT_TRUE(table->horizontalHeaderItem(1)->text().startsWith("95 % lower"));
        EXPECT_TRUE(table->horizontalHeaderItem(3)->text().startsWith("95 % upper"));
    }
    // Each method's row says its method and level, every cell of it.
    const char *levels[] = {"exact 95 % limits", "83 % limits; together about 95 %",
                            "95 % limits; together at least 95 %", "95 % normal limits"};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_TRUE(window->Methods->item(row, column)->toolTip().contains(levels[row]))
                << row << ", " << column;
    EXPECT_TRUE(window->PartialBody->item(1, 1)->toolTip().contains("95 % lower limit"));
    EXPECT_TRUE(window->PartialBody->item(1, 1)->toolTip().contains("(Gy)"));
}

// A results table pastes into a spreadsheet as its rows and columns under its headings.
TEST_F(AssessmentDisplay, ResultsTablesCopyWithTheirHeadingsAndTabLeavesThem)
{
    struct Case
    {
        const char *what;
        std::function<ToolWindow *()> open;
        // Takes the opened window because the tables exist only once it does.
        std::function<std::vector<QTableWidget *>(ToolWindow *)> tables;
    };
    const Case cases[] = {
        {"uncertainty", [this] { return countedUncertainty(); },
         [](ToolWindow *w) {
             // The cast is unchecked. It holds because `open` in the same case returns this type,
             // so the two functions of a case must be changed together.
             auto *u = static_cast<CurveUncertaintyWindow *>(w);
             return std::vector<QTableWidget *> {u->Methods, u->PartialBody};
         }},
        {"limits", [this] { return countedLimits(); },
         [](ToolWindow *w) {
             return std::vector<QTableWidget *> {
                 static_cast<CharacteristicLimitsWindow *>(w)->Table};
         }},
    };
    for (const Case &c : cases) {
        ToolWindow *window = c.open();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        // Keyboard focus belongs to the active window, so focusWidget() below could not give the
        // table before the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        processEvents();
        for (QTableWidget *table : c.tables(window)) {
            SCOPED_TRACE(table->objectName().toStdString());
            table->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), table);
            // Emptied for each table, so that text copied from an earlier one cannot pass for this
            // one's.
            QApplication::clipboard()->clear();
            QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
            const QStringList lines
                = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
            // One line more than the rows, for the headings. A row of empty cells still counts, as
            // the tabs between its cells keep its line from being skipped as empty.
            ASSERT_EQ(lines.size(), table->rowCount() + 1);
            // value() gives an empty string past the end of the list, so a line with too few
            // columns shows up as a mismatch and not as a crash.
            for (int column = 0; column < table->columnCount(); ++column)
                EXPECT_EQ(lines[0].split('\t').value(column),
                          table->horizontalHeaderItem(column)->text());
            int filled = 0;
            for (int row = 0; row < table->rowCount(); ++row) {
                // Rows not filled in may have no items at all. A row with text in its first cell
                // must have an item in every column, since the comparison below reads them
                // unchecked.
                if (!table->item(row, 0) || table->item(row, 0)->text().isEmpty())
                    continue;
                ++filled;
                for (int column = 0; column < table->columnCount(); ++column)
                    EXPECT_EQ(lines[row + 1].split('\t').value(column),
                              table->item(row, column)->text());
            }
            EXPECT_GT(filled, 2);
            EXPECT_NE(table->findChild<QAction *>("CopyTable"), nullptr);
            // Tab goes on to the next field.
            QTest::keyClick(table, Qt::Key_Tab);
            // By default a table view uses Tab to move between its cells, which would keep a
            // keyboard user inside the table.
            EXPECT_NE(QApplication::focusWidget(), table);
        }
        window->close();
        processEvents();
    }
}

// Each legend entry draws its series' line, and no two entries look alike.
TEST_F(AssessmentDisplay, LegendsShowEachSeriesLineAndNoTwoAlike)
{
    CurveUncertaintyWindow *uncertainty = countedUncertainty();
    CharacteristicLimitsWindow *limits = countedLimits();
    ASSERT_NE(uncertainty, nullptr);
    ASSERT_NE(limits, nullptr);
    for (ZoomChartView *view : {uncertainty->Chart, limits->Chart}) {
        QLegend *legend = view->chart()->legend();
        // With this shape the legend draws a line series with its pen, so dashes and width show
        // there and not just a colour.
        EXPECT_EQ(legend->markerShape(), QLegend::MarkerShapeFromSeries);
        // Holds colour, pen style, width and dashes of each visible entry. A set drops duplicates:
        // two series drawn with equal pens give one look for two entries, and the sizes compared
        // below differ.
        std::set<std::tuple<QRgb, int, qreal, QString>> looks;
        int entries = 0;
        for (QLegendMarker *marker : legend->markers()) {
            if (!marker->isVisible())
                continue;
            const QPen pen = static_cast<QLineSeries *>(marker->series())->pen();
            QString dashes;
            // Custom dash patterns share one pen style, so the pattern itself has to be compared.
            // A pattern of 4 and 2 becomes "4 2 ".
            for (qreal d : pen.dashPattern())
                dashes += QString::number(d) + ' ';
            looks.insert({pen.color().rgb(), int(pen.style()), pen.widthF(), dashes});
            ++entries;
        }
        EXPECT_EQ(looks.size(), std::size_t(entries)) << view->objectName().toStdString();
        EXPECT_GE(entries, 2);
    }
}

TEST_F(AssessmentDisplay, TheLimitsChartTakesInEveryRowAndDose)
{
    // 5 cells give a dose above 3 Gy; 2000 cells lie past the usual 1000.
    CharacteristicLimitsWindow *window = countedLimits("5, 20, 100, 2000");
    ASSERT_NE(window, nullptr);
    // The cast gives null if the axis is of another kind, which the assertions below catch before
    // the limits are read.
    const auto *cells
        = qobject_cast<QLogValueAxis *>(window->Chart->chart()->axes(Qt::Horizontal).first());
    const auto *doses
        = qobject_cast<QValueAxis *>(window->Chart->chart()->axes(Qt::Vertical).first());
    ASSERT_NE(cells, nullptr);
    ASSERT_NE(doses, nullptr);
    int points = 0;
    for (QLineSeries *series : {window->MinimumDoseSeries, window->DetectionDoseSeries})
        for (const QPointF &p : series->points()) {
            EXPECT_GE(p.x(), cells->min());
            EXPECT_LE(p.x(), cells->max());
            EXPECT_LE(p.y(), doses->max());
            ++points;
        }
    // Four cell numbers in two series make 8 points. A row left out of the chart would pass the
    // range checks above and is caught only here.
    EXPECT_EQ(points, 8);
    EXPECT_GT(window->DetectionDoseSeries->at(0).y(), 2.0) << "the case the old fixed axis cut";
}

// Every chart of the Assessment windows, the batch's too, saves itself as it shows.
TEST_F(AssessmentDisplay, EveryChartSavesAsItShows)
{
    CurveUncertaintyWindow *uncertainty = countedUncertainty();
    CharacteristicLimitsWindow *limits = countedLimits();
    BatchWindow *batch = openBatch();
    ScratchFolder folder;
    int n = 0;
    for (QGraphicsView *view : {static_cast<QGraphicsView *>(uncertainty->Chart),
                                static_cast<QGraphicsView *>(limits->Chart),
                                batch->findChild<QGraphicsView *>("Chart")}) {
        ASSERT_NE(view, nullptr);
        SCOPED_TRACE(view->window()->objectName().toStdString());
        QAction *save = view->findChild<QAction *>("SaveChart");
        ASSERT_NE(save, nullptr);
        // With this policy Qt builds the context menu from the view's own actions, which is how a
        // user reaches the save action.
        EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        // A new name on each pass, chart0.png and so on, so that an image saved by an earlier
        // chart cannot satisfy the check.
        const QString path = QString::fromStdString(
            (folder.path() / ("chart" + std::to_string(n++) + ".png")).string());
        dialogs.saveAnswers.push_back(path);
        save->trigger();
        // The image has twice the viewport's pixels each way: a view of 600 x 400 is saved as 1200
        // x 800. A missing or unreadable file gives an empty image and fails here too.
        EXPECT_EQ(QImage(path).size(), view->viewport()->size() * 2);
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

// The Assessment reports' tables keep each row on one line of the report window at its size.
TEST_F(AssessmentDisplay, TheReportsTablesDoNotWrapAtTheReportWindowsSize)
{
    for (ToolWindow *window : {static_cast<ToolWindow *>(countedUncertainty()),
                               static_cast<ToolWindow *>(countedLimits())}) {
        ASSERT_NE(window, nullptr);
        window->ReportButton->click();
        auto *report = existingWindowAs<TForm2>(WindowKind::Report);
        ASSERT_NE(report, nullptr);
        processEvents();
        // Where lines wrap depends on the width, so the checks below mean something only at this
        // size.
        EXPECT_EQ(report->size(), QSize(520, 539));
        QTextDocument *document = report->RichEdit1->document();
        int rows = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // A row of a table: blanks, then at least three numbers set apart by blanks.
            const QString text = block.text();
            const QStringList words = text.split(' ', Qt::SkipEmptyParts);
            int numbers = 0;
            // Each match adds one. "0.35" and "1,000" count, while "-2", "(Gy)" and "95%" do not,
            // as a word must start with a digit and hold only digits, points and commas.
            for (const QString &word : words)
                numbers += QRegularExpression("^[0-9][0-9.,]*$").match(word).hasMatch();
            if (numbers < 3 || text.contains('\t'))
                continue;
            ++rows;
            // Called for its effect, not its result: Qt lays out a document lazily, and asking for
            // the rectangle makes sure that this block has its lines before they are counted.
            document->documentLayout()->blockBoundingRect(block);
            EXPECT_EQ(block.layout()->lineCount(), 1) << text.toStdString();
        }
        // Guards against a change in the report's format that leaves no line recognised as a row,
        // where the loop would check nothing.
        EXPECT_GE(rows, 4);
        report->SpeedButton4->click();
        processEvents();
        window->close();
        processEvents();
    }
}

} // namespace
} // namespace orbela::test
