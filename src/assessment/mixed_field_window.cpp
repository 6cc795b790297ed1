/*
 * Lets the user enter two curves, a field and a scored distribution, and shows the doses that
 * follow. Entries are kept as text until count(), which snapshots them with typedTexts(),
 * evaluates them and stores result and snapshot together; showResult() and writeReport() then work
 * from that pair, not from the live fields. Ratio and neutron fraction are two views of one
 * quantity, each rewriting the other while typed. Code that changes a curve or clears the sample
 * resets m_result and calls showResult(), so old doses do not stay beside new input. Notes on a
 * curve's origin live beside the inputs and outlast the window through keptNotes().
 */
#include "assessment/mixed_field_window.h"

#include "assessment/curve_group.h"
#include "assessment/curve_unit.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/widget_builders.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orbela {

namespace {

// The size it opens at, the screen allowing; the least size fits a 1280 x 720 screen, the
// groups then scrolling.
constexpr QSize kClientSize(1256, 640);
constexpr QSize kLeastSize(900, 520);
constexpr int kRowHeight = 20;
// Sets the grid's least height in classes; the grid itself holds kMixedClasses of them.
constexpr int kClassesShown = 10;

const char *const kYieldUnit = "dicentrics/cell";

// What the notes and the report say of a curve that came from a file, the curve named.
struct KeptNotes
{
    std::string gamma, neutron;
};
// A function-local static, so the notes outlive the window that wrote them and last as long as the
// process. It is empty until a window has closed, and each closing overwrites it. The notes need
// this place of their own because they are strings of the window and not input widgets.
std::optional<KeptNotes> &keptNotes()
{
    static std::optional<KeptNotes> kept;
    return kept;
}

QLabel *fieldLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Builds the window's own numeric inputs alike: a character filter for scientific notation, an
// accessible name and a tip. The object name matters beyond styling, since kept inputs are matched
// by it.
FilteredLineEdit *inputField(QWidget *parent, const char *name, const QString &accessible,
                             const QString &what)
{
    auto *e = named(new FilteredLineEdit(CharacterFilter::Scientific, parent), name);
    e->allowEditingShortcuts();
    e->setAccessibleName(accessible);
    setUpNumberField(e, what);
    return e;
}

// The group's own overdispersion has no say here: each covariance is used as it is shown.
void hideOverdispersion(CurveGroup *group)
{
    // The labels are looked up by object name, and one that is not found is passed over.
    group->Dispersion->hide();
    group->Overdispersion->hide();
    for (const char *name : {"DispersionLabel", "OverdispersionLabel"})
        if (auto *label = group->findChild<QLabel *>(QString::fromLatin1(name)))
            label->hide();
}

// Indexed by column, in the order of the table's headers and of the cells array in showResult().
// The texts serve both the headers and the single cells.
const char *const kDoseColumnTips[] = {
    "The dose (Gy)",
    "Its standard uncertainty by the delta method, over both curves, the yield and the ratio "
    "(Gy)",
    "The 95 % lower limit: the dose less 1.96 sigma, at least 0 (Gy)",
    "The 95 % upper limit: the dose plus 1.96 sigma (Gy)",
};

// Matched by position with mixedFieldLines(), so a line inserted there needs its tip inserted here
// at the same place. The constructor falls back to the line's label when it runs past the end of
// this table.
const char *const kLineTips[] = {
    "The cells scored (a count)",
    "The dicentrics in them (a count)",
    "The dicentrics per cell",
    "The sample's variance over its mean (no unit; 1 for a Poisson distribution); empty for "
    "fewer than 2 cells or no dicentric",
    "The yield's standard error: s/sqrt(N) for an overdispersed sample, sqrt(X)/N otherwise",
    "The neutron curve's linear coefficient with the photons of its calibration taken out: "
    "(bn - p bgamma)/(1 - p)",
    "The neutron curve's quadratic coefficient with the photons taken out: "
    "(an - p^2 agamma)/(1 - p)^2, at least 0",
    "The ratio Dn/Dgamma of the doses the count is split by; none for pure neutrons",
    "The neutron fraction Dn/(Dn + Dgamma) of the dose",
};

// Copies the nine values in the order MixedFieldCurveTexts expects. The overdispersion fields
// hidden above are not among them, so what they hold does not reach the evaluation.
MixedFieldCurveTexts curveTexts(CurveGroup *group)
{
    const QLineEdit *fields[]
        = {group->CoefficientC, group->CoefficientB, group->CoefficientA, group->VarC, group->CovCB,
           group->CovCA,        group->VarB,         group->CovBA,        group->VarA};
    MixedFieldCurveTexts t;
    for (int i = 0; i < 9; ++i)
        t.values[i] = fields[i]->text().toStdString();
    return t;
}

} // namespace

