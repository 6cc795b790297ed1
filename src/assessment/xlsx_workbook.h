#pragma once

// The one way a workbook (xlsx) is written: row by row in constant memory, into a new file beside
// the one it replaces, checked whole before it takes that file's name. Every text goes in by the
// rule of workbookText, so the file is well-formed XML whatever bytes a sample's name holds.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace orbela {

class PendingFile;
class XlsxWorkbook;

// A sheet's cells, written a row at a time in order (a row before the last one written is
// refused), each column as wide as its widest text within bounds.
class XlsxSheet
{
public:
    // A text cell (nothing for an empty text), by workbookText's rule, cut where too long for a
    // cell (32 767 bytes) at a character's end.
    void text(std::uint32_t row, std::uint16_t col, const std::string &text, bool bold = false);
    // A number cell shown with `decimals` decimals (0 or less: as it comes); `shown` is the
    // text it stands for, for the column's width.
    void number(std::uint32_t row, std::uint16_t col, double value, int decimals,
                const std::string &shown);
    // The first row as a header that stays in view.
    void freezeHeader();

private:
    friend class XlsxWorkbook;
    XlsxSheet(XlsxWorkbook &book, lxw_worksheet *sheet, std::string member);
    void fit(std::uint16_t col, const std::string &text);
    void touch(std::uint32_t row);

    XlsxWorkbook &m_book;
    lxw_worksheet *m_sheet;
    std::string m_member; // its file in the archive
    std::map<std::uint16_t, double> m_widths;
    std::int64_t m_lastRow = -1;
    bool m_frozen = false;
};

class XlsxWorkbook
{
public:
    // Opens the new file that will replace `path` (FileError where it cannot be made, as
    // writeFileAtomically refuses); the library's scratch files go into the target's folder,
    // not the system's temporary folder, so one full file system or size limit stops both.
    explicit XlsxWorkbook(const std::string &path);
    // Without commit() the old file stays as it was, and nothing is left behind.
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    // A new sheet, after those added before; it lives as long as the workbook.
    XlsxSheet &sheet(const std::string &name);

    // Closes the workbook, reads the file back (the archive's directory, every member's size and
    // CRC, each XML member complete, each sheet's last row present) and only then gives it the
    // target's name. The library does not see every failed write of its scratch files (a full
    // folder, a size limit), so the check is what tells a whole file from a cut one. Throws
    // FileError naming the file and what went wrong, leaving the old file.
    void commit();

private:
    friend class XlsxSheet;
    lxw_format *format(int decimals, bool bold);
    [[noreturn]] void fail(const std::string &reason) const;
    void check(int error) const;

    std::unique_ptr<PendingFile> m_file;
    std::string m_folder; // owns the library's tmpdir text
    lxw_workbook *m_book = nullptr;
    std::vector<std::unique_ptr<XlsxSheet>> m_sheets;
    std::map<int, lxw_format *> m_formats;
};

// The archive at this descriptor read back as commit() checks it: empty when it is whole, else
// what is wrong. `lastRows` maps a sheet's member to the number (from 1) of its last row.
std::string xlsxArchiveProblem(int fd, const std::map<std::string, std::int64_t> &lastRows);

} // namespace orbela
