#pragma once

#include <QString>

class QTableView;

namespace orbela {

// A table of results as text for a spreadsheet: a line per row, the cells separated by tabs, the
// column headings first; rows and columns in the order shown, hidden ones left out. With
// `selectionOnly`, the rows and columns that hold a selected cell (a cell among them that is not
// selected stays empty); with no selection, or without `selectionOnly`, the whole table. A cell
// holding a tab, a line break or a quote is quoted as CSV quotes it, so it stays one cell.
QString tableText(const QTableView *table, bool selectionOnly);

// Makes a table of results behave as one: Tab and Backtab leave it (the arrow keys move within
// it), Ctrl+C copies the selection as tableText does, and its context menu offers "Copy" and
// "Copy table" (objectNames "CopySelection", "CopyTable").
void setUpResultsTable(QTableView *table);

} // namespace orbela
