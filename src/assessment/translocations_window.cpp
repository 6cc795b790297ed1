#include "assessment/translocations_window.h"

#include "assessment/curve_band_chart.h"
#include "assessment/curve_group.h"
#include "assessment/curve_uncertainty_command.h"
#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

constexpr QSize kClientSize(1100, 640);
constexpr int kFieldHeight = 21;

QLabel *fieldLabel(QWidget *parent, const char *name, const char *text, int x, int y)
{
    return makeLabel(parent, name, QString::fromUtf8(text), QPoint(x, y + 3));
}

// Whether the first of two radio buttons is chosen.
class FirstChosen : public FlagField
{
public:
    FirstChosen(QRadioButton *first, QRadioButton *second)
        : m_first(first)
        , m_second(second)
    { }
    bool value() const override { return m_first->isChecked(); }
    void setValue(bool value) override { (value ? m_first : m_second)->setChecked(true); }

private:
    QRadioButton *m_first;
    QRadioButton *m_second;
};

class Checked : public FlagField
{
public:
    explicit Checked(QCheckBox *box)
        : m_box(box)
    { }
    bool value() const override { return m_box->isChecked(); }
    void setValue(bool value) override { m_box->setChecked(value); }

private:
    QCheckBox *m_box;
};

QComboBox *choice(QWidget *parent, const char *name, std::initializer_list<const char *> items,
                  QRect place)
{
    auto *combo = named(new QComboBox(parent), name);
    for (const char *item : items)
        combo->addItem(QString::fromUtf8(item));
    combo->setGeometry(place);
    return combo;
}

} // namespace

