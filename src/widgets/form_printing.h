#pragma once

#include <QRect>
#include <QSize>

class QImage;
class QPixmap;
class QPrinter;
class QTextDocument;
class QWidget;

namespace orbela {

// Where an image of `imageSize` screen pixels lands on a page: scaled by printer / screen
// resolution, so that it keeps its size on paper, at the top left of the printable area, and
// shrunk to fit when it would not fit on the page.
QRect formImageTarget(QSize imageSize, double screenDpi, double printerDpi, QRect pageRect);

// Prints the image of `window`'s client area, as it shows now, as one page.
void printFormImage(QWidget *clientArea, QPrinter &printer);

// Prints a text over as many pages as it needs, at the size it has on a screen of `screenDpi`:
// laid out on pages of the printable area's size in screen pixels, which printing scales to the
// paper (a font sized in pixels would otherwise be sized in the printer's far smaller pixels).
// `marginCm` is kept free on every side of the printable area.
void printTextAtScreenSize(const QTextDocument &document, QPrinter &printer, double screenDpi,
                           double marginCm);

} // namespace orbela
