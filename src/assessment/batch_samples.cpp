#include "assessment/batch_samples.h"

#include "common/samples_csv.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace orbela {

namespace {

// A column by its name in any case ("Sample", "ABERRATIONS"), as spreadsheets write headers.
std::size_t findColumn(const std::vector<std::string> &header, const char *name)
{
    auto lower = [](std::string text) {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (lower(header[i]) != name)
            continue;
        // Which copy holds the counts cannot be told: taking either could count the wrong one.
        if (found)
            throw std::runtime_error(std::string("the header names the column \"") + name
                                     + "\" twice");
        found = i;
    }
    if (!found)
        throw std::runtime_error(std::string("the samples file has no column \"") + name + "\"");
    return *found;
}

// The encoding a header's bytes show where they are no UTF-8 (or ASCII) text: UTF-32 (its
// byte-order mark, or ASCII with three NULs a character), UTF-16 (its mark, or ASCII with one NUL
// a character, so that a third or more of the bytes are NULs); none for anything else.
const char *wideEncoding(const std::vector<std::string> &header, bool utf16Mark)
{
    std::string bytes;
    for (const std::string &field : header)
        bytes.append(bytes.empty() ? "" : ",").append(field);
    using namespace std::string_literals;
    if (bytes.starts_with("\xFF\xFE\0\0"s) || bytes.starts_with("\0\0\xFE\xFF"s))
        return "UTF-32";
    if (utf16Mark)
        return "UTF-16";
    const auto nuls = std::count(bytes.begin(), bytes.end(), '\0');
    if (nuls < 2 || std::size_t(nuls) * 3 < bytes.size())
        return nullptr;
    return bytes.find("\0\0\0"s) != std::string::npos ? "UTF-32" : "UTF-16";
}

std::runtime_error wideFile(const char *encoding)
{
    return std::runtime_error(std::string("the samples file is ") + encoding
                              + "; please save it as UTF-8 or ASCII CSV");
}

} // namespace

SampleReader::SampleReader(std::istream &in)
    : m_reader(new CsvReader(in))
{
    try {
        // The header is the first line that is not blank (the reader drops a byte-order mark).
        std::vector<std::string> header;
        // Read as bytes, UTF-16 is a header of unknown columns; say what it is instead.
        auto notUtf16 = [&] {
            if (m_reader->utf16())
                throw wideFile(wideEncoding(header, true));
        };
        try {
            do {
                if (!m_reader->next(header))
                    throw std::runtime_error("the samples file is empty");
                notUtf16();
            } while (header.size() == 1 && header[0].empty());
        } catch (const CsvRecordError &) {
            notUtf16();
            throw;
        }
        try {
            m_sample = findColumn(header, "sample");
            m_aberrations = findColumn(header, "aberrations");
            m_cells = findColumn(header, "cells");
        } catch (const std::runtime_error &) {
            // Without its mark, a wide encoding shows only in its NULs.
            if (const char *encoding = wideEncoding(header, false))
                throw wideFile(encoding);
            throw;
        }
    } catch (...) {
        delete m_reader;
        throw;
    }
}

SampleReader::~SampleReader()
{
    delete m_reader;
}

namespace {

// The next record, or why the line holds none (a malformed record: the reader reads on after it);
// false at the end.
bool nextRecord(CsvReader &reader, std::vector<std::string> &record, std::string &error)
{
    error.clear();
    try {
        return reader.next(record);
    } catch (const CsvRecordError &malformed) {
        error = malformed.what();
        record.clear();
        return true;
    }
}

} // namespace

std::vector<PastedRecord>
readPastedRecords(const std::string &text,
                  const std::function<std::string(const std::string &)> &trimTabbed)
{
    std::vector<PastedRecord> records;
    std::istringstream in(text);
    const bool tabs = text.find('\t') != std::string::npos;
    CsvReader reader(in, tabs ? '\t' : ',');
    PastedRecord record;
    while (nextRecord(reader, record.cells, record.error)) {
        if (tabs && trimTabbed)
            for (std::string &cell : record.cells)
                cell = trimTabbed(cell);
        records.push_back(record);
    }
    while (!records.empty() && records.back().error.empty() && records.back().cells.size() <= 1
           && (records.back().cells.empty() || records.back().cells[0].empty()))
        records.pop_back();
    return records;
}

bool SampleReader::next(SampleInput &sample, std::string &error)
{
    std::vector<std::string> &record = m_record;
    for (;;) {
        if (!nextRecord(*m_reader, record, error))
            return false;
        if (!error.empty() || !(record.size() == 1 && record[0].empty()))
            break; // not a blank line
    }
    const bool tooFew = record.size() <= std::max({m_sample, m_aberrations, m_cells});
    // The columns are three distinct ones: each field is taken, not copied.
    auto take = [&](std::size_t column, std::string &text) {
        if (column < record.size())
            text = std::move(record[column]);
        else
            text.clear();
    };
    take(m_sample, sample.name);
    take(m_aberrations, sample.aberrations);
    take(m_cells, sample.cells);
    if (error.empty() && tooFew)
        error = "the line has fewer fields than the header";
    return true;
}

} // namespace orbela
