#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace orbela::cli {

// The report as PDF and as ODT (the bytes of the file), which need Qt's text layout: the
// program's main gives them, so that the library and the fuzz targets stay free of Qt. Without
// them `report --pdf` and `--odt` fail with a message.
struct ReportDocumentWriters
{
    std::function<std::string(const std::vector<std::string> &)> pdf, odt;
};
void setReportDocumentWriters(ReportDocumentWriters writers);
const ReportDocumentWriters &reportDocumentWriters();

// orbela-calc: the program's calculations from the command line, through the very commands the
// windows run, on plain fields. Returns the exit status: 0 success, 1 when the window would have
// shown a message or an error, 2 for a usage mistake.
int runCalc(int argc, const char *const *argv, std::ostream &out, std::ostream &err);

} // namespace orbela::cli
