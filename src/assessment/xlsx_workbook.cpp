/*
 * Writes a workbook through libxlsxwriter into a pending file, then reads the finished zip archive
 * back before that file may replace the target. While cells go in, each sheet records its last row
 * and its widest text per column. commit() applies the widths, closes the library's workbook and
 * hands the recorded rows to xlsxArchiveProblem, which walks the zip directory, inflates each
 * member and compares it with what the directory and the sheets say. Any problem ends in fail(),
 * before the pending file is committed.
 */
#include "assessment/xlsx_workbook.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/workbook_text.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orbela {

namespace {

constexpr std::size_t kMaxCellBytes = 32767;
constexpr double kMaxColumnWidth = 60;

// The text cut, where it is too long for a cell, at the end of a UTF-8 character.
std::string cellText(const std::string &text)
{
    std::string cell = workbookText(text);
    if (cell.size() <= kMaxCellBytes)
        return cell;
    // cell[end] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx),
    // the cut would split a character, so it moves back to that character's lead byte. A
    // three-byte character at 32765 to 32767 is dropped whole and the cell ends up 32765 bytes
    // long.
    std::size_t end = kMaxCellBytes;
    while (end > 0 && (static_cast<unsigned char>(cell[end]) & 0xC0) == 0x80)
        --end;
    cell.resize(end);
    return cell;
}

// --- Reading the archive back --------------------------------------------------------------

class Reader
{
public:
    // The descriptor is borrowed: the reader does not close it, and it must stay open as long as
    // the reader is used.
    explicit Reader(int fd)
        : m_fd(fd)
    { }

    // Exactly `size` bytes at `at`; false where the file ends first or cannot be read.
    bool read(std::uint64_t at, void *into, std::size_t size) const
    {
        auto *bytes = static_cast<unsigned char *>(into);
        while (size > 0) {
            const ssize_t n = ::pread(m_fd, bytes, size, off_t(at));
            // A signal may interrupt the call before a byte is read; that is no failure and the
            // same range is asked for again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            at += std::uint64_t(n);
            size -= std::size_t(n);
        }
        return true;
    }

