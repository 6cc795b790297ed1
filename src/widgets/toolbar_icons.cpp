/*
 * Draws the toolbar pictures with QPainter instead of loading image files. Each public function
 * hands a drawing routine to drawnIcon, which runs it once per state on a fresh transparent
 * pixmap. The routines pass their colours through tone, so one set of shapes yields both the
 * coloured and the grey picture.
 */
#include "widgets/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace orbela {

namespace {

constexpr int kSize = 16;

QIcon drawnIcon(const std::function<void(QPainter &, bool enabled)> &draw)
{
    QIcon icon;
    for (bool enabled : {true, false}) {
        QPixmap pixmap(kSize, kSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, false);
        draw(painter, enabled);
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

QColor tone(const QColor &colour, bool enabled)
{
    if (enabled)
        return colour;
    // A quarter of the brightness on top of 160 keeps the greys pale but distinct: black gives
    // 160, white 223, and the red of the clear cross 177.
    const int grey = qGray(colour.rgb());
    return QColor(160 + grey / 4, 160 + grey / 4, 160 + grey / 4);
}

} // namespace

QIcon openFileIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        // An open yellow folder.
        p.setPen(tone(QColor(128, 96, 0), enabled));
        p.setBrush(tone(QColor(255, 220, 96), enabled));
        p.drawRect(1, 4, 12, 9);
        p.drawRect(1, 2, 5, 2);
        p.setBrush(tone(QColor(255, 240, 160), enabled));
        // The flap is drawn last and covers the lower part of the folder's back.
        const QPoint flap[] = {{3, 7}, {15, 7}, {13, 13}, {1, 13}};
        p.drawPolygon(flap, 4);
    });
}

QIcon saveFileIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        // A floppy disk.
        p.setPen(tone(QColor(0, 0, 64), enabled));
        p.setBrush(tone(QColor(40, 60, 140), enabled));
        // An outlined rectangle covers one pixel more than its width, so this one fills pixels 1
        // to 14 and leaves a free border of one pixel all round.
        p.drawRect(1, 1, 13, 13);
        p.setBrush(tone(QColor(230, 230, 230), enabled));
        p.drawRect(4, 1, 7, 5);
        p.setBrush(tone(QColor(255, 255, 255), enabled));
        p.drawRect(3, 9, 9, 5);
    });
}

QIcon printIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        // A printer with a sheet.
        p.setPen(tone(QColor(48, 48, 48), enabled));
        p.setBrush(tone(QColor(255, 255, 255), enabled));
        p.drawRect(4, 1, 8, 6);
        p.setBrush(tone(QColor(170, 170, 170), enabled));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(tone(QColor(255, 255, 255), enabled));
        // The lower sheet overlaps the body, so it must be painted after it to seem to come out of
        // it.
        p.drawRect(4, 10, 8, 5);
        p.setPen(tone(QColor(0, 160, 0), enabled));
        p.drawPoint(13, 8);
    });
}

QIcon clearIcon()
{
    return drawnIcon([](QPainter &p, bool enabled) {
        // A red cross: the data go.
        p.setRenderHint(QPainter::Antialiasing, true);
        // Diagonal strokes would look jagged without the smoothing that drawnIcon turns off for
        // the straight-edged pictures.
        QPen pen(tone(QColor(200, 0, 0), enabled), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
    });
}

} // namespace orbela
