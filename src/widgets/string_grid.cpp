/*
 * An editable table whose cells are addressed by column and row, with row 0 for the headings and
 * the data rows following from 1 in screen order. Each keystroke passes from the filtered cell
 * editor through the delegate into the table item, so reading a cell needs no closing of the
 * editor first. Dragging a row moves its items rather than leaving the header reordered, which
 * keeps row numbers and screen positions equal. Focus and Tab handling keep an editor open on the
 * current editable cell.
 */
#include "widgets/string_grid.h"

#include "widgets/key_filter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <stdexcept>

namespace orbela {

namespace {

// The cell editor: filtered like the other numeric fields, written into the cell as it is typed,
// and never closed by Enter or Escape (they are discarded like any other refused character).
class CellDelegate : public QStyledItemDelegate
{
public:
    CellDelegate(CharacterFilter filter, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_filter(filter)
    { }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *editor = new FilteredLineEdit(m_filter, parent);
        editor->allowEditingShortcuts(m_shortcuts);
        editor->setFrame(false);
        // textEdited is emitted for the user's edits but not for setText, so text loaded by
        // setEditorData is not committed back. Committing writes the text into the item without
        // closing the editor. The cast is needed because createEditor is const and the signal is
        // not.
        connect(editor, &QLineEdit::textEdited, this,
                [this, editor] { emit const_cast<CellDelegate *>(this)->commitData(editor); });
        return editor;
    }

    // The flag is read when an editor is created, so one that is already open keeps its setting.
    void allowEditingShortcuts() { m_shortcuts = true; }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // Only a change from outside reaches the editor; the editor's own text coming back
        // would reset its cursor.
        auto *line = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (line->text() != text)
            line->setText(text);
    }

protected:
    // The base class would commit or abandon the edit and close the editor on these keys, so they
    // are swallowed first. Tab and Backtab go on to the base class, which has the view move to the
    // next or previous cell through moveCursor.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    CharacterFilter m_filter;
    bool m_shortcuts = false;
};

} // namespace

StringGrid::StringGrid(int columns, int dataRows, QWidget *parent, CharacterFilter filter,
                       bool fixedFirstColumn, bool rowsMovable)
    : QTableWidget(dataRows, columns, parent)
{
    m_delegate = new CellDelegate(filter, this);
    setItemDelegate(m_delegate);
    // With every trigger set, a cell opens as soon as it becomes current, without a double click
    // or F2.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);

    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    // distributionGridHeight counts the same 20 pixels for the headings, so the two must change
    // together.
    horizontalHeader()->setFixedHeight(20);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(20);
    verticalHeader()->setDefaultSectionSize(20);
    if (rowsMovable) {
        // The narrow handles on the left, by which the rows are dragged.
        verticalHeader()->setSectionsMovable(true);
        verticalHeader()->setFixedWidth(12);
        verticalHeader()->setHighlightSections(false);
        // The signal's last two arguments are the old and new visual positions. They serve as row
        // numbers too, because moveDraggedRow restores the header order after each drag.
        connect(verticalHeader(), &QHeaderView::sectionMoved, this,
                [this](int, int from, int to) { moveDraggedRow(from, to); });
    } else {
        verticalHeader()->hide();
    }

    // Every cell and heading gets an item, because an unset one is a null pointer and cell() and
    // setCell() use the item without a test.
    for (int row = 0; row < dataRows; ++row) {
        setVerticalHeaderItem(row, new QTableWidgetItem(QString()));
        for (int column = 0; column < columns; ++column) {
            auto *cell = new QTableWidgetItem(QString());
            if (fixedFirstColumn && column == 0) {
                // Clearing this flag keeps the label column closed to editing and also makes
                // moveCursor pass over it.
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
                cell->setBackground(palette().button());
            }
            setItem(row, column, cell);
        }
    }
    for (int column = 0; column < columns; ++column)
        setHorizontalHeaderItem(column, new QTableWidgetItem(QString()));
    // Starts beside the labels when there is a column beside them, otherwise in column 0.
    setCurrentCell(0, fixedFirstColumn && columns > 1 ? 1 : 0);
}

void StringGrid::allowEditingShortcuts()
{
    static_cast<CellDelegate *>(m_delegate)->allowEditingShortcuts();
}

