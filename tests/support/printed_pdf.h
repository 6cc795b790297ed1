#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace orbela::test {

// What a poppler tool (pdfinfo, pdftotext) prints for its arguments; a missing tool fails the test.
QString poppler(const char *tool, const QStringList &arguments);

// The number of pages pdfinfo counts in a PDF, 0 when it cannot tell.
int pdfPages(const QString &pdf);

// The text of a PDF as pdftotext lays it out.
QString pdfText(const QString &pdf);

// One page of a PDF as pdftoppm renders it at the given resolution; a null image if it cannot.
QImage pdfPageImage(const QString &pdf, int page, int dpi);

// Words separated by single blanks, whatever the line breaks and pages; a line broken after a
// hyphen or a slash reads as one word.
QString words(QString text);

} // namespace orbela::test
