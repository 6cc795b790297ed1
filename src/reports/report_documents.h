#pragma once

#include <QByteArray>
#include <string>
#include <vector>

namespace orbela {

// A report's lines as the files the report window saves beside RTF. Both need a
// QGuiApplication (the fonts).

// A PDF of text, not of pictures, so its words can be searched and copied: A4 with margins of
// 2 cm, in 10 pt Liberation Mono (embedded), at which a line of the main report fits the page, one
// line of the report a line of the page; a longer line wraps, and the pages follow one another.
QByteArray reportPdf(const std::vector<std::string> &lines);

// An OpenDocument Text file: one paragraph a line, its tabs and runs of blanks kept, in the font
// the PDF embeds.
QByteArray reportOdt(const std::vector<std::string> &lines);

} // namespace orbela
