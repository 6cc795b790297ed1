/*
 * Turns a table of cells counted by aberrations at each dose into a fitted dose-effect curve, and
 * shows it as tables, fields and two charts. Typing, pasting and opening a file all fill the same
 * table, and m_growing keeps the edit handler quiet while code changes it. A fit goes through
 * count(): readDistributions() parses the table, fitDistributions() fills m_fit, m_fitted keeps
 * the doses used, and showFit() displays them. Saving the curve, comparing it and reporting it
 * work from m_fit, so a fit must come first; saving the distributions and sending the totals read
 * the table and need none.
 */
#include "assessment/cell_distributions_window.h"

#include "assessment/curve_group.h"
#include "assessment/curve_unit.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/file_input.h"
#include "common/number_format.h"
#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

namespace orbela {

namespace {

constexpr QSize kClientSize(1180, 660);
// The least number of rows: showDistributions() does not go below it, however few doses a file
// has.
constexpr int kStartRows = 12;
// Counts the class columns alone. The dose column comes on top, so the table starts with 1 + 6 = 7
// columns, headed by the dose and the classes 0 to 5.
constexpr int kStartClasses = 6;
constexpr int kMainTableRows = 20; // the main window's calibration table
constexpr double kBandZ = 1.959963984540054; // the normal's 97.5 % point
// Steps, not points: the loop in drawCharts() runs from 0 to 200 inclusive and so gives 201
// points, with both ends of the dose axis among them.
constexpr int kCurvePoints = 200;

// The order is tied to kFitKinds: the names fill FitChoice, and count() uses the index chosen
// there to pick the kind. A fit added or moved in one array must be added or moved in the other,
// and the clamp in count() must cover the new length.
const char *const kFitNames[] = {"Poisson", "Quasi-Poisson", "IAEA mean DI", "DI trend"};
const DistributionFitKind kFitKinds[]
    = {DistributionFitKind::Poisson, DistributionFitKind::QuasiPoisson,
       DistributionFitKind::MeanDispersion, DistributionFitKind::DispersionTrend};

// A value that is not there becomes an empty text rather than 0, so a blank cell tells the reader
// that nothing could be computed.
std::string text(const std::optional<double> &v)
{
    return v ? formatGeneral(*v) : std::string();
}

// The item has no owner until the caller passes it to setItem(), which hands it to the table. The
// flags leave out editing, so a result can be selected but not typed over.
QTableWidgetItem *resultItem(const std::string &s)
{
    auto *item = new QTableWidgetItem(QString::fromStdString(s));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The whole number, where the column is too narrow for it.
    item->setToolTip(item->text());
    return item;
}

// Used for read-only results, whose texts can be longer than the field. Setting a text leaves the
// cursor at its end, which would scroll the start out of sight, so each change moves the cursor
// back to 0. The field itself is the connection's context, so the connection ends with it.
QLineEdit *resultField(QWidget *parent, const char *name, const char *accessible, const char *tip)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    e->setAccessibleName(QString::fromUtf8(accessible));
    e->setToolTip(QString::fromUtf8(tip));
    QObject::connect(e, &QLineEdit::textChanged, e, [e] { e->setCursorPosition(0); });
    return e;
}

// The row height of 20 set here is counted on by the constructor, which fixes the heights of the
// coefficient and covariance tables from it.
QTableWidget *resultTable(QWidget *parent, const char *name, int rows, const QStringList &headings,
                          const char *accessible)
{
    auto *t = named(new QTableWidget(rows, static_cast<int>(headings.size()), parent), name);
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setDefaultSectionSize(20);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->setAccessibleName(QString::fromUtf8(accessible));
    t->setWordWrap(false);
    return t;
}

// The curve's value and its standard deviation at dose D: the delta method on (c, b, a).
std::pair<double, double> curveAt(const DistributionFit &fit, double D)
{
    // The gradient of c + bD + aD² on (c, b, a) is (1, D, D²), so the rows and columns of the
    // matrix must keep that order: c first, then b, then a.
    const CurveFileCovariance &v = fit.covariance;
    const long double g[3] = {1, D, static_cast<long double>(D) * D};
    const long double m[3][3]
        = {{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}};
    // The variance is the sum of g[i] m[i][j] g[j]. At D = 2 the gradient is (1, 2, 4); with varC
    // = 0.0001, varB = 0.0004 and the rest 0 it is 0.0001 + 4 x 0.0004 = 0.0017, a standard
    // deviation of about 0.041.
    long double variance = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            variance += g[i] * m[i][j] * g[j];
    const double mean = static_cast<double>(fit.c + fit.b * g[1] + fit.a * g[2]);
    // With negative covariances the sum can cancel to slightly below zero by rounding; the floor
    // at 0 keeps the square root from giving a NaN that would reach the chart.
    return {mean, static_cast<double>(std::sqrt(std::max<long double>(variance, 0)))};
}

} // namespace

