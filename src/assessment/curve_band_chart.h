#pragma once

#include <QString>

class QChart;
class QLineSeries;
class QValueAxis;

namespace orbela {

class ZoomChartView;

// The chart of a calibration curve with its confidence band, the yield with its limits across
// and the dose with its limits up: where the band crosses the yield's limits are the dose's
// limits. Its legend has one entry for each pair of limits, each drawn as its line.
struct CurveBandChart
{
    QChart *chart = nullptr;
    QValueAxis *doseAxis = nullptr, *yieldAxis = nullptr;
    QLineSeries *curve = nullptr, *bandUpper = nullptr, *bandLower = nullptr;
    QLineSeries *yield = nullptr, *yieldLcl = nullptr, *yieldUcl = nullptr;
    QLineSeries *dose = nullptr, *doseLcl = nullptr, *doseUcl = nullptr;
};

// A new chart, its yield axis titled `yieldTitle` ("aberrations/cell").
CurveBandChart makeCurveBandChart(const QString &yieldTitle);

// The axes and the view's full extent over what the curve, the band and the yield's upper limit
// draw (0 to 5 Gy and 0 to 1 where they draw nothing).
void fitCurveBandChart(const CurveBandChart &chart, ZoomChartView &view);

} // namespace orbela