    // Moves the descriptor's offset to the end, which does not disturb read(), since pread takes
    // its own position. A failure gives 0, which xlsxArchiveProblem then refuses as too small for
    // an archive.
    std::uint64_t size() const
    {
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        return end < 0 ? 0 : std::uint64_t(end);
    }

private:
    int m_fd;
};

std::uint32_t le16(const unsigned char *p)
{
    // Zip numbers are little-endian. Putting them together byte by byte works on any host byte
    // order and at any alignment: 0x50 0x4B gives 0x4B50.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t le32(const unsigned char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// One entry of the central directory: the sizes, CRC and local header position recorded there are
// what memberProblem holds the content against.
struct Member
{
    std::string name;
    std::uint32_t method = 0, crc = 0, packed = 0, size = 0, local = 0;
};

// What a member's content must show: it ends in a closing tag (an XML member), and holds a
// row's start tag (a sheet's last row).
class ContentCheck
{
public:
    ContentCheck(bool xml, std::string row)
        : m_xml(xml)
        , m_row(std::move(row))
    { }

    // Takes the content in pieces of any size, in order, and keeps just enough of it for problem()
    // to judge at the end, so a large sheet is not held in memory.
    void take(const unsigned char *bytes, std::size_t size)
    {
        m_total += size;
        if (!m_row.empty() && !m_rowFound) {
            m_window.append(reinterpret_cast<const char *>(bytes), size);
            m_rowFound = m_window.find(m_row) != std::string::npos;
            // The last bytes, as many as the tag is long, stay for the next piece, so a row tag
            // split between two pieces is still found.
            if (m_window.size() > m_row.size())
                m_window.erase(0, m_window.size() - m_row.size());
        }
        m_tail.append(reinterpret_cast<const char *>(bytes), size);
        if (m_tail.size() > 64)
            m_tail.erase(0, m_tail.size() - 64);
    }

    // Empty when the content is whole.
    std::string problem(bool sheet) const
    {
        std::string tail = m_tail;
        while (!tail.empty() && std::strchr(" \t\r\n", tail.back()))
            tail.pop_back();
        if (m_xml && (m_total == 0 || tail.empty() || tail.back() != '>'))
            return m_total == 0 ? "is empty" : "is cut short";
        // Twelve is the length of "</worksheet>". A sheet cut after some inner tag also ends in
        // '>', so the test above would let it pass.
        if (sheet && (tail.size() < 12 || tail.compare(tail.size() - 12, 12, "</worksheet>") != 0))
            return "is cut short";
        if (!m_row.empty() && !m_rowFound)
            return "lacks its last row";
        return {};
    }

private:
    bool m_xml;
    std::string m_row;
    std::string m_window, m_tail;
    std::uint64_t m_total = 0;
    bool m_rowFound = false;
};

// The member's bytes inflated, its size and CRC compared; empty when all agree.
std::string memberProblem(const Reader &reader, const Member &member, ContentCheck &check)
{
    unsigned char header[30];
    if (!reader.read(member.local, header, sizeof header) || le32(header) != 0x04034b50)
        return "has no local header";
    // The content follows the 30 fixed bytes, the name and the extra field. Their lengths are read
    // from the local header because its extra field may differ in length from the directory's.
    const std::uint64_t start
        = std::uint64_t(member.local) + 30 + le16(header + 26) + le16(header + 28);
    if (member.method != 0 && member.method != 8)
        return "is compressed by an unknown method";
    std::array<unsigned char, 65536> in {}, out {};
    z_stream stream {};
    // Negative window bits select raw deflate, which is how a zip member is stored, without zlib's
    // own header and checksum.
    if (member.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return "could not be inflated";
    // Releases the inflate state on each of the returns below. For a stored member (method 0) the
    // stream was not initialised, so it is left alone.
    struct End
    {
        z_stream *stream;
        bool used;
        ~End()
        {
            if (used)
                inflateEnd(stream);
        }
    } end {&stream, member.method == 8};
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    std::uint64_t left = member.packed;
    int status = Z_OK;
    // A stored member ends with its packed bytes, a deflated one only when the stream says so. If
    // the packed bytes run out first, the loop goes round once more with an empty chunk and
    // reports the cut.
    while (left > 0 || (member.method == 8 && status != Z_STREAM_END)) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(left, in.size()));
        if (chunk == 0)
            return "is cut short"; // the compressed stream did not end
        if (!reader.read(start + member.packed - left, in.data(), chunk))
            return "is cut short";
        left -= chunk;
        if (member.method == 0) {
            crc = crc32(crc, in.data(), uInt(chunk));
            produced += chunk;
            check.take(in.data(), chunk);
            continue;
        }
        stream.next_in = in.data();
        stream.avail_in = uInt(chunk);
        // One input chunk can inflate to far more than the output buffer holds, so inflate is
        // called again as long as it fills the buffer. Z_BUF_ERROR only means that no progress was
        // possible without more input, so it is not taken as corruption.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return "is corrupt";
            const std::size_t got = out.size() - stream.avail_out;
            crc = crc32(crc, out.data(), uInt(got));
            produced += got;
            check.take(out.data(), got);
        } while (stream.avail_out == 0 && status != Z_STREAM_END);
        // The stream must end exactly at the last packed byte; anything after its end contradicts
        // the directory.
        if (status == Z_STREAM_END && (left > 0 || stream.avail_in > 0))
            return "is corrupt";
    }
    if (produced != member.size)
        return "does not have the size its directory records";
    if (crc != member.crc)
        return "does not match its CRC";
    return {};
}

bool endsWith(const std::string &text, const char *suffix)
{
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

} // namespace

