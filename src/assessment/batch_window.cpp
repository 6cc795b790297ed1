#include "assessment/batch_window.h"

#include "assessment/batch_chart.h"
#include "assessment/batch_model.h"
#include "assessment/batch_spreadsheet.h"
#include "assessment/curve_group.h"
#include "assessment/posterior_command.h"

#include "calibration/data_file_commands.h"
#include "common/atomic_file.h"
#include "common/file_input.h"
#include "common/number_format.h"
#include "common/parallel_for.h"
#include "common/samples_csv.h"
#include "dose/count_command.h"
#include "reports/report_window.h"
#include "widgets/dialog_services.h"
#include "widgets/guarded.h"
#include "widgets/results_table.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <limits>
#include <sstream>

namespace orbela {

namespace {

constexpr QSize kClientSize(900, 640);
// Rows the workers count before they hand them to the window: a few screenfuls at a time, and
// enough to keep every core busy (a Count of such a chunk takes some milliseconds).
constexpr std::size_t kChunk = 1024;

} // namespace

using namespace batch;

BatchWindow::BatchWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::Batch, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("BatchWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    OpenButton = addTopButton("OpenButton", QStringLiteral("O&pen samples..."));
    SaveButton = addTopButton("SaveButton", QStringLiteral("&Save CSV..."));
    SaveButton->setToolTip(QStringLiteral("Save the table as CSV or as an Excel workbook (xlsx)"));
    CountButton = addTopButton("CountButton", QStringLiteral("&Count"));
    CancelButton = addTopButton("CancelButton", QStringLiteral("Ca&ncel"));
    CancelButton->setEnabled(false);
    layout->addWidget(TopBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(9, 0, 9, 9);
    layout->addLayout(body, 1);

    // The curve at the left; the bands, the progress and the curve's note beside it.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    Curve = named(new CurveGroup(QStringLiteral("Calibration curve"),
                                 QStringLiteral("aberrations/cell"), this),
                  "CurveGroup");
    Curve->setFixedWidth(530);
    top->addWidget(Curve);
    auto *side = new QVBoxLayout;
    auto *bandsRow = new QWidget(this);
    bandsRow->setFixedHeight(80);
    auto *bandsLabel
        = makeLabel(bandsRow, "BandsLabel", QStringLiteral("Band limits (Gy):"), QPoint(0, 6));
    BandsEdit = named(new QLineEdit(bandsRow), "BandsEdit");
    BandsEdit->setGeometry(110, 2, 160, 22);
    BandsEdit->setAccessibleName(bandsLabel->text());
    BandsEdit->setText(QString::fromStdString(bandLimitsText(m_bands)));
    BandsEdit->setToolTip(QStringLiteral("The doses [Gy] that separate the triage bands, "
                                         "ascending, separated by \";\""));
    ByProbability
        = named(new QCheckBox(QStringLiteral("Bands by probability (median rule)"), bandsRow),
                "ByProbability");
    ByProbability->setGeometry(0, 30, 280, 22);
    ByProbability->setToolTip(QStringLiteral(
        "A sample's band by its posterior: [L1, L2) when P(D > L1) >= 0.5 and P(D > L2) < 0.5, "
        "the band of the posterior's median; a sample without a posterior keeps its dose's band"));
    Progress = named(new QProgressBar(bandsRow), "Progress");
    Progress->setToolTip(QStringLiteral("Samples counted, or lines of the report prepared"));
    Progress->setGeometry(0, 56, 270, 20);
    Progress->hide();
    side->addWidget(bandsRow);
    // Every sample is accounted for on this line: it wraps rather than being cut. Beside the
    // curve, it leaves the table its rows.
    StatusLabel = named(new QLabel(this), "StatusLabel");
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setWordWrap(true);
    StatusLabel->setToolTip(
        QStringLiteral("The samples in each band, and those in no band with the reason"));
    side->addWidget(StatusLabel);
    side->addWidget(StaleNotice);
    CurveNote = named(new QLabel(this), "CurveNote");
    CurveNote->setTextFormat(Qt::PlainText);
    CurveNote->setWordWrap(true);
    CurveNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CurveNote->setToolTip(QStringLiteral("Where the curve comes from"));
    side->addWidget(CurveNote, 1);
    top->addLayout(side, 1);
    body->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_model = new BatchModel(this, m_bands, [this] {
        inputsChanged();
        m_unsaved = true;
        // A typed cell: its row leaves the bands at once. A paste recounts them once, at its end.
        if (!m_pasting)
            showTriage();
    });
    m_sorted = new SortedRows(this);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(Qt::UserRole);
    Table = named(new QTableView(split), "Table");
    Table->setModel(m_sorted);
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Table->setSortingEnabled(true);
    Table->verticalHeader()->setDefaultSectionSize(20);
    Table->setAccessibleName(QStringLiteral("Samples"));
    Table->installEventFilter(this);
    setUpResultsTable(Table); // Tab leaves it, Ctrl+C and "Copy table" copy with the headings
    Chart = new BatchChart(split);
    Chart->setObjectName(QStringLiteral("Chart"));
    split->addWidget(Table);
    split->addWidget(Chart);
    // Low enough to leave the table a few rows under the curve within 720 pixels.
    Chart->setMinimumHeight(215);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);

    setCountButton(CountButton);
    connectGuarded(CancelButton, &QPushButton::clicked, this, &BatchWindow::CancelClick);
    connectGuarded(OpenButton, &QPushButton::clicked, this, &BatchWindow::OpenClick);
    connectGuarded(SaveButton, &QPushButton::clicked, this, &BatchWindow::SaveClick);
    connectGuarded(BandsEdit, &QLineEdit::editingFinished, this, &BatchWindow::BandsEdited);
    connectGuarded(ByProbability, &QCheckBox::toggled, this, &BatchWindow::BandsEdited);
    // The band limits only sort the doses into bands again; a sample typed or pasted makes the
    // summary out of date (its own row's results go at once).
    countOnEnter(BandsEdit);
    // A change of the curve makes every row's results out of date; it is kept for the next
    // batch window, as the other windows that take a curve keep theirs.
    watchInputs(Curve->inputs());
    keepInputs();
    Curve->onOpenFile([this] { openCurveFile(); });
    showsResults({StatusLabel, Chart});
}

