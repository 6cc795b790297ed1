/*
 * Builds the widgets shared by windows that draw a calibration curve with its band, and keeps the
 * chart and the shown results in step with the curve. A derived window makes its widgets first,
 * then connectCurveBand wraps them in fields and hooks up their signals. Whatever brings in
 * another curve ends in forgetResults, so results counted on the old curve do not stay beside the
 * new one. The derived window's hooks do the work on its own fields, and the chart's extent is
 * fitted after them, because it follows what the series then hold.
 */
#include "assessment/curve_band_window.h"

#include "widgets/guarded.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbela {

CurveBandWindow::CurveBandWindow(WindowKind kind, const char *objectName, QSize clientSize,
                                 QSize leastSize, const QString &mainCaption, CurveAssay assay)
    : ToolWindow(kind, WindowFrame::Resizable, clientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
    , m_assay(assay)
{
    setObjectName(QString::fromUtf8(objectName));
    keepInputs();
    setMinimumSize(leastSize);
}

CurveBandWindow::~CurveBandWindow() = default;

CurveBandWindow::Columns CurveBandWindow::layOutColumns(const QString &caption, int inputsWidth)
{
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 8);
    outer->addLayout(body, 1);
    auto *frame = named(new QGroupBox(caption, this), "GroupBox1");
    body->addWidget(frame, 1);
    auto *columns = new QHBoxLayout(frame);
    columns->setContentsMargins(0, 0, 10, 8);

    auto *group = new QWidget(frame);
    group->setFixedWidth(inputsWidth);
    auto *inputs = new QVBoxLayout(group);
    inputs->setContentsMargins(10, 14, 8, 0);
    inputs->setSpacing(6);
    auto *scroll = named(new QScrollArea(frame), "InputsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(group);
    // The scroll bar's width is added to the inputs' width, so the column is not cut off when the
    // bar appears; the horizontal bar is switched off and could not reveal a hidden edge.
    scroll->setFixedWidth(inputsWidth + scroll->verticalScrollBar()->sizeHint().width());
    columns->addWidget(scroll, 0);

    auto *results = new QVBoxLayout;
    results->setContentsMargins(0, 4, 0, 0);
    columns->addLayout(results, 1);
    return {frame, group, inputs, results};
}

void CurveBandWindow::makeMethodsTable(QWidget *parent, int rows, int columns, int rowHeight)
{
    Methods = named(new QTableWidget(rows, columns, parent), "Methods");
    // Both scroll bars are off, so the height has to hold the header and all rows: 3 rows of 20
    // give 24 + 60 + 4 = 88 pixels.
    Methods->setFixedHeight(24 + rows * rowHeight + 4);
    Methods->verticalHeader()->hide();
    Methods->verticalHeader()->setDefaultSectionSize(rowHeight);
    Methods->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    Methods->setColumnWidth(0, 128);
    // Column 0 keeps its 128 pixels and the others share the remaining width equally.
    for (int column = 1; column < columns; ++column)
        Methods->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    Methods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Methods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Methods->setWordWrap(false);
    Methods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Methods->setAccessibleName(QStringLiteral("Yield and dose limits of each method"));
}

void CurveBandWindow::makeChartLevel(QWidget *parent)
{
    ChartLevel = named(new QComboBox(parent), "ChartLevel");
    ChartLevel->addItems({QStringLiteral("83 %"), QStringLiteral("95 %")});
    ChartLevel->setAccessibleName(QStringLiteral("Level of the band in the chart"));
}

void CurveBandWindow::makeChart(QWidget *parent, const QString &yieldUnit)
{
    // The chart comes before its view, which is constructed on Band.chart.
    Band = makeCurveBandChart(yieldUnit);
    Chart = named(new ZoomChartView(Band.chart, parent), "Chart");
    Chart->setFullView(0, 5, 0, 1);
    Chart->setAccessibleName(QStringLiteral("Chart of the curve, its band and the limits"));
}

void CurveBandWindow::makeNotes(QWidget *parent)
{
    Notes = named(new QPlainTextEdit(parent), "Notes");
    Notes->setReadOnly(true);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setPlaceholderText(QStringLiteral("Notes on the limits"));
}

// Needs Curve, ChartLevel, Notes and Methods to exist already. Until it has run, m_chartLevel and
// m_notes are null, so chartFields and keptOver must not be called.
void CurveBandWindow::connectCurveBand(CellToolTip methodsToolTip, bool takesDistributionsFit)
{
    m_chartLevel = std::make_unique<ComboTextField>(ChartLevel);
    m_notes = std::make_unique<PlainTextEditField>(Notes);
    m_methods = std::make_unique<ResultTableField>(Methods, true, std::move(methodsToolTip));
    // The group's fields are fetched at the click, and takeCurve gets the command's optional note:
    // an empty one means that no curve was taken.
    Curve->onOpenFile([this] {
        CurveFields curve = Curve->fields();
        takeCurve(openCurveFileCommand(curve, m_assay, ui()));
    });
    if (takesDistributionsFit)
        Curve->onTakeDistributionsFit([this] {
            CurveFields curve = Curve->fields();
            takeCurve(takeDistributionsFitCommand(curve, m_assay, ui()));
        });
    // Connected after makeChartLevel has added the items, so the combo box selecting its first
    // item does not ask for a redraw while the window is still being built.
    connectGuarded(ChartLevel, &QComboBox::currentIndexChanged, this,
                   &CurveBandWindow::chartLevelChanged);
}

void CurveBandWindow::showEvent(QShowEvent *event)
{
    ToolWindow::showEvent(event);
    firstInput()->setFocus();
}

CurveChartFields CurveBandWindow::chartFields()
{
    return curveChartFields(Band, m_fields, *m_chartLevel);
}

void CurveBandWindow::fitChartToResults()
{
    fitCurveBandChart(Band, *Chart);
}

void CurveBandWindow::takeMainCurve(const MainFields &main)
{
    showMainCurve(main);
    forgetResults();
}

void CurveBandWindow::keptOver(const MainFields &main)
{
    // keepOver runs before the note is set, so nothing it writes to the notes can replace the note
    // about the kept curve.
    keepOver(main);
    if (!curveIsMainFit(Curve->fields(), main))
        m_notes->setText(kCurveKeptNote);
    forgetResults();
}

// The kept result is dropped before the chart is fitted, so a later change of the chart's level
// finds no old result to draw.
void CurveBandWindow::forgetResults()
{
    dropResults();
    resultsCleared();
    fitChartToResults();
}

// Unlike forgetResults, this empties the fields through clearFields and does not call
// resultsCleared.
void CurveBandWindow::clear()
{
    clearFields();
    dropResults();
    fitChartToResults();
}

// A curve read into the group (none where the user cancelled or it could not be read, which the
// user was told): the results of the old one go.
void CurveBandWindow::takeCurve(const std::optional<std::string> &note)
{
    if (!note)
        return;
    // The new curve's note is handed over before the results are forgotten; on a cancelled or
    // failed read the return above leaves curve and results as they were.
    curveReplaced(*note);
    forgetResults();
}

// The band of the other level: the shown result drawn again, at that level.
void CurveBandWindow::chartLevelChanged()
{
    // Nothing is counted again: CurveBandWindowOf draws from the result it kept. The refit follows
    // because a 95 % band is wider than an 83 % one and can need a taller axis.
    drawShownChart();
    fitChartToResults();
}

} // namespace orbela