// Builds the groups from top to bottom, then connects the signals, and last brings the enabled
// state of RatioSd in line with the chosen option. The connections come after the initial texts
// and checks, so filling in the defaults does not run the edit handlers.
MixedFieldWindow::MixedFieldWindow(const QString &mainCaption)
    : ToolWindow(WindowKind::MixedField, WindowFrame::Resizable, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("MixedFieldWindow"));
    keepInputs();
    setMinimumSize(kLeastSize);
    placeNoticeInTopRow();
    QVBoxLayout *outer = layOutUnderTopBar();
    auto *scroll = named(new QScrollArea(this), "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll, 1);
    // The groups are laid out in this content widget and not in the window itself, so that they
    // scroll when the window is smaller than they need.
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 0, 8, 8);

    // The two curves side by side across the top.
    auto *curves = new QHBoxLayout;
    contentLayout->addLayout(curves);
    GammaCurve = named(
        new CurveGroup(QStringLiteral("Gamma curve"), QString::fromLatin1(kYieldUnit), content),
        "GammaCurve");
    NeutronCurve = named(
        new CurveGroup(QStringLiteral("Neutron curve"), QString::fromLatin1(kYieldUnit), content),
        "NeutronCurve");
    curves->addWidget(GammaCurve, 1);
    curves->addWidget(NeutronCurve, 1);
    // The group's name without "Curve" becomes a prefix, so an input named X turns into GammaX or
    // NeutronX. objectName() returns a copy, which leaves the group's own name intact. This has to
    // happen before openFrom restores any kept inputs, or the two groups' entries would be
    // confused. PhotonFraction is created after the loop and keeps its plain name.
    for (CurveGroup *group : {GammaCurve, NeutronCurve}) {
        hideOverdispersion(group);
        // The inputs kept at closing go by their names: the two groups' must differ.
        for (QWidget *input : group->inputs())
            input->setObjectName(group->objectName().remove(QStringLiteral("Curve"))
                                 + input->objectName());
    }
    // Each button its own letter.
    GammaCurve->TakeMainCurveButton->setText(QStringLiteral("&Take the main window's curve"));
    // The ampersands give Alt shortcuts; with the other buttons and options here, T, G, N, I, A
    // and C are taken. In Qt a letter used twice becomes ambiguous and no longer activates its
    // button directly.
    GammaCurve->OpenCurveFileButton->setText(QStringLiteral("Open &gamma curve file..."));
    NeutronCurve->OpenCurveFileButton->setText(QStringLiteral("Open &neutron curve file..."));
    // The photons of the neutron calibration belong to the neutron curve.
    PhotonFraction = inputField(
        NeutronCurve, "PhotonFraction", QStringLiteral("Photon fraction p"),
        QStringLiteral("p, the photons' fraction of the neutron calibration's dose (0 <= p < 1; "
                       "0 for a pure neutron beam)"));
    PhotonFraction->setText(QStringLiteral("0"));
    // Beside the neutron curve's button, so that both curves' groups are as tall.
    auto *photonRow = new QHBoxLayout;
    photonRow->addWidget(fieldLabel(NeutronCurve, "PhotonFractionLabel",
                                    QStringLiteral("Photons in its calibration p =")));
    photonRow->addWidget(PhotonFraction);
    // Looks for a horizontal layout in the first column of the grid's last row and appends the
    // photon field to it. If that cell holds something else, the field gets a new row of its own
    // across four columns.
    if (auto *grid = qobject_cast<QGridLayout *>(NeutronCurve->layout())) {
        QLayoutItem *buttons = grid->itemAtPosition(grid->rowCount() - 1, 0);
        if (auto *row = buttons ? qobject_cast<QHBoxLayout *>(buttons->layout()) : nullptr)
            row->addLayout(photonRow);
        else
            grid->addLayout(photonRow, grid->rowCount(), 0, 1, 4);
    }
    auto *asShown = named(new QLabel(QStringLiteral("Each covariance is used as shown: a curve "
                                                    "file's as stored, none scaled again."),
                                     content),
                          "CovarianceHint");
    asShown->setEnabled(false);
    contentLayout->addWidget(asShown);

    auto *lower = new QHBoxLayout;
    lower->setSpacing(10);
    contentLayout->addLayout(lower, 1);

    // The field, the sample and the results side by side.
    auto *field = named(new QGroupBox(QStringLiteral("Field"), content), "FieldGroup");
    lower->addWidget(field, 0, Qt::AlignTop);
    auto *fieldGrid = new QGridLayout(field);
    fieldGrid->setVerticalSpacing(5);
    RatioOption
        = named(new QRadioButton(QStringLiteral("Rat&io Dn/Dgamma ="), field), "RatioOption");
    FractionOption
        = named(new QRadioButton(QStringLiteral("Neutron fr&action ="), field), "FractionOption");
    auto *choice = new QButtonGroup(this);
    choice->addButton(RatioOption);
    choice->addButton(FractionOption);
    // Checked before toggled is connected further down, so this does not reach fieldChosen(); the
    // constructor calls that itself at its end.
    RatioOption->setChecked(true);
    RatioOption->setToolTip(QStringLiteral(
        "Split the count by the ratio of the neutron to the gamma dose, from physical dosimetry"));
    FractionOption->setToolTip(QStringLiteral(
        "Split the count by the neutron fraction of the dose (1: a pure neutron field)"));
    Ratio = inputField(field, "Ratio", QStringLiteral("Ratio Dn/Dgamma"),
                       QStringLiteral("R = Dn/Dgamma, the ratio of the neutron to the gamma dose "
                                      "(no unit; 0 for pure gamma)"));
    RatioSd = inputField(field, "RatioSd", QStringLiteral("Standard uncertainty of the ratio"),
                         QStringLiteral("The ratio's standard uncertainty (no unit; 0 or empty "
                                        "for a ratio taken as exact)"));
    NeutronFraction = inputField(
        field, "NeutronFraction", QStringLiteral("Neutron fraction of the dose"),
        QStringLiteral("F = Dn/(Dn + Dgamma), the neutron fraction of the dose (0 to 1; 1 for "
                       "pure neutrons)"));
    fieldGrid->addWidget(RatioOption, 0, 0);
    fieldGrid->addWidget(Ratio, 0, 1);
    fieldGrid->addWidget(fieldLabel(field, "RatioSdLabel", QStringLiteral("    its uncertainty =")),
                         1, 0);
    fieldGrid->addWidget(RatioSd, 1, 1);
    fieldGrid->addWidget(FractionOption, 2, 0);
    fieldGrid->addWidget(NeutronFraction, 2, 1);
    auto *follows = named(
        new QLabel(
            QStringLiteral(
                "Type either: the other follows.\nThe neutron fraction is Dn/(Dn + Dgamma)."),
            field),
        "FieldHint");
    follows->setEnabled(false);
    fieldGrid->addWidget(follows, 3, 0, 1, 2);

    auto *sample = named(new QGroupBox(QStringLiteral("Sample"), content), "SampleGroup");
    lower->addWidget(sample, 0);
    auto *sampleColumn = new QVBoxLayout(sample);
    Distribution = makeDistributionGrid(sample, kMixedClasses, kRowHeight);
    Distribution->setMinimumHeight(distributionGridHeight(kClassesShown, kRowHeight));
    Distribution->setAccessibleName(QStringLiteral("Distribution of dicentrics"));
    Distribution->setToolTip(
        QStringLiteral("The cells scored with 0, 1, … 49 dicentrics (counts); an empty cell is 0"));
    // The first index selects the class numbers (0) or the counts (1). The second is 0 for the
    // headings, so class k sits at k + 1; reading, clearing and filling all have to use that
    // shift.
    Distribution->setCell(0, 0, "Dicentrics");
    Distribution->setCell(1, 0, "Cells");
    for (int k = 0; k < kMixedClasses; ++k)
        Distribution->setCell(0, k + 1, formatInteger(k));
    sampleColumn->addWidget(Distribution, 1);
    CountButton = named(new QPushButton(QStringLiteral("&Count"), sample), "CountButton");
    CountButton->setMinimumSize(120, 27);
    CountButton->setToolTip(
        QStringLiteral("The gamma, neutron and total doses of the count in this field"));
    sampleColumn->addWidget(CountButton, 0, Qt::AlignLeft);

    // The results at the right.
    auto *results = named(new QGroupBox(QStringLiteral("Doses"), content), "ResultsGroup");
    lower->addWidget(results, 1);
    auto *resultsLayout = new QVBoxLayout(results);
    auto *linesGrid = new QGridLayout;
    linesGrid->setVerticalSpacing(4);
    linesGrid->setColumnStretch(1, 1);
    linesGrid->setColumnStretch(3, 1);
    resultsLayout->addLayout(linesGrid);
    // A default result is formatted just to obtain the keys, labels and number of lines; its texts
    // are not shown. The fields and the later results thus come from the same function and stay in
    // step.
    const std::vector<MixedFieldLine> lines = mixedFieldLines(MixedFieldResult {});
    // The sample's values in the first column, the field's in the second.
    constexpr int kSampleLines = 5;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        auto *e = named(new QLineEdit(results), lines[i].key);
        e->setReadOnly(true);
        e->setAccessibleName(QString::fromUtf8(lines[i].label));
        // The cleaned coefficients and the ratio in the general format, 15 digits wide.
        setUpNumberField(e,
                         QString::fromUtf8(i < static_cast<int>(std::size(kLineTips))
                                               ? kLineTips[i]
                                               : lines[i].label),
                         i >= kSampleLines);
        if (i < kSampleLines)
            e->setMinimumWidth(96);
        Lines.push_back(e);
        const int row = i < kSampleLines ? i : i - kSampleLines;
        const int column = i < kSampleLines ? 0 : 2;
        linesGrid->addWidget(
            new QLabel(QString::fromUtf8(lines[i].label) + QLatin1Char(':'), results), row, column);
        linesGrid->addWidget(e, row, column + 1);
    }
    const std::vector<MixedFieldRow> rows = mixedFieldRows(MixedFieldResult {});
    Doses = named(new QTableWidget(static_cast<int>(rows.size()), 4, results), "Doses");
    Doses->setHorizontalHeaderLabels({QStringLiteral("Dose [Gy]"), QStringLiteral("Sigma [Gy]"),
                                      QStringLiteral("95% lower [Gy]"),
                                      QStringLiteral("95% upper [Gy]")});
    QStringList rowLabels;
    for (const MixedFieldRow &row : rows)
        rowLabels << QString::fromUtf8(row.label);
    Doses->setVerticalHeaderLabels(rowLabels);
    for (int column = 0; column < 4; ++column)
        Doses->horizontalHeaderItem(column)->setToolTip(QString::fromUtf8(kDoseColumnTips[column]));
    Doses->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Doses->horizontalHeader()->setMinimumSectionSize(84);
    Doses->verticalHeader()->setDefaultSectionSize(kRowHeight + 2);
    Doses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Doses->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Doses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Doses->horizontalHeader()->setFixedHeight(24);
    Doses->setWordWrap(false);
    // Both scroll bars are off, so the height has to fit exactly or rows would be cut off: 24 for
    // the header, 22 for each of the three rows, 90 in all, plus the frame above and below.
    Doses->setFixedHeight(24 + static_cast<int>(rows.size()) * (kRowHeight + 2)
                          + 2 * Doses->frameWidth());
    Doses->setAccessibleName(QStringLiteral("Gamma, neutron and total doses with their limits"));
    Doses->setToolTip(QStringLiteral("The gamma, neutron and total doses with their standard "
                                     "uncertainties and 95 % limits (Gy)"));
    resultsLayout->addWidget(Doses);
    Notes = named(new QPlainTextEdit(results), "Notes");
    Notes->setReadOnly(true);
    Notes->setMinimumHeight(70);
    Notes->setAccessibleName(QStringLiteral("Notes"));
    Notes->setPlaceholderText(QStringLiteral("Notes on the doses"));
    Notes->setToolTip(QStringLiteral(
        "Notes on the doses: where the curves came from, the background, the clamp of the "
        "neutron curve, the yield's variance"));
    resultsLayout->addWidget(Notes, 1);

    setCountButton(CountButton);
    GammaCurve->onOpenFile([this] { openCurveFile(true); });
    NeutronCurve->onOpenFile([this] { openCurveFile(false); });
    // textEdited fires for typing but not for setText(), which is what keeps the two fields from
    // rewriting each other in a loop. The curve inputs below rely on the same difference: typing
    // drops a curve's file note, while filling the fields from a file leaves it alone.
    connectGuarded(Ratio, &QLineEdit::textEdited, this, &MixedFieldWindow::ratioEdited);
    connectGuarded(NeutronFraction, &QLineEdit::textEdited, this,
                   &MixedFieldWindow::fractionEdited);
    // The options exclude each other, so the toggling of this one covers a change in either
    // direction, including a change made by code.
    connectGuarded(RatioOption, &QRadioButton::toggled, this, &MixedFieldWindow::fieldChosen);
    // A curve typed over a curve file's is the file's no more.
    for (auto [group, note] :
         {std::pair {GammaCurve, &m_gammaNote}, std::pair {NeutronCurve, &m_neutronNote}})
        for (QWidget *input : group->inputs())
            if (auto *edit = qobject_cast<QLineEdit *>(input))
                connect(edit, &QLineEdit::textEdited, this, [note = note] { note->clear(); });

    watchInputs(GammaCurve->inputs());
    watchInputs(NeutronCurve->inputs());
    watchInputs({PhotonFraction, RatioOption, FractionOption, Ratio, RatioSd, NeutronFraction,
                 Distribution});
    for (QLineEdit *line : Lines)
        showsResults({line});
    showsResults({Doses, Notes});
    // No toggle has fired since the connection was made, so the initial state of RatioSd is set by
    // hand.
    fieldChosen();
}

