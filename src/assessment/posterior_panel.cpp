/*
 * Builds the panel's widgets, wraps them as the fields that the functions of posterior_command.h
 * read and write, and draws what those functions leave behind. A count runs the command first; the
 * panel then hides the table rows without a label, draws the thresholds and fits the axes, all
 * from the points now in DensitySeries. Clearing goes the same way with no thresholds. The chart
 * steps therefore have to follow the command, or they would show the density of the run before.
 */
#include "assessment/posterior_panel.h"

#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QAreaSeries>
#include <QChart>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

// Height in pixels of one table row, used for the rows themselves and for the table's minimum
// height.
constexpr int kRowHeight = 20;
// 8 figures and 6 thresholds make 14 rows. The heading is not among them, so row n of the Grid is
// row n - 1 of the QTableWidget.
constexpr int kTableRows = kPosteriorFigureRows + kMaxThresholds;

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = named(new QLabel(text, parent), name);
    // Keeps Qt from guessing that a text is rich text and reading it as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Rows count from the heading as row 0, as in the Grid: 1 to 8 are the figures and 9 onwards the
// thresholds. Rows 1 to 4 fall through to an empty tip.
QString figureToolTip(int column, int row)
{
    if (column == 0 && row == 0)
        return QStringLiteral("The figures of the dose's posterior distribution");
    if (row > kPosteriorFigureRows)
        return QStringLiteral("The probability, given the count, the curve and the prior, that "
                              "the dose exceeds the threshold");
    if (row == 5 || row == 6)
        return QStringLiteral("The lowest and the highest dose of the HPD region, the doses of "
                              "the highest density that hold the level of the posterior, in "
                              "pieces where it has peaks apart (Gy)");
    if (row == 7 || row == 8)
        return QStringLiteral("The interval with half the rest of the posterior below it and "
                              "half above (Gy)");
    return {};
}

} // namespace

