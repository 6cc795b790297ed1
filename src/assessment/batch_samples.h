#pragma once

// The samples of a batch as read from a samples file or pasted, as texts.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace orbela {

class CsvReader;

// One sample as typed, pasted or read: its name and its counts as texts.
struct SampleInput
{
    std::string name;
    std::string aberrations;
    std::string cells;
};

// The samples of a CSV file with the columns sample, aberrations and cells (in any order and
// case, among others) after a header line. A malformed line is a sample with its own error, so
// the others go on.
class SampleReader
{
public:
    // Reads the header; throws std::runtime_error when the file is empty or lacks a column.
    explicit SampleReader(std::istream &in);
    ~SampleReader();
    SampleReader(const SampleReader &) = delete;
    SampleReader &operator=(const SampleReader &) = delete;

    // The next sample, blank lines skipped; false at the end. `error` says why a line holds no
    // sample (a malformed record, too few fields); the fields it has are still given.
    bool next(SampleInput &sample, std::string &error);

private:
    CsvReader *m_reader;
    std::size_t m_sample = 0, m_aberrations = 0, m_cells = 0;
    std::vector<std::string> m_record; // the last record, its room kept for the next
};

// A pasted block of rows, one record a line, or why a line holds none: read as a samples file is
// read (the same records and errors), without its header. A spreadsheet's tab-separated copy
// quotes a cell with a line break as CSV does, so both are read alike: CR, LF and CR LF end a
// line, a line break in quotes stays in its cell, and a malformed line is an error row. Each cell
// of a tab-separated copy goes through `trimTabbed` where it is given (a spreadsheet pads its
// cells); then the empty record a last line end leaves behind is dropped.
struct PastedRecord
{
    std::vector<std::string> cells;
    std::string error;
};
std::vector<PastedRecord>
readPastedRecords(const std::string &text,
                  const std::function<std::string(const std::string &)> &trimTabbed = {});

} // namespace orbela