MixedFieldWindow::~MixedFieldWindow() = default;

// Brings the one mixed-field window up for the opener and settles which curve and notes it starts
// with. Three cases are told apart: a window already open, a new one with inputs restored, and a
// new one with nothing kept, which takes the main window's curve.
MixedFieldWindow *MixedFieldWindow::openFrom(QWidget *opener, MainFields main, CommandUi &)
{
    const QString caption = opener->window()->windowTitle();
    // Has to be asked before openWindow, after which a window exists in every case.
    const bool wasOpen = existingWindow(WindowKind::MixedField) != nullptr;
    bool created = false;
    // The factory runs when a new window is needed, and the flag records that it did; a reused
    // window must not have kept inputs laid over what is typed in it.
    auto *window = openWindow<MixedFieldWindow>(WindowKind::MixedField, opener, [&] {
        created = true;
        return new MixedFieldWindow(caption);
    });
    // What was typed stays: in the open window, or kept from the last one; the main window's
    // curve comes only into a window that has none, or by the button.
    const bool kept = wasOpen || (created && window->restoreKeptInputs());
    // main is captured by value because the button is pressed long after this function has
    // returned and its parameter is gone.
    window->GammaCurve->onTakeMainCurve([window, main] { window->takeMainCurve(main); });
    if (!kept) {
        window->takeMainCurve(main);
        return window;
    }
    // A window that was open still has its own notes, so the stored ones go into a new window
    // alone. They must be in place before showResult() below, which writes them into Notes.
    if (created && keptNotes()) {
        window->m_gammaNote = keptNotes()->gamma;
        window->m_neutronNote = keptNotes()->neutron;
    }
    // The entries may just have been restored, so the enabled state of RatioSd is matched to the
    // chosen option again.
    window->fieldChosen();
    // Doses from an earlier count are dropped even when the window was already open; the typed
    // inputs stay.
    window->m_result.reset();
    window->showResult();
    // The user is told when the gamma curve shown is not the main window's fit, unless a file note
    // already explains where it came from. The hint is put in front of the text showResult() has
    // just written and is not stored, so the next showResult() removes it and the report does not
    // contain it.
    CurveFields gamma = window->GammaCurve->fields();
    if (window->m_gammaNote.empty() && !curveIsMainFit(gamma, main))
        window->Notes->setPlainText(QStringLiteral("Gamma curve: ")
                                    + QString::fromUtf8(kCurveKeptNote) + QLatin1Char('\n')
                                    + window->Notes->toPlainText());
    window->resultsCleared();
    return window;
}

