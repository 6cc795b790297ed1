/*
 * Runs the interlaboratory window: typed, pasted or opened laboratories and settings go in as
 * texts, and a count turns them into scores, a table and a chart. Input edits go through
 * inputsChanged(), while count() rereads every cell, so the table widget itself holds the
 * laboratories. m_result is the one result that the fields, the scores, the chart, the report and
 * the saved table draw on, and it is empty until a count succeeds. m_countedTexts keeps the
 * settings of that count. Whatever changes m_result must call showResult() afterwards, which also
 * redraws the chart.
 */
#include "assessment/interlaboratory_window.h"

#include "assessment/batch_spreadsheet.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/file_input.h"
#include "common/number_format.h"
#include "common/samples_csv.h"
#include "reports/report_window.h"
#include "widgets/dialog_services.h"
#include "widgets/guarded.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace orbela {

namespace {

// The table's three columns are read by position: code at 0, dose at 1, uncertainty at 2.
// kStartRows is also the least number of rows setLaboratories() leaves.
constexpr QSize kClientSize(1180, 660);
constexpr int kInputColumns = 3;
constexpr int kStartRows = 12;

QLineEdit *resultField(QWidget *parent, const char *name, const QString &what)
{
    auto *field = named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    setUpNumberField(field, what, false);
    return field;
}

// Unlike resultField(), this leaves the text exactly as typed, with no number formatting set up;
// it is read only when the user counts.
QLineEdit *inputField(QWidget *parent, const char *name, const QString &what)
{
    auto *field = named(new QLineEdit(parent), name);
    field->setToolTip(what);
    field->setAccessibleName(what);
    return field;
}

std::string cellText(const QTableWidget *table, int row, int column)
{
    // QTableWidget holds no item for a cell that was never filled, so a null item counts as empty.
    // Trimming makes a cell of spaces empty too.
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().trimmed().toStdString() : std::string();
}

// The score the chart shows, by the index of its choice.
std::optional<double> chartScore(const LaboratoryScores &s, int which)
{
    // The cases follow the order in which the constructor adds ChartScore's items, so a new or
    // moved item needs the same change here, in chartVerdict() and in the test for 3 in
    // drawChart(). The default takes index 4, z (sigma_pt).
    switch (which) {
    case 0:
        return s.z;
    case 1:
        return s.zPrime;
    case 2:
        return s.zeta;
    case 3:
        return s.en;
    default:
        return s.zSigmaPt;
    }
}

std::optional<Verdict> chartVerdict(const LaboratoryScores &s, int which)
{
    // Same indices as chartScore(), so a point's colour comes from the verdict of the very score
    // that is plotted.
    switch (which) {
    case 0:
        return s.zVerdict;
    case 1:
        return s.zPrimeVerdict;
    case 2:
        return s.zetaVerdict;
    case 3:
        return s.enVerdict;
    default:
        return s.zSigmaPtVerdict;
    }
}

} // namespace

