#pragma once

#include <istream>
#include <string>
#include <vector>

namespace orbela::cli {

// A small RFC 4180 reader: fields separated by commas, records by CR LF, LF or CR; a field in
// double quotes may hold commas, line ends and doubled quotes. A UTF-8 byte-order mark at the very
// start is dropped. Reads one record at a time, so a file of any length costs the memory of its
// longest record, and a record longer than 1 MiB (its delimiters and quotes included) is refused.
class CsvReader
{
public:
    explicit CsvReader(std::istream &in);
    // The next record into `fields`; false at the end of the input. Throws std::runtime_error
    // naming the line of a malformed record.
    bool next(std::vector<std::string> &fields);
    // The line on which the record last returned began, counting from 1.
    long recordLine() const { return m_recordLine; }

private:
    std::istream &m_in;
    long m_line = 1;
    long m_recordLine = 0;
};

// One CSV field, quoted when it holds a comma, a double quote, a line end, or blanks at its ends.
std::string csvField(const std::string &text);

} // namespace orbela::cli