// Replaces the gamma curve alone; the neutron curve, the field and the sample stay as they are.
// The file note is cleared because it described the curve just overwritten.
void MixedFieldWindow::takeMainCurve(const MainFields &main)
{
    CurveFields gamma = GammaCurve->fields();
    const CurveSource source = copyCurveFromMain(gamma, main);
    m_gammaNote.clear();
    m_result.reset();
    showResult();
    // Added after showResult(), which rewrites the whole of Notes and would erase it. Like the
    // hint in openFrom it is shown once and not kept for the report.
    const std::string note = curveSourceNote(source);
    if (!note.empty())
        Notes->setPlainText(QStringLiteral("Gamma curve: ") + QString::fromStdString(note)
                            + QLatin1Char('\n') + Notes->toPlainText());
    resultsCleared();
}

// Serves both groups, with the flag choosing the fields, the stored note and its prefix. When the
// command returns no note, the function leaves before touching the notes or the result.
void MixedFieldWindow::openCurveFile(bool gamma)
{
    CurveFields curve = (gamma ? GammaCurve : NeutronCurve)->fields();
    const std::optional<std::string> note
        = openCurveFileCommand(curve, CurveAssay::Dicentrics, ui());
    if (!note)
        return;
    (gamma ? m_gammaNote : m_neutronNote)
        = std::string(gamma ? "Gamma curve: " : "Neutron curve: ") + *note;
    // The note is stored before this, so that showResult() already lists it while it clears the
    // doses of the former curve.
    m_result.reset();
    showResult();
    resultsCleared();
}

