#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbela {

// A malformed record. The reader has already read past its end (the line on which its quoted
// field closed, or the end of the input for a quote never closed), so reading can go on with the
// next record.
class CsvRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A small RFC 4180 reader: fields separated by commas, records by CR LF, LF or CR; a field in
// double quotes may hold commas, line ends and doubled quotes. A UTF-8 byte-order mark at the very
// start is dropped. Reads one record at a time, so a file of any length costs the memory of its
// longest record, and a record longer than 1 MiB (its delimiters and quotes included) is refused.
class CsvReader
{
public:
    // `separator` other than a comma: a spreadsheet's tab-separated copy, quoted alike.
    explicit CsvReader(std::istream &in, char separator = ',');
    // The next record into `fields`; false at the end of the input. Throws CsvRecordError
    // naming the line of a malformed record (a quote not closed, text after a closing quote, a
    // record over 1 MiB); the next call reads on after the whole of that record, which costs
    // no memory beyond the 1 MiB however long it is.
    bool next(std::vector<std::string> &fields);
    // The line on which the record last returned began, counting from 1.
    long recordLine() const { return m_recordLine; }
    // Whether the input begins with a UTF-16 byte-order mark (either byte order). Its bytes are
    // read as data; known once the first record was read.
    bool utf16() const { return m_utf16; }

private:
    std::istream &m_in;
    char m_separator;
    long m_line = 1;
    long m_recordLine = 0;
    bool m_utf16 = false;
};

} // namespace orbela