std::string xlsxArchiveProblem(int fd, const std::map<std::string, std::int64_t> &lastRows)
{
    const Reader reader(fd);
    const std::uint64_t size = reader.size();
    // The end of the central directory: its record, within the last 64 KiB with a comment.
    const std::uint64_t searched = std::min<std::uint64_t>(size, 22 + 65535);
    std::string tail(std::size_t(searched), '\0');
    if (size < 22 || !reader.read(size - searched, tail.data(), tail.size()))
        return "the file is not a whole zip archive";
    // One more than the last position where the 22-byte record fits, because the loop decrements
    // before it uses the value. The search runs backwards from the end of the file.
    std::size_t at = tail.size() - 22 + 1;
    const unsigned char *record = nullptr;
    while (at-- > 0) {
        const auto *p = reinterpret_cast<const unsigned char *>(tail.data()) + at;
        // The record's own comment length must reach exactly to the end of the file, so the same
        // four bytes inside a comment or other data are not mistaken for the record.
        if (le32(p) == 0x06054b50 && at + 22 + le16(p + 20) == tail.size()) {
            record = p;
            break;
        }
    }
    if (!record)
        return "the file is not a whole zip archive";
    const std::uint32_t entries = le16(record + 10);
    const std::uint32_t directorySize = le32(record + 12), directoryAt = le32(record + 16);
    // The right side is the record's position in the file: the directory must end at or before it.
    // This also bounds the directory's size before memory is taken for it.
    if (std::uint64_t(directoryAt) + directorySize > size - searched + at)
        return "the archive's directory is cut short";
    std::string directory(directorySize, '\0');
    if (!reader.read(directoryAt, directory.data(), directory.size()))
        return "the archive's directory is cut short";
    std::vector<Member> members;
    for (std::size_t p = 0; members.size() < entries;) {
        const auto *e = reinterpret_cast<const unsigned char *>(directory.data()) + p;
        // An entry has 46 fixed bytes, then name, extra field and comment. The bounds are tested
        // before the signature is read, and again below once the three lengths are known.
        if (p + 46 > directory.size() || le32(e) != 0x02014b50)
            return "the archive's directory is corrupt";
        const std::size_t name = le16(e + 28), extra = le16(e + 30), comment = le16(e + 32);
        if (p + 46 + name + extra + comment > directory.size())
            return "the archive's directory is corrupt";
        Member m;
        m.method = le16(e + 10);
        m.crc = le32(e + 16);
        m.packed = le32(e + 20);
        m.size = le32(e + 24);
        m.local = le32(e + 42);
        m.name.assign(directory, p + 46, name);
        // In a zip archive this value says that the real number is in a ZIP64 extra field, which
        // is not read here.
        if (m.packed == 0xFFFFFFFF || m.size == 0xFFFFFFFF || m.local == 0xFFFFFFFF)
            return "the member " + m.name + " is too large to check";
        members.push_back(std::move(m));
        p += 46 + name + extra + comment;
    }
    auto has = [&](const std::string &name) {
        return std::any_of(members.begin(), members.end(),
                           [&](const Member &m) { return m.name == name; });
    };
    for (const char *needed : {"[Content_Types].xml", "xl/workbook.xml"})
        if (!has(needed))
            return std::string("the archive lacks ") + needed;
    for (const auto &[name, row] : lastRows)
        if (!has(name))
            return "the archive lacks " + name;
    for (const Member &member : members) {
        const auto last = lastRows.find(member.name);
        const bool sheet = last != lastRows.end();
        // The closing quote is part of the text sought, so row 5 is not found in row 50's tag. A
        // sheet without rows comes with 0 and is not searched for one.
        ContentCheck check(endsWith(member.name, ".xml") || endsWith(member.name, ".rels"),
                           sheet && last->second > 0
                               ? "<row r=\"" + std::to_string(last->second) + "\""
                               : std::string());
        std::string problem = memberProblem(reader, member, check);
        if (problem.empty())
            problem = check.problem(sheet);
        if (!problem.empty())
            return "the member " + member.name + ' ' + problem;
    }
    return {};
}

// --- Writing --------------------------------------------------------------------------------

XlsxSheet::XlsxSheet(XlsxWorkbook &book, lxw_worksheet *sheet, std::string member)
    : m_book(book)
    , m_sheet(sheet)
    , m_member(std::move(member))
{ }

// Rows count from 0 here, and -1 stands for a sheet without cells; commit() adds 1 to get the
// number used in the XML.
void XlsxSheet::touch(std::uint32_t row)
{
    m_lastRow = std::max<std::int64_t>(m_lastRow, row);
}

void XlsxSheet::text(std::uint32_t row, std::uint16_t col, const std::string &text, bool bold)
{
    if (text.empty())
        return;
    const std::string cell = cellText(text);
    m_book.check(worksheet_write_string(m_sheet, row, col, cell.c_str(), m_book.format(0, bold)));
    touch(row);
    fit(col, cell);
}

