/*
 * Lays out the Qt window for estimating dose from translocations and connects its widgets to the
 * commands that do the work. The constructor builds the inputs on the left and the results beside
 * them, wraps the widgets in field adapters, registers inputs and results with the base class and
 * finally writes the start texts. After that the window's actions follow one path: fields()
 * gathers references to the widgets, and a command reads or writes through them, so the texts live
 * in the widgets. showChoices keeps the enabled inputs in step with the options chosen.
 */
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
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace orbela {

namespace {

constexpr QSize kClientSize(1100, 640);
constexpr int kFieldHeight = 21;

// The label sits 3 pixels lower than the y given, so a label and its field can be placed with the
// same y: 52 puts the label at 55 beside a field at 52.
QLabel *fieldLabel(QWidget *parent, const char *name, const char *text, int x, int y)
{
    return makeLabel(parent, name, QString::fromUtf8(text), QPoint(x, y + 3));
}

// Whether the first of two radio buttons is chosen.
class FirstChosen : public FlagField
{
public:
    // Keeps plain pointers and does not own the buttons; they must outlive this object, and both
    // must belong to one exclusive group.
    FirstChosen(QRadioButton *first, QRadioButton *second)
        : m_first(first)
        , m_second(second)
    { }
    bool value() const override { return m_first->isChecked(); }
    // Checks the wanted button and leaves the other to Qt, which unchecks it. Unchecking the first
    // one directly would do nothing, because Qt refuses to uncheck the checked button of an
    // exclusive group.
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

// The callers pass the same constants that the commands compare with, since the chosen item's text
// is the value read; a reworded item would no longer match. Qt makes the first item added to an
// empty box current, so that one is the initial choice.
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
    : CurveBandWindowOf(WindowKind::Translocations, "TranslocationsWindow", kClientSize,
                        kClientSize, mainCaption, CurveAssay::Translocations)
{
    // The inputs keep their places at the left; the results take what the window gives.
    const Columns columns = layOutColumns(QString::fromUtf8(kFishCaption), 548);
    QGroupBox *frame = columns.frame;
    QWidget *group = columns.inputsParent;
    QVBoxLayout *groupLayout = columns.inputs;
    QVBoxLayout *right = columns.results;
    // Its widgets are placed by hand, so its size follows from them: the last row starts at 56 and
    // ends at 77, within 80, and the widest rows end at 148 + 360 = 408 + 100 = 508.
    auto *resultsPanel = new QWidget(frame);
    resultsPanel->setFixedHeight(80);
    resultsPanel->setMinimumWidth(508);
    right->addWidget(resultsPanel);
    // The filter limits which characters can be typed; ranges such as F at most 1 are checked only
    // when the fields are read.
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
    // Rows start at 22, 48 and 74; the last ends at 95, clear of the options at 102. A fourth row
    // would need the box laid out anew and a fourth entry in the array.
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
    // Both options have the same parent, which is what makes Qt treat them as exclusive; with
    // different parents both could be checked at once.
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
    // The stretch takes the spare height, so the four boxes stay together at the top.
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

    // Methods, ChartLevel, Chart and Notes are each used right after the call that makes them, so
    // these calls must stay ahead of the lines that size and place them.
    makeMethodsTable(frame, 3, 5, 20);
    right->addWidget(Methods);

    auto *levelRow = new QWidget(frame);
    levelRow->setFixedHeight(30);
    right->addWidget(levelRow);
    fieldLabel(levelRow, "ChartLevelLabel", "Band in the chart:", 0, 6);
    makeChartLevel(levelRow);
    ChartLevel->setGeometry(120, 4, 90, 24);

    makeChart(frame, QStringLiteral("translocations/cell"));
    Chart->setMinimumHeight(240);
    // Of the widgets added here, just the chart has a stretch, so it takes the height the window
    // gains.
    right->addWidget(Chart, 1);

    makeNotes(frame);
    Notes->setFixedHeight(82);
    right->addWidget(Notes);

    // fields() and showChoices() dereference these adapters, so they have to exist before the
    // signals are connected and before the start texts are written.
    m_sex = std::make_unique<ComboTextField>(SexChoice);
    m_dnaTable = std::make_unique<ComboTextField>(DnaTableChoice);
    m_background = std::make_unique<ComboTextField>(BackgroundChoice);
    // The order of the two buttons gives the flag its sense: true means F is typed.
    m_typedFactor = std::make_unique<FirstChosen>(TypedOption, PaintedOption);
    m_smoker = std::make_unique<Checked>(Smoker);
    connectCurveBand();
    setCountButton(CountButton);
    placeNoticeInTopRow();
    // One signal covers both options, since choosing PaintedOption unchecks TypedOption and that
    // toggles it too.
    connectGuarded(TypedOption, &QRadioButton::toggled, this, &TranslocationsWindow::showChoices);
    connectGuarded(BackgroundChoice, &QComboBox::currentIndexChanged, this,
                   &TranslocationsWindow::showChoices);

    // Set before the loop over the line edits below, which calls setUpNumberField only for fields
    // that already have an accessible name.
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
        // The cast gives null for the colour fields and the results, which are plain line edits
        // without a filter.
        if (auto *filtered = qobject_cast<FilteredLineEdit *>(e))
            filtered->allowEditingShortcuts();
        if (!e->accessibleName().isEmpty())
            setUpNumberField(e, e->accessibleName(), false);
    }

    TranslocationsFields f = fields();
    setUpTranslocationsFields(f);
    // Called directly because the start texts may change neither TypedOption nor the background's
    // index, for example when None is already current, and then no signal brings the enabled state
    // up to date.
    showChoices();
}

TranslocationsWindow::~TranslocationsWindow() = default;

TranslocationsWindow *TranslocationsWindow::openFrom(QWidget *opener, MainFields main, CommandUi &)
{
    return openCurveWindow<TranslocationsWindow>(WindowKind::Translocations, opener, main);
}

void TranslocationsWindow::showMainCurve(const MainFields &main)
{
    TranslocationsFields f = fields();
    translocationsOpen(f, main);
}

// Leaves the curve alone and ignores the main window's fields; the results go, and the enabled
// state is set again from the options as they stand.
void TranslocationsWindow::keepOver(const MainFields &)
{
    TranslocationsFields f = fields();
    translocationsClearCommand(f);
    showChoices();
}

// The note has to be written after the clear, which empties the notes along with the results.
void TranslocationsWindow::curveReplaced(const std::string &note)
{
    TranslocationsFields f = fields();
    translocationsClearCommand(f);
    f.notes.setText(note);
}

// Gathers references, not copies: writing through the returned struct changes the widgets at once,
// and the struct must not outlive the window. The initializers have to follow the order in which
// TranslocationsFields declares its members, and none of the reference members can be left out, or
// it does not compile.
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
            .chart = chartFields(),
            .factorResult = f.of(FactorResult),
            .cellEquivalents = f.of(CellEquivalents),
            .backgroundResult = f.of(BackgroundResult),
            .yield = f.of(Yield),
            .dose = f.of(Dose),
            .methods = *m_methods,
            .notes = *m_notes};
}

