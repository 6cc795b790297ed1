#pragma once

#include "calibration/main_fields.h"
#include "reports/report_text.h"

#include <string>

namespace orbela {

// The captions the main report copies from the main window, as it designs them.
struct MainCaptions
{
    std::string caption = "ORBELA - Brevimark";
    std::string GroupBox1 = "Fit coefficients";
    std::string GroupBox2 = "Aberration data";
    std::string Label1 = "c =";
    std::string Label2 = "b =";
    std::string Label3 = "a =";
    std::string Label5 = "aberrations/cell = aD^2+bD+c,";
    std::string Label6 = "where D is the dose";
    std::string Label8 = "Aberrations observed:";
    std::string Label10 = "Cells scored:";
    std::string Label11 = "Estimated dose [Gy]: ";
    std::string Label12 = "95% LCL (Gy):";
    std::string Label13 = "95% UCL (Gy):";
    std::string Label14 = "Aberrations per cell:";
    std::string Label15 = "95% LCL of aberrations:";
    std::string Label16 = "95% UCL of aberrations:";
};

// The main report: the data file, the table, the coefficients with their standard deviations,
// the observation, the yield and dose with their limits, and the goodness of fit, as the fields
// show them now. The caller has computed nothing; the standard deviations are taken first, so a
// negative variance ends the report before anything is written.
struct MainReport
{
    explicit MainReport(MainFields &main); // computes the standard deviations; may throw
    void write(const MainCaptions &captions, ReportView &report) const;

private:
    MainFields &m_main;
    std::string m_sdC, m_sdB, m_sdA, m_chiSquare, m_degreesOfFreedom, m_criticalValue;
};

} // namespace orbela
