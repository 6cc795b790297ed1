// The pieces the windows share for reading their results: a table copied for a spreadsheet, a
// field's editing keys and filtered paste, a number field, a chart saved as a picture.
#include "app/main_window.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/chart_export.h"
#include "widgets/key_filter.h"
#include "widgets/results_table.h"
#include "widgets/widget_builders.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineSeries>
#include <QMenu>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace orbela::test {
namespace {

using WidgetHelpers = WindowTest;

// A table of three rows and three columns, its headings "A", "B", "C".
std::unique_ptr<QTableWidget> smallTable()
{
    // Both awkward cells sit in column B: a tab in the second row and double quotes in the third.
    // Hiding that column therefore takes every quoted cell out of the expected text.
    auto table = std::make_unique<QTableWidget>(3, 3);
    table->setHorizontalHeaderLabels({"A", "B", "C"});
    const char *cells[3][3] = {{"1", "2", "3"}, {"4", "x\ty", "6"}, {"7", "say \"8\"", "9"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(cells[r][c])));
    return table;
}

TEST_F(WidgetHelpers, TableTextHasTheHeadingsAndTheCellsShown)
{
    struct Case
    {
        const char *what;
        // Runs on a newly built table, so a selection or a hidden column from one case can't reach
        // the next.
        std::function<void(QTableWidget &)> prepare;
        bool selectionOnly;
        const char *text;
    };
    const Case cases[] = {
        {"the whole table, a tab and a quote quoted", [](QTableWidget &) {}, false,
         "A\tB\tC\n1\t2\t3\n4\t\"x\ty\"\t6\n7\t\"say \"\"8\"\"\"\t9\n"},
        {"no selection: the whole table", [](QTableWidget &) {}, true,
         "A\tB\tC\n1\t2\t3\n4\t\"x\ty\"\t6\n7\t\"say \"\"8\"\"\"\t9\n"},
        {"a block",
         [](QTableWidget &t) {
             // The range reads top, left, bottom, right, so this selects rows 0 to 1 of columns A
             // and B. Column C then drops out of the headings as well as the rows.
             t.setRangeSelected({0, 0, 1, 1}, true);
         },
         true, "A\tB\n1\t2\n4\t\"x\ty\"\n"},
        {"two cells apart: their rows and columns, the rest empty",
         [](QTableWidget &t) {
             // Rows 0 and 2 and columns A and C each hold a selected cell, so the copy is a two by
             // two block. The cells at (0, C) and (2, A) are not selected and come out empty,
             // which keeps 1 and 9 under their own headings.
             t.item(0, 0)->setSelected(true);
             t.item(2, 2)->setSelected(true);
         },
         true, "A\tC\n1\t\n\t9\n"},
        {"a hidden column left out", [](QTableWidget &t) { t.setColumnHidden(1, true); }, false,
         "A\tC\n1\t3\n4\t6\n7\t9\n"},
        {"columns in the order shown",
         [](QTableWidget &t) { t.horizontalHeader()->moveSection(2, 0); }, false,
         "C\tA\tB\n3\t1\t2\n6\t4\t\"x\ty\"\n9\t7\t\"say \"\"8\"\"\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto table = smallTable();
        c.prepare(*table);
        EXPECT_EQ(tableText(table.get(), c.selectionOnly).toStdString(), c.text);
    }
}

TEST_F(WidgetHelpers, AResultsTableCopiesByCtrlCAndItsMenuAndLetsTabLeave)
{
    QWidget window;
    auto table = smallTable();
    // The window is declared before the unique_ptr, so if an ASSERT returns early the table is
    // deleted first and leaves the window's list of children before the window deletes what is
    // left.
    table->setParent(&window);
    auto *after = new QLineEdit(&window);
    table->setGeometry(0, 0, 300, 150);
    after->setGeometry(0, 160, 100, 20);
    setUpResultsTable(table.get());
    window.show();
    // Key presses and focusWidget() depend on an active window, so the focus is set only after
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    table->setFocus();
    table->setCurrentCell(0, 0);
    QTest::keyClick(table.get(), Qt::Key_Right);
    EXPECT_EQ(table->currentColumn(), 1) << "the arrows move within the table";
    table->clearSelection();
    // Rows 1 to 2 of column A, which hold 4 and 7. The copy puts the heading A above them.
    table->setRangeSelected({1, 0, 2, 0}, true);
    // Emptied first, so the text found afterwards can only come from the key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(table.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "A\n4\n7\n");

    QAction *copyTable = table->findChild<QAction *>("CopyTable");
    ASSERT_NE(copyTable, nullptr);
    EXPECT_TRUE(table->actions().contains(copyTable)) << "in the context menu";
    EXPECT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    // The two cells are still selected here, yet the text starts with all the headings and the
    // first row: this action copies the whole table, unlike Ctrl+C.
    copyTable->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("A\tB\tC\n1\t2\t3\n"));

    // A QTableWidget moves from cell to cell on Tab by default, which would keep keyboard users
    // inside it.
    QTest::keyClick(table.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab leaves the table";
    table.release(); // owned by the window
}

TEST_F(WidgetHelpers, EditingShortcutsWorkAndWhatIsPastedPassesTheFilter)
{
    struct Case
    {
        CharacterFilter filter;
        // The filter drops single characters and keeps the rest, so "12.5" pasted into a whole
        // number field becomes 125 rather than being refused.
        const char *pasted, *kept;
    };
    const Case cases[] = {
        {CharacterFilter::Whole, " 1 234\t\n", "1234"},
        {CharacterFilter::Whole, "12.5", "125"},
        {CharacterFilter::Real, "1,5 Gy", "1,5"},
        {CharacterFilter::Scientific, "-2.2E-7\n", "-2.2E-7"},
        {CharacterFilter::Scientific, "abc", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pasted);
        FilteredLineEdit field(c.filter);
        field.allowEditingShortcuts();
        field.show();
        // setText clears the undo history, so the one Ctrl+Z below can go back no further than
        // this 9.
        field.setText("9");
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        // With everything selected the paste replaces the 9. Even "abc", of which nothing passes
        // the filter, leaves the field empty.
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        const QString kept = QString::fromUtf8(c.kept);
        EXPECT_EQ(field.text(), kept.isEmpty() ? QString() : kept);
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field.text(), "9") << "undone";
        // The context menu's Paste passes the filter too.
        field.selectAll();
        // The test owns the menu it gets and deletes it at the end of each pass.
        std::unique_ptr<QMenu> menu(field.contextMenu());
        QAction *paste = menu->findChild<QAction *>("edit-paste");
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        EXPECT_EQ(field.text(), kept);
    }

    // Copy and cut; a field without the shortcuts still discards them all.
    FilteredLineEdit field(CharacterFilter::Real);
    field.allowEditingShortcuts();
    field.show();
    field.setText("1.25");
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "1.25");
    // A different text from the one just cut, so finding 7 on the clipboard proves that the copy
    // replaced 1.25.
    field.setText("7");
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "7");

    FilteredLineEdit plain(CharacterFilter::Real);
    plain.show();
    plain.setText("3");
    // The clipboard still holds 7. A working Ctrl+V would give 37 here, or 7 if Ctrl+A had
    // selected the 3 first, so an unchanged 3 shows that both keys were discarded.
    plain.setCursorPosition(1);
    QTest::keyClick(&plain, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&plain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain.text(), "3");
    EXPECT_FALSE(plain.hasSelectedText());
}

