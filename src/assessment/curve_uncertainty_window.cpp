/*
 * Builds the window that sets a dose beside its limits from several methods, and runs its Count.
 * The constructor lays out the inputs, result tables, chart and posterior panel; after that,
 * fields() hands the same widgets to the command functions as one set of references, and those
 * functions read and write them. count() runs the base class's Count first, then starts a two-dose
 * fit on a worker thread and works out the posterior from the same result. The fit comes back
 * through a queued call tagged with a generation number, so a fit from an earlier Count is not
 * shown. Whatever drops or replaces results, and the destructor, must first join that worker
 * through stopHeterogeneousFit().
 */
#include "assessment/curve_uncertainty_window.h"

#include "assessment/curve_band_chart.h"
#include "assessment/curve_group.h"
#include "assessment/heterogeneous_command.h"
#include "assessment/heterogeneous_group.h"
#include "assessment/posterior_panel.h"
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
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

// The size it opens at, the screen allowing; the least size fits a 1280 x 720 screen, the
// groups then scrolling.
constexpr QSize kClientSize(1180, 820);
constexpr QSize kLeastSize(860, 520);
// The tables' row sections, their fixed heights and the distribution grid all use this one height,
// so rows and frames stay in step when it changes.
constexpr int kRowHeight = 20;

// The text is set as plain, so a character such as "<" in a label is shown as it stands and not
// taken for markup.
QLabel *fieldLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A hint in grey under the fields it is about.
QLabel *hintLabel(QWidget *parent, const char *name, const QString &text)
{
    QLabel *hint = fieldLabel(parent, name, text);
    // Disabling the label is what turns it grey, in the colour the style gives to disabled text; a
    // label takes no input, so nothing else is lost.
    hint->setEnabled(false);
    return hint;
}

// A read-only table of a quantity, its lower limit, its estimate and its upper limit a row, as
// tall as its rows: the first column fixed, the three numbers sharing the rest.
QTableWidget *limitsTable(QWidget *parent, const char *name, int rows, int firstWidth)
{
    auto *table = named(new QTableWidget(rows, 4, parent), name);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->horizontalHeader()->setFixedHeight(24);
    table->setColumnWidth(0, firstWidth);
    for (int column = 1; column < 4; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    table->horizontalHeader()->setMinimumSectionSize(84);
    // No vertical bar is needed because the fixed height below holds the header and every row.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The 24 is the header's fixed height set above, and the two must change together. Five rows
    // give 24 + 5 * 20 = 124 pixels, three rows 84, each plus the frame at top and bottom.
    table->setFixedHeight(24 + rows * kRowHeight + 2 * table->frameWidth());
    // Three number columns at their least width of 84 beside the first one: 146 + 252 = 398 pixels
    // for the methods, 196 + 252 = 448 for the partial body, plus the frame.
    table->setMinimumWidth(firstWidth + 3 * 84 + 2 * table->frameWidth());
    return table;
}

// What each method's row is, with its level.
const char *const kMethodToolTips[] = {
    "Poisson only: the exact 95 % limits of the count (Garwood 1936), the curve taken as exact",
    "Merkle (1983): the curve's 83 % confidence band crossed with the yield's 83 % limits; "
    "together about 95 %",
    "Merkle (1983): the curve's 95 % confidence band crossed with the yield's 95 % limits; "
    "together at least 95 %, up to about 99 %",
    "Delta method: 95 % normal limits from the curve's covariance and the yield's variance "
    "(ISO 19238:2023, Annex D)",
    "Bayesian: the posterior's highest-density interval at its level (95 % unless typed "
    "otherwise) and its mode; see the posterior's group below",
};

// Row 0 is the heading and gets the column's text alone; rows 1 to 5 add the method's line, found
// at row - 1. Column 1, row 2 thus gives the lower limit's text and, under it, Merkle's 83 % one.
// The column is not checked, so it must be 0 to 3.
QString methodsToolTip(int column, int row)
{
    const char *const columns[] = {
        "The method of the limits",
        "The dose's lower limit at the method's level (Gy)",
        "The estimated dose, the same for every method (Gy)",
        "The dose's upper limit at the method's level (Gy)",
    };
    QString tip = QString::fromUtf8(columns[column]);
    if (row >= 1 && row <= 5)
        tip += QLatin1Char('\n') + QString::fromUtf8(kMethodToolTips[row - 1]);
    return tip;
}

// Works as methodsToolTip does, with three rows of quantities: column 3, row 2 gives the upper
// limit's text and then the dose's. The column must again be 0 to 3.
QString partialBodyToolTip(int column, int row)
{
    const char *const columns[] = {
        "The quantity of the partial-body estimate",
        "Its 95 % lower limit, by the delta method",
        "Dolphin's maximum-likelihood estimate",
        "Its 95 % upper limit, by the delta method",
    };
    const char *const rows[] = {
        "λ, the yield in the irradiated cells (aberrations/cell)",
        "The dose to the irradiated part of the body (Gy)",
        "F, the fraction of the body irradiated, corrected for the irradiated cells that did "
        "not reach division (%)",
    };
    // The texts hold characters outside ASCII, such as λ, so they are decoded as UTF-8.
    QString tip = QString::fromUtf8(columns[column]);
    if (row >= 1 && row <= 3)
        tip += QLatin1Char('\n') + QString::fromUtf8(rows[row - 1]);
    return tip;
}

} // namespace

