// The data-file commands on plain fields: the start state, "Select file", "Save data as..." and
// "Clear data".

#include "calibration/data_file_commands.h"

#include "calibration/main_fields.h"
#include "common/errors.h"
#include "common/format_settings.h"
#include "common/plain_fields.h"
#include "data_file_test_support.h"
#include "support/unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orbela {
namespace {

using namespace std::string_literals;
using namespace orbela::test;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSubsetOf;
namespace fs = std::filesystem;

// The tests match this text and the one below in full, as the only message shown, so any change of
// wording in the command has to be made here too. A number that cannot be read gives this one.
const char *const kFormatMessage
    = "Error in data format! Change commas(,) to dots(.) in the data file. Please refer to the "
      "help menu for more details.";
// Shown when the numbers read are too few or stop too early to make a table: an empty file, a
// single row, or a zero in row 2, for example.
const char *const kNoDataMessage = "There is not of data in file. Please select other file.";

// ---------------------------------------------------------------------------------------------
// Every field by name, to tell which ones a command changed

std::string exact(long double value)
{
    // Hexadecimal floating point writes the value without rounding, so a change in the last bit
    // shows up as a different text. Doubles are widened to long double without loss.
    std::ostringstream out;
    out << std::hexfloat << value;
    return out.str();
}

// Each point ends with a semicolon, so series of different length never give the same text, and an
// empty series gives an empty string.
std::string pointsText(const SeriesField &series)
{
    std::ostringstream out;
    for (const ChartPoint &p : series.points())
        out << exact(p.x) << ' ' << exact(p.y) << ';';
    return out.str();
}

std::string cellKey(int column, int row)
{
    // Column comes first, as in the grid's own calls: cellKey(0, 2) is "StringGrid1(0,2)", the
    // first column of the second data row, because row 0 holds the headings.
    return "StringGrid1(" + std::to_string(column) + "," + std::to_string(row) + ")";
}

using Snapshot = std::map<std::string, std::string>;

// Turns the whole window and the fit state into one map from name to text, so that two moments can
// be compared by changed(). A field left out here could be altered by a command without a test
// noticing, so a new field in MainFields or in the fit state needs an entry.
Snapshot snapshot(PlainMainFields &m)
{
    Snapshot s;
    const MainFields f = m.fields();
    const TextField *edits[] = {&f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4,  &f.Edit5,  &f.Edit6,
                                &f.Edit7, &f.Edit8, &f.Edit9, &f.Edit10, &f.Edit11, &f.Edit12};
    for (int i = 0; i < 12; ++i)
        s["Edit" + std::to_string(i + 1)] = edits[i]->text();
    // Row 0 is included, hence the <=: the headings are recorded too, and a command that
    // overwrites them is caught.
    for (int row = 0; row <= kTableRows; ++row)
        for (int column = 0; column < 3; ++column)
            s[cellKey(column, row)] = m.StringGrid1.cell(column, row);
    const SeriesField *series[]
        = {&f.Series1, &f.Series2, &f.Series3, &f.Series4, &f.Series5, &f.Series6, &f.Series7};
    for (int i = 0; i < 7; ++i)
        s["Series" + std::to_string(i + 1)] = pointsText(*series[i]);
    s["CalibPointCount"] = std::to_string(m.fit.CalibPointCount);
    s["VarC"] = exact(m.fit.VarC);
    s["CovCB"] = exact(m.fit.CovCB);
    s["CovCA"] = exact(m.fit.CovCA);
    s["VarB"] = exact(m.fit.VarB);
    s["CovBA"] = exact(m.fit.CovBA);
    s["VarA"] = exact(m.fit.VarA);
    s["ChiSquare"] = exact(m.fit.ChiSquare);
    for (std::size_t i = 0; i < m.fit.ChiSquareCritical.size(); ++i)
        s["ChiSquareCritical" + std::to_string(i)] = exact(m.fit.ChiSquareCritical[i]);
    return s;
}

// Returns the names whose text differs between two snapshots. It walks through `before` and looks
// each name up with at(), which throws if `after` lacks it, so both must come from snapshot() and
// hold the same keys.
std::set<std::string> changed(const Snapshot &before, const Snapshot &after)
{
    std::set<std::string> names;
    for (const auto &[name, value] : before)
        if (after.at(name) != value)
            names.insert(name);
    return names;
}

// Builds a set of names that a command may change. With dataCells it adds the cells of rows 1 to
// kTableRows in all three columns; row 0 stays out, so a changed heading still counts as an
// unexpected change.
std::set<std::string> names(std::initializer_list<std::string> fixed, bool dataCells)
{
    std::set<std::string> result(fixed);
    if (dataCells)
        for (int row = 1; row <= kTableRows; ++row)
            for (int column = 0; column < 3; ++column)
                result.insert(cellKey(column, row));
    return result;
}

// A window in use: every field holds a value of its own, so any field a command touches shows.
void fillAll(PlainMainFields &m)
{
    MainFields f = m.fields();
    TextField *edits[] = {&f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4,  &f.Edit5, &f.Edit6,
                          &f.Edit7, &f.Edit8, &f.Edit9, &f.Edit10, &f.Edit11};
    // Edit1 gets "1.5", Edit2 "2.5" and so on up to "11.5" in Edit11. None of these is "0" or
    // empty, the texts the commands write, so a field that was skipped keeps a value that fails
    // the check.
    for (int i = 0; i < 11; ++i)
        edits[i]->setText(std::to_string(i + 1) + ".5");
    m.Edit12.setText("File Name: /earlier/calibration.dat");
    m.StringGrid1.setCell(0, 0, "Dose[Gy]");
    m.StringGrid1.setCell(1, 0, "Aberrations");
    m.StringGrid1.setCell(2, 0, "Cells");
    fillRows(m.StringGrid1, Rows(kTableRows, Row {"9", "8", "7"}));
    SeriesField *series[]
        = {&f.Series1, &f.Series2, &f.Series3, &f.Series4, &f.Series5, &f.Series6, &f.Series7};
    // The y values shift with the series: Series1 holds (0.5, 1) and (1.5, 2), Series7 holds (0.5,
    // 7) and (1.5, 8). Points copied into the wrong series therefore show as a change.
    for (int i = 0; i < 7; ++i)
        series[i]->replace({{0.5, 1.0 + i}, {1.5, 2.0 + i}});
    // Seven is the count that expectEmptiedAndKept() looks for. No load in these tests gives seven
    // rows, so a count that was kept cannot be mistaken for one that was set.
    m.fit.CalibPointCount = 7;
    m.fit.VarC = 0.125L;
    m.fit.CovCB = -0.25L;
    m.fit.CovCA = 0.375L;
    m.fit.VarB = 1.5L;
    m.fit.CovBA = -2.5L;
    m.fit.VarA = 3.5L;
    m.fit.ChiSquare = 4.25;
    m.fit.ChiSquareCritical[1] = 3.84;
    m.fit.ChiSquareCritical[20] = 31.41;
}

// Makes the current directory `path` while it lives, for relative file names.
class ScopedCurrentPath
{
public:
    explicit ScopedCurrentPath(const fs::path &path)
        : m_previous(fs::current_path())
    {
        // The old directory is already stored by the initializer, which runs before this body. The
        // current directory belongs to the whole process, so the object should live only around
        // the command under test.
        fs::current_path(path);
    }
    ~ScopedCurrentPath() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

// ---------------------------------------------------------------------------------------------
// Start state

TEST(SetUpMainFields, GivesHeadingsEmptyCellsAndZeros)
{
    PlainMainFields m;
    fillAll(m);
    // fillAll() has already put the right heading in this cell. Without another text here the
    // check for "Dose[Gy]" would pass even if the heading were never written.
    m.StringGrid1.setCell(0, 0, "old heading");
    // MainFields refers to the fields held by m, so what a command writes through f is read back
    // from m.
    MainFields f = m.fields();
    setUpMainFields(f);

    EXPECT_EQ(m.StringGrid1.cell(0, 0), "Dose[Gy]");
    EXPECT_EQ(m.StringGrid1.cell(1, 0), "Aberrations");
    EXPECT_EQ(m.StringGrid1.cell(2, 0), "Cells");
    EXPECT_EQ(dataRows(m.StringGrid1), padded({}));
    for (const TextField *field : {&f.Edit1, &f.Edit2, &f.Edit3, &f.Edit4, &f.Edit5, &f.Edit6,
                                   &f.Edit7, &f.Edit8, &f.Edit9, &f.Edit10, &f.Edit11})
        EXPECT_EQ(field->text(), "0");
    EXPECT_EQ(m.Edit12.text(), "File Name");
    EXPECT_EQ(m.fit.CalibPointCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Clear data

TEST(ClearDataCommand, EmptiesCoefficientsFileNameTableResultsAndChart)
{
    PlainMainFields m;
    fillAll(m);
    // Taken after filling and before the command, so that the last check sees the effect of the
    // command alone.
    const Snapshot before = snapshot(m);
    MainFields f = m.fields();
    clearDataCommand(f);

    for (const TextField *field : {&f.Edit1, &f.Edit2, &f.Edit3})
        EXPECT_EQ(field->text(), "");
    EXPECT_EQ(m.Edit12.text(), "File Name");
    EXPECT_EQ(dataRows(m.StringGrid1), padded({}));
    for (const TextField *field :
         {&f.Edit4, &f.Edit5, &f.Edit6, &f.Edit7, &f.Edit8, &f.Edit9, &f.Edit10, &f.Edit11})
        EXPECT_EQ(field->text(), "0");
    for (const SeriesField *series :
         {&f.Series1, &f.Series2, &f.Series3, &f.Series4, &f.Series5, &f.Series6, &f.Series7})
        EXPECT_THAT(series->points(), IsEmpty());
    // The headings and the fit state stay as they were.
    EXPECT_THAT(changed(before, snapshot(m)),
                IsSubsetOf(names({"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7",
                                  "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Series1",
                                  "Series2", "Series3", "Series4", "Series5", "Series6", "Series7"},
                                 true)));
}

// Fields that write their name into a shared log, a run of writes to one field counting once:
// a window shows every write at once, so the order is visible.
void note(std::vector<std::string> &log, const std::string &name)
{
    // Only a repeat of the last name is dropped. Writes to Edit4, Edit4, Edit5 log two entries,
    // while Edit4, Edit5, Edit4 log three, so coming back to a field later still breaks the
    // expected order.
    if (log.empty() || log.back() != name)
        log.push_back(name);
}

// Holds the log by reference, so the log must outlive the field. Each setText() is noted, even
// when the text stays the same, because the order of writes is what counts here.
class LoggedText : public TextField
{
public:
    LoggedText(std::vector<std::string> &log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    { }
    std::string text() const override { return m_text; }
    void setText(const std::string &text) override
    {
        m_text = text;
        note(m_log, m_name);
    }

private:
    std::vector<std::string> &m_log;
    std::string m_name;
    std::string m_text;
};

class LoggedGrid : public PlainGrid
{
public:
    explicit LoggedGrid(std::vector<std::string> &log)
        : PlainGrid(3, 21)
        , m_log(log)
    { }
    void setCell(int column, int row, const std::string &text) override
    {
        PlainGrid::setCell(column, row, text);
        // Clearing every data cell in one run leaves a single "StringGrid1" in the log. Row 0 gets
        // its own name, so a write to a heading adds an entry that the expected list does not
        // have.
        note(m_log, row == 0 ? "headings" : "StringGrid1");
    }

private:
    std::vector<std::string> &m_log;
};

// Overrides clear(), add() and replace() alike, so the order check holds whichever of them a
// command uses to empty a chart. The base class does the work first, then the name is noted.
class LoggedSeries : public PlainSeries
{
public:
    LoggedSeries(std::vector<std::string> &log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    { }
    void clear() override
    {
        PlainSeries::clear();
        note(m_log, m_name);
    }
    void add(double x, double y) override
    {
        PlainSeries::add(x, y);
        note(m_log, m_name);
    }
    void replace(const std::vector<ChartPoint> &points) override
    {
        PlainSeries::replace(points);
        note(m_log, m_name);
    }

private:
    std::vector<std::string> &m_log;
    std::string m_name;
};

TEST(ClearDataCommand, WritesTheFieldsInOrder)
{
    // Declared before the fields because they keep a reference to it and are destroyed before it.
    std::vector<std::string> log;
    LoggedText e1(log, "Edit1"), e2(log, "Edit2"), e3(log, "Edit3"), e4(log, "Edit4"),
        e5(log, "Edit5"), e6(log, "Edit6"), e7(log, "Edit7"), e8(log, "Edit8"), e9(log, "Edit9"),
        e10(log, "Edit10"), e11(log, "Edit11"), e12(log, "Edit12");
    LoggedGrid grid(log);
    LoggedSeries s1(log, "Series1"), s2(log, "Series2"), s3(log, "Series3"), s4(log, "Series4"),
        s5(log, "Series5"), s6(log, "Series6"), s7(log, "Series7");
    FitState fit;
    // The members are filled by position: the twelve edits, the grid, the seven series, then the
    // fit state. Two fields of the same type swapped here would still compile and would log under
    // the wrong names.
    MainFields f {e1,  e2,   e3, e4, e5, e6, e7, e8, e9, e10, e11,
                  e12, grid, s1, s2, s3, s4, s5, s6, s7, fit};

    clearDataCommand(f);
    // ElementsAre wants exactly these twenty entries in this order, so a missing, extra or
    // repeated write to a field fails as well as one out of turn.
    EXPECT_THAT(log,
                ElementsAre("Edit1", "Edit2", "Edit3", "Edit12", "StringGrid1", "Edit4", "Edit5",
                            "Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "Series1",
                            "Series2", "Series3", "Series4", "Series5", "Series6", "Series7"));
}

// ---------------------------------------------------------------------------------------------
// Select file

// What loading may change; everything else stays.
const std::set<std::string> kLoadChanges
    = names({"Edit1", "Edit2", "Edit3", "Edit12", "CalibPointCount"}, true);

// Starts each test from a filled window and keeps its snapshot in `before`. The snapshot is not
// renewed between the cases of a loop, so each case is measured against the filled window and not
// against the result of the case before it.
class LoadDataFile : public testing::Test
{
protected:
    void SetUp() override
    {
        fillAll(m);
        before = snapshot(m);
    }

    // Loads a file holding `bytes`; returns its path.
    std::string load(const std::string &bytes, const std::string &name = "data.dat")
    {
        // Repeated calls with the default name overwrite the same file, which lets the loops below
        // run case after case in one directory.
        const std::string path = dir.file(name);
        writeBytes(path, bytes);
        loadPath(path);
        return path;
    }

    void loadPath(const std::optional<std::string> &path)
    {
        // Queues the answer that the open dialog gives when the command asks; std::nullopt stands
        // for a cancelled dialog. It must be queued before the command runs, since the command
        // asks for the file itself.
        ui.fileAnswers.push_back(path);
        MainFields f = m.fields();
        loadDataFileCommand(f, ui);
    }

    // A successful load: the table shown, the point count and the file name set, no message.
    void expectLoaded(const Rows &rows, int pointCount, const std::string &path)
    {
        EXPECT_EQ(dataRows(m.StringGrid1), padded(rows));
        EXPECT_EQ(m.fit.CalibPointCount, pointCount);
        EXPECT_EQ(m.Edit12.text(), "File Name: " + path);
        EXPECT_THAT(ui.messages, IsEmpty());
        expectOnlyLoadFieldsChanged();
    }

    // A refused file: one message, an empty table, the file name and the point count kept.
    void expectRefused(const std::string &message)
    {
        EXPECT_THAT(ui.messages, ElementsAre(message));
        expectEmptiedAndKept();
    }

    // The state after any load that does not succeed, be it cancelled, refused or ended by an
    // exception: the table and the three coefficients are already emptied, while the file name and
    // the count of 7 from fillAll() still stand.
    void expectEmptiedAndKept()
    {
        EXPECT_EQ(dataRows(m.StringGrid1), padded({}));
        EXPECT_EQ(m.Edit1.text(), "");
        EXPECT_EQ(m.Edit2.text(), "");
        EXPECT_EQ(m.Edit3.text(), "");
        EXPECT_EQ(m.Edit12.text(), before.at("Edit12"));
        EXPECT_EQ(m.fit.CalibPointCount, 7);
        expectOnlyLoadFieldsChanged();
    }

    void expectOnlyLoadFieldsChanged()
    {
        // A subset is enough, because a field that may change can also end up with the value it
        // had. What matters is that nothing outside kLoadChanges differs, such as the results, the
        // chart or the headings.
        EXPECT_THAT(changed(before, snapshot(m)), IsSubsetOf(kLoadChanges));
    }

    TempDir dir;
    PlainMainFields m;
    RecordingUi ui;
    Snapshot before;
};

TEST_F(LoadDataFile, ShowsTheOpenDialog)
{
    loadPath(std::nullopt);
    ASSERT_EQ(ui.dialogsShown.size(), 1u);
    EXPECT_EQ(ui.dialogsShown[0].filter, "File *.dat|*.dat|Text File *.txt |*.txt");
    EXPECT_EQ(ui.dialogsShown[0].defaultExtension, "");
}

// Records what the table and the coefficients hold while the open dialog is up.
class WatchingUi : public RecordingUi
{
public:
    explicit WatchingUi(PlainMainFields &m)
        : m_fields(m)
    { }
    std::optional<std::string> chooseOpenFile(const FileDialogSpec &dialog) override
    {
        // Read inside the dialog call, the one moment that shows whether the clearing came before
        // it. Afterwards a table emptied before the dialog and one emptied after it look the same.
        rowsAtDialog = dataRows(m_fields.StringGrid1);
        coefficientsAtDialog
            = {m_fields.Edit1.text(), m_fields.Edit2.text(), m_fields.Edit3.text()};
        return RecordingUi::chooseOpenFile(dialog);
    }

    Rows rowsAtDialog;
    std::vector<std::string> coefficientsAtDialog;

private:
    PlainMainFields &m_fields;
};

TEST_F(LoadDataFile, EmptiesTableAndCoefficientsBeforeTheDialog)
{
    WatchingUi watching(m);
    MainFields f = m.fields();
    loadDataFileCommand(f, watching); // no answer queued: cancelled

    EXPECT_EQ(watching.rowsAtDialog, padded({}));
    EXPECT_THAT(watching.coefficientsAtDialog, ElementsAre("", "", ""));
    EXPECT_THAT(watching.messages, IsEmpty());
    expectEmptiedAndKept();
}

// Line ends carry no meaning for the reader: numbers are taken in sequence, three to a row,
// whatever white space parts them. The 18 numbers of the example give 6 rows in each of these
// layouts.
TEST_F(LoadDataFile, EveryLayoutLoadsTheSameTable)
{
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"as the program writes it", joined(kExampleRows, "\t", "\r")},
        {"one number per line", joined(kExampleRows, "\n", "\n")},
        {"one row per line, CR LF", joined(kExampleRows, " ", "\r\n")},
        {"one row per line, CR", joined(kExampleRows, " ", "\r")},
        {"all on one line", joined(kExampleRows, " ", " ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh RecordingUi drops the messages and dialogs of the case before, which would
        // otherwise count against this one.
        ui = RecordingUi();
        const std::string path = load(c.bytes);
        expectLoaded(kExampleRows, 6, path);
    }
}

TEST_F(LoadDataFile, LoadsTheCalibrationExample)
{
    const std::string path = ORBELA_EXAMPLES_DIR "/calibration-example.dat";
    loadPath(path);
    expectLoaded(kExampleRows, 6, path);
}

TEST_F(LoadDataFile, ReadsPastALongStretchOfWhiteSpace)
{
    // Longer than one read of the file: the numbers come in later reads, some split between two.
    for (const std::size_t spaces : {65531u, 65533u, 200000u}) {
        SCOPED_TRACE(spaces);
        const std::string path = load(std::string(spaces, ' ') + joined(kExampleRows, "\t", "\r"));
        expectLoaded(kExampleRows, 6, path);
    }
}

TEST_F(LoadDataFile, ReplacesAnEarlierTable)
{
    load(joined(kExampleRows, "\t", "\r"));
    // Three rows follow six, so rows 4 to 6 must come out empty and the count must drop from 6 to
    // 3. The second file has its own name, which shows that Edit12 follows the later load.
    const std::string path = load(
        joined(Rows(kExampleRows.begin(), kExampleRows.begin() + 3), "\t", "\r"), "short.dat");
    expectLoaded(Rows(kExampleRows.begin(), kExampleRows.begin() + 3), 3, path);
}

TEST_F(LoadDataFile, TakesTwentyRowsOfALongerFile)
{
    Rows rows;
    for (int r = 1; r <= 25; ++r)
        rows.push_back({std::to_string(r) + ".5", std::to_string(r), std::to_string(100 + r)});
    const std::string path = load(joined(rows, "\t", "\r\n"));
    // Cut only after all 25 rows are in the file. The last row expected is 20.5, 20, 120; the five
    // behind it are dropped without a message, and the point count stops at 20.
    rows.resize(20);
    expectLoaded(rows, 20, path);
}

TEST_F(LoadDataFile, PlacesValuesByTheirRules)
{
    // A zero after the first row leaves its cell empty but still takes up its place, so the
    // numbers behind it do not move. Row 5 shows 2.2, an empty cell and 539, and row 6 is
    // unchanged.
    Rows zeroAberrations = kExampleRows;
    zeroAberrations[4] = {"2.2", "0", "539"};
    Rows shownZeroAberrations = zeroAberrations;
    shownZeroAberrations[4][1] = "";

    const struct
    {
        const char *name;
        Rows file;
        Rows shown;
        int pointCount;
    } cases[] = {
        // 17 values placed: the point count is the quotient rounded down.
        {"zero in row 5 leaves its cell empty", zeroAberrations, shownZeroAberrations, 5},
        {"zeros of row 1 are shown",
         {{"0", "0", "500"}, {"0.18", "7", "480"}},
         {{"0", "0", "500"}, {"0.18", "7", "480"}},
         2},
        {"negative values as they are",
         {{"0", "1", "507"}, {"-1", "7", "480"}, {"0.37", "-6", "535"}},
         {{"0", "1", "507"}, {"-1", "7", "480"}, {"0.37", "-6", "535"}},
         3},
        {"general format",
         {{"0.000", "-0", "+500"},
          {"0.180", "2.20", "1e2"},
          {"007", "5.0E-1", "1.23456789012345678"},
          {"1234.5", "10000", "2e3"}},
         {{"0", "0", "500"},
          {"0.18", "2.2", "100"},
          {"7", "0.5", "1.23456789012346"},
          {"1234.5", "10000", "2000"}}, // no thousands separators
         4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui = RecordingUi();
        const std::string path = load(joined(c.file, "\t", "\r"));
        expectLoaded(c.shown, c.pointCount, path);
    }
}

TEST_F(LoadDataFile, ShowsTheLocaleDecimalSeparator)
{
    // Only the display follows the locale. The file keeps its dots and loads as usual, while the
    // table shows 0.18 as "0,18".
    const ScopedFormatSettings comma(FormatSettings {',', "."});
    const std::string path = load(joined(kExampleRows, "\t", "\r"));
    Rows shown = kExampleRows;
    for (Row &row : shown)
        for (std::string &cell : row)
            std::replace(cell.begin(), cell.end(), '.', ',');
    expectLoaded(shown, 6, path);
    EXPECT_EQ(m.StringGrid1.cell(0, 2), "0,18");
}

TEST_F(LoadDataFile, RefusesAFileWithoutData)
{
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"white space only", " \r\n\t"},
        {"Ctrl-Z first",
         "\x1A"
         "0\t1\t507\r0.18\t7\t480\r"},
        {"a single row", "0\t1\t507\r"},
        {"ends inside row 1", "0\t1"},
        {"zero in row 2", "0\t1\t507\r0.18\t0\t480\r0.37\t6\t535\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui = RecordingUi();
        load(c.bytes);
        expectRefused(kNoDataMessage);
    }
}

TEST_F(LoadDataFile, RefusesAFileThatIsNotNumbers)
{
    Rows commaLate = kExampleRows;
    // The bad number comes late on purpose: the rows before it must be taken out of the table
    // again, since a refused file leaves it empty.
    commaLate[5][0] = "2,2"; // after five rows already placed
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"decimal comma", "0\t1\t507\r0,18\t7\t480\r"},
        {"decimal comma in row 6", joined(commaLate, "\t", "\r")},
        {"a letter", "0\t1\t507\r0.18\t7a\t480\r"},
        {"no-break space between numbers",
         "0\xA0"
         "1\xA0"
         "507\r0.18\t7\t480\r"},
        {"DEL between numbers",
         "0\x7F"
         "1\x7F"
         "507\r0.18\t7\t480\r"},
        {"PNG image", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui = RecordingUi();
        load(c.bytes);
        expectRefused(kFormatMessage);
    }
}

TEST_F(LoadDataFile, NamesTheBoundAFilePasses)
{
    const struct
    {
        const char *name;
        std::string bytes;
        const char *says;
    } cases[] = {
        {"a number of 65 characters", "0\t1\t507\r" + std::string(64, '0') + "1\t7\t480\r",
         "\" holds a number of more than 64 characters, longer than any number ORBELA reads."},
        {"blanks beyond 4 MiB", std::string(5 << 20, ' ') + "0\t1\t507\r0.18\t7\t480\r",
         "\" does not give its numbers within its first 4 MiB, the most ORBELA reads of a data "
         "file."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui = RecordingUi();
        const std::string path = load(c.bytes);
        expectRefused("The data file \"" + path + c.says);
    }
}

TEST_F(LoadDataFile, ReadsAFileWithAByteOrderMark)
{
    // The three bytes of the UTF-8 mark are skipped at the start of the file, so the first number
    // still reads as 0.
    const std::string path = load("\xEF\xBB\xBF" + joined(kExampleRows, "\t", "\r\n"));
    expectLoaded(kExampleRows, 6, path);
}

// A file that cannot be opened is reported by a FileError that leaves the command, not by a
// message in the ui. The table is emptied by then, because the clearing comes before the dialog.
TEST_F(LoadDataFile, ThrowsForAFileThatCannotBeOpened)
{
    fs::create_directory(dir.file("folder.dat"));
    for (const std::string &path : {dir.file("missing.dat"), dir.file("folder.dat")}) {
        SCOPED_TRACE(path);
        ui = RecordingUi();
        try {
            loadPath(path);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError &e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(path)); // the error box names the file
        }
        EXPECT_THAT(ui.messages, IsEmpty());
        expectEmptiedAndKept();
    }
}

// Runs `command` on another thread and waits for it a few seconds at most. A hang is a failure;
// `release` then ends the wait where it can (a writer for a FIFO), else the program aborts.
template<typename Command>
void expectDoneWithinSeconds(Command command, const std::function<void()> &release)
{
    // The future from std::async waits in its destructor until the thread has ended. Returning
    // after a timeout would therefore hang as well, which is why the command has to be released or
    // the program aborted.
    auto done = std::async(std::launch::async, command);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        // get() passes on any exception the command threw, so an unexpected one fails the test and
        // is not lost on the other thread.
        done.get();
        return;
    }
    ADD_FAILURE() << "still waiting after 10 seconds";
    if (!release) {
        std::fputs("a hang that cannot be released\n", stderr);
        std::abort();
    }
    release();
    done.wait();
}

TEST_F(LoadDataFile, RefusesAFifoOrADeviceAtOnce)
{
    const std::string fifo = dir.file("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string path;
        std::function<void()> release;
    } cases[] = {
        {fifo, [&] { ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); }},
        {"/dev/zero", {}}, // endless NUL bytes, white space to the reader
        {"/dev/null", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        ui = RecordingUi();
        // Filled on the other thread and read only after expectDoneWithinSeconds() has returned,
        // by which time the command has ended.
        std::string error;
        expectDoneWithinSeconds(
            [&] {
                try {
                    loadPath(c.path);
                } catch (const FileError &e) {
                    error = e.what();
                }
            },
            c.release);
        EXPECT_EQ(error, "Cannot open file \"" + c.path + "\". It is not a regular file");
        EXPECT_THAT(ui.messages, IsEmpty());
        expectEmptiedAndKept();
    }
}

TEST_F(LoadDataFile, NamesTheFullPathOfARelativeName)
{
    writeBytes(dir.file("relative.dat"), joined(kExampleRows, "\t", "\r"));
    {
        const ScopedCurrentPath inside(dir.path());
        loadPath("relative.dat");
    }
    // canonical() resolves symbolic links in the temporary directory's path, as the system does
    // when it reports the current directory. Without it the two names could differ for the same
    // file.
    expectLoaded(kExampleRows, 6, (fs::canonical(dir.path()) / "relative.dat").string());
}

// ---------------------------------------------------------------------------------------------
// Save data as...

class SaveDataFile : public testing::Test
{
protected:
    void SetUp() override
    {
        fillAll(m);
        // The example rows replace the filler, and the snapshot is taken after them. Saving must
        // leave the table as it is, so it counts as unchanged from here.
        fillRows(m.StringGrid1, kExampleRows);
        before = snapshot(m);
    }

    void save(const std::optional<std::string> &answer)
    {
        ui.fileAnswers.push_back(answer);
        MainFields f = m.fields();
        saveDataFileCommand(f, ui);
    }

    // A save that failed: nothing changed at all.
    void expectNothingChanged()
    {
        EXPECT_THAT(changed(before, snapshot(m)), IsEmpty());
        EXPECT_THAT(ui.messages, IsEmpty());
    }

    // A save that succeeded: Edit12 names the file, nothing else changed.
    void expectSaved(const std::string &path)
    {
        EXPECT_EQ(m.Edit12.text(), "File Name: " + path);
        EXPECT_THAT(changed(before, snapshot(m)), IsSubsetOf(std::set<std::string> {"Edit12"}));
        EXPECT_THAT(ui.messages, IsEmpty());
    }

    TempDir dir;
    PlainMainFields m;
    RecordingUi ui;
    Snapshot before;
};

// Tabs part the cells and a CR ends each row, the last one included: 66 bytes in all. Written out
// in full, so that the check does not depend on the helper that joins rows for the load tests.
const std::string kExampleBytes
    = "0\t1\t507\r0.18\t7\t480\r0.37\t6\t535\r0.73\t20\t500\r1.47\t67\t491\r2.2\t139\t539\r";

TEST_F(SaveDataFile, ShowsTheSaveDialog)
{
    save(std::nullopt);
    ASSERT_EQ(ui.dialogsShown.size(), 1u);
    EXPECT_EQ(ui.dialogsShown[0].filter, "Dat *.dat|*.dat|Text *.txt|*.txt");
    EXPECT_EQ(ui.dialogsShown[0].defaultExtension, "txt");
}

TEST_F(SaveDataFile, CancelChangesNothing)
{
    save(std::nullopt);
    expectNothingChanged();
    EXPECT_THAT(dir.names(), IsEmpty());
}

TEST_F(SaveDataFile, WritesTheTableByteForByte)
{
    const std::string path = dir.file("table.dat");
    save(path);
    EXPECT_EQ(readBytes(path), kExampleBytes);
    expectSaved(path);
    EXPECT_THAT(dir.names(), ElementsAre("table.dat")); // no temporary file left behind
}

TEST_F(SaveDataFile, NameWithoutExtensionGetsTxt)
{
    // The name comes back as "table.txt", and Edit12 has to show that name and not the one that
    // was answered.
    save(dir.file("table"));
    EXPECT_EQ(readBytes(dir.file("table.txt")), kExampleBytes);
    expectSaved(dir.file("table.txt"));
    EXPECT_THAT(dir.names(), ElementsAre("table.txt"));
}

TEST_F(SaveDataFile, ReplacesAnExistingFileWithoutAsking)
{
    const std::string path = dir.file("table.dat");
    // The old file is 1002 bytes long against 66 for the table, so a write over its start that did
    // not shorten it would leave a tail and fail.
    writeBytes(path, std::string(1000, 'o') + "\r\n");
    save(path);
    EXPECT_EQ(readBytes(path), kExampleBytes);
    expectSaved(path);
    EXPECT_THAT(dir.names(), ElementsAre("table.dat"));
}

TEST_F(SaveDataFile, ReplacesTheTargetOfASymbolicLink)
{
    const std::string target = dir.file("target.dat");
    writeBytes(target, "old");
    // The link is relative and so resolves within its own directory. The save must write through
    // it: the link stays a link, its target gets the new bytes, and Edit12 shows the name of the
    // link.
    fs::create_symlink("target.dat", dir.file("link.dat"));
    save(dir.file("link.dat"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.dat")));
    EXPECT_EQ(readBytes(target), kExampleBytes);
    expectSaved(dir.file("link.dat"));
    EXPECT_THAT(dir.names(), ElementsAre("link.dat", "target.dat"));
}

TEST_F(SaveDataFile, SavesUnderTheLongestNameTheDirectoryAllows)
{
    // Whatever the write does on the side must fit in the same directory's name limit.
    const long longest = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // pathconf() returns -1 when there is no limit or on an error. This stops the test before the
    // subtraction below could turn negative and become a huge size. With a limit of 255 the name
    // is 251 letters and ".dat".
    ASSERT_GT(longest, 4);
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".dat";
    save(dir.file(name));
    EXPECT_EQ(readBytes(dir.file(name)), kExampleBytes);
    expectSaved(dir.file(name));
    EXPECT_THAT(dir.names(), ElementsAre(name));
}

TEST_F(SaveDataFile, EmptyTableWritesAnEmptyFile)
{
    fillRows(m.StringGrid1, {});
    // Taken again because the test itself has just emptied the table; against the snapshot from
    // SetUp() those cells would count as changed by the save.
    before = snapshot(m);
    const std::string path = dir.file("empty.dat");
    save(path);
    EXPECT_EQ(fs::file_size(path), 0u);
    expectSaved(path);
}

TEST_F(SaveDataFile, ThrowsWhenTheFileCannotBeWritten)
{
    writeBytes(dir.file("plain"), "a regular file");
    fs::create_directory(dir.file("folder.dat"));
    for (const std::string &path :
         {dir.file("missing/table.dat"), dir.file("plain/table.dat"), dir.file("folder.dat")}) {
        SCOPED_TRACE(path);
        try {
            save(path);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError &e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(path));
        }
        expectNothingChanged();
    }
    EXPECT_EQ(readBytes(dir.file("plain")), "a regular file");
    EXPECT_TRUE(fs::is_empty(dir.file("folder.dat")));
    EXPECT_THAT(dir.names(), ElementsAre("folder.dat", "plain"));
}

TEST_F(SaveDataFile, ThrowsForAReadOnlyDirectory)
{
    // Permission bits do not hold root back, so the save would succeed for root and the test would
    // prove nothing.
    if (ranAsUnprivilegedUser())
        return;
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(save(locked + "/table.dat"), FileError);
    // Made writable again before the checks, so that anything in it can be removed with the
    // temporary directory.
    fs::permissions(locked, fs::perms::owner_all);
    expectNothingChanged();
    EXPECT_TRUE(fs::is_empty(locked));
}

// Lowers the file-size limit of the process while it lives, so that writing a file fails even
// for root; the signal that would end the process is ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignored before the limit is lowered, so there is no moment when a write could end the
        // process. With the signal ignored, a write beyond the limit fails with an error that the
        // command can report. The destructor undoes the two in reverse order.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        // Only the soft limit is lowered. An ordinary process may raise it back up to the hard
        // limit, but could not raise a lowered hard limit again. The limit covers every file the
        // process writes, so it should be held only briefly.
        lowered.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    bool set() const { return m_set; }

private:
    rlimit m_previous {};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

TEST_F(SaveDataFile, FailedWriteLeavesTheOldFileIntact)
{
    const std::string path = dir.file("table.dat");
    const std::string old = "0\t1\t500\r";
    writeBytes(path, old);
    bool thrown = false;
    {
        const FileSizeLimit limit(16); // well short of the table's 66 bytes
        ASSERT_TRUE(limit.set());
        try {
            save(path);
        } catch (const FileError &) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(readBytes(path), old);
    expectNothingChanged();
    EXPECT_THAT(dir.names(), ElementsAre("table.dat")); // the unfinished temporary file is gone
}

TEST_F(SaveDataFile, NamesTheFullPathOfARelativeName)
{
    {
        const ScopedCurrentPath inside(dir.path());
        save("relative.dat");
    }
    EXPECT_EQ(readBytes(dir.file("relative.dat")), kExampleBytes);
    expectSaved((fs::canonical(dir.path()) / "relative.dat").string());
}

// ---------------------------------------------------------------------------------------------
// Save and load again

TEST(SaveAndLoad, GivesBackTheSameTable)
{
    const struct
    {
        const char *name;
        FormatSettings settings;
        Rows typed;
    } cases[] = {
        {"full-stop locale", FormatSettings {'.', ","}, kExampleRows},
        {"comma locale",
         FormatSettings {',', "."},
         {{"0", "1", "507"}, {"0,18", "7", "480"}, {"0,37", "6", "535"}, {"2,2", "139", "539"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the fields are filled and held for both the save and the load, so the table
        // is written and read back under one locale.
        const ScopedFormatSettings locale(c.settings);
        TempDir dir;
        const std::string path = dir.file("round.dat");
        PlainMainFields m;
        MainFields f = m.fields();
        setUpMainFields(f);
        fillRows(m.StringGrid1, c.typed);
        RecordingUi ui;
        // The first answer goes to the save dialog, the second to the open dialog.
        ui.fileAnswers = {path, path};
        saveDataFileCommand(f, ui);

        const std::string bytes = readBytes(path);
        // The file has dots in either locale: a typed "0,18" is stored as "0.18", so a file saved
        // under one locale can be loaded under the other.
        EXPECT_EQ(bytes.find(','), std::string::npos);
        std::string expected = joined(c.typed, "\t", "\r");
        std::replace(expected.begin(), expected.end(), ',', '.');
        EXPECT_EQ(bytes, expected);

        // Overwrites the table so that the rows compared below can only come from the file.
        fillRows(m.StringGrid1, {{"stale", "stale", "stale"}});
        loadDataFileCommand(f, ui);
        EXPECT_EQ(dataRows(m.StringGrid1), padded(c.typed));
        EXPECT_EQ(m.fit.CalibPointCount, c.typed.size());
        EXPECT_THAT(ui.messages, IsEmpty());
    }
}

} // namespace
} // namespace orbela
