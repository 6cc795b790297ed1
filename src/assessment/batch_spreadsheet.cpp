/*
 * Writes a batch as an xlsx workbook with one sheet of samples and one of the calibration behind
 * them. batchSpreadsheet turns the rows into typed cells and hands them to spreadsheet, which
 * feeds them to a BatchWorkbook; a caller can also drive a BatchWorkbook directly, row by row. The
 * constructor writes the header, add places each row under the last, and commit comes at the end,
 * since it adds the calibration sheet and finishes the file. A cell's kind decides whether it is
 * tried as a number, and a text that does not convert is written as text.
 */
#include "assessment/batch_spreadsheet.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/version.h"

#include "assessment/xlsx_workbook.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace orbela {

namespace {

// A number the window shows, as a value and its decimals; none for a text that is no number.
struct ShownNumber
{
    double value = 0;
    // Digits after the decimal mark, or -1 for a number shown with an exponent.
    int decimals = 0;
};

std::optional<ShownNumber> shownNumber(const std::string &shown)
{
    if (shown.empty())
        return std::nullopt;
    // Both the conversion and the search for the decimals below look for a full stop, whatever the
    // locale's decimal mark.
    const std::string number = withFullStop(shown);
    try {
        const double value = static_cast<double>(toReal(number, '.'));
        const auto point = number.find('.');
        const auto exponent = number.find_first_of("eE");
        int decimals = 0;
        // Without an exponent, find_first_of gives npos and min picks the text's end: "12.50" has
        // its point at 2 and its size is 5, so 5 - 2 - 1 = 2 decimals.
        if (point != std::string::npos)
            decimals = int(std::min(exponent, number.size()) - point - 1);
        return ShownNumber {value, exponent == std::string::npos ? decimals : -1};
    } catch (const ConversionError &) {
        // Only a failed conversion means "no number"; any other exception goes on to the caller.
        return std::nullopt;
    }
}

// The number the window shows as a number cell, anything else as text.
void shownCell(XlsxSheet &sheet, std::uint32_t row, std::uint16_t col, const std::string &shown)
{
    if (const auto parsed = shownNumber(shown)) {
        sheet.number(row, col, parsed->value, parsed->decimals, shown);
        return;
    }
    sheet.text(row, col, shown);
}

// A count as typed: a whole number is a number cell, anything else the text typed.
void countCell(XlsxSheet &sheet, std::uint32_t row, std::uint16_t col, const std::string &typed)
{
    try {
        // The text passed with the number is rebuilt from the parsed value, not taken from what
        // was typed.
        const std::int32_t count = toInteger(typed);
        sheet.number(row, col, count, 0, std::to_string(count));
    } catch (const ConversionError &) {
        sheet.text(row, col, typed);
    }
}

// Builds the sheet as name and value pairs, one a row; a null `bands` leaves out the limits, the
// labels and the band rule.
void writeCalibration(XlsxWorkbook &book, const BatchCalibration &calibration,
                      const TriageBands *bands, const std::string &date)
{
    XlsxSheet &sheet = book.sheet("Calibration");
    sheet.text(0, 0, "quantity", true);
    sheet.text(0, 1, "value", true);
    // The next free row, under the header in row 0. It advances with the write to the second
    // column, so a name and its value share a row.
    std::uint32_t at = 1;
    auto value = [&](const std::string &name, double v) {
        sheet.text(at, 0, name);
        sheet.number(at++, 1, v, 0, formatGeneral(v));
    };
    auto text = [&](const std::string &name, const std::string &v) {
        sheet.text(at, 0, name);
        sheet.text(at++, 1, v);
    };
    const std::pair<const char *, const std::string *> coefficients[]
        = {{"c", &calibration.c}, {"b", &calibration.b}, {"a", &calibration.a}};
    // The coefficients are texts already, so they go through shownCell and keep their shown
    // decimals, while computed values are formatted by formatGeneral.
    for (const auto &[name, shown] : coefficients) {
        sheet.text(at, 0, name);
        shownCell(sheet, at++, 1, *shown);
    }
    if (!calibration.uncertainty) {
        text("covariance", kCovarianceNotKnownNote);
    } else {
        const UncertaintyInput &u = *calibration.uncertainty;
        const CurveCovariance &v = u.covariance;
        const std::pair<const char *, Extended> terms[]
            = {{"Var(c)", v.varC}, {"Cov(c,b)", v.covCB}, {"Cov(c,a)", v.covCA},
               {"Var(b)", v.varB}, {"Cov(b,a)", v.covBA}, {"Var(a)", v.varA}};
        // The terms are held as Extended and narrowed here, because a number cell is written from
        // a double.
        for (const auto &[name, term] : terms)
            value(name, static_cast<double>(term));
        if (u.dispersion)
            value("phi", *u.dispersion);
        else
            text("phi", "not defined");
        // Automatic overdispersion: the covariance is scaled by phi where phi > 1.
        value("k", u.dispersion && *u.dispersion > 1 ? *u.dispersion : 1.0);
    }
    if (bands) {
        // Limits and bands are numbered from 1 in the sheet, though their indexes start at 0.
        for (std::size_t i = 0; i < bands->limits.size(); ++i)
            value(std::string("band limit ").append(std::to_string(i + 1)).append(" (Gy)"),
                  bands->limits[i]);
        for (int band = 0; band < bands->count(); ++band)
            text(std::string("band ").append(std::to_string(band + 1)),
                 bands->label(band, TriageBands::LabelText::File));
        text("band rule", bandRuleText(*bands));
    }
    text("date", date);
    text("program", std::string("ORBELA ") + kVersion);
    sheet.freezeHeader();
}

} // namespace

