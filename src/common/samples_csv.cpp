#include "common/samples_csv.h"

#include <stdexcept>
#include <string_view>

namespace orbela {

namespace {
// No sample needs a longer record. Bounding the record, not only its fields, bounds the memory of
// one: a line of commas is as many empty fields.
constexpr std::size_t kMaxRecordBytes = 1 << 20;
} // namespace

CsvReader::CsvReader(std::istream &in)
    : m_in(in)
{ }

int CsvReader::peek()
{
    if (m_againAt < m_again.size())
        return static_cast<unsigned char>(m_again[m_againAt]);
    return m_in.rdbuf()->sgetc();
}

int CsvReader::bump()
{
    int c;
    if (m_againAt < m_again.size()) {
        c = static_cast<unsigned char>(m_again[m_againAt++]);
        if (m_againAt == m_again.size()) {
            m_again.clear();
            m_againAt = 0;
        }
    } else {
        c = m_in.rdbuf()->sbumpc();
    }
    if (c != std::streambuf::traits_type::eof() && m_taken.size() <= kMaxRecordBytes)
        m_taken.push_back(static_cast<char>(c));
    return c;
}

void CsvReader::resume(const char *what)
{
    using Traits = std::streambuf::traits_type;
    // The next record starts on the line after the one on which this one began: what it took
    // beyond that line is read again; if it took no line end, the rest of its line is skipped.
    std::string again;
    const auto end = m_taken.find_first_of("\r\n");
    if (end != std::string::npos) {
        const std::size_t after = end
            + (m_taken[end] == '\r' && end + 1 < m_taken.size() && m_taken[end + 1] == '\n' ? 2
                                                                                            : 1);
        again = m_taken.substr(after);
        if (m_taken[end] == '\r' && after == m_taken.size() && peek() == '\n')
            bump();
    } else {
        int c = peek();
        while (c != Traits::eof() && c != '\r' && c != '\n') {
            bump();
            m_taken.clear(); // only its line end matters now
            c = peek();
        }
        if (c != Traits::eof()) {
            bump();
            if (c == '\r' && peek() == '\n')
                bump();
        }
    }
    again.append(m_again, m_againAt, std::string::npos);
    m_again = std::move(again);
    m_againAt = 0;
    m_line = m_recordLine + 1;
    m_taken.clear();
    throw CsvRecordError("line " + std::to_string(m_recordLine) + ": " + what);
}

bool CsvReader::next(std::vector<std::string> &fields)
{
    fields.clear();
    m_taken.clear();
    using Traits = std::streambuf::traits_type;
    int c = peek();
    if (c == Traits::eof())
        return false;
    m_recordLine = m_line;

    auto endOfLine = [&](int ch) {
        // CR LF, LF and a lone CR all end a line.
        bump();
        if (ch == '\r' && peek() == '\n')
            bump();
        ++m_line;
    };

    // Every byte the record takes from the input, delimiters and quotes included.
    std::size_t recordBytes = 0;
    auto take = [&]() {
        const int got = bump();
        if (got != Traits::eof() && ++recordBytes > kMaxRecordBytes)
            resume("the record is longer than 1 MiB");
        return got;
    };

    std::string field;
    if (m_recordLine == 1) {
        // A spreadsheet's UTF-8 byte-order mark at the start of the input is no data, and must
        // not keep a quoted first field from being read as quoted. An incomplete mark is data.
        static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
        for (int i = 0; i < 3 && peek() == static_cast<unsigned char>(kByteOrderMark[i]); ++i)
            field.push_back(static_cast<char>(bump()));
        m_taken.clear();
        if (field.size() == 3) {
            field.clear();
            if (peek() == Traits::eof())
                return false; // a mark alone is an empty file, not a blank line
        }
    }
    for (;;) {
        c = peek();
        if (c == '"' && field.empty()) {
            take();
            for (;;) {
                c = take();
                if (c == Traits::eof())
                    resume("a quoted field is not closed");
                if (c == '"') {
                    if (peek() == '"') {
                        take();
                        field.push_back('"');
                        continue;
                    }
                    break;
                }
                if (c == '\n' || (c == '\r' && peek() != '\n'))
                    ++m_line;
                field.push_back(static_cast<char>(c));
            }
            c = peek();
            if (c != ',' && c != '\r' && c != '\n' && c != Traits::eof())
                resume("a quoted field is followed by more text");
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

std::string csvTextField(const std::string &text)
{
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return csvField(text);
    // Quoted too, so the apostrophe stays inside the field for every reader.
    std::string out = "\"'";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace orbela