TranslocationsWindow::TranslocationsWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::Translocations, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("TranslocationsWindow"));
    keepInputs();
    setMinimumSize(kClientSize);
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 8);
    outer->addLayout(body, 1);
    auto *frame = named(new QGroupBox(QString::fromUtf8(kFishCaption), this), "GroupBox1");
    body->addWidget(frame, 1);
    auto *columns = new QHBoxLayout(frame);
    columns->setContentsMargins(0, 0, 10, 8);
    // The inputs keep their places at the left; the results take what the window gives.
    auto *group = new QWidget(frame);
    group->setFixedWidth(548);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(10, 14, 8, 0);
    groupLayout->setSpacing(6);
    // The inputs scroll where the window is too low for them.
    auto *inputsScroll = named(new QScrollArea(frame), "InputsScroll");
    inputsScroll->setFrameShape(QFrame::NoFrame);
    inputsScroll->setWidgetResizable(true);
    inputsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inputsScroll->setWidget(group);
    inputsScroll->setFixedWidth(548 + inputsScroll->verticalScrollBar()->sizeHint().width());
    columns->addWidget(inputsScroll, 0);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 4, 0, 0);
    columns->addLayout(right, 1);
    auto *resultsPanel = new QWidget(frame);
    resultsPanel->setFixedHeight(80);
    resultsPanel->setMinimumWidth(508);
    right->addWidget(resultsPanel);
    auto edit
        = [](QWidget *parent, const char *name, CharacterFilter filter, int x, int y, int width) {
              auto *e = named(new FilteredLineEdit(filter, parent), name);
              e->setGeometry(x, y, width, kFieldHeight);
              return e;
          };

    // The painting: up to three colours, or F as typed.
    auto *painting
        = named(new QGroupBox(QStringLiteral("Painted chromosomes"), group), "GroupBox2");
    painting->setFixedSize(530, 132);
    QLineEdit **colours[] = {&Colour1, &Colour2, &Colour3};
    for (int i = 0; i < kFishColours; ++i) {
        const std::string n = std::to_string(i + 1);
        fieldLabel(painting, ("Colour" + n + "Label").c_str(), ("Colour " + n + ":").c_str(), 10,
                   22 + 26 * i);
        *colours[i] = named(new QLineEdit(painting), ("Colour" + n).c_str());
        (*colours[i])->setGeometry(80, 22 + 26 * i, 180, kFieldHeight);
        (*colours[i])->setAccessibleName(QString::fromStdString("Chromosomes of colour " + n));
    }
    fieldLabel(painting, "SexLabel", "Sex:", 280, 22);
    SexChoice = choice(painting, "SexChoice", {kFishMale, kFishFemale}, QRect(370, 20, 150, 24));
    SexChoice->setAccessibleName(QStringLiteral("Sex"));
    fieldLabel(painting, "DnaTableLabel", "DNA content:", 280, 48);
    DnaTableChoice
        = choice(painting, "DnaTableChoice", {kFishMorton, kFishGrch38}, QRect(370, 46, 150, 24));
    DnaTableChoice->setAccessibleName(QStringLiteral("DNA content of the chromosomes"));
    auto *hint = makeLabel(painting, "ColourHint", QStringLiteral("1 to 22, X, Y; commas between"),
                           QPoint(280, 77));
    hint->setEnabled(false);
    PaintedOption
        = named(new QRadioButton(QStringLiteral("F from the painting"), painting), "PaintedOption");
    PaintedOption->setGeometry(10, 102, 170, 22);
    TypedOption = named(new QRadioButton(QStringLiteral("Typed F ="), painting), "TypedOption");
    TypedOption->setGeometry(190, 102, 96, 22);
    GenomeFactor = edit(painting, "GenomeFactor", CharacterFilter::Real, 290, 102, 90);
    GenomeFactor->setAccessibleName(QStringLiteral("Genome factor F, typed"));

    // The expected background of the person.
    auto *background
        = named(new QGroupBox(QStringLiteral("Expected background (per cell, full genome)"), group),
                "GroupBox3");
    background->setFixedSize(530, 110);
    BackgroundChoice = choice(background, "BackgroundChoice",
                              {kFishBackgroundNone, kFishBackgroundTyped, kFishBackgroundModel},
                              QRect(10, 20, 240, 24));
    BackgroundChoice->setAccessibleName(QStringLiteral("Expected background"));
    fieldLabel(background, "BackgroundRateLabel", "Background per cell:", 10, 52);
    BackgroundRate = edit(background, "BackgroundRate", CharacterFilter::Scientific, 150, 52, 90);
    fieldLabel(background, "BackgroundSdLabel", "Its standard deviation:", 260, 52);
    BackgroundSd = edit(background, "BackgroundSd", CharacterFilter::Scientific, 420, 52, 90);
    fieldLabel(background, "AgeLabel", "Age [years]:", 10, 80);
    Age = edit(background, "Age", CharacterFilter::Real, 150, 80, 90);
    Smoker = named(new QCheckBox(QStringLiteral("Ever-smoker"), background), "Smoker");
    Smoker->setGeometry(260, 80, 140, 22);

    // The full-genome curve and its covariance, laid out as the dose-uncertainty window's.
    Curve = named(new CurveGroup(QStringLiteral("Full-genome calibration curve"),
                                 QStringLiteral("translocations/cell"), group),
                  "GroupBox4");

    // The observation in the painted chromosomes.
    auto *observation = named(
        new QGroupBox(QStringLiteral("Observation (painted chromosomes)"), group), "GroupBox5");
    observation->setFixedSize(530, 90);
    Curve->setFixedWidth(530);
    groupLayout->addWidget(painting);
    groupLayout->addWidget(background);
    groupLayout->addWidget(Curve);
    groupLayout->addWidget(observation);
    groupLayout->addStretch(1);
    fieldLabel(observation, "TranslocationsLabel", "Translocations observed:", 10, 24);
    Translocations = edit(observation, "Translocations", CharacterFilter::Whole, 170, 24, 100);
    Translocations->setAccessibleName(QStringLiteral("Translocations observed"));
    fieldLabel(observation, "CellsLabel", "Cells scored:", 10, 52);
    Cells = edit(observation, "Cells", CharacterFilter::Whole, 170, 52, 100);
    Cells->setAccessibleName(QStringLiteral("Cells scored"));
    CountButton
        = makeButton(observation, "CountButton", QStringLiteral("&Count"), QRect(300, 36, 120, 27));

    // The results.
    auto result
        = [resultsPanel](const char *name, const char *accessible, int x, int y, int width) {
              auto *e = named(new QLineEdit(resultsPanel), name);
              e->setReadOnly(true);
              e->setGeometry(x, y, width, kFieldHeight);
              e->setAccessibleName(QString::fromUtf8(accessible));
              // A text longer than its field shows from its start.
              QObject::connect(e, &QLineEdit::textChanged, e, [e] { e->setCursorPosition(0); });
              return e;
          };
    fieldLabel(resultsPanel, "FactorResultLabel", "Genome factor F:", 0, 4);
    FactorResult = result("FactorResult", "Genome factor F", 148, 4, 90);
    fieldLabel(resultsPanel, "CellEquivalentsLabel", "Cell equivalents N F:", 260, 4);
    CellEquivalents = result("CellEquivalents", "Cell equivalents", 408, 4, 100);
    fieldLabel(resultsPanel, "BackgroundResultLabel", "Expected background:", 0, 30);
    BackgroundResult = result("BackgroundResult", "Expected background per cell", 148, 30, 360);
    fieldLabel(resultsPanel, "YieldLabel", "Full-genome yield:", 0, 56);
    Yield = result("Yield", "Full-genome yield", 148, 56, 90);
    fieldLabel(resultsPanel, "DoseLabel", "Estimated dose [Gy]:", 260, 56);
    Dose = result("Dose", "Estimated dose", 408, 56, 100);

    Methods = named(new QTableWidget(3, 5, frame), "Methods");
    Methods->setFixedHeight(24 + 3 * 20 + 4);
    right->addWidget(Methods);
    Methods->verticalHeader()->hide();
    Methods->verticalHeader()->setDefaultSectionSize(20);
    Methods->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    Methods->setColumnWidth(0, 128);
    for (int column = 1; column < 5; ++column)
        Methods->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    Methods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Methods->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Methods->setWordWrap(false);
    Methods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Methods->setAccessibleName(QStringLiteral("Yield and dose limits of each method"));

    auto *levelRow = new QWidget(frame);
    levelRow->setFixedHeight(30);
    right->addWidget(levelRow);
    fieldLabel(levelRow, "ChartLevelLabel", "Band in the chart:", 0, 6);
    ChartLevel = choice(levelRow, "ChartLevel", {"83 %", "95 %"}, QRect(120, 4, 90, 24));
    ChartLevel->setAccessibleName(QStringLiteral("Level of the band in the chart"));

    Band = makeCurveBandChart(QStringLiteral("translocations/cell"));
    QChart *chart = Band.chart;
    Chart = named(new ZoomChartView(chart, frame), "Chart");
    Chart->setFullView(0, 5, 0, 1);
    Chart->setMinimumHeight(240);
    right->addWidget(Chart, 1);
    Chart->setAccessibleName(QStringLiteral("Chart of the curve, its band and the limits"));

    Notes = named(new QPlainTextEdit(frame), "Notes");
    Notes->setReadOnly(true);
    Notes->setFixedHeight(82);
    right->addWidget(Notes);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setPlaceholderText(QStringLiteral("Notes on the limits"));

    m_sex = std::make_unique<ComboTextField>(SexChoice);
    m_dnaTable = std::make_unique<ComboTextField>(DnaTableChoice);
    m_background = std::make_unique<ComboTextField>(BackgroundChoice);
    m_chartLevel = std::make_unique<ComboTextField>(ChartLevel);
    m_notes = std::make_unique<PlainTextEditField>(Notes);
    m_typedFactor = std::make_unique<FirstChosen>(TypedOption, PaintedOption);
    m_smoker = std::make_unique<Checked>(Smoker);
    m_methods = std::make_unique<ResultTableField>(Methods, true);
    setCountButton(CountButton);
    Curve->onOpenFile([this] { openCurveFile(); });
    placeNoticeInTopRow();
    connectGuarded(TypedOption, &QRadioButton::toggled, this, &TranslocationsWindow::showChoices);
    connectGuarded(BackgroundChoice, &QComboBox::currentIndexChanged, this,
                   &TranslocationsWindow::showChoices);
    connectGuarded(ChartLevel, &QComboBox::currentIndexChanged, this,
                   &TranslocationsWindow::chartLevelChanged);

    const std::pair<QLineEdit *, const char *> accessibleNames[] = {
        {BackgroundRate, "Background per cell"},
        {BackgroundSd, "Standard deviation of the background"},
        {Age, "Age in years"},
    };
    for (const auto &[e, name] : accessibleNames)
        e->setAccessibleName(QString::fromUtf8(name));

    // Every input of the Count; the band's level only redraws the chart.
    watchInputs({Colour1, Colour2, Colour3, SexChoice, DnaTableChoice, PaintedOption, TypedOption,
                 GenomeFactor, BackgroundChoice, BackgroundRate, BackgroundSd, Age, Smoker});
    watchInputs(Curve->inputs());
    watchInputs({Translocations, Cells});
    showsResults(
        {FactorResult, CellEquivalents, BackgroundResult, Yield, Dose, Methods, Notes, Chart});

    // What each choice, table and chart is.
    const std::pair<QWidget *, const char *> tips[] = {
        {SexChoice, "The person's sex: the X chromosome counts once in a male, twice in a female"},
        {DnaTableChoice,
         "The DNA content of each chromosome: Morton (1991), as the IAEA manual "
         "uses, or the lengths of the GRCh38 assembly"},
        {PaintedOption, "F from the chromosomes painted, for the person's sex"},
        {TypedOption, "F as the laboratory gives it"},
        {BackgroundChoice,
         "The translocations per cell the person would carry unexposed (full "
         "genome): none, the laboratory's own rate, or the age model of "
         "Sigurdson et al. (2008)"},
        {Smoker, "An ever-smoker's background is 1.19 times the model's"},
        {ChartLevel, "The level of the curve's band drawn in the chart"},
        {Methods,
         "The full-genome yield's limits and the dose's, by each method: Merkle (1983) "
         "at 83 %/83 % (together about 95 %) and at 95 %/95 %, and the delta method at "
         "95 % with the background's uncertainty"},
        {Notes, "What the limits need the reader to know"},
        {Chart,
         "The curve with its band, the yield with its limits across and the dose with its "
         "limits up"},
    };
    for (const auto &[widget, tip] : tips)
        widget->setToolTip(QString::fromUtf8(tip));

    // Every field shows its text from the start and names it in its tooltip; the inputs take
    // the editing shortcuts, their filter still applied to what is pasted.
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        if (Curve->isAncestorOf(e))
            continue; // the curve's fields have their own tips
        if (auto *filtered = qobject_cast<FilteredLineEdit *>(e))
            filtered->allowEditingShortcuts();
        if (!e->accessibleName().isEmpty())
            setUpNumberField(e, e->accessibleName(), false);
    }

    TranslocationsFields f = fields();
    setUpTranslocationsFields(f);
    showChoices();
}

