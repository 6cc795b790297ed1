/*
 * Builds the window that takes a background, the test levels, the numbers of cells and a curve,
 * and shows the limits as a table, a chart and a one-line verdict. The arithmetic and the input
 * checks are left to the characteristicLimits functions: fields() wraps the widgets in the
 * interfaces those functions read and write, so a command is a thin call followed by upkeep of the
 * window. openFrom checks the main window's coefficients, reuses or makes the window, then copies
 * the curve and the observation into it. The constructor has to make the widgets and both adapters
 * before it first calls fields(), which dereferences them.
 */
#include "assessment/characteristic_limits_window.h"

#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

constexpr QSize kClientSize(900, 660);
constexpr QSize kLeastSize(760, 560);

// Plain text keeps Qt from guessing at markup, so a caption holding characters such as < or &
// shows as written.
QLabel *fieldLabel(QWidget *parent, const char *name, const char *text)
{
    auto *label = named(new QLabel(QString::fromUtf8(text), parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// What each column of the table holds.
QString tableToolTip(int column, int)
{
    // The order is that of the table's columns, and the index is not checked: a column added to
    // Table needs its entry here too, or the lookup runs past the end.
    const char *const columns[] = {
        "n, the number of cells scored",
        "The decision threshold: the most aberrations in n cells still consistent with no "
        "exposure, at the level alpha (a count)",
        "The detection limit: the mean count in n cells that exceeds the decision threshold with "
        "the probability 1 - beta (aberrations)",
        "The minimum resolvable dose: the curve's dose of the yield (threshold + 1)/n (Gy)",
        "The dose at the detection limit: the curve's dose of its yield, 0 where it is at most c "
        "(Gy)",
    };
    return QString::fromUtf8(columns[column]);
}

// Which of the two background options is chosen.
class RateChosen : public FlagField
{
public:
    RateChosen(QRadioButton *rate, QRadioButton *control)
        : m_rate(rate)
        , m_control(control)
    { }
    // Reading one button is enough, since the two exclude each other.
    bool value() const override { return m_rate->isChecked(); }
    // Switches by checking the wanted button, never by unchecking the other: Qt does not let the
    // checked button of an exclusive pair be unchecked directly, so setChecked(false) on it would
    // change nothing.
    void setValue(bool value) override { (value ? m_rate : m_control)->setChecked(true); }

private:
    QRadioButton *m_rate;
    QRadioButton *m_control;
};

} // namespace

CharacteristicLimitsWindow::CharacteristicLimitsWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::CharacteristicLimits, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("CharacteristicLimitsWindow"));
    setMinimumSize(kLeastSize);
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 8);
    outer->addLayout(body, 1);

    auto *group = named(new QGroupBox(QString::fromUtf8(kClCaption), this), "GroupBox1");
    body->addWidget(group);
    auto *groupLayout = new QVBoxLayout(group);
    auto *inputs = new QHBoxLayout;
    groupLayout->addLayout(inputs);
    // Counts take the Whole filter; the rate, alpha and beta take Real. The filter only limits
    // what is typed, so ranges are still checked when counting.
    auto filtered = [](QWidget *parent, const char *name, CharacterFilter filter) {
        auto *edit = named(new FilteredLineEdit(filter, parent), name);
        edit->allowEditingShortcuts();
        return edit;
    };

    // The background: a control count or a known rate.
    auto *background = named(new QGroupBox(QStringLiteral("Background"), group), "GroupBox2");
    inputs->addWidget(background);
    auto *backgroundGrid = new QGridLayout(background);
    // Both radio buttons need the same parent: Qt makes sibling radio buttons exclusive, and
    // RateChosen and showBackgroundChoice rely on exactly one being chosen.
    ControlOption
        = named(new QRadioButton(QString::fromUtf8(kClControlOption), background), "ControlOption");
    RateOption
        = named(new QRadioButton(QString::fromUtf8(kClRateOption), background), "RateOption");
    backgroundGrid->addWidget(ControlOption, 0, 0);
    backgroundGrid->addWidget(
        fieldLabel(background, "ControlAberrationsLabel", kClControlAberrationsLabel), 0, 1);
    ControlAberrations = filtered(background, "ControlAberrations", CharacterFilter::Whole);
    backgroundGrid->addWidget(ControlAberrations, 0, 2);
    backgroundGrid->addWidget(fieldLabel(background, "ControlCellsLabel", kClControlCellsLabel), 1,
                              1);
    ControlCells = filtered(background, "ControlCells", CharacterFilter::Whole);
    backgroundGrid->addWidget(ControlCells, 1, 2);
    backgroundGrid->addWidget(RateOption, 2, 0);
    backgroundGrid->addWidget(fieldLabel(background, "RateLabel", kClRateLabel), 2, 1);
    BackgroundRate = filtered(background, "BackgroundRate", CharacterFilter::Real);
    backgroundGrid->addWidget(BackgroundRate, 2, 2);

    // The test's levels, the numbers of cells and the curve.
    auto *test = new QGridLayout;
    inputs->addLayout(test, 1);
    test->addWidget(fieldLabel(group, "AlphaLabel", kClAlphaLabel), 0, 0);
    auto *levels = new QHBoxLayout;
    test->addLayout(levels, 0, 1);
    Alpha = filtered(group, "Alpha", CharacterFilter::Real);
    levels->addWidget(Alpha, 1);
    levels->addSpacing(12);
    levels->addWidget(fieldLabel(group, "BetaLabel", kClBetaLabel));
    Beta = filtered(group, "Beta", CharacterFilter::Real);
    levels->addWidget(Beta, 1);
    levels->addSpacing(12);
    CountButton = named(new QPushButton(QStringLiteral("&Count"), group), "CountButton");
    CountButton->setMinimumSize(100, 27);
    levels->addWidget(CountButton);
    test->addWidget(fieldLabel(group, "CellNumbersLabel", kClCellNumbersLabel), 1, 0);
    // A plain line edit without a character filter, because the list may be separated by commas,
    // semicolons or blanks.
    CellNumbers = named(new QLineEdit(group), "CellNumbers");
    test->addWidget(CellNumbers, 1, 1);
    // The empty third row takes the spare height, so the two rows of inputs stay together at the
    // top beside the taller background box.
    test->setRowStretch(2, 1);

    auto *curveRow = new QHBoxLayout;
    groupLayout->addLayout(curveRow);
    curveRow->addWidget(fieldLabel(group, "CurveLabel", "Curve c, b, a:"));
    // Read-only for the user; the texts are set through fields(), from the main window or from a
    // curve file.
    auto copy = [group, curveRow](const char *name) {
        auto *edit = named(new QLineEdit(group), name);
        edit->setReadOnly(true);
        curveRow->addWidget(edit, 1);
        return edit;
    };
    CoefficientC = copy("CoefficientC");
    CoefficientB = copy("CoefficientB");
    CoefficientA = copy("CoefficientA");
    OpenCurveFileButton
        = named(new QPushButton(QStringLiteral("Open curve &file..."), group), "OpenCurveFile");
    OpenCurveFileButton->setToolTip(
        QStringLiteral("Takes c, b and a from a curve file (.orbela-curve) over the main "
                       "window's curve"));
    curveRow->addWidget(OpenCurveFileButton);
    // These two are hidden and in no layout. They carry the main window's observation, so that the
    // count command can read it through the same text fields as the typed inputs.
    ObservedAberrations = named(new QLineEdit(group), "ObservedAberrations");
    ObservedCells = named(new QLineEdit(group), "ObservedCells");
    ObservedAberrations->hide();
    ObservedCells->hide();

    Table = named(new QTableWidget(kClMaxCellNumbers, 5, group), "Table");
    Table->verticalHeader()->hide();
    // The counts are short; the two doses' headings are long.
    const int widths[] = {80, 140, 120};
    for (int column = 0; column < 3; ++column) {
        Table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
        Table->setColumnWidth(column, widths[column]);
    }
    for (int column = 3; column < 5; ++column)
        Table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    Table->horizontalHeader()->setMinimumSectionSize(150);
    Table->verticalHeader()->setDefaultSectionSize(20);
    Table->setWordWrap(false);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Room for six rows of the 20 pixels set above, as many as the default list has numbers, and
    // 28 pixels more: 148 in all. Further rows, up to 20, are reached by scrolling or by enlarging
    // the window.
    Table->setMinimumHeight(24 + 6 * 20 + 4);
    Table->setAccessibleName(QStringLiteral("Characteristic limits for each number of cells"));
    groupLayout->addWidget(Table, 1);
    Verdict = named(new QLineEdit(group), "Verdict");
    Verdict->setReadOnly(true);
    QFont smaller = Verdict->font();
    smaller.setPointSizeF(smaller.pointSizeF() - 1);
    Verdict->setFont(smaller);
    Verdict->setAccessibleName(QStringLiteral("Test of the observation"));
    groupLayout->addWidget(Verdict);

    // Both doses against the number of cells; a logarithmic axis spreads 20 to 1000 evenly.
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Doses against the number of cells"));
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    useFieldNumbers(chart);
    m_cellAxis = new QLogValueAxis;
    m_cellAxis->setTitleText(QStringLiteral("number of cells"));
    m_cellAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_cellAxis->setBase(10);
    // With -1 Qt works out the minor ticks from the base, so the axis needs its base of 10 set to
    // give the usual ticks at 20, 30 and so on.
    m_cellAxis->setMinorTickCount(-1);
    // The starting range, which a logarithmic axis needs to be above zero. It is repeated in
    // setFullView below, and fitChartToResults replaces both together.
    m_cellAxis->setRange(10, 1000);
    chart->addAxis(m_cellAxis, Qt::AlignBottom);
    m_doseAxis = makeFixedAxis(QStringLiteral("dose [Gy]"), 0, 2);
    chart->addAxis(m_doseAxis, Qt::AlignLeft);
    MinimumDoseSeries
        = addLineSeries(chart, "MinimumDoseSeries", QColor(0, 0, 160), 2, Qt::SolidLine);
    MinimumDoseSeries->setName(QString::fromUtf8(kClMinimumDoseHeading));
    MinimumDoseSeries->setPointsVisible(true);
    DetectionDoseSeries
        = addLineSeries(chart, "DetectionDoseSeries", QColor(160, 0, 0), 2, Qt::DashLine);
    DetectionDoseSeries->setName(QString::fromUtf8(kClDetectionDoseHeading));
    DetectionDoseSeries->setPointsVisible(true);
    // Dashes short enough to show as dashes in the legend's short line too.
    QPen dashed = DetectionDoseSeries->pen();
    // The lengths are in units of the pen's width, so the dashes grow with the line. pen() gives a
    // copy, which has to be set again to take effect.
    dashed.setDashPattern({2, 2});
    DetectionDoseSeries->setPen(dashed);
    // Each entry drawn as its series' line, in its colour and style.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setAlignment(Qt::AlignTop);
    Chart = named(new ZoomChartView(chart, group), "Chart");
    Chart->setFullView(10, 1000, 0, 2);
    Chart->setMinimumHeight(200);
    Chart->setAccessibleName(QStringLiteral("Chart of both doses against the number of cells"));
    // With stretch 2 against the table's 1, the chart gets the larger share of any extra height.
    groupLayout->addWidget(Chart, 2);

    // fields() dereferences both adapters, so they must exist before
    // setUpCharacteristicLimitsFields is called below and before any command runs.
    m_useRate = std::make_unique<RateChosen>(RateOption, ControlOption);
    m_table = std::make_unique<ResultTableField>(Table, false, tableToolTip);
    setCountButton(CountButton);
    placeNoticeInTopRow();
    connectGuarded(OpenCurveFileButton, &QPushButton::clicked, this,
                   &CharacteristicLimitsWindow::openCurveFile);
    // One connection covers both directions: choosing the control option unchecks RateOption,
    // which emits toggled as well.
    connectGuarded(RateOption, &QRadioButton::toggled, this,
                   &CharacteristicLimitsWindow::showBackgroundChoice);

    const std::pair<QLineEdit *, const char *> accessibleNames[] = {
        {ControlAberrations, kClControlAberrationsLabel},
        {ControlCells, kClControlCellsLabel},
        {BackgroundRate, kClRateLabel},
        {Alpha, kClAlphaLabel},
        {Beta, kClBetaLabel},
        {CellNumbers, kClCellNumbersLabel},
        {CoefficientC, "Coefficient c"},
        {CoefficientB, "Coefficient b"},
        {CoefficientA, "Coefficient a"},
    };
    // A screen reader gets the caption without its colon: "Alpha:" becomes "Alpha".
    for (const auto &[edit, name] : accessibleNames)
        edit->setAccessibleName(QString::fromUtf8(name).remove(QLatin1Char(':')));

    // What each field holds, in its unit; a number shows from its first digit, whole in the tip.
    const std::pair<QLineEdit *, const char *> numberFields[] = {
        {CoefficientC, "c, the main window's curve at no dose (aberrations/cell)"},
        {CoefficientB, "b, the main window's linear coefficient (aberrations/cell per Gy)"},
        {CoefficientA, "a, the main window's quadratic coefficient (aberrations/cell per Gy²)"},
    };
    for (const auto &[edit, what] : numberFields)
        setUpNumberField(edit, QString::fromUtf8(what));
    const std::pair<QLineEdit *, const char *> shortFields[] = {
        {ControlAberrations, "The aberrations scored in the unexposed control (a count)"},
        {ControlCells, "The cells scored in the control (a count)"},
        {BackgroundRate,
         "The background's aberrations per cell, taken as exact "
         "(aberrations/cell)"},
        {Alpha,
         "alpha, the probability of deciding on an exposure where there was none (the "
         "decision threshold's level, 0 to 1)"},
        {Beta, "beta, the probability of missing a count at the detection limit (0 to 1)"},
        {CellNumbers, "The numbers of cells to tabulate, separated by commas (at most 20)"},
        {Verdict,
         "The test of the main window's observation against the decision threshold for "
         "its number of cells"},
    };
    for (const auto &[edit, what] : shortFields)
        setUpNumberField(edit, QString::fromUtf8(what), false);
    ControlOption->setToolTip(
        QStringLiteral("The background from a control count: its aberrations and its cells"));
    RateOption->setToolTip(QStringLiteral("A known background rate, in aberrations per cell"));
    Table->setToolTip(QStringLiteral("The characteristic limits for each number of cells"));
    Chart->setToolTip(QStringLiteral(
        "Both doses against the number of cells (Gy). Drag down to the right to zoom, up or to "
        "the left for the whole chart; the context menu saves it"));

    keepInputs();
    // Only what the user sets by hand is listed. The curve and the observation are written by
    // openFrom and openCurveFile, which call resultsCleared themselves.
    watchInputs({ControlOption, RateOption, ControlAberrations, ControlCells, BackgroundRate, Alpha,
                 Beta, CellNumbers});
    showsResults({Table, Verdict, Chart});

    CharacteristicLimitsFields f = fields();
    setUpCharacteristicLimitsFields(f);
    // Called directly because toggled comes only on a change: if the start values leave RateOption
    // as it was, no signal would set which edits are enabled.
    showBackgroundChoice();
}

