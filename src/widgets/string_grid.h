#pragma once

#include "common/fields.h"
#include "widgets/key_filter.h"

#include <QTableWidget>

class QStyledItemDelegate;

namespace orbela {

// A table of texts: a heading row (row 0) over the data rows, addressed as (column, row) in the
// order the user sees the rows. Where rows can be moved, they are dragged by their handles on the
// left, and the table's own order follows, so screen readers read what the user sees. The cell
// under the cursor is always open for editing, Tab moves from editable cell to editable cell, and
// every typed character passes the key filter; typing never jumps to a cell by its text. What is
// typed is in the cell at once. A fixed first column holds labels the user cannot edit.
class StringGrid : public QTableWidget, public Grid
{
    Q_OBJECT

public:
    StringGrid(int columns, int dataRows, QWidget *parent = nullptr,
               CharacterFilter filter = CharacterFilter::Real, bool fixedFirstColumn = false,
               bool rowsMovable = false);

    int columnCount() const override { return QTableWidget::columnCount(); }
    int rowCount() const override { return QTableWidget::rowCount() + 1; }
    std::string cell(int column, int row) const override;
    void setCell(int column, int row, const std::string &text) override;

    // The item shown at a data row (1-based, as the user sees it).
    QTableWidgetItem *itemAt(int column, int row) const;

    // The cells' editors take the editing shortcuts (Ctrl+A, C, V, X, Z), and what is pasted
    // into them passes the filter.
    void allowEditingShortcuts();

    // Typing selects no cell by its text.
    void keyboardSearch(const QString &) override { }

protected:
    void focusInEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void checkAddress(int column, int row) const;
    // A row dragged from one place to another: the rows themselves move, the handles go back.
    void moveDraggedRow(int from, int to);
    bool m_movingRow = false;
    QStyledItemDelegate *m_delegate = nullptr;
};

// A sample's distribution: a column of classes over a column of whole counts, `classes` data rows
// of `rowHeight`, the editing shortcuts taken, as wide as its two columns and its scroll bar; the
// window gives its height (distributionGridHeight for `shown` rows in sight), its names and tips.
StringGrid *makeDistributionGrid(QWidget *parent, int classes, int rowHeight);
int distributionGridHeight(int shown, int rowHeight);

} // namespace orbela