InterlaboratoryWindow::InterlaboratoryWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::Interlaboratory, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("InterlaboratoryWindow"));
    setMinimumSize(QSize(900, 560));
    OpenButton = addTopButton("OpenButton", QStringLiteral("&Open results..."));
    SaveButton = addTopButton("SaveButton", QStringLiteral("&Save table..."));
    // Holding each button at its size hint keeps its caption from being cut when the top row gets
    // narrow.
    for (QPushButton *button : {OpenButton, SaveButton})
        button->setMinimumWidth(button->sizeHint().width());
    placeNoticeInTopRow();
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 4, 8, 8);
    outer->addLayout(body, 1);

    // The inputs at the left: the laboratories, then the assigned value and the settings.
    auto *left = new QVBoxLayout;
    body->addLayout(left, 0);
    auto *labGroup = named(new QGroupBox(QStringLiteral("Laboratories"), this), "LabGroup");
    auto *labLayout = new QVBoxLayout(labGroup);
    Laboratories = named(new QTableWidget(kStartRows, kInputColumns, labGroup), "Laboratories");
    Laboratories->setHorizontalHeaderLabels({QStringLiteral("Laboratory"),
                                             QStringLiteral("Dose (Gy)"),
                                             QStringLiteral("Uncertainty (Gy)")});
    Laboratories->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Laboratories->setToolTip(QStringLiteral(
        "Each laboratory's code, reported dose and standard uncertainty (optional). Paste rows "
        "copied from a spreadsheet with Ctrl+V."));
    Laboratories->setAccessibleName(QStringLiteral("Laboratories"));
    Laboratories->setMinimumWidth(340);
    // The filter lets eventFilter() take the paste key before the table handles it.
    Laboratories->installEventFilter(this);
    labLayout->addWidget(Laboratories);
    auto *expanded = named(
        new QLabel(QStringLiteral("A laboratory that reports an expanded uncertainty U with its "
                                  "coverage factor k types U/k."),
                   labGroup),
        "ExpandedNote");
    expanded->setWordWrap(true);
    labLayout->addWidget(expanded);
    left->addWidget(labGroup, 1);

    auto *settings = named(new QGroupBox(QStringLiteral("Assigned value"), this), "SettingsGroup");
    auto *form = new QFormLayout(settings);
    ReferenceOption = named(new QRadioButton(QStringLiteral("&Reference dose (Gy)"), settings),
                            "ReferenceOption");
    ConsensusOption
        = named(new QRadioButton(QStringLiteral("&Consensus: the robust mean"), settings),
                "ConsensusOption");
    ReferenceOption->setChecked(true);
    ReferenceDose = inputField(settings, "ReferenceDose", QStringLiteral("The reference dose"));
    ReferenceUncertainty = inputField(settings, "ReferenceUncertainty",
                                      QStringLiteral("The reference dose's standard uncertainty"));
    // Set before watchInputs() is called below, so filling in the starting values is not taken as
    // an edit. The same goes for the category limits.
    ReferenceUncertainty->setText(QStringLiteral("0"));
    SigmaPt = inputField(settings, "SigmaPt",
                         QStringLiteral("The standard deviation for proficiency assessment the "
                                        "organiser fixed (optional)"));
    CategoryLimits = inputField(settings, "CategoryLimits",
                                QStringLiteral("The triage category limits, separated by "
                                               "semicolons: low below the first, high from the "
                                               "last"));
    CategoryLimits->setText(QStringLiteral("1;2"));
    form->addRow(ReferenceOption, ReferenceDose);
    form->addRow(QStringLiteral("Its standard uncertainty (Gy)"), ReferenceUncertainty);
    form->addRow(ConsensusOption);
    form->addRow(QStringLiteral("sigma_pt (Gy), optional"), SigmaPt);
    form->addRow(QStringLiteral("Category limits (Gy)"), CategoryLimits);
    CountButton = named(new QPushButton(QStringLiteral("Co&unt"), settings), "CountButton");
    form->addRow(CountButton);
    left->addWidget(settings, 0);
    setCountButton(CountButton);

    // The results at the right: the robust statistics, the notes, the scores and their chart.
    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    auto *summary = new QGridLayout;
    summary->setColumnStretch(1, 1);
    summary->setColumnStretch(3, 1);
    right->addLayout(summary);
    // Each entry points at the member that is to hold the field, so the loop both creates the
    // field and stores it. The order is the same as that of the fields in showResult(), where
    // texts are matched by position.
    struct Place
    {
        QLineEdit **field;
        const char *name, *label;
    };
    const Place places[] = {
        {&RobustMean, "RobustMean", "Robust mean x* (Gy)"},
        {&RobustSd, "RobustSd", "Robust SD s* (Gy)"},
        {&RobustMeanUncertainty, "RobustMeanUncertainty", "u(x*) (Gy)"},
        {&Iterations, "Iterations", "Iterations"},
        {&AssignedValue, "AssignedValue", "Assigned value x_pt (Gy)"},
        {&AssignedUncertainty, "AssignedUncertainty", "u(x_pt) (Gy)"},
        {&ReferenceCategory, "ReferenceCategory", "Its category"},
    };
    // Two label and field pairs go on each grid row: i = 3 lands in row 1, columns 2 and 3, and i
    // = 4 in row 2, columns 0 and 1. The seven entries fill four rows, the last one by half.
    for (int i = 0; i < static_cast<int>(std::size(places)); ++i) {
        const Place &p = places[i];
        *p.field = resultField(this, p.name, QString::fromUtf8(p.label));
        (*p.field)->setMinimumWidth(
            (*p.field)->fontMetrics().horizontalAdvance(QStringLiteral("-00000.00000")));
        summary->addWidget(new QLabel(QString::fromUtf8(p.label), this), i / 2, (i % 2) * 2);
        summary->addWidget(*p.field, i / 2, (i % 2) * 2 + 1);
    }
    Notes = named(new QPlainTextEdit(this), "Notes");
    Notes->setReadOnly(true);
    Notes->setMaximumHeight(64);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    right->addWidget(Notes);
    // The headings come from the shared column list, and showResult() fills the cells from the
    // same list, so a column added there appears here without a change.
    const auto &columns = interlaboratoryColumns();
    Scores = named(new QTableWidget(0, static_cast<int>(columns.size()), this), "Scores");
    QStringList headings;
    for (const InterlaboratoryColumn &column : columns)
        headings << QString::fromUtf8(column.heading);
    Scores->setHorizontalHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        Scores->horizontalHeaderItem(i)->setToolTip(QString::fromUtf8(columns[i].tooltip));
    Scores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Scores->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Scores->setAccessibleName(QStringLiteral("Scores"));
    right->addWidget(Scores, 1);

    auto *chartRow = new QHBoxLayout;
    chartRow->addWidget(new QLabel(QStringLiteral("Chart of"), this));
    ChartScore = named(new QComboBox(this), "ChartScore");
    ChartScore->addItems({QStringLiteral("z"), QStringLiteral("z'"), QStringLiteral("zeta"),
                          QStringLiteral("En"), QStringLiteral("z (sigma_pt)")});
    ChartScore->setAccessibleName(QStringLiteral("Score of the chart"));
    chartRow->addWidget(ChartScore);
    chartRow->addStretch(1);
    right->addLayout(chartRow);
    auto *chart = new QChart;
    chart->legend()->hide();
    useFieldNumbers(chart);
    // Two scatter series, because a series has one colour and size for its points: drawChart()
    // puts unsatisfactory laboratories into the red, larger one and the others into the first.
    m_points = new QScatterSeries;
    m_points->setMarkerSize(9);
    m_marked = new QScatterSeries;
    m_marked->setMarkerSize(11);
    m_marked->setColor(Qt::red);
    chart->addSeries(m_points);
    chart->addSeries(m_marked);
    // The loop variable is a reference to the pointer, so the new series are stored in m_lines
    // itself. drawChart() gives them their places as the limit lines.
    for (QLineSeries *&line : m_lines) {
        line = new QLineSeries;
        QPen pen(Qt::gray);
        pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        chart->addSeries(line);
    }
    // Each laboratory at its row of the table of scores.
    m_labAxis = makeFixedAxis(QStringLiteral("laboratory (its row in the table)"), 0.5, 1.5);
    m_scoreAxis = makeFixedAxis(QStringLiteral("z"), -4, 4);
    chart->addAxis(m_labAxis, Qt::AlignBottom);
    chart->addAxis(m_scoreAxis, Qt::AlignLeft);
    // The axes have to belong to the chart before a series can be attached to them, and a series
    // left unattached would not follow their ranges. Hence series first, then axes, then this loop
    // over points and lines alike.
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(m_labAxis);
        series->attachAxis(m_scoreAxis);
    }
    Chart = named(new ZoomChartView(chart, this), "Chart");
    Chart->setMinimumHeight(200);
    right->addWidget(Chart, 1);

    // Signals are connected once the widgets are filled: adding the items to ChartScore changes
    // its index, and drawChart() needs the series and axes to exist by then.
    connectGuarded(OpenButton, &QPushButton::clicked, this, &InterlaboratoryWindow::OpenClick);
    connectGuarded(SaveButton, &QPushButton::clicked, this, &InterlaboratoryWindow::SaveClick);
    connectGuarded(ChartScore, &QComboBox::currentIndexChanged, this,
                   &InterlaboratoryWindow::drawChart);
    connectGuarded(Laboratories, &QTableWidget::cellChanged, this,
                   &InterlaboratoryWindow::tableEdited);
    watchInputs({ReferenceOption, ConsensusOption, ReferenceDose, ReferenceUncertainty, SigmaPt,
                 CategoryLimits});
    showsResults({RobustMean, RobustSd, RobustMeanUncertainty, Iterations, AssignedValue,
                  AssignedUncertainty, ReferenceCategory, Notes, Scores, Chart});
    // ReferenceOption is checked at the start and both fields start enabled, so the state is right
    // before the first toggle. Disabled fields keep their text, which returns to use when the
    // reference is chosen again.
    connect(ConsensusOption, &QRadioButton::toggled, this, [this](bool consensus) {
        ReferenceDose->setEnabled(!consensus);
        ReferenceUncertainty->setEnabled(!consensus);
    });
    // With no result yet this draws the empty chart: laboratories from 0.5 to 1.5 and scores from
    // -4 to 4.
    drawChart();
}

