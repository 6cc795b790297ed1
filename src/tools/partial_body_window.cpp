/*
 * Builds the partial-body exposure window and ties its widgets to the calculation functions, which
 * work on a PbeFields rather than on widgets. The constructor creates the widgets, then the
 * adapters and connections, and last writes the start state through fields(). openFrom lets the
 * main window's check decide first, then obtains the window and resets its fields. The button
 * handlers for Clear, View report and Count each assemble a new PbeFields and pass it on with the
 * main window's fields.
 */
#include "tools/partial_body_window.h"

#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/widget_builders.h"

#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orbela {

namespace {

// Leaves a margin of 8 pixels around GroupBox1: 8 + 754 + 8 = 770 across and 38 + 493 + 8 = 539
// down. A change to that group's geometry needs a matching change here.
constexpr QSize kClientSize(770, 539);

// A labelled read-only result, with its unit after it where it has one.
QLineEdit *addResult(QWidget *group, const char *name, const QString &label, int y,
                     const QString &unit = {})
{
    // The label starts 3 pixels below the top of the edit so that the two texts line up; for y =
    // 26 it is at 29.
    auto *caption = new QLabel(label, group);
    caption->move(14, y + 3);
    caption->adjustSize();
    auto *edit = named(new QLineEdit(group), name);
    edit->setReadOnly(true);
    edit->setGeometry(220, y, 150, 21);
    caption->setBuddy(edit);
    if (!unit.isEmpty()) {
        auto *unitLabel = new QLabel(unit, group);
        unitLabel->move(378, y + 3);
        unitLabel->adjustSize();
    }
    return edit;
}

} // namespace

// Takes a copy of `main` but only a reference to `mainUi`, so the object behind `mainUi` must
// outlive the window.
TForm3::TForm3(MainFields main, CommandUi &mainUi, const QString &mainCaption)
    : SecondaryWindow(WindowKind::PartialBody, WindowFrame::DialogNoButtons, kClientSize,
                      mainCaption)
    , m_main(main)
    , m_mainUi(mainUi)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("Form3"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Close"), QRect(8, 6, 80, 25));
    BitBtn5 = makeButton(this, "BitBtn5", QStringLiteral("Minimized"), QRect(92, 6, 80, 25));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Clear"), QRect(184, 6, 80, 25));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("View report"), QRect(268, 6, 90, 25));

    GroupBox1
        = named(new QGroupBox(QStringLiteral("PBE - partial body exposure"), this), "GroupBox1");
    GroupBox1->setGeometry(8, 38, 754, 493);

    StringGrid1 = named(new StringGrid(2, 11, GroupBox1, CharacterFilter::Whole, true, true),
                        "StringGrid1");
    StringGrid1->setColumnWidth(0, 60);
    StringGrid1->setColumnWidth(1, 110);
    // With both scroll bars off, the grid must be large enough for all its cells: 12 + 60 + 110 +
    // 4 = 186 wide, and 20 for the heading, 11 rows of 20 and 4 more = 244 high. New column widths
    // or another row count must be carried into the geometry, or cells are cut off with no way to
    // scroll to them.
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setGeometry(16, 30, 12 + 60 + 110 + 4, 20 + 11 * 20 + 4);
    StringGrid1->setAccessibleName(QStringLiteral("Distribution of aberrations"));

    auto *d0 = named(new QLabel(QStringLiteral("D<sub>0</sub>:"), GroupBox1), "Label19");
    d0->setTextFormat(Qt::RichText);
    d0->move(16, 292);
    d0->adjustSize();
    Edit19 = named(new FilteredLineEdit(CharacterFilter::Real, GroupBox1), "Edit19");
    Edit19->setGeometry(48, 290, 80, 21);
    Edit19->setAccessibleName(QStringLiteral("D0"));
    d0->setBuddy(Edit19);
    auto *gy = new QLabel(QStringLiteral("Gy"), GroupBox1);
    gy->move(134, 293);

    BitBtn4 = makeButton(GroupBox1, "BitBtn4", QStringLiteral("Count"), QRect(16, 326, 112, 27));

    GroupBox2
        = named(new QGroupBox(QStringLiteral("Statistics of the observed distribution"), GroupBox1),
                "GroupBox2");
    GroupBox2->setGeometry(230, 24, 510, 286);
    // The rows step by 32 pixels, so the eighth is at 26 + 7 * 32 = 250 and its edit ends at 271,
    // inside the group's height of 286.
    Edit1 = addResult(GroupBox2, "Edit1", QStringLiteral("Sum of aberrations:"), 26);
    Edit18 = addResult(GroupBox2, "Edit18", QStringLiteral("Mean aberrations per cell:"), 58);
    Edit11 = addResult(GroupBox2, "Edit11", QStringLiteral("Aberrant cells:"), 90);
    Edit3 = addResult(GroupBox2, "Edit3", QStringLiteral("Non-aberrant cells:"), 122);
    Edit23 = addResult(GroupBox2, "Edit23", QStringLiteral("Dispersion index:"), 154);
    Edit14 = addResult(GroupBox2, "Edit14", QStringLiteral("u - value:"), 186);
    Edit21 = addResult(GroupBox2, "Edit21", QStringLiteral("Distribution is Poissonian:"), 218);
    Edit16 = addResult(GroupBox2, "Edit16", QStringLiteral("Dose to whole body:"), 250,
                       QStringLiteral("Gy"));
    // The calculation keeps the total number of cells in a field of its own, so PbeFields needs an
    // edit to refer to even though the user never sees it.
    Edit2 = named(new QLineEdit(GroupBox2), "Edit2");
    Edit2->hide();

    GroupBox3 = named(new QGroupBox(QStringLiteral("Results"), GroupBox1), "GroupBox3");
    GroupBox3->setGeometry(230, 320, 510, 130);
    Edit10 = addResult(GroupBox3, "Edit10", QStringLiteral("Yield to exposed fraction:"), 26);
    Edit6 = addResult(GroupBox3, "Edit6", QStringLiteral("Partial body dose:"), 58,
                      QStringLiteral("Gy"));
    Edit17 = addResult(GroupBox3, "Edit17", QStringLiteral("Percent of body exposed:"), 90,
                       QStringLiteral("%"));

    // Has to exist before the call of fields() below, which dereferences m_results.
    m_results = std::make_unique<VisibilityFlag>(GroupBox3);
    m_ui = std::make_unique<WindowCommandUi>(this, BitBtn4);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &TForm3::BitBtn5Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm3::BitBtn2Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TForm3::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TForm3::BitBtn4Click);

    PbeFields pbe = fields();
    setUpPbeFields(pbe);
}

