#include "assessment/curve_uncertainty_window.h"

#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

constexpr QSize kClientSize(1120, 784);
constexpr int kFieldHeight = 21;

QLabel *fieldLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    return makeLabel(parent, name, text, QPoint(x, y + 3));
}

// A read-only table of a quantity, its lower limit, its estimate and its upper limit a row, as
// tall as its rows: the first column fixed, the three numbers sharing the rest.
QTableWidget *limitsTable(QWidget *parent, const char *name, int rows, QRect place, int firstWidth)
{
    auto *table = named(new QTableWidget(rows, 4, parent), name);
    place.setHeight(24 + rows * 20 + 4);
    table->setGeometry(place);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, firstWidth);
    for (int column = 1; column < 4; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

// A choice among fixed texts.
class ComboText : public TextField
{
public:
    explicit ComboText(QComboBox *combo)
        : m_combo(combo)
    { }
    std::string text() const override { return m_combo->currentText().toStdString(); }
    void setText(const std::string &text) override
    {
        m_combo->setCurrentIndex(std::max(0, m_combo->findText(QString::fromStdString(text))));
    }

private:
    QComboBox *m_combo;
};

// Read-only text of several lines.
class PlainText : public TextField
{
public:
    explicit PlainText(QPlainTextEdit *edit)
        : m_edit(edit)
    { }
    std::string text() const override { return m_edit->toPlainText().toStdString(); }
    void setText(const std::string &text) override
    {
        m_edit->setPlainText(QString::fromStdString(text));
    }

private:
    QPlainTextEdit *m_edit;
};

} // namespace