// The order matters towards the end: the widgets come first, then the adapters made from them,
// then the lists of inputs and results, and last the start texts, which are written through
// fields() and so need all the others.
CurveUncertaintyWindow::CurveUncertaintyWindow(const QString &mainCaption)
    : CurveBandWindowOf(WindowKind::CurveUncertainty, "CurveUncertaintyWindow", kClientSize,
                        kLeastSize, mainCaption, CurveAssay::Dicentrics)
{
    QVBoxLayout *outer = layOutUnderTopBar();
    // The groups keep the size they need; on a small screen they scroll.
    auto *scroll = named(new QScrollArea(this), "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the window, while the scroll bars appear once the viewport is
    // smaller than the content's least size.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 0, 8, 8);

    auto *group = named(
        new QGroupBox(QStringLiteral("Dose with the calibration curve's uncertainty"), content),
        "GroupBox1");
    contentLayout->addWidget(group);
    auto *columns = new QHBoxLayout(group);
    columns->setSpacing(14);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 0);
    // Only the right column stretches, so a wider window gives its extra width to the results and
    // the chart, not to the inputs.
    columns->addLayout(right, 1);

    // The filter works on single characters as they are typed, so a field can still be empty or
    // hold an unusable number when Count reads it.
    auto edit = [](QWidget *parent, const char *name, CharacterFilter filter) {
        auto *e = named(new FilteredLineEdit(filter, parent), name);
        e->allowEditingShortcuts();
        return e;
    };

    // The curve and its covariance: a published curve is typed with both.
    Curve = named(new CurveGroup(QStringLiteral("Calibration curve"),
                                 QStringLiteral("aberrations/cell"), group),
                  "GroupBox2");
    left->addWidget(Curve);

    // The observation: its totals, or its distribution, which replaces them when filled.
    auto *observation = named(new QGroupBox(QStringLiteral("Observation"), group), "GroupBox3");
    left->addWidget(observation);
    auto *observationRow = new QHBoxLayout(observation);
    Distribution = makeDistributionGrid(observation, kUncClasses, kRowHeight);
    // Eleven classes in sight, as most distributions have; the others (to 49) scroll into it.
    Distribution->setFixedHeight(distributionGridHeight(11, kRowHeight));
    Distribution->setAccessibleName(QStringLiteral("Distribution of aberrations"));
    observationRow->addWidget(Distribution, 0, Qt::AlignTop);
    auto *totals = new QGridLayout;
    totals->setVerticalSpacing(5);
    observationRow->addLayout(totals, 1);
    // The next free row of the grid. addField and each line++ below move it on, so a field or hint
    // put in between takes its place without renumbering the others.
    int line = 0;
    auto addField = [&](const char *labelName, const QString &text, QWidget *field) {
        totals->addWidget(fieldLabel(observation, labelName, text), line, 0);
        totals->addWidget(field, line, 1);
        ++line;
    };
    Aberrations = edit(observation, "Aberrations", CharacterFilter::Whole);
    addField("AberrationsLabel", QStringLiteral("Aberrations observed:"), Aberrations);
    Cells = edit(observation, "Cells", CharacterFilter::Whole);
    addField("CellsLabel", QStringLiteral("Cells scored:"), Cells);
    totals->addWidget(hintLabel(observation, "DistributionHint",
                                QStringLiteral("A filled distribution replaces the totals.")),
                      line++, 0, 1, 2);
    ExposureTime = edit(observation, "ExposureTime", CharacterFilter::Real);
    addField("TLabel", QStringLiteral("t [h] ="), ExposureTime);
    LesionLifetime = edit(observation, "LesionLifetime", CharacterFilter::Real);
    addField("T0Label", QStringLiteral("t0 [h] ="), LesionLifetime);
    totals->addWidget(
        hintLabel(observation, "AcuteHint", QStringLiteral("Both empty for an acute exposure.")),
        line++, 0, 1, 2);
    MeanLethalDose = edit(observation, "MeanLethalDose", CharacterFilter::Real);
    addField("D0Label", QStringLiteral("D0 [Gy] ="), MeanLethalDose);
    totals->addWidget(hintLabel(observation, "D0Hint",
                                QStringLiteral("the mean lethal dose, for the partial body")),
                      line++, 0, 1, 2);
    CountButton = named(new QPushButton(QStringLiteral("&Count"), observation), "CountButton");
    CountButton->setMinimumSize(120, 27);
    totals->addWidget(CountButton, line++, 0, 1, 2, Qt::AlignLeft);
    // By now line is the row under the button; stretching it takes up the spare height, so the
    // fields stay together at the top.
    totals->setRowStretch(line, 1);

    // Dolphin's partial-body estimate of a filled distribution, beside the whole-body one.
    auto *partial
        = named(new QGroupBox(QStringLiteral("Partial-body (Dolphin)"), group), "GroupBox4");
    left->addWidget(partial);
    // Spare height goes under the groups. The two-dose group is inserted later by its position
    // after the partial-body group, which keeps it above this stretch; adding it at the end would
    // put it below.
    left->addStretch(1);
    auto *partialLayout = new QVBoxLayout(partial);
    auto *fractionRow = new QHBoxLayout;
    partialLayout->addLayout(fractionRow);
    fractionRow->addWidget(
        fieldLabel(partial, "IrradiatedCellsLabel",
                   QStringLiteral("Fraction of the cells scored that were irradiated (f):")));
    IrradiatedCells = named(new QLineEdit(partial), "IrradiatedCells");
    IrradiatedCells->setReadOnly(true);
    IrradiatedCells->setAccessibleName(QStringLiteral("Fraction of irradiated cells"));
    fractionRow->addWidget(IrradiatedCells);
    fractionRow->addStretch(1);
    PartialBody = limitsTable(partial, "PartialBody", 3, 196);
    PartialBody->setAccessibleName(QStringLiteral("Partial-body estimate and its limits"));
    partialLayout->addWidget(PartialBody);
    PartialBodyNotes = named(new QPlainTextEdit(partial), "PartialBodyNotes");
    PartialBodyNotes->setReadOnly(true);
    PartialBodyNotes->setMinimumHeight(56);
    PartialBodyNotes->setAccessibleName(QStringLiteral("Which estimate the u-test supports"));
    PartialBodyNotes->setPlaceholderText(
        QStringLiteral("Fill the distribution for a partial-body estimate."));
    partialLayout->addWidget(PartialBodyNotes, 1);
    // The fit of two doses to the same distribution, under it.
    Heterogeneous = new HeterogeneousGroup(group);
    left->insertWidget(left->indexOf(partial) + 1, Heterogeneous);

    // The results.
    auto *results = new QGridLayout;
    results->setVerticalSpacing(5);
    right->addLayout(results);
    auto result = [group](const char *name) {
        auto *e = named(new QLineEdit(group), name);
        e->setReadOnly(true);
        return e;
    };
    results->addWidget(fieldLabel(group, "DoseLabel", QStringLiteral("Estimated dose [Gy]:")), 0,
                       0);
    Dose = result("Dose");
    Dose->setAccessibleName(QStringLiteral("Estimated dose"));
    results->addWidget(Dose, 0, 1);
    results->addWidget(fieldLabel(group, "ChartLevelLabel", QStringLiteral("Band in the chart:")),
                       0, 2, Qt::AlignRight);
    makeChartLevel(group);
    results->addWidget(ChartLevel, 0, 3);

    // Five rows: the four methods, and the posterior's as the last, which is filled separately
    // from them.
    Methods = limitsTable(group, "Methods", 5, 146);
    Methods->setAccessibleName(QStringLiteral("Dose limits of each method"));
    results->addWidget(Methods, 1, 0, 1, 4);

    results->addWidget(fieldLabel(group, "ScaleLabel", QStringLiteral("Overdispersion:")), 2, 0);
    ScaleResult = result("ScaleResult");
    ScaleResult->setAccessibleName(QStringLiteral("Overdispersion and the covariance"));
    results->addWidget(ScaleResult, 2, 1, 1, 3);
    results->addWidget(
        fieldLabel(group, "DispersionIndexLabel", QStringLiteral("Dispersion index:")), 3, 0);
    DispersionIndex = result("DispersionIndex");
    DispersionIndex->setAccessibleName(QStringLiteral("Dispersion index"));
    results->addWidget(DispersionIndex, 3, 1);
    results->addWidget(fieldLabel(group, "ULabel", QStringLiteral("u - value:")), 3, 2,
                       Qt::AlignRight);
    UValue = result("UValue");
    UValue->setAccessibleName(QStringLiteral("u - value"));
    results->addWidget(UValue, 3, 3);
    results->setColumnStretch(1, 1);
    results->setColumnStretch(3, 1);

    // The curve, its band, the yield's limits across and the doses' limits up: where the band
    // crosses the yield's limits are the dose's limits.
    makeChart(group, QStringLiteral("aberrations/cell"));
    Chart->setMinimumSize(360, 220);
    right->addWidget(Chart, 1);

    makeNotes(group);
    Notes->setMinimumHeight(70);
    // The upper bound keeps long notes from taking the chart's room: spare height in this column
    // goes to the chart, which has the stretch, and longer notes scroll.
    Notes->setMaximumHeight(172);
    right->addWidget(Notes);

    connectCurveBand(methodsToolTip);
    // fields() dereferences this adapter and the next, so it must not be called before both exist.
    // They are members because the struct it returns holds references, which would dangle on
    // temporaries.
    m_partialBody = std::make_unique<ResultTableField>(PartialBody, true, partialBodyToolTip);
    m_partialBodyNotes = std::make_unique<PlainTextEditField>(PartialBodyNotes);
    setCountButton(CountButton);
    placeNoticeInTopRow();

    // The labels are not tied to their fields as buddies, so each input is given its name for
    // screen readers here.
    const std::pair<QLineEdit *, const char *> accessibleNames[] = {
        {Aberrations, "Aberrations observed"},
        {Cells, "Cells scored"},
        {ExposureTime, "t [h]"},
        {LesionLifetime, "t0 [h]"},
        {MeanLethalDose, "D0 [Gy]"},
    };
    for (const auto &[e, name] : accessibleNames)
        e->setAccessibleName(QString::fromUtf8(name));

    // What each field holds, in its unit; a number shows from its first digit, whole in the tip.
    const std::pair<QLineEdit *, const char *> numberFields[] = {
        {Aberrations, "The aberrations observed in the cells scored (a count)"},
        {Cells, "The cells scored (a count)"},
        {ExposureTime, "t, the duration of a protracted exposure (h); empty for an acute one"},
        {LesionLifetime,
         "t0, the mean lifetime of the chromosome breaks (h); empty for an "
         "acute exposure"},
        {MeanLethalDose,
         "D0, the mean lethal dose of the irradiated lymphocytes (Gy), for the "
         "fraction of the body irradiated"},
    };
    for (const auto &[e, what] : numberFields)
        setUpNumberField(e, QString::fromUtf8(what));
    // Results of four decimals, and a text as wide as its row lets it be.
    const std::pair<QLineEdit *, const char *> resultFields[] = {
        {Dose, "The estimated dose: the curve's dose of the observed yield (Gy)"},
        {DispersionIndex,
         "The distribution's dispersion index, its variance over its mean (no "
         "unit; 1 for a Poisson distribution)"},
        {UValue,
         "The u-test of the dispersion index: beyond ±1.96 the distribution is not "
         "Poisson at the 5 % level"},
        {IrradiatedCells,
         "f, the fraction of the cells scored that were irradiated (Dolphin's "
         "maximum-likelihood estimate; no unit)"},
        {ScaleResult,
         "The curve's overdispersion (chi-square/df) and whether the covariance is "
         "scaled by it"},
    };
    for (const auto &[e, what] : resultFields) {
        setUpNumberField(e, QString::fromUtf8(what), false);
        e->setMinimumWidth(96);
    }
    Distribution->setToolTip(QStringLiteral("The cells scored with 0, 1, … 10 aberrations "
                                            "(counts); filled, it replaces the totals"));
    ChartLevel->setToolTip(QStringLiteral(
        "The level of the band and of the yield's limits drawn: 83 % (together about 95 %) or "
        "95 %"));
    Methods->setToolTip(QStringLiteral("Each method's limits of the dose (Gy)"));
    PartialBody->setToolTip(QStringLiteral("Dolphin's partial-body estimate and its 95 % limits"));
    Notes->setToolTip(QStringLiteral("Notes on the limits: why a method gives none, what the band "
                                     "allows"));
    PartialBodyNotes->setToolTip(QStringLiteral("Which estimate the u-test supports, or why "
                                                "Dolphin's method gives none"));
    Chart->setToolTip(QStringLiteral(
        "The curve with its band, the yield with its limits across and the dose with its limits "
        "up (Gy). Drag down to the right to zoom, up or to the left for the whole chart; the "
        "context menu saves it"));

    // Every input of the Count; the band's level only redraws the chart.
    watchInputs(Curve->inputs());
    watchInputs({Aberrations, Cells, Distribution, ExposureTime, LesionLifetime, MeanLethalDose});
    showsResults({Dose, Methods, ScaleResult, DispersionIndex, UValue, Notes, IrradiatedCells,
                  PartialBody, PartialBodyNotes, Heterogeneous->Values, Heterogeneous->Notes,
                  Chart});

    // The posterior in its own group under the others.
    Posterior = new PosteriorPanel(content);
    contentLayout->addWidget(Posterior);
    // The posterior is worked out within count(), so its own inputs are watched in the same way as
    // the observation's.
    watchInputs({Posterior->PriorMax, Posterior->Thresholds, Posterior->Level});
    showsResults({Posterior->Figures, Posterior->PosteriorNotes, Posterior->DensityChart});

    CurveUncertaintyFields f = fields();
    setUpCurveUncertaintyFields(f);
}

