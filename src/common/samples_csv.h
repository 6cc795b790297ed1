#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbela {

// A malformed record. The reader has already moved on to the line after the one on which the
// record began, so reading can go on with the next record.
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
    explicit CsvReader(std::istream &in);
    // The next record into `fields`; false at the end of the input. Throws CsvRecordError
    // naming the line of a malformed record (a quote not closed, text after a closing quote, a
    // record over 1 MiB); the next call reads on from the line after that record's first.
    bool next(std::vector<std::string> &fields);
    // The line on which the record last returned began, counting from 1.
    long recordLine() const { return m_recordLine; }

private:
    int peek();
    int bump();
    [[noreturn]] void resume(const char *what);

    std::istream &m_in;
    long m_line = 1;
    long m_recordLine = 0;
    // What a malformed record took beyond its first line, read again before the input.
    std::string m_again;
    std::size_t m_againAt = 0;
    // The bytes the current record took, while they may have to be read again.
    std::string m_taken;
};

// One CSV field, quoted when it holds a comma, a double quote, a line end, or blanks at its ends.
std::string csvField(const std::string &text);

// A field of text copied from the input (a sample name, a count as typed, a message) as a
// spreadsheet shows it: one that begins with "=", "+", "-", "@", a tab or a carriage return would
// be taken for a formula, so it gets a leading apostrophe and quotes.
std::string csvTextField(const std::string &text);

} // namespace orbela