CurveUncertaintyWindow::CurveUncertaintyWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::CurveUncertainty, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("CurveUncertaintyWindow"));

    auto *group = named(
        new QGroupBox(QStringLiteral("Dose with the calibration curve's uncertainty"), this),
        "GroupBox1");
    group->setGeometry(8, 38, 1104, 738);

    // The curve and its covariance: a published curve is typed with both.
    auto *curve = named(new QGroupBox(QStringLiteral("Calibration curve"), group), "GroupBox2");
    curve->setGeometry(10, 20, 600, 184);
    auto edit
        = [](QWidget *parent, const char *name, CharacterFilter filter, int x, int y, int width) {
              auto *e = named(new FilteredLineEdit(filter, parent), name);
              e->setGeometry(x, y, width, kFieldHeight);
              return e;
          };
    const auto sci = CharacterFilter::Scientific;
    fieldLabel(curve, "CLabel", QStringLiteral("c ="), 10, 24);
    CoefficientC = edit(curve, "CoefficientC", sci, 36, 24, 160);
    fieldLabel(curve, "BLabel", QStringLiteral("b ="), 208, 24);
    CoefficientB = edit(curve, "CoefficientB", sci, 234, 24, 160);
    fieldLabel(curve, "ALabel", QStringLiteral("a ="), 406, 24);
    CoefficientA = edit(curve, "CoefficientA", sci, 432, 24, 160);
    // The covariance: the variances on the left, the covariances on the right.
    fieldLabel(curve, "CovarianceLabel", QStringLiteral("Covariance of the coefficients:"), 10, 54);
    struct Place
    {
        FilteredLineEdit **edit;
        const char *name, *label;
        int x, y;
    };
    const Place places[] = {
        {&VarC, "VarC", "Var(c) =", 10, 78},  {&CovCB, "CovCB", "Cov(c,b) =", 300, 78},
        {&VarB, "VarB", "Var(b) =", 10, 104}, {&CovCA, "CovCA", "Cov(c,a) =", 300, 104},
        {&VarA, "VarA", "Var(a) =", 10, 130}, {&CovBA, "CovBA", "Cov(b,a) =", 300, 130},
    };
    for (const Place &p : places) {
        fieldLabel(curve, (std::string(p.name) + "Label").c_str(), QString::fromUtf8(p.label), p.x,
                   p.y);
        *p.edit = edit(curve, p.name, sci, p.x + 76, p.y, 200);
        (*p.edit)->setAccessibleName(QString::fromUtf8(p.label).remove(QStringLiteral(" =")));
    }
    fieldLabel(curve, "DispersionLabel", QStringLiteral("Overdispersion (chi-square/df) ="), 10,
               156);
    Dispersion = edit(curve, "Dispersion", CharacterFilter::Real, 214, 156, 80);
    fieldLabel(curve, "OverdispersionLabel", QStringLiteral("Covariance:"), 318, 156);
    Overdispersion = named(new QComboBox(curve), "Overdispersion");
    Overdispersion->addItems({QString::fromUtf8(kUncModeAutomatic),
                              QString::fromUtf8(kUncModePoisson),
                              QString::fromUtf8(kUncModeQuasi)});
    Overdispersion->setGeometry(392, 154, 200, 24);
    Overdispersion->setAccessibleName(QStringLiteral("Overdispersion choice"));

    // The observation: its totals, or its distribution, which replaces them when filled.
    auto *observation = named(new QGroupBox(QStringLiteral("Observation"), group), "GroupBox3");
    observation->setGeometry(10, 212, 600, 278);
    Distribution = named(new StringGrid(2, kUncClasses, observation, CharacterFilter::Whole, true),
                         "Distribution");
    Distribution->setColumnWidth(0, 84);
    Distribution->setColumnWidth(1, 96);
    Distribution->verticalHeader()->setDefaultSectionSize(20);
    Distribution->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Distribution->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Distribution->setGeometry(10, 22, 12 + 84 + 96 + 4, 24 + kUncClasses * 20 + 4);
    Distribution->setAccessibleName(QStringLiteral("Distribution of aberrations"));
    fieldLabel(observation, "AberrationsLabel", QStringLiteral("Aberrations observed:"), 230, 24);
    Aberrations = edit(observation, "Aberrations", CharacterFilter::Whole, 380, 24, 100);
    fieldLabel(observation, "CellsLabel", QStringLiteral("Cells scored:"), 230, 52);
    Cells = edit(observation, "Cells", CharacterFilter::Whole, 380, 52, 100);
    auto *hint
        = makeLabel(observation, "DistributionHint",
                    QStringLiteral("A filled distribution replaces the totals."), QPoint(230, 82));
    hint->setEnabled(false);
    fieldLabel(observation, "TLabel", QStringLiteral("t [h] ="), 230, 118);
    ExposureTime = edit(observation, "ExposureTime", CharacterFilter::Real, 290, 118, 80);
    fieldLabel(observation, "T0Label", QStringLiteral("t0 [h] ="), 390, 118);
    LesionLifetime = edit(observation, "LesionLifetime", CharacterFilter::Real, 450, 118, 80);
    auto *acute = makeLabel(observation, "AcuteHint",
                            QStringLiteral("Both empty for an acute exposure."), QPoint(230, 148));
    acute->setEnabled(false);
    fieldLabel(observation, "D0Label", QStringLiteral("D0 [Gy] ="), 230, 184);
    MeanLethalDose = edit(observation, "MeanLethalDose", CharacterFilter::Real, 300, 184, 80);
    auto *d0Hint = makeLabel(observation, "D0Hint", QStringLiteral("the mean lethal dose"),
                             QPoint(390, 187));
    d0Hint->setEnabled(false);
    CountButton = makeButton(observation, "CountButton", QStringLiteral("&Count"),
                             QRect(230, 234, 120, 27));

    // Dolphin's partial-body estimate of a filled distribution, beside the whole-body one.
    auto *partial
        = named(new QGroupBox(QStringLiteral("Partial-body (Dolphin)"), group), "GroupBox4");
    partial->setGeometry(10, 498, 600, 230);
    fieldLabel(partial, "IrradiatedCellsLabel",
               QStringLiteral("Fraction of the cells scored that were irradiated (f):"), 10, 22);
    IrradiatedCells = named(new QLineEdit(partial), "IrradiatedCells");
    IrradiatedCells->setReadOnly(true);
    IrradiatedCells->setGeometry(330, 22, 90, kFieldHeight);
    IrradiatedCells->setAccessibleName(QStringLiteral("Fraction of irradiated cells"));
    PartialBody = limitsTable(partial, "PartialBody", 3, QRect(10, 50, 580, 0), 196);
    PartialBody->setAccessibleName(QStringLiteral("Partial-body estimate and its limits"));
    PartialBodyNotes = named(new QPlainTextEdit(partial), "PartialBodyNotes");
    PartialBodyNotes->setReadOnly(true);
    PartialBodyNotes->setGeometry(10, 140, 580, 84);
    PartialBodyNotes->setAccessibleName(QStringLiteral("Which estimate the u-test supports"));
    PartialBodyNotes->setPlaceholderText(
        QStringLiteral("Fill the distribution for a partial-body estimate."));

    Notes = named(new QPlainTextEdit(group), "Notes");
    Notes->setReadOnly(true);
    Notes->setGeometry(624, 556, 470, 172);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setPlaceholderText(QStringLiteral("Notes on the limits"));

    // The results.
    fieldLabel(group, "DoseLabel", QStringLiteral("Estimated dose [Gy]:"), 624, 24);
    auto result = [group](const char *name, int x, int y, int width) {
        auto *e = named(new QLineEdit(group), name);
        e->setReadOnly(true);
        e->setGeometry(x, y, width, kFieldHeight);
        // A text longer than its field shows from its start.
        QObject::connect(e, &QLineEdit::textChanged, e, [e] { e->setCursorPosition(0); });
        return e;
    };
    Dose = result("Dose", 760, 24, 100);
    Dose->setAccessibleName(QStringLiteral("Estimated dose"));

    Methods = limitsTable(group, "Methods", 4, QRect(624, 54, 470, 0), 146);
    Methods->setAccessibleName(QStringLiteral("Dose limits of each method"));

    fieldLabel(group, "ScaleLabel", QStringLiteral("Overdispersion:"), 624, 170);
    ScaleResult = result("ScaleResult", 730, 170, 364);
    ScaleResult->setAccessibleName(QStringLiteral("Overdispersion and the covariance"));
    fieldLabel(group, "DispersionIndexLabel", QStringLiteral("Dispersion index:"), 624, 198);
    DispersionIndex = result("DispersionIndex", 730, 198, 90);
    DispersionIndex->setAccessibleName(QStringLiteral("Dispersion index"));
    fieldLabel(group, "ULabel", QStringLiteral("u - value:"), 840, 198);
    UValue = result("UValue", 910, 198, 90);
    UValue->setAccessibleName(QStringLiteral("u - value"));

    fieldLabel(group, "ChartLevelLabel", QStringLiteral("Band in the chart:"), 624, 228);
    ChartLevel = named(new QComboBox(group), "ChartLevel");
    ChartLevel->addItems({QStringLiteral("83 %"), QStringLiteral("95 %")});
    ChartLevel->setGeometry(744, 226, 90, 24);
    ChartLevel->setAccessibleName(QStringLiteral("Level of the band in the chart"));

    // The curve, its band, the yield's limits across and the doses' limits up: where the band
    // crosses the yield's limits are the dose's limits.
    auto *chart = new QChart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    useFieldNumbers(chart);
    m_doseAxis = makeFixedAxis(QStringLiteral("dose [Gy]"), 0, 5);
    chart->addAxis(m_doseAxis, Qt::AlignBottom);
    m_yieldAxis = makeFixedAxis(QStringLiteral("aberrations/cell"), 0, 1);
    chart->addAxis(m_yieldAxis, Qt::AlignLeft);
    const QColor blue(0, 0, 160), green(0, 120, 0), red(170, 0, 0);
    CurveSeries = addLineSeries(chart, "CurveSeries", blue, 2, Qt::SolidLine);
    BandUpperSeries = addLineSeries(chart, "BandUpperSeries", blue, 1, Qt::DashLine);
    BandLowerSeries = addLineSeries(chart, "BandLowerSeries", blue, 1, Qt::DashLine);
    YieldSeries = addLineSeries(chart, "YieldSeries", green, 2, Qt::SolidLine);
    YieldLclSeries = addLineSeries(chart, "YieldLclSeries", green, 1, Qt::DotLine);
    YieldUclSeries = addLineSeries(chart, "YieldUclSeries", green, 1, Qt::DotLine);
    DoseSeries = addLineSeries(chart, "DoseSeries", red, 2, Qt::SolidLine);
    DoseLclSeries = addLineSeries(chart, "DoseLclSeries", red, 1, Qt::DotLine);
    DoseUclSeries = addLineSeries(chart, "DoseUclSeries", red, 1, Qt::DotLine);
    // One legend entry for each pair of limits.
    const std::pair<QLineSeries *, const char *> legend[] = {
        {CurveSeries, "curve"},       {BandUpperSeries, "band"}, {YieldSeries, "y"},
        {YieldLclSeries, "y_L, y_U"}, {DoseSeries, "D"},         {DoseLclSeries, "D_L, D_U"},
    };
    for (const auto &[series, name] : legend)
        series->setName(QString::fromUtf8(name));
    for (QLineSeries *series : {BandLowerSeries, YieldUclSeries, DoseUclSeries})
        for (QLegendMarker *marker : chart->legend()->markers(series))
            marker->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignTop);
    Chart = named(new ZoomChartView(chart, group), "Chart");
    Chart->setFullView(0, 5, 0, 1);
    Chart->setGeometry(624, 258, 470, 290);
    Chart->setAccessibleName(QStringLiteral("Chart of the curve, its band and the limits"));

    m_overdispersion = std::make_unique<ComboText>(Overdispersion);
    m_chartLevel = std::make_unique<ComboText>(ChartLevel);
    m_notes = std::make_unique<PlainText>(Notes);
    m_methods = std::make_unique<ResultTableField>(Methods, true);
    m_partialBody = std::make_unique<ResultTableField>(PartialBody, true);
    m_partialBodyNotes = std::make_unique<PlainText>(PartialBodyNotes);
    setCountButton(CountButton);
    placeNoticeInTopRow();
    connectGuarded(ChartLevel, &QComboBox::currentIndexChanged, this,
                   &CurveUncertaintyWindow::chartLevelChanged);

    const std::pair<QLineEdit *, const char *> accessibleNames[] = {
        {CoefficientC, "Coefficient c"},
        {CoefficientB, "Coefficient b"},
        {CoefficientA, "Coefficient a"},
        {Dispersion, "Overdispersion (chi-square/df)"},
        {Aberrations, "Aberrations observed"},
        {Cells, "Cells scored"},
        {ExposureTime, "t [h]"},
        {LesionLifetime, "t0 [h]"},
        {MeanLethalDose, "D0 [Gy]"},
    };
    for (const auto &[e, name] : accessibleNames)
        e->setAccessibleName(QString::fromUtf8(name));
    // Texts longer than their fields show from their start.
    for (QLineEdit *e :
         {static_cast<QLineEdit *>(CoefficientC), static_cast<QLineEdit *>(CoefficientB),
          static_cast<QLineEdit *>(CoefficientA)})
        QObject::connect(e, &QLineEdit::textChanged, e, [e] {
            if (!e->hasFocus())
                e->setCursorPosition(0);
        });

    // Every input of the Count; the band's level only redraws the chart.
    watchInputs({CoefficientC, CoefficientB, CoefficientA, VarC, CovCB, CovCA, VarB, CovBA, VarA,
                 Dispersion, Overdispersion, Aberrations, Cells, Distribution, ExposureTime,
                 LesionLifetime, MeanLethalDose});
    showsResults({Dose, Methods, ScaleResult, DispersionIndex, UValue, Notes, IrradiatedCells,
                  PartialBody, PartialBodyNotes, Chart});

    CurveUncertaintyFields f = fields();
    setUpCurveUncertaintyFields(f);
}