// The worker writes into this object, so it has to be joined before the members go; destroying a
// std::thread that is still joinable would also end the program. A queued call not yet delivered
// is dropped by Qt along with its receiver.
CurveUncertaintyWindow::~CurveUncertaintyWindow()
{
    stopHeterogeneousFit();
}

// The check speaks through the main window's ui, because no window of this kind need exist yet;
// when it refuses, nothing is opened and the caller gets a null pointer.
CurveUncertaintyWindow *CurveUncertaintyWindow::openFrom(QWidget *opener, MainFields main,
                                                         CommandUi &mainUi)
{
    if (!curveUncertaintyMayOpen(main, mainUi))
        return nullptr;
    return openCurveWindow<CurveUncertaintyWindow>(WindowKind::CurveUncertainty, opener, main);
}

void CurveUncertaintyWindow::showMainCurve(const MainFields &main)
{
    CurveUncertaintyFields f = fields();
    curveUncertaintyOpen(f, main);
}

void CurveUncertaintyWindow::keepOver(const MainFields &main)
{
    CurveUncertaintyFields f = fields();
    // The observation is the main window's, where samples are counted: a new one there replaces
    // the totals, and the distribution that belonged to the old one.
    const ObservationTexts observed = readMainObservation(main);
    // Must be read before the totals are overwritten below. The texts are compared, not the
    // numbers, so "040" and "40" count as different samples. With 25 in 500 here and in the main
    // window the distribution stays; with 30 in 500 there, it is cleared and the new totals are
    // put in.
    const bool sameSample
        = f.aberrations.text() == observed.aberrations && f.cells.text() == observed.cells;
    curveUncertaintyClearCommand(f, !sameSample);
    f.aberrations.setText(observed.aberrations);
    f.cells.setText(observed.cells);
}

