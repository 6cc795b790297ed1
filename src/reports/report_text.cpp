/*
 * Holds a report as one string with '\n' as its line end, and builds the tables and indented notes
 * that go into it. Whether the last line is open decides what addLine does, and appendText can
 * open or end that line. lines and setLines convert between the string and a list, which comes
 * back unchanged as long as no line holds a '\n'. textTable works in passes: it wraps and measures
 * the cells, fits the headings to the widths found, then pads and joins each line.
 */
#include "reports/report_text.h"

#include <algorithm>

namespace orbela {

// Once a line is open, later calls leave their own line open too: "a\nb" and then "c" and "d" give
// "a\nb\nc\nd". An empty s, or a carriage return through appendText, ends it again.
void ReportText::addLine(const std::string &s)
{
    if (m_text.empty() || m_text.back() == '\n') {
        m_text += s;
        m_text += '\n';
    } else {
        m_text += '\n';
        m_text += s;
    }
}

void ReportText::appendText(const std::string &s)
{
    // A carriage return (or CR LF, or LF) in appended text ends the line.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            m_text += '\n';
            // "a\r\nb" becomes "a\nb". The pair is seen only within one call: a CR ending one call
            // and an LF starting the next make two line ends.
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else {
            m_text += s[i];
        }
    }
}

std::vector<std::string> ReportText::lines() const
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // "a\n\n" gives "a" and one empty line: after the second line end start equals the size, and
    // the loop stops.
    while (start < m_text.size()) {
        const std::size_t end = m_text.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(m_text.substr(start));
            break;
        }
        out.push_back(m_text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void ReportText::setLines(const std::vector<std::string> &lines)
{
    m_text.clear();
    for (const auto &line : lines) {
        m_text += line;
        m_text += '\n';
    }
}

namespace {

// The words of a text, split at its blanks.
std::vector<std::string> wordsOf(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, and the test for an empty word drops runs of blanks.
    // Tabs do not split.
    for (char c : text + " ") {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// A text wrapped at its blanks into lines of at most `width` characters (a longer word alone).
std::vector<std::string> wrapped(const std::string &text, std::size_t width)
{
    std::vector<std::string> lines;
    for (const std::string &word : wordsOf(text)) {
        // The 1 is the joining blank: at width 10, "dose" and "limit" share a line, as 4 + 1 + 5 =
        // 10.
        if (!lines.empty() && characterCount(lines.back()) + 1 + characterCount(word) <= width)
            lines.back() += " " + word;
        else
            lines.push_back(word);
    }
    // An empty text still gives one line, so callers find at least one in each wrapped cell or
    // heading.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

std::string padded(const std::string &text, std::size_t width, bool left)
{
    const std::size_t count = characterCount(text);
    // The comparison comes first because the sizes are unsigned: width - count would wrap round
    // for a text wider than its column, which is returned whole instead.
    const std::string blanks(count < width ? width - count : 0, ' ');
    return left ? text + blanks : blanks + text;
}

// Whether a row's cell runs on over the empty cells after it.
bool runsOn(const std::vector<std::string> &row, std::size_t column, std::size_t columns)
{
    // The last column has nothing after it to run over, so its text counts towards the column's
    // width.
    if (column + 1 >= columns)
        return false;
    for (std::size_t after = column + 1; after < row.size(); ++after)
        if (!row[after].empty())
            return false;
    return !row[column].empty();
}

} // namespace

std::size_t characterCount(const std::string &text)
{
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte letter
    // such as "é" counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

std::vector<std::string> textTable(const std::vector<TextColumn> &columns,
                                   const std::vector<std::vector<std::string>> &rows,
                                   const std::string &gap)
{
    const std::size_t n = columns.size();
    // Each row's cells as lines: a left column's long texts wrap.
    std::vector<std::vector<std::vector<std::string>>> cells(rows.size());
    std::vector<std::size_t> widths(n, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        cells[r].resize(n);
        for (std::size_t c = 0; c < n; ++c) {
            const std::string text = c < rows[r].size() ? rows[r][c] : std::string();
            const TextColumn &column = columns[c];
            cells[r][c] = column.left && column.wrapAt > 0 ? wrapped(text, column.wrapAt)
                                                           : std::vector<std::string> {text};
            // A run-on cell does not count towards the width, or one long note would widen its
            // column for the whole table.
            if (runsOn(rows[r], c, n))
                continue;
            for (const std::string &line : cells[r][c])
                widths[c] = std::max(widths[c], characterCount(line));
        }
    }
    std::vector<std::vector<std::string>> headings(n);
    std::size_t headingLines = 0;
    for (std::size_t c = 0; c < n; ++c) {
        // The width covers the longest heading word before the heading is wrapped to it. "Dose
        // rate" over cells 5 wide takes two lines, since 4 + 1 + 4 = 9 is too long for one.
        for (const std::string &word : wordsOf(columns[c].heading))
            widths[c] = std::max(widths[c], characterCount(word));
        headings[c] = wrapped(columns[c].heading, widths[c]);
        headingLines = std::max(headingLines, headings[c].size());
    }

    // runFrom is the column that runs on, put out unpadded as the last one; n means there is none,
    // and each column is padded.
    auto joined = [&](const std::vector<std::string> &texts, std::size_t runFrom) {
        std::string line;
        for (std::size_t c = 0; c < n && c <= runFrom; ++c) {
            if (c)
                line += gap;
            line += c == runFrom ? texts[c] : padded(texts[c], widths[c], columns[c].left);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        return line;
    };

    std::vector<std::string> lines;
    for (std::size_t l = 0; l < headingLines; ++l) {
        std::vector<std::string> texts(n);
        for (std::size_t c = 0; c < n; ++c) {
            // Shorter headings start lower: with three heading lines, a heading of one line has
            // skip = 2 and stands on the last.
            const std::size_t skip = headingLines - headings[c].size();
            texts[c] = l >= skip ? headings[c][l - skip] : std::string();
        }
        lines.push_back(joined(texts, n));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::size_t runFrom = n;
        // At most one column can match, because a run-on cell is not empty and those after it are.
        for (std::size_t c = 0; c < n; ++c)
            if (runsOn(rows[r], c, n))
                runFrom = c;
        std::size_t height = 1;
        for (const auto &cell : cells[r])
            height = std::max(height, cell.size());
        for (std::size_t l = 0; l < height; ++l) {
            std::vector<std::string> texts(n);
            for (std::size_t c = 0; c < n; ++c)
                texts[c] = l < cells[r][c].size() ? cells[r][c][l] : std::string();
            // The run-on cell left to right from its column's start.
            if (runFrom < n)
                texts[runFrom] = l == 0 ? rows[r][runFrom] : std::string();
            lines.push_back(joined(texts, runFrom));
        }
    }
    return lines;
}

std::string joinedLines(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += (s.empty() ? "" : "\n") + l;
    return s;
}

void addIndentedLines(ReportView &r, const std::string &text)
{
    std::string line;
    // The added line end puts out the last line. An empty text therefore gives one line with just
    // a tab.
    for (char ch : text + "\n") {
        if (ch == '\n') {
            r.addLine("\t" + line);
            line.clear();
        } else {
            line += ch;
        }
    }
}

void addNotesSection(ReportView &r, const std::string &notes)
{
    if (notes.empty())
        return;
    r.addLine("Notes");
    addIndentedLines(r, notes);
    r.addLine("");
}

} // namespace orbela
