/*
 * Plain members stand in for the widgets behind the field interfaces, so commands can run without
 * a window. What a command writes can be read back through the same interface, while the recording
 * UI exposes its logs and its answer queue as public members for the caller to fill and inspect.
 */
#pragma once

#include "common/fields.h"

#include <deque>
#include <string>
#include <vector>

namespace orbela {

// The field handles on plain values, for orbela-calc and the tests.

class PlainTextField : public TextField
{
public:
    explicit PlainTextField(std::string text = {})
        : m_text(std::move(text))
    { }
    std::string text() const override { return m_text; }
    void setText(const std::string &text) override { m_text = text; }

private:
    std::string m_text;
};

class PlainFlag : public FlagField
{
public:
    explicit PlainFlag(bool value = false)
        : m_value(value)
    { }
    bool value() const override { return m_value; }
    void setValue(bool value) override { m_value = value; }

private:
    bool m_value;
};

class PlainSeries : public SeriesField
{
public:
    void clear() override { m_points.clear(); }
    void add(double x, double y) override;
    void replace(const std::vector<ChartPoint> &points) override;
    // Returns a copy, so changing the result leaves the series as it was.
    std::vector<ChartPoint> points() const override { return m_points; }

private:
    // Kept in ascending x by add() and replace(); code that writes here directly must keep that
    // order.
    std::vector<ChartPoint> m_points;
};

class PlainGrid : public Grid
{
public:
    PlainGrid(int columns, int rows);
    int columnCount() const override { return m_columns; }
    int rowCount() const override { return m_rows; }
    std::string cell(int column, int row) const override;
    void setCell(int column, int row, const std::string &text) override;

private:
    int m_columns;
    int m_rows;
    // Row by row: with 4 columns, column 1 of row 2 is at 2 * 4 + 1 = 9. The size is set once, in
    // the constructor.
    std::vector<std::string> m_cells;
};

// Records the messages a command shows and answers its dialogs from a queue; an unanswered dialog
// counts as cancelled.
class RecordingUi : public CommandUi
{
public:
    void message(const std::string &text) override { messages.push_back(text); }
    void setBusy(bool busy) override { this->busy = busy; }
    std::optional<std::string> chooseOpenFile(const FileDialogSpec &options) override;
    std::optional<std::string> chooseSaveFile(const FileDialogSpec &options) override;

    std::vector<std::string> messages;
    bool busy = false;
    // Open and save dialogs take from the same queue, front first, so answers must be queued in
    // the order the dialogs appear. A nullopt entry cancels one dialog and leaves the later
    // answers in place.
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<FileDialogSpec> dialogsShown;
};

} // namespace orbela