void CurveUncertaintyWindow::curveReplaced(const std::string &note)
{
    CurveUncertaintyFields f = fields();
    // The observation does not depend on the curve, so the totals and the distribution stay and
    // only the results go. The note is written afterwards because the notes are among those
    // results.
    curveUncertaintyClearCommand(f, false);
    f.notes.setText(note);
}

void CurveUncertaintyWindow::clearFields()
{
    CurveUncertaintyFields f = fields();
    curveUncertaintyClearCommand(f);
}

// Besides what the base class drops, this window has to empty the two-dose fit and the posterior.
// The worker is stopped before the group is emptied, so that no late fit can fill it again.
void CurveUncertaintyWindow::dropResults()
{
    CurveBandWindowOf::dropResults();
    // A two-dose fit still running belongs to the results gone.
    stopHeterogeneousFit();
    m_heterogeneous.reset();
    Heterogeneous->show(std::nullopt);
    Posterior->clear();
}

// The struct holds references, not copies: setting a text through it changes the widget at once,
// and it must not outlive the window. The initialisers have to follow the order in which the
// struct declares its members, or they do not compile.
CurveUncertaintyFields CurveUncertaintyWindow::fields()
{
    WidgetFields &f = m_fields;
    return {.curve = Curve->fields(),
            .aberrations = f.of(Aberrations),
            .cells = f.of(Cells),
            .distribution = *Distribution,
            .t = f.of(ExposureTime),
            .t0 = f.of(LesionLifetime),
            .chart = chartFields(),
            .dose = f.of(Dose),
            .methods = *m_methods,
            .scaleResult = f.of(ScaleResult),
            .dispersionIndex = f.of(DispersionIndex),
            .uValue = f.of(UValue),
            .notes = *m_notes,
            .meanLethalDose = f.of(MeanLethalDose),
            .irradiatedCells = f.of(IrradiatedCells),
            .partialBody = *m_partialBody,
            .partialBodyNotes = *m_partialBodyNotes};
}

