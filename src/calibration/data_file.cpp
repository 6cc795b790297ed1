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

} // namespace

DataFileTokenizer::DataFileTokenizer(std::istream &in)
    : m_in(in)
{ }

DataFileTokenizer::Token DataFileTokenizer::next()
{
    if (m_ended)
        return {};
    std::streambuf &buffer = *m_in.rdbuf();
    using Traits = std::streambuf::traits_type;

    int byte = buffer.sbumpc();
    while (byte != Traits::eof() && byte != kCtrlZ && isWhiteSpace(byte))
        byte = buffer.sbumpc();
    if (byte == Traits::eof() || byte == kCtrlZ) {
        m_ended = true;
        return {};
    }

    // The run up to the next white space; one character more than a number may have is enough to
    // know that it is too long, so an endless run costs no more than a short one.
    std::string text;
    while (byte != Traits::eof() && byte != kCtrlZ && !isWhiteSpace(byte)) {
        text.push_back(static_cast<char>(byte));
        if (text.size() > static_cast<std::size_t>(kMaxNumberLength))
            return {Token::Kind::Invalid, 0};
        byte = buffer.sbumpc();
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
            if (token.kind == DataFileTokenizer::Token::Kind::Invalid) {
                result.outcome = DataFileRead::Outcome::FormatError;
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