InterlaboratoryWindow::~InterlaboratoryWindow() = default;

InterlaboratoryWindow *InterlaboratoryWindow::openFrom(QWidget *opener)
{
    // The title of the opener's top-level window becomes the main caption, which writeReport()
    // later hands to the report.
    const QString caption = opener->window()->windowTitle();
    return openWindow<InterlaboratoryWindow>(WindowKind::Interlaboratory, opener,
                                             [&] { return new InterlaboratoryWindow(caption); });
}

std::vector<LaboratoryResult> InterlaboratoryWindow::typedLaboratories() const
{
    std::vector<LaboratoryResult> labs;
    // Blank rows are skipped wherever they stand, so a laboratory's place in the result can differ
    // from its row here: with row 2 blank, the laboratory in row 3 becomes the second. The first
    // row that does not read ends the whole reading with an exception.
    for (int row = 0; row < Laboratories->rowCount(); ++row) {
        const std::string code = cellText(Laboratories, row, 0);
        const std::string dose = cellText(Laboratories, row, 1);
        const std::string u = cellText(Laboratories, row, 2);
        if (code.empty() && dose.empty() && u.empty())
            continue;
        if (code.empty())
            throw Error("The laboratory in row " + std::to_string(row + 1) + " has no code.");
        if (dose.empty())
            throw Error("Laboratory '" + code + "' has no dose.");
        // An empty uncertainty stays nullopt, which is kept apart from a typed 0.
        LaboratoryResult lab {code, static_cast<double>(toReal(dose)), std::nullopt};
        if (!u.empty())
            lab.uncertainty = static_cast<double>(toReal(u));
        labs.push_back(lab);
    }
    return labs;
}