QWidget *CurveUncertaintyWindow::firstInput()
{
    return Aberrations;
}

std::optional<UncertaintyResult> CurveUncertaintyWindow::countCommand()
{
    CurveUncertaintyFields f = fields();
    // The remaining arguments keep their defaults, so the chart is drawn and no covariance check
    // made beforehand is passed in.
    return curveUncertaintyCountCommand(f, ui());
}

// Runs the methods first and the two later estimates only if they came to the end. m_shown is
// dereferenced only past the failure return. On failure the two-dose group and the posterior are
// emptied too, so nothing from the previous sample is left beside the message.
bool CurveUncertaintyWindow::count()
{
    const bool counted = CurveBandWindowOf::count();
    // The previous sample's fit and posterior go with its methods, whatever this Count gives.
    stopHeterogeneousFit();
    m_heterogeneous.reset();
    Heterogeneous->show(std::nullopt);
    if (!counted) {
        Posterior->clear();
        return false;
    }
    CurveUncertaintyFields f = fields();
    // When the Count yields no input for a two-dose fit, none is started and the group stays empty
    // as set above.
    if (const std::optional<HeterogeneousInput> input = heterogeneousInputOfCount(f, *m_shown))
        startHeterogeneousFit(*input);
    // The posterior is counted on the window's own thread while the fit may still be running on
    // its worker. It follows the base Count because it adds its row to the methods table.
    Posterior->count(f, *m_shown, ui());
    return true;
}

