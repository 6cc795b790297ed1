/*
 * Implements the in-memory chart series, grid and scripted dialogs behind the field interfaces.
 * Series points stay sorted by x whether they arrive singly or as a whole, and grid access is
 * checked against both dimensions. A save dialog takes its answer through the open dialog, then
 * completes the file name.
 */
#include "common/plain_fields.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace orbela {

std::string withDefaultExtension(const std::string &path, const std::string &extension)
{
    // Only the last path component counts: with "csv", "run.v1/out" becomes "run.v1/out.csv",
    // while "out.txt" stays as it is. The extension is passed without its dot.
    if (extension.empty() || path.empty() || std::filesystem::path(path).has_extension())
        return path;
    return path + "." + extension;
}

void PlainSeries::add(double x, double y)
{
    // Keep the points in the order of their x values; equal x values keep their order.
    auto at = std::upper_bound(m_points.begin(), m_points.end(), x,
                               [](double value, const ChartPoint &p) { return value < p.x; });
    m_points.insert(at, ChartPoint {x, y});
}

void PlainSeries::replace(const std::vector<ChartPoint> &points)
{
    m_points = points;
    const auto byX = [](const ChartPoint &a, const ChartPoint &b) { return a.x < b.x; };
    // The commands draw their lines in the order of x already.
    if (!std::is_sorted(m_points.begin(), m_points.end(), byX))
        std::stable_sort(m_points.begin(), m_points.end(), byX);
}

PlainGrid::PlainGrid(int columns, int rows)
    : m_columns(columns)
    , m_rows(rows)
    , m_cells(static_cast<std::size_t>(columns * rows))
{ }

std::string PlainGrid::cell(int column, int row) const
{
    // Each index is checked by itself, since with 4 columns the pair (4, 0) would otherwise reach
    // index 4, the cell (0, 1).
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        throw std::out_of_range("grid cell out of range");
    return m_cells[static_cast<std::size_t>(row * m_columns + column)];
}

void PlainGrid::setCell(int column, int row, const std::string &text)
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        throw std::out_of_range("grid cell out of range");
    m_cells[static_cast<std::size_t>(row * m_columns + column)] = text;
}

std::optional<std::string> RecordingUi::chooseOpenFile(const FileDialogSpec &options)
{
    // Recorded before the queue is looked at, so a dialog without an answer is listed too.
    dialogsShown.push_back(options);
    if (fileAnswers.empty())
        return std::nullopt;
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

std::optional<std::string> RecordingUi::chooseSaveFile(const FileDialogSpec &options)
{
    auto answer = chooseOpenFile(options);
    // A cancelled dialog passes through unchanged; only a chosen path gets the extension.
    if (answer)
        return withDefaultExtension(*answer, options.defaultExtension);
    return answer;
}

} // namespace orbela
