#pragma once

#include "common/errors.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbela {

// The report files: a report is a sequence of lines of plain text (UTF-8; tabs kept), saved as a
// Rich Text Format document, one paragraph per line, in the report view's font.

struct RtfFont
{
    std::string family = "Courier";
    int pixelSize = 19; // the view's size; written in half-points at 96 dpi
};

// Bounds on the text a reader gives, checked while it reads, so a hostile file costs no more
// memory than a text within them.
struct TextLimits
{
    std::size_t lines = std::numeric_limits<std::size_t>::max();
    std::size_t lineLength = std::numeric_limits<std::size_t>::max(); // characters
};

// What the report window opens: its time and memory grow with the number of lines, and laying
// out a line without a break opportunity takes time that grows with the square of its length
// (a line of 10 000 characters a few milliseconds, of a million over a minute). No report comes
// near them.
inline constexpr TextLimits kReportLimits {100'000, 10'000};
inline constexpr std::size_t kMaxReportFileBytes = 16 << 20;

// A text beyond its TextLimits; the message says which bound it passes.
class TextTooLarge : public Error
{
public:
    using Error::Error;
};

// A valid RTF document of the lines: tabs as \tab, the characters RTF reserves escaped, every
// character outside ASCII as \uN with an ASCII stand-in, so common word processors open it.
std::string writeRtf(const std::vector<std::string> &lines, const RtfFont &font = {});

// The lines of an RTF document, or nothing when the bytes are not RTF (they do not start with
// "{\rtf"). Paragraphs (\par), line breaks (\line) and \tab end lines and give tabs; groups,
// ignorable destinations ({\*...}), the font, colour and style tables, info, pictures and other
// destinations are skipped; \'hh is decoded in the document's code page (\ansicpg, 1252 when none)
// and \uN (with \ucN stand-ins skipped) as Unicode. A malformed document (unbalanced braces, deep
// nesting, binary bytes) gives what text it holds, never a crash or a hang. Throws TextTooLarge
// when the text passes the limits.
std::optional<std::vector<std::string>> readRtf(std::string_view bytes,
                                                const TextLimits &limits = {});

// The lines of a plain text file: split at CR LF, LF or a lone CR, tabs and other bytes kept; a
// final line end adds no empty line. Bytes that are not UTF-8 are read as Latin-1. Throws
// TextTooLarge when the text passes the limits.
std::vector<std::string> readPlainText(std::string_view bytes, const TextLimits &limits = {});

// A report file as the report window opens it: as RTF, or failing that as plain text. A UTF-8
// byte-order mark is dropped; a UTF-16 text with its byte-order mark (either byte order) is
// decoded first.
std::vector<std::string> readReportFile(std::string_view bytes,
                                        const TextLimits &limits = kReportLimits);

// The report file at `path`, read as readReportFile does. Throws FileError naming the file when
// it cannot be read, is larger than kMaxReportFileBytes or its text passes kReportLimits.
std::vector<std::string> loadReportFile(const std::string &path);

} // namespace orbela
