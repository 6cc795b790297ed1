#pragma once

#include "common/fields.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QLineSeries;
class QWidget;

namespace orbela {

// The field handles on a window's widgets: every write shows at once.

class LineEditField : public TextField
{
public:
    explicit LineEditField(QLineEdit *edit)
        : m_edit(edit)
    { }
    std::string text() const override;
    void setText(const std::string &text) override;

private:
    QLineEdit *m_edit;
};

class ChartSeriesField : public SeriesField
{
public:
    explicit ChartSeriesField(QLineSeries *series)
        : m_series(series)
    { }
    void clear() override;
    void add(double x, double y) override;
    void replace(const std::vector<ChartPoint> &points) override;
    std::vector<ChartPoint> points() const override;

private:
    QLineSeries *m_series;
};

// A choice among fixed texts: its text is the item shown; a text of no item chooses the first.
class ComboTextField : public TextField
{
public:
    explicit ComboTextField(QComboBox *combo)
        : m_combo(combo)
    { }
    std::string text() const override;
    void setText(const std::string &text) override;

private:
    QComboBox *m_combo;
};

// A text of several lines, shown whole.
class PlainTextEditField : public TextField
{
public:
    explicit PlainTextEditField(QPlainTextEdit *edit)
        : m_edit(edit)
    { }
    std::string text() const override;
    void setText(const std::string &text) override;

private:
    QPlainTextEdit *m_edit;
};

// The field handles of a window's widgets, one adapter each, made when first asked for; a window's
// fields() names each widget once: {.Edit1 = f.of(Edit1), ...}.
class WidgetFields
{
public:
    TextField &of(QLineEdit *edit);
    SeriesField &of(QLineSeries *series);

private:
    std::vector<std::pair<QLineEdit *, std::unique_ptr<LineEditField>>> m_texts;
    std::vector<std::pair<QLineSeries *, std::unique_ptr<ChartSeriesField>>> m_series;
};

// The tooltip of a cell of a table, addressed as the table's field addresses it (row 0 the
// heading); an empty text gives none.
using CellToolTip = std::function<QString(int column, int row)>;

// A table of results the user reads but does not edit: row 0 is its header, rows 1.. its rows.
// Numbers stand to the right; with `textFirstColumn` the first column holds names, to the left.
// Every cell written gets its tooltip from `toolTip`.
class ResultTableField : public Grid
{
public:
    explicit ResultTableField(QTableWidget *table, bool textFirstColumn = false,
                              CellToolTip toolTip = {})
        : m_table(table)
        , m_textFirstColumn(textFirstColumn)
        , m_toolTip(std::move(toolTip))
    { }
    int columnCount() const override;
    int rowCount() const override;
    std::string cell(int column, int row) const override;
    void setCell(int column, int row, const std::string &text) override;

private:
    QTableWidget *m_table;
    bool m_textFirstColumn;
    CellToolTip m_toolTip;
};

// Whether a widget shows.
class VisibilityFlag : public FlagField
{
public:
    explicit VisibilityFlag(QWidget *widget)
        : m_widget(widget)
    { }
    bool value() const override;
    void setValue(bool value) override;

private:
    QWidget *m_widget;
};

// Messages and dialogs of a window's commands, through the dialog services; the busy cursor on
// `busyWidget`.
class WindowCommandUi : public CommandUi
{
public:
    WindowCommandUi(QWidget *window, QWidget *busyWidget)
        : m_window(window)
        , m_busyWidget(busyWidget)
    { }
    void message(const std::string &text) override;
    void setBusy(bool busy) override;
    std::optional<std::string> chooseOpenFile(const FileDialogSpec &options) override;
    std::optional<std::string> chooseSaveFile(const FileDialogSpec &options) override;

private:
    QWidget *m_window;
    QPointer<QWidget> m_busyWidget;
};

} // namespace orbela
