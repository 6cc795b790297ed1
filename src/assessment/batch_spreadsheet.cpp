#include "assessment/batch_spreadsheet.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "common/version.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace orbela {

namespace {

constexpr std::size_t kMaxCellBytes = 32767;
constexpr double kMaxColumnWidth = 60;

// The workbook is written into a file in memory, which is read back whole: nothing goes to
// disk until the caller saves the bytes atomically.
class MemoryFile
{
public:
    MemoryFile()
        : m_fd(::memfd_create("orbela-spreadsheet", MFD_CLOEXEC))
    {
        if (m_fd < 0)
            throw Error(std::string("The spreadsheet could not be made: ") + std::strerror(errno));
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    std::string path() const { return std::string("/proc/self/fd/").append(std::to_string(m_fd)); }

    std::string bytes() const
    {
        std::string out;
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error(std::string("The spreadsheet could not be read back: ")
                            + std::strerror(errno));
            if (n == 0)
                return out;
            out.append(buffer, std::size_t(n));
            at += n;
        }
    }

private:
    int m_fd;
};

// The text cut, where it is too long for a cell, at the end of a UTF-8 character.
std::string cellText(const std::string &text)
{
    if (text.size() <= kMaxCellBytes)
        return text;
    std::size_t end = kMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A number the window shows, as a value and its decimals; none for a text that is no number.
struct ShownNumber
{
    double value = 0;
    int decimals = 0;
};

std::optional<ShownNumber> shownNumber(const std::string &shown)
{
    if (shown.empty())
        return std::nullopt;
    const std::string number = withFullStop(shown);
    try {
        const double value = static_cast<double>(toReal(number, '.'));
        const auto point = number.find('.');
        const auto exponent = number.find_first_of("eE");
        int decimals = 0;
        if (point != std::string::npos)
            decimals = int(std::min(exponent, number.size()) - point - 1);
        return ShownNumber {value, exponent == std::string::npos ? decimals : -1};
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

class Workbook
{
public:
    explicit Workbook(const std::string &path)
        : m_book(workbook_new(path.c_str()))
    {
        if (!m_book)
            throw Error("The spreadsheet could not be made");
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_worksheet *sheet(const char *name) { return workbook_add_worksheet(m_book, name); }
    lxw_format *bold() const { return m_bold; }

    // The format of a number with this many decimals (-1: as it comes, in an exponent form).
    lxw_format *decimals(int count)
    {
        if (count <= 0)
            return nullptr;
        auto &format = m_decimals[count];
        if (!format) {
            format = workbook_add_format(m_book);
            format_set_num_format(format,
                                  std::string("0.").append(std::size_t(count), '0').c_str());
        }
        return format;
    }

    void close()
    {
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw Error(std::string("The spreadsheet could not be written: ")
                        + lxw_strerror(error));
    }

private:
    lxw_workbook *m_book;
    lxw_format *m_bold = nullptr;
    std::map<int, lxw_format *> m_decimals;
};

// Writes cells and keeps each column's width: as wide as its widest text, within bounds.
class Sheet
{
public:
    Sheet(Workbook &book, const char *name)
        : m_book(book)
        , m_sheet(book.sheet(name))
    {
        if (!m_sheet)
            throw Error("The spreadsheet could not be made");
    }

    void text(lxw_row_t row, lxw_col_t col, const std::string &text, lxw_format *format = nullptr)
    {
        if (text.empty())
            return;
        const std::string cell = cellText(text);
        check(worksheet_write_string(m_sheet, row, col, cell.c_str(), format));
        fit(col, cell);
    }

    // The number the window shows as a number cell, anything else as text.
    void shown(lxw_row_t row, lxw_col_t col, const std::string &shown)
    {
        if (const auto parsed = shownNumber(shown)) {
            number(row, col, parsed->value, m_book.decimals(parsed->decimals), shown);
            return;
        }
        text(row, col, shown);
    }

    void number(lxw_row_t row, lxw_col_t col, double value, lxw_format *format,
                const std::string &shown)
    {
        check(worksheet_write_number(m_sheet, row, col, value, format));
        fit(col, shown);
    }

    void finish(bool frozenHeader)
    {
        if (frozenHeader)
            worksheet_freeze_panes(m_sheet, 1, 0);
        for (const auto &[col, width] : m_widths)
            check(worksheet_set_column(m_sheet, col, col, width, nullptr));
    }

private:
    static void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw Error(std::string("The spreadsheet could not be written: ")
                        + lxw_strerror(error));
    }

    void fit(lxw_col_t col, const std::string &text)
    {
        // A character a byte is near enough for the width: one more for the margin.
        const double width
            = std::min(kMaxColumnWidth, double(std::min(text.size(), std::size_t(60))) + 2);
        double &widest = m_widths[col];
        widest = std::max(widest, width);
    }

    Workbook &m_book;
    lxw_worksheet *m_sheet;
    std::map<lxw_col_t, double> m_widths;
};

// A count as typed: a whole number is a number cell, anything else the text typed.
void countCell(Sheet &sheet, lxw_row_t row, lxw_col_t col, const std::string &typed)
{
    try {
        const std::int32_t count = toInteger(typed);
        sheet.number(row, col, count, nullptr, std::to_string(count));
    } catch (const ConversionError &) {
        sheet.text(row, col, typed);
    }
}

void writeSamples(Workbook &book, const std::vector<std::string> &columns,
                  const std::vector<std::vector<SheetCell>> &rows)
{
    Sheet sheet(book, "Samples");
    lxw_col_t col = 0;
    for (const auto &name : columns)
        sheet.text(0, col++, name, book.bold());
    lxw_row_t at = 1;
    for (const auto &row : rows) {
        col = 0;
        for (const SheetCell &cell : row) {
            switch (cell.kind) {
            case SheetCell::Kind::Text:
                sheet.text(at, col, cell.text);
                break;
            case SheetCell::Kind::Shown:
                sheet.shown(at, col, cell.text);
                break;
            case SheetCell::Kind::Count:
                countCell(sheet, at, col, cell.text);
                break;
            }
            ++col;
        }
        ++at;
    }
    sheet.finish(true);
}

void writeCalibration(Workbook &book, const BatchCalibration &calibration, const TriageBands *bands,
                      const std::string &date)
{
    Sheet sheet(book, "Calibration");
    sheet.text(0, 0, "quantity", book.bold());
    sheet.text(0, 1, "value", book.bold());
    lxw_row_t at = 1;
    auto value = [&](const std::string &name, double v) {
        sheet.text(at, 0, name);
        sheet.number(at++, 1, v, nullptr, formatGeneral(v));
    };
    auto text = [&](const std::string &name, const std::string &v) {
        sheet.text(at, 0, name);
        sheet.text(at++, 1, v);
    };
    const std::pair<const char *, const std::string *> coefficients[]
        = {{"c", &calibration.c}, {"b", &calibration.b}, {"a", &calibration.a}};
    for (const auto &[name, shown] : coefficients) {
        sheet.text(at, 0, name);
        sheet.shown(at++, 1, *shown);
    }
    if (!calibration.uncertainty) {
        text("covariance", kCovarianceNotKnownNote);
    } else {
        const UncertaintyInput &u = *calibration.uncertainty;
        const CurveCovariance &v = u.covariance;
        const std::pair<const char *, Extended> terms[]
            = {{"Var(c)", v.varC}, {"Cov(c,b)", v.covCB}, {"Cov(c,a)", v.covCA},
               {"Var(b)", v.varB}, {"Cov(b,a)", v.covBA}, {"Var(a)", v.varA}};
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
    sheet.finish(true);
}

} // namespace

std::string spreadsheet(const std::vector<std::string> &columns,
                        const std::vector<std::vector<SheetCell>> &rows,
                        const BatchCalibration &calibration, const TriageBands *bands,
                        const std::string &date)
{
    if (rows.size() > kMaxSpreadsheetSamples)
        throw Error(std::string("The batch holds ")
                        .append(std::to_string(rows.size()))
                        .append(" samples, more than the ")
                        .append(std::to_string(kMaxSpreadsheetSamples))
                        .append(" a spreadsheet's sheet holds."));
    MemoryFile file;
    {
        Workbook book(file.path());
        writeSamples(book, columns, rows);
        writeCalibration(book, calibration, bands, date);
        book.close();
    }
    return file.bytes();
}

std::string batchSpreadsheet(const std::vector<BatchRow> &rows, const BatchCalibration &calibration,
                             const TriageBands &bands, const std::string &date)
{
    // The CSV's columns, cell for cell.
    const std::vector<BatchColumn> columns = batchColumns(bands);
    std::vector<std::vector<SheetCell>> cells;
    cells.reserve(rows.size());
    for (const auto &row : rows)
        cells.push_back(sheetRow(columns, row));
    return spreadsheet(columnKeys(columns), cells, calibration, &bands, date);
}

std::vector<SheetCell> sheetRow(const std::vector<BatchColumn> &columns, const BatchRow &row)
{
    std::vector<SheetCell> line;
    line.reserve(columns.size());
    for (const BatchColumn &column : columns)
        line.push_back(sheetCell(column.kind, column.cell(row)));
    return line;
}

SheetCell sheetCell(BatchColumn::Kind kind, const std::string &cell)
{
    using Kind = SheetCell::Kind;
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
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

} // namespace orbela
