/*
 * Gives the tool windows their common frame: the top bar, the stale notice, the Count cycle and
 * the memory of typed inputs. A window registers its inputs with watchInputs, its result widgets
 * with showsResults and its button with setCountButton. A successful Count makes the results
 * Current, a later change of a watched input makes them Stale, and a report opens from the button
 * only while they are Current. While Count or Clear runs, m_writing keeps the window's own changes
 * to its inputs from counting as the user's. On destruction the inputs can be stored for the next
 * window of the same kind.
 */
#include "assessment/tool_window.h"

#include "reports/report_window.h"
#include "widgets/chart_export.h"
#include "widgets/guarded.h"
#include "widgets/results_table.h"
#include "widgets/widget_builders.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace orbela {

namespace {

constexpr int kTopBarHeight = 38;
constexpr double kStaleChartOpacity = 0.3;

// Shows a chart faded or whole: every item of its scene, so what a window paints over the chart
// itself (the batch's bars) fades with it.
void fadeChart(QGraphicsView *view, bool faded)
{
    if (!view->scene())
        return;
    // Opacity passes from a parent item to its children, so it is set on the top-level items
    // alone; set on both, a child would show at 0.3 * 0.3 = 0.09.
    for (QGraphicsItem *item : view->scene()->items())
        if (!item->parentItem())
            item->setOpacity(faded ? kStaleChartOpacity : 1.0);
}

} // namespace

// A kind not listed here gets the bare program name, so a new kind of window needs its own case.
QString toolWindowTitle(WindowKind kind)
{
    const char *shows = "";
    switch (kind) {
    case WindowKind::CurveUncertainty:
        shows = "Dose with curve uncertainty";
        break;
    case WindowKind::CharacteristicLimits:
        shows = "Decision threshold and detection limit";
        break;
    case WindowKind::Batch:
        shows = "Batch of samples";
        break;
    case WindowKind::Translocations:
        shows = "Translocations by FISH";
        break;
    case WindowKind::Interlaboratory:
        shows = "Interlaboratory comparison";
        break;
    case WindowKind::Micronuclei:
        shows = "Dose from micronuclei (CBMN)";
        break;
    case WindowKind::MixedField:
        shows = "Mixed neutron and gamma field";
        break;
    case WindowKind::CellDistributions:
        shows = "Calibration from cell distributions";
        break;
    default:
        return QStringLiteral("ORBELA");
    }
    return QString::fromUtf8(shows) + QStringLiteral(" \u2014 ORBELA");
}

ToolWindow::ToolWindow(WindowKind kind, WindowFrame frame, QSize clientSize,
                       const QString & /*mainCaption*/)
    : SecondaryWindow(kind, frame, clientSize, toolWindowTitle(kind))
{
    // Placed by hand at first; a window that calls layOutUnderTopBar hands the bar over to its
    // layout.
    TopBar = named(new QWidget(this), "TopBar");
    TopBar->setFixedHeight(kTopBarHeight);
    TopBar->setGeometry(0, 0, clientSize.width(), kTopBarHeight);
    m_topRow = new QHBoxLayout(TopBar);
    m_topRow->setContentsMargins(8, 6, 8, 7);
    m_topRow->setSpacing(4);
    // The stretch must be in the row before the first addTopButton, which inserts in front of the
    // last item.
    m_topRow->addStretch(1);
    CloseButton = addTopButton("CloseButton", QStringLiteral("Cl&ose"));
    MinimizeButton = addTopButton("MinimizeButton", QStringLiteral("&Minimized"));
    ClearButton = addTopButton("ClearButton", QStringLiteral("C&lear"));
    ReportButton = addTopButton("ReportButton", QStringLiteral("View &report"));
    connectGuarded(CloseButton, &QPushButton::clicked, this, &ToolWindow::closeClick);
    connectGuarded(MinimizeButton, &QPushButton::clicked, this, &ToolWindow::minimizeClick);
    connectGuarded(ClearButton, &QPushButton::clicked, this, &ToolWindow::clearClick);
    connectGuarded(ReportButton, &QPushButton::clicked, this, &ToolWindow::reportClick);

    StaleNotice = named(new QLabel(QString::fromUtf8(kStaleResultsNotice), this), "StaleNotice");
    StaleNotice->setTextFormat(Qt::PlainText);
    StaleNotice->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    // No layout holds the notice yet, so it takes its size from its text here.
    StaleNotice->adjustSize();
    StaleNotice->hide();

    // Esc closes the window from wherever the focus is, the fields that discard the key too.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this,
            [this] { guarded(this, [this] { escapePressed(); }); });
}