// Builds the widgets first, connects the signals after them and clears the results last. The order
// matters: clearResults() ends in drawCharts(), which uses the tables, fields, axes, series and
// chart views made before it, and filling the widgets before they are connected raises no edit.
CellDistributionsWindow::CellDistributionsWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::CellDistributions, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("CellDistributionsWindow"));
    // The least size the 1280 x 720 screen leaves room for; the panes scroll below it.
    setMinimumSize(QSize(900, 560));
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *splitter = named(new QSplitter(Qt::Horizontal, this), "Panes");
    outer->addWidget(splitter, 1);

    // The inputs at the left: the distributions and the fit.
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(8, 4, 4, 8);
    auto *data = named(
        new QGroupBox(QStringLiteral("Cells with 0, 1, 2, ... aberrations at each dose"), left),
        "DistributionsGroup");
    auto *dataLayout = new QVBoxLayout(data);
    Distributions = named(new QTableWidget(kStartRows, 1 + kStartClasses, data), "Distributions");
    Distributions->setMinimumHeight(220);
    Distributions->verticalHeader()->setDefaultSectionSize(20);
    Distributions->horizontalHeader()->setDefaultSectionSize(52);
    Distributions->setAccessibleName(
        QStringLiteral("Doses and their cells with 0, 1, 2, ... aberrations"));
    Distributions->setToolTip(QStringLiteral("A row a dose: the dose in Gy, then the numbers of "
                                             "cells with 0, 1, 2, ... aberrations (up to 49). "
                                             "A column is added as the last one is typed in; "
                                             "Ctrl+V pastes rows copied from a spreadsheet."));
    // Lets eventFilter() see the table's keys before the table does, which is how Ctrl+V and
    // Delete work on whole cells.
    Distributions->installEventFilter(this);
    // The table already has these columns; the call is for its headings, which
    // ensureClassColumns() writes even when nothing is added.
    ensureClassColumns(kStartClasses);
    Distributions->setColumnWidth(0, 76);
    dataLayout->addWidget(Distributions, 1);
    auto *fileRow = new QHBoxLayout;
    AddRowsButton = named(new QPushButton(QStringLiteral("Add &rows"), data), "AddRowsButton");
    AddRowsButton->setToolTip(QStringLiteral("Five more dose rows"));
    OpenDistributionsButton = named(new QPushButton(QStringLiteral("&Open distributions..."), data),
                                    "OpenDistributionsButton");
    OpenDistributionsButton->setToolTip(
        QStringLiteral("Read a CSV file: dose,0,1,2,... then a line a dose"));
    SaveDistributionsButton = named(new QPushButton(QStringLiteral("Sa&ve distributions..."), data),
                                    "SaveDistributionsButton");
    SaveDistributionsButton->setToolTip(
        QStringLiteral("Write the table as a CSV file: dose,0,1,2,..."));
    fileRow->addWidget(AddRowsButton);
    fileRow->addWidget(OpenDistributionsButton);
    fileRow->addWidget(SaveDistributionsButton);
    fileRow->addStretch(1);
    dataLayout->addLayout(fileRow);
    leftLayout->addWidget(data, 1);

    auto *fitGroup = named(new QGroupBox(QStringLiteral("Fit"), left), "FitGroup");
    auto *fitLayout = new QGridLayout(fitGroup);
    FormChoice = named(new QComboBox(fitGroup), "FormChoice");
    FormChoice->addItems(
        {QStringLiteral("c + bD + aD\u00b2"), QStringLiteral("c + bD (neutrons, high LET)")});
    FormChoice->setAccessibleName(QStringLiteral("Form of the curve"));
    FormChoice->setToolTip(
        QStringLiteral("The linear-quadratic curve, or a line for densely ionising radiation"));
    FitChoice = named(new QComboBox(fitGroup), "FitChoice");
    for (const char *name : kFitNames)
        FitChoice->addItem(QString::fromUtf8(name));
    FitChoice->setAccessibleName(QStringLiteral("Fit"));
    FitChoice->setToolTip(QStringLiteral("Poisson: maximum likelihood. Quasi-Poisson: its "
                                         "covariance times the Pearson chi-square/df when above 1. "
                                         "IAEA mean DI: times the mean dispersion index when above "
                                         "1. DI trend: each dose weighted by the "
                                         "straight line of DI on dose."));
    AssayChoice = named(new QComboBox(fitGroup), "AssayChoice");
    // The order is the one assay() indexes by, so an entry added here needs its CurveAssay at the
    // same place there.
    AssayChoice->addItems({QStringLiteral("Dicentrics"), QStringLiteral("Translocations"),
                           QStringLiteral("Micronuclei"), QStringLiteral("Other")});
    AssayChoice->setAccessibleName(QStringLiteral("Assay"));
    AssayChoice->setToolTip(
        QStringLiteral("What was scored: the curve file records it, and a window of another assay "
                       "says so when it reads the curve"));
    FitButton = named(new QPushButton(QStringLiteral("&Fit"), fitGroup), "FitButton");
    FitButton->setToolTip(QStringLiteral("Fit the curve to the distributions (Enter)"));
    SaveCurveButton
        = named(new QPushButton(QStringLiteral("Save &curve..."), fitGroup), "SaveCurveButton");
    SaveCurveButton->setToolTip(QStringLiteral("Save the fitted curve with its covariance as used "
                                               "(scaled where the fit scales it) as a curve file"));
    SendTotalsButton
        = named(new QPushButton(QStringLiteral("Send &totals to the main window"), fitGroup),
                "SendTotalsButton");
    SendTotalsButton->setToolTip(
        QStringLiteral("Fill the main window's calibration table with each dose's aberrations and "
                       "cells; its fit then gives "
                       "the Poisson fit"));
    fitLayout->addWidget(new QLabel(QStringLiteral("Curve:"), fitGroup), 0, 0);
    fitLayout->addWidget(FormChoice, 0, 1);
    fitLayout->addWidget(new QLabel(QStringLiteral("Fit:"), fitGroup), 1, 0);
    fitLayout->addWidget(FitChoice, 1, 1);
    fitLayout->addWidget(FitButton, 0, 2, 2, 1);
    fitLayout->addWidget(new QLabel(QStringLiteral("Assay:"), fitGroup), 2, 0);
    fitLayout->addWidget(AssayChoice, 2, 1);
    fitLayout->addWidget(SaveCurveButton, 3, 0, 1, 2);
    fitLayout->addWidget(SendTotalsButton, 4, 0, 1, 3);
    fitLayout->setColumnStretch(1, 1);
    leftLayout->addWidget(fitGroup);

    // The comparison: another curve (a published one) through the curve unit.
    auto *right = new QWidget;
    auto *compareGroup
        = named(new QGroupBox(QStringLiteral("Compare with another curve"), right), "CompareGroup");
    auto *compareLayout = new QVBoxLayout(compareGroup);
    Comparison = named(
        new CurveGroup(QStringLiteral("The other curve (published, or another laboratory's)"),
                       QStringLiteral("aberrations/cell"), compareGroup),
        "ComparisonCurve");
    Comparison->onOpenFile([this] { openComparisonCurve(); });
    compareLayout->addWidget(Comparison);
    auto *yieldsRow = new QHBoxLayout;
    yieldsRow->addWidget(new QLabel(QStringLiteral("Doses at the yields:"), compareGroup));
    CompareYields = named(new QLineEdit(QStringLiteral("0.1; 0.5"), compareGroup), "CompareYields");
    CompareYields->setAccessibleName(QStringLiteral("Yields to read both curves' doses at"));
    CompareYields->setToolTip(QStringLiteral("Aberrations per cell, separated by semicolons"));
    yieldsRow->addWidget(CompareYields, 1);
    CompareButton
        = named(new QPushButton(QStringLiteral("Co&mpare"), compareGroup), "CompareButton");
    CompareButton->setToolTip(
        QStringLiteral("The Wald test of the fitted curve against the other one"));
    yieldsRow->addWidget(CompareButton);
    compareLayout->addLayout(yieldsRow);
    WaldResult
        = resultField(compareGroup, "WaldResult", "Wald test",
                      "T = d'(V1 + V2)^-1 d over the coefficients with a variance, chi-square with "
                      "that many degrees of freedom, and z of each coefficient");
    compareLayout->addWidget(WaldResult);
    ComparisonTable = resultTable(
        compareGroup, "ComparisonTable", 0,
        {QStringLiteral("Yield"), QStringLiteral("Dose (Gy)"), QStringLiteral("Other curve (Gy)")},
        "Both curves' doses at the yields");
    ComparisonTable->setMinimumHeight(70);
    ComparisonTable->setToolTip(QStringLiteral("The dose each curve gives each yield"));
    compareLayout->addWidget(ComparisonTable);

    auto *leftScroll = named(new QScrollArea(splitter), "InputsScroll");
    leftScroll->setWidgetResizable(true);
    leftScroll->setFrameShape(QFrame::NoFrame);
    left->setMinimumWidth(440);
    leftScroll->setWidget(left);

    // The results at the right, the comparison under them.
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 8, 8);
    DoseTable
        = resultTable(right, "DoseTable", 0,
                      {QStringLiteral("Dose (Gy)"), QStringLiteral("N"), QStringLiteral("X"),
                       QStringLiteral("Yield"), QStringLiteral("\u03c3\u00b2"),
                       QStringLiteral("DI"), QStringLiteral("u")},
                      "Each dose's cells, aberrations, yield, variance, dispersion index and u");
    DoseTable->setToolTip(QStringLiteral("DI = \u03c3\u00b2/y; u beyond \u00b11.96 (marked *) says "
                                         "the dose is not Poisson at the 5 % level"));
    DoseTable->setMinimumHeight(160);
    rightLayout->addWidget(DoseTable, 2);
    auto *numbers = new QHBoxLayout;
    Coefficients = resultTable(right, "Coefficients", 3,
                               {QStringLiteral("Estimate"), QStringLiteral("Std. error")},
                               "The coefficients and their standard errors");
    Coefficients->setVerticalHeaderLabels(
        {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    // 88 pixels: three rows of the 20 set in resultTable(), with 28 over for the heading and the
    // frame, so that c, b and a show without scrolling.
    Coefficients->setFixedHeight(24 + 3 * 20 + 4);
    Coefficients->setToolTip(
        QStringLiteral("The standard errors are those of the covariance the fit gives"));
    Covariance = resultTable(right, "Covariance", 3,
                             {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")},
                             "The covariance of the coefficients, as it is to be used");
    Covariance->setVerticalHeaderLabels(
        {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")});
    Covariance->setFixedHeight(24 + 3 * 20 + 4);
    Covariance->setToolTip(
        QStringLiteral("The covariance as it is to be used: scaled where the fit scales it"));
    numbers->addWidget(Coefficients, 2);
    numbers->addWidget(Covariance, 3);
    rightLayout->addLayout(numbers);
    auto *stats = new QGridLayout;
    DispersionResult
        = resultField(right, "DispersionResult", "Dispersion phi",
                      "Poisson and quasi-Poisson: Pearson chi-square/df; mean DI: the mean of the "
                      "doses' DI; DI trend: the weighted chi-square/df");
    DispersionApplied
        = resultField(right, "DispersionApplied", "Dispersion applied",
                      "What the covariance was multiplied by: max(1, phi), 1 for Poisson");
    ChiSquare = resultField(right, "ChiSquare", "Pearson chi-square",
                            "Pearson's chi-square over the dose groups");
    DegreesOfFreedom = resultField(right, "DegreesOfFreedom", "Degrees of freedom",
                                   "Dose rows less the coefficients fitted");
    PValue = resultField(right, "PValue", "p-value", "The chi-square's upper tail probability");
    TrendResult = resultField(
        right, "TrendResult", "DI trend",
        "The least-squares line of DI on dose and the two-sided p of its slope (Student's t)");
    const std::pair<const char *, QLineEdit *> rows[] = {{"\u03c6:", DispersionResult},
                                                         {"Applied:", DispersionApplied},
                                                         {"\u03c7\u00b2:", ChiSquare},
                                                         {"df:", DegreesOfFreedom},
                                                         {"p:", PValue},
                                                         {"DI trend:", TrendResult}};
    // The first five pairs share row 0, each label in column 2i and its field in 2i + 1, so p
    // takes columns 8 and 9. The trend's text is a whole equation, so its field gets row 1 and
    // spans the nine columns 1 to 9.
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(QString::fromUtf8(rows[i].first), right);
        label->setBuddy(rows[i].second);
        if (i < 5) {
            stats->addWidget(label, 0, 2 * i);
            stats->addWidget(rows[i].second, 0, 2 * i + 1);
        } else {
            stats->addWidget(label, 1, 0);
            stats->addWidget(rows[i].second, 1, 1, 1, 9);
        }
    }
    rightLayout->addLayout(stats);

    // The two charts one over the other, each the pane's width.
    auto *charts = new QVBoxLayout;
    m_curveChart = new QChart;
    m_curveChart->legend()->hide();
    m_curveChart->setTitle(QStringLiteral("Curve, 95 % band, observed yields"));
    m_curveX = makeFixedAxis(QStringLiteral("Dose (Gy)"), 0, 5);
    m_curveY = makeFixedAxis(QStringLiteral("aberrations/cell"), 0, 1);
    m_curveChart->addAxis(m_curveX, Qt::AlignBottom);
    m_curveChart->addAxis(m_curveY, Qt::AlignLeft);
    m_curve = addLineSeries(m_curveChart, "Curve", QColor(0, 0, 160), 2, Qt::SolidLine);
    m_bandUpper = addLineSeries(m_curveChart, "Band upper", QColor(0, 0, 160), 1, Qt::DashLine);
    m_bandLower = addLineSeries(m_curveChart, "Band lower", QColor(0, 0, 160), 1, Qt::DashLine);
    m_observed = new QScatterSeries;
    m_observed->setMarkerSize(7);
    m_observed->setColor(QColor(200, 0, 0));
    m_curveChart->addSeries(m_observed);
    // A series can be attached to an axis only once both belong to the same chart, so the
    // addAxis() and addSeries() calls have to come before this.
    m_observed->attachAxis(m_curveX);
    m_observed->attachAxis(m_curveY);
    useFieldNumbers(m_curveChart);
    CurveChart = named(new ZoomChartView(m_curveChart, right), "CurveChart");
    CurveChart->setMinimumHeight(240);
    CurveChart->setAccessibleName(
        QStringLiteral("Chart of the curve with its band and the observed yields"));
    CurveChart->setToolTip(QStringLiteral("The curve with its 95 % band (delta method), the "
                                          "observed yields with 95 % error bars from their "
                                          "variance; drag to zoom"));
    m_diChart = new QChart;
    m_diChart->legend()->hide();
    m_diChart->setTitle(QStringLiteral("Dispersion index against dose"));
    m_diX = makeFixedAxis(QStringLiteral("Dose (Gy)"), 0, 5);
    m_diY = makeFixedAxis(QStringLiteral("DI"), 0, 2);
    m_diChart->addAxis(m_diX, Qt::AlignBottom);
    m_diChart->addAxis(m_diY, Qt::AlignLeft);
    m_poissonLine = addLineSeries(m_diChart, "Poisson", QColor(120, 120, 120), 1, Qt::DotLine);
    m_trend = addLineSeries(m_diChart, "Trend", QColor(0, 120, 0), 2, Qt::SolidLine);
    m_di = new QScatterSeries;
    m_di->setMarkerSize(7);
    m_di->setColor(QColor(0, 120, 0));
    m_diChart->addSeries(m_di);
    m_di->attachAxis(m_diX);
    m_di->attachAxis(m_diY);
    useFieldNumbers(m_diChart);
    DispersionChart = named(new ZoomChartView(m_diChart, right), "DispersionChart");
    DispersionChart->setMinimumHeight(180);
    DispersionChart->setAccessibleName(
        QStringLiteral("Chart of the dispersion index against dose"));
    DispersionChart->setToolTip(QStringLiteral(
        "Each dose's DI, the line DI = 1 of a Poisson dose and the least-squares trend"));
    charts->addWidget(CurveChart, 3);
    charts->addWidget(DispersionChart, 2);
    rightLayout->addLayout(charts, 3);
    Notes = named(new QPlainTextEdit(right), "Notes");
    Notes->setReadOnly(true);
    Notes->setFixedHeight(64);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setPlaceholderText(QStringLiteral("Notes on the fit"));
    Notes->setToolTip(QStringLiteral("What the fit needs the reader to know"));
    rightLayout->addWidget(Notes);
    rightLayout->addWidget(compareGroup);
    auto *rightScroll = named(new QScrollArea(splitter), "ResultsScroll");
    rightScroll->setWidgetResizable(true);
    rightScroll->setFrameShape(QFrame::NoFrame);
    // The minimum height exceeds the window's 660, so the results pane scrolls instead of
    // squeezing the charts and tables together.
    right->setMinimumSize(520, 1080);
    rightScroll->setWidget(right);
    splitter->addWidget(leftScroll);
    splitter->addWidget(rightScroll);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The inputs at their width, the results the rest.
    splitter->setSizes({460, kClientSize.width() - 460});

    // The base window gets Fit as its Count button, which is why no click of it is connected below
    // with the others.
    setCountButton(FitButton);
    placeNoticeInTopRow();
    connectGuarded(AddRowsButton, &QPushButton::clicked, this,
                   &CellDistributionsWindow::addRowsClick);
    connectGuarded(OpenDistributionsButton, &QPushButton::clicked, this,
                   &CellDistributionsWindow::openDistributionsClick);
    connectGuarded(SaveDistributionsButton, &QPushButton::clicked, this,
                   &CellDistributionsWindow::saveDistributionsClick);
    connectGuarded(SaveCurveButton, &QPushButton::clicked, this,
                   &CellDistributionsWindow::saveCurveClick);
    connectGuarded(SendTotalsButton, &QPushButton::clicked, this,
                   &CellDistributionsWindow::sendTotalsClick);
    connectGuarded(CompareButton, &QPushButton::clicked, this,
                   &CellDistributionsWindow::compareClick);
    // setItem() and setText() raise this signal as well as typing does, so code that fills the
    // table sets m_growing first to keep the handler from answering each cell.
    connectGuarded(Distributions, &QTableWidget::itemChanged, this,
                   &CellDistributionsWindow::distributionsEdited);
    watchInputs({FormChoice, FitChoice, AssayChoice});
    showsResults({DoseTable, Coefficients, Covariance, DispersionResult, DispersionApplied,
                  ChiSquare, DegreesOfFreedom, PValue, TrendResult, Notes, CurveChart,
                  DispersionChart});
    // Picks the read-only fields by the names given in resultField(), the Wald result included.
    // CompareYields is passed over because it is typed in, and the fields inside the comparison's
    // curve group are left to that group.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (!Comparison->isAncestorOf(e) && e->isReadOnly())
            setUpNumberField(e, e->accessibleName(), false);
    clearResults();
}

CellDistributionsWindow::~CellDistributionsWindow() = default;

// Besides opening the window, ties it to the main window: m_main is what sendTotalsClick() writes
// to, and the callback is what fills the comparison curve from the main one.
CellDistributionsWindow *CellDistributionsWindow::openFrom(QWidget *opener, MainFields main,
                                                           CommandUi &)
{
    const QString caption = opener->window()->windowTitle();
    auto *window = openWindow<CellDistributionsWindow>(WindowKind::CellDistributions, opener, [&] {
        return new CellDistributionsWindow(caption);
    });
    window->m_main.reset();
    // emplace() builds the value anew from a copy, so MainFields has to be copyable but need not
    // be assignable.
    window->m_main.emplace(main);
    // main is captured by value because the parameter is gone once openFrom() returns, while the
    // callback runs later, at a click.
    window->Comparison->onTakeMainCurve([window, main] {
        CurveFields f = window->Comparison->fields();
        copyCurveFromMain(f, main);
        // Replaces what an earlier curve file left behind. With no assay recorded,
        // comparisonCurve() takes this window's own assay for the other curve.
        window->m_comparisonKind = CurveCovarianceKind::Full;
        window->m_comparisonAssay.reset();
    });
    return window;
}

void CellDistributionsWindow::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    Distributions->setFocus();
    // A cell that was never filled has no item, so this is true for a new table and also when the
    // current cell is blank; the cursor then goes to the first dose.
    if (!Distributions->currentItem())
        Distributions->setCurrentCell(0, 0);
}

// Widens the table to hold the given number of classes and rewrites the headings. It does not
// remove columns: a caller that wants fewer has to cut the table first, as showDistributions()
// does.
void CellDistributionsWindow::ensureClassColumns(int classes)
{
    classes = std::clamp(classes, 1, kMaxAberrationClasses);
    // The flag's former value is put back at the end rather than false, because pasteIntoTable()
    // and showDistributions() call this with the flag already set and go on filling cells
    // afterwards.
    const bool was = m_growing;
    m_growing = true;
    if (Distributions->columnCount() < classes + 1)
        Distributions->setColumnCount(classes + 1);
    QStringList headings {QStringLiteral("Dose (Gy)")};
    // Starts at the column after the dose: with 7 columns k runs from 0 to 5, so column k + 1 is
    // headed k, the number of aberrations in each of its cells.
    for (int k = 0; k + 1 < Distributions->columnCount(); ++k)
        headings << QString::number(k);
    Distributions->setHorizontalHeaderLabels(headings);
    m_growing = was;
}

void CellDistributionsWindow::addRowsClick()
{
    Distributions->setRowCount(Distributions->rowCount() + 5);
}

void CellDistributionsWindow::distributionsEdited()
{
    // Changes made by the code itself end here. Without this a paste would grow the table and
    // report changed inputs once for every cell it sets.
    if (m_growing)
        return;
    growAsTyped();
    inputsChanged();
}

// A value typed into the last class column, or the last row, opens one more.
void CellDistributionsWindow::growAsTyped()
{
    if (m_growing)
        return;
    const int lastColumn = Distributions->columnCount() - 1;
    const int lastRow = Distributions->rowCount() - 1;
    // Both questions are answered before anything grows, so lastColumn and lastRow still mean the
    // edges the user typed at. The added column or row is empty, so one of each is enough.
    bool column = false, row = false;
    for (int r = 0; r <= lastRow; ++r)
        if (auto *item = Distributions->item(r, lastColumn);
            item && !item->text().trimmed().isEmpty())
            column = true;
    for (int c = 0; c <= lastColumn; ++c)
        if (auto *item = Distributions->item(lastRow, c); item && !item->text().trimmed().isEmpty())
            row = true;
    // The last column's index is also the number of classes, as column 0 is the dose. With 7
    // columns it is 6, and asking for 7 classes gives 8 columns; at kMaxAberrationClasses the
    // growth stops.
    if (column && lastColumn < kMaxAberrationClasses)
        ensureClassColumns(lastColumn + 1);
    if (row) {
        m_growing = true;
        // lastRow is an index and setRowCount() takes a count, so + 2 adds a single row: 12 rows
        // have lastRow 11 and become 13.
        Distributions->setRowCount(lastRow + 2);
        m_growing = false;
    }
}

// Handles the keys that reach the table itself. While a cell is open for typing its editor has the
// focus, so paste and delete there act on the text within that cell. Returning true keeps the
// table from handling the key again.
bool CellDistributionsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Distributions && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Paste)) {
            pasteIntoTable(QApplication::clipboard()->text());
            return true;
        }
        if (key->matches(QKeySequence::Delete)) {
            // The items stay with an empty text, which the readers below treat like a missing
            // item. m_growing is not set here, so each cleared cell goes through
            // distributionsEdited() and the results learn of the change.
            for (QTableWidgetItem *item : Distributions->selectedItems())
                item->setText(QString());
            return true;
        }
    }
    return ToolWindow::eventFilter(watched, event);
}