BatchWindow::~BatchWindow()
{
    stopWorker();
    // The window's widgets outlive its members: the band field, losing the focus as the window
    // goes, must not sort the rows of a model already gone.
    disconnect(BandsEdit, nullptr, this, nullptr);
}

BatchWindow *BatchWindow::openFrom(QWidget *opener, MainFields main, CommandUi &)
{
    return openCurveWindow<BatchWindow>(WindowKind::Batch, opener, main);
}

void BatchWindow::takeMainCurve(const MainFields &main)
{
    CurveFields f = Curve->fields();
    CurveNote->setText(QString::fromStdString(curveSourceNote(copyCurveFromMain(f, main))));
}

void BatchWindow::keptOver(const MainFields &main)
{
    CurveNote->setText(curveIsMainFit(Curve->fields(), main) ? QString()
                                                             : QString::fromUtf8(kCurveKeptNote));
}

void BatchWindow::openCurveFile()
{
    CurveFields f = Curve->fields();
    if (const auto note = openCurveFileCommand(f, CurveAssay::Dicentrics, ui()))
        CurveNote->setText(QString::fromStdString(*note));
}

bool BatchWindow::readCurve(CommandUi *ui)
{
    CurveFields f = Curve->fields();
    // Each row's Count reads the coefficients' texts as the main window's Count reads them.
    m_curve = {f.c.text(), f.b.text(), f.a.text()};
    m_uncertainty.reset();
    auto refuse = [ui](const std::string &message) {
        if (ui)
            ui->message(message);
        return false;
    };
    bool allZero = true;
    for (const std::string *text : {&m_curve.c, &m_curve.b, &m_curve.a}) {
        if (text->empty())
            return refuse(kCurveNoCurveNote);
        try {
            allZero = allZero && toReal(*text) == 0;
        } catch (const std::exception &) {
            allZero = false; // the Count names the field
        }
    }
    if (allZero)
        return refuse(kCurveNoCurveNote);
    // Without a covariance the rows have the Count's limits alone; a part of one is a fault.
    bool anyCovariance = false;
    for (const TextField *field : {&f.varC, &f.covCB, &f.covCA, &f.varB, &f.covBA, &f.varA})
        anyCovariance = anyCovariance || !field->text().empty();
    if (!anyCovariance)
        return true;
    UncertaintyInput in;
    if (const std::optional<std::string> bad = orbela::readCurve(f, in))
        return refuse(*bad);
    try {
        m_uncertainty.emplace(in);
    } catch (const std::exception &e) {
        return refuse("The covariance of the curve cannot be used: " + sentenceEnd(e));
    }
    return true;
}

