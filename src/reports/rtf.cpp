#include "reports/rtf.h"

#include "common/file_input.h"

#include <algorithm>
#include <array>
#include <cstdint>

// Decisions the header leaves open:
// - The font size: pixels at 96 dpi are 3/4 of a point, so the size in half-points is 1.5 times
//   the pixel size, rounded half up (19 px -> \fs29), kept between 1 px and Word's largest size,
//   1638 pt (\fs3276).
// - Writing: the document is 7-bit ASCII; every character outside printable ASCII, controls
//   included (other than the tab), is written as \uN? (two for characters beyond U+FFFF), so the
//   reader gets every line back exactly; a byte that is not UTF-8 is written as its Latin-1
//   character.
// - Reading never throws: whatever the bytes after "{\rtf", what text they hold is read. Braces
//   closing more groups than are open are ignored (the text after them is still read); groups
//   left open at the end close there; text in groups nested deeper than kMaxDepth is ignored, so
//   the memory for the groups is bounded. Raw control bytes but the tab (CR, LF, NUL, ...) are
//   ignored; raw bytes above 127 are read in the document's code page, like \'hh. \sect and
//   \page end a line only when it holds text, so a section or page break after a \par adds no
//   empty line; \cell gives a tab and \row ends a line; \~ is U+00A0 and \_ U+2011.
// - Code pages: \ansicpg1250 and \ansicpg1252; any other reads as 1252. A font's \fcharset is not
//   looked at.
// - \uN: negative values are the signed form of 32768..65535, values above 65535 are taken as
//   the character itself; surrogate pairs are combined; a lone surrogate or a value beyond
//   U+10FFFF reads as U+FFFD. The stand-ins skipped after it are text bytes, \'hh and \bin
//   data; a control word, a symbol or a brace ends the skipping.
// - Report files: RTF when "{\rtf" is at the very start or after a UTF-8 byte order mark; else
//   plain text. The mark is dropped in both cases.
// - Limits: a line's length counts its Unicode characters (a surrogate pair is one); the reader
//   stops with TextTooLarge at the first character or line beyond them.

namespace orbela {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character at `pos` of UTF-8 text, advancing past it; a byte that does not start a well
// formed sequence (shortest form, no surrogates, at most U+10FFFF) is its Latin-1 character.
char32_t nextCharacter(std::string_view text, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    if (length != 0 && pos + length <= text.size()) {
        std::size_t i = 1;
        for (; i < length && (byte(pos + i) & 0xC0) == 0x80; ++i)
            c = (c << 6) | (byte(pos + i) & 0x3F);
        if (i == length && c >= minimum && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            pos += length;
            return c;
        }
    }
    ++pos;
    return lead;
}

[[noreturn]] void tooManyLines(const TextLimits &limits)
{
    throw TextTooLarge("more than " + std::to_string(limits.lines) + " lines");
}

[[noreturn]] void lineTooLong(const TextLimits &limits)
{
    throw TextTooLarge("a line of more than " + std::to_string(limits.lineLength) + " characters");
}

// Keeps well formed UTF-8 and turns every other byte into its Latin-1 character.
std::string toUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t c = nextCharacter(bytes, pos);
        if (pos - start > 1 || c < 0x80)
            out.append(bytes.substr(start, pos - start));
        else
            appendUtf8(out, c);
    }
    return out;
}

// ---- Writing

void appendUnicodeEscape(std::string &out, char16_t unit)
{
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(unit));
    out += '?';
}

