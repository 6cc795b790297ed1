// The main window as the user sees and works it: its frame, toolbar, menu, fields, table and chart,
// the key filters, the data-file commands through the real widgets, printing and accessibility.
#include "app/main_window.h"
#include "app/startup.h"
#include "common/format_settings.h"
#include "support/printed_pdf.h"
#include "support/test_environment.h"
#include "support/window_test.h"
#include "widgets/dialog_services.h"
#include "widgets/form_printing.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QFileDialog>
#include <QFontInfo>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orbela::test {
namespace {

// Shared with the series table of the chart test, where the thick curve has the same maroon as the
// group captions.
const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);

// Binary mode keeps the bare carriage returns that end the table's rows. A file that cannot be
// opened reads as an empty string, so a missing file shows up as a failed comparison in the caller
// rather than as an error here.
std::string readBytes(const QString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An existing file is replaced. The stream is a temporary destroyed at the end of the statement,
// so the bytes are flushed and the file closed before a command under test opens it.
void writeBytes(const QString &path, const std::string &bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Six rows of dose, aberrations and cells, parted by tabs and each ended by a carriage return
// without a line feed. They land in table rows 1 to 6, since row 0 holds the headings, so the last
// row's 139 is looked for at cell(1, 6). The save test expects the same layout back.
const std::string kExampleFile = "0\t1\t507\r0.18\t7\t480\r0.37\t6\t535\r0.73\t20\t500\r"
                                 "1.47\t67\t491\r2.2\t139\t539\r";

// ---------------------------------------------------------------------------------------------
// How the window looks

using MainWindowLayout = WindowTest;

TEST_F(MainWindowLayout, FrameIsFixedCaptionedAndCentred)
{
    TForm1 &w = mainWindow();
    EXPECT_EQ(w.windowTitle(), "ORBELA - Brevimark");
    EXPECT_EQ(w.ClientArea->size(), QSize(769, 524));
    // QRect::bottom() is the last pixel row inside the rectangle, so the row after it is the first
    // one below the menu bar.
    EXPECT_EQ(w.ClientArea->geometry().top(), w.menuBar()->geometry().bottom() + 1);
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the user cannot resize it";
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    const QPoint screenCentre = w.screen()->availableGeometry().center();
    // Halving an odd width or height loses half a pixel in either rectangle, hence the tolerance
    // of two pixels over both directions together.
    EXPECT_LE((w.frameGeometry().center() - screenCentre).manhattanLength(), 2);
    // QFontInfo tells the family really used, while QFont would only repeat the one asked for.
    EXPECT_EQ(QFontInfo(w.font()).family(), "Liberation Sans");
    EXPECT_EQ(w.font().pixelSize(), 11);
}

TEST_F(MainWindowLayout, WindowsShowTheProgramsIconAndNameItsDesktopEntry)
{
    TForm1 &w = mainWindow();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.brevimark.Orbela");
    const QList<QSize> sizes = w.windowIcon().availableSizes();
    for (int size : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    // A size can be listed although its picture cannot be drawn, so one of them is rendered as
    // well.
    EXPECT_FALSE(w.windowIcon().pixmap(48).toImage().isNull());
}

TEST_F(MainWindowLayout, ToolBarButtonsInOrderWithHintsAndGaps)
{
    TForm1 &w = mainWindow();
    EXPECT_EQ(w.ToolBar1->height(), 33);
    struct Button
    {
        QAbstractButton *button;
        const char *name;
        const char *hint;
        const char *text;
    };
    // The three picture buttons carry no text and are known to the user by their hint alone;
    // BitBtn4 and BitBtn5 have a text and no hint. The order of the rows matters, because the loop
    // below checks the positions against it.
    const Button buttons[] = {
        {w.SpeedButton1, "SpeedButton1", "Select file", ""},
        {w.SpeedButton2, "SpeedButton2", "Save data as...", ""},
        {w.SpeedButton3, "SpeedButton3", "Print this form", ""},
        {w.BitBtn1, "BitBtn1", "Clear data", "Clear data"},
        {w.BitBtn3, "BitBtn3", "Partial body exposure", "PBE"},
        {w.BitBtn2, "BitBtn2", "Minimal number of cells", "MCELL"},
        {w.BitBtn4, "BitBtn4", "", "GF"},
        {w.BitBtn5, "BitBtn5", "", "OR"},
    };
    // One less than the first possible pixel, so that a first button at the very left edge still
    // passes.
    int previousRight = -1;
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.button->objectName(), b.name);
        EXPECT_EQ(b.button->toolTip(), b.hint);
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_EQ(b.button->height(), 23);
        EXPECT_TRUE(b.button->isVisible());
        const QRect at = b.button->geometry();
        // right() is the last pixel inside a button, so a strictly greater left edge rules out an
        // overlap of even one pixel.
        EXPECT_GT(at.left(), previousRight) << "left to right in this order";
        previousRight = at.right();
    }
    // The three groups stand apart by 8-pixel gaps.
    EXPECT_GE(w.BitBtn1->geometry().left() - w.SpeedButton3->geometry().right() - 1, 8);
    // The pixels strictly between two buttons are left - right - 1: with a right edge at 99 and
    // the next left edge at 108, the pixels 100 to 107 are free, which makes 8.
    EXPECT_GE(w.BitBtn3->geometry().left() - w.BitBtn1->geometry().right() - 1, 8);
    for (QAbstractButton *picture : std::initializer_list<QAbstractButton *> {
             w.SpeedButton1, w.SpeedButton2, w.SpeedButton3, w.BitBtn1}) {
        const QIcon icon = picture->icon();
        // Without an icon both pixmaps below would be null and compare equal, and the failure
        // would wrongly speak of the disabled state.
        ASSERT_FALSE(icon.isNull()) << picture->objectName().toStdString();
        EXPECT_NE(icon.pixmap(16, 16, QIcon::Normal).toImage(),
                  icon.pixmap(16, 16, QIcon::Disabled).toImage())
            << "a disabled state of its own";
    }
}

TEST_F(MainWindowLayout, MenuWithAcceleratorsAndItems)
{
    TForm1 &w = mainWindow();
    const QList<QAction *> menus = w.menuBar()->actions();
    // The test has to stop here on a wrong count, because the lines below index the list.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Report");
    EXPECT_EQ(menus[2]->text(), "&Assessment");
    EXPECT_EQ(menus[3]->text(), "&Help");

    // Joins object name and text into one string per action, so a single list comparison covers
    // names, texts, order and number of items. A plain separator would appear in the list as a
    // lone "=".
    auto items = [](QMenu *menu) {
        QStringList list;
        for (QAction *a : menu->actions())
            list << a->objectName() + "=" + a->text();
        return list;
    };
    EXPECT_EQ(items(w.File1),
              QStringList({"Selectfile1=Select file", "Savedataas1=Save data as...",
                           "Closeprogram1=Close program"}));
    EXPECT_EQ(items(w.Report1),
              QStringList({"View1=View report", "Printthisform1=Print this form"}));
    EXPECT_EQ(items(w.Assessment1),
              QStringList({"CurveUncertainty1=Dose with curve uncertainty...",
                           "CharacteristicLimits1=Decision threshold and detection limit...",
                           "Batch1=Batch of samples...", "Translocations1=Translocations (FISH)...",
                           "Interlaboratory1=Interlaboratory comparison...",
                           "Micronuclei1=Dose from micronuclei (CBMN)...",

                           "MixedField1=Mixed neutron and gamma field..."}));
    EXPECT_EQ(items(w.Help1), QStringList({"A1=Help about...", "AboutKLVR1=About ORBELA"}));
}

TEST_F(MainWindowLayout, LabelsNameTheirFields)
{
    TForm1 &w = mainWindow();
    // A null field stands for a label without a buddy, as with the two lines that explain the
    // formula. For the others the buddy also gives the field its accessible name, which the
    // accessibility tests search by.
    struct Row
    {
        QLabel *label;
        const char *name;
        const char *text;
        QWidget *field;
    };
    const Row rows[] = {
        {w.Label1, "Label1", "c =", w.Edit1},
        {w.Label2, "Label2", "b =", w.Edit2},
        {w.Label3, "Label3", "a =", w.Edit3},
        {w.Label5, "Label5", "aberrations/cell = aD^2+bD+c,", nullptr},
        {w.Label6, "Label6", "where D is the dose", nullptr},
        {w.Label8, "Label8", "Aberrations observed:", w.Edit4},
        {w.Label10, "Label10", "Cells scored:", w.Edit5},
        {w.Label14, "Label14", "Aberrations per cell:", w.Edit9},
        {w.Label15, "Label15", "95% LCL of aberrations:", w.Edit10},
        {w.Label16, "Label16", "95% UCL of aberrations:", w.Edit11},
        {w.Label11, "Label11", "Estimated dose [Gy]: ", w.Edit6},
        {w.Label12, "Label12", "95% LCL (Gy):", w.Edit7},
        {w.Label13, "Label13", "95% UCL (Gy):", w.Edit8},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.label->objectName(), r.name);
        EXPECT_EQ(r.label->text(), r.text);
        EXPECT_EQ(r.label->buddy(), r.field);
        EXPECT_TRUE(r.label->isVisible());
        // Nothing of the label is cut off.
        EXPECT_GE(r.label->width(), r.label->fontMetrics().horizontalAdvance(r.label->text()));
    }
    EXPECT_EQ(w.GroupBox1->title(), "Fit coefficients");
    EXPECT_EQ(w.GroupBox2->title(), "Aberration data");
    EXPECT_EQ(w.Panel1->geometry(), QRect(8, 40, 441, 473));
    EXPECT_EQ(w.Panel2->geometry(), QRect(456, 40, 305, 473));
}

