#include "assessment/characteristic_limits_window.h"

#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QGroupBox>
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
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

constexpr QSize kClientSize(820, 660);
constexpr int kFieldHeight = 21;

QLabel *fieldLabel(QWidget *parent, const char *name, const char *text, int x, int y)
{
    return makeLabel(parent, name, QString::fromUtf8(text), QPoint(x, y + 3));
}

// Which of the two background options is chosen.
class RateChosen : public FlagField
{
public:
    RateChosen(QRadioButton *rate, QRadioButton *control)
        : m_rate(rate)
        , m_control(control)
    { }
    bool value() const override { return m_rate->isChecked(); }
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

    auto *group = named(new QGroupBox(QString::fromUtf8(kClCaption), this), "GroupBox1");
    group->setGeometry(8, 38, 804, 614);

    // The background: a control count or a known rate.
    auto *background = named(new QGroupBox(QStringLiteral("Background"), group), "GroupBox2");
    background->setGeometry(10, 20, 380, 110);
    ControlOption
        = named(new QRadioButton(QString::fromUtf8(kClControlOption), background), "ControlOption");
    ControlOption->setGeometry(10, 20, 130, 22);
    RateOption
        = named(new QRadioButton(QString::fromUtf8(kClRateOption), background), "RateOption");
    RateOption->setGeometry(10, 76, 130, 22);
    fieldLabel(background, "ControlAberrationsLabel", kClControlAberrationsLabel, 150, 20);
    ControlAberrations
        = named(new FilteredLineEdit(CharacterFilter::Whole, background), "ControlAberrations");
    ControlAberrations->setGeometry(290, 20, 80, kFieldHeight);
    fieldLabel(background, "ControlCellsLabel", kClControlCellsLabel, 150, 46);
    ControlCells = named(new FilteredLineEdit(CharacterFilter::Whole, background), "ControlCells");
    ControlCells->setGeometry(290, 46, 80, kFieldHeight);
    fieldLabel(background, "RateLabel", kClRateLabel, 150, 76);
    BackgroundRate
        = named(new FilteredLineEdit(CharacterFilter::Real, background), "BackgroundRate");
    BackgroundRate->setGeometry(290, 76, 80, kFieldHeight);

    // The test's levels, the numbers of cells and the curve.
    fieldLabel(group, "AlphaLabel", kClAlphaLabel, 404, 28);
    Alpha = named(new FilteredLineEdit(CharacterFilter::Real, group), "Alpha");
    Alpha->setGeometry(450, 28, 70, kFieldHeight);
    fieldLabel(group, "BetaLabel", kClBetaLabel, 540, 28);
    Beta = named(new FilteredLineEdit(CharacterFilter::Real, group), "Beta");
    Beta->setGeometry(580, 28, 70, kFieldHeight);
    fieldLabel(group, "CellNumbersLabel", kClCellNumbersLabel, 404, 60);
    CellNumbers = named(new QLineEdit(group), "CellNumbers");
    CellNumbers->setGeometry(520, 60, 270, kFieldHeight);
    fieldLabel(group, "CurveLabel", "Curve c, b, a:", 404, 92);
    auto copy = [group](const char *name, int x) {
        auto *edit = named(new QLineEdit(group), name);
        edit->setReadOnly(true);
        edit->setGeometry(x, 92, 84, kFieldHeight);
        return edit;
    };
    CoefficientC = copy("CoefficientC", 520);
    CoefficientB = copy("CoefficientB", 613);
    CoefficientA = copy("CoefficientA", 706);
    ObservedAberrations = named(new QLineEdit(group), "ObservedAberrations");
    ObservedCells = named(new QLineEdit(group), "ObservedCells");
    ObservedAberrations->hide();
    ObservedCells->hide();
    CountButton
        = makeButton(group, "CountButton", QStringLiteral("&Count"), QRect(690, 24, 100, 27));

