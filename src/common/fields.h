#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbela {

// Commands work on handles to the fields they touch, never on copies: a window implements these
// on its widgets (every write shows at once), orbela-calc and the tests on strings and vectors.
// All texts are UTF-8.

class TextField
{
public:
    virtual ~TextField() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string &text) = 0;
};

struct ChartPoint
{
    double x = 0;
    double y = 0;
    friend bool operator==(const ChartPoint &, const ChartPoint &) = default;
};

// A line series of a chart: points joined in the order of their x values.
class SeriesField
{
public:
    virtual ~SeriesField() = default;
    virtual void clear() = 0;
    virtual void add(double x, double y) = 0;
    // Replaces all points at once; faster than clear() and add() when the points are known.
    virtual void replace(const std::vector<ChartPoint> &points) = 0;
    virtual std::vector<ChartPoint> points() const = 0;
};

// A table of texts addressed as (column, row); row 0 is the heading row, and rows are numbered in
// the order the user sees them.
class Grid
{
public:
    virtual ~Grid() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0; // heading row included
    virtual std::string cell(int column, int row) const = 0;
    virtual void setCell(int column, int row, const std::string &text) = 0;
};

// A state of a window that is not text, such as whether a group of results shows.
class FlagField
{
public:
    virtual ~FlagField() = default;
    virtual bool value() const = 0;
    virtual void setValue(bool value) = 0;
};

// What an open or save dialog offers. The filter is a list of "description|patterns" pairs
// joined by "|", as "File *.dat|*.dat|Text File *.txt |*.txt"; the first pair is selected.
struct FileDialogSpec
{
    std::string filter;
    std::string defaultExtension; // appended (with a dot) to a chosen name without extension
    // When given, one a filter: the extension appended while that filter is chosen ("" for the
    // default extension).
    std::vector<std::string> filterExtensions = {};
};

// The modal interaction a command may need.
class CommandUi
{
public:
    virtual ~CommandUi() = default;
    // A message box holding the text alone and an OK button; returns once it is dismissed.
    virtual void message(const std::string &text) = 0;
    virtual void setBusy(bool busy) = 0;
    // The chosen file's path, or nothing when the user cancels.
    virtual std::optional<std::string> chooseOpenFile(const FileDialogSpec &options) = 0;
    virtual std::optional<std::string> chooseSaveFile(const FileDialogSpec &options) = 0;
};

} // namespace orbela

namespace orbela {

// What a save dialog returns for the name the user typed: the name with ".ext" appended when
// it has no extension of its own.
std::string withDefaultExtension(const std::string &path, const std::string &extension);

} // namespace orbela