void StringGrid::moveDraggedRow(int from, int to)
{
    // Moving the section back below emits sectionMoved again; the flag stops that signal from
    // starting a second move.
    if (m_movingRow || from == to)
        return;
    m_movingRow = true;
    // The editing state and the cursor are noted first, because removing the row changes both.
    const bool editing = state() == QAbstractItemView::EditingState;
    const int column0 = currentColumn();
    const bool wasCurrent = currentRow() == from;
    // The handles back in their places, then the row's items to where it was dropped.
    verticalHeader()->moveSection(to, from);
    QList<QTableWidgetItem *> row;
    // takeItem hands the items over to this function, so removeRow does not delete them, and their
    // flags and background move with the text.
    for (int column = 0; column < columnCount(); ++column)
        row.append(takeItem(from, column));
    QTableWidgetItem *handle = takeVerticalHeaderItem(from);
    // `to` is the final position and needs no correction for the removed row. Dragging row 1 to 3
    // of four rows leaves rows 0 to 2, and inserting at 3 puts the row last.
    removeRow(from);
    insertRow(to);
    for (int column = 0; column < columnCount(); ++column)
        setItem(to, column, row[column]);
    setVerticalHeaderItem(to, handle);
    if (wasCurrent && column0 >= 0)
        setCurrentCell(to, column0);
    // Removing the row closed its editor; the cell under the cursor is open again.
    if ((editing || hasFocus()) && (currentIndex().flags() & Qt::ItemIsEditable))
        edit(currentIndex());
    m_movingRow = false;
}

QModelIndex StringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action != MoveNext && action != MovePrevious)
        return QTableWidget::moveCursor(action, modifiers);
    // Tab and Backtab go from editable cell to editable cell in the order on screen, wrapping
    // round at the ends; the label column is no stop.
    const int rows = QTableWidget::rowCount();
    const int columns = columnCount();
    const int cells = rows * columns;
    const QModelIndex current = currentIndex();
    // Screen positions are numbered row by row: with 3 columns, row 2 and column 1 give 2 * 3 + 1
    // = 7. Without a current cell, -1 makes the first forward step land on 0.
    int at = current.isValid() ? verticalHeader()->visualIndex(current.row()) * columns
            + horizontalHeader()->visualIndex(current.column())
                               : -1;
    // One lap at most, so a grid without editable cells ends the search and keeps the current
    // index. With two columns and labels in the first, Tab from position 1 skips 2 and stops at 3.
    for (int step = 0; step < cells; ++step) {
        // Adding `cells` keeps the remainder from going negative: going back from 0 among 6 cells
        // gives 5.
        at = action == MoveNext ? (at + 1) % cells : (at - 1 + cells) % cells;
        const int row = verticalHeader()->logicalIndex(at / columns);
        const int column = horizontalHeader()->logicalIndex(at % columns);
        const QModelIndex index = model()->index(row, column);
        if (index.flags() & Qt::ItemIsEditable)
            return index;
    }
    return current;
}

void StringGrid::checkAddress(int column, int row) const
{
    if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
        throw std::out_of_range("grid cell out of range");
}

QTableWidgetItem *StringGrid::itemAt(int column, int row) const
{
    // Checked before the lookup, since Qt answers an address outside the table with a null item
    // rather than an error.
    checkAddress(column, row);
    if (row == 0)
        return horizontalHeaderItem(column);
    // Row 1 is the top data row on screen, so 1 is taken off before the header turns the position
    // into a row of the table.
    return item(verticalHeader()->logicalIndex(row - 1), column);
}

std::string StringGrid::cell(int column, int row) const
{
    return itemAt(column, row)->text().toStdString();
}

void StringGrid::setCell(int column, int row, const std::string &text)
{
    // The character filter sits in the editor, so text set here is not filtered. An open editor on
    // this cell is updated through setEditorData.
    itemAt(column, row)->setText(QString::fromStdString(text));
}

void StringGrid::focusInEvent(QFocusEvent *event)
{
    // The base class goes first and may open an editor itself, so the state is tested afterwards
    // to avoid opening a second one.
    QTableWidget::focusInEvent(event);
    // The cell under the cursor is always open for editing.
    if (state() != QAbstractItemView::EditingState && currentIndex().isValid())
        edit(currentIndex());
}

StringGrid *makeDistributionGrid(QWidget *parent, int classes, int rowHeight)
{
    auto *grid = new StringGrid(2, classes, parent, CharacterFilter::Whole, true);
    grid->setObjectName(QStringLiteral("Distribution"));
    grid->allowEditingShortcuts();
    grid->setColumnWidth(0, 84);
    grid->setColumnWidth(1, 96);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column widths set above are repeated here. The horizontal scroll bar is off, so widening
    // a column without widening the grid would leave part of it out of reach.
    grid->setFixedWidth(12 + 84 + 96 + 4 + grid->verticalScrollBar()->sizeHint().width());
    return grid;
}

int distributionGridHeight(int shown, int rowHeight)
{
    // `shown` is the number of rows visible at once, not the number in the grid: 5 rows of 20 give
    // 20 + 100 + 4 = 124 pixels.
    return 20 + shown * rowHeight + 4;
}

} // namespace orbela
