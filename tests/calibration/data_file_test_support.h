#pragma once

// Helpers shared by the tests of the calibration data file: a private temporary directory, raw
// file bytes, and the calibration table as rows of texts.

#include "common/fields.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace orbela::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir : public ScratchFolder
{
public:
    TempDir()
        : ScratchFolder("orbela-data-file")
    { }
};

inline void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A calibration table row: dose, aberrations, cells.
using Row = std::array<std::string, 3>;
using Rows = std::vector<Row>;

inline constexpr int kTableRows = 20;

// `rows` followed by empty rows up to row 20.
inline Rows padded(Rows rows)
{
    rows.resize(kTableRows, Row {"", "", ""});
    return rows;
}

// Data rows 1..20 of a grid.
inline Rows dataRows(const Grid &grid)
{
    Rows rows;
    for (int row = 1; row <= kTableRows; ++row)
        rows.push_back({grid.cell(0, row), grid.cell(1, row), grid.cell(2, row)});
    return rows;
}

inline void fillRows(Grid &grid, const Rows &rows)
{
    for (int row = 1; row <= kTableRows; ++row)
        for (int column = 0; column < 3; ++column)
            grid.setCell(column, row,
                         row <= static_cast<int>(rows.size())
                             ? rows[static_cast<std::size_t>(row - 1)][column]
                             : "");
}

// The calibration example as the user sees it in the table.
inline const Rows kExampleRows
    = {{"0", "1", "507"},     {"0.18", "7", "480"},  {"0.37", "6", "535"},
       {"0.73", "20", "500"}, {"1.47", "67", "491"}, {"2.2", "139", "539"}};

// The rows' texts joined: `numberEnd` after every number but a row's last, `rowEnd` after that.
inline std::string joined(const Rows &rows, const std::string &numberEnd, const std::string &rowEnd)
{
    std::string text;
    for (const Row &row : rows)
        text += row[0] + numberEnd + row[1] + numberEnd + row[2] + rowEnd;
    return text;
}

} // namespace orbela::test
