#pragma once

#include "calibration/main_fields.h"
#include "common/fields.h"

#include <string>

namespace orbela {

// The minimum number of cells: the dose limits that a suspected dose would show in a given number
// of scored cells, obtained by handing the expected count to the main window's Count.

inline const char *const kMcellTooManyCellsMessage = "Number of cells is too large!";
inline const char *const kMcellTooHighMessage
    = "Either the dose or the number of cells is too high. Please use Method 1 to estimate.";
inline constexpr double kMcellMaxCells = 1999999999;

// The calibration coefficients the window copies when it opens.
struct McellCoefficients
{
    double a = 0;
    double b = 0;
    double c = 0;
};

struct McellFields
{
    TextField &Edit1; // suspected dose
    TextField &Edit2; // number of cells
    TextField &Edit3; // expected yield
    TextField &Edit4; // lower 95% limit of dose
    TextField &Edit5; // upper 95% limit of dose
    SeriesField &Series1; // vertical line at the dose
    SeriesField &Series2; // the calibration curve
    SeriesField &Series3; // horizontal line at the yield
    SeriesField &Series4; // vertical line at the lower limit
    SeriesField &Series5; // vertical line at the upper limit
    McellCoefficients &coefficients;
};

// The window's show of its inputs and read of its results as texts, for a caller that runs its
// commands on its fields (orbela-calc), so the fields' names stay here.
inline void showMcellInputs(McellFields &f, const std::string &dose, const std::string &cells)
{
    f.Edit1.setText(dose);
    f.Edit2.setText(cells);
}
struct McellShown
{
    std::string yield, doseLcl, doseUcl;
};
inline McellShown readMcellShown(const McellFields &f)
{
    return {f.Edit3.text(), f.Edit4.text(), f.Edit5.text()};
}

// The opener's check on the main window: coefficients present ("0" counts).
bool minimumCellsMayOpen(const MainFields &main, CommandUi &ui);

// The copy of a, b and c from the main window's fields; a text that is not a number is a
// conversion error.
McellCoefficients takeMcellCoefficients(const MainFields &main);

// What the opener does once the window shows: the curve, and the main window without observation.
void mcellOpen(McellFields &mcell, MainFields &main);

// "Count". Returns the text of the count handed on to the main window's Count, empty when the
// command stopped before it.
std::string mcellCountCommand(McellFields &mcell, MainFields &main, CommandUi &ui,
                              CommandUi *mainUi = nullptr);

// "Clear": inputs, results and markers; the curve stays.
void mcellClearCommand(McellFields &mcell);

struct PlainMcellFields
{
    PlainTextField Edit1 {"0"}, Edit2 {"0"}, Edit3 {"0"}, Edit4 {"0"}, Edit5 {"0"};
    PlainSeries Series1, Series2, Series3, Series4, Series5;
    McellCoefficients coefficients;

    McellFields fields()
    {
        return {Edit1,   Edit2,   Edit3,   Edit4,   Edit5,       Series1,
                Series2, Series3, Series4, Series5, coefficients};
    }
};

} // namespace orbela