TEST_F(MainWindowLayout, FieldsStartAsDesignedAndResultsAreReadOnly)
{
    TForm1 &w = mainWindow();
    // Naming the element type lets pointers to different subclasses stand in one list. A bare
    // braced list, as in the next loop, compiles only while its elements have exactly the same
    // type.
    for (QLineEdit *e :
         std::initializer_list<QLineEdit *> {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit5}) {
        EXPECT_EQ(e->text(), "0") << e->objectName().toStdString();
        EXPECT_FALSE(e->isReadOnly());
    }
    for (QLineEdit *e : {w.Edit6, w.Edit7, w.Edit8, w.Edit9, w.Edit10, w.Edit11}) {
        EXPECT_EQ(e->text(), "0") << e->objectName().toStdString();
        EXPECT_TRUE(e->isReadOnly());
    }
    EXPECT_EQ(w.Edit12->text(), "File Name");
    EXPECT_FALSE(w.Edit12->isReadOnly());
    // The count belongs to the fit state and not to the table: later tests show it surviving a
    // cleared table and a failed load.
    EXPECT_EQ(w.fit.CalibPointCount, 0);

    EXPECT_EQ(w.Button3->text(), "Count");
    EXPECT_EQ(w.Button4->text(), "Fit coefficients / Plot graph");
    for (QPushButton *hidden : {w.Button1, w.Button2}) {
        EXPECT_EQ(hidden->text(), "Count");
        EXPECT_FALSE(hidden->isVisible());
    }
}

TEST_F(MainWindowLayout, ColoursAndFonts)
{
    TForm1 &w = mainWindow();
    for (QGroupBox *group : {w.GroupBox1, w.GroupBox2}) {
        EXPECT_EQ(group->palette().color(QPalette::WindowText), kMaroon);
        EXPECT_TRUE(group->font().bold());
        EXPECT_EQ(group->font().pixelSize(), 16);
    }
    for (QLabel *label : {w.Label1, w.Label2, w.Label3, w.Label8, w.Label10}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), kNavy);
        EXPECT_TRUE(label->font().bold());
    }
    // The other labels keep the window's own plain font and colour, not the group caption's.
    for (QLabel *label : {w.Label5, w.Label14, w.Label11}) {
        EXPECT_FALSE(label->font().bold());
        EXPECT_EQ(label->font().pixelSize(), 11);
        EXPECT_NE(label->palette().color(QPalette::WindowText), kMaroon);
    }
    // The casts bring the different widget classes to one pointer type, without which the braced
    // list could not be iterated.
    for (QWidget *field : {static_cast<QWidget *>(w.Edit1), static_cast<QWidget *>(w.Edit2),
                           static_cast<QWidget *>(w.Edit3), static_cast<QWidget *>(w.Edit12),
                           static_cast<QWidget *>(w.StringGrid1)})
        EXPECT_EQ(field->palette().color(QPalette::Text), kMaroon);
    EXPECT_EQ(w.Button3->palette().color(QPalette::ButtonText), kMaroon);
    EXPECT_TRUE(w.Button3->font().bold());
}

// Needs no window, but the font substitutions have to be in force before the test starts. The
// layout tests build on them, since pixel widths depend on the family really used.
TEST(Fonts, AskedFamiliesResolveToTheFreeOnes)
{
    // A missing font would otherwise fail silently into some other family.
    EXPECT_EQ(QFontInfo(QFont("MS Sans Serif")).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(QFont("Times New Roman")).family(), "Liberation Serif");
    EXPECT_EQ(QFontInfo(QFont("Courier")).family(), "Liberation Mono");
}

TEST_F(MainWindowLayout, CalibrationTable)
{
    TForm1 &w = mainWindow();
    StringGrid &grid = *w.StringGrid1;
    EXPECT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.rowCount(), 21);
    // cell() takes the column first and then the row. Row 0 holds the headings, so the 21 rows
    // leave rows 1 to 20 for data.
    EXPECT_EQ(grid.cell(0, 0), "Dose[Gy]");
    EXPECT_EQ(grid.cell(1, 0), "Aberrations");
    EXPECT_EQ(grid.cell(2, 0), "Cells");
    EXPECT_EQ(grid.columnWidth(0), 73);
    EXPECT_EQ(grid.columnWidth(1), 85);
    EXPECT_EQ(grid.columnWidth(2), 48);
    EXPECT_EQ(grid.rowHeight(0), 20);
    EXPECT_EQ(grid.horizontalHeader()->height(), 20);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(grid.tabKeyNavigation());
    // No fixed column and no row moving: no handles on the left.
    EXPECT_FALSE(grid.verticalHeader()->sectionsMovable());
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    for (int row = 1; row <= 20; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(grid.cell(column, row), "");
    // The three columns are seen whole, beside the scroll bar.
    EXPECT_GE(grid.viewport()->width(), 73 + 85 + 48);
}