void CellDistributionsWindow::pasteIntoTable(const QString &pasted)
{
    // With no current cell Qt gives -1 for the row and the column; the paste then starts at the
    // first cell.
    const int row0 = std::max(0, Distributions->currentRow());
    const int column0 = std::max(0, Distributions->currentColumn());
    // The two-character break has to stand first in the pattern. Otherwise a Windows line end
    // would match as two breaks and put an empty line between the rows.
    QStringList lines = pasted.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // Spreadsheets end the copied text with a line break, which would become an extra row. Empty
    // lines between others are kept, so the rows below them stay in their places.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    m_growing = true;
    for (int i = 0; i < lines.size(); ++i) {
        // The separator is chosen for each line, and a tab wins over a comma. The line "0,5", tab,
        // "200" thus gives the two cells "0,5" and "200" instead of being cut at the comma.
        const QStringList cells
            = lines[i].split(lines[i].contains('\t') ? QChar('\t') : QChar(','));
        const int row = row0 + i;
        if (row >= Distributions->rowCount())
            Distributions->setRowCount(row + 1);
        // Counts columns with the dose among them, while ensureClassColumns() wants classes alone,
        // hence the - 1. Eight cells pasted at column 0 need 8 columns, which is 7 classes.
        const int needed
            = std::min<int>(column0 + static_cast<int>(cells.size()), kMaxAberrationClasses + 1);
        ensureClassColumns(needed - 1);
        // The second condition keeps column0 + j within the widest table allowed; cells further
        // right are not entered.
        for (int j = 0; j < cells.size() && column0 + j <= kMaxAberrationClasses; ++j)
            Distributions->setItem(row, column0 + j, new QTableWidgetItem(cells[j].trimmed()));
    }
    // The flag has to be down before growAsTyped(), which returns at once while it is set. The
    // whole paste then counts as a single change of the inputs.
    m_growing = false;
    growAsTyped();
    inputsChanged();
}