void MixedFieldWindow::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    Ratio->setFocus();
}

// Finds a result field by its MixedFieldLine key, such as "sigma_yield", which the constructor
// gave it as object name. An unknown key gives nullptr, so callers have to check.
QLineEdit *MixedFieldWindow::lineField(const std::string &key) const
{
    for (QLineEdit *line : Lines)
        if (line->objectName().toStdString() == key)
            return line;
    return nullptr;
}

// Takes a snapshot of the entries as texts, without judging them; readMixedFieldInput does that
// later.
MixedFieldTexts MixedFieldWindow::typedTexts() const
{
    MixedFieldTexts t;
    t.gamma = curveTexts(GammaCurve);
    t.neutron = curveTexts(NeutronCurve);
    t.photonFraction = PhotonFraction->text().toStdString();
    t.byFraction = FractionOption->isChecked();
    // Just the chosen side is copied. The other field merely shows the converted value, and text
    // left in the disabled RatioSd is ignored for a fraction.
    if (t.byFraction) {
        t.neutronFraction = NeutronFraction->text().toStdString();
    } else {
        t.ratio = Ratio->text().toStdString();
        t.ratioSd = RatioSd->text().toStdString();
    }
    // Counts are taken for all classes first and then trimmed from the end: 480, empty, 20 and
    // nothing after leaves three entries. The gap in the middle has to stay, because the position
    // is the number of dicentrics.
    for (int k = 0; k < kMixedClasses; ++k)
        t.counts.push_back(Distribution->cell(1, k + 1));
    // The classes after the last one filled hold nothing.
    while (!t.counts.empty() && t.counts.back().empty())
        t.counts.pop_back();
    for (const std::string *note : {&m_gammaNote, &m_neutronNote})
        if (!note->empty())
            t.curveNotes.push_back(*note);
    return t;
}