TEST_F(MainWindowLayout, ChartAndItsSeries)
{
    TForm1 &w = mainWindow();
    QChart *chart = w.Chart2->chart();
    EXPECT_EQ(chart->title(), "aberrations/cell=aD^2+bD+c");
    EXPECT_FALSE(chart->legend()->isVisible());
    // value(0) gives null for an empty list and the cast gives null for another axis type. The
    // assertion below stops the test in both cases, before either pointer is used.
    auto *x = qobject_cast<QValueAxis *>(chart->axes(Qt::Horizontal).value(0));
    auto *y = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(x && y);
    // The title may hold no-break spaces, which keep its three blanks from collapsing. titleText()
    // returns a copy, so the replacement changes the compared text and not the axis.
    EXPECT_EQ(x->titleText().replace(QChar(0x00A0), QLatin1Char(' ')), "dose   D");
    EXPECT_EQ(x->min(), 0);
    EXPECT_EQ(x->max(), 6.5);
    EXPECT_EQ(y->titleText().replace(QChar(0x00A0), QLatin1Char(' ')), "aberrations per cell");
    EXPECT_EQ(y->min(), 0);
    EXPECT_EQ(y->max(), 1.3);

    struct Look
    {
        QLineSeries *series;
        QColor colour;
        int width;
        Qt::PenStyle style;
    };
    const QColor red(255, 0, 0), green(0, 128, 0);
    // Series2, the fitted curve, is the one thick solid line. The other six are thin dash-dotted
    // helper lines: Series1 and Series3 in red, Series4 to Series7 in green.
    const Look looks[] = {
        {w.Series1, red, 1, Qt::DashDotDotLine},   {w.Series2, kMaroon, 3, Qt::SolidLine},
        {w.Series3, red, 1, Qt::DashDotDotLine},   {w.Series4, green, 1, Qt::DashDotDotLine},
        {w.Series5, green, 1, Qt::DashDotDotLine}, {w.Series6, green, 1, Qt::DashDotDotLine},
        {w.Series7, green, 1, Qt::DashDotDotLine},
    };
    for (const auto &l : looks) {
        SCOPED_TRACE(l.series->objectName().toStdString());
        EXPECT_EQ(l.series->pen().color(), l.colour);
        EXPECT_EQ(l.series->pen().width(), l.width);
        EXPECT_EQ(l.series->pen().style(), l.style);
        EXPECT_FALSE(l.series->pointsVisible());
        EXPECT_EQ(l.series->count(), 0);
        // One horizontal and one vertical axis. A series that is not attached to both is not
        // placed by the ranges the axes show, so its points would stand beside their values.
        EXPECT_EQ(l.series->attachedAxes().size(), 2);
    }
}

TEST_F(MainWindowLayout, ChartZoomsByDraggingDownRightAndBackByDraggingUp)
{
    TForm1 &w = mainWindow();
    auto *x = qobject_cast<QValueAxis *>(w.Chart2->chart()->axes(Qt::Horizontal).value(0));
    const QRectF plot = w.Chart2->chart()->plotArea();
    const QPoint from = w.Chart2->mapFromScene(plot.topLeft() + QPointF(20, 20));
    const QPoint to = w.Chart2->mapFromScene(plot.center());
    // A graphics view receives its mouse events through the viewport, so the drags are sent there,
    // in viewport coordinates.
    QWidget *viewport = w.Chart2->viewport();

    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // The drag starts 20 pixels inside the left edge and ends at the centre of the plot, so the
    // dose range must shrink at both ends.
    EXPECT_GT(x->min(), 0);
    EXPECT_LT(x->max(), 6.5);

    // The second drag goes straight up by 40 pixels. It has to restore the exact starting range of
    // 0 to 6.5, not merely widen the view.
    QTest::mousePress(viewport, Qt::LeftButton, {}, to);
    QTest::mouseMove(viewport, to - QPoint(0, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to - QPoint(0, 40));
    EXPECT_EQ(x->min(), 0);
    EXPECT_EQ(x->max(), 6.5);
}

// The numbers a chart shows along its axes, as drawn, left to right and bottom to top.
struct AxisLabels
{
    std::vector<std::string> x, y;
};

// Works from the drawn text items, because the labels are to be checked as the user sees them.
// Visible items that look like numbers are sorted out by place: left of the plot area they belong
// to the vertical axis, below it to the horizontal one. Position and text are kept as a pair until
// the items are in order.
AxisLabels axisLabels(ZoomChartView *view)
{
    // The chart's layout has to catch up with a changed range first; otherwise old labels could be
    // read.
    processEvents();
    QChart *chart = view->chart();
    const QRectF plot = chart->mapToScene(chart->plotArea()).boundingRect();
    // Accepts either decimal mark, as in "0.2" and "0,2", and whole numbers such as "6". Titles
    // like "dose   D" do not match, so they never get among the labels.
    const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    std::vector<std::pair<double, std::string>> x, y;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || !number.match(text->toPlainText()).hasMatch())
            continue;
        const QRectF at = text->sceneBoundingRect();
        // The slack of one pixel, here and below, allows for labels that touch the edge of the
        // plot area. The vertical position is negated because scene coordinates grow downwards, so
        // that an ascending sort runs from bottom to top.
        if (at.right() <= plot.left() + 1)
            y.emplace_back(-at.center().y(), text->toPlainText().toStdString());
        else if (at.top() >= plot.bottom() - 1)
            x.emplace_back(at.center().x(), text->toPlainText().toStdString());
    }
    // The scene lists its items in stacking order, which says nothing about their place. Pairs
    // compare by their first member, so this sorts by position along the axis.
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    AxisLabels labels;
    for (const auto &l : x)
        labels.x.push_back(l.second);
    for (const auto &l : y)
        labels.y.push_back(l.second);
    return labels;
}

// The title under the dose axis as drawn, its blanks kept.
std::string drawnText(ZoomChartView *view, const QString &start)
{
    // As in axisLabels, pending layout work has to be done before the items are read. The first
    // visible match is returned, or an empty string when no text starts this way.
    processEvents();
    for (QGraphicsItem *item : view->scene()->items())
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
            if (text->isVisible() && text->toPlainText().startsWith(start))
                return text->toPlainText().toStdString();
    return {};
}

TEST_F(MainWindowLayout, ADisabledMainWindowGreysItsColouredTextsOut)
{
    TForm1 &w = mainWindow();
    // The reference for the greyed state: a disabled widget must fall back to the application's
    // own colour for the role.
    const QPalette standard = QApplication::palette();
    struct Text
    {
        QWidget *widget;
        QPalette::ColorRole role;
        QColor enabled;
    };
    const Text texts[] = {
        {w.Edit1, QPalette::Text, QColor(128, 0, 0)},
        {w.Edit12, QPalette::Text, QColor(128, 0, 0)},
        {w.StringGrid1, QPalette::Text, QColor(128, 0, 0)},
        {w.Button3, QPalette::ButtonText, QColor(128, 0, 0)},
        {w.Label1, QPalette::WindowText, QColor(0, 0, 128)},
        {w.Label8, QPalette::WindowText, QColor(0, 0, 128)},
        {w.GroupBox1, QPalette::WindowText, QColor(128, 0, 0)},
    };
    // The click returns while the tool window is still open, so the main window can be looked at
    // in its disabled state.
    w.BitBtn3->click(); // a tool window disables the main window
    ASSERT_FALSE(w.isEnabled());
    for (const Text &t : texts) {
        SCOPED_TRACE(t.widget->objectName().toStdString());
        const QPalette p = t.widget->palette();
        // The group is named explicitly, because color(role) alone would use the widget's current
        // group, which is the disabled one here. Setting a colour for a role without naming a
        // group changes the three groups together and would leave disabled texts maroon or navy;
        // the last check catches that.
        EXPECT_EQ(p.color(QPalette::Active, t.role), t.enabled);
        EXPECT_EQ(p.color(QPalette::Inactive, t.role), t.enabled);
        EXPECT_EQ(p.color(QPalette::Disabled, t.role), standard.color(QPalette::Disabled, t.role));
    }
}