void BatchWindow::setSamples(const std::vector<SampleInput> &samples)
{
    stopWorker();
    std::vector<BatchModel::Row> rows;
    rows.reserve(samples.size());
    for (const auto &sample : samples)
        rows.push_back({uncounted(sample), {}, false});
    m_model->replaceAll(std::move(rows));
    m_cancelled.reset();
    m_unsaved = !samples.empty();
    resultsCleared();
    showTriage();
}

void BatchWindow::pasteText(const QString &text)
{
    if (m_worker.joinable())
        return; // the worker reads the rows
    // Each line pasted: its cells, or why it holds none, read as a samples file is read.
    std::vector<PastedRecord> records
        = readPastedRecords(text.toStdString(), [](const std::string &cell) {
              return QString::fromStdString(cell).trimmed().toStdString();
          });
    // The rows as shown, from the current one down, then new rows at the end: in a sorted table
    // the row under the current one is seldom the next one in the model.
    const QModelIndex shown = Table->currentIndex();
    std::vector<int> targets;
    for (int i = shown.isValid() ? shown.row() : 0; i < m_sorted->rowCount(); ++i) {
        const int row = m_sorted->mapToSource(m_sorted->index(i, 0)).row();
        if (!m_model->isTypingRow(row))
            targets.push_back(row);
    }
    const int column = shown.isValid() ? std::min(shown.column(), int(Cells)) : 0;
    // A heading copied with the rows is not a sample.
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    if (!records.empty()) {
        const auto &first = records.front().cells;
        for (std::size_t i = 0; i < first.size(); ++i)
            if (column + static_cast<int>(i) == Aberrations && lower(first[i]) == "aberrations") {
                records.erase(records.begin());
                break;
            }
    }
    m_sorted->setDynamicSortFilter(false);
    m_pasting = true;
    std::size_t next = 0;
    for (const auto &record : records) {
        const int row
            = next < targets.size() ? targets[next++] : static_cast<int>(m_model->rows.size());
        m_model->ensureRow(row);
        if (!record.error.empty()) {
            // The row's input cells are cleared, those left of the paste too, so no part of the
            // sample before stays beside the reason.
            for (int i = Sample; i <= Cells; ++i)
                m_model->setInput(row, i, std::string());
            m_model->rows[static_cast<std::size_t>(row)].readError = record.error;
            m_model->rowsChanged(row, row);
        } else {
            const auto &cells = record.cells;
            for (std::size_t i = 0; i < cells.size() && column + static_cast<int>(i) <= Cells; ++i)
                m_model->setInput(row, column + static_cast<int>(i), cells[i]);
        }
    }
    m_pasting = false;
    m_sorted->setDynamicSortFilter(true);
    showTriage();
}

namespace {

// A row as the export and the report give it: a line the file held no sample on with its
// reason, a row not counted with no results.
BatchRow shownRow(const BatchModel::Row &r)
{
    BatchRow shown = r.result;
    if (!r.readError.empty()) {
        shown.count = SampleCount {};
        shown.count.error = r.readError;
    } else if (!r.counted) {
        shown = uncounted(r.result.input);
    }
    return shown;
}

} // namespace

std::vector<std::size_t> BatchWindow::shownOrder() const
{
    std::vector<std::size_t> order;
    order.reserve(m_model->rows.size());
    for (int i = 0; i < m_sorted->rowCount(); ++i) {
        const int row = m_sorted->mapToSource(m_sorted->index(i, 0)).row();
        if (!m_model->isTypingRow(row))
            order.push_back(static_cast<std::size_t>(row));
    }
    return order;
}