void XlsxSheet::number(std::uint32_t row, std::uint16_t col, double value, int decimals,
                       const std::string &shown)
{
    m_book.check(worksheet_write_number(m_sheet, row, col, value, m_book.format(decimals, false)));
    touch(row);
    fit(col, shown);
}

void XlsxSheet::freezeHeader()
{
    m_frozen = true;
}

// Ten bytes give a width of 12, and 58 or more give the limit of 60. Widths are only collected
// here; commit() sets them once the widest text of each column is known.
void XlsxSheet::fit(std::uint16_t col, const std::string &text)
{
    // A character a byte is near enough for the width: one more for the margin.
    const double width
        = std::min(kMaxColumnWidth, double(std::min(text.size(), std::size_t(60))) + 2);
    double &widest = m_widths[col];
    widest = std::max(widest, width);
}

// The pending file must exist before its folder can be asked for, so m_file has to stay declared
// ahead of m_folder.
XlsxWorkbook::XlsxWorkbook(const std::string &path)
    : m_file(new PendingFile(path))
    , m_folder(m_file->folderPath())
{
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_folder.data();
    m_book = workbook_new_opt(m_file->contentPath().c_str(), &options);
    if (!m_book)
        fail("The workbook could not be made");
}

// m_book is still set only when commit() did not get as far as closing it. Closing here frees the
// library's memory; its result does not matter, as the pending file was not committed.
XlsxWorkbook::~XlsxWorkbook()
{
    if (m_book)
        workbook_close(m_book);
}

void XlsxWorkbook::fail(const std::string &reason) const
{
    m_file->fail(reason);
}

void XlsxWorkbook::check(int error) const
{
    if (error != LXW_NO_ERROR)
        fail(std::string("The workbook could not be written: ")
             + lxw_strerror(static_cast<lxw_error>(error)) + '.');
}

// Formats belong to the workbook and are shared by all its sheets, one for each pair of decimals
// and boldness rather than one per cell. The key keeps the pairs apart: 3 decimals give 6 plain
// and 7 bold, with the number format "0.000". A null format is the library's default.
lxw_format *XlsxWorkbook::format(int decimals, bool bold)
{
    if (decimals <= 0 && !bold)
        return nullptr;
    lxw_format *&format = m_formats[std::max(decimals, 0) * 2 + (bold ? 1 : 0)];
    if (!format) {
        format = workbook_add_format(m_book);
        if (bold)
            format_set_bold(format);
        if (decimals > 0)
            format_set_num_format(format,
                                  std::string("0.").append(std::size_t(decimals), '0').c_str());
    }
    return format;
}

XlsxSheet &XlsxWorkbook::sheet(const std::string &name)
{
    lxw_worksheet *sheet = workbook_add_worksheet(m_book, name.c_str());
    if (!sheet)
        fail("The workbook could not be made: its scratch file could not be created.");
    // The member's name follows from the order of adding: the first sheet is
    // xl/worksheets/sheet1.xml. Sheets are held by pointer, so a reference given out stays valid
    // when the vector grows.
    m_sheets.emplace_back(new XlsxSheet(
        *this, sheet, "xl/worksheets/sheet" + std::to_string(m_sheets.size() + 1) + ".xml"));
    return *m_sheets.back();
}

void XlsxWorkbook::commit()
{
    std::map<std::string, std::int64_t> lastRows;
    for (const auto &sheet : m_sheets) {
        if (sheet->m_frozen)
            worksheet_freeze_panes(sheet->m_sheet, 1, 0);
        for (const auto &[col, width] : sheet->m_widths)
            check(worksheet_set_column(sheet->m_sheet, col, col, width, nullptr));
        lastRows[sheet->m_member] = sheet->m_lastRow + 1;
    }
    const lxw_error error = workbook_close(m_book);
    // workbook_close frees the workbook even when it fails. The pointer is cleared before check()
    // can throw, or the destructor would close it a second time.
    m_book = nullptr;
    check(error);
    const std::string problem = xlsxArchiveProblem(m_file->descriptor(), lastRows);
    if (!problem.empty())
        fail("The workbook written is incomplete (" + problem
             + "): the folder may be full, or a limit on a file's size reached. The file "
               "was left as it was.");
    m_file->commit();
}

} // namespace orbela
