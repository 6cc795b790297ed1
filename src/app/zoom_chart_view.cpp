/*
 * Turns a left drag on a chart into a zoom into the dragged rectangle when it runs right and down,
 * or a return to the full view when it runs left or up. The press keeps the start point and shows
 * a band, moves stretch the band, and the release hides it and decides by the sign of the
 * movement. The full ranges are only stored until showFullView applies them. The free functions
 * build charts, whose axes must be in place before a series is added, because it is attached to
 * those it finds then.
 */
#include "app/zoom_chart_view.h"

#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>

namespace orbela {

namespace {
constexpr int kMinimumDrag = 4; // pixels; a plain click zooms nothing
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
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_band->setGeometry(QRect(m_origin, QSize()));
    m_band->show();
    event->accept();
}

void ZoomChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && m_band) {
        // Dragging left or up gives a negative size, so the rectangle is normalized before the
        // band takes it.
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
    // Both directions must reach the minimum to zoom: (80, 50) zooms and (2, 50) does nothing,
    // while (-10, 50) shows the full view.
    if (delta.x() >= kMinimumDrag && delta.y() >= kMinimumDrag) {
        const QRectF plot = chart()->plotArea();
        // Mouse positions are the viewport's and the plot area is the chart's, so both corners go
        // through the scene into chart coordinates.
        const QRectF dragged = QRectF(chart()->mapFromScene(mapToScene(m_origin)),
                                      chart()->mapFromScene(mapToScene(end)))
                                   .normalized();
        // A drag may start or end over the labels: only its part inside the plot counts, and an
        // empty part zooms nothing.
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
    axis->setTitleText(title);
    axis->setRange(min, max);
    axis->setLabelFormat(QStringLiteral("%g"));
    return axis;
}

QChart *makeCalibrationChart()
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("aberrations/cell=aD^2+bD+c"));
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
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
    // The chart takes ownership here, and the series must belong to it before an axis can be
    // attached.
    chart->addSeries(series);
    for (QAbstractAxis *axis : chart->axes())
        series->attachAxis(axis);
    return series;
}

} // namespace orbela
