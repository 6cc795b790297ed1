#pragma once

// The rows of `orbela-calc dose --samples` as its workers make them, for the subcommand and its
// benchmark.

#include "assessment/batch_count.h"
#include "cli/calc_common.h"

#include <string>
#include <vector>

namespace orbela::cli {

// A row takes about a microsecond: many rows to a chunk, and to a worker at once.
inline constexpr BatchPace kDoseRowsPace {32768, 64};

class DoseRows
{
public:
    // The rows of the Count on this calibrated main window; `sheet`: with the spreadsheet's cells.
    DoseRows(const PlainMainFields &calibrated, bool sheet);

    // What BatchLine::flags says of a row.
    enum : unsigned { kFailed = 1, kClosedForm = 2 };

    // A sample's row, or the row of a record that held none (`readError`). In any thread.
    BatchLine row(const SampleInput &sample, const std::string &readError) const;

    // The batch's columns as orbela-calc names them.
    const std::vector<BatchColumn> &columns() const { return m_columns; }

private:
    std::vector<BatchColumn> m_columns;
    BatchCounter m_counter;
    bool m_sheet;
};

} // namespace orbela::cli
