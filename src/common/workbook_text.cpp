/*
 * Copies the text one sequence at a time, putting U+FFFD for what is ill-formed or not allowed in
 * XML. leadOf() gives a sequence's length and the bounds of its second byte, the loop collects the
 * code point, and xmlCharacter() judges it.
 */
#include "common/workbook_text.h"

namespace orbela {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The range the byte after the lead may take (the Unicode standard's table of well-formed
// sequences); the bytes after it are always 80..BF.
struct Lead
{
    int length = 0; // 0: no lead byte
    unsigned char low = 0x80, high = 0xBF;
};

// C0, C1 and F5 upwards start nothing. E0 and ED must be tested before the wider E1 to EF range,
// which would give ED the default bounds and let surrogates through.
Lead leadOf(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F}; // not a surrogate
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F}; // not above U+10FFFF
    return {};
}

// Surrogates and codes above U+10FFFF need no test here, as the bounds from leadOf() already stop
// them.
bool xmlCharacter(char32_t code)
{
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    return code != 0xFFFE && code != 0xFFFF;
}

} // namespace

std::string workbookText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t size = bytes.size();
    for (std::size_t at = 0; at < size;) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            if (xmlCharacter(byte))
                out += char(byte);
            else
                out += kReplacement;
            ++at;
            continue;
        }
        const Lead lead = leadOf(byte);
        if (lead.length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        // Keeps the lead's payload bits; E2 82 AC builds up as 2, 82 and 20AC in hex.
        char32_t code = byte & (lead.length == 2 ? 0x1F : lead.length == 3 ? 0x0F : 0x07);
        std::size_t next = at + 1;
        bool whole = true;
        for (int i = 1; i < lead.length; ++i, ++next) {
            const unsigned char low = i == 1 ? lead.low : 0x80, high = i == 1 ? lead.high : 0xBF;
            if (next >= size || static_cast<unsigned char>(bytes[next]) < low
                || static_cast<unsigned char>(bytes[next]) > high) {
                // The offending byte is not consumed: in E2 82 41 the first two bytes become one
                // U+FFFD and the 41 is read afresh as "A".
                whole = false;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(bytes[next]) & 0x3F);
        }
        if (whole && xmlCharacter(code))
            out.append(bytes.substr(at, next - at));
        else
            out += kReplacement;
        at = next;
    }
    return out;
}

} // namespace orbela