namespace {

// What was typed into each kind of window when it last closed, by the inputs' names: the next
// window of the kind shows it again, while the program runs.
using KeptInputs = std::map<std::string, QStringList>;
// The map lives in the function and is built on first use; nothing is written to disk.
std::map<WindowKind, KeptInputs> &keptInputs()
{
    static std::map<WindowKind, KeptInputs> kept;
    return kept;
}

// An input's value as texts: a field's text, a choice's index, a box's state, a table's cells
// (a table of a model of its own, as the batch's samples, is not kept).
std::optional<QStringList> inputValue(const QWidget *input)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(input))
        return QStringList {edit->text()};
    if (const auto *combo = qobject_cast<const QComboBox *>(input))
        return QStringList {QString::number(combo->currentIndex())};
    if (const auto *button = qobject_cast<const QAbstractButton *>(input))
        return QStringList {button->isChecked() ? QStringLiteral("1") : QStringLiteral("0")};
    if (const auto *table = qobject_cast<const QTableWidget *>(input)) {
        QStringList cells;
        // Cells go row by row, a missing item as an empty text so that positions stay fixed: in a
        // table of 3 columns, row 1, column 2 is at index 1 * 3 + 2 = 5. setInputValue reads them
        // in the same order.
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column) {
                const QTableWidgetItem *item = table->item(row, column);
                cells << (item ? item->text() : QString());
            }
        return cells;
    }
    return std::nullopt;
}

// The reverse of inputValue, with the same order of widget types. Setting a value fires the
// widget's change signals as typing does.
void setInputValue(QWidget *input, const QStringList &value)
{
    if (value.isEmpty())
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(input)) {
        edit->setText(value.front());
    } else if (auto *combo = qobject_cast<QComboBox *>(input)) {
        combo->setCurrentIndex(value.front().toInt());
    } else if (auto *button = qobject_cast<QAbstractButton *>(input)) {
        button->setChecked(value.front() == QStringLiteral("1"));
    } else if (auto *table = qobject_cast<QTableWidget *>(input)) {
        // A table whose size has changed since keeps its present cells, as the stored positions
        // would no longer fit.
        if (value.size() != table->rowCount() * table->columnCount())
            return;
        int i = 0;
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column) {
                const QString &text = value[i++];
                // An existing item is reused, which keeps its flags and format; a new one is made
                // only for a text to show, and the table takes ownership of it.
                if (QTableWidgetItem *item = table->item(row, column))
                    item->setText(text);
                else if (!text.isEmpty())
                    table->setItem(row, column, new QTableWidgetItem(text));
            }
    }
}

} // namespace

// The child widgets are destroyed later, by the base class, so the inputs can still be read here.
// The connections go first: a signal from a dying child would otherwise call inputsChanged on
// members already gone.
ToolWindow::~ToolWindow()
{
    // The inputs outlive this part of the window, and their models signal as they go.
    for (const QMetaObject::Connection &connection : m_inputConnections)
        disconnect(connection);
    if (m_keepsInputs) {
        KeptInputs kept;
        for (const QWidget *input : m_inputs)
            if (const std::optional<QStringList> value = inputValue(input);
                value && !input->objectName().isEmpty())
                kept[input->objectName().toStdString()] = *value;
        // Replaces the whole entry of this kind, so with two windows of one kind the last one
        // destroyed wins. Inputs without an object name are left out, having no key.
        keptInputs()[kind()] = kept;
    }
}

