#include "reports/report_documents.h"

#include "common/version.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextOption>
#include <memory>
#include <stdexcept>

namespace orbela {

namespace {

constexpr double kMarginMm = 20;
// The main report's lines fit the page at this size, and every report comes out at it: a longer
// line wraps rather than shrinking the page's text below what reads at arm's length.
constexpr double kPoints = 10;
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

std::unique_ptr<QTextDocument> documentOf(const std::vector<std::string> &lines)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(documentFont(kPoints));
    document->setPlainText(joined(lines));
    // The text's own format names the font too: the ODT writer writes only that, and without it
    // names the default "Sans", which is no family a reader has.
    QTextCharFormat format;
    const QString family = documentFont(kPoints).family();
    format.setFontFamilies({family});
    // Qt 6.4's writer reads the family from the property it had before FontFamilies.
    format.setProperty(QTextFormat::FontFamily, family);
    format.setFontFixedPitch(true);
    format.setFontPointSize(kPoints);
    QTextCursor all(document.get());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    all.mergeBlockCharFormat(format); // an empty line's too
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
        // the view's columns.
        std::vector<std::string> expanded;
        for (const auto &line : lines)
            expanded.push_back(withTabsExpanded(QString::fromStdString(line)).toStdString());

        // Laid out on the writer's own pixels, on a page the size of its printable area.
        auto document = documentOf(expanded);
        document->documentLayout()->setPaintDevice(&writer);
        document->setDocumentMargin(0);
        QTextOption option = document->defaultTextOption();
        // A line too wide for the page breaks rather than runs off it.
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
    auto document = documentOf(lines);
    document->setMetaInformation(QTextDocument::DocumentTitle, kTitle);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(document.get()))
        throw std::runtime_error("The report could not be written as OpenDocument Text");
    return bytesOf(buffer, "OpenDocument Text");
}

} // namespace orbela