// The text with the characters RTF reserves escaped and every character outside printable ASCII
// as \uN? (UTF-16 code units as signed 16-bit numbers, '?' their stand-in).
void appendEscaped(std::string &out, std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = nextCharacter(text, pos);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            // The space ends the control word, so a letter, digit or '-' after it is text.
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            appendUnicodeEscape(out, static_cast<char16_t>(c));
        } else {
            const char32_t offset = c - 0x10000;
            appendUnicodeEscape(out, static_cast<char16_t>(0xD800 + (offset >> 10)));
            appendUnicodeEscape(out, static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
}

int halfPoints(int pixelSize)
{
    constexpr long long kLargest = 3276; // 1638 pt
    const long long pixels = std::max(pixelSize, 1);
    return static_cast<int>(std::min((pixels * 3 + 1) / 2, kLargest));
}

// ---- Reading

using CodePage = std::array<char16_t, 128>;

// Bytes 0x80-0xFF; the bytes a code page leaves undefined are the C1 control of the same value,
// as Windows reads them.
constexpr CodePage kWindows1250 = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr CodePage kWindows1252 = [] {
    CodePage page {};
    constexpr std::array<char16_t, 32> low = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = i < low.size() ? low[i] : static_cast<char16_t>(0x80 + i); // Latin-1 above
    return page;
}();

// Groups nested deeper than this (the document group is depth 1) have their text ignored.
constexpr std::size_t kMaxDepth = 1000;
// Numbers saturate here: larger than any meaningful parameter, far from overflowing.
constexpr long long kNumberCap = 1'000'000'000'000'000LL;

enum class Action {
    Paragraph, // ends the line
    SoftBreak, // ends the line when it holds text
    Character, // the keyword's character
    Destination, // a group whose text is not document text
    UnicodeCharacter,
    UnicodeSkip,
    CodePage,
    Binary,
};

struct Keyword
{
    std::string_view name;
    Action action;
    char32_t character = 0;
};

// Sorted by name for the binary search.
constexpr Keyword kKeywords[] = {
    {"aftncn", Action::Destination},
    {"aftnsep", Action::Destination},
    {"aftnsepc", Action::Destination},
    {"annotation", Action::Destination},
    {"ansicpg", Action::CodePage},
    {"atnauthor", Action::Destination},
    {"atnid", Action::Destination},
    {"author", Action::Destination},
    {"bin", Action::Binary},
    {"bkmkend", Action::Destination},
    {"bkmkstart", Action::Destination},
    {"bullet", Action::Character, 0x2022},
    {"buptim", Action::Destination},
    {"cell", Action::Character, '\t'},
    {"colortbl", Action::Destination},
    {"column", Action::SoftBreak},
    {"comment", Action::Destination},
    {"company", Action::Destination},
    {"creatim", Action::Destination},
    {"datafield", Action::Destination},
    {"datastore", Action::Destination},
    {"doccomm", Action::Destination},
    {"docvar", Action::Destination},
    {"emdash", Action::Character, 0x2014},
    {"emspace", Action::Character, 0x2003},
    {"endash", Action::Character, 0x2013},
    {"enspace", Action::Character, 0x2002},
    {"falt", Action::Destination},
    {"filetbl", Action::Destination},
    {"fldinst", Action::Destination},
    {"fonttbl", Action::Destination},
    {"footer", Action::Destination},
    {"footerf", Action::Destination},
    {"footerl", Action::Destination},
    {"footerr", Action::Destination},
    {"footnote", Action::Destination},
    {"ftncn", Action::Destination},
    {"ftnsep", Action::Destination},
    {"ftnsepc", Action::Destination},
    {"generator", Action::Destination},
    {"header", Action::Destination},
    {"headerf", Action::Destination},
    {"headerl", Action::Destination},
    {"headerr", Action::Destination},
    {"info", Action::Destination},
    {"keywords", Action::Destination},
    {"latentstyles", Action::Destination},
    {"ldblquote", Action::Character, 0x201C},
    {"line", Action::Paragraph},
    {"listoverridetable", Action::Destination},
    {"listtable", Action::Destination},
    {"lquote", Action::Character, 0x2018},
    {"ltrmark", Action::Character, 0x200E},
    {"manager", Action::Destination},
    {"nestcell", Action::Character, '\t'},
    {"nestrow", Action::Paragraph},
    {"nonshppict", Action::Destination},
    {"objclass", Action::Destination},
    {"objdata", Action::Destination},
    {"objname", Action::Destination},
    {"operator", Action::Destination},
    {"page", Action::SoftBreak},
    {"par", Action::Paragraph},
    {"pgdsctbl", Action::Destination},
    {"pict", Action::Destination},
    {"printim", Action::Destination},
    {"private", Action::Destination},
    {"qmspace", Action::Character, 0x2005},
    {"rdblquote", Action::Character, 0x201D},
    {"revtbl", Action::Destination},
    {"revtim", Action::Destination},
    {"row", Action::Paragraph},
    {"rquote", Action::Character, 0x2019},
    {"rsidtbl", Action::Destination},
    {"rtlmark", Action::Character, 0x200F},
    {"rxe", Action::Destination},
    {"sect", Action::SoftBreak},
    {"shpinst", Action::Destination},
    {"shprslt", Action::Destination},
    {"sp", Action::Destination},
    {"stylesheet", Action::Destination},
    {"subject", Action::Destination},
    {"tab", Action::Character, '\t'},
    {"tc", Action::Destination},
    {"template", Action::Destination},
    {"themedata", Action::Destination},
    {"title", Action::Destination},
    {"txe", Action::Destination},
    {"u", Action::UnicodeCharacter},
    {"uc", Action::UnicodeSkip},
    {"userprops", Action::Destination},
    {"xe", Action::Destination},
    {"xmlnstbl", Action::Destination},
    {"zwj", Action::Character, 0x200D},
    {"zwnj", Action::Character, 0x200C},
};

static_assert(std::ranges::is_sorted(kKeywords, {}, &Keyword::name));

const Keyword *findKeyword(std::string_view name)
{
    const auto *found = std::ranges::lower_bound(kKeywords, name, {}, &Keyword::name);
    return found != std::ranges::end(kKeywords) && found->name == name ? found : nullptr;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class RtfReader
{
public:
    RtfReader(std::string_view bytes, const TextLimits &limits)
        : m_in(bytes)
        , m_limits(limits)
    { }

    std::vector<std::string> read()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '{')
                openGroup();
            else if (c == '}')
                closeGroup();
            else if (c == '\\')
                control();
            else
                rawByte(static_cast<unsigned char>(c));
        }
        if (!m_line.empty() || m_pendingHigh != 0)
            endLine();
        return std::move(m_lines);
    }

