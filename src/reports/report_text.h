#pragma once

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

} // namespace orbela
