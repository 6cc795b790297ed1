// orbela-calc report: the main report of a calibration and an observation, as text or as the
// report window saves it in RTF, PDF and ODT.
#include "calibration/main_fields.h"
#include "cli/calc.h"
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "common/atomic_file.h"
#include "reports/main_report.h"
#include "reports/report_text.h"
#include "reports/rtf.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orbela::cli {

namespace {

// Builds one report text from a calibrated main window and sends it either to standard output or
// to the files named by the options. Parsing fills the members, check() refuses clashing file
// names before anything is written, and run() calibrates, counts, composes the text once and hands
// its lines to each format's writer. Messages and exceptions gather in one Shown, from which
// finish() makes the exit status.
class ReportSubcommand : public Subcommand
{
public:
    CLI::App *add(CLI::App &app) override
    {
        m_command = app.add_subcommand(
            "report",
            "Write the main report of a calibration and an observation, as the window does");
        m_calibration.add(*m_command);
        m_command->add_option("--aberrations", m_aberrations, "Aberrations observed")->required();
        m_command->add_option("--cells", m_cells, "Cells scored")->required();
        // An empty name is refused here because run() takes an empty string to mean that the
        // option was not given; the same holds for the PDF and ODT names.
        m_command
            ->add_option("--rtf", m_rtf,
                         "Write the report into this RTF file, as the window saves it")
            ->check(nonEmptyName());
        m_command
            ->add_option("--pdf", m_pdf,
                         "Write the report into this PDF file, as the window saves it")
            ->check(nonEmptyName());
        m_command
            ->add_option(
                "--odt", m_odt,
                "Write the report into this OpenDocument Text file, as the window saves it")
            ->check(nonEmptyName());
        return m_command;
    }

    void check() override
    {
        m_calibration.check(m_command->get_name());
        // Options left out enter as empty strings. The calibration file is listed too, so that an
        // output name is compared with the input it could overwrite.
        checkDistinctFiles({{"--rtf", m_rtf}, {"--pdf", m_pdf}, {"--odt", m_odt}},
                           {{"--calibration", m_calibration.given().dataFile.value_or("")}});
    }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        calibrate(plain, m_calibration.given(), shown);
        // A failed calibration skips only the count; the report is still composed from the fields
        // as they stand.
        if (shown.ok())
            count(plain, m_aberrations, m_cells, shown);
        MainFields main = plain.fields();
        ReportText text;
        // One try covers all outputs, so the first failure ends the rest: if the PDF cannot be
        // written, an RTF file already written stays and the ODT is not attempted.
        try {
            MainReport(main).write(MainCaptions {}, text);
            // The plain text is printed only when no file is named; with any of the three options,
            // standard output gets no report.
            if (m_rtf.empty() && m_pdf.empty() && m_odt.empty())
                out << text.text();
            if (!m_rtf.empty())
                writeFileAtomically(m_rtf, writeRtf(text.lines()));
            const ReportDocumentWriters &writers = reportDocumentWriters();
            const std::pair<const std::string &,
                            const std::function<std::string(const std::vector<std::string> &)> &>
                documents[] = {{m_pdf, writers.pdf}, {m_odt, writers.odt}};
            for (const auto &[path, write] : documents) {
                if (path.empty())
                    continue;
                // Tested only for a requested format, so a missing writer does not disturb other
                // output. Calling an empty std::function would throw too, but with a message that
                // tells the user nothing.
                if (!write)
                    throw std::runtime_error("This orbela-calc writes no PDF or ODT reports");
                writeFileAtomically(path, write(text.lines()));
            }
        } catch (const std::exception &error) {
            shown.texts.push_back(error.what());
        }
        return finish(err, shown);
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_aberrations, m_cells, m_rtf, m_pdf, m_odt;
};

} // namespace

std::unique_ptr<Subcommand> makeReportSubcommand()
{
    return std::make_unique<ReportSubcommand>();
}

} // namespace orbela::cli