// Gives the rows in table order, or nothing after telling the user which row is wrong. An empty
// table is not an error here: it gives an empty list, and the callers or the fit deal with that.
std::optional<std::vector<DoseDistribution>> CellDistributionsWindow::readDistributions()
{
    std::vector<DoseDistribution> doses;
    for (int r = 0; r < Distributions->rowCount(); ++r) {
        auto cellText = [&](int c) {
            const QTableWidgetItem *item = Distributions->item(r, c);
            return item ? item->text().trimmed().toStdString() : std::string();
        };
        // A row counts as used if any cell has text, the dose or a count, so blank rows may stand
        // between doses. Messages still number the rows as the table shows them, the blank ones
        // included.
        bool any = false;
        for (int c = 0; c < Distributions->columnCount(); ++c)
            any = any || !cellText(c).empty();
        if (!any)
            continue; // an empty row
        const std::string where = "Row " + std::to_string(r + 1);
        DoseDistribution d;
        try {
            // A row with counts but no dose is refused rather than read as 0 Gy, which would make
            // it a control. The throw is caught below, where the row's number is put in front.
            if (cellText(0).empty())
                throw Error("it has counts but no dose");
            d.dose = static_cast<double>(toReal(cellText(0)));
            for (int c = 1; c < Distributions->columnCount(); ++c) {
                const std::string cell = cellText(c);
                // An empty cell stands for 0 and still takes its place, because the position in
                // d.cells is the class: cells[k] is the number of cells with k aberrations.
                if (cell.empty()) {
                    d.cells.push_back(0);
                    continue;
                }
                // Counts of cells: whole numbers, a negative one read so the fit names it.
                std::size_t used = 0;
                // stoll() stops at the first character that is no part of a whole number and
                // reports how far it got. For "12.5" used is 2 of 4 characters, so the cell is
                // refused instead of being read as 12. Text without digits, or a number too large,
                // throws; used is then 0, which cannot equal the length of a cell that is not
                // empty.
                long long count = 0;
                try {
                    count = std::stoll(cell, &used);
                } catch (const std::exception &) {
                    used = 0;
                }
                if (used != cell.size() || !(std::isdigit(static_cast<unsigned char>(cell.back()))))
                    throw Error("the cells with " + std::to_string(c - 1) + " aberrations, '" + cell
                                + "', are not a whole number");
                d.cells.push_back(count);
            }
        } catch (const std::exception &e) {
            ui().message(where + " of the distributions: " + sentenceEnd(e));
            return std::nullopt;
        }
        // Drops the zeros at the end, so that spare class columns do not alter the data: 100, 5,
        // 0, 0 becomes 100, 5. A row with a dose and nothing but zeros keeps its dose and an empty
        // list.
        while (!d.cells.empty() && d.cells.back() == 0)
            d.cells.pop_back();
        doses.push_back(std::move(d));
    }
    return doses;
}