CharacteristicLimitsWindow::~CharacteristicLimitsWindow() = default;

// When the user cancels or the file cannot be used, the function returns early and the results on
// show stay, since they still belong to the curve in the fields.
void CharacteristicLimitsWindow::openCurveFile()
{
    CharacteristicLimitsFields f = fields();
    if (!characteristicLimitsOpenCurveFile(f, ui()))
        return;
    // The results were of the curve before.
    characteristicLimitsClearCommand(f);
    resultsCleared();
}

// Returns null when the main window's coefficients do not pass the check, so a caller has to test
// the result.
CharacteristicLimitsWindow *CharacteristicLimitsWindow::openFrom(QWidget *opener, MainFields main,
                                                                 CommandUi &mainUi)
{
    if (!characteristicLimitsMayOpen(main, mainUi))
        return nullptr;
    const QString caption = opener->window()->windowTitle();
    // Set only inside the factory, so it tells a new window from one already open. An open window
    // keeps its inputs as they are; restoring over them would discard what the user has typed
    // there.
    bool created = false;
    auto *window
        = openWindow<CharacteristicLimitsWindow>(WindowKind::CharacteristicLimits, opener, [&] {
              created = true;
              return new CharacteristicLimitsWindow(caption);
          });
    // What was typed stays for the next window (the control, the levels, the numbers of cells);
    // the curve and the observation are the main window's.
    if (created)
        window->restoreKeptInputs();
    // The main window's values are copied after the kept inputs are restored, so that the current
    // curve and observation have the last word.
    CharacteristicLimitsFields f = window->fields();
    characteristicLimitsOpen(f, main);
    window->resultsCleared();
    return window;
}

