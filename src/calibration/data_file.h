#pragma once

#include "common/extended.h"
#include "common/fields.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>

namespace orbela {

// A calibration data file: numbers separated by white space (every byte of code 32 or less),
// taken in row order dose, aberrations, cells; a byte 26 (Ctrl-Z) or the end of the file ends
// the data. A UTF-8 byte-order mark at the very start is no data.

inline constexpr int kDataRows = 20;
inline constexpr int kDataColumns = 3;
// This program's own bounds: a number of more characters, or a file whose 60th number is not
// reached within this many bytes, is refused with a message that names the bound. At most 60
// numbers of at most 64 characters are far fewer bytes; the bound keeps an endless file (white
// space without end) from holding the program.
inline constexpr int kMaxNumberLength = 64;
inline constexpr std::size_t kMaxDataFileBytes = 4 << 20;

inline const char *const kDataFormatMessage
    = "Error in data format! Change commas(,) to dots(.) in the data file. Please refer to the "
      "help menu for more details.";
inline const char *const kNoDataMessage = "There is not of data in file. Please select other file.";

// Splits a byte stream into numbers; reads no further than the number it returns.
class DataFileTokenizer
{
public:
    struct Token
    {
        // TooLong: more than kMaxNumberLength characters; TooLarge: the number would end past
        // kMaxDataFileBytes.
        enum class Kind { Number, End, Invalid, TooLong, TooLarge } kind = Kind::End;
        Extended value = 0;
    };

    explicit DataFileTokenizer(std::istream &in);
    Token next();

private:
    int take();

    std::istream &m_in;
    bool m_ended = false;
    bool m_started = false;
    std::size_t m_bytes = 0;
};

struct DataFileRead
{
    enum class Outcome {
        Loaded,
        FormatError,
        NoData,
        NumberTooLong,
        FileTooLarge
    } outcome
        = Outcome::Loaded;
    int placedValues = 0; // values placed into the table
};

// Reads up to 60 numbers with the placement rules of the table: row 1 takes every value, a zero
// (or a missing value) in row 2 refuses the file, and a zero in rows 3..20 leaves its cell empty.
// place(column, row, value) is called for every value placed, row 1..20, column 0..2.
DataFileRead readDataFile(std::istream &in,
                          const std::function<void(int column, int row, Extended value)> &place);

// The messages of the refusals by this program's own bounds, naming the file.
std::string numberTooLongMessage(const std::string &path);
std::string fileTooLargeMessage(const std::string &path);

// The bytes of the data file written from a table: cells in row order up to the first empty one,
// a TAB after the dose and the aberrations, a CR after the cells, commas written as full stops.
std::string dataFileText(const Grid &table);

// The dialogs of the data-file commands.
FileDialogSpec dataFileOpenDialog();
FileDialogSpec dataFileSaveDialog();

} // namespace orbela