void InterlaboratoryWindow::setLaboratories(const std::vector<LaboratoryResult> &laboratories)
{
    // Without the blocker each setItem() would emit cellChanged and run tableEdited() once per
    // cell. The single inputsChanged() at the end stands in for all of them.
    const QSignalBlocker blocker(Laboratories);
    Laboratories->clearContents();
    // One row more than the laboratories keeps an empty row to type in: 5 laboratories give 12
    // rows, 12 give 13.
    Laboratories->setRowCount(std::max<int>(kStartRows, static_cast<int>(laboratories.size()) + 1));
    for (int row = 0; row < static_cast<int>(laboratories.size()); ++row) {
        const LaboratoryResult &lab = laboratories[row];
        Laboratories->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(lab.code)));
        Laboratories->setItem(
            row, 1, new QTableWidgetItem(QString::fromStdString(formatGeneral(lab.dose))));
        // clearContents() has already emptied the cell, so a laboratory without an uncertainty
        // needs nothing set here.
        if (lab.uncertainty)
            Laboratories->setItem(
                row, 2,
                new QTableWidgetItem(QString::fromStdString(formatGeneral(*lab.uncertainty))));
    }
    inputsChanged();
}

void InterlaboratoryWindow::pasteText(const QString &text)
{
    std::istringstream in(text.toStdString());
    CsvReader reader(in, '\t');
    // All records are read before the table is touched, so text that fails halfway leaves the
    // laboratories as they were.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    try {
        while (reader.next(fields))
            records.push_back(fields);
    } catch (const CsvRecordError &error) {
        ui().message("The text pasted does not read as rows of a table: "
                     + std::string(error.what()));
        return;
    }
    // With no current cell Qt gives -1 for row and column, and the paste then starts at the top
    // left.
    const int top = std::max(0, Laboratories->currentRow());
    const int leftColumn = std::max(0, Laboratories->currentColumn());
    {
        // Signals are held back only within this block. Since tableEdited() does not run for these
        // cells, the row count below provides the empty last row itself: 5 records pasted from row
        // index 10 need 16 rows.
        const QSignalBlocker blocker(Laboratories);
        if (Laboratories->rowCount() < top + static_cast<int>(records.size()) + 1)
            Laboratories->setRowCount(top + static_cast<int>(records.size()) + 1);
        // Cells that would fall right of the third column are dropped. A two-column copy pasted at
        // the dose column fills doses and uncertainties and leaves the codes beside them alone.
        for (int r = 0; r < static_cast<int>(records.size()); ++r)
            for (int c = 0; c < static_cast<int>(records[r].size()); ++c)
                if (leftColumn + c < kInputColumns)
                    Laboratories->setItem(
                        top + r, leftColumn + c,
                        new QTableWidgetItem(QString::fromStdString(records[r][c])));
    }
    inputsChanged();
}

