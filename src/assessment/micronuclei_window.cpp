#include "assessment/micronuclei_window.h"

#include "assessment/curve_band_chart.h"
#include "assessment/curve_group.h"
#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbela {

namespace {

constexpr QSize kClientSize(1100, 640);
constexpr int kInputsWidth = 548;
constexpr int kRowHeight = 20;

} // namespace

MicronucleiWindow::MicronucleiWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::Micronuclei, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("MicronucleiWindow"));
    keepInputs();
    setMinimumSize(kClientSize);
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 8);
    outer->addLayout(body, 1);
    auto *frame = named(new QGroupBox(QString::fromUtf8(kMnCaption), this), "GroupBox1");
    body->addWidget(frame, 1);
    auto *columns = new QHBoxLayout(frame);
    columns->setContentsMargins(0, 0, 10, 8);

    // The inputs at the left, scrolling where the window is too low for them.
    auto *group = new QWidget(frame);
    group->setFixedWidth(kInputsWidth);
    auto *left = new QVBoxLayout(group);
    left->setContentsMargins(10, 14, 8, 0);
    left->setSpacing(6);
    auto *inputsScroll = named(new QScrollArea(frame), "InputsScroll");
    inputsScroll->setFrameShape(QFrame::NoFrame);
    inputsScroll->setWidgetResizable(true);
    inputsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inputsScroll->setWidget(group);
    inputsScroll->setFixedWidth(kInputsWidth
                                + inputsScroll->verticalScrollBar()->sizeHint().width());
    columns->addWidget(inputsScroll, 0);

    Curve = named(new CurveGroup(QStringLiteral("Micronucleus calibration curve"),
                                 QStringLiteral("micronuclei/binucleated cell"), group),
                  "GroupBox2");
    Curve->setFixedWidth(kInputsWidth - 18);
    left->addWidget(Curve);

    // The sample: binucleated cells with 0 ... 49 micronuclei.
    auto *observation
        = named(new QGroupBox(QStringLiteral("Sample (binucleated cells)"), group), "GroupBox3");
    observation->setFixedWidth(kInputsWidth - 18);
    left->addWidget(observation);
    left->addStretch(1);
    auto *observationRow = new QHBoxLayout(observation);
    Distribution = named(new StringGrid(2, kMnClasses, observation, CharacterFilter::Whole, true),
                         "Distribution");
    Distribution->allowEditingShortcuts();
    Distribution->setColumnWidth(0, 84);
    Distribution->setColumnWidth(1, 96);
    Distribution->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Eleven classes in sight; the others (to 49) scroll into it.
    constexpr int kClassesShown = 11;
    Distribution->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Distribution->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Distribution->setFixedSize(12 + 84 + 96 + 4
                                   + Distribution->verticalScrollBar()->sizeHint().width(),
                               20 + kClassesShown * kRowHeight + 4);
    Distribution->setAccessibleName(QStringLiteral("Distribution of micronuclei"));
    observationRow->addWidget(Distribution, 0, Qt::AlignTop);
    auto *countColumn = new QVBoxLayout;
    observationRow->addLayout(countColumn, 1);
    auto *hint = new QLabel(QStringLiteral("The number of binucleated cells with 0, 1, 2, … "
                                           "micronuclei; empty rows are 0."),
                            observation);
    hint->setObjectName(QStringLiteral("DistributionHint"));
    hint->setWordWrap(true);
    hint->setEnabled(false);
    countColumn->addWidget(hint);
    CountButton = named(new QPushButton(QStringLiteral("&Count"), observation), "CountButton");
    CountButton->setFixedSize(120, 27);
    countColumn->addWidget(CountButton, 0, Qt::AlignLeft);
    countColumn->addStretch(1);

    // The results at the right: the sample's statistics, the methods, the chart, the notes.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 4, 0, 0);
    columns->addLayout(right, 1);
    auto *stats = new QGridLayout;
    stats->setHorizontalSpacing(8);
    stats->setVerticalSpacing(4);
    right->addLayout(stats);
    auto result = [frame](const char *name, const char *accessible) {
        auto *e = named(new QLineEdit(frame), name);
        e->setReadOnly(true);
        e->setAccessibleName(QString::fromUtf8(accessible));
        e->setMinimumWidth(64);
        // A text longer than its field shows from its start.
        QObject::connect(e, &QLineEdit::textChanged, e, [e] { e->setCursorPosition(0); });
        return e;
    };
    auto add = [&](int row, int column, const char *labelName, const char *label, QLineEdit *e,
                   int span = 1) {
        auto *l = new QLabel(QString::fromUtf8(label), frame);
        l->setObjectName(QString::fromUtf8(labelName));
        l->setBuddy(e);
        stats->addWidget(l, row, column);
        stats->addWidget(e, row, column + 1, 1, span);
    };
    Cells = result("Cells", "Cells N");
    Micronuclei = result("Micronuclei", "Micronuclei X");
    Yield = result("Yield", "Yield X/N");
    Variance = result("Variance", "Variance of the sample");
    DispersionIndex = result("DispersionIndex", "Dispersion index");
    UValue = result("UValue", "u-test value");
    SigmaYield = result("SigmaYield", "Standard deviation of the yield");
    Dose = result("Dose", "Estimated dose");
    UVerdict = result("UVerdict", "u-test verdict");
    Scale = result("Scale", "What the covariance carries");
    add(0, 0, "CellsLabel", "Cells N:", Cells);
    add(0, 2, "MicronucleiLabel", "Micronuclei X:", Micronuclei);
    add(0, 4, "YieldLabel", "Yield X/N:", Yield);
    add(1, 0, "VarianceLabel", "Variance:", Variance);
    add(1, 2, "DispersionIndexLabel", "Dispersion index:", DispersionIndex);
    add(1, 4, "UValueLabel", "u:", UValue);
    add(2, 0, "UVerdictLabel", "u-test:", UVerdict, 5);
    add(3, 0, "SigmaYieldLabel", "SD of the yield:", SigmaYield);
    add(3, 2, "DoseLabel", "Dose [Gy]:", Dose);
    add(4, 0, "ScaleLabel", "Covariance:", Scale, 5);
    for (int column : {1, 3, 5})
        stats->setColumnStretch(column, 1);

    Methods = named(new QTableWidget(kMnMethodRows, 6, frame), "Methods");
    Methods->setFixedHeight(24 + kMnMethodRows * kRowHeight + 4);
    right->addWidget(Methods);
    Methods->verticalHeader()->hide();
    Methods->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Methods->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    Methods->setColumnWidth(0, 128);
    for (int column = 1; column < 6; ++column)
        Methods->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    Methods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Methods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Methods->setWordWrap(false);
    Methods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Methods->setAccessibleName(QStringLiteral("Yield and dose limits of each method"));

    auto *levelRow = new QHBoxLayout;
    right->addLayout(levelRow);
    auto *levelLabel = new QLabel(QStringLiteral("Band in the chart:"), frame);
    levelLabel->setObjectName(QStringLiteral("ChartLevelLabel"));
    levelRow->addWidget(levelLabel);
    ChartLevel = named(new QComboBox(frame), "ChartLevel");
    ChartLevel->addItems({QStringLiteral("83 %"), QStringLiteral("95 %")});
    ChartLevel->setAccessibleName(QStringLiteral("Level of the band in the chart"));
    levelLabel->setBuddy(ChartLevel);
    levelRow->addWidget(ChartLevel);
    levelRow->addStretch(1);

    Band = makeCurveBandChart(QStringLiteral("MN/cell"));
    Chart = named(new ZoomChartView(Band.chart, frame), "Chart");
    Chart->setFullView(0, 5, 0, 1);
    Chart->setMinimumHeight(200);
    right->addWidget(Chart, 1);
    Chart->setAccessibleName(QStringLiteral("Chart of the curve, its band and the limits"));

    Notes = named(new QPlainTextEdit(frame), "Notes");
    Notes->setReadOnly(true);
    Notes->setFixedHeight(82);
    right->addWidget(Notes);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setPlaceholderText(QStringLiteral("Notes on the limits"));

    m_chartLevel = std::make_unique<ComboTextField>(ChartLevel);
    m_notes = std::make_unique<PlainTextEditField>(Notes);
    m_methods = std::make_unique<ResultTableField>(Methods, true);
    setCountButton(CountButton);
    Curve->onOpenFile([this] { openCurveFile(); });
    Curve->onTakeDistributionsFit([this] { takeDistributionsFit(); });
    placeNoticeInTopRow();
    connectGuarded(ChartLevel, &QComboBox::currentIndexChanged, this,
                   &MicronucleiWindow::chartLevelChanged);

    // Every input of the Count; the band's level only redraws the chart.
    watchInputs(Curve->inputs());
    watchInputs({Distribution});
    showsResults({Cells, Micronuclei, Yield, Variance, DispersionIndex, UValue, UVerdict,
                  SigmaYield, Scale, Dose, Methods, Notes, Chart});

    const std::pair<QWidget *, const char *> tips[] = {
        {Distribution,
         "The binucleated cells scored with 0, 1, 2, … micronuclei (up to 49); the sample's "
         "totals, variance and dispersion come from it"},
        {DispersionIndex,
         "The sample's variance over its mean: 1 for a Poisson distribution; micronuclei are "
         "over-dispersed at most doses (up to about 1.6)"},
        {UValue, "The u-test of the dispersion index: beyond ±1.96 the sample is not Poisson"},
        {SigmaYield,
         "The yield's standard deviation: the sample's own, sqrt(variance/N), where DI > 1, "
         "else the Poisson sqrt(X)/N"},
        {Scale,
         "What the curve's covariance carries: the calibration's over-dispersion, or "
         "the curve file's covariance as stored"},
        {Methods,
         "The yield's and the dose's limits by each method with the dispersion f = max(1, DI) it "
         "takes: the delta method at 95 %, and Merkle (1983) at 83 %/83 % (together about "
         "95 %) and 95 %/95 % with the equivalent Poisson sample of X/f micronuclei in N/f "
         "cells"},
        {ChartLevel, "The level of the curve's band drawn in the chart"},
        {Notes, "What the limits need the reader to know"},
        {Chart,
         "The curve with its band, the yield with its limits across and the dose with its "
         "limits up"},
    };
    for (const auto &[widget, tip] : tips)
        widget->setToolTip(QString::fromUtf8(tip));
    for (QLineEdit *e : {Cells, Micronuclei, Yield, Variance, DispersionIndex, UValue, UVerdict,
                         SigmaYield, Scale, Dose})
        setUpNumberField(e, e->accessibleName(), false);

    MicronucleiFields f = fields();
    setUpMicronucleiFields(f);
}