TEST_F(MainWindowLayout, ChartTicksAtRoundValuesInTheFieldsDecimalMark)
{
    struct Case
    {
        const char *name;
        char decimal;
        double x0, x1, y0, y1; // the view, zoomed or full
        std::vector<std::string> x, y;
    };
    // Ticks stand at round multiples of a step and not at the ends of the view. From 0.637052 to
    // 1.91115 with a step of 0.2 the first is 0.8 and the last 1.8; from 0.1 to 0.5 with 0.05 both
    // ends are multiples and get a label, which makes nine. Trailing zeros are dropped, so 1 is
    // not written as 1.0.
    const Case cases[] = {
        {"full view",
         '.',
         0,
         6.5,
         0,
         1.3,
         {"0", "1", "2", "3", "4", "5", "6"},
         {"0", "0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
        {"full view, comma",
         ',',
         0,
         6.5,
         0,
         1.3,
         {"0", "1", "2", "3", "4", "5", "6"},
         {"0", "0,2", "0,4", "0,6", "0,8", "1", "1,2"}},
        {"zoomed",
         '.',
         0.637052,
         1.91115,
         0.1,
         0.5,
         {"0.8", "1", "1.2", "1.4", "1.6", "1.8"},
         {"0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4", "0.45", "0.5"}},
        {"zoomed to a few grays",
         '.',
         0.2,
         3.9,
         0,
         0.95,
         {"0.5", "1", "1.5", "2", "2.5", "3", "3.5"},
         {"0", "0.2", "0.4", "0.6", "0.8"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is built, so that the window starts with this mark. The thousands
        // separator takes the other of the two marks, since one character cannot serve for both.
        setFormatSettings(FormatSettings {c.decimal, c.decimal == ',' ? "." : ","});
        // Each case has a window of its own, which goes at the end of the round, so no range or
        // mark carries over to the next case.
        TForm1 w;
        w.show();
        QChart *chart = w.Chart2->chart();
        // The ranges are set directly rather than by dragging, because a drag could not hit values
        // such as 0.637052 exactly.
        chart->axes(Qt::Horizontal).value(0)->setRange(c.x0, c.x1);
        chart->axes(Qt::Vertical).value(0)->setRange(c.y0, c.y1);
        const AxisLabels labels = axisLabels(w.Chart2);
        EXPECT_EQ(labels.x, c.x);
        EXPECT_EQ(labels.y, c.y);
        EXPECT_EQ(drawnText(w.Chart2, "dose"), "dose   D");
    }
}

// ---------------------------------------------------------------------------------------------
// Key filters

// The open cell editor of the table, after focus went into it.
QLineEdit *cellEditor(TForm1 &w)
{
    // Focus on the table opens the editor of the current cell, but only once the pending events
    // have run. If the focus ends up elsewhere the cast gives null, so callers assert the result
    // before typing into it.
    w.StringGrid1->setFocus();
    processEvents();
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

using KeyFilter = WindowTest;

TEST_F(KeyFilter, TypedCharactersOutsideTheFilterAreDiscarded)
{
    TForm1 &w = mainWindow();
    struct Case
    {
        const char *field;
        const char *typed;
        const char *expected;
    };
    // The filter judges single characters, not the number they form: of "1a-+ E.5,2" the 1, point,
    // 5, comma and 2 remain, giving "1.5,2". The coefficients and the cell take digits and both
    // marks, while the two count fields take digits alone, so "1,2.3a-" becomes "123".
    const Case cases[] = {
        {"Edit1", "1a-+ E.5,2", "1.5,2"},   {"Edit2", "x9.8", "9.8"},  {"Edit3", "-0,3e", "0,3"},
        {"Edit4", "1,2.3a-", "123"},        {"Edit5", " 50+0", "500"}, {"cell", "0-.1a8,", "0.18,"},
        {"Edit12", "any text", "any text"}, // the file-name field is not filtered
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // The cell editor is no named member of the window, so it is fetched by way of the focus;
        // the fields are found by their object names.
        QLineEdit *edit = std::string(c.field) == "cell"
            ? cellEditor(w)
            : w.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(edit, nullptr);
        // The fields start with "0", which would otherwise mix with the typed text.
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), c.expected);
    }
    EXPECT_EQ(w.StringGrid1->cell(0, 1), "0.18,") << "what is typed is in the cell at once";
}

TEST_F(KeyFilter, ControlKeysAreDiscardedWhileEditingKeysWork)
{
    TForm1 &w = mainWindow();
    // Digits on purpose: a filter on characters would let them through, so the unchanged "123"
    // shows that Ctrl+V itself is discarded.
    QApplication::clipboard()->setText("77");
    // The list is built before the first round, so the cell editor is open and focused while the
    // other two fields are tested. The key clicks go straight to the given widget and leave the
    // focus where it is, which the checks after the loop rely on.
    for (QLineEdit *edit :
         {static_cast<QLineEdit *>(w.Edit1), static_cast<QLineEdit *>(w.Edit4), cellEditor(w)}) {
        ASSERT_NE(edit, nullptr);
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->setText("123");
        // The text alone would not show a Return that got through, since it changes nothing in the
        // field. The signal would.
        QSignalSpy returns(edit, &QLineEdit::returnPressed);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QTest::keyClick(edit, Qt::Key_Escape);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Followed by Ctrl+X this would empty the field if both keys got through, so the check of
        // "123" covers the pair.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), "123");
        EXPECT_EQ(returns.count(), 0);

        // From position 3, two steps left lead to position 1, between the 1 and the 2. Delete
        // takes the 2 on the right, Backspace the 1 on the left, and "3" remains.
        edit->setCursorPosition(3);
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClick(edit, Qt::Key_Delete); // removes the 2
        QTest::keyClick(edit, Qt::Key_Backspace); // removes the 1
        EXPECT_EQ(edit->text(), "3");
    }
    // The cell editor stays open: Enter and Escape neither commit nor revert it.
    EXPECT_TRUE(w.StringGrid1->isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(w.StringGrid1->findChild<QLineEdit *>(), nullptr);
    EXPECT_EQ(w.StringGrid1->cell(0, 1), "3");
}

TEST_F(KeyFilter, EveryClipboardShortcutIsDiscarded)
{
    TForm1 &w = mainWindow();
    QApplication::clipboard()->setText("1.234,5");
    struct Shortcut
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The older key pairs are listed beside the Ctrl letters because a line edit understands them
    // too: Shift+Insert pastes, Ctrl+Insert copies and Shift+Delete cuts.
    const Shortcut shortcuts[] = {
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
    };
    for (QLineEdit *edit :
         {static_cast<QLineEdit *>(w.Edit1), static_cast<QLineEdit *>(w.Edit4), cellEditor(w)}) {
        ASSERT_NE(edit, nullptr);
        for (const Shortcut &s : shortcuts) {
            SCOPED_TRACE(edit->objectName().toStdString() + " " + s.name);
            edit->setText("123");
            // With the whole text selected each shortcut would leave a trace: a paste replaces the
            // text, a cut empties the field, and a copy or cut puts "123" on the clipboard.
            edit->selectAll();
            // Set anew for each shortcut, so that one that gets through does not spoil the checks
            // of those after it.
            QApplication::clipboard()->setText("1.234,5");
            QTest::keyClick(edit, s.key, s.modifiers);
            EXPECT_EQ(edit->text().toStdString(), "123");
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1.234,5")
                << "nothing copied or cut";
        }
    }
    // The context menu's paste still works.
    w.Edit4->clear();
    w.Edit4->paste();
    EXPECT_EQ(w.Edit4->text(), "1.234,5");
}

TEST_F(KeyFilter, PastingThroughTheMenuIsNotFiltered)
{
    TForm1 &w = mainWindow();
    // The minus sign and the x are both refused when typed into this field. That they arrive by
    // pasting means the commands cannot count on the field holding digits alone.
    QApplication::clipboard()->setText("-1x");
    w.Edit4->clear();
    w.Edit4->paste(); // what the context menu's Paste does
    EXPECT_EQ(w.Edit4->text(), "-1x");
}

TEST_F(KeyFilter, TabMovesFromCellToCellWithTheEditorOpen)
{
    TForm1 &w = mainWindow();
    QLineEdit *editor = cellEditor(w);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "0.5");
    QTest::keyClick(editor, Qt::Key_Tab);
    processEvents();
    // Tab closes one editor and opens another, so the pointer is fetched again after each move;
    // the old one must not be used any more.
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "12");
    QTest::keyClick(editor, Qt::Key_Tab);
    processEvents();
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // No Tab follows this value. It is still found in its cell below, because the table takes over
    // what is typed without waiting for the editor to close.
    QTest::keyClicks(editor, "400");
    EXPECT_EQ(w.StringGrid1->cell(0, 1), "0.5");
    EXPECT_EQ(w.StringGrid1->cell(1, 1), "12");
    EXPECT_EQ(w.StringGrid1->cell(2, 1), "400");
    EXPECT_EQ(w.StringGrid1->currentColumn(), 2);
}

// ---------------------------------------------------------------------------------------------
// The data-file commands through the real widgets

class MainWindowCommands : public WindowTest
{
protected:
    // Gives a path inside the test's own folder. It does not create the file, so a name that was
    // never written serves as a missing file.
    QString file(const char *name) const { return directory.filePath(QLatin1String(name)); }
    // The test framework builds a new fixture for each test, so each one starts with an empty
    // folder, which is removed together with its files afterwards.
    QTemporaryDir directory;
};

TEST_F(MainWindowCommands, SelectFileFromToolBarAndMenuLoadsTheTable)
{
    TForm1 &w = mainWindow();
    writeBytes(file("example.dat"), kExampleFile);
    for (int way = 0; way < 2; ++way) {
        // Empties the table first, so that in the second round the values must come from the menu
        // command and cannot be left over from the toolbar one.
        w.BitBtn1->click();
        w.Edit1->setText("5");
        // An answer has to be queued before the command runs, because the dialog is answered
        // within the click or the trigger.
        dialogs.openAnswers.push_back(file("example.dat"));
        if (way == 0)
            w.SpeedButton1->click();
        else
            w.Selectfile1->trigger();
        EXPECT_EQ(w.StringGrid1->cell(0, 2), "0.18");
        EXPECT_EQ(w.StringGrid1->cell(1, 6), "139");
        EXPECT_EQ(w.StringGrid1->cell(2, 6), "539");
        EXPECT_EQ(w.StringGrid1->cell(0, 7), "");
        EXPECT_EQ(w.Edit1->text(), "");
        EXPECT_EQ(w.Edit12->text(), "File Name: " + file("example.dat"));
        EXPECT_EQ(w.fit.CalibPointCount, 6);
    }
    ASSERT_EQ(dialogs.openDialogs.size(), 2u);
    EXPECT_EQ(dialogs.openDialogs[0].filter, "File *.dat|*.dat|Text File *.txt |*.txt");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MainWindowCommands, BadFilesLeaveAnEmptyTableAndAUsableWindow)
{
    TForm1 &w = mainWindow();
    writeBytes(file("good.dat"), kExampleFile);
    writeBytes(file("comma.dat"), "0\t1\t507\r0,18\t7\t480\r");
    writeBytes(file("one-row.dat"), "0\t1\t507\r");
    // The answers are used in this order, one per click: a good file, one with a decimal comma,
    // one with a single row and one that does not exist.
    dialogs.openAnswers
        = {file("good.dat"), file("comma.dat"), file("one-row.dat"), file("missing.dat")};
    w.SpeedButton1->click();
    ASSERT_EQ(w.fit.CalibPointCount, 6);

    // Starts as true, so the check below also fails if the message never shows and the hook never
    // runs.
    bool tableEmptyBeforeMessage = true;
    // The table is read while the message is open, because afterwards it is emptied. The 507 at
    // cell(2, 1) comes from the first row, which is read before the comma in the second row stops
    // the loading.
    dialogs.whileMessageShows
        = [&](const QString &) { tableEmptyBeforeMessage = w.StringGrid1->cell(2, 1).empty(); };
    w.SpeedButton1->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "Error in data format! Change commas(,) to dots(.) in the data "
              "file. Please refer to the help menu for more details.");
    EXPECT_FALSE(tableEmptyBeforeMessage) << "the values read so far show under the message";

    w.SpeedButton1->click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1], "There is not of data in file. Please select other file.");

    // A file that cannot be opened goes to the error box, whereas unusable contents were reported
    // as plain messages; the two kinds are recorded apart.
    w.SpeedButton1->click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(file("missing.dat"))) << dialogs.errors[0].toStdString();

    for (int row = 1; row <= 20; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(w.StringGrid1->cell(column, row), "");
    // File name and point count change only when a load succeeds. After the three failures they
    // still describe good.dat although the table is empty, so the count must not be taken for the
    // number of rows shown.
    EXPECT_EQ(w.Edit12->text(), "File Name: " + file("good.dat"));
    EXPECT_EQ(w.fit.CalibPointCount, 6);
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(MainWindowCommands, SaveWritesTheTableAsTheUserSeesIt)
{
    TForm1 &w = mainWindow();
    writeBytes(file("example.dat"), kExampleFile);
    dialogs.openAnswers.push_back(file("example.dat"));
    w.SpeedButton1->click();

    // A row edited in the table is saved as it is shown.
    w.StringGrid1->setCell(0, 2, "0.19");

    // The name is given without an ending and the file comes out as saved.txt, after the default
    // extension, even though the first filter of the dialog is the one for .dat.
    dialogs.saveAnswers.push_back(file("saved"));
    w.SpeedButton2->click();
    EXPECT_EQ(
        readBytes(file("saved.txt")),
        "0\t1\t507\r0.19\t7\t480\r0.37\t6\t535\r0.73\t20\t500\r1.47\t67\t491\r2.2\t139\t539\r");
    EXPECT_EQ(w.Edit12->text(), "File Name: " + file("saved.txt"));
    ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
    EXPECT_EQ(dialogs.saveDialogs[0].filter, "Dat *.dat|*.dat|Text *.txt|*.txt");
    EXPECT_EQ(dialogs.saveDialogs[0].defaultExtension, "txt");
}

TEST_F(MainWindowCommands, FailedSaveShowsTheErrorAndKeepsTheOldFile)
{
    TForm1 &w = mainWindow();
    writeBytes(file("old.dat"), kExampleFile);
    dialogs.openAnswers.push_back(file("old.dat"));
    w.Selectfile1->trigger();
    const QString before = w.Edit12->text();

    // An ordinary file stands where the path needs a folder. Opening anything below it fails
    // whatever rights the user running the test has.
    writeBytes(file("not-a-folder"), "x");
    dialogs.saveAnswers.push_back(file("not-a-folder") + "/table.dat");
    w.Savedataas1->trigger();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("table.dat")) << dialogs.errors[0].toStdString();
    EXPECT_EQ(w.Edit12->text(), before);
    EXPECT_EQ(readBytes(file("old.dat")), kExampleFile);
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(MainWindowCommands, ClearDataEmptiesTableFieldsAndChart)
{
    TForm1 &w = mainWindow();
    writeBytes(file("example.dat"), kExampleFile);
    dialogs.openAnswers.push_back(file("example.dat"));
    w.SpeedButton1->click();
    // The values and points are put in by hand, since only their removal is tested and no fit or
    // count has to run for it.
    w.Edit4->setText("100");
    w.Edit6->setText("1.8934");
    w.Series2->append(0, 0.1);
    w.Series5->append(1, 0.2);

    w.BitBtn1->click();
    // The cleared fields do not rest alike: the coefficient becomes empty, while the count and the
    // dose go back to "0".
    EXPECT_EQ(w.Edit1->text(), "");
    EXPECT_EQ(w.Edit12->text(), "File Name");
    EXPECT_EQ(w.StringGrid1->cell(0, 1), "");
    EXPECT_EQ(w.Edit4->text(), "0");
    EXPECT_EQ(w.Edit6->text(), "0");
    EXPECT_EQ(w.Series2->count(), 0);
    EXPECT_EQ(w.Series5->count(), 0);
    EXPECT_EQ(w.fit.CalibPointCount, 6) << "the fit state stays";
}

TEST_F(MainWindowCommands, FitButtonFitsTheExampleAndDrawsTheCurve)
{
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    w.SpeedButton1->click();
    w.Edit4->setText("100");
    w.Series5->append(1, 0.2);
    // The second run must give the same digits and again 1000 points. A curve that was appended
    // instead of rebuilt would have 2000.
    for (int run = 0; run < 2; ++run) {
        w.Button4->click();
        EXPECT_EQ(w.Edit1->text(), "0.00287153239575");
        EXPECT_EQ(w.Edit2->text(), "0.02298132394675");
        EXPECT_EQ(w.Edit3->text(), "0.04285079376594");
        EXPECT_EQ(w.Series2->count(), 1000);
    }
    // A new fit discards what was worked out from the old curve: the count entered before goes
    // back to "0" and the dose lines are removed.
    EXPECT_EQ(w.Edit4->text(), "0");
    EXPECT_EQ(w.Series5->count(), 0);
    EXPECT_EQ(w.fit.CalibPointCount, 6);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());

    // A table that cannot be fitted says so in a message, not an error box.
    w.StringGrid1->setCell(2, 3, "");
    w.Button4->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.errors.empty());
    // The failed fit leaves the coefficients of the last good one in their fields.
    EXPECT_EQ(w.Edit1->text(), "0.00287153239575");
}

