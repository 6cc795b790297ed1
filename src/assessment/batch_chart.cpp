#include "assessment/batch_chart.h"

#include "common/number_format.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbela {

class BatchChart::Marks : public QGraphicsItem
{
public:
    explicit Marks(BatchChart *view)
        : m_view(view)
    {
        setZValue(10);
    }
    QRectF boundingRect() const override { return m_view->chart()->plotArea(); }
    void refresh()
    {
        prepareGeometryChange();
        update();
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QChart *c = m_view->chart();
        const QRectF area = c->plotArea();
        painter->setClipRect(area);
        // The axes are linear: two mapped points give every other, which keeps a repaint of
        // 100 000 samples to a few milliseconds.
        const QPointF origin = c->mapToPosition(QPointF(0, 0), m_view->m_anchor);
        const QPointF unit = c->mapToPosition(QPointF(1, 1), m_view->m_anchor) - origin;
        auto at = [&](double x, double y) {
            return QPointF(origin.x() + unit.x() * x, origin.y() + unit.y() * y);
        };
        const auto &points = m_view->m_points;
        const QColor blue(0, 0, 160);
        if (points.size() > kMostBars) {
            // Many samples to a pixel column: each column's lowest limit, highest limit and its
            // doses' range are what shows of them, so those are drawn, and nothing is lost.
            struct Column
            {
                double x, lower, upper, low, high;
            };
            std::vector<Column> columns;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const QPointF p = at(static_cast<double>(i + 1), points[i].dose);
                const double lower = at(0, points[i].lower).y(), upper = at(0, points[i].upper).y();
                const double x = std::floor(p.x());
                if (columns.empty() || columns.back().x != x) {
                    columns.push_back({x, lower, upper, p.y(), p.y()});
                    continue;
                }
                Column &c = columns.back();
                // Screen y grows downwards: the lower limit is the largest y.
                c.lower = std::max(c.lower, lower);
                c.upper = std::min(c.upper, upper);
                c.low = std::max(c.low, p.y());
                c.high = std::min(c.high, p.y());
            }
            QPolygonF band;
            for (const Column &c : columns)
                band << QPointF(c.x, c.upper);
            for (auto c = columns.rbegin(); c != columns.rend(); ++c)
                band << QPointF(c->x, c->lower);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0, 0, 160, 60));
            painter->drawPolygon(band);
            // The sorted doses: a line through every column's range.
            QPolygonF doses;
            for (const Column &c : columns)
                doses << QPointF(c.x, c.low) << QPointF(c.x, c.high);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(blue, 1.5));
            painter->drawPolyline(doses);
        } else {
            painter->setPen(QPen(blue, 1));
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double x = static_cast<double>(i + 1);
                const QPointF low = at(x, points[i].lower), high = at(x, points[i].upper);
                painter->drawLine(low, high);
                painter->drawLine(low - QPointF(2, 0), low + QPointF(2, 0));
                painter->drawLine(high - QPointF(2, 0), high + QPointF(2, 0));
            }
        }
        if (points.size() <= kMostBars) {
            QPolygonF doses;
            for (std::size_t i = 0; i < points.size(); ++i)
                doses << at(static_cast<double>(i + 1), points[i].dose);
            painter->setBrush(blue);
            painter->setPen(QPen(blue, 5, Qt::SolidLine, Qt::RoundCap));
            painter->drawPoints(doses);
        }
        // The band limits, each with its value at the right.
        // The labels' font in the scene's own units (pixels of the view), so a picture drawn at
        // another device pixel ratio or resolution (the saved PNG) scales them with the rest
        // instead of taking the point size at its own resolution once more; each label ends a
        // little inside the right edge, however long its text.
        QFont font = m_view->font();
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * m_view->logicalDpiY() / 72.0)));
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        const double gap = metrics.averageCharWidth() / 2;
        const QColor red(160, 0, 0);
        for (const double limit : m_view->m_limits) {
            const QPointF left(area.left(), at(0, limit).y()), right(area.right(), left.y());
            painter->setPen(QPen(red, 1, Qt::DashLine));
            painter->drawLine(left, right);
            painter->setPen(red);
            const QString label
                = QString::fromStdString(formatGeneral(limit)) + QStringLiteral(" Gy");
            painter->drawText(right - QPointF(metrics.horizontalAdvance(label) + gap, gap), label);
        }
    }

private:
    BatchChart *m_view;
};

