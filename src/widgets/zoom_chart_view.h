#pragma once

#include <QChartView>
#include <QPoint>

class QRubberBand;
class QLineSeries;
class QValueAxis;

namespace orbela {

// A chart view that zooms the way the program's charts always have: dragging towards the bottom
// right enlarges the dragged rectangle, dragging upwards (or to the left) returns to the full view
// of the fixed axis ranges.
class ZoomChartView : public QChartView
{
    Q_OBJECT

public:
    ZoomChartView(QChart *chart, QWidget *parent = nullptr);

    // The full view that dragging back returns to.
    void setFullView(double xMin, double xMax, double yMin, double yMax);
    void showFullView();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRubberBand *m_band = nullptr;
    QPoint m_origin;
    bool m_dragging = false;
    double m_xMin = 0, m_xMax = 1, m_yMin = 0, m_yMax = 1;
};

// The interval of round axis ticks (1, 2 or 5 times a power of ten) for a range.
double roundTickInterval(double range);

// Axis numbers with the fields' decimal mark.
void useFieldNumbers(QChart *chart);

// A value axis of the program's charts: a title with its blanks kept, a fixed range, ticks at
// round values.
QValueAxis *makeFixedAxis(const QString &title, double min, double max);

// The chart of the calibration curve: its title, no legend, dose 0..6.5 across and aberrations per
// cell 0..1.3 up, fixed.
QChart *makeCalibrationChart();

// A line series without point marks, on the chart's two axes.
QLineSeries *addLineSeries(QChart *chart, const char *name, const QColor &colour, int width,
                           Qt::PenStyle style);

} // namespace orbela
