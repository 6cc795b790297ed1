// orbela-calc report: the main report of a calibration and an observation, as text or as the
// report window saves it in RTF.
#include "calibration/main_fields.h"
#include "cli/calc_common.h"
#include "cli/subcommand.h"
#include "common/atomic_file.h"
#include "reports/main_report.h"
#include "reports/report_text.h"
#include "reports/rtf.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <ostream>

namespace orbela::cli {

namespace {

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
        m_command->add_option("--rtf", m_rtf,
                              "Write the report into this RTF file, as the window saves it");
        return m_command;
    }

    void check() override { m_calibration.check(m_command->get_name()); }

    int run(std::ostream &out, std::ostream &err) override
    {
        PlainMainFields plain = startedMainFields();
        Shown shown;
        calibrate(plain, m_calibration.given(), shown);
        if (shown.ok())
            count(plain, m_aberrations, m_cells, shown);
        MainFields main = plain.fields();
        ReportText text;
        try {
            MainReport(main).write(MainCaptions {}, text);
            if (m_rtf.empty())
                out << text.text();
            else
                writeFileAtomically(m_rtf, writeRtf(text.lines()));
        } catch (const std::exception &error) {
            shown.texts.push_back(error.what());
        }
        return finish(err, shown);
    }

private:
    CLI::App *m_command = nullptr;
    CalibrationOptions m_calibration;
    std::string m_aberrations, m_cells, m_rtf;
};

} // namespace

std::unique_ptr<Subcommand> makeReportSubcommand()
{
    return std::make_unique<ReportSubcommand>();
}

} // namespace orbela::cli
