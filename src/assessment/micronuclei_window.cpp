/*
 * Lays out the window where a micronucleus sample is entered and its dose is shown, and joins the
 * widgets to the commands that do the work. The constructor builds the inputs at the left and the
 * results at the right, tells the base class which widgets are which, and writes the start texts
 * once all of them exist. After that the overrides that act on the data gather the widgets through
 * fields() and hand them to one command each, so nothing is calculated here. Between calls the
 * state is the widgets' contents and m_curveFileNote, which has no widget.
 */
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
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbela {

namespace {

constexpr QSize kClientSize(1100, 640);
// The two group boxes in the inputs column take this width less 18, so a change here moves them
// too.
constexpr int kInputsWidth = 548;
// Shared by the distribution grid, the height computed for its visible rows and the methods table;
// a separate value for one of them would cut rows off or leave a gap.
constexpr int kRowHeight = 20;

} // namespace

// The order of the steps matters: the base class's helpers create Methods, ChartLevel, Chart and
// Notes, and the lines after each helper use the pointer at once. Widgets get a Qt parent, which
// deletes them, so the raw pointers need no cleanup.
MicronucleiWindow::MicronucleiWindow(const QString &mainCaption)
    : CurveBandWindowOf(WindowKind::Micronuclei, "MicronucleiWindow", kClientSize, kClientSize,
                        mainCaption, CurveAssay::Micronuclei)
{
    // The inputs at the left, the results at the right: the sample's statistics, the methods,
    // the chart, the notes.
    const Columns columns = layOutColumns(QString::fromUtf8(kMnCaption), kInputsWidth);
    QGroupBox *frame = columns.frame;
    QWidget *group = columns.inputsParent;
    QVBoxLayout *left = columns.inputs;
    QVBoxLayout *right = columns.results;

    // The unit text is the one writeMicronucleiReport gives for the curve; the two have to stay
    // alike for the form and the report to agree.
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
    // Takes up the spare height below the two boxes, which keeps them at the top of the column.
    left->addStretch(1);
    auto *observationRow = new QHBoxLayout(observation);
    // Needs the full kMnClasses rows even though fewer are in sight, because readMicronuclei reads
    // every one of them.
    Distribution = makeDistributionGrid(observation, kMnClasses, kRowHeight);
    // Eleven classes in sight; the others (to 49) scroll into it.
    Distribution->setFixedHeight(distributionGridHeight(11, kRowHeight));
    Distribution->setAccessibleName(QStringLiteral("Distribution of micronuclei"));
    observationRow->addWidget(Distribution, 0, Qt::AlignTop);
    auto *countColumn = new QVBoxLayout;
    observationRow->addLayout(countColumn, 1);
    auto *hint = new QLabel(QStringLiteral("The number of binucleated cells with 0, 1, 2, … "
                                           "micronuclei; empty rows are 0."),
                            observation);
    hint->setObjectName(QStringLiteral("DistributionHint"));
    hint->setWordWrap(true);
    // A disabled label is drawn greyed, which sets the hint apart from the labels of fields.
    hint->setEnabled(false);
    countColumn->addWidget(hint);
    CountButton = named(new QPushButton(QStringLiteral("&Count"), observation), "CountButton");
    CountButton->setFixedSize(120, 27);
    countColumn->addWidget(CountButton, 0, Qt::AlignLeft);
    countColumn->addStretch(1);

    auto *stats = new QGridLayout;
    stats->setHorizontalSpacing(8);
    stats->setVerticalSpacing(4);
    right->addLayout(stats);
    // Makes a read-only result line: its text can be selected and copied but not typed over. The
    // accessible name given here is read again at the end of the constructor by the
    // setUpNumberField loop.
    auto result = [frame](const char *name, const char *accessible) {
        auto *e = named(new QLineEdit(frame), name);
        e->setReadOnly(true);
        e->setAccessibleName(QString::fromUtf8(accessible));
        e->setMinimumWidth(64);
        // A text longer than its field shows from its start.
        QObject::connect(e, &QLineEdit::textChanged, e, [e] { e->setCursorPosition(0); });
        return e;
    };
    // The label goes into `column` and its field into the next one, so pairs start at columns 0, 2
    // and 4. A span of 5 from column 0 lets the field fill columns 1 to 5, as the long verdict and
    // covariance texts need.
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
    // Only the columns with fields grow with the window; the label columns keep the width of their
    // texts.
    for (int column : {1, 3, 5})
        stats->setColumnStretch(column, 1);

    // The 6 columns are those that setUpMicronucleiFields heads and setMethodRow fills; a new
    // column has to be added in all three places and in the report's loops.
    makeMethodsTable(frame, kMnMethodRows, 6, kRowHeight);
    right->addWidget(Methods);

    auto *levelRow = new QHBoxLayout;
    right->addLayout(levelRow);
    auto *levelLabel = new QLabel(QStringLiteral("Band in the chart:"), frame);
    levelLabel->setObjectName(QStringLiteral("ChartLevelLabel"));
    levelRow->addWidget(levelLabel);
    // Creates ChartLevel, so it must come before the label's setBuddy and the layout call that use
    // the pointer.
    makeChartLevel(frame);
    levelLabel->setBuddy(ChartLevel);
    levelRow->addWidget(ChartLevel);
    levelRow->addStretch(1);

    makeChart(frame, QStringLiteral("MN/cell"));
    Chart->setMinimumHeight(200);
    // The stretch factor of 1 gives the chart the height left over by the statistics, the table
    // and the notes, whose own height is fixed.
    right->addWidget(Chart, 1);

    makeNotes(frame);
    Notes->setFixedHeight(82);
    right->addWidget(Notes);

    connectCurveBand({}, true);
    setCountButton(CountButton);
    placeNoticeInTopRow();

    // Every input of the Count; the band's level only redraws the chart.
    watchInputs(Curve->inputs());
    watchInputs({Distribution});
    // Matches what clearResults empties. A new result field belongs here, in MicronucleiFields, in
    // fields() and in clearResults, or an old value could outlive its sample.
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
    // The tips hold characters outside ASCII, such as … and ±, hence fromUtf8. Each pointer was
    // copied into the table above and is dereferenced here, so the table can only stand after the
    // widgets are made.
    for (const auto &[widget, tip] : tips)
        widget->setToolTip(QString::fromUtf8(tip));
    for (QLineEdit *e : {Cells, Micronuclei, Yield, Variance, DispersionIndex, UValue, UVerdict,
                         SigmaYield, Scale, Dose})
        setUpNumberField(e, e->accessibleName(), false);

    // Comes last because fields() dereferences the widgets and the setup writes to the grids, the
    // results and the chart.
    MicronucleiFields f = fields();
    setUpMicronucleiFields(f);
}

MicronucleiWindow::~MicronucleiWindow() = default;

// The CommandUi stays unused because a main window without a curve is no error here:
// micronucleiOpen answers that case with a note asking for a curve.
MicronucleiWindow *MicronucleiWindow::openFrom(QWidget *opener, MainFields main, CommandUi &)
{
    return openCurveWindow<MicronucleiWindow>(WindowKind::Micronuclei, opener, main);
}

// Overwrites the curve in the form with the main window's and clears the results, while the typed
// distribution stays.
void MicronucleiWindow::showMainCurve(const MainFields &main)
{
    MicronucleiFields f = fields();
    micronucleiOpen(f, main);
}

// Ignores the main window's fields: the curve and the distribution stay as typed, and only the
// results and the chart are cleared.
void MicronucleiWindow::keepOver(const MainFields &)
{
    MicronucleiFields f = fields();
    micronucleiClearCommand(f, false);
}

// Expects the new curve to be in the fields already, since micronucleiCurveTaken only stores the
// note and clears the results.
void MicronucleiWindow::curveReplaced(const std::string &note)
{
    MicronucleiFields f = fields();
    micronucleiCurveTaken(f, note);
}

// Builds a new set of references on each call and copies no text, so what a command writes through
// it appears in the widgets at once. The set must not outlive the window.
MicronucleiFields MicronucleiWindow::fields()
{
    WidgetFields &f = m_fields;
    // Designated initializers have to follow the order in which MicronucleiFields declares its
    // members; a member moved there must be moved here too.
    return {.curve = Curve->fields(),
            .distribution = *Distribution,
            .chart = chartFields(),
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

// Names the sample's grid and not the curve group above it.
QWidget *MicronucleiWindow::firstInput()
{
    return Distribution;
}

// Passes the window's own ui(), which receives the messages about bad input. The result is empty
// where reading or evaluating failed; a sample without a dose still returns its statistics.
std::optional<MicronucleiResult> MicronucleiWindow::countCommand()
{
    MicronucleiFields f = fields();
    return micronucleiCountCommand(f, ui());
}

// Goes further than keepOver and empties the distribution too; the curve and its file note remain.
void MicronucleiWindow::clearFields()
{
    MicronucleiFields f = fields();
    micronucleiClearCommand(f, true);
}

// Writes the texts as they stand and runs no Count first, so after a clearing the report has its
// labels with empty values.
void MicronucleiWindow::writeReport(ReportView &report)
{
    MicronucleiFields f = fields();
    writeMicronucleiReport(f, m_mainCaption, report);
}

} // namespace orbela
