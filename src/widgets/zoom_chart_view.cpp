/*
 * Builds charts with fixed axes and lets the user zoom them by dragging with the left mouse
 * button. A drag down and to the right zooms into the marked rectangle, and one up or to the left
 * returns to the full view. The limits of that view come from setFullView, which only stores them,
 * so it has to run before showFullView can restore anything meaningful. Each axis made here
 * recomputes its tick interval when its range changes, so zooming and resetting both keep round
 * tick values.
 */
#include "widgets/zoom_chart_view.h"

#include "common/format_settings.h"

#include <QChart>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>
#include <cmath>

namespace orbela {

namespace {
constexpr int kMinimumDrag = 4; // pixels; a plain click zooms nothing
constexpr double kMostTickIntervals = 8;
} // namespace

// Starts at the power of ten at or below range / 8 and tries 1, 2 and 5 times it, then the next
// decade. A range of 6.5 starts at 0.1, where even 0.5 leaves 13 intervals, and ends at 1 with
// 6.5; a range of 1.3 ends at 0.2. The tiny tolerance keeps rounding errors from rejecting a step
// that gives exactly 8 intervals.
double roundTickInterval(double range)
{
    // Written as a negation so that NaN is caught along with zero and negative ranges.
    if (!(range > 0))
        return 1;
    // The smallest of 1, 2 and 5 times a power of ten that leaves at most a handful of intervals.
    double decade = std::pow(10.0, std::floor(std::log10(range / kMostTickIntervals)));
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0})
            if (range / (factor * decade) <= kMostTickIntervals * (1 + 1e-9))
                return factor * decade;
        decade *= 10;
    }
}

void useFieldNumbers(QChart *chart)
{
    // The fields' decimal mark, and no grouping, as the fields write their numbers.
    QLocale locale = formatSettings().decimalSeparator == ','
        ? QLocale(QLocale::German, QLocale::Germany)
        : QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    chart->setLocale(locale);
    // Without this the chart ignores the locale set above when it writes its axis labels.
    chart->setLocalizeNumbers(true);
}

ZoomChartView::ZoomChartView(QChart *chart, QWidget *parent)
    : QChartView(chart, parent)
{
    setRubberBand(QChartView::NoRubberBand); // our own, for the drag directions
    setRenderHint(QPainter::Antialiasing, false);
}

void ZoomChartView::setFullView(double xMin, double xMax, double yMin, double yMax)
{
    m_xMin = xMin;
    m_xMax = xMax;
    m_yMin = yMin;
    m_yMax = yMax;
}

void ZoomChartView::showFullView()
{
    // The zoom is undone first, so that the stored limits set afterwards have the last word.
    chart()->zoomReset();
    const auto horizontal = chart()->axes(Qt::Horizontal);
    const auto vertical = chart()->axes(Qt::Vertical);
    if (!horizontal.isEmpty())
        horizontal.first()->setRange(m_xMin, m_xMax);
    if (!vertical.isEmpty())
        vertical.first()->setRange(m_yMin, m_yMax);
}

void ZoomChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    m_origin = event->position().toPoint();
    m_dragging = true;
    // Made on the first drag and reused; as a child of the viewport it shares the coordinates of
    // the mouse events.
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_band->setGeometry(QRect(m_origin, QSize()));
    m_band->show();
    event->accept();
}

void ZoomChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && m_band) {
        // Normalized because a drag up or to the left gives a rectangle of negative size.
        m_band->setGeometry(QRect(m_origin, event->position().toPoint()).normalized());
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void ZoomChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    if (m_band)
        m_band->hide();
    const QPoint end = event->position().toPoint();
    const QPoint delta = end - m_origin;
    // Both directions must reach the minimum to zoom: (50, 30) zooms, (50, 2) does nothing, and
    // (-50, 30) or (50, -10) shows the full view.
    if (delta.x() >= kMinimumDrag && delta.y() >= kMinimumDrag) {
        const QRectF plot = chart()->plotArea();
        // zoomIn expects chart coordinates, so the viewport points go through the scene first.
        // Cutting to the plot area leaves an empty rectangle for a drag wholly outside it, and
        // then nothing zooms.
        const QRectF dragged = QRectF(chart()->mapFromScene(mapToScene(m_origin)),
                                      chart()->mapFromScene(mapToScene(end)))
                                   .normalized();
        const QRectF zoom = dragged.intersected(plot);
        if (zoom.width() > 0 && zoom.height() > 0)
            chart()->zoomIn(zoom);
    } else if (delta.y() <= -kMinimumDrag || delta.x() <= -kMinimumDrag) {
        showFullView();
    }
    event->accept();
}

QValueAxis *makeFixedAxis(const QString &title, double min, double max)
{
    auto *axis = new QValueAxis;
    // The chart shows titles as rich text, which would run blanks together.
    QString kept = title;
    kept.replace(QLatin1Char(' '), QChar(0x00A0));
    axis->setTitleText(kept);
    axis->setRange(min, max);
    axis->setLabelFormat(QStringLiteral("%.4g"));
    // Ticks at round values, also after a zoom.
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks fall on multiples of the interval counted from 0, not from the axis minimum: a range
    // of 0.7 to 2.4 gets ticks at 1, 1.5 and 2.
    axis->setTickAnchor(0);
    axis->setTickInterval(roundTickInterval(max - min));
    // The axis is also the connection's context, so the captured pointer is not used after the
    // axis is gone.
    QObject::connect(axis, &QValueAxis::rangeChanged, axis, [axis](qreal from, qreal to) {
        axis->setTickInterval(roundTickInterval(to - from));
    });
    return axis;
}

QChart *makeCalibrationChart()
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("aberrations/cell=aD^2+bD+c"));
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    useFieldNumbers(chart);
    chart->addAxis(makeFixedAxis(QStringLiteral("dose   D"), 0, 6.5), Qt::AlignBottom);
    chart->addAxis(makeFixedAxis(QStringLiteral("aberrations per cell"), 0, 1.3), Qt::AlignLeft);
    return chart;
}

QLineSeries *addLineSeries(QChart *chart, const char *name, const QColor &colour, int width,
                           Qt::PenStyle style)
{
    auto *series = new QLineSeries;
    series->setObjectName(QLatin1String(name));
    series->setName(QLatin1String(name));
    QPen pen(colour);
    pen.setWidth(width);
    pen.setStyle(style);
    series->setPen(pen);
    series->setPointsVisible(false);
    // The series must belong to the chart before axes can be attached, and only axes already in
    // the chart are attached, so add the axes first.
    chart->addSeries(series);
    for (QAbstractAxis *axis : chart->axes())
        series->attachAxis(axis);
    return series;
}

} // namespace orbela
