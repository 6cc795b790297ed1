#include "app/zoom_chart_view.h"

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
    if (delta.x() >= kMinimumDrag && delta.y() >= kMinimumDrag) {
        const QRectF plot = chart()->plotArea();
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
    axis->setTitleText(title);
    axis->setRange(min, max);
    axis->setLabelFormat(QStringLiteral("%g"));
    return axis;
}

} // namespace orbela
