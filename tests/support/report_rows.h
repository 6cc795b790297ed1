#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace orbela::test {

// Whether a line of a report is a table row of exactly these cells, in this order, set apart by
// blanks as the report's fixed columns set them.
inline bool isTableRow(const std::string &line, const std::vector<std::string> &cells)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos || (i > 0 && start == at)
            || line.compare(start, cells[i].size(), cells[i]) != 0)
            return false;
        at = start + cells[i].size();
    }
    return line.find_first_not_of(' ', at) == std::string::npos;
}

// Whether any line of a report is such a row.
inline bool hasTableRow(const std::vector<std::string> &lines,
                        const std::vector<std::string> &cells)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return isTableRow(line, cells); });
}

} // namespace orbela::test
