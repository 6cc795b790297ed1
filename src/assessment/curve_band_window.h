#pragma once

#include "assessment/curve_band_chart.h"
#include "assessment/curve_group.h"
#include "assessment/tool_window.h"
#include "calibration/curve_file.h"
#include "widgets/widget_fields.h"

#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QTableWidget;
class QVBoxLayout;

namespace orbela {

class ZoomChartView;

// A window that reads a dose off a curve with its covariance and draws the curve's band: its
// curve group, its table of methods, its notes and its chart with the band's level. It does what
// every such window does with them: takes the main window's curve (openCurveWindow), notes a curve
// kept from its last use, reads a curve file or the distributions' fit into the group, redraws the
// chart at the other level and forgets its results when its curve is replaced.
//
// A window builds its widgets with the make... functions, then calls connectCurveBand, and
// answers the hooks with its own commands.
class CurveBandWindow : public ToolWindow
{
    Q_OBJECT

public:
    ~CurveBandWindow() override;

    // What openCurveWindow does to a window that takes the main window's curve, and to one that
    // kept what was typed (the note where its curve is not the main window's fit).
    void takeMainCurve(const MainFields &main);
    void keptOver(const MainFields &main);
    // The results and what the window keeps of them gone, the inputs as they are.
    void forgetResults();

    CurveGroup *Curve = nullptr; // the curve with its covariance
    QTableWidget *Methods = nullptr;
    QComboBox *ChartLevel = nullptr;
    ZoomChartView *Chart = nullptr;
    CurveBandChart Band; // the chart's axes and series
    QPlainTextEdit *Notes = nullptr;

protected:
    // Named `objectName`, at least `leastSize` large.
    CurveBandWindow(WindowKind kind, const char *objectName, QSize clientSize, QSize leastSize,
                    const QString &mainCaption, CurveAssay assay);

    // The window's body under its row of buttons: one frame captioned `caption` ("GroupBox1")
    // with the inputs' column at its left, `inputsWidth` wide and scrolling where the window is
    // too low for them, and the results' column taking the rest.
    struct Columns
    {
        QGroupBox *frame;
        QWidget *inputsParent; // the inputs' groups are its children, in the inputs layout
        QVBoxLayout *inputs, *results;
    };
    Columns layOutColumns(const QString &caption, int inputsWidth);
    // The widgets, named as every such window names them; their sizes are the window's.
    void makeMethodsTable(QWidget *parent, int rows, int columns, int rowHeight);
    void makeChartLevel(QWidget *parent);
    void makeChart(QWidget *parent, const QString &yieldUnit);
    void makeNotes(QWidget *parent);
    // After the widgets are made: their fields, the chart level's redraw and the curve group's
    // "Open curve file..." (and "Take the distributions' fit" where `takesDistributionsFit`).
    void connectCurveBand(CellToolTip methodsToolTip = {}, bool takesDistributionsFit = false);

    // The input that takes the focus when the window shows.
    virtual QWidget *firstInput() = 0;
    void showEvent(QShowEvent *event) override;

    CurveChartFields chartFields();
    void fitChartToResults();
    void clear() final;

    // The window's own part of each command on its curve.
    virtual void showMainCurve(const MainFields &main) = 0; // the main window's curve taken
    virtual void keepOver(const MainFields &main) = 0; // its results cleared for a kept curve
    virtual void curveReplaced(const std::string &note) = 0; // a file's curve, its notes
    virtual void clearFields() = 0; // "Clear": the results' fields and the chart
    virtual void dropResults() = 0; // what the window keeps of its results
    virtual void drawShownChart() = 0; // the shown result drawn again at the chart's level

    std::string m_mainCaption;
    WidgetFields m_fields;
    std::unique_ptr<TextField> m_chartLevel, m_notes;
    std::unique_ptr<Grid> m_methods;

private:
    void chartLevelChanged();
    void takeCurve(const std::optional<std::string> &note);

    CurveAssay m_assay;
};

// A CurveBandWindow whose Count's evaluation is a Result, kept while its results are shown and
// drawn by drawResultChart.
template<typename Result> class CurveBandWindowOf : public CurveBandWindow
{
public:
    // The last Count's evaluation, while its results are shown.
    const std::optional<Result> &shown() const { return m_shown; }

protected:
    using CurveBandWindow::CurveBandWindow;

    // The window's Count command on its fields.
    virtual std::optional<Result> countCommand() = 0;

    bool count() override
    {
        m_shown = countCommand();
        fitChartToResults();
        return m_shown.has_value();
    }
    void dropResults() override { m_shown.reset(); }
    void drawShownChart() override { drawResultChart(chartFields(), m_shown); }

    std::optional<Result> m_shown;
};

} // namespace orbela
