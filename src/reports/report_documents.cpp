#include "reports/report_documents.h"

#include "common/version.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextOption>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace orbela {

namespace {

constexpr double kMarginMm = 20;
constexpr double kLargestPoints = 10;
constexpr double kSmallestPoints = 6;
constexpr int kTabColumns = 8;
const QString kTitle = QStringLiteral("ORBELA report");

QFont documentFont(double points)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(points);
    return font;
}

QString joined(const std::vector<std::string> &lines)
{
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += QString::fromStdString(lines[i]);
    }
    return text;
}

// The line with each tab replaced by the blanks up to the next stop, one every kTabColumns.
QString withTabsExpanded(const QString &line)
{
    QString out;
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            out += QString(kTabColumns - out.size() % kTabColumns, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

std::unique_ptr<QTextDocument> documentOf(const std::vector<std::string> &lines, double points)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(documentFont(points));
    document->setPlainText(joined(lines));
    return document;
}

QByteArray bytesOf(QBuffer &buffer, const char *what)
{
    if (buffer.data().isEmpty())
        throw std::runtime_error(std::string("The report could not be written as ") + what);
    return buffer.data();
}

} // namespace

QByteArray reportPdf(const std::vector<std::string> &lines)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(kTitle);
        writer.setCreator(QStringLiteral("ORBELA ") + QLatin1String(kVersion));
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));

        // Tabs become the blanks up to the next stop: in a fixed-pitch font the page then shows
        // the view's columns, and the widest line sets the size.
        std::vector<std::string> expanded;
        qsizetype widest = 1;
        for (const auto &line : lines) {
            QString text = withTabsExpanded(QString::fromStdString(line));
            expanded.push_back(text.toStdString());
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1); // blanks at a line's end take no room
            widest = std::max(widest, text.size());
        }
        const double column = QFontMetricsF(documentFont(kLargestPoints), &writer)
                                  .horizontalAdvance(QLatin1Char(' '));
        const double fitting = kLargestPoints * writer.width() / (column * double(widest + 1));
        const double points = std::clamp(fitting, kSmallestPoints, kLargestPoints);

        // Laid out on the writer's own pixels, on a page the size of its printable area.
        auto document = documentOf(expanded, points);
        document->documentLayout()->setPaintDevice(&writer);
        document->setDocumentMargin(0);
        QTextOption option = document->defaultTextOption();
        // A line too wide even at the smallest size breaks rather than runs off the page.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
        // A page size of its own: paginated as given, with no page numbers added.
        document->setPageSize(QSizeF(writer.width(), writer.height()));
        document->print(&writer);
    }
    return bytesOf(buffer, "PDF");
}

QByteArray reportOdt(const std::vector<std::string> &lines)
{
    auto document = documentOf(lines, kLargestPoints);
    document->setMetaInformation(QTextDocument::DocumentTitle, kTitle);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(document.get()))
        throw std::runtime_error("The report could not be written as OpenDocument Text");
    return bytesOf(buffer, "OpenDocument Text");
}

} // namespace orbela