TEST_F(MainWindowCommands, CountGivesTheDoseWithItsLimitsAndCrossHairs)
{
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    w.SpeedButton1->click();
    w.Button4->click();
    QTest::keyClicks(w.Edit4, "100"); // typed after "0": the field reads 0100
    w.Edit5->setText("500");
    w.Button3->click();
    // 100 aberrations in 500 cells give 0.2. The dose solves the curve for it: 0.04285 * 1.8934^2
    // + 0.02298 * 1.8934 + 0.00287 = 0.2000. The dose limits solve it likewise for the limits of
    // the count: 81.364 / 500 = 0.1627 belongs to 1.6818 Gy and 121.627 / 500 = 0.2433 to 2.1155
    // Gy.
    EXPECT_EQ(w.Edit9->text(), "0.2000");
    EXPECT_EQ(w.Edit10->text(), "81.364");
    EXPECT_EQ(w.Edit11->text(), "121.627");
    EXPECT_EQ(w.Edit6->text(), "1.8934");
    EXPECT_EQ(w.Edit7->text(), "1.6818");
    EXPECT_EQ(w.Edit8->text(), "2.1155");
    for (QLineSeries *series :
         {w.Series1, w.Series2, w.Series3, w.Series4, w.Series5, w.Series6, w.Series7})
        EXPECT_GT(series->count(), 1) << series->objectName().toStdString();
    // The upright line at the dose begins on the dose axis. QPointF compares with a very small
    // tolerance, so the line has to stand at the dose as rounded to four decimals in the field.
    EXPECT_EQ(w.Series1->at(0), QPointF(1.8934, 0));
    EXPECT_EQ(w.Series2->count(), 1000);
    // Qt sets this attribute while a widget has a cursor of its own and clears it with
    // unsetCursor(), so it shows whether the wait cursor was taken back.
    EXPECT_FALSE(w.Button3->testAttribute(Qt::WA_SetCursor)) << "the hourglass is gone";
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.errors.empty());

    // An empty count stops at the conversion, in the error box, with the cursor restored.
    w.Edit4->setText("");
    w.Button3->click();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], "'' is not a valid floating point value");
    // The conversion error leaves the command early, so the cursor has to be restored on that way
    // out as well.
    EXPECT_FALSE(w.Button3->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(MainWindowCommands, PrintThisFormPrintsOnePageOrNothing)
{
    TForm1 &w = mainWindow();
    dialogs.printFile = file("form.pdf");
    // The first dialog is cancelled and the second accepted. Both are counted below, so the menu
    // item and the toolbar button each prove to ask before printing.
    dialogs.printAnswers = {false, true};
    w.Printthisform1->trigger();
    EXPECT_FALSE(QFileInfo::exists(file("form.pdf"))) << "a cancelled dialog prints nothing";
    w.SpeedButton3->click();
    const std::string pdf = readBytes(file("form.pdf"));
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    EXPECT_NE(pdf.find("/Count 1"), std::string::npos) << "one page";
    EXPECT_EQ(dialogs.printDialogs, 2);
    EXPECT_TRUE(dialogs.errors.empty());
}

// The printed page shows the window: the marked part of the page has the window's proportions and,
// scaled to the window's size, the window's pixels.
TEST_F(MainWindowCommands, PrintThisFormPrintsTheWindowAsItShows)
{
    TForm1 &w = mainWindow();
    dialogs.openAnswers.push_back(QStringLiteral(ORBELA_EXAMPLES_DIR "/calibration-example.dat"));
    w.SpeedButton1->click();
    w.Button4->click(); // the curve on the chart, the coefficients in their fields
    processEvents();
    // Taken before printing, so that it shows the state the command is about to print. Both
    // pictures are brought to the same pixel format, which lets them be compared as grey values.
    const QImage shown = w.ClientArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    dialogs.printFile = file("form.pdf");
    dialogs.printAnswers = {true};
    w.SpeedButton3->click();
    const QImage page = pdfPageImage(file("form.pdf"), 1, 60).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());

    // Everything the printer put on the page; the window's grey background counts too.
    QRect marked;
    // Grows a rectangle around each pixel darker than almost white; uniting with the empty
    // rectangle at the start simply gives the first pixel. The result is the printed area without
    // the paper's margins.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 250)
                marked |= QRect(x, y, 1, 1);
    ASSERT_FALSE(marked.isEmpty()) << "a blank page";
    ASSERT_GT(marked.width(), page.width() / 2) << "the image fills the page's width";
    const double pageRatio = double(marked.width()) / marked.height();
    const double windowRatio = double(shown.width()) / shown.height();
    // The tolerance is 3 percent of the window's own ratio, about 0.04 for 769 by 524, because the
    // edges of the marked area are known only to whole pixels of the rendered page.
    EXPECT_NEAR(pageRatio, windowRatio, 0.03 * windowRatio);

    const QImage printed
        = page.copy(marked).scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The screenshot is shrunk to the printed size and enlarged again, so it loses the same detail
    // as the page did. What differs after that comes from the contents and not from the scaling.
    const QImage screen
        = shown.scaled(marked.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double difference = 0;
    // The mean difference alone could stay low for a pale page without any texts, as most of the
    // window is light. The share of dark pixels rules that out: one percent of 769 by 524 is about
    // 4030 pixels.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            difference += std::abs(qGray(printed.pixel(x, y)) - qGray(screen.pixel(x, y)));
            dark += qGray(printed.pixel(x, y)) < 128;
        }
    const double pixels = double(shown.width()) * shown.height();
    EXPECT_LT(difference / pixels, 12.0) << "mean grey difference of the printed window";
    EXPECT_GT(dark / pixels, 0.01) << "texts, frames and the curve are on paper";
}

