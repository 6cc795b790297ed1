#pragma once

// The batch's one table of columns, and its CSV.

#include "assessment/batch_triage.h"

#include <functional>
#include <string>
#include <vector>

namespace orbela {

// A number's text as this locale shows it, with the full stop and without grouping, as programs
// that read files expect it in every locale: "2.070,4700" is "2070.4700".
std::string withFullStop(const std::string &shown);

// One column of the batch, as every writer of the batch takes it: the window's table (its heading
// and tooltip, the text it shows), the window's CSV and workbook (the key of their header, the
// row's cell), the report's record, and orbela-calc's `dose --samples` (its own key where it names
// the column its own way).
struct BatchColumn
{
    enum class Kind {
        Text, // copied from the input, or a message: guarded against being read as a formula
        Count, // a count as typed: the integer read where it is one
        Number, // a result as shown: written as the number
        Label, // a text of the program's own (a band's label, "yes"/"no")
    };
    // Who writes the column.
    enum Writer : unsigned {
        kTable = 1, // the batch window's table
        kFile = 2, // the batch window's CSV and workbook
        kDoseSamples = 4, // orbela-calc dose --samples (and its --xlsx)
    };
    std::string key;
    std::string heading, tooltip;
    Kind kind = Kind::Text;
    // The row's cell, as files hold it: a number in the locale's format (written as the number),
    // a band's label in ASCII; empty where there is none.
    std::function<std::string(const BatchRow &)> cell;
    // The text the window's table shows, where it differs from `cell` (a band's label as shown).
    std::function<std::string(const BatchRow &)> shown;
    unsigned writers = kTable | kFile;
    std::string doseSamplesKey; // orbela-calc's name, where it differs from `key`

    std::string shownText(const BatchRow &row) const { return shown ? shown(row) : cell(row); }
};

// Every column of the batch, in order: the sample and its counts, the Count's results, Merkle's
// 83 % limits, the bands, the note and the error, then the posterior's P(D > L) of each band limit
// and the band of the median rule.
std::vector<BatchColumn> allBatchColumns(const TriageBands &bands);
// Those `writer` writes, in order, named as it names them.
std::vector<BatchColumn> batchColumns(const TriageBands &bands, BatchColumn::Writer writer);
// The window's CSV and workbook.
inline std::vector<BatchColumn> batchColumns(const TriageBands &bands)
{
    return batchColumns(bands, BatchColumn::kFile);
}

// One cell of a column of this kind as the one CSV rule writes it (csv_writer.h): a text guarded
// and quoted where needed, a count as the integer read, a number as shown with the full stop.
std::string csvCell(BatchColumn::Kind kind, const std::string &cell);

// A row as one CSV line of these columns, without its line end.
std::string csvLine(const std::vector<BatchColumn> &columns, const BatchRow &row);
// The header line of these columns, without its line end.
std::string csvHeader(const std::vector<BatchColumn> &columns);

// The rows as CSV for R, Python and spreadsheets, in the order given: the header, then one line
// per row, nothing else (the calibration and the bands are recorded in the report). ASCII where
// the input is; numbers with the full stop and no grouping in every locale, never quoted; texts
// quoted only where RFC 4180 needs it, and those copied from the input or a message guarded
// against being read as formulas.
std::string batchCsv(const std::vector<BatchRow> &rows, const TriageBands &bands);

} // namespace orbela