// Goes in a fixed order: the input and result widgets, the chart with its axes before its series,
// then the field wrappers, and last the command's set-up, which needs all of them.
PosteriorPanel::PosteriorPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("Posterior distribution of the dose (Bayesian)"), parent)
{
    setObjectName(QStringLiteral("PosteriorGroup"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    // Stretch 0 here against 1 for the chart gives the chart the spare width.
    layout->addLayout(left, 0);

    auto *settings = new QGridLayout;
    left->addLayout(settings);
    PriorMax = named(new FilteredLineEdit(CharacterFilter::Real, this), "PriorMax");
    // A plain line edit, since this field holds a list with ';' between its numbers, where the two
    // beside it hold one number each.
    Thresholds = named(new QLineEdit(this), "Thresholds");
    Level = named(new FilteredLineEdit(CharacterFilter::Real, this), "PosteriorLevel");
    settings->addWidget(
        label(this, "PriorMaxLabel", QStringLiteral("Prior uniform to D_max [Gy]:")), 0, 0);
    settings->addWidget(PriorMax, 0, 1);
    settings->addWidget(label(this, "ThresholdsLabel", QStringLiteral("Thresholds [Gy]:")), 1, 0);
    settings->addWidget(Thresholds, 1, 1);
    settings->addWidget(label(this, "PosteriorLevelLabel", QStringLiteral("Level [%]:")), 2, 0);
    settings->addWidget(Level, 2, 1);
    setUpNumberField(PriorMax,
                     QStringLiteral("D_max: the prior takes every dose from 0 to D_max as "
                                    "equally likely (Gy, 1 to 100)"));
    setUpNumberField(Level,
                     QStringLiteral("The level of the posterior's intervals (%, 50 to 99.9)"));
    Thresholds->setToolTip(
        QStringLiteral("The doses t of P(D > t), separated by ';' (Gy, at most 6)"));
    PriorMax->setAccessibleName(QStringLiteral("Prior's maximum dose D_max [Gy]"));
    Thresholds->setAccessibleName(QStringLiteral("Thresholds [Gy]"));
    Level->setAccessibleName(QStringLiteral("Level of the posterior's intervals [%]"));

    Figures = named(new QTableWidget(kTableRows, 2, this), "PosteriorFigures");
    Figures->verticalHeader()->hide();
    Figures->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Figures->horizontalHeader()->setFixedHeight(24);
    Figures->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    Figures->setColumnWidth(0, 230);
    Figures->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Figures->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Figures->setWordWrap(false);
    Figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The label column is fixed at 230, which leaves the value column at least 90 beside the
    // frame.
    Figures->setMinimumWidth(230 + 90 + 2 * Figures->frameWidth());
    // Room for the header and ten rows, 24 + 10 * 20 = 224 pixels and the frame: the eight figures
    // and two thresholds. Further thresholds are reached by scrolling.
    Figures->setMinimumHeight(24 + 10 * kRowHeight + 2 * Figures->frameWidth());
    Figures->setAccessibleName(QStringLiteral("Figures of the posterior"));
    Figures->setToolTip(QStringLiteral(
        "The posterior's mode, mean, standard deviation, median and intervals (Gy), and the "
        "probability that the dose exceeds each threshold"));
    left->addWidget(Figures, 1);

    PosteriorNotes = named(new QPlainTextEdit(this), "PosteriorNotes");
    PosteriorNotes->setReadOnly(true);
    PosteriorNotes->setMaximumHeight(64);
    PosteriorNotes->setAccessibleName(QStringLiteral("Notes on the posterior"));
    PosteriorNotes->setPlaceholderText(QStringLiteral("Notes on the posterior"));
    PosteriorNotes->setToolTip(
        QStringLiteral("Why there is no posterior, that its HPD region is in pieces, or that the "
                       "prior's maximum dose cuts it off"));
    left->addWidget(PosteriorNotes);

    auto *chart = new QChart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    useFieldNumbers(chart);
    // The ranges given here are placeholders until fitChart sets them at the end of the
    // constructor.
    m_doseAxis = makeFixedAxis(QStringLiteral("Dose (Gy)"), 0, 5);
    chart->addAxis(m_doseAxis, Qt::AlignBottom);
    m_densityAxis = makeFixedAxis(QStringLiteral("Posterior density (1/Gy)"), 0, 1);
    chart->addAxis(m_densityAxis, Qt::AlignLeft);
    // The HPD region shaded under the density, the density over it, the thresholds across.
    HpdSeries = new QLineSeries(this);
    HpdSeries->setObjectName(QStringLiteral("HpdSeries"));
    // The area has no lower series, so it reaches down to the bottom of the plot. HpdSeries is its
    // upper edge and is not added to the chart itself; the panel stays its owner.
    HpdArea = new QAreaSeries(HpdSeries);
    HpdArea->setObjectName(QStringLiteral("HpdArea"));
    HpdArea->setName(QStringLiteral("HPD region"));
    HpdArea->setColor(QColor(120, 160, 230, 110));
    HpdArea->setBorderColor(QColor(120, 160, 230));
    chart->addSeries(HpdArea);
    // Qt attaches an axis to a series only once both belong to the same chart, so addAxis and
    // addSeries come first.
    HpdArea->attachAxis(m_doseAxis);
    HpdArea->attachAxis(m_densityAxis);
    DensitySeries = addLineSeries(chart, "DensitySeries", QColor(0, 0, 160), 2, Qt::SolidLine);
    DensitySeries->setName(QStringLiteral("Posterior density"));
    // All six lines are made once, named ThresholdSeries1 to ThresholdSeries6; drawThresholds
    // leaves those without a threshold empty.
    for (int i = 0; i < kMaxThresholds; ++i) {
        QLineSeries *line = addLineSeries(
            chart, std::string("ThresholdSeries").append(std::to_string(i + 1)).c_str(),
            QColor(200, 0, 0), 1, Qt::DashLine);
        line->setName(QStringLiteral("Threshold"));
        ThresholdSeries.push_back(line);
        // One legend entry for all the thresholds.
        if (i > 0)
            for (QLegendMarker *marker : chart->legend()->markers(line))
                marker->setVisible(false);
    }
    chart->legend()->setAlignment(Qt::AlignTop);
    DensityChart = named(new ZoomChartView(chart, this), "DensityChart");
    DensityChart->setMinimumSize(360, 240);
    DensityChart->setAccessibleName(QStringLiteral("Chart of the dose's posterior density"));
    DensityChart->setToolTip(QStringLiteral(
        "The dose's posterior density, the HPD region shaded and the thresholds dashed. Drag "
        "down to the right to zoom, up or to the left for the whole chart; the context menu "
        "saves it"));
    layout->addWidget(DensityChart, 1);

    // These two must exist before fields() is called, as it dereferences both pointers.
    m_notes = std::make_unique<PlainTextEditField>(PosteriorNotes);
    m_figures = std::make_unique<ResultTableField>(Figures, true, figureToolTip);
    PosteriorFields f = fields();
    setUpPosteriorFields(f);
    // An empty label in column 0 marks a row not in use.
    for (int row = 1; row <= kTableRows; ++row)
        Figures->setRowHidden(row - 1, f.figures.cell(0, row).empty());
    fitChart();
}

PosteriorPanel::~PosteriorPanel() = default;

// The members are matched by position, and several share a type: swapping PriorMax with Level, or
// the two series, would still compile. Keep the order of PosteriorFields. The result holds
// references into the panel, so it must not outlive it.
PosteriorFields PosteriorPanel::fields()
{
    return {m_fields.of(PriorMax),
            m_fields.of(Thresholds),
            m_fields.of(Level),
            *m_figures,
            *m_notes,
            m_fields.of(DensitySeries),
            m_fields.of(HpdSeries)};
}

void PosteriorPanel::count(CurveUncertaintyFields &window, UncertaintyResult &result, CommandUi &ui)
{
    PosteriorFields f = fields();
    const std::optional<DosePosterior> post = posteriorCountCommand(f, window, result, ui);
    // The rows of the thresholds given show; the others hide.
    for (int row = 1; row <= kTableRows; ++row)
        Figures->setRowHidden(row - 1, f.figures.cell(0, row).empty());
    // The thresholds end at the peak plus 5 %, the same height fitChart gives the axis: a peak of
    // 0.8 puts both at 0.84.
    double top = 0;
    for (const QPointF &p : DensitySeries->points())
        top = std::max(top, p.y());
    // The settings are read again to get the thresholds, but only when there is a posterior; after
    // a failed run this adds no second message about a bad field, and the old lines are removed.
    drawThresholds(post ? readPosteriorSettings(f, ui) : std::nullopt, top * 1.05);
    fitChart();
}

void PosteriorPanel::clear()
{
    PosteriorFields f = fields();
    clearPosteriorResults(f);
    // Without settings every line is emptied, so the height given does not matter.
    drawThresholds(std::nullopt, 0);
    fitChart();
}

void PosteriorPanel::writeReport(ReportView &report)
{
    writePosteriorReport(fields(), report);
}

// Line i belongs to threshold i. The first and last points of the density are taken as its lowest
// and highest dose, so its points must be in ascending order of dose.
void PosteriorPanel::drawThresholds(const std::optional<PosteriorSettings> &settings, double top)
{
    const QList<QPointF> density = DensitySeries->points();
    for (std::size_t i = 0; i < ThresholdSeries.size(); ++i) {
        QLineSeries *line = ThresholdSeries[i];
        // Emptied before any test, so a line left from an earlier run cannot stay when its
        // threshold is gone.
        line->clear();
        if (!settings || i >= settings->thresholds.size() || density.isEmpty())
            continue;
        const double t = settings->thresholds[i];
        // A threshold outside the density's doses gets no line: with a density from 0.4 to 2.1 Gy
        // and thresholds 1 and 3, a line is drawn at 1 and none at 3.
        if (t >= density.front().x() && t <= density.back().x())
            line->replace(QList<QPointF> {{t, 0}, {t, top}});
    }
}

void PosteriorPanel::fitChart()
{
    const QList<QPointF> density = DensitySeries->points();
    // The axes without a density: 0 to 5 Gy, and 0 to 1 once the top of 0 is replaced below.
    double left = 0, right = 5, top = 0;
    if (!density.isEmpty()) {
        left = density.front().x();
        right = density.back().x();
        for (const QPointF &p : density)
            top = std::max(top, p.y());
    }
    top = top > 0 ? top * 1.05 : 1;
    // A density whose ends coincide, say both at 2 Gy, would give an axis of no width; it becomes
    // 2 to 3.
    if (!(right > left))
        right = left + 1;
    m_doseAxis->setRange(left, right);
    m_doseAxis->setTickInterval(roundTickInterval(right - left));
    m_densityAxis->setRange(0, top);
    m_densityAxis->setTickInterval(roundTickInterval(top));
    // The zoom's whole view has to follow the new ranges, or zooming out would return to those of
    // an earlier density.
    DensityChart->setFullView(left, right, 0, top);
}

} // namespace orbela