bool InterlaboratoryWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the key here, so the table does not handle it as well. Other events,
    // and those of other objects, go on to the base class.
    if (watched == Laboratories && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        guarded(this, [this] { pasteText(QApplication::clipboard()->text()); });
        return true;
    }
    return ToolWindow::eventFilter(watched, event);
}

void InterlaboratoryWindow::tableEdited()
{
    // The row is added before the change is announced. setRowCount() does not emit cellChanged, so
    // this does not call itself again.
    keepOneEmptyRow();
    inputsChanged();
}

void InterlaboratoryWindow::keepOneEmptyRow()
{
    // The table has at least kStartRows rows at all times, so the last index is never negative.
    // Text in any cell of the last row adds one row: with last = 11 the table grows from 12 to 13.
    const int last = Laboratories->rowCount() - 1;
    for (int column = 0; column < kInputColumns; ++column)
        if (!cellText(Laboratories, last, column).empty()) {
            Laboratories->setRowCount(last + 2);
            return;
        }
}

InterlaboratoryTexts InterlaboratoryWindow::typedTexts() const
{
    InterlaboratoryTexts texts;
    // Under the consensus both reference texts stay empty, even if the disabled fields still hold
    // something: an empty reference is what asks for the consensus.
    if (ReferenceOption->isChecked()) {
        texts.reference = ReferenceDose->text().trimmed().toStdString();
        texts.referenceUncertainty = ReferenceUncertainty->text().trimmed().toStdString();
    }
    texts.sigmaPt = SigmaPt->text().trimmed().toStdString();
    texts.categoryLimits = CategoryLimits->text().trimmed().toStdString();
    return texts;
}

bool InterlaboratoryWindow::count()
{
    // The old result is dropped and the window emptied first, so a count that fails leaves no
    // earlier scores on show.
    m_result.reset();
    showResult();
    try {
        const InterlaboratoryTexts texts = typedTexts();
        // An empty reference would otherwise be read as a choice of the consensus, although the
        // user chose a reference dose.
        if (ReferenceOption->isChecked() && texts.reference.empty()) {
            ui().message("Please type the reference dose, or choose the consensus.");
            return false;
        }
        // Reading and evaluating may both throw, and m_result is then still empty. The texts are
        // kept only after success, so they belong to the result held and not to later edits of the
        // fields.
        m_result = evaluateInterlaboratory(readInterlaboratoryInput(texts, typedLaboratories()));
        m_countedTexts = texts;
    } catch (const Error &error) {
        ui().message(error.what());
        return false;
    }
    showResult();
    return true;
}