// The image scales by printer dpi over screen dpi, 600 / 96 = 6.25, so a height of 524 becomes
// 3275. If the width does not fit, the page's width decides: 4000 / 769 * 524 gives 2726. The
// third case has equal resolutions and keeps 100 by 50, placed at the page's top left corner (10,
// 20) rather than at zero.
TEST(FormImageTarget, KeepsItsSizeOnPaperAndFitsThePage)
{
    struct Case
    {
        QSize image;
        double screenDpi, printerDpi;
        QRect page;
        QRect expected;
    };
    const Case cases[] = {
        // 769 px at 96 dpi is 8.01 inches: at 600 dpi 4806 device pixels, on a wide enough page.
        {{769, 524}, 96, 600, {0, 0, 6000, 8000}, {0, 0, 4806, 3275}},
        // Too wide for the page: shrunk to its width, proportions kept.
        {{769, 524}, 96, 600, {0, 0, 4000, 8000}, {0, 0, 4000, 2726}},
        {{100, 50}, 96, 96, {10, 20, 500, 500}, {10, 20, 100, 50}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formImageTarget(c.image, c.screenDpi, c.printerDpi, c.page), c.expected);
}

TEST_F(MainWindowCommands, FocusGoesIntoTheTableWhenTheWindowIsActivated)
{
    TForm1 &w = mainWindow();
    // Puts the focus outside the table first; otherwise the table could simply have kept it and
    // the test would show nothing.
    w.Edit5->setFocus();
    auto *other = new QWidget;
    // The second window deletes itself when it is closed, so nothing here has to free it.
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    other->activateWindow();
    // Activation comes from the window system and takes time. Without waiting for it, the main
    // window might never have lost it and would not be activated anew.
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    other->close();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    processEvents();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // With its cell editor open, the table passes the focus on to that child, so both places count
    // as inside the table.
    EXPECT_TRUE(focus == w.StringGrid1 || w.StringGrid1->isAncestorOf(focus));
}

TEST_F(MainWindowCommands, CloseProgramClosesTheWindowUnlessItIsDisabled)
{
    TForm1 &w = mainWindow();
    // The state the main window is in while a tool window is open. Closing has to be refused then,
    // and the same window must still close normally once it is enabled again.
    w.setEnabled(false);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    w.setEnabled(true);
    w.Closeprogram1->trigger();
    EXPECT_FALSE(w.isVisible());
}

// ---------------------------------------------------------------------------------------------
// Nothing written but what the user saves

TEST(FileDialogs, OfferTheFiltersAndRememberNothing)
{
    {
        // The filter string lists label and pattern in turn, parted by bars, and each pair becomes
        // one Qt filter with the pattern in brackets. The blank at the end of the label "Text File
        // *.txt " does not double up with the one before the bracket. The last argument chooses
        // between opening and saving.
        auto open = makeFileDialog(nullptr, {"File *.dat|*.dat|Text File *.txt |*.txt", ""}, false);
        EXPECT_EQ(open->nameFilters(),
                  QStringList({"File *.dat (*.dat)", "Text File *.txt (*.txt)"}));
        // The pattern in brackets is missing here because the dialog hides the filter details.
        EXPECT_EQ(open->selectedNameFilter(), "File *.dat") << "the first is selected";
        EXPECT_EQ(open->defaultSuffix(), "");
        EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(open->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(open->testOption(QFileDialog::HideNameFilterDetails));
        auto save = makeFileDialog(nullptr, {"Dat *.dat|*.dat|Text *.txt|*.txt", "txt"}, true);
        EXPECT_EQ(save->defaultSuffix(), "txt");
        EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
        // Shown and closed once, since a dialog that was really used is the one that has state to
        // store. Both dialogs are destroyed at the end of this block, before the home folder is
        // searched.
        save->show();
        processEvents();
        save->reject();
    }
    // Qt's dialogs keep their state in Qt's settings, which start-up moved out of the user's home.
    EXPECT_FALSE(QSettings(QSettings::UserScope, "QtProject").fileName().startsWith(testHome()));
    // Collects the files and passes over folders, so an empty folder left in the test's home does
    // not count as something written.
    std::vector<std::string> written;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(testHome()))
        if (entry.is_regular_file())
            written.push_back(entry.path().string());
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(written.empty()) << written.front();
}

// ---------------------------------------------------------------------------------------------
// Accessibility

QAccessibleInterface *findAccessible(QAccessibleInterface *root, const QString &name,
                                     QAccessible::Role role)
{
    // Searches depth first and returns the first match, a parent before its children. The name
    // must agree exactly, including a blank at the end as in "Estimated dose [Gy]: ", and NoRole
    // accepts any role. Null interfaces are passed over, so a root or child without one is
    // harmless.
    if (!root)
        return nullptr;
    if (root->text(QAccessible::Name) == name
        && (role == QAccessible::NoRole || root->role() == role))
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(root->child(i), name, role))
            return found;
    return nullptr;
}