// The struct holds references, not copies: whatever a command writes shows in the widgets at once,
// and the struct must not be kept beyond the window's life. The designated initializers have to
// follow the declaration order of CharacteristicLimitsFields.
CharacteristicLimitsFields CharacteristicLimitsWindow::fields()
{
    WidgetFields &f = m_fields;
    return {.CoefficientC = f.of(CoefficientC),
            .CoefficientB = f.of(CoefficientB),
            .CoefficientA = f.of(CoefficientA),
            .UseRate = *m_useRate,
            .ControlAberrations = f.of(ControlAberrations),
            .ControlCells = f.of(ControlCells),
            .BackgroundRate = f.of(BackgroundRate),
            .Alpha = f.of(Alpha),
            .Beta = f.of(Beta),
            .CellNumbers = f.of(CellNumbers),
            .ObservedAberrations = f.of(ObservedAberrations),
            .ObservedCells = f.of(ObservedCells),
            .Table = *m_table,
            .Verdict = f.of(Verdict),
            .MinimumDoseSeries = f.of(MinimumDoseSeries),
            .DetectionDoseSeries = f.of(DetectionDoseSeries)};
}

void CharacteristicLimitsWindow::showEvent(QShowEvent *event)
{
    // The focus is set after the base class has handled the event, and goes to the chosen
    // background's first edit, because the other option's edits are disabled and cannot take it.
    SecondaryWindow::showEvent(event);
    (RateOption->isChecked() ? static_cast<QLineEdit *>(BackgroundRate)
                             : static_cast<QLineEdit *>(ControlAberrations))
        ->setFocus();
}

