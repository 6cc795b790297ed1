#include "common/samples_csv.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace orbela {

namespace {
// No sample needs a longer record. Bounding the record, not only its fields, bounds the memory of
// one: a line of commas is as many empty fields.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

// The stream buffer's get area, from which a run of plain characters is taken in one piece
// rather than a character at a time.
struct GetArea : std::streambuf
{
    static const char *next(std::streambuf &buffer) { return (buffer.*&GetArea::gptr)(); }
    static const char *end(std::streambuf &buffer) { return (buffer.*&GetArea::egptr)(); }
    static void skip(std::streambuf &buffer, int count) { (buffer.*&GetArea::gbump)(count); }
};
} // namespace

CsvReader::CsvReader(std::istream &in, char separator)
    : m_in(in)
    , m_separator(separator)
{ }

bool CsvReader::next(std::vector<std::string> &fields)
{
    using Traits = std::streambuf::traits_type;
    constexpr int kEof = Traits::eof();
    std::streambuf &in = *m_in.rdbuf();
    fields.clear();
    if (in.sgetc() == kEof)
        return false;
    m_recordLine = m_line;

    // A malformed record is read to its end all the same, keeping nothing, so the next record
    // starts after it: a line inside its quotes is never taken for a record of its own.
    const char *problem = nullptr;
    std::string field;
    std::size_t recordBytes = 0; // delimiters and quotes included
    auto take = [&]() {
        const int got = in.sbumpc();
        if (got != kEof && ++recordBytes > kMaxRecordBytes && !problem) {
            problem = "the record is longer than 1 MiB";
            std::vector<std::string>().swap(fields);
            std::string().swap(field);
        }
        return got;
    };
    auto keep = [&](int ch) {
        if (!problem)
            field.push_back(static_cast<char>(ch));
    };
    // After the line end `ch` was taken: CR LF, LF and a lone CR all end a line.
    auto lineEnded = [&](int ch) {
        if (ch == '\r' && in.sgetc() == '\n')
            in.sbumpc();
        ++m_line;
    };
    auto skipLine = [&]() {
        for (int ch = in.sbumpc(); ch != kEof; ch = in.sbumpc())
            if (ch == '\r' || ch == '\n') {
                lineEnded(ch);
                return;
            }
    };
    auto finish = [&]() {
        if (problem)
            throw CsvRecordError("line " + std::to_string(m_recordLine) + ": " + problem);
        fields.push_back(std::move(field));
        return true;
    };

    bool fresh = true; // nothing of the current field read yet
    if (m_recordLine == 1) {
        // A spreadsheet's UTF-8 byte-order mark at the start of the input is no data, and must
        // not keep a quoted first field from being read as quoted. An incomplete mark is data;
        // so is a UTF-16 mark, which is only noted, for the caller to name the encoding.
        const int first = in.sgetc();
        if (first == 0xEF) {
            static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
            for (int i = 0; i < 3 && in.sgetc() == kMark[i]; ++i)
                field.push_back(static_cast<char>(in.sbumpc()));
            if (field.size() == 3) {
                field.clear();
                if (in.sgetc() == kEof)
                    return false; // a mark alone is an empty file, not a blank line
            }
        } else if (first == 0xFF || first == 0xFE) {
            field.push_back(static_cast<char>(in.sbumpc()));
            m_utf16 = in.sgetc() == (first == 0xFF ? 0xFE : 0xFF);
        }
        recordBytes = field.size();
        fresh = field.empty();
    }
    for (;;) {
        int c = in.sgetc();
        if (c == '"' && fresh) {
            take();
            for (;;) {
                c = take();
                if (c == kEof) {
                    if (!problem)
                        problem = "a quoted field is not closed";
                    return finish();
                }
                if (c == '"') {
                    if (in.sgetc() != '"')
                        break;
                    take();
                } else if (c == '\r' || c == '\n') {
                    // A line end inside quotes is data, but it still counts as a line.
                    if (c == '\r' && in.sgetc() == '\n') {
                        keep(c);
                        c = take();
                    }
                    ++m_line;
                }
                keep(c);
            }
            fresh = false;
            c = in.sgetc();
            if (c != m_separator && c != '\r' && c != '\n' && c != kEof) {
                if (!problem)
                    problem = "a quoted field is followed by more text";
                skipLine();
                return finish();
            }
            continue;
        }
        if (c == m_separator) {
            take();
            if (!problem)
                fields.push_back(std::move(field));
            field.clear();
            fresh = true;
            continue;
        }
        if (c == '\r' || c == '\n' || c == kEof) {
            if (c != kEof)
                lineEnded(in.sbumpc());
            return finish();
        }
        // The rest of the field as far as the buffer holds it and the record's bound allows: the
        // characters the loop below would take one by one. Past the bound it is passed over whole.
        const char *from = GetArea::next(in);
        const char *end = GetArea::end(in);
        if (from && from < end) {
            const char *stop = from;
            while (stop < end && *stop != m_separator && *stop != '\r' && *stop != '\n')
                ++stop;
            // At most 1 GiB a step: gbump counts in int.
            auto run = std::min(static_cast<std::size_t>(stop - from), std::size_t(1) << 30);
            if (!problem) {
                run = std::min(run, kMaxRecordBytes - recordBytes);
                field.append(from, run);
            }
            if (run > 0) {
                GetArea::skip(in, static_cast<int>(run));
                recordBytes += run;
                fresh = false;
                continue;
            }
        }
        take();
        keep(c);
        fresh = false;
    }
}

} // namespace orbela
