#pragma once

#include <string>
#include <string_view>

namespace orbela {

// A text as a document's XML may hold it, and as the window's table shows the same bytes: UTF-8
// in which each maximal ill-formed subsequence (the Unicode standard's "maximal subpart": a lead
// byte and the continuation bytes it allows, cut where the sequence goes wrong, or a byte that
// starts nothing) is one U+FFFD, as Qt's decoder replaces it; a code point XML 1.0 forbids (a
// control other than tab, line feed and carriage return, a NUL among them, U+FFFE, U+FFFF) is
// U+FFFD too. So a Latin-1 "M\xfcller" is "M\uFFFDller", "\xc3(" is "\uFFFD(", an encoded
// surrogate "\xed\xa0\x80" is three U+FFFD, and "A\0x" keeps its "x". Valid text comes back as it
// was.
std::string workbookText(std::string_view bytes);

} // namespace orbela