std::vector<BatchRow> BatchWindow::shownRows() const
{
    std::vector<BatchRow> rows;
    for (const std::size_t row : shownOrder())
        rows.push_back(shownRow(m_model->rows[row]));
    return rows;
}

bool BatchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Table && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        guarded(this, [&] { pasteText(QApplication::clipboard()->text()); });
        return true;
    }
    return SecondaryWindow::eventFilter(watched, event);
}

bool BatchWindow::count()
{
    if (counting())
        return false;
    // A refused Count leaves no results of earlier ones.
    clearRowResults();
    std::optional<TriageBands> bands = parseBandLimits(BandsEdit->text().toStdString());
    if (!bands) {
        ui().message(kBandLimitsMessage);
        BandsEdit->setFocus();
        return false;
    }
    if (!readCurve(&ui()))
        return false;
    m_bands = *bands;
    m_bands.byProbability = ByProbability->isChecked();
    m_model->bandsChanged(m_bands);
    startCounting();
    // Its results stand when the worker has finished.
    return false;
}

void BatchWindow::clearRowResults()
{
    for (BatchModel::Row &row : m_model->rows)
        if (row.counted) {
            row.result = uncounted(row.result.input);
            row.counted = false;
        }
    m_cancelled.reset();
    m_model->rowsChanged(0, static_cast<int>(m_model->rows.size()) - 1);
    showTriage();
}

void BatchWindow::startCounting()
{
    m_counting.clear();
    std::vector<SampleInput> inputs;
    std::vector<std::string> readErrors;
    for (std::size_t i = 0; i < m_model->rows.size(); ++i) {
        const BatchModel::Row &r = m_model->rows[i];
        const SampleInput &in = r.result.input;
        if (in.name.empty() && in.aberrations.empty() && in.cells.empty())
            continue; // an empty line is no sample
        m_counting.push_back(static_cast<int>(i));
        inputs.push_back(in);
        readErrors.push_back(r.readError);
    }
    if (inputs.empty()) {
        ui().message("There are no samples to count. Please, type, paste or open them.");
        return;
    }
    m_done = 0;
    m_cancel = false;
    m_job = Job::Count;
    const unsigned generation = ++m_generation;
    setBusy(true, inputs.size());
    StatusLabel->setText(QStringLiteral("Counting %1 samples...").arg(inputs.size()));

    // The worker reads nothing of the window: the curve, the samples and the bands are copies.
    m_worker = std::thread([this, generation, curve = m_curve, bands = m_bands,
                            uncertainty = m_uncertainty, inputs = std::move(inputs),
                            readErrors = std::move(readErrors)] {
        // The rows of a chunk on every core; the chunks in order, so the rows counted are always
        // the first ones, and a Cancel drops the chunk it stops.
        ParallelFor pool;
        bool cancelled = false;
        for (std::size_t first = 0; first < inputs.size() && !cancelled; first += kChunk) {
            auto chunk
                = std::make_shared<std::vector<BatchRow>>(std::min(kChunk, inputs.size() - first));
            pool.run(chunk->size(), [&, first](std::size_t i) {
                if (m_cancel)
                    return;
                const std::size_t row = first + i;
                BatchRow &out = (*chunk)[i];
                if (readErrors[row].empty()) {
                    out = computeRow(curve, inputs[row], bands, uncertainty);
                } else {
                    out = uncounted(inputs[row]);
                    out.count.error = readErrors[row];
                }
            });
            if (m_cancel) {
                cancelled = true;
                break;
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, first, chunk] {
                    takeResults(generation, first, std::move(*chunk));
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this, [this, generation, cancelled] { finishCounting(generation, cancelled); },
            Qt::QueuedConnection);
    });
}

void BatchWindow::takeResults(unsigned generation, std::size_t first, std::vector<BatchRow> rows)
{
    if (generation != m_generation)
        return;
    int low = std::numeric_limits<int>::max(), high = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = m_counting[first + i];
        BatchModel::Row &r = m_model->rows[static_cast<std::size_t>(row)];
        r.result = std::move(rows[i]);
        r.counted = true;
        low = std::min(low, row);
        high = std::max(high, row);
    }
    m_done = first + rows.size();
    m_model->rowsChanged(low, high);
    Progress->setValue(static_cast<int>(m_done));
}