    Table = named(new QTableWidget(kClMaxCellNumbers, 5, group), "Table");
    Table->setGeometry(10, 140, 784, 180);
    Table->verticalHeader()->hide();
    // The counts are short; the two doses' headings are long.
    const int widths[] = {80, 140, 120};
    for (int column = 0; column < 3; ++column) {
        Table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
        Table->setColumnWidth(column, widths[column]);
    }
    for (int column = 3; column < 5; ++column)
        Table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    Table->verticalHeader()->setDefaultSectionSize(20);
    Table->setWordWrap(false);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setAccessibleName(QStringLiteral("Characteristic limits for each number of cells"));
    Verdict = named(new QLineEdit(group), "Verdict");
    Verdict->setReadOnly(true);
    QFont smaller = Verdict->font();
    smaller.setPointSizeF(smaller.pointSizeF() - 1);
    Verdict->setFont(smaller);
    Verdict->setGeometry(10, 326, 784, kFieldHeight);
    Verdict->setAccessibleName(QStringLiteral("Test of the observation"));
    // Texts longer than their fields show from their start.
    for (QLineEdit *edit : {Verdict, CoefficientC, CoefficientB, CoefficientA})
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [edit] { edit->setCursorPosition(0); });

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
    m_cellAxis->setMinorTickCount(-1);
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
    chart->legend()->setAlignment(Qt::AlignTop);
    Chart = named(new ZoomChartView(chart, group), "Chart");
    Chart->setFullView(10, 1000, 0, 2);
    Chart->setGeometry(10, 354, 784, 252);
    Chart->setAccessibleName(QStringLiteral("Chart of both doses against the number of cells"));

    m_useRate = std::make_unique<RateChosen>(RateOption, ControlOption);
    m_table = std::make_unique<ResultTableField>(Table);
    setCountButton(CountButton);
    placeNoticeInTopRow();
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
    for (const auto &[edit, name] : accessibleNames)
        edit->setAccessibleName(QString::fromUtf8(name).remove(QLatin1Char(':')));

    watchInputs({ControlOption, RateOption, ControlAberrations, ControlCells, BackgroundRate, Alpha,
                 Beta, CellNumbers});
    showsResults({Table, Verdict, Chart});

    CharacteristicLimitsFields f = fields();
    setUpCharacteristicLimitsFields(f);
    showBackgroundChoice();
}

CharacteristicLimitsWindow::~CharacteristicLimitsWindow() = default;

CharacteristicLimitsWindow *CharacteristicLimitsWindow::openFrom(QWidget *opener, MainFields main,
                                                                 CommandUi &mainUi)
{
    if (!characteristicLimitsMayOpen(main, mainUi))
        return nullptr;
    const QString caption = opener->window()->windowTitle();
    auto *window
        = openWindow<CharacteristicLimitsWindow>(WindowKind::CharacteristicLimits, opener, [&] {
              return new CharacteristicLimitsWindow(caption);
          });
    CharacteristicLimitsFields f = window->fields();
    characteristicLimitsOpen(f, main);
    window->resultsCleared();
    return window;
}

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
    SecondaryWindow::showEvent(event);
    (RateOption->isChecked() ? static_cast<QLineEdit *>(BackgroundRate)
                             : static_cast<QLineEdit *>(ControlAberrations))
        ->setFocus();
}

void CharacteristicLimitsWindow::showBackgroundChoice()
{
    const bool rate = RateOption->isChecked();
    ControlAberrations->setEnabled(!rate);
    ControlCells->setEnabled(!rate);
    BackgroundRate->setEnabled(rate);
}

void CharacteristicLimitsWindow::fitChartToResults()
{
    double cellsLow = 10, cellsHigh = 1000, doseHigh = 0;
    bool any = false;
    for (const QLineSeries *series : {MinimumDoseSeries, DetectionDoseSeries})
        for (const QPointF &p : series->points()) {
            cellsLow = any ? std::min(cellsLow, p.x()) : p.x();
            cellsHigh = any ? std::max(cellsHigh, p.x()) : p.x();
            doseHigh = std::max(doseHigh, p.y());
            any = true;
        }
    if (!any)
        return;
    // Whole decades around the numbers of cells, and round ticks above the largest dose.
    const double low = std::pow(10.0, std::floor(std::log10(cellsLow)));
    double high = std::pow(10.0, std::ceil(std::log10(cellsHigh)));
    if (high <= low)
        high = low * 10;
    const double top = doseHigh > 0 ? doseHigh * 1.1 : 1;
    m_cellAxis->setRange(low, high);
    m_doseAxis->setRange(0, top);
    m_doseAxis->setTickInterval(roundTickInterval(top));
    Chart->setFullView(low, high, 0, top);
}

bool CharacteristicLimitsWindow::count()
{
    CharacteristicLimitsFields f = fields();
    const bool counted = characteristicLimitsCountCommand(f, ui()).has_value();
    fitChartToResults();
    return counted;
}

void CharacteristicLimitsWindow::clear()
{
    CharacteristicLimitsFields f = fields();
    characteristicLimitsClearCommand(f);
}

void CharacteristicLimitsWindow::writeReport(TForm2 &report)
{
    CharacteristicLimitsFields f = fields();
    writeCharacteristicLimitsReport(f, m_mainCaption, report);
}

} // namespace orbela
