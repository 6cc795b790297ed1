/*
 * Turns the fit and the main window's fields into the main report, in two stages. The constructor
 * reads the fit once and keeps its statistics as strings; write then sets them among the captions
 * and the text the fields hold at that moment. The fit behind the statistics and the fields shown
 * beside them must therefore not change between the two calls.
 */
#include "reports/main_report.h"

#include "calibration/data_file.h"
#include "calibration/fit_summary.h"

namespace orbela {

// The fields are held by reference, so main must outlive this object.
MainReport::MainReport(MainFields &main)
    : m_main(main)
{
    const FitSummary summary = fitSummary(main.fit);
    m_sdC = summary.available ? summary.sdC : kNoFitStatistic;
    m_sdB = summary.available ? summary.sdB : kNoFitStatistic;
    m_sdA = summary.available ? summary.sdA : kNoFitStatistic;
    m_chiSquare = summary.available ? summary.chiSquare : kRefusedFitStatistic;
    // Taken over with or without an available fit, unlike the statistics around it, which have a
    // fixed text for that case.
    m_degreesOfFreedom = summary.degreesOfFreedom;
    m_criticalValue = summary.available ? summary.criticalValue : kRefusedFitStatistic;
}

void MainReport::write(const MainCaptions &k, ReportView &r) const
{
    const Grid &table = m_main.StringGrid1;
    r.addLine(k.caption);
    r.addLine("\t\t\tREPORT");
    r.addLine("");
    r.addLine("\t" + m_main.Edit12.text());
    r.addLine("");
    r.addLine("  " + table.cell(0, 0) + "   " + table.cell(1, 0) + "   " + table.cell(2, 0));
    // When the heading line has already been ended, this adds an empty line below it.
    r.appendText("\r");

    // Every row adds its leading tab; the complete ones end their line, and the first incomplete
    // one and all after it leave one line of tabs (and its first cells) for the next line to end.
    bool ended = false;
    for (int row = 1; row <= kDataRows; ++row) {
        r.appendText("\t");
        for (int column = 0; column < kDataColumns && !ended; ++column) {
            const std::string cell = table.cell(column, row);
            if (cell.empty()) {
                ended = true;
                break;
            }
            r.appendText(column < kDataColumns - 1 ? cell + "\t\t" : cell);
        }
        if (!ended)
            r.appendText("\r");
    }

    // After a full table this adds an empty line; after an incomplete row it only ends the open
    // line of tabs.
    r.addLine("");
    r.appendText(k.GroupBox1 + "\r");
    r.appendText(k.Label5 + " " + k.Label6);
    // The formula line is still open after appendText, so this ends it and adds no empty line.
    r.addLine("");
    r.addLine("\t" + k.Label1 + "  " + m_main.Edit1.text() + "   +/- (" + m_sdC + ")");
    r.addLine("\t" + k.Label2 + "  " + m_main.Edit2.text() + "   +/- (" + m_sdB + ")");
    r.addLine("\t" + k.Label3 + "  " + m_main.Edit3.text() + "   +/- (" + m_sdA + ")");
    r.addLine("\t   [+/- (Standard deviations)]");
    r.addLine("");
    r.addLine(k.GroupBox2);
    r.addLine("\t" + k.Label8 + "  " + m_main.Edit4.text());
    r.addLine("\t" + k.Label10 + "  " + m_main.Edit5.text());
    r.addLine("");
    r.addLine(k.Label14 + "  " + m_main.Edit9.text());
    r.addLine(k.Label15 + "  " + m_main.Edit10.text());
    r.addLine(k.Label16 + "  " + m_main.Edit11.text());
    r.addLine("");
    r.addLine("\t" + k.Label11 + "  " + m_main.Edit6.text());
    r.addLine("\t" + k.Label12 + "  " + m_main.Edit7.text());
    r.addLine("\t" + k.Label13 + "  " + m_main.Edit8.text());
    r.addLine("");
    r.addLine("Goodness of fit:");
    r.addLine("  Chi-square = " + m_chiSquare);
    r.addLine("  Degrees of freedom = " + m_degreesOfFreedom);
    r.addLine("  Level of significance = 5%   : " + m_criticalValue);
}

} // namespace orbela