void BatchWindow::finishCounting(unsigned generation, bool cancelled)
{
    if (generation != m_generation)
        return;
    if (m_worker.joinable())
        m_worker.join();
    setBusy(false);
    if (cancelled)
        m_cancelled = BatchCancelled {m_done, m_counting.size()};
    if (m_done > 0)
        m_unsaved = true; // results no file holds
    showTriage();
    // A cancelled Count's results are those of the samples it counted.
    resultsCounted();
    emit countingEnded();
}

void BatchWindow::stopWorker()
{
    if (!m_worker.joinable())
        return;
    m_cancel = true;
    m_worker.join();
    ++m_generation; // what it posted is for rows that are gone
    setBusy(false);
    if (m_job == Job::Count) {
        emit countingEnded();
    } else {
        StatusLabel->setText(m_statusBeforeReport);
        emit reportingEnded();
    }
}

void BatchWindow::setBusy(bool busy, std::size_t total)
{
    m_model->locked = busy;
    for (QPushButton *button : {CountButton, ClearButton, OpenButton, SaveButton, ReportButton})
        button->setEnabled(!busy);
    BandsEdit->setEnabled(!busy);
    ByProbability->setEnabled(!busy);
    Curve->setEnabled(!busy); // the rows are counted on the curve read at the start
    CancelButton->setEnabled(busy);
    if (busy) {
        Progress->setRange(0, static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
        Progress->setValue(0);
        Progress->show();
    } else {
        Progress->hide();
    }
}

void BatchWindow::CancelClick()
{
    m_cancel = true;
}

void BatchWindow::BandsEdited()
{
    if (m_worker.joinable())
        return; // the worker reads the rows
    std::optional<TriageBands> bands = parseBandLimits(BandsEdit->text().toStdString());
    if (!bands) {
        ui().message(kBandLimitsMessage);
        return;
    }
    m_bands = *bands;
    m_bands.byProbability = ByProbability->isChecked();
    // New limits take their probabilities from each row's posterior.
    for (auto &row : m_model->rows)
        if (row.counted)
            classifyRow(row.result, m_bands);
    m_model->bandsChanged(m_bands);
    m_model->rowsChanged(0, static_cast<int>(m_model->rows.size()) - 1);
    showTriage();
}

void BatchWindow::showTriage()
{
    std::vector<BatchChart::Point> points;
    points.reserve(m_model->rows.size());
    // The count per band as the report counts it, without copying 100 000 rows to count them.
    std::vector<int> counts(static_cast<std::size_t>(m_bands.count()), 0);
    std::size_t samples = 0, withErrors = 0, notCounted = 0;
    bool allMerkle = true;
    for (const auto &row : m_model->rows) {
        const SampleInput &in = row.result.input;
        if (in.name.empty() && in.aberrations.empty() && in.cells.empty() && row.readError.empty())
            continue; // an empty line is no sample
        ++samples;
        // A line that held no sample is an error row, as the CSV and the report give it, counted
        // or not (a Count passes over it).
        if (!row.readError.empty()) {
            ++withErrors;
            continue;
        }
        if (!row.counted) {
            ++notCounted;
            continue;
        }
        if (!row.result.count.estimated()) {
            ++withErrors;
            continue;
        }
        if (const auto &band = row.result.band; band && *band >= 0 && *band < m_bands.count())
            ++counts[static_cast<std::size_t>(*band)];
        const SampleCount &c = row.result.count;
        const bool merkle = row.result.merkleLclValue && row.result.merkleUclValue;
        allMerkle = allMerkle && merkle;
        const double lower = merkle ? *row.result.merkleLclValue : c.lclValue.value_or(c.doseValue);
        const double upper = merkle ? *row.result.merkleUclValue : c.uclValue.value_or(c.doseValue);
        points.push_back({c.doseValue, lower, upper});
    }
    const bool merkle = allMerkle && !points.empty();
    Chart->show(std::move(points), m_bands, merkle);
    QString text = QStringLiteral("%1 samples").arg(samples);
    for (int band = 0; band < m_bands.count(); ++band)
        text += QStringLiteral("; %1: %2")
                    .arg(QString::fromStdString(m_bands.label(band)))
                    .arg(counts[static_cast<std::size_t>(band)]);
    // The samples in no band, and why.
    if (withErrors + notCounted > 0) {
        QStringList why;
        if (withErrors > 0)
            why << QStringLiteral("%1 with errors").arg(withErrors);
        if (m_cancelled)
            why << QStringLiteral("cancelled after %1 of %2 samples")
                       .arg(m_cancelled->counted)
                       .arg(m_cancelled->total);
        else if (notCounted > 0)
            why << QStringLiteral("%1 not counted yet").arg(notCounted);
        text += QStringLiteral("; in no band: %1 (%2)")
                    .arg(withErrors + notCounted)
                    .arg(why.join(QStringLiteral(", ")));
    }
    StatusLabel->setText(text);
}

BatchCalibration BatchWindow::calibrationRecord()
{
    // Rows counted were counted on the curve read at their Count; without one, the group's.
    if (std::none_of(m_model->rows.begin(), m_model->rows.end(),
                     [](const BatchModel::Row &row) { return row.counted; }))
        readCurve(nullptr);
    return {m_curve.c, m_curve.b, m_curve.a,
            m_uncertainty ? std::optional(m_uncertainty->curve()) : std::nullopt};
}

void BatchWindow::OpenClick()
{
    const auto path = ui().chooseOpenFile({"CSV file *.csv|*.csv|All files *.*|*", "csv"});
    if (!path)
        return;
    std::vector<BatchModel::Row> rows;
    try {
        // A regular file only: a pipe would hold the window's thread until something writes to it.
        FileInput file(*path, FileInput::Accept::RegularFile);
        SampleReader reader(file.stream());
        SampleInput sample;
        std::string error;
        while (reader.next(sample, error))
            rows.push_back({uncounted(sample), error, false});
    } catch (const std::exception &error) {
        ui().message("The samples file could not be read: " + std::string(error.what()));
        return;
    }
    stopWorker();
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_sorted->sort(-1);
    m_model->replaceAll(std::move(rows));
    m_cancelled.reset();
    m_unsaved = false; // the file holds them
    resultsCleared();
    showTriage();
}

void BatchWindow::SaveClick()
{
    saveCsv();
}

bool BatchWindow::saveCsv()
{
    const auto chosen = dialogs().saveFileOfType(
        this, {"CSV file *.csv|*.csv|Excel workbook (*.xlsx)|*.xlsx", "csv", {"csv", "xlsx"}});
    if (!chosen)
        return false;
    // The filter says which; a name that says the other asks which is meant.
    bool spreadsheet = chosen->filter == 1;
    const QString suffix = QFileInfo(chosen->path).suffix().toLower();
    if ((suffix == QLatin1String("csv") && spreadsheet)
        || (suffix == QLatin1String("xlsx") && !spreadsheet)) {
        const QString csv = QStringLiteral("CSV"), xlsx = QStringLiteral("Excel workbook");
        const int answer = dialogs().choose(
            this,
            QStringLiteral("The name \"%1\" is that of %2 file, but the type chosen is %3. "
                           "Save it as which?")
                .arg(QFileInfo(chosen->path).fileName(),
                     spreadsheet ? QStringLiteral("a CSV") : QStringLiteral("an Excel workbook"),
                     spreadsheet ? xlsx : csv),
            {spreadsheet ? xlsx : csv, spreadsheet ? csv : xlsx, QStringLiteral("Cancel")});
        if (answer == 2)
            return false;
        spreadsheet = spreadsheet == (answer == 0);
    }
    const std::string path = QFile::encodeName(chosen->path).toStdString();
    if (spreadsheet)
        batchSpreadsheet(path, shownRows(), calibrationRecord(), m_bands, spreadsheetDateNow());
    else
        writeFileAtomically(path, batchCsv(shownRows(), m_bands));
    m_unsaved = false; // either file holds the rows
    return true;
}

void BatchWindow::clear()
{
    setSamples({});
}

void BatchWindow::viewReport()
{
    if (m_worker.joinable())
        return;
    m_cancel = false;
    m_job = Job::Report;
    const unsigned generation = ++m_generation;
    // The rows stay as they are while the worker runs (the table takes no edit then): it reads
    // them itself, in the order shown, so the window's thread copies none of them.
    std::vector<std::size_t> order = shownOrder();
    setBusy(true, order.size() + 1);
    m_statusBeforeReport = StatusLabel->text();
    StatusLabel->setText(QStringLiteral("Preparing the report of %1 samples...").arg(order.size()));
    m_worker = std::thread([this, generation, order = std::move(order),
                            calibration = calibrationRecord(), bands = m_bands,
                            cancelled = m_cancelled, caption = m_mainCaption, owner = thread()] {
        std::vector<BatchRow> rows;
        rows.reserve(order.size());
        for (const std::size_t row : order)
            rows.push_back(shownRow(m_model->rows[row]));
        auto lines = std::make_shared<std::vector<std::string>>();
        lines->push_back(caption);
        for (auto &line : batchReportLines(rows, calibration, bands, cancelled))
            lines->push_back(std::move(line));
        const std::size_t total = lines->size();
        // Shared so the queued call can be copied; the window takes the document out.
        auto document = std::make_shared<std::unique_ptr<QTextDocument>>(
            TForm2::layOutLines(*lines, owner, [&](std::size_t done) {
                const int shown
                    = static_cast<int>(std::min<std::size_t>(INT_MAX, done * rows.size() / total));
                QMetaObject::invokeMethod(
                    this, [this, shown] { Progress->setValue(shown); }, Qt::QueuedConnection);
                return !m_cancel;
            }));
        QMetaObject::invokeMethod(
            this,
            [this, generation, lines, document] { finishReport(generation, lines, document); },
            Qt::QueuedConnection);
    });
}

void BatchWindow::finishReport(unsigned generation, std::shared_ptr<std::vector<std::string>> lines,
                               std::shared_ptr<std::unique_ptr<QTextDocument>> document)
{
    if (generation != m_generation)
        return;
    if (m_worker.joinable())
        m_worker.join();
    setBusy(false);
    StatusLabel->setText(m_statusBeforeReport);
    emit reportingEnded();
    if (!*document)
        return; // cancelled
    m_reportLines = std::move(*lines);
    m_reportDocument = std::move(*document);
    ToolWindow::viewReport(); // opens the report window, which writeReport fills
}

void BatchWindow::writeReport(ReportView &report)
{
    // The report window shows the document laid out beforehand, off this window's thread; any
    // other view takes the lines.
    if (auto *window = dynamic_cast<TForm2 *>(&report))
        window->addLaidOutLines(m_reportLines, std::move(m_reportDocument));
    else
        report.addLines(m_reportLines);
    m_reportLines.clear();
}

bool BatchWindow::mayClose()
{
    const bool empty = std::none_of(m_model->rows.begin(), m_model->rows.end(), [](const auto &r) {
        const SampleInput &in = r.result.input;
        return !in.name.empty() || !in.aberrations.empty() || !in.cells.empty()
            || !r.readError.empty();
    });
    if (m_unsaved && !empty) {
        const int choice = dialogs().choose(
            this, QStringLiteral("Save the batch before closing?"),
            {QStringLiteral("Save CSV..."), QStringLiteral("Discard"), QStringLiteral("Cancel")});
        if (choice == 2)
            return false;
        // The rows saved are those standing when the work running stops.
        stopWorker();
        if (choice == 0) {
            bool saved = false;
            guarded(this, [&] { saved = saveCsv(); });
            if (!saved)
                return false;
        }
    }
    stopWorker();
    return true;
}

void BatchWindow::escapePressed()
{
    if (m_worker.joinable())
        CancelClick();
    else
        closeClick();
}

} // namespace orbela