// m_samples points to a sheet obtained from the workbook, so m_book has to be declared, and
// thereby initialised, before it.
BatchWorkbook::BatchWorkbook(const std::string &path, const std::vector<std::string> &columns)
    : m_book(new XlsxWorkbook(path))
    , m_samples(&m_book->sheet("Samples"))
{
    std::uint16_t col = 0;
    for (const auto &name : columns)
        m_samples->text(0, col++, name, true);
    m_samples->freezeHeader();
}

// Defined here because the header only forward-declares XlsxWorkbook, and unique_ptr needs the
// complete type to delete it.
BatchWorkbook::~BatchWorkbook() = default;

void BatchWorkbook::add(const std::vector<SheetCell> &row)
{
    // Counting goes on past the limit while the rows are dropped, so that commit() can name the
    // full number of samples in its error.
    if (++m_rows > kMaxSpreadsheetSamples)
        return; // refused at commit(), as the whole batch is
    // m_rows is already incremented, so the first sample lands in row 1, below the header.
    const auto at = static_cast<std::uint32_t>(m_rows);
    std::uint16_t col = 0;
    for (const SheetCell &cell : row) {
        // A Text cell is written as it is, so a sample name made of digits stays text; the other
        // two kinds try a conversion first.
        switch (cell.kind) {
        case SheetCell::Kind::Text:
            m_samples->text(at, col, cell.text);
            break;
        case SheetCell::Kind::Shown:
            shownCell(*m_samples, at, col, cell.text);
            break;
        case SheetCell::Kind::Count:
            countCell(*m_samples, at, col, cell.text);
            break;
        }
        ++col;
    }
}

void BatchWorkbook::commit(const BatchCalibration &calibration, const TriageBands *bands,
                           const std::string &date)
{
    // Thrown before the calibration is written and the workbook committed, so an oversized batch
    // never replaces the file at the path.
    if (m_rows > kMaxSpreadsheetSamples)
        throw Error(std::string("The batch holds ")
                        .append(std::to_string(m_rows))
                        .append(" samples, more than the ")
                        .append(std::to_string(kMaxSpreadsheetSamples))
                        .append(" a spreadsheet's sheet holds."));
    writeCalibration(*m_book, calibration, bands, date);
    m_book->commit();
}

void spreadsheet(const std::string &path, const std::vector<std::string> &columns,
                 const std::vector<std::vector<SheetCell>> &rows,
                 const BatchCalibration &calibration, const TriageBands *bands,
                 const std::string &date)
{
    // Tested before the workbook is constructed, as the constructor already starts on the file;
    // BatchWorkbook keeps its own check for callers that add rows one at a time.
    if (rows.size() > kMaxSpreadsheetSamples)
        throw Error(std::string("The batch holds ")
                        .append(std::to_string(rows.size()))
                        .append(" samples, more than the ")
                        .append(std::to_string(kMaxSpreadsheetSamples))
                        .append(" a spreadsheet's sheet holds."));
    BatchWorkbook book(path, columns);
    for (const auto &row : rows)
        book.add(row);
    book.commit(calibration, bands, date);
}

void batchSpreadsheet(const std::string &path, const std::vector<BatchRow> &rows,
                      const BatchCalibration &calibration, const TriageBands &bands,
                      const std::string &date)
{
    // The CSV's columns, cell for cell.
    const std::vector<BatchColumn> columns = batchColumns(bands);
    // The whole batch is held as cells here before the first is written, unlike rows passed
    // straight to BatchWorkbook::add.
    std::vector<std::vector<SheetCell>> cells;
    cells.reserve(rows.size());
    for (const auto &row : rows)
        cells.push_back(sheetRow(columns, row));
    spreadsheet(path, columnKeys(columns), cells, calibration, &bands, date);
}

std::vector<SheetCell> sheetRow(const std::vector<BatchColumn> &columns, const BatchRow &row)
{
    // Cells follow the order of `columns`, as do the names from columnKeys, so both must be given
    // the same list for the header to match.
    std::vector<SheetCell> line;
    line.reserve(columns.size());
    for (const BatchColumn &column : columns)
        line.push_back(sheetCell(column.kind, column.cell(row)));
    return line;
}

SheetCell sheetCell(BatchColumn::Kind kind, const std::string &cell)
{
    using Kind = SheetCell::Kind;
    // Any kind other than Count and Number becomes Text, so a column kind added later is written
    // as text until it is mapped here.
    return {kind == BatchColumn::Kind::Count        ? Kind::Count
                : kind == BatchColumn::Kind::Number ? Kind::Shown
                                                    : Kind::Text,
            cell};
}

std::vector<std::string> columnKeys(const std::vector<BatchColumn> &columns)
{
    std::vector<std::string> keys;
    keys.reserve(columns.size());
    for (const BatchColumn &column : columns)
        keys.push_back(column.key);
    return keys;
}

std::string spreadsheetDateNow()
{
    const std::time_t now = std::time(nullptr);
    // gmtime_r fills this local struct, where gmtime would return a shared buffer that another
    // thread could overwrite.
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    // A date with a four-digit year takes 23 characters and the terminator, which fits in 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

} // namespace orbela
