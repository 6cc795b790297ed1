#pragma once

#include <QRect>
#include <QSize>

class QImage;
class QPixmap;
class QPrinter;
class QWidget;

namespace orbela {

// Where an image of `imageSize` screen pixels lands on a page: scaled by printer / screen
// resolution, so that it keeps its size on paper, at the top left of the printable area, and
// shrunk to fit when it would not fit on the page.
QRect formImageTarget(QSize imageSize, double screenDpi, double printerDpi, QRect pageRect);

// Prints the image of `window`'s client area, as it shows now, as one page.
void printFormImage(QWidget *clientArea, QPrinter &printer);

} // namespace orbela
