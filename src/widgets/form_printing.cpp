/*
 * Puts screen content on paper at its screen size: a widget as one picture, a text document as
 * laid-out pages. Both paths rest on the ratio of printer to screen resolution. The picture is
 * also shrunk where the page is too small, while a long text runs on to further pages.
 */
#include "widgets/form_printing.h"

#include "common/errors.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QTextDocument>
#include <QWidget>

#include <memory>

namespace orbela {

QRect formImageTarget(QSize imageSize, double screenDpi, double printerDpi, QRect pageRect)
{
    // From a 96 dpi screen to a 600 dpi printer the factor is 6.25, so 800 x 600 becomes 5000 x
    // 3750.
    const double scale = screenDpi > 0 ? printerDpi / screenDpi : 1.0;
    QSizeF size(imageSize.width() * scale, imageSize.height() * scale);
    if (size.width() > pageRect.width() || size.height() > pageRect.height())
        size.scale(QSizeF(pageRect.size()), Qt::KeepAspectRatio);
    return QRect(pageRect.topLeft(), size.toSize());
}

void printFormImage(QWidget *clientArea, QPrinter &printer)
{
    const QPixmap image = clientArea->grab();
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error("The printer could not be started");
    const QRect page(QPoint(0, 0),
                     printer.pageLayout().paintRectPixels(printer.resolution()).size());
    const QRect target = formImageTarget(image.size() / image.devicePixelRatio(),
                                         clientArea->logicalDpiX(), printer.resolution(), page);
    painter.drawPixmap(target, image);
    if (!painter.end())
        throw Error("The page could not be printed");
}

void printTextAtScreenSize(const QTextDocument &document, QPrinter &printer, double screenDpi,
                           double marginCm)
{
    // The margin and page size are set on a copy, so the caller's document keeps its own layout.
    std::unique_ptr<QTextDocument> pages(document.clone());
    const qreal scale = printer.logicalDpiX() / screenDpi;
    pages->setDocumentMargin(marginCm / 2.54 * screenDpi);
    pages->setPageSize(QSizeF(printer.width() / scale, printer.height() / scale));
    pages->print(&printer);
}

} // namespace orbela
