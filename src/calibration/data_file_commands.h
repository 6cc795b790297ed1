#pragma once

#include "calibration/main_fields.h"
#include "common/fields.h"

namespace orbela {

// The start state of the main window's fields: headings, empty data cells, "0" everywhere but the
// file name, and a zero point count.
void setUpMainFields(MainFields &main);

// "Select file": empties the table and the coefficients, asks for a file and loads it.
void loadDataFileCommand(MainFields &main, CommandUi &ui);

// "Save data as...": asks for a file name and writes the table into it, atomically.
void saveDataFileCommand(MainFields &main, CommandUi &ui);

// "Clear data": empties the coefficients, the file name, the table, the results and the chart.
void clearDataCommand(MainFields &main);

// Empties the 60 data cells of the calibration table.
void clearDataCells(Grid &table);

} // namespace orbela