void CellDistributionsWindow::showDistributions(const std::vector<DoseDistribution> &doses)
{
    // The + 1 leaves an empty class after the widest row, ready for typing, as growAsTyped()
    // would. A widest row of 8 classes gives 9 class columns, or 10 with the dose, as long as the
    // limit allows.
    std::size_t classes = kStartClasses;
    for (const DoseDistribution &d : doses)
        classes = std::max(classes, d.cells.size() + 1);
    m_growing = true;
    Distributions->clearContents();
    // ensureClassColumns() only adds columns, so the table is cut to its dose column first;
    // otherwise the width of an earlier, wider table would remain.
    Distributions->setColumnCount(1);
    ensureClassColumns(static_cast<int>(std::min<std::size_t>(classes, kMaxAberrationClasses)));
    // Leaves at least one empty row under the doses: 5 doses give the usual 12 rows, 15 give 16.
    Distributions->setRowCount(std::max<int>(kStartRows, static_cast<int>(doses.size()) + 1));
    for (std::size_t r = 0; r < doses.size(); ++r) {
        const int row = static_cast<int>(r);
        Distributions->setItem(
            row, 0, new QTableWidgetItem(QString::fromStdString(formatGeneral(doses[r].dose))));
        for (std::size_t k = 0; k < doses[r].cells.size(); ++k)
            Distributions->setItem(row, static_cast<int>(k) + 1,
                                   new QTableWidgetItem(QString::number(doses[r].cells[k])));
    }
    m_growing = false;
    inputsChanged();
}

// Runs one fit from the table to the screen and returns whether it succeeded. The old results go
// first, so a bad cell or a failed fit leaves the window empty rather than showing numbers that
// belong to other inputs.
bool CellDistributionsWindow::count()
{
    clearResults();
    const std::optional<std::vector<DoseDistribution>> doses = readDistributions();
    if (!doses)
        return false;
    const CurveForm form
        = FormChoice->currentIndex() == 1 ? CurveForm::Linear : CurveForm::LinearQuadratic;
    // The clamp turns the index -1 of a list with nothing chosen into the first kind, Poisson.
    const DistributionFitKind kind = kFitKinds[std::clamp(FitChoice->currentIndex(), 0, 3)];
    // A fit of at most 50 doses takes well under a millisecond: it runs on the window's thread.
    try {
        // If this throws, m_fit stays empty as clearResults() left it, so the actions that need a
        // fit keep refusing.
        m_fit = fitDistributions(*doses, form, kind);
    } catch (const std::exception &e) {
        ui().message(e.what());
        return false;
    }
    // The doses are kept with their fit because the table can be edited afterwards, while saving
    // and comparing build the curve file from the doses that were really fitted.
    m_fitted = *doses;
    showFit();
    // The other windows that take a curve may take this one, as its curve file would give it.
    keepDistributionsFit(curveFileOfFit(*m_fit, m_fitted, assay()));
    return true;
}

// m_fit must be emptied before drawCharts(), which draws whatever is there. DoseTable loses its
// rows, since their number depends on the data; the two coefficient tables keep their three headed
// rows and lose just the contents.
void CellDistributionsWindow::clearResults()
{
    m_fit.reset();
    m_fitted.clear();
    DoseTable->setRowCount(0);
    for (QTableWidget *t : {Coefficients, Covariance})
        t->clearContents();
    for (QLineEdit *e :
         {DispersionResult, DispersionApplied, ChiSquare, DegreesOfFreedom, PValue, TrendResult})
        e->clear();
    Notes->clear();
    drawCharts();
}

// Takes away the fit and the comparison made with it. The typed distributions, the choices and the
// other curve's fields stay.
void CellDistributionsWindow::clear()
{
    clearResults();
    m_comparison.reset();
    WaldResult->clear();
    ComparisonTable->setRowCount(0);
}

