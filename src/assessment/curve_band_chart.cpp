/*
 * Builds the chart of a calibration curve with its band and limit lines, and later fits its axes
 * to what has been drawn. The nine series start empty and are handed back as plain pointers in one
 * struct, through which a caller fills them. The fitting step reads the points back from the
 * series, so it has to run after they are filled and again whenever they change.
 */
#include "assessment/curve_band_chart.h"

#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <utility>

namespace orbela {

CurveBandChart makeCurveBandChart(const QString &yieldTitle)
{
    CurveBandChart c;
    c.chart = new QChart;
    QChart *chart = c.chart;
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    useFieldNumbers(chart);
    c.doseAxis = makeFixedAxis(QStringLiteral("dose [Gy]"), 0, 5);
    chart->addAxis(c.doseAxis, Qt::AlignBottom);
    c.yieldAxis = makeFixedAxis(yieldTitle, 0, 1);
    chart->addAxis(c.yieldAxis, Qt::AlignLeft);
    const QColor blue(0, 0, 160), green(0, 120, 0), red(170, 0, 0);
    c.curve = addLineSeries(chart, "CurveSeries", blue, 2, Qt::SolidLine);
    c.bandUpper = addLineSeries(chart, "BandUpperSeries", blue, 1, Qt::DashLine);
    c.bandLower = addLineSeries(chart, "BandLowerSeries", blue, 1, Qt::DashLine);
    c.yield = addLineSeries(chart, "YieldSeries", green, 2, Qt::SolidLine);
    c.yieldLcl = addLineSeries(chart, "YieldLclSeries", green, 1, Qt::DotLine);
    c.yieldUcl = addLineSeries(chart, "YieldUclSeries", green, 1, Qt::DotLine);
    c.dose = addLineSeries(chart, "DoseSeries", red, 2, Qt::SolidLine);
    c.doseLcl = addLineSeries(chart, "DoseLclSeries", red, 1, Qt::DotLine);
    c.doseUcl = addLineSeries(chart, "DoseUclSeries", red, 1, Qt::DotLine);
    const std::pair<QLineSeries *, const char *> legend[] = {
        {c.curve, "curve"},       {c.bandUpper, "band"}, {c.yield, "y"},
        {c.yieldLcl, "y_L, y_U"}, {c.dose, "D"},         {c.doseLcl, "D_L, D_U"},
    };
    for (const auto &[series, name] : legend)
        series->setName(QString::fromUtf8(name));
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    // Each pair of limits shares one legend entry, named on its first series, so the partner's
    // marker is hidden. This has to follow adding the series to the chart, since the legend has no
    // markers for them before.
    for (QLineSeries *series : {c.bandLower, c.yieldUcl, c.doseUcl})
        for (QLegendMarker *marker : chart->legend()->markers(series))
            marker->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignTop);
    return c;
}

void fitCurveBandChart(const CurveBandChart &c, ZoomChartView &view)
{
    // Starting at 0 keeps negative points from moving the range.
    double doseHigh = 0, yieldHigh = 0;
    for (const QLineSeries *series : {c.curve, c.bandUpper, c.yieldUcl})
        for (const QPointF &p : series->points()) {
            doseHigh = std::max(doseHigh, p.x());
            yieldHigh = std::max(yieldHigh, p.y());
        }
    const double right = doseHigh > 0 ? doseHigh : 5;
    // Five per cent of headroom keeps the highest line off the frame: a highest yield of 0.8 gives
    // an axis up to 0.84.
    const double top = yieldHigh > 0 ? yieldHigh * 1.05 : 1;
    c.doseAxis->setRange(0, right);
    c.doseAxis->setTickInterval(roundTickInterval(right));
    c.yieldAxis->setRange(0, top);
    c.yieldAxis->setTickInterval(roundTickInterval(top));
    view.setFullView(0, right, 0, top);
}

} // namespace orbela
