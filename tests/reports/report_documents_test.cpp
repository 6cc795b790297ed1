// The PDF and ODT a report is saved as, read back as other programs read them: the PDF's glyphs
// where pdftotext finds them, the ODT's text and the font its styles name.
#include "app/main_window.h"
#include "reports/report_documents.h"
#include "reports/report_window.h"
#include "support/printed_pdf.h"
#include "support/read_document.h"
#include "support/scratch_folder.h"
#include "support/window_test.h"
#include "widgets/key_filter.h"
#include "widgets/window_lifecycle.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace orbela::test {
namespace {

struct Word
{
    QString text;
    double xMin, yMin, xMax, yMax;
};

// Each page's words as pdftotext -bbox places them, in points from the page's top left.
std::vector<std::vector<Word>> pdfWords(const QByteArray &pdf)
{
    ScratchFolder folder("report pdf");
    const std::string path = folder.file("report.pdf");
    std::ofstream(path, std::ios::binary).write(pdf.constData(), pdf.size());
    const QString boxes = poppler(
        "pdftotext", {QStringLiteral("-bbox"), QString::fromStdString(path), QStringLiteral("-")});
    std::vector<std::vector<Word>> pages;
    const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = item.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QStringLiteral("<page ")) {
            pages.emplace_back();
            continue;
        }
        if (pages.empty())
            break;
        pages.back().push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                                m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return pages;
}

// A fixed-pitch font's advance, from the widest word: its width over its characters.
double columnWidth(const std::vector<std::vector<Word>> &pages)
{
    const Word *widest = nullptr;
    for (const auto &page : pages)
        for (const Word &word : page)
            if (!widest || word.text.size() > widest->text.size())
                widest = &word;
    return widest ? (widest->xMax - widest->xMin) / double(widest->text.size()) : 0;
}

// Liberation Mono's advance is 0.6 em (1229 of 2048 units): 6.0 pt at 10 pt (6.01 as the writer
// rounds it to its 1200 dpi).
constexpr double kAdvancePerPoint = 1229.0 / 2048.0;

using ReportDocuments = WindowTest;

// A tab goes to the next stop of eight columns, as the report window shows it: "ab⇥c" puts c in
// column 8 and "abcdefghi⇥j" puts j in column 16 (counted from 0).
TEST_F(ReportDocuments, TabsReachTheNextStopOfEightColumns)
{
    const auto pages = pdfWords(reportPdf({"ab\tc", "abcdefghi\tj", "\tk", "12345678\tl"}));
    ASSERT_EQ(pages.size(), 1u);
    std::map<QString, Word> at;
    for (const Word &word : pages[0])
        at[word.text] = word;
    // The page's own column: the width of a word of nine characters over nine.
    const double column = (at["abcdefghi"].xMax - at["abcdefghi"].xMin) / 9;
    EXPECT_NEAR(column, kAdvancePerPoint * 10, 0.02);
    const double left = at["ab"].xMin;
    const struct
    {
        const char *word;
        int column;
    } cases[] = {{"ab", 0}, {"c", 8}, {"abcdefghi", 0}, {"j", 16}, {"k", 8}, {"l", 16}};
    for (const auto &c : cases) {
        ASSERT_TRUE(at.count(c.word)) << c.word;
        EXPECT_NEAR((at[c.word].xMin - left) / column, c.column, 0.01) << c.word;
    }
}

// Every report comes out at the main report's size, 10 pt: a line longer than the page wraps, at
// exactly that size and never below it, and the pages follow one another (the dose-uncertainty
// report, with a line too long, came out at 6 pt on one page).
TEST_F(ReportDocuments, EveryReportIsAtTheMainReportsSizeAndALongLineWraps)
{
    TForm1 &w = mainWindow();
    w.Edit1->setText("0.001");
    w.Edit2->setText("0.02");
    w.Edit3->setText("0.05");
    w.Edit4->setText("100");
    w.Edit5->setText("500");
    w.Button3->click();
    w.View1->trigger();
    auto *report = existingWindowAs<TForm2>(WindowKind::Report);
    ASSERT_NE(report, nullptr);
    const auto mainReport = pdfWords(reportPdf(report->report().lines()));
    report->close();
    processEvents();
    const double mainColumn = columnWidth(mainReport);
    EXPECT_NEAR(mainColumn, kAdvancePerPoint * 10, 0.02) << "the main report at 10 pt";

    // 300 characters: sixty words of four letters and a blank, then 150 short lines.
    std::string longLine;
    for (int i = 0; i < 60; ++i)
        longLine += (i < 10 ? "w00" : "w0") + std::to_string(i) + " ";
    longLine.pop_back();
    longLine += "x";
    ASSERT_EQ(longLine.size(), 300u);
    std::vector<std::string> lines {"Title", longLine};
    for (int i = 1; i <= 150; ++i)
        lines.push_back("\tLine " + std::to_string(i));
    const auto pages = pdfWords(reportPdf(lines));
    std::set<double> longLineRows;
    int longLineWords = 0;
    double narrowest = 1e9, widest = 0, rightmost = 0;
    for (const Word &word : pages.at(0))
        if (word.text.startsWith(QLatin1Char('w'))) {
            const double advance = (word.xMax - word.xMin) / double(word.text.size());
            narrowest = std::min(narrowest, advance);
            widest = std::max(widest, advance);
            rightmost = std::max(rightmost, word.xMax);
            longLineRows.insert(word.yMin);
            ++longLineWords;
        }
    EXPECT_EQ(longLineWords, 60);
    EXPECT_NEAR(narrowest, mainColumn, 0.005) << "never below the main report's size";
    EXPECT_NEAR(widest, mainColumn, 0.005);
    EXPECT_LE(rightmost, 595.3 - 56) << "inside the right margin";
    // 80 columns to a line at 10 pt: 300 characters take 4 lines.
    EXPECT_EQ(longLineRows.size(), 4u);
    // 155 lines of about 11.3 pt on 769 pt of a page: three pages, the last line on the third.
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_FALSE(pages[2].empty());
    EXPECT_EQ(pages[2].back().text, "150");
}

// The ODT names the font the PDF embeds for all its text (it named "Sans", which no reader has).
TEST_F(ReportDocuments, TheOdtNamesTheFontThePdfEmbeds)
{
    ScratchFolder folder("report odt");
    const QByteArray odt = reportOdt({"Title", "", "\tc = 0.001\t1", "  two  blanks"});
    const std::string path = folder.file("report.odt");
    std::ofstream(path, std::ios::binary).write(odt.constData(), odt.size());
    const auto read = readDocument("odt", path);
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(read["fonts"], nlohmann::json::array({"Liberation Mono"}));
    EXPECT_EQ(read["lines"],
              nlohmann::json::array({"Title", "", "\tc = 0.001\t1", "  two  blanks"}));
}

} // namespace
} // namespace orbela::test