// Needs m_fit to be set; count() calls it right after storing the fit.
void CellDistributionsWindow::showFit()
{
    const DistributionFit &fit = *m_fit;
    DoseTable->setRowCount(static_cast<int>(fit.doses.size()));
    for (std::size_t i = 0; i < fit.doses.size(); ++i) {
        const DoseMoments &m = fit.doses[i];
        const int row = static_cast<int>(i);
        // A dose without u is not marked. The same bound decides the asterisk in the report, so
        // the window and the report agree.
        const bool beyond = m.u && std::fabs(*m.u) > kUTestBound;
        const std::string cells[]
            = {formatGeneral(m.dose),
               formatInteger(m.cells),
               formatInteger(m.aberrations),
               formatGeneral(m.yield),
               text(m.variance),
               text(m.dispersionIndex),
               m.u ? formatGeneral(*m.u) + (beyond ? " *" : "") : std::string()};
        for (int c = 0; c < 7; ++c) {
            QTableWidgetItem *item = resultItem(cells[c]);
            if (!m.note.empty())
                item->setToolTip(item->text() + QStringLiteral(" — ")
                                 + QString::fromStdString(m.note));
            // Column 6 is u. Its tooltip replaces the one set just above, so for a dose beyond the
            // bound this cell explains the asterisk, and the other six still give the number and
            // the note.
            if (c == 6 && beyond) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setToolTip(QStringLiteral("|u| > 1.96: not Poisson at the 5 % level"));
            }
            DoseTable->setItem(row, c, item);
        }
    }
    const CurveFileCovariance &v = fit.covariance;
    const double estimates[] = {fit.c, fit.b, fit.a};
    const double variances[] = {v.varC, v.varB, v.varA};
    const double matrix[3][3]
        = {{v.varC, v.covCB, v.covCA}, {v.covCB, v.varB, v.covBA}, {v.covCA, v.covBA, v.varA}};
    for (int i = 0; i < 3; ++i) {
        // Tells an estimated coefficient from a fixed one when the variance is 0. For i = 2 that
        // depends on the form, for i = 0 on whether c was held at zero, and b is always estimated.
        // In a linear fit a therefore shows "-" for its standard error, while an estimated
        // coefficient with zero variance shows 0.
        const bool free = variances[i] > 0
            || (i == 2 ? fit.form != CurveForm::Linear : !(i == 0 && fit.cHeldAtZero));
        Coefficients->setItem(i, 0, resultItem(formatGeneral(estimates[i])));
        Coefficients->setItem(
            i, 1, resultItem(free ? formatGeneral(std::sqrt(variances[i])) : std::string("-")));
        for (int j = 0; j < 3; ++j)
            Covariance->setItem(i, j, resultItem(formatGeneral(matrix[i][j])));
    }
    DispersionResult->setText(QString::fromStdString(text(fit.dispersion)));
    // No single factor exists when each dose has its own weight, so an absent value is shown as
    // words and not left blank like phi above.
    DispersionApplied->setText(QString::fromStdString(
        fit.dispersionApplied ? formatGeneral(*fit.dispersionApplied) : "by dose (DI trend)"));
    ChiSquare->setText(QString::fromStdString(formatGeneral(fit.chiSquare)));
    DegreesOfFreedom->setText(QString::fromStdString(formatInteger(fit.degreesOfFreedom)));
    PValue->setText(QString::fromStdString(text(fit.pValue)));
    // The slope stands for the whole trend: the intercept is read whenever the slope is there,
    // while the p of the slope may be missing by itself and then shows as "-".
    if (fit.trendSlope)
        TrendResult->setText(QString::fromStdString(
            "DI = " + formatGeneral(*fit.trendIntercept) + " + " + formatGeneral(*fit.trendSlope)
            + " D;  p(slope) = " + (fit.trendSlopeP ? formatGeneral(*fit.trendSlopeP) : "-")));
    std::string notes;
    for (const std::string &note : fit.notes)
        notes += (notes.empty() ? "" : "\n") + note;
    Notes->setPlainText(QString::fromStdString(notes));
    drawCharts();
}

// Redraws both charts from m_fit, or empty with default axes where there is no fit. The lasting
// series are emptied and refilled; the error bars are made anew, as their number follows the
// doses.
void CellDistributionsWindow::drawCharts()
{
    // removeSeries() gives the series back to the caller, so each bar has to be deleted here.
    // Emptying m_errorBars afterwards keeps the next redraw from touching deleted bars.
    for (QLineSeries *bar : m_errorBars) {
        m_curveChart->removeSeries(bar);
        delete bar;
    }
    m_errorBars.clear();
    m_curve->clear();
    m_bandUpper->clear();
    m_bandLower->clear();
    m_observed->clear();
    m_di->clear();
    m_trend->clear();
    m_poissonLine->clear();
    double maxDose = 5, maxYield = 1, maxDi = 2;
    if (m_fit) {
        const DistributionFit &fit = *m_fit;
        maxDose = 0;
        for (const DoseMoments &m : fit.doses)
            maxDose = std::max(maxDose, m.dose);
        // Leaves 5 % of room beyond the highest dose: 4 Gy gives an axis to 4.2 and curve points
        // 0.021 Gy apart. If every dose is 0 the axis ends at 1, as a range from 0 to 0 could not
        // be drawn.
        maxDose = maxDose > 0 ? maxDose * 1.05 : 1;
        maxYield = 0;
        QList<QPointF> curve, upper, lower;
        for (int i = 0; i <= kCurvePoints; ++i) {
            const double D = maxDose * i / kCurvePoints;
            const auto [mean, sd] = curveAt(fit, D);
            curve << QPointF(D, mean);
            upper << QPointF(D, mean + kBandZ * sd);
            lower << QPointF(D, mean - kBandZ * sd);
            // The band's upper edge sets the height, as it is not below the curve. The lower edge
            // may fall under zero at low doses; the axis starts at 0 and cuts it there.
            maxYield = std::max(maxYield, mean + kBandZ * sd);
        }
        m_curve->replace(curve);
        m_bandUpper->replace(upper);
        m_bandLower->replace(lower);
        for (const DoseMoments &m : fit.doses) {
            m_observed->append(m.dose, m.yield);
            // The half-width is 1.96 times the standard error of the mean, the root of variance
            // over cells. Where no variance could be computed the yield takes its place, since a
            // Poisson variance equals its mean: a yield of 0.25 in 100 cells gives 1.96 x 0.05 =
            // 0.098.
            const double half
                = kBandZ * std::sqrt(m.variance.value_or(m.yield) / static_cast<double>(m.cells));
            // A bar is a vertical line of two points at the same dose. Each is a series of its
            // own, because one series for all of them would join the bars to each other.
            auto *bar = new QLineSeries;
            bar->setColor(QColor(200, 0, 0));
            bar->append(m.dose, m.yield - half);
            bar->append(m.dose, m.yield + half);
            m_curveChart->addSeries(bar);
            bar->attachAxis(m_curveX);
            bar->attachAxis(m_curveY);
            m_errorBars.push_back(bar);
            maxYield = std::max(maxYield, m.yield + half);
            // A dose without a dispersion index gets no point instead of one at 0. The axis
            // reaches at least 2 and leaves 10 % above the highest index: 3 makes it end at 3.3.
            if (m.dispersionIndex) {
                m_di->append(m.dose, *m.dispersionIndex);
                maxDi = std::max(maxDi, *m.dispersionIndex * 1.1);
            }
        }
        if (fit.trendSlope)
            m_trend->replace({QPointF(0, *fit.trendIntercept),
                              QPointF(maxDose, *fit.trendIntercept + *fit.trendSlope * maxDose)});
        maxYield = maxYield > 0 ? maxYield * 1.05 : 1;
    }
    // Outside the condition, so the line DI = 1 is there before any fit too, up to the default 5
    // Gy.
    m_poissonLine->replace({QPointF(0, 1), QPointF(maxDose, 1)});
    m_curveX->setRange(0, maxDose);
    m_curveY->setRange(0, maxYield);
    m_diX->setRange(0, maxDose);
    m_diY->setRange(0, maxDi);
    m_curveX->setTickInterval(roundTickInterval(maxDose));
    m_curveY->setTickInterval(roundTickInterval(maxYield));
    m_diX->setTickInterval(roundTickInterval(maxDose));
    m_diY->setTickInterval(roundTickInterval(maxDi));
    // The full views take the same limits as the axes above, so both have to be changed together.
    CurveChart->setFullView(0, maxDose, 0, maxYield);
    DispersionChart->setFullView(0, maxDose, 0, maxDi);
}