TranslocationsWindow::~TranslocationsWindow() = default;

TranslocationsWindow *TranslocationsWindow::openFrom(QWidget *opener, MainFields main, CommandUi &)
{
    return openCurveWindow<TranslocationsWindow>(WindowKind::Translocations, opener, main);
}

void TranslocationsWindow::takeMainCurve(const MainFields &main)
{
    TranslocationsFields f = fields();
    translocationsOpen(f, main);
    forgetResults();
}

void TranslocationsWindow::keptOver(const MainFields &main)
{
    TranslocationsFields f = fields();
    translocationsClearCommand(f);
    if (!curveIsMainFit(f.curve, main))
        f.notes.setText(kCurveKeptNote);
    showChoices();
    forgetResults();
}

void TranslocationsWindow::forgetResults()
{
    m_shown.reset();
    resultsCleared();
    fitChartToResults();
}

TranslocationsFields TranslocationsWindow::fields()
{
    WidgetFields &f = m_fields;
    return {.curve = Curve->fields(),
            .colour1 = f.of(Colour1),
            .colour2 = f.of(Colour2),
            .colour3 = f.of(Colour3),
            .sex = *m_sex,
            .dnaTable = *m_dnaTable,
            .typedFactor = *m_typedFactor,
            .genomeFactor = f.of(GenomeFactor),
            .background = *m_background,
            .backgroundRate = f.of(BackgroundRate),
            .backgroundSd = f.of(BackgroundSd),
            .age = f.of(Age),
            .smoker = *m_smoker,
            .translocations = f.of(Translocations),
            .cells = f.of(Cells),
            .chart = curveChartFields(Band, f, *m_chartLevel),
            .factorResult = f.of(FactorResult),
            .cellEquivalents = f.of(CellEquivalents),
            .backgroundResult = f.of(BackgroundResult),
            .yield = f.of(Yield),
            .dose = f.of(Dose),
            .methods = *m_methods,
            .notes = *m_notes};
}