MicronucleiWindow::~MicronucleiWindow() = default;

MicronucleiWindow *MicronucleiWindow::openFrom(QWidget *opener, MainFields main, CommandUi &)
{
    return openCurveWindow<MicronucleiWindow>(WindowKind::Micronuclei, opener, main);
}

void MicronucleiWindow::takeMainCurve(const MainFields &main)
{
    MicronucleiFields f = fields();
    micronucleiOpen(f, main);
    forgetResults();
}

void MicronucleiWindow::keptOver(const MainFields &main)
{
    MicronucleiFields f = fields();
    micronucleiClearCommand(f, false);
    if (!curveIsMainFit(f.curve, main))
        f.notes.setText(kCurveKeptNote);
    forgetResults();
}

void MicronucleiWindow::forgetResults()
{
    m_shown.reset();
    resultsCleared();
    fitChartToResults();
}

MicronucleiFields MicronucleiWindow::fields()
{
    WidgetFields &f = m_fields;
    return {.curve = Curve->fields(),
            .distribution = *Distribution,
            .chart = curveChartFields(Band, f, *m_chartLevel),
            .cells = f.of(Cells),
            .micronuclei = f.of(Micronuclei),
            .yield = f.of(Yield),
            .variance = f.of(Variance),
            .dispersionIndex = f.of(DispersionIndex),
            .u = f.of(UValue),
            .uVerdict = f.of(UVerdict),
            .sigmaYield = f.of(SigmaYield),
            .scale = f.of(Scale),
            .dose = f.of(Dose),
            .methods = *m_methods,
            .notes = *m_notes,
            .curveFileNote = m_curveFileNote};
}

void MicronucleiWindow::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    Distribution->setFocus();
}

void MicronucleiWindow::fitChartToResults()
{
    fitCurveBandChart(Band, *Chart);
}

bool MicronucleiWindow::count()
{
    MicronucleiFields f = fields();
    m_shown = micronucleiCountCommand(f, ui());
    fitChartToResults();
    return m_shown.has_value();
}

void MicronucleiWindow::openCurveFile()
{
    MicronucleiFields f = fields();
    if (!micronucleiOpenCurveFile(f, ui()))
        return;
    forgetResults();
}

void MicronucleiWindow::takeDistributionsFit()
{
    MicronucleiFields f = fields();
    if (!micronucleiTakeDistributionsFit(f, ui()))
        return;
    forgetResults();
}

void MicronucleiWindow::chartLevelChanged()
{
    drawResultChart(fields().chart, m_shown);
    fitChartToResults();
}

void MicronucleiWindow::clear()
{
    MicronucleiFields f = fields();
    micronucleiClearCommand(f, true);
    m_shown.reset();
    fitChartToResults();
}

void MicronucleiWindow::writeReport(ReportView &report)
{
    MicronucleiFields f = fields();
    writeMicronucleiReport(f, m_mainCaption, report);
}

} // namespace orbela