void CellDistributionsWindow::openDistributionsClick()
{
    const std::optional<std::string> path = ui().chooseOpenFile({kDistributionsFilter, "csv"});
    if (!path)
        return;
    try {
        FileInput input(*path);
        std::string content;
        char buffer[65536];
        // The last read comes up short and sets the stream's end, yet its bytes still count:
        // gcount() gives how many arrived, and the loop stops afterwards.
        while (input.stream()) {
            input.stream().read(buffer, sizeof buffer);
            content.append(buffer, static_cast<std::size_t>(input.stream().gcount()));
            // 16u << 20 is 16,777,216 bytes. The test follows each block of 65,536, so a huge file
            // is given up soon after passing the limit and not read to its end.
            if (content.size() > (16u << 20))
                throw Error("it is too large for a table of cell distributions.");
        }
        const std::vector<DoseDistribution> doses = parseDistributionsCsv(content);
        // Checked for every dose before the table is touched, so a file that fails here or in the
        // parser leaves the typed distributions as they were. The table has no column for a class
        // beyond the limit.
        for (const DoseDistribution &d : doses)
            if (d.cells.size() > static_cast<std::size_t>(kMaxAberrationClasses))
                throw Error("it has more than 50 classes.");
        showDistributions(doses);
    } catch (const std::exception &e) {
        ui().message("The distributions file \"" + *path + "\" cannot be read: " + sentenceEnd(e));
    }
}

void CellDistributionsWindow::saveDistributionsClick()
{
    // The table is read before a path is asked for, so a bad cell is reported without the user
    // having chosen a file in vain.
    const std::optional<std::vector<DoseDistribution>> doses = readDistributions();
    if (!doses)
        return;
    const std::optional<std::string> path = ui().chooseSaveFile({kDistributionsFilter, "csv"});
    if (!path)
        return;
    try {
        writeFileAtomically(*path, distributionsCsv(*doses));
    } catch (const std::exception &e) {
        ui().message(e.what());
    }
}

void CellDistributionsWindow::saveCurveClick()
{
    // Both tests are needed: m_fit says whether there is a fit, results() whether it still belongs
    // to the inputs shown.
    if (!m_fit || results() != Results::Current) {
        ui().message(
            "Fit first: the curve saved is the one the fit shows for the distributions shown.");
        return;
    }
    const std::optional<std::string> path = ui().chooseSaveFile({kCurveFilter, "orbela-curve"});
    if (!path)
        return;
    try {
        writeCurveFile(*path, curveFileOfFit(*m_fit, m_fitted, assay()));
    } catch (const std::exception &e) {
        ui().message(e.what());
    }
}

// Works from the table as typed, without a fit. Each refusal comes before the first cell is
// written, so the main window's table is either filled completely or left as it was.
void CellDistributionsWindow::sendTotalsClick()
{
    if (!m_main) {
        ui().message("The main window is not there to take the totals.");
        return;
    }
    const std::optional<std::vector<DoseDistribution>> doses = readDistributions();
    if (!doses)
        return;
    if (doses->size() > static_cast<std::size_t>(kMainTableRows)) {
        ui().message("The main window's calibration table takes 20 doses; there are "
                     + std::to_string(doses->size()) + ".");
        return;
    }
    const std::vector<DoseTotals> totals = doseTotals(*doses);
    for (const DoseTotals &t : totals)
        if (t.aberrations > INT32_MAX || t.cells > INT32_MAX || t.cells < 0 || t.aberrations < 0) {
            ui().message("At " + formatGeneral(t.dose)
                         + " Gy the totals do not fit the main window's table.");
            return;
        }
    Grid &table = m_main->StringGrid1;
    // Goes over all 20 rows, not just the given ones, so nothing of an earlier calibration stays
    // below the new doses: with 5 totals, rows 1 to 5 are filled and 6 to 20 blanked. The grid's
    // data start at row 1, hence totals[row - 1].
    for (int row = 1; row <= kMainTableRows; ++row) {
        const bool given = row <= static_cast<int>(totals.size());
        const DoseTotals *t = given ? &totals[static_cast<std::size_t>(row - 1)] : nullptr;
        table.setCell(0, row, t ? formatGeneral(t->dose) : "");
        table.setCell(1, row, t ? formatInteger(t->aberrations) : "");
        table.setCell(2, row, t ? formatInteger(t->cells) : "");
    }
}

void CellDistributionsWindow::openComparisonCurve()
{
    CurveFields f = Comparison->fields();
    const std::optional<std::string> path = ui().chooseOpenFile({kCurveFilter, "orbela-curve"});
    if (!path)
        return;
    try {
        const CurveFile file = readCurveFile(*path);
        const std::string note = readCurveFileInto(f, file, assay());
        // The covariance kind and the assay are kept here for comparisonCurve(), which reads the
        // numbers back from the fields. They are set after both reads have succeeded, so a file
        // that cannot be used does not change them.
        m_comparisonKind = file.covarianceKind;
        m_comparisonAssay = file.assay;
        if (!note.empty())
            Notes->appendPlainText(QString::fromStdString(note));
    } catch (const std::exception &e) {
        ui().message("The curve file \"" + *path + "\" cannot be used: " + sentenceEnd(e));
    }
}

CurveAssay CellDistributionsWindow::assay() const
{
    // In the order of the entries in AssayChoice. An index of -1, with nothing chosen, is clamped
    // to the first, dicentrics.
    const CurveAssay assays[] = {CurveAssay::Dicentrics, CurveAssay::Translocations,
                                 CurveAssay::Micronuclei, CurveAssay::Other};
    return assays[std::clamp(AssayChoice->currentIndex(), 0, 3)];
}

// Builds the other curve from its fields as they stand at the time of the comparison, so edits
// made after a file was opened count. A bad field is reported and gives nothing.
std::optional<CurveFile> CellDistributionsWindow::comparisonCurve()
{
    CurveFields f = Comparison->fields();
    UncertaintyInput in;
    if (const std::optional<std::string> bad = readCurve(f, in)) {
        ui().message(*bad);
        return std::nullopt;
    }
    // The covariance as the other curve's choice uses it.
    double scale = 1;
    // A missing dispersion counts as 1. The quasi-Poisson choice applies the value as it is, the
    // automatic one only above 1: a dispersion of 0.8 scales the covariance by 0.8 in the first
    // and leaves it alone in the second, while 1.5 scales it in both.
    const double dispersion = in.dispersion.value_or(1);
    if (in.mode == OverdispersionMode::QuasiPoisson
        || (in.mode == OverdispersionMode::Automatic && dispersion > 1))
        scale = dispersion;
    CurveFile curve;
    curve.c = in.c;
    curve.b = in.b;
    curve.a = in.a;
    // The curve is a line only if a and its variance are both zero. An a estimated as exactly 0
    // but with a variance still counts as a coefficient of the linear-quadratic curve.
    curve.form
        = in.a == 0 && in.covariance.varA == 0 ? CurveForm::Linear : CurveForm::LinearQuadratic;
    const CurveCovariance &v = in.covariance;
    // One factor multiplies all six entries, so the correlations stay as they were and the
    // standard errors grow by its square root: 1.44 makes them 1.2 times as large.
    curve.covariance = {static_cast<double>(v.varC * scale),  static_cast<double>(v.covCB * scale),
                        static_cast<double>(v.covCA * scale), static_cast<double>(v.varB * scale),
                        static_cast<double>(v.covBA * scale), static_cast<double>(v.varA * scale)};
    // A covariance without covariances is one of standard errors only: the test is approximate.
    const bool diagonal = v.covCB == 0 && v.covCA == 0 && v.covBA == 0;
    curve.covarianceKind = diagonal ? CurveCovarianceKind::StandardErrorsOnly : m_comparisonKind;
    // A curve with no assay recorded is taken to be of the assay chosen in this window.
    curve.assay = m_comparisonAssay.value_or(assay());
    return curve;
}