// Typing a ratio also selects its option, which enables RatioSd through the toggled signal. The
// fraction is then rewritten: a ratio of 3 shows 0.75, and a text that does not read, such as a
// half-typed number, leaves it blank.
void MixedFieldWindow::ratioEdited()
{
    if (!RatioOption->isChecked())
        RatioOption->setChecked(true);
    NeutronFraction->setText(
        QString::fromStdString(followingFieldText(Ratio->text().toStdString(), false)));
}

// The mirror of ratioEdited: a fraction of 0.2 shows a ratio of 0.25, and 1 blanks the ratio
// because pure neutrons have none. Selecting the option disables RatioSd but does not erase its
// text, which is there again when the ratio is chosen.
void MixedFieldWindow::fractionEdited()
{
    if (!FractionOption->isChecked())
        FractionOption->setChecked(true);
    Ratio->setText(
        QString::fromStdString(followingFieldText(NeutronFraction->text().toStdString(), true)));
}

// The uncertainty goes with a typed ratio: the ratio that follows from a fraction has none.
void MixedFieldWindow::fieldChosen()
{
    RatioSd->setEnabled(RatioOption->isChecked());
}

// Runs one evaluation and reports whether doses are now shown. A false return means that a message
// has been given and the result is empty.
bool MixedFieldWindow::count()
{
    // The old result goes before anything can fail, so a refused input does not leave earlier
    // doses on display as if they belonged to it.
    m_result.reset();
    showResult();
    MixedFieldTexts texts = typedTexts();
    try {
        // Reading and evaluating share one try block. An Error is caught first and shown as it
        // stands, since its text names the field or the rule; other exceptions get a sentence of
        // context in front.
        m_result = evaluateMixedField(readMixedFieldInput(texts));
    } catch (const Error &error) {
        ui().message(error.what());
        return false;
    } catch (const std::exception &error) {
        ui().message("The doses could not be computed: " + sentenceEnd(error));
        return false;
    }
    // Saved after success and before showResult(), which takes the curve notes from it. From here
    // on, edits in the window no longer affect what the report says of this count.
    m_countedTexts = texts;
    showResult();
    return true;
}