CurveUncertaintyWindow::~CurveUncertaintyWindow() = default;

CurveUncertaintyWindow *CurveUncertaintyWindow::openFrom(QWidget *opener, MainFields main,
                                                         CommandUi &mainUi)
{
    if (!curveUncertaintyMayOpen(main, mainUi))
        return nullptr;
    const QString caption = opener->window()->windowTitle();
    auto *window = openWindow<CurveUncertaintyWindow>(
        WindowKind::CurveUncertainty, opener, [&] { return new CurveUncertaintyWindow(caption); });
    CurveUncertaintyFields f = window->fields();
    curveUncertaintyOpen(f, main);
    window->m_shown.reset();
    window->resultsCleared();
    window->fitChartToResults();
    return window;
}

CurveUncertaintyFields CurveUncertaintyWindow::fields()
{
    WidgetFields &f = m_fields;
    return {.c = f.of(CoefficientC),
            .b = f.of(CoefficientB),
            .a = f.of(CoefficientA),
            .varC = f.of(VarC),
            .covCB = f.of(CovCB),
            .covCA = f.of(CovCA),
            .varB = f.of(VarB),
            .covBA = f.of(CovBA),
            .varA = f.of(VarA),
            .dispersion = f.of(Dispersion),
            .aberrations = f.of(Aberrations),
            .cells = f.of(Cells),
            .distribution = *Distribution,
            .t = f.of(ExposureTime),
            .t0 = f.of(LesionLifetime),
            .overdispersion = *m_overdispersion,
            .chartLevel = *m_chartLevel,
            .dose = f.of(Dose),
            .methods = *m_methods,
            .scaleResult = f.of(ScaleResult),
            .dispersionIndex = f.of(DispersionIndex),
            .uValue = f.of(UValue),
            .notes = *m_notes,
            .curve = f.of(CurveSeries),
            .bandUpper = f.of(BandUpperSeries),
            .bandLower = f.of(BandLowerSeries),
            .yieldLine = f.of(YieldSeries),
            .yieldLclLine = f.of(YieldLclSeries),
            .yieldUclLine = f.of(YieldUclSeries),
            .doseLine = f.of(DoseSeries),
            .doseLclLine = f.of(DoseLclSeries),
            .doseUclLine = f.of(DoseUclSeries),
            .meanLethalDose = f.of(MeanLethalDose),
            .irradiatedCells = f.of(IrradiatedCells),
            .partialBody = *m_partialBody,
            .partialBodyNotes = *m_partialBodyNotes};
}

