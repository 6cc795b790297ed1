#include "cli/samples_csv.h"

#include <stdexcept>

namespace orbela::cli {

namespace {
// No sample needs a longer record. Bounding the record, not only its fields, bounds the memory of
// one: a line of commas is as many empty fields.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
} // namespace

CsvReader::CsvReader(std::istream &in)
    : m_in(in)
{ }

bool CsvReader::next(std::vector<std::string> &fields)
{
    fields.clear();
    std::streambuf &buffer = *m_in.rdbuf();
    using Traits = std::streambuf::traits_type;
    int c = buffer.sgetc();
    if (c == Traits::eof())
        return false;
    m_recordLine = m_line;

    auto fail = [&](const char *what) {
        throw std::runtime_error("line " + std::to_string(m_recordLine) + ": " + what);
    };
    auto endOfLine = [&](int ch) {
        // CR LF, LF and a lone CR all end a line.
        buffer.sbumpc();
        if (ch == '\r' && buffer.sgetc() == '\n')
            buffer.sbumpc();
        ++m_line;
    };

    // Every byte the record takes from the input, delimiters and quotes included.
    std::size_t recordBytes = 0;
    auto take = [&]() {
        const int got = buffer.sbumpc();
        if (got != Traits::eof() && ++recordBytes > kMaxRecordBytes)
            fail("the record is longer than 1 MiB");
        return got;
    };

    std::string field;
    if (m_recordLine == 1) {
        // A spreadsheet's UTF-8 byte-order mark at the start of the input is no data, and must
        // not keep a quoted first field from being read as quoted. An incomplete mark is data.
        static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
        for (int i = 0; i < 3 && buffer.sgetc() == static_cast<unsigned char>(kByteOrderMark[i]);
             ++i)
            field.push_back(static_cast<char>(buffer.sbumpc()));
        if (field.size() == 3) {
            field.clear();
            if (buffer.sgetc() == Traits::eof())
                return false; // a mark alone is an empty file, not a blank line
        }
    }
    for (;;) {
        c = buffer.sgetc();
        if (c == '"' && field.empty()) {
            take();
            for (;;) {
                c = take();
                if (c == Traits::eof())
                    fail("a quoted field is not closed");
                if (c == '"') {
                    if (buffer.sgetc() == '"') {
                        take();
                        field.push_back('"');
                        continue;
                    }
                    break;
                }
                if (c == '\n' || (c == '\r' && buffer.sgetc() != '\n'))
                    ++m_line;
                field.push_back(static_cast<char>(c));
            }
            c = buffer.sgetc();
            if (c != ',' && c != '\r' && c != '\n' && c != Traits::eof())
                fail("a quoted field is followed by more text");
            continue;
        }
        if (c == ',') {
            take();
            fields.push_back(std::move(field));
            field.clear();
            continue;
        }
        if (c == '\r' || c == '\n' || c == Traits::eof()) {
            fields.push_back(std::move(field));
            if (c != Traits::eof())
                endOfLine(c);
            return true;
        }
        take();
        field.push_back(static_cast<char>(c));
    }
}

std::string csvField(const std::string &text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos
        || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace orbela::cli