using Accessibility = WindowTest;

TEST_F(Accessibility, EveryControlIsFoundByTheTextTheUserSees)
{
    TForm1 &w = mainWindow();
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(root, nullptr);

    const std::pair<const char *, QWidget *> fields[] = {
        {"c =", w.Edit1},
        {"b =", w.Edit2},
        {"a =", w.Edit3},
        {"Aberrations observed:", w.Edit4},
        {"Cells scored:", w.Edit5},
        {"Aberrations per cell:", w.Edit9},
        {"95% LCL of aberrations:", w.Edit10},
        {"95% UCL of aberrations:", w.Edit11},
        {"Estimated dose [Gy]: ", w.Edit6},
        {"95% LCL (Gy):", w.Edit7},
        {"95% UCL (Gy):", w.Edit8},
        {"File Name", w.Edit12},
    };
    for (const auto &[name, widget] : fields) {
        SCOPED_TRACE(name);
        // The fields carry no name of their own on screen, so most are looked up by the label
        // beside them; Edit12 is found by the text it starts with. The check on object() makes
        // sure that the name leads to the right field and not just to some field.
        QAccessibleInterface *found = findAccessible(root, name, QAccessible::EditableText);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->object(), widget);
    }
    // The three picture buttons are found by their hint, since they have no text to be named
    // after.
    for (const char *name : {"Select file", "Save data as...", "Print this form", "Clear data",
                             "PBE", "MCELL", "GF", "OR", "Count", "Fit coefficients / Plot graph"})
        EXPECT_NE(findAccessible(root, name, QAccessible::Button), nullptr) << name;
    EXPECT_NE(findAccessible(root, "Calibration table", QAccessible::Table), nullptr);
    EXPECT_NE(findAccessible(root, "Calibration chart", QAccessible::NoRole), nullptr);
}

