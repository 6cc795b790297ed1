#pragma once

#include "assessment/batch_triage.h"
#include "assessment/posterior_command.h"
#include "common/workbook_text.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The batch window's table: its columns, its rows and their order. In a namespace of their own:
// the columns' names (Dose, Error, ...) are the program's names of other things.
namespace orbela::batch {

// A row of a sample not counted yet.
inline BatchRow uncounted(const SampleInput &input)
{
    BatchRow row;
    row.input = input;
    return row;
}

// The table's columns, in the order of batchColumns(bands, BatchColumn::kTable): these first,
// then the posterior's P(D > L), one a band limit.
enum Column {
    Sample,
    Aberrations,
    Cells,
    Yield,
    Dose,
    PoissonLcl,
    PoissonUcl,
    MerkleLcl,
    MerkleUcl,
    Band,
    BandByUpper,
    Straddles,
    Note,
    Error,
    kColumns
};

// The table's rows: the samples as typed and what their Count gave. One empty row stays at the
// end for typing the next sample.
class BatchModel : public QAbstractTableModel
{
public:
    struct Row
    {
        BatchRow result;
        std::string readError; // why the samples file held no sample on this line
        bool counted = false;
    };

    BatchModel(QObject *parent, const TriageBands &bands, std::function<void()> inputEdited)
        : QAbstractTableModel(parent)
        , m_bands(bands)
        , m_columns(batchColumns(bands, BatchColumn::kTable))
        , m_inputEdited(std::move(inputEdited))
    { }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows.size()) + 1;
    }
    // The posterior's P(D > L), one column a band limit, after the others.
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }

    // The bands the window counts with now; new limits bring their columns.
    void bandsChanged(const TriageBands &bands)
    {
        const bool columns = bands.limits != m_bands.limits;
        if (columns)
            beginResetModel();
        m_bands = bands;
        m_columns = batchColumns(bands, BatchColumn::kTable);
        if (columns)
            endResetModel();
    }

    bool isTypingRow(int row) const { return row == static_cast<int>(rows.size()); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        const bool column = orientation == Qt::Horizontal && section >= 0
            && section < static_cast<int>(m_columns.size());
        if (role == Qt::ToolTipRole && column)
            return QString::fromStdString(m_columns[static_cast<std::size_t>(section)].tooltip);
        if (role != Qt::DisplayRole)
            return {};
        if (column)
            return QString::fromStdString(m_columns[static_cast<std::size_t>(section)].heading);
        if (orientation == Qt::Horizontal)
            return {};
        return section + 1;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!locked && index.column() <= Cells)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    std::string text(int row, int column) const
    {
        if (isTypingRow(row) || column < 0 || column >= static_cast<int>(m_columns.size()))
            return {};
        const Row &r = rows[static_cast<std::size_t>(row)];
        if (column == Error)
            return r.readError.empty() ? r.result.count.error : r.readError;
        // Bands and probabilities only of a counted row.
        if (!r.counted && (column == Band || column == BandByUpper || column >= kColumns))
            return {};
        return m_columns[static_cast<std::size_t>(column)].shownText(r.result);
    }

    // The key of a column of computed numbers (doses, limits, bands, probabilities): -1 where
    // there is none. None for the other columns.
    std::optional<double> numericKey(int row, int column) const
    {
        const Row &r = rows[static_cast<std::size_t>(row)];
        const BatchRow &b = r.result;
        const bool estimated = r.counted && b.count.estimated() && r.readError.empty();
        auto number = [&](const std::optional<double> &value) {
            return estimated && value ? *value : -1.0;
        };
        switch (column) {
        case Dose:
            return number(b.count.doseValue);
        case PoissonLcl:
            return number(b.count.lclValue);
        case PoissonUcl:
            return number(b.count.uclValue);
        case MerkleLcl:
            return number(b.merkleLclValue);
        case MerkleUcl:
            return number(b.merkleUclValue);
        case Band:
            return b.band ? *b.band : -1;
        case BandByUpper:
            return b.bandByUpperLimit ? *b.bandByUpperLimit : -1;
        default:
            break;
        }
        if (column >= kColumns)
            return r.counted && b.hasProbabilitiesOf(m_bands)
                ? b.pAboveValues[static_cast<std::size_t>(column - kColumns)]
                : -1.0;
        return std::nullopt;
    }

    // What a column sorts by: the values as computed for the doses, the band's number.
    QVariant sortKey(int row, int column) const
    {
        if (isTypingRow(row))
            return {};
        if (const std::optional<double> key = numericKey(row, column))
            return *key;
        switch (column) {
        case Aberrations:
        case Cells:
        case Yield: {
            bool ok = false;
            const double value = QString::fromStdString(text(row, column)).toDouble(&ok);
            return ok ? QVariant(value) : QVariant(QString::fromStdString(text(row, column)));
        }
        default:
            return QString::fromStdString(text(row, column));
        }
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // By the workbook's rule, so the table shows what the saved workbook holds: Qt 6.4's
        // decoder gives a sequence cut short one U+FFFD a byte, the Unicode standard one.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
            return QString::fromStdString(workbookText(text(index.row(), index.column())));
        if (role == Qt::UserRole)
            return sortKey(index.row(), index.column());
        return {};
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
            return false;
        setInput(index.row(), index.column(), value.toString().toStdString());
        return true;
    }

    // The typing row becomes a sample's, and a new one follows it.
    void ensureRow(int row)
    {
        if (!isTypingRow(row))
            return;
        beginInsertRows({}, row + 1, row + 1);
        rows.emplace_back();
        endInsertRows();
    }

    // A typed or pasted cell: its row's results no longer stand.
    void setInput(int row, int column, const std::string &text)
    {
        if (isTypingRow(row)) {
            if (text.empty())
                return;
            ensureRow(row);
        }
        Row &r = rows[static_cast<std::size_t>(row)];
        SampleInput input = r.result.input;
        (column == Sample            ? input.name
             : column == Aberrations ? input.aberrations
                                     : input.cells)
            = text;
        r = Row {uncounted(input), {}, false};
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        m_inputEdited();
    }

    void replaceAll(std::vector<Row> newRows)
    {
        beginResetModel();
        rows = std::move(newRows);
        endResetModel();
    }

    void rowsChanged(int first, int last)
    {
        if (first <= last)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }

    std::vector<Row> rows;
    bool locked = false;

private:
    // A copy: the header asks for its columns while the window's members are already gone.
    TriageBands m_bands;
    std::vector<BatchColumn> m_columns;
    std::function<void()> m_inputEdited; // a sample typed or pasted
};

// Sorts by the model's keys and keeps the row for typing at the end in either order.
class SortedRows : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const auto *model = static_cast<const BatchModel *>(sourceModel());
        const bool descending = sortOrder() == Qt::DescendingOrder;
        if (model->isTypingRow(left.row()))
            return descending;
        if (model->isTypingRow(right.row()))
            return !descending;
        // The computed numbers straight from the rows: 100 000 of them sort in a moment, where
        // each comparison through the model's data took a variant of each.
        if (const std::optional<double> l = model->numericKey(left.row(), left.column()))
            return *l < *model->numericKey(right.row(), right.column());
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

} // namespace orbela::batch