void TranslocationsWindow::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    (TypedOption->isChecked() ? static_cast<QLineEdit *>(GenomeFactor) : Colour1)->setFocus();
}

// Only the inputs of the choices made take text.
void TranslocationsWindow::showChoices()
{
    const bool typed = TypedOption->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(Colour1), static_cast<QWidget *>(Colour2),
                       static_cast<QWidget *>(Colour3), static_cast<QWidget *>(DnaTableChoice)})
        w->setEnabled(!typed);
    GenomeFactor->setEnabled(typed);
    const std::string background = m_background->text();
    BackgroundRate->setEnabled(background == kFishBackgroundTyped);
    BackgroundSd->setEnabled(background == kFishBackgroundTyped);
    Age->setEnabled(background == kFishBackgroundModel);
    Smoker->setEnabled(background == kFishBackgroundModel);
}

void TranslocationsWindow::fitChartToResults()
{
    fitCurveBandChart(Band, *Chart);
}

bool TranslocationsWindow::count()
{
    TranslocationsFields f = fields();
    m_shown = translocationsCountCommand(f, ui());
    fitChartToResults();
    return m_shown.has_value();
}

void TranslocationsWindow::openCurveFile()
{
    CurveFields curve = Curve->fields();
    if (const auto note = openCurveFileCommand(curve, CurveAssay::Translocations, ui())) {
        TranslocationsFields f = fields();
        translocationsClearCommand(f);
        f.notes.setText(*note);
        forgetResults();
    }
}

void TranslocationsWindow::chartLevelChanged()
{
    drawResultChart(fields().chart, m_shown);
    fitChartToResults();
}

void TranslocationsWindow::clear()
{
    TranslocationsFields f = fields();
    translocationsClearCommand(f);
    m_shown.reset();
    fitChartToResults();
}

void TranslocationsWindow::writeReport(ReportView &report)
{
    TranslocationsFields f = fields();
    writeTranslocationsReport(f, m_mainCaption, report);
}

} // namespace orbela