// Sets a flag that is read in the destructor, so it may be called at any time before that.
void ToolWindow::keepInputs()
{
    m_keepsInputs = true;
}

// Call after watchInputs, since it goes through the inputs registered so far. True means that an
// earlier window of this kind left an entry, even if no name in it matches.
bool ToolWindow::restoreKeptInputs()
{
    const auto found = keptInputs().find(kind());
    if (found == keptInputs().end())
        return false;
    for (QWidget *input : m_inputs) {
        const auto value = found->second.find(input->objectName().toStdString());
        if (value != found->second.end())
            setInputValue(input, value->second);
    }
    return true;
}

// A window still open is not affected, and stores its inputs again when it is destroyed if it
// keeps them.
void forgetKeptInputs()
{
    keptInputs().clear();
}

QPushButton *ToolWindow::addTopButton(const char *name, const QString &text)
{
    auto *button = named(new QPushButton(text, TopBar), name);
    button->setFixedHeight(25);
    button->setMinimumWidth(80);
    // Before the stretch that keeps the row at the left.
    m_topRow->insertWidget(m_topRow->count() - 1, button);
    return button;
}

QVBoxLayout *ToolWindow::layOutUnderTopBar()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(TopBar);
    return outer;
}

// The stretch is the last item throughout. With four buttons the notice goes in at index 4 of 5
// items; the count is then 6, and the spacing goes in at index 4 too, which pushes the notice to 5
// and puts the gap between it and the buttons.
void ToolWindow::placeNoticeInTopRow()
{
    StaleNotice->setParent(TopBar);
    m_topRow->insertWidget(m_topRow->count() - 1, StaleNotice);
    m_topRow->insertSpacing(m_topRow->count() - 2, 8);
}

// The command interface is built around this button.
void ToolWindow::setCountButton(QPushButton *button)
{
    m_countButton = button;
    m_ui = std::make_unique<WindowCommandUi>(this, button);
    connectGuarded(button, &QPushButton::clicked, this, &ToolWindow::countClick);
}

// Runs a command with m_writing set. The guard restores the former value rather than false, so a
// nested call does not end the outer one's protection, and it does so on an exception too; a flag
// left set would stop later edits from marking results stale.
template<typename F> void ToolWindow::writing(F &&command)
{
    const bool was = std::exchange(m_writing, true);
    struct Restore
    {
        bool &flag;
        bool was;
        ~Restore() { flag = was; }
    } restore {m_writing, was};
    std::forward<F>(command)();
}

void ToolWindow::countClick()
{
    // Enter counts only where the button would.
    if (m_countButton && !m_countButton->isEnabled())
        return;
    // A Count that refuses, or fails, leaves no results behind: those shown go first.
    setResults(Results::None);
    bool counted = false;
    // If count() returns false or throws, the state stays at None.
    writing([&] { counted = count(); });
    if (counted)
        setResults(Results::Current);
}

void ToolWindow::clearClick()
{
    // The results may still be Current while clear() empties the fields; without writing() each
    // emptied input would mark them stale.
    writing([&] { clear(); });
    setResults(Results::None);
}

// Refuses for None as well as for Stale. viewReport makes no such check itself.
void ToolWindow::reportClick()
{
    if (m_results != Results::Current) {
        ui().message(kStaleReportMessage);
        return;
    }
    viewReport();
}

void ToolWindow::viewReport()
{
    TForm2 *report = TForm2::openFrom(this);
    writeReport(*report);
}

void ToolWindow::closeClick()
{
    closing();
    closeAndRestoreMain();
}

void ToolWindow::minimizeClick()
{
    minimizeWithMain();
}

void ToolWindow::watchInputs(std::initializer_list<QWidget *> inputs)
{
    watchInputs(std::vector<QWidget *>(inputs));
}