void CurveUncertaintyWindow::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    Aberrations->setFocus();
}

void CurveUncertaintyWindow::fitChartToResults()
{
    double doseHigh = 0, yieldHigh = 0;
    for (const QLineSeries *series : {CurveSeries, BandUpperSeries, YieldUclSeries})
        for (const QPointF &p : series->points()) {
            doseHigh = std::max(doseHigh, p.x());
            yieldHigh = std::max(yieldHigh, p.y());
        }
    const double right = doseHigh > 0 ? doseHigh : 5;
    const double top = yieldHigh > 0 ? yieldHigh * 1.05 : 1;
    m_doseAxis->setRange(0, right);
    m_doseAxis->setTickInterval(roundTickInterval(right));
    m_yieldAxis->setRange(0, top);
    m_yieldAxis->setTickInterval(roundTickInterval(top));
    Chart->setFullView(0, right, 0, top);
}

bool CurveUncertaintyWindow::count()
{
    CurveUncertaintyFields f = fields();
    m_shown = curveUncertaintyCountCommand(f, ui());
    fitChartToResults();
    return m_shown.has_value();
}

// The band of the other level: the shown result drawn again, at that level.
void CurveUncertaintyWindow::chartLevelChanged()
{
    if (!m_shown)
        return;
    CurveUncertaintyFields f = fields();
    drawCurveUncertaintyChart(f, *m_shown);
    fitChartToResults();
}

void CurveUncertaintyWindow::clear()
{
    CurveUncertaintyFields f = fields();
    curveUncertaintyClearCommand(f);
    m_shown.reset();
    fitChartToResults();
}

void CurveUncertaintyWindow::writeReport(TForm2 &report)
{
    CurveUncertaintyFields f = fields();
    writeCurveUncertaintyReport(f, m_mainCaption, report);
}

} // namespace orbela