void InterlaboratoryWindow::showResult()
{
    // Filled by position from interlaboratorySummary(): the first seven lines must come in this
    // order, and there must be at least seven, as the index is not checked.
    QLineEdit *const fields[]
        = {RobustMean,          RobustSd,         RobustMeanUncertainty, Iterations, AssignedValue,
           AssignedUncertainty, ReferenceCategory};
    const auto &columns = interlaboratoryColumns();
    // Without a result everything shown is emptied, the chart included, so count() and clear()
    // need only reset m_result and call this.
    if (!m_result) {
        for (QLineEdit *field : fields)
            field->clear();
        Notes->clear();
        Scores->setRowCount(0);
        drawChart();
        return;
    }
    const InterlaboratoryResult &r = *m_result;
    const std::vector<InterlaboratorySummaryLine> summary = interlaboratorySummary(r);
    for (std::size_t i = 0; i < std::size(fields); ++i)
        fields[i]->setText(QString::fromStdString(summary[i].text));
    QStringList notes;
    for (const std::string &note : r.notes)
        notes << QString::fromStdString(note);
    Notes->setPlainText(notes.join(QLatin1Char('\n')));
    Scores->setRowCount(static_cast<int>(r.laboratories.size()));
    for (int row = 0; row < static_cast<int>(r.laboratories.size()); ++row)
        for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
            const std::string text = columns[column].text(r.laboratories[row], r);
            auto *item = new QTableWidgetItem(QString::fromStdString(text));
            item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                               : Qt::AlignRight | Qt::AlignVCenter);
            // The text alone would not do: a laboratory whose code is "U" must not be marked, so
            // the column has to be a verdict column too.
            if (columns[column].verdict && text == "U") {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setForeground(Qt::red);
                item->setToolTip(QStringLiteral("Unsatisfactory"));
            }
            Scores->setItem(row, column, item);
        }
    drawChart();
}

void InterlaboratoryWindow::drawChart()
{
    const int which = ChartScore->currentIndex();
    QList<QPointF> points, marked;
    // The score axis is symmetric and reaches at least 4, which keeps the limit lines at 2 and 3
    // in view even when the scores are small.
    double extent = 4;
    int n = 0;
    if (m_result) {
        n = static_cast<int>(m_result->laboratories.size());
        for (int i = 0; i < n; ++i) {
            const LaboratoryScores &s = m_result->laboratories[i];
            const std::optional<double> score = chartScore(s, which);
            // A laboratory without this score gets no point but keeps its place: if the second of
            // three lacks it, the points stand at 1 and 3.
            if (!score)
                continue;
            // A tenth is added and the sum rounded up, so the farthest point stays clear of the
            // edge: a score of -7.5 gives 8.25, hence an axis from -9 to 9.
            extent = std::max(extent, std::ceil(std::fabs(*score) * 1.1));
            const std::optional<Verdict> verdict = chartVerdict(s, which);
            (verdict == Verdict::Unsatisfactory ? marked : points).append(QPointF(i + 1, *score));
        }
    }
    // Replacing both lists even when they are empty removes the points of the previous score or
    // result.
    m_points->replace(points);
    m_marked->replace(marked);
    // En is judged against 1 and -1 only, so its other two lines are cleared. The other scores
    // have lines at 2 and -2 and at 3 and -3.
    const bool en = which == 3;
    const double limits[] = {en ? 1.0 : 2.0, en ? -1.0 : -2.0, 3.0, -3.0};
    for (int i = 0; i < 4; ++i) {
        if (en && i >= 2)
            m_lines[i]->clear();
        else
            m_lines[i]->replace({QPointF(0.5, limits[i]), QPointF(n + 0.5, limits[i])});
    }
    // Half a unit on either side keeps the first and last points off the edges. With no
    // laboratories the range is still 0.5 to 1.5, never of zero width.
    m_labAxis->setRange(0.5, std::max(n, 1) + 0.5);
    // A tick a laboratory where they are few enough to read.
    m_labAxis->setTickAnchor(1);
    if (n <= 30)
        m_labAxis->setTickInterval(1);
    m_scoreAxis->setRange(-extent, extent);
    // About five labels: a label a unit does not fit the chart's height, and the chart then
    // shows none ("...").
    m_scoreAxis->setTickAnchor(0);
    // An extent of 4 gives steps of 2 and labels at -4, -2, 0, 2 and 4; an extent of 9 gives steps
    // of 5 and labels at -5, 0 and 5.
    m_scoreAxis->setTickInterval(std::max(1.0, std::ceil(2 * extent / 4)));
    m_scoreAxis->setTitleText(ChartScore->currentText() + QStringLiteral(" score"));
    // The view gets the same limits as the axes above, so the two must be changed together.
    Chart->setFullView(0.5, std::max(n, 1) + 0.5, -extent, extent);
}

