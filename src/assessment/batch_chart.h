#pragma once

#include "assessment/batch_triage.h"

#include <QChartView>

#include <cstddef>
#include <vector>

class QLineSeries;
class QValueAxis;

namespace orbela {

// The doses sorted, each with its interval; the band limits as labelled lines. The marks, the
// intervals and the labels are one painted item over the plot area, however many samples there
// are: a chart series of 100 000 points takes the window's thread for seconds. Beyond a few hundred
// samples the intervals are a shaded band around the doses, which stays readable at 50 000.
class BatchChart : public QChartView
{
public:
    struct Point
    {
        double dose, lower, upper;
    };

    static constexpr std::size_t kMostBars = 500;

    explicit BatchChart(QWidget *parent);

    // `merkle`: the intervals are Merkle's 83 % limits, else the Poisson 95 % limits.
    void show(std::vector<Point> points, const TriageBands &bands, bool merkle);

protected:
    // The sample under the pointer: its rank, dose and interval.
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    class Marks;

    void setTitle(bool merkle);

    QValueAxis *m_x = nullptr;
    QValueAxis *m_y = nullptr;
    QLineSeries *m_anchor = nullptr;
    Marks *m_marks = nullptr;
    std::vector<Point> m_points;
    std::vector<double> m_limits;
};

} // namespace orbela