// The previous worker must already be joined, as count() does through stopHeterogeneousFit():
// assigning to a std::thread that is still joinable ends the program.
void CurveUncertaintyWindow::startHeterogeneousFit(const HeterogeneousInput &input)
{
    // The number marks this fit. If the first fit is 1, the next Count's stop makes it 2 and its
    // start 3; a queued call still carrying 1 then finds 3 and does nothing.
    const unsigned generation = ++m_fitGeneration;
    m_fitPending = true;
    Heterogeneous->showFitting();
    // The worker reads nothing of the window: the input is a copy, and it writes only m_fitDone,
    // which the window reads after joining it.
    m_fitWorker = std::thread([this, generation, input] {
        m_fitDone = evaluateHeterogeneousInput(input);
        // Widgets may be touched only on the window's thread, so the worker does not show the fit
        // itself but queues a call for that thread's event loop. The result is stored before the
        // call is posted.
        QMetaObject::invokeMethod(
            this, [this, generation] { takeHeterogeneousFit(generation); }, Qt::QueuedConnection);
    });
}

// Reached in two ways: by the worker's queued call, and directly from writeReport(). Whichever
// comes first takes the fit and clears m_fitPending, so the other returns at once.
void CurveUncertaintyWindow::takeHeterogeneousFit(unsigned generation)
{
    if (generation != m_fitGeneration || !m_fitPending)
        return; // a fit of an earlier Count, or one taken already
    // Joining makes the worker's write to m_fitDone visible here. From the queued call the wait is
    // short, the fit being finished; from a report it may last as long as the fit does.
    if (m_fitWorker.joinable())
        m_fitWorker.join();
    m_fitPending = false;
    m_heterogeneous = std::move(m_fitDone);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    m_fitDone.reset();
    Heterogeneous->show(m_heterogeneous);
}

// Can be called with no fit running, when it only moves the generation on. Joining comes first,
// since the worker may write m_fitDone until then; the new generation then disowns a call it has
// already queued, and the unread result is dropped.
void CurveUncertaintyWindow::stopHeterogeneousFit()
{
    // A fit takes milliseconds: waiting for it is simpler than cancelling it.
    if (m_fitWorker.joinable())
        m_fitWorker.join();
    ++m_fitGeneration;
    m_fitPending = false;
    m_fitDone.reset();
}

void CurveUncertaintyWindow::writeReport(ReportView &report)
{
    CurveUncertaintyFields f = fields();
    // The parts follow the window: the methods, then the two-dose fit if there is one, then the
    // posterior.
    writeCurveUncertaintyReport(f, m_mainCaption, report);
    // Passing the current generation means the call is not turned away as outdated; it joins the
    // worker and also shows the fit in the window. The queued call that arrives later finds
    // nothing pending.
    if (m_fitPending)
        takeHeterogeneousFit(m_fitGeneration); // the report holds the fit, so it waits for it
    if (m_heterogeneous)
        writeHeterogeneousReport(*m_heterogeneous, report);
    Posterior->writeReport(report);
}

} // namespace orbela