// Shows the live notes while there is no result. Once there is one, showResult() uses the notes
// stored with the count instead.
void MixedFieldWindow::showCurveNotes()
{
    QStringList notes;
    for (const std::string *note : {&m_gammaNote, &m_neutronNote})
        if (!note->empty())
            notes << QString::fromStdString(*note);
    Notes->setPlainText(notes.join(QLatin1Char('\n')));
}

void MixedFieldWindow::showResult()
{
    // Without a result the fields, the table cells and the evaluation's notes are emptied, while
    // the curves' notes stay because they describe inputs that are still there. clearContents()
    // leaves the table's headers in place.
    if (!m_result) {
        for (QLineEdit *line : Lines)
            line->clear();
        Doses->clearContents();
        showCurveNotes();
        return;
    }
    const std::vector<MixedFieldLine> lines = mixedFieldLines(*m_result);
    // Fields and lines correspond by index, both having come from mixedFieldLines(); the double
    // bound keeps the loop inside the shorter of the two.
    for (std::size_t i = 0; i < lines.size() && i < Lines.size(); ++i)
        Lines[i]->setText(QString::fromStdString(lines[i].text));
    const std::vector<MixedFieldRow> rows = mixedFieldRows(*m_result);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const std::string cells[] = {rows[row].dose, rows[row].sigma, rows[row].lcl, rows[row].ucl};
        for (int column = 0; column < 4; ++column) {
            // The table takes ownership in setItem() and deletes the item it replaces, so repeated
            // counts need no cleanup here. An absent sigma or limit arrives as an empty text and
            // gives an empty cell that still has its tip.
            auto *item = new QTableWidgetItem(QString::fromStdString(cells[column]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setToolTip(QString::fromUtf8(rows[row].label) + QStringLiteral(": ")
                             + QString::fromUtf8(kDoseColumnTips[column]));
            Doses->setItem(row, column, item);
        }
    }
    QStringList notes;
    // Curve notes come first, then the evaluation's, the same order as in the report.
    for (const std::string &note : m_countedTexts.curveNotes)
        notes << QString::fromStdString(note);
    for (const std::string &note : m_result->notes)
        notes << QString::fromStdString(note);
    Notes->setPlainText(notes.join(QLatin1Char('\n')));
}

// Empties the counts and the result, but keeps the curves, the photon fraction and the field, so
// that another sample can be scored under the same conditions. The headings and class numbers are
// not touched.
void MixedFieldWindow::clear()
{
    for (int k = 0; k < kMixedClasses; ++k)
        Distribution->setCell(1, k + 1, "");
    m_result.reset();
    showResult();
}

void MixedFieldWindow::writeReport(ReportView &report)
{
    // Writes the result with the texts it was counted from, even if the fields have been edited
    // since. Without a result nothing is added to the report.
    if (m_result)
        writeMixedFieldReport(*m_result, m_countedTexts, m_mainCaption, report);
}

void MixedFieldWindow::closing()
{
    // Both notes are stored even when empty, so that a file note from an earlier window does not
    // come back beside a curve that was typed over. openFrom picks them up when it restores a new
    // window's inputs.
    keptNotes() = KeptNotes {m_gammaNote, m_neutronNote};
}

} // namespace orbela
