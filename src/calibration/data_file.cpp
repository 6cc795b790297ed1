#include "calibration/data_file.h"

#include "common/errors.h"
#include "common/number_format.h"

#include <string>

namespace orbela {

namespace {

constexpr int kCtrlZ = 26;

bool isWhiteSpace(int byte)
{
    return byte <= 32;
}

// Whether `text` is the beginning of a number as a data file writes one: an optional sign,
// digits with at most one full stop, an exponent letter with an optional sign and digits.
bool couldStartANumber(const std::string &text)
{
    std::size_t i = 0;
    bool mantissa = false;
    auto digits = [&] {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            mantissa = true;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits();
    }
    if (mantissa && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        digits();
    }
    return i == text.size();
}

} // namespace

DataFileTokenizer::DataFileTokenizer(std::istream &in)
    : m_in(in)
{ }

// The next byte, or eof once the byte bound is passed (next() tells the two apart).
int DataFileTokenizer::take()
{
    using Traits = std::streambuf::traits_type;
    if (m_bytes >= kMaxDataFileBytes)
        return Traits::eof();
    const int byte = m_in.rdbuf()->sbumpc();
    if (byte != Traits::eof())
        ++m_bytes;
    return byte;
}

DataFileTokenizer::Token DataFileTokenizer::next()
{
    if (m_ended)
        return {};
    std::streambuf &buffer = *m_in.rdbuf();
    using Traits = std::streambuf::traits_type;
    auto pastTheBound
        = [&] { return m_bytes >= kMaxDataFileBytes && buffer.sgetc() != Traits::eof(); };

    if (!m_started) {
        m_started = true;
        // Common editors start a UTF-8 text with a byte-order mark; any part of it alone is no
        // number either.
        static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
        int matched = 0;
        while (matched < 3 && buffer.sgetc() == kMark[matched]) {
            take();
            ++matched;
        }
        if (matched > 0 && matched < 3)
            return {Token::Kind::Invalid, 0};
    }

    int byte = take();
    while (byte != Traits::eof() && byte != kCtrlZ && isWhiteSpace(byte))
        byte = take();
    if (byte == Traits::eof() && pastTheBound()) {
        m_ended = true;
        return {Token::Kind::TooLarge, 0};
    }
    if (byte == Traits::eof() || byte == kCtrlZ) {
        m_ended = true;
        return {};
    }

    // The run up to the next white space; one character more than a number may have is enough to
    // know that it is too long, so an endless run costs no more than a short one.
    std::string text;
    while (byte != Traits::eof() && byte != kCtrlZ && !isWhiteSpace(byte)) {
        text.push_back(static_cast<char>(byte));
        if (text.size() > static_cast<std::size_t>(kMaxNumberLength)) {
            // Only a run that could still be a number is refused for its length; a comma or
            // a letter in it is the format error it would be in a short one.
            return {couldStartANumber(text) ? Token::Kind::TooLong : Token::Kind::Invalid, 0};
        }
        byte = take();
    }
    if (byte == Traits::eof() && pastTheBound()) {
        m_ended = true;
        return {Token::Kind::TooLarge, 0};
    }
    if (byte == Traits::eof() || byte == kCtrlZ)
        m_ended = true;

    try {
        return {Token::Kind::Number, toReal(text, '.')};
    } catch (const ConversionError &) {
        return {Token::Kind::Invalid, 0};
    }
}

DataFileRead readDataFile(std::istream &in,
                          const std::function<void(int column, int row, Extended value)> &place)
{
    DataFileTokenizer tokens(in);
    DataFileRead result;
    for (int row = 1; row <= kDataRows; ++row) {
        for (int column = 0; column < kDataColumns; ++column) {
            const auto token = tokens.next();
            using Kind = DataFileTokenizer::Token::Kind;
            if (token.kind == Kind::Invalid || token.kind == Kind::TooLong
                || token.kind == Kind::TooLarge) {
                result.outcome = token.kind == Kind::Invalid ? DataFileRead::Outcome::FormatError
                    : token.kind == Kind::TooLong            ? DataFileRead::Outcome::NumberTooLong
                                                             : DataFileRead::Outcome::FileTooLarge;
                return result;
            }
            // A number missing at the end of the file reads as 0.
            const Extended v
                = token.kind == DataFileTokenizer::Token::Kind::Number ? token.value : 0;
            if (row == 2 && v == 0) {
                result.outcome = DataFileRead::Outcome::NoData;
                return result;
            }
            if (row == 1 || v != 0) {
                place(column, row, v);
                ++result.placedValues;
            }
        }
    }
    return result;
}

std::string numberTooLongMessage(const std::string &path)
{
    return "The data file \"" + path + "\" holds a number of more than "
        + std::to_string(kMaxNumberLength) + " characters, longer than any number ORBELA reads.";
}

std::string fileTooLargeMessage(const std::string &path)
{
    return "The data file \"" + path + "\" does not give its numbers within its first "
        + std::to_string(kMaxDataFileBytes >> 20) + " MiB, the most ORBELA reads of a data file.";
}

std::string dataFileText(const Grid &table)
{
    std::string text;
    [&] {
        for (int row = 1; row <= kDataRows; ++row) {
            for (int column = 0; column < kDataColumns; ++column) {
                const std::string cell = table.cell(column, row);
                if (cell.empty())
                    return; // writing stops at the first empty cell, even inside a row
                text += cell;
                text += column < kDataColumns - 1 ? '\t' : '\r';
            }
        }
    }();
    for (char &c : text)
        if (c == ',')
            c = '.';
    return text;
}

FileDialogSpec dataFileOpenDialog()
{
    return {"File *.dat|*.dat|Text File *.txt |*.txt", ""};
}

FileDialogSpec dataFileSaveDialog()
{
    return {"Dat *.dat|*.dat|Text *.txt|*.txt", "txt"};
}

} // namespace orbela