TEST_F(Accessibility, ControlsAreOperatedThroughTheirInterfaces)
{
    TForm1 &w = mainWindow();
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&w);
    QAccessibleInterface *c = findAccessible(root, "c =", QAccessible::EditableText);
    ASSERT_NE(c, nullptr);
    c->setText(QAccessible::Value, "0.0029");
    EXPECT_EQ(w.Edit1->text(), "0.0029");

    QAccessibleInterface *select = findAccessible(root, "Select file", QAccessible::Button);
    ASSERT_NE(select, nullptr);
    ASSERT_NE(select->actionInterface(), nullptr);
    // No file name stands for a cancelled dialog, so the command runs up to the dialog and loads
    // nothing. What it did before that point can then be seen in the field filled above.
    dialogs.openAnswers.push_back(std::nullopt);
    select->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    processEvents();
    EXPECT_EQ(dialogs.openDialogs.size(), 1u) << "pressing it ran the command";
    EXPECT_EQ(w.Edit1->text(), "") << "the command empties the coefficients before the dialog";
}

} // namespace
} // namespace orbela::test

namespace orbela::test {
namespace {

TEST(LocaleSeparators, ComeFromTheSystemLocale)
{
    struct Case
    {
        QLocale locale;
        char decimal;
        std::string thousands;
    };
    // The decimal mark is a single char, but the thousands separator is a string, because in UTF-8
    // it can take several bytes. For French and Arabic the expected one is asked from QLocale,
    // which keeps the test independent of the locale data Qt brings along.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), '.', ","},
        {QLocale(QLocale::German, QLocale::Germany), ',', "."},
        {QLocale(QLocale::French, QLocale::France), ',',
         QLocale(QLocale::French).groupSeparator().toStdString()},
        // A decimal separator the key filters refuse falls back to the full stop.
        {QLocale(QLocale::Arabic, QLocale::Egypt), '.',
         QLocale(QLocale::Arabic, QLocale::Egypt).groupSeparator().toStdString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const FormatSettings settings = formatSettingsOf(c.locale);
        EXPECT_EQ(settings.decimalSeparator, c.decimal);
        EXPECT_EQ(settings.thousandsSeparator, c.thousands);
    }
    // French uses the comma as its decimal mark, so it must not come back as the thousands
    // separator too.
    EXPECT_NE(formatSettingsOf(QLocale(QLocale::French)).thousandsSeparator, ",");
}

// Start-up takes the separators from the system locale. The window tests set their own, so this
// test runs itself again in a process of its own under a German locale, where nothing but the
// program's start-up has set them, and looks there at what the windows show.
TEST(StartUp, WindowsShowTheDecimalMarkOfTheSystemLocale)
{
    // Tells the two roles apart: the parent sets this variable for the process it starts. Without
    // the check the child would start a child of its own, and so on without end.
    if (qEnvironmentVariableIsSet("ORBELA_TEST_LOCALE_CHILD")) {
        EXPECT_EQ(QLocale::system().name(), "de_DE") << "the locale the parent asked for";
        EXPECT_EQ(formatSettings().decimalSeparator, ',');
        EXPECT_EQ(formatSettings().thousandsSeparator, ".");
        // This test has no window fixture, so it installs its own dialogs, which record messages
        // instead of showing them. The inner block ends the window's life before the services are
        // taken away, and the dialogs outlive both.
        ScriptedDialogs dialogs;
        setDialogServices(&dialogs);
        {
            TForm1 w;
            const char *rows[][3]
                = {{"0", "1", "507"},     {"0,18", "7", "480"},  {"0,37", "6", "535"},
                   {"0,73", "20", "500"}, {"1,47", "67", "491"}, {"2,2", "139", "539"}};
            // The rows are the example table with decimal commas, put in from row 1 on below the
            // headings. They are set directly, as a data file with commas would be refused.
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 3; ++c)
                    w.StringGrid1->setCell(c, r + 1, rows[r][c]);
            w.Button4->click();
            w.Edit4->setText("100");
            w.Edit5->setText("500");
            w.Button3->click();
            // The same digits as in the fit and count tests, with the comma in place of the point.
            EXPECT_EQ(w.Edit1->text(), "0,00287153239575");
            EXPECT_EQ(w.Edit3->text(), "0,04285079376594");
            EXPECT_EQ(w.Edit9->text(), "0,2000");
            EXPECT_EQ(w.Edit6->text(), "1,8934");
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_TRUE(dialogs.errors.empty());
        }
        setDialogServices(nullptr);
        return;
    }
    QProcess child;
    // Starts from a copy of the parent's environment, so the child keeps whatever else the tests
    // need to run and differs only in the variables set below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORBELA_TEST_LOCALE_CHILD"), QStringLiteral("1"));
    // LC_ALL outranks the other two where it is set. Giving the same value to the three leaves no
    // way for the parent's own locale to show through.
    for (const char *name : {"LC_ALL", "LC_NUMERIC", "LANG"})
        environment.insert(QLatin1String(name), QStringLiteral("de_DE.UTF-8"));
    child.setProcessEnvironment(environment);
    // Both output channels end up in one text, so the child's failures can be quoted whole in the
    // messages below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same program again, limited to this one test. The filter spells out the suite and
    // test name, so it has to change along with them.
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=StartUp.WindowsShowTheDecimalMarkOfTheSystemLocale")});
    ASSERT_TRUE(child.waitForFinished(60000)) << "the test in its own process did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing also ends with exit code 0, so the summary line is needed to
    // prove that the one test really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

} // namespace
} // namespace orbela::test
