/*
 * Lets program code read and write Qt widgets as plain strings, numbers and points. Text crosses
 * as UTF-8 in both directions, and each read asks the widget itself, so no copy here can go stale.
 * WidgetFields hands out the adapters for line edits and chart series, while messages and file
 * choices go to the dialog services with the owner that messageOwner picks. The adapters keep bare
 * widget pointers, so a widget must outlive the use of its adapter; only the busy widget is
 * tracked by a QPointer.
 */
#include "widgets/widget_fields.h"

#include <QTableWidget>

#include "widgets/dialog_services.h"
#include "widgets/window_lifecycle.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>

namespace orbela {

namespace {

// Searches by widget pointer and adds an adapter only on a miss, so asking twice for one widget
// gives the same object. The adapters sit behind unique_ptr, so references handed out earlier stay
// valid when the vector grows.
template<typename Adapter, typename Widget>
Adapter &adapterOf(std::vector<std::pair<Widget *, std::unique_ptr<Adapter>>> &known,
                   Widget *widget)
{
    for (auto &[w, adapter] : known)
        if (w == widget)
            return *adapter;
    known.emplace_back(widget, std::make_unique<Adapter>(widget));
    return *known.back().second;
}

} // namespace

TextField &WidgetFields::of(QLineEdit *edit)
{
    return adapterOf(m_texts, edit);
}

SeriesField &WidgetFields::of(QLineSeries *series)
{
    return adapterOf(m_series, series);
}

std::string LineEditField::text() const
{
    return m_edit->text().toStdString();
}

void LineEditField::setText(const std::string &text)
{
    m_edit->setText(QString::fromStdString(text));
}

std::string ComboTextField::text() const
{
    return m_combo->currentText().toStdString();
}

void ComboTextField::setText(const std::string &text)
{
    // findText gives -1 when no item matches, which max turns into index 0.
    m_combo->setCurrentIndex(std::max(0, m_combo->findText(QString::fromStdString(text))));
}

std::string PlainTextEditField::text() const
{
    return m_edit->toPlainText().toStdString();
}

void PlainTextEditField::setText(const std::string &text)
{
    m_edit->setPlainText(QString::fromStdString(text));
}

void ChartSeriesField::clear()
{
    m_series->clear();
}

void ChartSeriesField::add(double x, double y)
{
    // Points are joined in the order of their x values; equal x values keep their order.
    const int count = m_series->count();
    if (count == 0 || m_series->at(count - 1).x() <= x) {
        m_series->append(x, y);
        return;
    }
    // Steps back only past greater x values: adding 3 to 1, 3, 3, 5 stops at index 3, behind both
    // threes.
    int at = count - 1;
    while (at > 0 && m_series->at(at - 1).x() > x)
        --at;
    m_series->insert(at, QPointF(x, y));
}

void ChartSeriesField::replace(const std::vector<ChartPoint> &points)
{
    std::vector<ChartPoint> sorted = points;
    // A stable sort keeps points of equal x in their given order, the same result as adding them
    // one by one.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.x < b.x; });
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(sorted.size()));
    for (const auto &p : sorted)
        list.append(QPointF(p.x, p.y));
    m_series->replace(list);
}

std::vector<ChartPoint> ChartSeriesField::points() const
{
    std::vector<ChartPoint> out;
    const auto list = m_series->points();
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QPointF &p : list)
        out.push_back({p.x(), p.y()});
    return out;
}

bool VisibilityFlag::value() const
{
    // Reads the widget's own hidden state; isVisible() would also be false while a parent is not
    // shown yet.
    return !m_widget->isHidden();
}

void VisibilityFlag::setValue(bool value)
{
    m_widget->setVisible(value);
}

void WindowCommandUi::message(const std::string &text)
{
    dialogs().message(messageOwner(m_window), QString::fromStdString(text));
}

void WindowCommandUi::setBusy(bool busy)
{
    // Null when no busy widget was given or when it has been destroyed since.
    if (!m_busyWidget)
        return;
    if (busy)
        m_busyWidget->setCursor(Qt::WaitCursor);
    else
        m_busyWidget->unsetCursor();
}

namespace {

std::optional<std::string> localPath(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return QFile::encodeName(*path).toStdString();
}

} // namespace

std::optional<std::string> WindowCommandUi::chooseOpenFile(const FileDialogSpec &options)
{
    return localPath(dialogs().openFile(messageOwner(m_window), options));
}

std::optional<std::string> WindowCommandUi::chooseSaveFile(const FileDialogSpec &options)
{
    return localPath(dialogs().saveFile(messageOwner(m_window), options));
}

int ResultTableField::columnCount() const
{
    return m_table->columnCount();
}

int ResultTableField::rowCount() const
{
    // The heading counts as row 0, so a table without data rows still reports 1.
    return m_table->rowCount() + 1;
}

std::string ResultTableField::cell(int column, int row) const
{
    const QTableWidgetItem *item
        = row == 0 ? m_table->horizontalHeaderItem(column) : m_table->item(row - 1, column);
    return item ? item->text().toStdString() : std::string();
}

void ResultTableField::setCell(int column, int row, const std::string &text)
{
    // The table takes ownership of the new item and deletes the one it replaces, so tooltip, flags
    // and alignment are set afresh on each write.
    auto *item = new QTableWidgetItem(QString::fromStdString(text));
    if (m_toolTip)
        item->setToolTip(m_toolTip(column, row));
    if (row == 0) {
        m_table->setHorizontalHeaderItem(column, item);
        return;
    }
    // Leaving out Qt::ItemIsEditable is what keeps the user from editing the cell.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    const bool left = m_textFirstColumn && column == 0;
    item->setTextAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    m_table->setItem(row - 1, column, item);
}

} // namespace orbela
