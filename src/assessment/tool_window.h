#pragma once

#include "widgets/widget_fields.h"
#include "widgets/window_lifecycle.h"

#include <initializer_list>
#include <memory>
#include <vector>

class QGraphicsView;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QPushButton;

namespace orbela {

class ReportView;

inline const char *const kStaleResultsNotice
    = "The inputs changed after this Count: press Count for new results.";
inline const char *const kStaleReportMessage
    = "Press Count first: the results do not belong to the inputs shown.";

// The title of an Assessment window: what it shows, then the program ("Batch of samples —
// ORBELA"), so the task switcher and the window list tell the windows apart.
QString toolWindowTitle(WindowKind kind);

// The frame of every window of the Assessment menu: the row of buttons across the top (Close,
// Minimized, Clear, View report, and a window's own after them), Esc to close, Enter in an input
// field to count, and whether the results shown belong to the inputs shown.
//
// A result is current from the Count that made it until an input changes; it is then greyed
// under one line that says so, and no report is made of it. A Count starts from no results, so a
// refused one leaves none behind. The window names its inputs (watchInputs) and its results
// (showsResults); it counts, clears and writes its report in the three hooks.
class ToolWindow : public SecondaryWindow
{
    Q_OBJECT

public:
    enum class Results {
        None, // no Count yet, or the last one refused or was cleared
        Current, // the last Count's, for the inputs shown
        Stale, // the last Count's, but an input changed since
    };

    // Titled by what it shows (toolWindowTitle); the main window's caption is its reports' first
    // line, which each window keeps for itself.
    ToolWindow(WindowKind kind, WindowFrame frame, QSize clientSize, const QString &mainCaption);
    ~ToolWindow() override;

    Results results() const { return m_results; }
    // The inputs kept from the last window of this kind (keepInputs); false where none closed yet.
    bool restoreKeptInputs();

    void countClick();
    void clearClick();
    void reportClick();
    void closeClick();
    void minimizeClick();

    QWidget *TopBar = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *MinimizeButton = nullptr;
    QPushButton *ClearButton = nullptr;
    QPushButton *ReportButton = nullptr;
    QLabel *StaleNotice = nullptr; // shown above the results while they are out of date

protected:
    // Runs the window's Count; whether it left results of the inputs shown. A Count that ends
    // later (the batch's) returns false and calls resultsCounted() when its results stand.
    virtual bool count() = 0;
    virtual void clear() = 0;
    // Writes the current results into the report, opened and cleared for it (the report window's
    // view; a test's or a file's text as well).
    virtual void writeReport(ReportView &report) = 0;
    // View report with current results: opens the report window and writes the report into it.
    // A window whose report takes long prepares it first, then opens the window.
    virtual void viewReport();
    // Before the window closes by Close or Esc.
    virtual void closing() { }
    // Esc: closes the window.
    virtual void escapePressed() { closeClick(); }

    // A button of the window's own, after the frame's.
    QPushButton *addTopButton(const char *name, const QString &text);
    // The window's layout, the row of buttons at its top: a window adds its body below.
    QVBoxLayout *layOutUnderTopBar();
    // The line that says the results are out of date goes in the row of buttons, after them.
    void placeNoticeInTopRow();
    // The button of the window's Count, which shows the busy cursor while it runs.
    void setCountButton(QPushButton *button);
    CommandUi &ui() { return *m_ui; }

    // A change of any of these widgets' values makes the results out of date; Enter in a field
    // among them counts.
    void watchInputs(std::initializer_list<QWidget *> inputs);
    void watchInputs(const std::vector<QWidget *> &inputs);
    // What was typed into the inputs is kept when the window closes (by Close or Esc) and shown
    // again by the next window of its kind while the program runs (restoreKeptInputs).
    void keepInputs();
    // Enter in this field counts, but its changes leave the results as they are.
    void countOnEnter(QWidget *field);
    // What shows the results: greyed while they are out of date, a chart faded. A chart gets the
    // context menu that saves it (offerChartSaving), a table the keys and the copy of a table of
    // results (setUpResultsTable).
    void showsResults(std::initializer_list<QWidget *> results);

    // An input changed in a way no watched widget signals (a row of a table model).
    void inputsChanged();
    // The results now belong to the inputs shown (a batch at its end).
    void resultsCounted();
    // The results are gone (the window's inputs were replaced).
    void resultsCleared();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setResults(Results results);
    // Runs `command` with the inputs' change signals taken as its own writes.
    template<typename F> void writing(F &&command);

    QHBoxLayout *m_topRow = nullptr;
    std::unique_ptr<WindowCommandUi> m_ui;
    QPushButton *m_countButton = nullptr;
    std::vector<QWidget *> m_enterFields, m_resultWidgets, m_inputs;
    bool m_keepsInputs = false;
    std::vector<QMetaObject::Connection> m_inputConnections;
    Results m_results = Results::None;
    bool m_writing = false;
};

// Forgets what the windows kept (each test starts from none).
void forgetKeptInputs();

} // namespace orbela
