#include "reports/report_text.h"

namespace orbela {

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

} // namespace orbela
