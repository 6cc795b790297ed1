// The batch chart's PNG as it shows, only larger: its band-limit labels drawn at twice the size
// of the screen's in a PNG of twice the pixels, whole and inside the plot area.
#include "app/main_window.h"
#include "assessment/batch_chart.h"
#include "support/window_test.h"
#include "widgets/chart_export.h"

#include <QChart>
#include <QImage>
#include <QPixmap>

namespace orbela::test {
namespace {

bool reddish(QRgb p)
{
    return qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60;
}

// The box of the labels' pixels in `image`: the red ones off the rows of the limits' dashed
// lines (which run across the plot).
QRect labelBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<int> red;
        for (int x = 0; x < image.width(); ++x)
            if (reddish(image.pixel(x, y)))
                red.push_back(x);
        if (red.empty() || int(red.size()) > image.width() / 4)
            continue;
        for (const int x : red)
            box |= QRect(x, y, 1, 1);
    }
    return box;
}

using BatchChartPicture = WindowTest;

// The case seen: limits 0.5 and 1 Gy, whose labels the PNG drew at twice their size ("1 Gy" over
// "0.5 Gy", cut to "0.5 G").
TEST_F(BatchChartPicture, ThePngsLabelsScaleWithThePicture)
{
    BatchChart chart(nullptr);
    chart.resize(640, 400);
    TriageBands bands;
    bands.limits = {0.5, 1};
    chart.show({{0.2, 0.1, 0.3}, {0.7, 0.6, 0.8}}, bands, false);
    chart.QWidget::show();
    processEvents();
    QImage screen(chart.viewport()->size(), QImage::Format_ARGB32);
    screen.fill(Qt::white);
    chart.viewport()->render(&screen);
    const QImage png = QImage::fromData(chartPng(&chart), "PNG");
    ASSERT_EQ(png.size(), screen.size() * 2);
    const QRect shown = labelBox(screen), saved = labelBox(png);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_NEAR(saved.height(), 2 * shown.height(), 3)
        << "screen " << shown.height() << " px high, PNG " << saved.height();
    EXPECT_NEAR(saved.width(), 2 * shown.width(), 3)
        << "screen " << shown.width() << " px wide, PNG " << saved.width();
    EXPECT_NEAR(saved.left(), 2 * shown.left(), 3);
    EXPECT_NEAR(saved.top(), 2 * shown.top(), 3);
    // Whole: they end inside the plot area, which the labels are clipped to.
    const QRectF area = chart.chart()->plotArea();
    EXPECT_LT(shown.right(), area.right());
    EXPECT_LT(saved.right(), 2 * area.right());
    EXPECT_GT(shown.left(), area.left());
}

} // namespace
} // namespace orbela::test
