#pragma once

#include "assessment/interlaboratory_table.h"
#include "assessment/tool_window.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScatterSeries;
class QTableWidget;
class QValueAxis;

namespace orbela {

class ZoomChartView;

// An interlaboratory comparison: the laboratories' reported doses (typed, pasted from a
// spreadsheet or opened from CSV), the assigned value, and each laboratory's scores, verdicts and
// triage category, with a chart of one score per laboratory.
class InterlaboratoryWindow : public ToolWindow
{
    Q_OBJECT

public:
    explicit InterlaboratoryWindow(const QString &mainCaption);
    ~InterlaboratoryWindow() override;

    static InterlaboratoryWindow *openFrom(QWidget *opener);

    // The laboratories as typed: rows with nothing in them are left out; throws Error naming a
    // row whose dose is missing and ConversionError naming a text that is no number.
    std::vector<LaboratoryResult> typedLaboratories() const;
    // Replaces the table's laboratories.
    void setLaboratories(const std::vector<LaboratoryResult> &laboratories);
    // Pastes tab-separated text (a spreadsheet's copy) from the current cell, adding rows.
    void pasteText(const QString &text);

    void OpenClick();
    void SaveClick();

    QPushButton *CountButton = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QTableWidget *Laboratories = nullptr;
    QRadioButton *ReferenceOption = nullptr;
    QRadioButton *ConsensusOption = nullptr;
    QLineEdit *ReferenceDose = nullptr;
    QLineEdit *ReferenceUncertainty = nullptr;
    QLineEdit *SigmaPt = nullptr;
    QLineEdit *CategoryLimits = nullptr;
    QLineEdit *RobustMean = nullptr;
    QLineEdit *RobustSd = nullptr;
    QLineEdit *RobustMeanUncertainty = nullptr;
    QLineEdit *Iterations = nullptr;
    QLineEdit *AssignedValue = nullptr;
    QLineEdit *AssignedUncertainty = nullptr;
    QLineEdit *ReferenceCategory = nullptr;
    QPlainTextEdit *Notes = nullptr;
    QTableWidget *Scores = nullptr;
    QComboBox *ChartScore = nullptr;
    ZoomChartView *Chart = nullptr;

protected:
    bool count() override;
    void clear() override;
    void writeReport(ReportView &report) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InterlaboratoryTexts typedTexts() const;
    void showResult();
    void drawChart();
    void keepOneEmptyRow();
    void tableEdited();

    std::string m_mainCaption;
    std::optional<InterlaboratoryResult> m_result;
    InterlaboratoryTexts m_countedTexts;
    QScatterSeries *m_points = nullptr;
    QScatterSeries *m_marked = nullptr;
    QLineSeries *m_lines[4] = {};
    QValueAxis *m_labAxis = nullptr;
    QValueAxis *m_scoreAxis = nullptr;
};

} // namespace orbela
