#pragma once

// The batch as a spreadsheet (xlsx): the rows of its CSV as typed cells, and the calibration they
// were counted with.

#include "assessment/batch_triage.h"

#include <memory>
#include <string>
#include <vector>

namespace orbela {

class XlsxSheet;
class XlsxWorkbook;

// The most samples one sheet holds: a spreadsheet's rows, less the header.
inline constexpr std::size_t kMaxSpreadsheetSamples = 1048575;

// A cell of the "Samples" sheet as a row of a CSV gives it: a text copied from the input or a
// message; a number as a row shows it (in the locale's format), written as its value with the
// decimals shown; a count as typed, a number where it is a whole one.
struct SheetCell
{
    enum class Kind { Text, Shown, Count };
    Kind kind = Kind::Text;
    std::string text;
};

// An xlsx workbook of two sheets, written to `path` as its rows come, in memory that does not
// grow with them (see XlsxWorkbook), and replacing the file at `path` only when whole.
// "Samples": `columns` in a frozen header row over the rows, each cell typed (a number is a
// number, everything else is text, never a formula), the columns wide enough for their cells.
// "Calibration": the coefficients, their covariance, phi and k (or that the covariance is not
// known), the band limits and labels where `bands` are given, `date` and the program's version,
// one quantity a row. Numbers keep 16 significant digits (libxlsxwriter's), one more than the
// report shows. A text is written by workbookText's rule, and where longer than a cell holds
// (32 767 bytes) cut at a character's end.
class BatchWorkbook
{
public:
    // Throws FileError where the file cannot be made.
    BatchWorkbook(const std::string &path, const std::vector<std::string> &columns);
    // Without commit() the file at `path` stays as it was.
    ~BatchWorkbook();
    BatchWorkbook(const BatchWorkbook &) = delete;
    BatchWorkbook &operator=(const BatchWorkbook &) = delete;

    // The next row, under the one before.
    void add(const std::vector<SheetCell> &row);
    // Writes the Calibration sheet, checks the file and gives it its name. Throws Error for more
    // than kMaxSpreadsheetSamples rows, FileError when the file could not be written whole.
    void commit(const BatchCalibration &calibration, const TriageBands *bands,
                const std::string &date);

private:
    std::unique_ptr<XlsxWorkbook> m_book;
    XlsxSheet *m_samples;
    std::size_t m_rows = 0;
};

// These rows as a BatchWorkbook at `path`, refused before anything is written where there are
// more than kMaxSpreadsheetSamples.
void spreadsheet(const std::string &path, const std::vector<std::string> &columns,
                 const std::vector<std::vector<SheetCell>> &rows,
                 const BatchCalibration &calibration, const TriageBands *bands,
                 const std::string &date);

// A cell of a column of this kind as the workbook holds the CSV's cell (csvCell).
SheetCell sheetCell(BatchColumn::Kind kind, const std::string &cell);

// A row's cells in these columns, as the CSV writes them (csvLine): a number as its value, a
// count typed as a whole number as a number, everything else as its text.
std::vector<SheetCell> sheetRow(const std::vector<BatchColumn> &columns, const BatchRow &row);
// The keys of these columns, for the header row.
std::vector<std::string> columnKeys(const std::vector<BatchColumn> &columns);

// The batch window's rows with the columns of its CSV (see batchCsv).
void batchSpreadsheet(const std::string &path, const std::vector<BatchRow> &rows,
                      const BatchCalibration &calibration, const TriageBands &bands,
                      const std::string &date);

// The time now as the spreadsheet records it, in UTC: "2026-03-14 09:26:53 UTC".
std::string spreadsheetDateNow();

} // namespace orbela