private:
    struct Group
    {
        bool ignored = false; // a destination whose text is not document text
        long long unicodeSkip = 1; // \ucN
    };

    bool ignoring() const { return m_tooDeep > 0 || m_groups.back().ignored; }

    void openGroup()
    {
        m_standIns = 0;
        if (m_tooDeep > 0 || m_groups.size() > kMaxDepth)
            ++m_tooDeep;
        else
            m_groups.push_back(m_groups.back());
    }

    void closeGroup()
    {
        m_standIns = 0;
        if (m_tooDeep > 0)
            --m_tooDeep;
        else if (m_groups.size() > 1)
            m_groups.pop_back();
    }

    // A stand-in for the last \uN: skipped.
    bool skipStandIn()
    {
        if (m_standIns == 0)
            return false;
        --m_standIns;
        return true;
    }

    void rawByte(unsigned char c)
    {
        // CR and LF only lay out the file; other controls have no meaning in the text.
        if (ignoring() || (c < 0x20 && c != '\t') || c == 0x7F || skipStandIn())
            return;
        if (c < 0x80)
            appendCharacter(c);
        else
            appendCharacter((*m_codePage)[c - 0x80]);
    }

    void control()
    {
        if (m_pos >= m_in.size())
            return;
        if (isLetter(m_in[m_pos]))
            controlWord();
        else
            controlSymbol(m_in[m_pos++]);
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (!ignoring() && !skipStandIn())
                appendCharacter(static_cast<unsigned char>(c));
            return;
        case '\'':
            hexCharacter();
            return;
        case '*':
            m_standIns = 0;
            if (m_tooDeep == 0)
                m_groups.back().ignored = true;
            return;
        case '\r':
        case '\n':
            paragraph(true);
            return;
        case '~':
            character(0x00A0);
            return;
        case '_':
            character(0x2011);
            return;
        default: // \- (optional hyphen), \:, \| and unknown symbols
            m_standIns = 0;
            return;
        }
    }

    void hexCharacter()
    {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_in.size()) {
            const int digit = hexValue(m_in[m_pos]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++digits;
            ++m_pos;
        }
        if (digits < 2 || ignoring() || skipStandIn())
            return;
        appendCharacter(value < 0x80 ? static_cast<char32_t>(value) : (*m_codePage)[value - 0x80]);
    }

    void controlWord()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
            ++m_pos;
        const std::string_view name = m_in.substr(start, m_pos - start);

        bool negative = false;
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        bool hasNumber = false;
        long long number = 0;
        while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            hasNumber = true;
            number = std::min(number * 10 + (m_in[m_pos] - '0'), kNumberCap);
            ++m_pos;
        }
        if (negative)
            number = -number;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos; // the delimiter belongs to the control word

        const Keyword *keyword = findKeyword(name);
        if (keyword == nullptr) {
            m_standIns = 0;
            return;
        }
        switch (keyword->action) {
        case Action::Binary:
            binaryData(hasNumber ? number : 0);
            return;
        case Action::UnicodeCharacter:
            if (hasNumber)
                unicodeCharacter(number);
            else
                m_standIns = 0;
            return;
        default:
            break;
        }
        m_standIns = 0;
        switch (keyword->action) {
        case Action::Paragraph:
            paragraph(true);
            break;
        case Action::SoftBreak:
            paragraph(false);
            break;
        case Action::Character:
            character(keyword->character);
            break;
        case Action::Destination:
            if (m_tooDeep == 0)
                m_groups.back().ignored = true;
            break;
        case Action::UnicodeSkip:
            if (!ignoring())
                m_groups.back().unicodeSkip = hasNumber ? std::max(number, 0LL) : 1;
            break;
        case Action::CodePage:
            if (!ignoring())
                m_codePage = number == 1250 ? &kWindows1250 : &kWindows1252;
            break;
        default:
            break;
        }
    }

    // \binN: N bytes of data, whatever they hold; one stand-in.
    void binaryData(long long count)
    {
        if (count <= 0)
            return;
        const auto left = static_cast<unsigned long long>(m_in.size() - m_pos);
        m_pos += static_cast<std::size_t>(std::min(static_cast<unsigned long long>(count), left));
        if (!ignoring())
            skipStandIn();
    }

    void unicodeCharacter(long long value)
    {
        if (ignoring())
            return;
        if (value < 0 && value >= -32768)
            value += 65536;
        appendCharacter(value >= 0 && value <= 0x10FFFF ? static_cast<char32_t>(value)
                                                        : kReplacement);
        m_standIns = m_groups.back().unicodeSkip;
    }

    void character(char32_t c)
    {
        m_standIns = 0;
        if (!ignoring())
            appendCharacter(c);
    }

    void paragraph(bool always)
    {
        if (!ignoring() && (always || !m_line.empty() || m_pendingHigh != 0))
            endLine();
    }

    void put(char32_t c)
    {
        if (++m_lineLength > m_limits.lineLength)
            lineTooLong(m_limits);
        appendUtf8(m_line, c);
    }

    void flushHighSurrogate()
    {
        if (m_pendingHigh != 0) {
            put(kReplacement);
            m_pendingHigh = 0;
        }
    }

    void appendCharacter(char32_t c)
    {
        if (c >= 0xDC00 && c <= 0xDFFF && m_pendingHigh != 0) {
            put(0x10000 + ((m_pendingHigh - 0xD800) << 10) + (c - 0xDC00));
            m_pendingHigh = 0;
            return;
        }
        flushHighSurrogate();
        if (c >= 0xD800 && c <= 0xDBFF)
            m_pendingHigh = c;
        else
            put(c >= 0xDC00 && c <= 0xDFFF ? kReplacement : c);
    }

    void endLine()
    {
        flushHighSurrogate();
        if (m_lines.size() >= m_limits.lines)
            tooManyLines(m_limits);
        m_lines.push_back(std::move(m_line));
        m_line.clear();
        m_lineLength = 0;
    }

    std::string_view m_in;
    TextLimits m_limits;
    std::size_t m_pos = 0;
    std::vector<Group> m_groups {Group {}}; // the first is outside every group
    std::size_t m_tooDeep = 0; // groups open beyond kMaxDepth
    const CodePage *m_codePage = &kWindows1252;
    long long m_standIns = 0;
    char32_t m_pendingHigh = 0;
    std::vector<std::string> m_lines;
    std::string m_line;
    std::size_t m_lineLength = 0; // characters
};