// Connects each input by its widget type, and keeps the connections for the destructor to cut.
// Line edits and combo boxes also count on Enter; buttons and tables do not.
void ToolWindow::watchInputs(const std::vector<QWidget *> &inputs)
{
    m_inputs.insert(m_inputs.end(), inputs.begin(), inputs.end());
    for (QWidget *input : inputs) {
        auto changed = [this] { inputsChanged(); };
        auto &c = m_inputConnections;
        if (auto *edit = qobject_cast<QLineEdit *>(input)) {
            c.push_back(connect(edit, &QLineEdit::textChanged, this, changed));
            countOnEnter(edit);
        } else if (auto *combo = qobject_cast<QComboBox *>(input)) {
            c.push_back(connect(combo, &QComboBox::currentIndexChanged, this, changed));
            countOnEnter(combo);
        } else if (auto *button = qobject_cast<QAbstractButton *>(input)) {
            c.push_back(connect(button, &QAbstractButton::toggled, this, changed));
        } else if (auto *view = qobject_cast<QAbstractItemView *>(input)) {
            // The signals come from the model the view has now, so a view must have its final
            // model before it is watched.
            QAbstractItemModel *model = view->model();
            c.push_back(connect(model, &QAbstractItemModel::dataChanged, this, changed));
            c.push_back(connect(model, &QAbstractItemModel::rowsMoved, this, changed));
            c.push_back(connect(model, &QAbstractItemModel::rowsInserted, this, changed));
            c.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this, changed));
            c.push_back(connect(model, &QAbstractItemModel::modelReset, this, changed));
        }
    }
}

void ToolWindow::countOnEnter(QWidget *field)
{
    m_enterFields.push_back(field);
    field->installEventFilter(this);
}

// Registers the widgets that setResults fades or disables, and equips charts and tables according
// to their type.
void ToolWindow::showsResults(std::initializer_list<QWidget *> results)
{
    m_resultWidgets.insert(m_resultWidgets.end(), results.begin(), results.end());
    for (QWidget *widget : results)
        if (auto *chart = qobject_cast<QGraphicsView *>(widget))
            offerChartSaving(chart);
        else if (auto *table = qobject_cast<QTableView *>(widget))
            setUpResultsTable(table);
}

// Changes from None are ignored, as there is nothing to go stale. Typing the old value back does
// not undo Stale; that takes a new Count or a Clear.
void ToolWindow::inputsChanged()
{
    if (!m_writing && m_results == Results::Current)
        setResults(Results::Stale);
}

void ToolWindow::resultsCounted()
{
    setResults(Results::Current);
}

void ToolWindow::resultsCleared()
{
    setResults(Results::None);
}

// The one place where the state and its look change together. Charts are faded rather than
// disabled, other widgets disabled. None and Current look the same here, and no contents are
// emptied; that is left to the window's own commands.
void ToolWindow::setResults(Results results)
{
    m_results = results;
    const bool stale = results == Results::Stale;
    StaleNotice->setVisible(stale);
    for (QWidget *widget : m_resultWidgets)
        if (auto *chart = qobject_cast<QGraphicsView *>(widget))
            fadeChart(chart, stale);
        else
            widget->setEnabled(!stale);
}

bool ToolWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a field counts; the fields' own key filters discard it, so it is taken here first.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && std::find(m_enterFields.begin(), m_enterFields.end(), watched)
                != m_enterFields.end()) {
            // The cast is sound because countOnEnter, which fills m_enterFields, takes widgets
            // only.
            auto *field = static_cast<QWidget *>(watched);
            if (field->isEnabled() && isEnabled())
                guarded(this, [this] { countClick(); });
            // The key is consumed even when the field or the window is disabled, so Enter in these
            // fields goes no further.
            return true;
        }
    }
    return SecondaryWindow::eventFilter(watched, event);
}

} // namespace orbela
