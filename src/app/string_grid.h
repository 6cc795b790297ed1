#pragma once

#include "app/key_filter.h"
#include "common/fields.h"

#include <QTableWidget>

namespace orbela {

// A table of texts: a heading row (row 0) over the data rows, addressed as (column, row) in the
// order the user sees the rows (they can be dragged by their handles on the left). The cell under
// the cursor is always open for editing, Tab moves from cell to cell, and every typed character
// passes the key filter. What is typed is in the cell at once. A fixed first column holds labels
// the user cannot edit.
class StringGrid : public QTableWidget, public Grid
{
    Q_OBJECT

public:
    StringGrid(int columns, int dataRows, QWidget *parent = nullptr,
               CharacterFilter filter = CharacterFilter::Real, bool fixedFirstColumn = false);

    int columnCount() const override { return QTableWidget::columnCount(); }
    int rowCount() const override { return QTableWidget::rowCount() + 1; }
    std::string cell(int column, int row) const override;
    void setCell(int column, int row, const std::string &text) override;

    // The item shown at a data row (1-based, as the user sees it).
    QTableWidgetItem *itemAt(int column, int row) const;

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void checkAddress(int column, int row) const;
};

} // namespace orbela