constexpr std::string_view kRtfStart = "{\\rtf";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::string writeRtf(const std::vector<std::string> &lines, const RtfFont &font)
{
    std::string family;
    for (char c : font.family) {
        // A ';' would end the name in the font table; controls have no place in a name.
        if (c != ';' && (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            family += c;
    }
    if (family.empty())
        family = RtfFont {}.family;

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern ";
    appendEscaped(out, family);
    out += ";}}\n\\uc1\\pard\\plain\\f0\\fs";
    out += std::to_string(halfPoints(font.pixelSize));
    out += ' ';
    for (const std::string &line : lines) {
        appendEscaped(out, line);
        out += "\\par\n";
    }
    out += '}';
    return out;
}

std::optional<std::vector<std::string>> readRtf(std::string_view bytes, const TextLimits &limits)
{
    if (!bytes.starts_with(kRtfStart))
        return std::nullopt;
    return RtfReader(bytes, limits).read();
}

std::vector<std::string> readPlainText(std::string_view bytes, const TextLimits &limits)
{
    std::vector<std::string> lines;
    auto addLine = [&](std::string_view text) {
        if (lines.size() >= limits.lines)
            tooManyLines(limits);
        std::string line = toUtf8(text);
        // No byte gives more than one character: only a line of more bytes can be too long.
        if (text.size() > limits.lineLength
            && static_cast<std::size_t>(std::ranges::count_if(
                   line, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }))
                > limits.lineLength)
            lineTooLong(limits);
        lines.push_back(std::move(line));
    };
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c != '\r' && c != '\n') {
            ++pos;
            continue;
        }
        addLine(bytes.substr(start, pos - start));
        pos += (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        start = pos;
    }
    if (start < bytes.size())
        addLine(bytes.substr(start));
    return lines;
}