BatchChart::BatchChart(QWidget *parent)
    : QChartView(new QChart, parent)
{
    QChart *c = chart();
    c->legend()->hide();
    useFieldNumbers(c);
    m_x = makeFixedAxis(QStringLiteral("samples, ranked by dose"), 0, 1);
    m_x->setLabelFormat(QStringLiteral("%.0f")); // ranks: 20000, not 2e+04
    // Ranks are whole: a tick a rank at the closest, after the axis has chosen its round one.
    m_x->setTickInterval(1);
    connect(m_x, &QValueAxis::rangeChanged, m_x, [this] {
        if (m_x->tickInterval() < 1)
            m_x->setTickInterval(1);
    });
    m_y = makeFixedAxis(QStringLiteral("dose [Gy]"), 0, 1);
    // The axes, and then the series, must belong to the chart before they are attached to each
    // other.
    c->addAxis(m_x, Qt::AlignBottom);
    c->addAxis(m_y, Qt::AlignLeft);
    // The painted item maps its points through this series' axes; it draws nothing itself.
    m_anchor = new QLineSeries;
    m_anchor->setPen(Qt::NoPen);
    c->addSeries(m_anchor);
    m_anchor->attachAxis(m_x);
    m_anchor->attachAxis(m_y);
    // Made after the anchor, which painting needs for its mapping. The scene takes ownership of
    // the item.
    m_marks = new Marks(this);
    c->scene()->addItem(m_marks);
    // A resize or wider axis labels move the plot area without a call of show, and the marks have
    // to follow.
    connect(c, &QChart::plotAreaChanged, this, [this] { m_marks->refresh(); });
    setRenderHint(QPainter::Antialiasing);
    // Without tracking, move events come only while a button is held, and the tooltip would not
    // follow a plain hover.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Chart of the doses with their intervals"));
    setTitle(false);
}

void BatchChart::show(std::vector<Point> points, const TriageBands &bands, bool merkle)
{
    // The index after this sort is the rank less one, which both the painting and the tooltip
    // count on. The points come by value, so the caller's order stays as it was.
    std::sort(points.begin(), points.end(),
              [](const Point &a, const Point &b) { return a.dose < b.dose; });
    m_points = std::move(points);
    m_limits = bands.limits;
    // The y axis has to hold the last band limit, each upper limit and each dose. With a last
    // limit of 4 and a highest upper limit of 5, top is 5 and the axis ends at 5.5.
    double top = bands.limits.empty() ? 1 : bands.limits.back();
    for (const Point &p : m_points)
        top = std::max({top, p.upper, p.dose});
    // One place beyond the last rank, as 0 is one before the first: 20 samples give an axis from 0
    // to 21, with no mark on its edges.
    const double right = static_cast<double>(m_points.size()) + 1;
    // The round interval first: with the old one, a range of 100 000 would lay out half a
    // million ticks before the axis corrected it.
    m_x->setTickInterval(std::max(1.0, roundTickInterval(right)));
    m_x->setRange(0, right);
    m_y->setTickInterval(roundTickInterval(top * 1.1));
    m_y->setRange(0, top * 1.1);
    setTitle(merkle);
    m_marks->refresh();
}

void BatchChart::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    if (m_points.empty())
        return;
    const QPointF value = chart()->mapToValue(event->position(), m_anchor);
    // To the nearest rank: 2.6 gives rank 3, at index 2, so a sample answers for half a rank on
    // either side.
    const long rank = std::lround(value.x());
    // The rank is checked before it becomes an unsigned index, where 0 less one would wrap round.
    // The plot test also hides the tooltip over the title and the labels, where the x value alone
    // may still match a rank.
    if (rank < 1 || rank > static_cast<long>(m_points.size())
        || !chart()->plotArea().contains(event->position())) {
        QToolTip::hideText();
        return;
    }
    const Point &p = m_points[static_cast<std::size_t>(rank - 1)];
    QToolTip::showText(event->globalPosition().toPoint(),
                       QStringLiteral("rank %1: %2 Gy (%3 - %4)")
                           .arg(rank)
                           .arg(QString::fromStdString(formatNumber(p.dose, 4)))
                           .arg(QString::fromStdString(formatNumber(p.lower, 4)))
                           .arg(QString::fromStdString(formatNumber(p.upper, 4))),
                       this);
}

void BatchChart::setTitle(bool merkle)
{
    chart()->setTitle(merkle ? QStringLiteral("Doses of the samples, sorted, with their Merkle "
                                              "83 % limits; dashed: the band limits")
                             : QStringLiteral("Doses of the samples, sorted, with their Poisson "
                                              "95 % limits; dashed: the band limits"));
}

} // namespace orbela
