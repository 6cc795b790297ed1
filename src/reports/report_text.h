#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orbela {

// What a report writer writes into: the report window's view, or a plain text in orbela-calc.
class ReportView
{
public:
    virtual ~ReportView() = default;
    // Removes all text.
    virtual void clear() = 0;
    // Appends s and a line end when the text is empty or ends with a line end; otherwise a line
    // end and s, so the text then ends without one. An empty s adds an empty line.
    virtual void addLine(const std::string &s) = 0;
    // Appends s at the very end: it continues the last line, and a carriage return in s ends it.
    virtual void appendText(const std::string &s) = 0;
    // Adds each line as addLine does; a view shows them once, at the end.
    virtual void addLines(const std::vector<std::string> &lines)
    {
        for (const auto &line : lines)
            addLine(line);
    }
};

// The lines joined by "\n", none after the last.
std::string joinedLines(const std::vector<std::string> &lines);

// Each line of a text of several lines, indented by a tab.
void addIndentedLines(ReportView &report, const std::string &text);

// A report's "Notes": the heading, the notes indented, an empty line; nothing without notes.
void addNotesSection(ReportView &report, const std::string &notes);

// The text of a report, with "\n" as its line end.
class ReportText : public ReportView
{
public:
    void clear() override { m_text.clear(); }
    void addLine(const std::string &s) override;
    void appendText(const std::string &s) override;

    const std::string &text() const { return m_text; }
    // The lines as the view shows them; a final line end adds no empty line.
    std::vector<std::string> lines() const;
    // Replaces the text by these lines, each ended.
    void setLines(const std::vector<std::string> &lines);

private:
    std::string m_text;
};

// The characters a line of the report window shows at its own size, in its monospaced font: a
// table no wider keeps each of its rows on one line.
inline constexpr std::size_t kReportLineCharacters = 43;

// A column of a table in a report.
struct TextColumn
{
    std::string heading; // wrapped at its blanks onto as many lines as the column's width needs
    bool left = false; // text to the left (names); otherwise to the right (numbers)
    std::size_t wrapAt = 0; // a left column's texts longer than this wrap at their blanks
};

// The lines of a table for a monospaced font: each column as wide as its widest cell or heading
// word, the columns `gap` apart, the heading's lines above the rows, each at the foot of its
// column. A cell followed only by empty cells (short of the last column) runs on over them, as a
// row that holds one note. Widths count characters, not the bytes of their UTF-8.
std::vector<std::string> textTable(const std::vector<TextColumn> &columns,
                                   const std::vector<std::vector<std::string>> &rows,
                                   const std::string &gap = "  ");

// The characters of a UTF-8 text.
std::size_t characterCount(const std::string &text);

} // namespace orbela