namespace {

// A UTF-16 text (its byte-order mark tells the byte order) as UTF-8; an unpaired surrogate or an
// odd last byte becomes U+FFFD. Nothing of it is lost or read as markup.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, c >= 0xD800 && c < 0xE000 ? kReplacement : c);
    }
    if (i < bytes.size())
        appendUtf8(out, kReplacement);
    return out;
}

} // namespace

std::vector<std::string> readReportFile(std::string_view bytes, const TextLimits &limits)
{
    const bool littleEndian = bytes.starts_with("\xFF\xFE");
    if (littleEndian || bytes.starts_with("\xFE\xFF")) {
        const std::string text = utf16ToUtf8(bytes.substr(2), !littleEndian);
        return readReportFile(text, limits);
    }
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    if (auto lines = readRtf(bytes, limits))
        return std::move(*lines);
    return readPlainText(bytes, limits);
}

std::vector<std::string> loadReportFile(const std::string &path)
{
    const std::string cannot = "The file \"" + path + "\" cannot be opened as a report: ";
    FileInput file(path);
    std::string bytes;
    std::streambuf &buffer = *file.stream().rdbuf();
    char chunk[64 * 1024];
    for (;;) {
        const std::streamsize got = buffer.sgetn(chunk, sizeof chunk);
        if (got <= 0)
            break;
        // Refused as soon as it is known, so a file of any size costs no more than the limit.
        if (static_cast<std::size_t>(got) > kMaxReportFileBytes - bytes.size())
            throw FileError(cannot + "it is larger than "
                            + std::to_string(kMaxReportFileBytes >> 20) + " MiB.");
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    try {
        return readReportFile(bytes);
    } catch (const TextTooLarge &tooLarge) {
        throw FileError(cannot + "it holds " + tooLarge.what() + ".");
    }
}

} // namespace orbela
