/*
 * Renders the visible part of a chart view into PNG or SVG bytes in memory, then passes the
 * finished bytes to the atomic file writer, so drawing is over before the target path is touched.
 * Both formats share one paint routine and differ in the paint device set up for it. The context
 * menu action asks for a path and a type, settles a clash between the two, and saves with an
 * explicit format flag, so the name is not consulted again.
 */
#include "widgets/chart_export.h"

#include "common/atomic_file.h"
#include "widgets/dialog_services.h"
#include "widgets/guarded.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace orbela {

namespace {

constexpr int kPngScale = 2;
// An inch is 0.0254 m, so this is about 39.37. At 96 dpi the PNG gets 96 * 39.37 * 2, about 7559
// dots per metre.
constexpr double kInchesPerMetre = 1 / 0.0254;

// The shown part of the chart's scene painted into `target`, filling it.
void paintChart(QGraphicsView *chart, QPainter &painter, const QRectF &target)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Both callers pass a target with the viewport's proportions, so ignoring the aspect ratio
    // distorts nothing.
    chart->render(&painter, target, chart->viewport()->rect(), Qt::IgnoreAspectRatio);
}

} // namespace

QByteArray chartPng(QGraphicsView *chart)
{
    const QSize shown = chart->viewport()->size();
    QImage image(shown * kPngScale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is filled before anything is painted over it.
    image.fill(Qt::white);
    const double dotsPerMetre = chart->logicalDpiX() * kInchesPerMetre * kPngScale;
    image.setDotsPerMeterX(qRound(dotsPerMetre));
    image.setDotsPerMeterY(qRound(dotsPerMetre));
    {
        QPainter painter(&image);
        paintChart(chart, painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray chartSvg(QGraphicsView *chart)
{
    const QSize shown = chart->viewport()->size();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(shown);
    svg.setViewBox(QRect(QPoint(0, 0), shown));
    svg.setResolution(chart->logicalDpiX());
    svg.setTitle(chart->accessibleName());
    {
        // The SVG engine completes its document when painting ends, so the painter must be gone
        // before `bytes` is returned.
        QPainter painter(&svg);
        paintChart(chart, painter, QRectF(QPointF(0, 0), QSizeF(shown)));
    }
    return bytes;
}

void saveChart(QGraphicsView *chart, const QString &path)
{
    saveChart(chart, path, path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive));
}

void saveChart(QGraphicsView *chart, const QString &path, bool svg)
{
    const QByteArray bytes = svg ? chartSvg(chart) : chartPng(chart);
    writeFileAtomically(
        QFile::encodeName(path).toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void offerChartSaving(QGraphicsView *chart)
{
    chart->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *save = new QAction(QStringLiteral("Save chart as..."), chart);
    save->setObjectName(QStringLiteral("SaveChart"));
    QObject::connect(save, &QAction::triggered, chart, [chart] {
        guarded(chart->window(), [chart] {
            // The order of the filters matters: index 1 is taken below to mean SVG.
            const auto chosen = dialogs().saveFileOfType(
                chart->window(),
                FileDialogSpec {
                    "PNG image *.png|*.png|SVG image *.svg|*.svg", "png", {"png", "svg"}});
            if (!chosen)
                return;
            // The type chosen says which; a name that says the other asks which is meant.
            bool svg = chosen->filter == 1;
            // Lower case makes "A.PNG" count as "png". Any suffix but these two keeps the chosen
            // type without a question.
            const QString suffix = QFileInfo(chosen->path).suffix().toLower();
            if ((suffix == QLatin1String("png") && svg)
                || (suffix == QLatin1String("svg") && !svg)) {
                const QString png = QStringLiteral("PNG image"),
                              svgName = QStringLiteral("SVG image");
                const int answer = dialogs().choose(
                    chart->window(),
                    QStringLiteral("The name \"%1\" is that of %2, but the type chosen is %3. "
                                   "Save it as which?")
                        .arg(QFileInfo(chosen->path).fileName(),
                             svg ? QStringLiteral("a PNG image") : QStringLiteral("an SVG image"),
                             svg ? svgName : png),
                    {svg ? svgName : png, svg ? png : svgName, QStringLiteral("Cancel")});
                if (answer == 2)
                    return;
                // Button 0 keeps the chosen type and button 1 takes the name's. With SVG chosen
                // for "a.png", answer 0 gives true == true, an SVG, and answer 1 gives true ==
                // false, a PNG. The path stays as chosen.
                svg = svg == (answer == 0);
            }
            saveChart(chart, chosen->path, svg);
        });
    });
    chart->addAction(save);
}

} // namespace orbela