void InterlaboratoryWindow::clear()
{
    // This empties the laboratories down to the starting blank rows. The settings are not touched
    // here and stay as typed.
    setLaboratories({});
    m_result.reset();
    showResult();
}

void InterlaboratoryWindow::writeReport(ReportView &report)
{
    // The report takes the settings of the count, not the fields as they stand now. With no result
    // nothing is written.
    if (m_result)
        writeInterlaboratoryReport(*m_result, m_countedTexts, m_mainCaption, report);
}

void InterlaboratoryWindow::OpenClick()
{
    const auto path = ui().chooseOpenFile({"CSV file *.csv|*.csv|All files *.*|*", "csv"});
    if (!path)
        return;
    // The file is read completely into a local list first, so one that cannot be read leaves the
    // table unchanged.
    std::vector<LaboratoryResult> labs;
    try {
        FileInput file(*path, FileInput::Accept::RegularFile);
        labs = readLaboratoryResults(file.stream());
    } catch (const std::exception &error) {
        ui().message("The results file could not be read: " + std::string(error.what()));
        return;
    }
    setLaboratories(labs);
}

void InterlaboratoryWindow::SaveClick()
{
    // A result alone is not enough: after an edit m_result still holds the scores of the earlier
    // inputs, and saving them would not match what the window shows as typed.
    if (results() != Results::Current || !m_result) {
        ui().message(kStaleReportMessage);
        return;
    }
    const auto chosen = dialogs().saveFileOfType(
        this, {"CSV file *.csv|*.csv|Excel workbook (*.xlsx)|*.xlsx", "csv", {"csv", "xlsx"}});
    if (!chosen)
        return;
    // The type chosen says which; a name that says the other asks which is meant.
    bool workbook = chosen->filter == 1;
    const QString suffix = QFileInfo(chosen->path).suffix().toLower();
    // Only the two known suffixes can contradict the type. A name without a suffix, or with
    // another one, is saved as the chosen type without a question.
    if ((suffix == QLatin1String("csv") && workbook)
        || (suffix == QLatin1String("xlsx") && !workbook)) {
        const QString csv = QStringLiteral("CSV"), xlsx = QStringLiteral("Excel workbook");
        // The first choice is always the type chosen in the dialog and the second the one the name
        // suggests, so the meaning of answers 0 and 1 depends on workbook.
        const int answer = dialogs().choose(
            this,
            QStringLiteral("The name \"%1\" is that of a %2 file, but the type chosen is %3. "
                           "Save it as which?")
                .arg(QFileInfo(chosen->path).fileName(), workbook ? csv : xlsx,
                     workbook ? xlsx : csv),
            {workbook ? xlsx : csv, workbook ? csv : xlsx, QStringLiteral("Cancel")});
        if (answer == 2)
            return;
        // Answer 0 keeps the type and answer 1 swaps it: with workbook true, answer 1 gives true
        // == false, so a CSV is written.
        workbook = workbook == (answer == 0);
    }
    // encodeName() turns the path into the bytes the platform uses for file names, since the
    // writers take a std::string.
    const std::string path = QFile::encodeName(chosen->path).toStdString();
    if (workbook)
        writeInterlaboratoryWorkbook(path, *m_result, m_countedTexts, spreadsheetDateNow());
    else
        writeFileAtomically(path, interlaboratoryCsv(*m_result));
}

} // namespace orbela
