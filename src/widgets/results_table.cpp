/*
 * Turns a table view into tab-separated text and wires that to the view's copy actions. tableText
 * first lists the visible rows and columns in screen order, then narrows both lists to the
 * selection, and finally writes the headings and cells from the model. Both actions installed by
 * setUpResultsTable end in the same function and differ only in the flag that asks for the
 * selection.
 */
#include "widgets/results_table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTableView>

#include <set>
#include <vector>

namespace orbela {

namespace {

QString quotedCell(QString text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('"')))
        return text;
    // Inner quotes are doubled before the outer ones are added: 5" becomes "5""" with its quotes.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The logical sections of a header in the order shown, without the hidden ones.
std::vector<int> shownSections(const QHeaderView *header, int count)
{
    // Visual positions are walked and turned into logical sections, so columns dragged into the
    // order 2, 0, 1 are listed as 2, 0, 1.
    std::vector<int> sections;
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            sections.push_back(logical);
    }
    return sections;
}

void copyToClipboard(const QTableView *table, bool selectionOnly)
{
    QApplication::clipboard()->setText(tableText(table, selectionOnly));
}

} // namespace

QString tableText(const QTableView *table, bool selectionOnly)
{
    const QAbstractItemModel *model = table->model();
    if (!model)
        return {};
    std::vector<int> rows = shownSections(table->verticalHeader(), model->rowCount());
    std::vector<int> columns = shownSections(table->horizontalHeader(), model->columnCount());
    const QItemSelectionModel *selection = table->selectionModel();
    // An empty selection counts as none, so Ctrl+C with nothing selected copies the whole table.
    // When this is true, the selection pointer is known to be set, which the cell loop relies on.
    const bool partial = selectionOnly && selection && selection->hasSelection();
    if (partial) {
        std::set<int> selectedRows, selectedColumns;
        for (const QModelIndex &index : selection->selectedIndexes()) {
            selectedRows.insert(index.row());
            selectedColumns.insert(index.column());
        }
        // Erasing from the ordered lists keeps the screen order, which the sets, sorted by logical
        // index, would lose. With cells (0, 0) and (2, 1) selected, rows 0 and 2 and columns 0 and
        // 1 remain, and (0, 1) and (2, 0) are written empty.
        std::erase_if(rows, [&](int row) { return !selectedRows.count(row); });
        std::erase_if(columns, [&](int column) { return !selectedColumns.count(column); });
    }

    QStringList lines;
    QStringList cells;
    for (int column : columns)
        cells << quotedCell(model->headerData(column, Qt::Horizontal).toString());
    lines << cells.join(QLatin1Char('\t'));
    for (int row : rows) {
        cells.clear();
        for (int column : columns) {
            const QModelIndex index = model->index(row, column);
            const bool shown = !partial || selection->isSelected(index);
            cells << (shown ? quotedCell(index.data().toString()) : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // The last line is ended too, so even a table without rows gives its heading line and a line
    // break.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void setUpResultsTable(QTableView *table)
{
    // Tab moves on to the next field: a table the user only reads holds no Tab stop per cell.
    table->setTabKeyNavigation(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *copy = new QAction(QStringLiteral("&Copy"), table);
    copy->setObjectName(QStringLiteral("CopySelection"));
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table itself has the focus, so Ctrl+C in other fields of
    // the window stays theirs.
    copy->setShortcutContext(Qt::WidgetShortcut);
    copy->setShortcutVisibleInContextMenu(true);
    QObject::connect(copy, &QAction::triggered, table, [table] { copyToClipboard(table, true); });
    table->addAction(copy);

    auto *copyAll = new QAction(QStringLiteral("Copy &table"), table);
    copyAll->setObjectName(QStringLiteral("CopyTable"));
    QObject::connect(copyAll, &QAction::triggered, table,
                     [table] { copyToClipboard(table, false); });
    table->addAction(copyAll);
}

} // namespace orbela
