/*
 * Reads PDFs back by running poppler's command-line tools and turning what they give into page
 * counts, text and images. The helpers for pages, text and images go through one function, which
 * finds the tool, runs it, records a test failure when something goes wrong and returns standard
 * output. The extracted text can then be normalised, so that a comparison does not depend on where
 * the layout broke its lines.
 */
#include "support/printed_pdf.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orbela::test {

QString poppler(const char *tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
    EXPECT_FALSE(program.isEmpty()) << tool << " is missing: scripts/install-deps installs it";
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    // EXPECT records a failure without returning, so after a bad exit code the caller still gets
    // what was printed.
    EXPECT_TRUE(process.waitForFinished(60000)) << tool;
    EXPECT_EQ(process.exitCode(), 0)
        << tool << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    const QString info = poppler("pdfinfo", {pdf});
    const auto pages = QRegularExpression(QStringLiteral("^Pages: +(\\d+)$"),
                                          QRegularExpression::MultilineOption)
                           .match(info);
    return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

QString pdfText(const QString &pdf)
{
    return poppler("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

QImage pdfPageImage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    poppler("pdftoppm",
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
             QStringLiteral("-f"), number, QStringLiteral("-l"), number,
             QStringLiteral("-singlefile"), pdf, prefix});
    // The constructor reads the file at once, before `dir` removes its folder on return.
    return QImage(prefix + QStringLiteral(".png"));
}

QString words(QString text)
{
    // Must come first: the replacements below look for a single blank, so a break such as "3–\n
    // 7" becomes "3– 7" here and "3–7" there.
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // The paper may break a line after a hyphen, an en dash (a page range) or a slash (a path).
    text.replace(QStringLiteral("- "), QStringLiteral("-"));
    text.replace(QString::fromUtf8("\u2013 "), QString::fromUtf8("\u2013"));
    return text.replace(QStringLiteral("/ "), QStringLiteral("/")).trimmed();
}

} // namespace orbela::test