TForm3::~TForm3() = default;

TForm3 *TForm3::openFrom(QWidget *opener, MainFields main, CommandUi &mainUi)
{
    // Comes before anything is created, so a refusal leaves no window behind.
    if (!partialBodyMayOpen(main, mainUi))
        return nullptr;
    const QString caption = opener->window()->windowTitle();
    // The lambda captures locals by reference, so it may be called only while this function runs.
    auto *window = openWindow<TForm3>(WindowKind::PartialBody, opener,
                                      [&] { return new TForm3(main, mainUi, caption); });
    window->StringGrid1->setFocus();
    PbeFields pbe = window->fields();
    pbeOpen(pbe, main);
    window->setWindowTitle(caption);
    return window;
}

// The result is a set of references into this window and its adapters, not a snapshot: a write
// through it reaches the widget, and it must not outlive the window. candidatePosition and
// dolphinApplies are bound directly to the window's members, so what one command stores there is
// still present for the next.
PbeFields TForm3::fields()
{
    WidgetFields &f = m_fields;
    // Designated initialisers must follow the order in which PbeFields declares its members, and
    // since those are references, leaving one out does not compile.
    return {.StringGrid1 = *StringGrid1,
            .Edit19 = f.of(Edit19),
            .Edit1 = f.of(Edit1),
            .Edit18 = f.of(Edit18),
            .Edit11 = f.of(Edit11),
            .Edit3 = f.of(Edit3),
            .Edit2 = f.of(Edit2),
            .Edit23 = f.of(Edit23),
            .Edit14 = f.of(Edit14),
            .Edit21 = f.of(Edit21),
            .Edit16 = f.of(Edit16),
            .Edit10 = f.of(Edit10),
            .Edit6 = f.of(Edit6),
            .Edit17 = f.of(Edit17),
            .resultsVisible = *m_results,
            .candidatePosition = candidatePosition,
            .dolphinApplies = dolphinApplies};
}

void TForm3::BitBtn1Click()
{
    closeAndRestoreMain();
}

void TForm3::BitBtn5Click()
{
    minimizeWithMain();
}

void TForm3::BitBtn2Click()
{
    PbeFields pbe = fields();
    pbeClearCommand(pbe, m_main);
}

void TForm3::BitBtn3Click()
{
    // Nothing is counted here. The report gets the fields as they stand, so results from the last
    // Count can appear beside inputs edited since.
    PbeFields pbe = fields();
    TForm2 *report = TForm2::openFrom(this);
    writePbeReport(pbe, m_main, m_mainCaption, *report);
}

void TForm3::BitBtn4Click()
{
    PbeFields pbe = fields();
    // m_ui is built on this window and its Count button, while m_mainUi belongs to the main
    // window, whose own Count supplies the whole-body dose.
    pbeCountCommand(pbe, m_main, *m_ui, &m_mainUi);
}

} // namespace orbela