// Disabled edits keep their text, so switching to the other option and back loses nothing.
void CharacteristicLimitsWindow::showBackgroundChoice()
{
    const bool rate = RateOption->isChecked();
    ControlAberrations->setEnabled(!rate);
    ControlCells->setEnabled(!rate);
    BackgroundRate->setEnabled(rate);
}

// Fits both axes to the points now in the two series. With 20 to 1000 cells and a largest dose of
// 1.5 Gy, the cell axis runs from 10 to 1000 and the dose axis from 0 to 1.65.
void CharacteristicLimitsWindow::fitChartToResults()
{
    // The first point replaces the starting numbers of cells instead of being compared with them;
    // otherwise a list of 2000 and 5000 would still begin at 10. The dose starts at 0 because its
    // axis does.
    double cellsLow = 10, cellsHigh = 1000, doseHigh = 0;
    bool any = false;
    for (const QLineSeries *series : {MinimumDoseSeries, DetectionDoseSeries})
        for (const QPointF &p : series->points()) {
            cellsLow = any ? std::min(cellsLow, p.x()) : p.x();
            cellsHigh = any ? std::max(cellsHigh, p.x()) : p.x();
            doseHigh = std::max(doseHigh, p.y());
            any = true;
        }
    // Without a point, as when the curve reaches none of the yields, the axes keep their last
    // range.
    if (!any)
        return;
    // Whole decades around the numbers of cells, and round ticks above the largest dose.
    const double low = std::pow(10.0, std::floor(std::log10(cellsLow)));
    double high = std::pow(10.0, std::ceil(std::log10(cellsHigh)));
    // A single number of cells that is a power of ten, such as 100, gives 100 for both ends; the
    // upper end then becomes 1000, so that the range is not empty.
    if (high <= low)
        high = low * 10;
    // A tenth is left free above the largest dose. If all doses are 0 the top is 1, again to avoid
    // an empty range.
    const double top = doseHigh > 0 ? doseHigh * 1.1 : 1;
    m_cellAxis->setRange(low, high);
    m_doseAxis->setRange(0, top);
    m_doseAxis->setTickInterval(roundTickInterval(top));
    // The view must be given the same ranges as the axes, since this is what it goes back to when
    // the user leaves a zoom.
    Chart->setFullView(low, high, 0, top);
}

// The chart is fitted after a refused count too; its ranges then come from whatever points the
// series still hold.
bool CharacteristicLimitsWindow::count()
{
    CharacteristicLimitsFields f = fields();
    const bool counted = characteristicLimitsCountCommand(f, ui()).has_value();
    fitChartToResults();
    return counted;
}

// The axes are not fitted again here, so the empty chart keeps the ranges of the last count.
void CharacteristicLimitsWindow::clear()
{
    CharacteristicLimitsFields f = fields();
    characteristicLimitsClearCommand(f);
}

// The report is written from the fields as they stand at this moment. The main caption is the one
// given when the window was made; openFrom does not renew it in a window already open.
void CharacteristicLimitsWindow::writeReport(ReportView &report)
{
    CharacteristicLimitsFields f = fields();
    writeCharacteristicLimitsReport(f, m_mainCaption, report);
}

} // namespace orbela