// Clears the previous comparison first, so that after any refusal below no old test is left beside
// the message. The yields are read before the other curve, so a mistake in them is the first to be
// reported.
void CellDistributionsWindow::compareClick()
{
    m_comparison.reset();
    WaldResult->clear();
    ComparisonTable->setRowCount(0);
    if (!m_fit || results() != Results::Current) {
        ui().message("Fit first: the comparison is of the fitted curve with the other one.");
        return;
    }
    std::vector<double> yields;
    std::stringstream list(CompareYields->text().toStdString());
    std::string item;
    try {
        while (std::getline(list, item, ';')) {
            // Trims the spaces around each entry. For an entry of spaces alone the first erase
            // empties it, and the second then starts at npos + 1 = 0, which does nothing. "0.1;
            // 0.5;" thus gives two yields, and the empty end is passed over.
            item.erase(0, item.find_first_not_of(' '));
            item.erase(item.find_last_not_of(' ') + 1);
            if (!item.empty())
                yields.push_back(static_cast<double>(toReal(item)));
        }
    } catch (const std::exception &e) {
        ui().message("Doses at the yields: " + sentenceEnd(e));
        return;
    }
    const std::optional<CurveFile> other = comparisonCurve();
    if (!other)
        return;
    try {
        // The fitted side is turned into a curve file as in saveCurveClick(), so both curves reach
        // the test in the same form, each with its covariance already scaled.
        m_comparison = compareCurves(curveFileOfFit(*m_fit, m_fitted, assay()), *other, yields);
    } catch (const std::exception &e) {
        ui().message(e.what());
        return;
    }
    const CurveComparison &c = *m_comparison;
    WaldResult->setText(QString::fromStdString("T = " + text(c.waldChiSquare) + ", df "
                                               + formatInteger(c.degreesOfFreedom)
                                               + ", p = " + text(c.pValue) + ";  z(c) " + text(c.zC)
                                               + ", z(b) " + text(c.zB) + ", z(a) " + text(c.zA)));
    ComparisonTable->setRowCount(static_cast<int>(c.doses.size()));
    for (std::size_t i = 0; i < c.doses.size(); ++i) {
        const int row = static_cast<int>(i);
        ComparisonTable->setItem(row, 0, resultItem(formatGeneral(c.doses[i].yield)));
        ComparisonTable->setItem(row, 1, resultItem(text(c.doses[i].dose)));
        ComparisonTable->setItem(row, 2, resultItem(text(c.doses[i].doseWith)));
    }
    // Added under the notes of the fit, which stay; the next fit replaces them together.
    for (const std::string &note : c.notes)
        Notes->appendPlainText(QString::fromStdString(note));
}

// Needs m_fit to hold a fit. The tabs within a line separate the columns, so the heading and the
// dose rows must keep the same seven fields in the same order.
void CellDistributionsWindow::writeReport(ReportView &report)
{
    ReportView &r = report;
    const DistributionFit &fit = *m_fit;
    r.addLine(m_mainCaption);
    r.addLine("\t\t\t\tREPORT");
    r.addLine("");
    r.addLine("Calibration from cell distributions");
    r.addLine("");
    r.addLine("Dose (Gy)\tN\tX\tYield\tVariance\tDI\tu");
    for (const DoseMoments &m : fit.doses)
        r.addLine(formatGeneral(m.dose) + "\t" + formatInteger(m.cells) + "\t"
                  + formatInteger(m.aberrations) + "\t" + formatGeneral(m.yield) + "\t"
                  + text(m.variance) + "\t" + text(m.dispersionIndex) + "\t" + text(m.u)
                  + (m.u && std::fabs(*m.u) > kUTestBound ? " *" : ""));
    r.addLine("(* |u| > 1.96: the dose is not Poisson at the 5 % level)");
    r.addLine("");
    // The form and the kind of fit are named from the two lists and not from m_fit, so the lists
    // must still stand as they did at the fit.
    r.addLine("Curve: " + FormChoice->currentText().toStdString()
              + "; fit: " + FitChoice->currentText().toStdString());
    const CurveFileCovariance &v = fit.covariance;
    // The square roots are taken of the scaled variances. A coefficient that was not estimated has
    // variance 0 and is reported with sd 0, where the window shows "-".
    r.addLine("\tc = " + formatGeneral(fit.c) + "\tsd(c) = " + formatGeneral(std::sqrt(v.varC)));
    r.addLine("\tb = " + formatGeneral(fit.b) + "\tsd(b) = " + formatGeneral(std::sqrt(v.varB)));
    r.addLine("\ta = " + formatGeneral(fit.a) + "\tsd(a) = " + formatGeneral(std::sqrt(v.varA)));
    r.addLine("\tVar(c) = " + formatGeneral(v.varC) + "\tCov(c,b) = " + formatGeneral(v.covCB)
              + "\tCov(c,a) = " + formatGeneral(v.covCA));
    r.addLine("\tVar(b) = " + formatGeneral(v.varB) + "\tCov(b,a) = " + formatGeneral(v.covBA));
    r.addLine("\tVar(a) = " + formatGeneral(v.varA));
    r.addLine("\tPearson chi-square = " + formatGeneral(fit.chiSquare)
              + ", df = " + formatInteger(fit.degreesOfFreedom) + ", p = " + text(fit.pValue));
    r.addLine("\tDispersion phi = " + text(fit.dispersion) + "; applied to the covariance: "
              + (fit.dispersionApplied ? formatGeneral(*fit.dispersionApplied)
                                       : std::string("by dose (DI trend)")));
    if (fit.trendSlope)
        r.addLine("\tDI trend: DI = " + formatGeneral(*fit.trendIntercept) + " + "
                  + formatGeneral(*fit.trendSlope) + " D, p(slope) = " + text(fit.trendSlopeP));
    for (const std::string &note : fit.notes)
        r.addLine(note);
    // The comparison is optional and appears if one was made; a value it could not give is left
    // blank by text().
    if (m_comparison) {
        const CurveComparison &c = *m_comparison;
        r.addLine("");
        r.addLine("Compared with another curve");
        r.addLine("\tWald T = " + text(c.waldChiSquare)
                  + ", df = " + formatInteger(c.degreesOfFreedom) + ", p = " + text(c.pValue));
        r.addLine("\tz(c) = " + text(c.zC) + "\tz(b) = " + text(c.zB) + "\tz(a) = " + text(c.zA));
        for (const ComparedDose &d : c.doses)
            r.addLine("\tYield " + formatGeneral(d.yield) + ": " + text(d.dose)
                      + " Gy; the other curve " + text(d.doseWith) + " Gy");
        for (const std::string &note : c.notes)
            r.addLine(note);
    }
}

} // namespace orbela