// Picks the input of the factor that showChoices leaves enabled: with F typed the colours are
// disabled, and otherwise GenomeFactor is.
QWidget *TranslocationsWindow::firstInput()
{
    return (TypedOption->isChecked() ? static_cast<QLineEdit *>(GenomeFactor) : Colour1);
}

// Only the inputs of the choices made take text.
void TranslocationsWindow::showChoices()
{
    const bool typed = TypedOption->isChecked();
    // SexChoice is not among them and stays enabled with F typed, because the age model needs the
    // sex too.
    for (QWidget *w : {static_cast<QWidget *>(Colour1), static_cast<QWidget *>(Colour2),
                       static_cast<QWidget *>(Colour3), static_cast<QWidget *>(DnaTableChoice)})
        w->setEnabled(!typed);
    GenomeFactor->setEnabled(typed);
    const std::string background = m_background->text();
    // With None both comparisons fail and all four inputs are disabled. A disabled input keeps its
    // text, but readTranslocations looks only at the background inputs of the current choice.
    BackgroundRate->setEnabled(background == kFishBackgroundTyped);
    BackgroundSd->setEnabled(background == kFishBackgroundTyped);
    Age->setEnabled(background == kFishBackgroundModel);
    Smoker->setEnabled(background == kFishBackgroundModel);
}

// Empty when a field could not be read or the evaluation failed; a result can also come back
// without a dose, so a caller has to test for that too.
std::optional<TranslocationsResult> TranslocationsWindow::countCommand()
{
    TranslocationsFields f = fields();
    return translocationsCountCommand(f, ui());
}

// Empties the results and the chart only; what the user typed stays.
void TranslocationsWindow::clearFields()
{
    TranslocationsFields f = fields();
    translocationsClearCommand(f);
}

// Runs no evaluation of its own: without a Count before it, the result lines come out empty.
void TranslocationsWindow::writeReport(ReportView &report)
{
    TranslocationsFields f = fields();
    writeTranslocationsReport(f, m_mainCaption, report);
}

} // namespace orbela