TEST_F(WidgetHelpers, ANumberFieldShowsItsFirstDigitAndItsWholeTextInTheTip)
{
    QLineEdit field;
    setUpNumberField(&field, "c (aberrations/cell)");
    EXPECT_EQ(field.toolTip(), "c (aberrations/cell)");
    // The width must hold a long negative number with an exponent, plus 4 pixels.
    EXPECT_GE(field.minimumWidth(),
              field.fontMetrics().horizontalAdvance("-1.23456789012345E-5") + 4);
    field.resize(40, 21); // too narrow for the text
    field.show();
    // QLineEdit puts the cursor at the end after setText, which in a narrow field would scroll the
    // leading digits out of sight.
    field.setText("1.24846142233378");
    EXPECT_EQ(field.cursorPosition(), 0) << "a write shows the number from its first digit";
    EXPECT_EQ(field.toolTip(), "c (aberrations/cell)\n1.24846142233378");
    // What the user types keeps its cursor.
    field.setFocus();
    // Moves to the end without selecting, so the typed 9 is added to the number instead of
    // replacing it.
    field.end(false);
    QTest::keyClicks(&field, "9");
    EXPECT_EQ(field.cursorPosition(), field.text().size());
    // With no text the tip is the label alone, without the line break that otherwise joins the
    // two.
    field.clear();
    EXPECT_EQ(field.toolTip(), "c (aberrations/cell)");
}

TEST_F(WidgetHelpers, AChartIsSavedAsPngAndSvgAtTheSizeShown)
{
    // Neither pointer needs deleting here: the chart takes over the series in addSeries, and the
    // view takes over the chart.
    auto *chart = new QChart;
    auto *series = new QLineSeries;
    series->append(0, 0);
    series->append(1, 1);
    chart->addSeries(series);
    // The axes are made from the series already in the chart, so this must follow addSeries.
    chart->createDefaultAxes();
    QChartView view(chart);
    view.resize(320, 200);
    offerChartSaving(&view);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The viewport is the area the chart is drawn in. A frame can make it smaller than the 320 by
    // 200 of the view.
    const QSize shown = view.viewport()->size();

    ScratchFolder folder;
    const QString png = QString::fromStdString((folder.path() / "chart.png").string());
    const QString svg = QString::fromStdString((folder.path() / "chart.svg").string());
    QAction *save = view.findChild<QAction *>("SaveChart");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(view.actions().contains(save));
    // Each in its own type, which says what is written.
    dialogs.saveFilterAnswers = {0, 1};
    for (const QString &path : {png, svg}) {
        // The answer must be queued before the trigger, because the save dialog asks for it while
        // the action runs.
        dialogs.saveAnswers.push_back(path);
        save->trigger();
    }
    EXPECT_TRUE(dialogs.questions.empty());
    ASSERT_EQ(dialogs.saveDialogs.size(), 2u);
    EXPECT_NE(dialogs.saveDialogs[0].filter.find("*.svg"), std::string::npos);
    EXPECT_TRUE(dialogs.errors.empty());

    const QImage image(png);
    EXPECT_EQ(image.size(), shown * 2) << "twice the pixels of the chart shown";
    // The resolution doubles with the pixels, so the picture keeps its printed size. At 96 dots
    // per inch this is 96 / 0.0254 * 2, about 7559 dots per meter; the tolerance of 1 allows for
    // rounding to a whole number.
    EXPECT_NEAR(image.dotsPerMeterX(), view.logicalDpiX() / 0.0254 * 2, 1);
    EXPECT_NE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::black));
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    // The drawing keeps the size shown, not doubled as the PNG is, since vector lines scale
    // without loss.
    EXPECT_EQ(renderer.viewBoxF().size(), QSizeF(shown));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<polyline")) << "the series drawn as lines";

    // A cancelled dialog writes nothing.
    dialogs.saveAnswers.push_back(std::nullopt);
    save->trigger();
    EXPECT_TRUE(dialogs.errors.empty());
}

} // namespace
} // namespace orbela::test
