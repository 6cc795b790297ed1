/*
 * Builds the form for the minimum number of cells and ties its widgets to the commands that do the
 * arithmetic. Opening checks the main window, copies its coefficients, creates the form and then
 * draws the curve. After that each button goes through a small slot, and the Count and Clear slots
 * wrap the widgets as McellFields and pass them on. The form keeps the main window's fields and
 * its CommandUi by reference, since every Count runs the main window's own count, so that
 * CommandUi must outlive the form.
 */
#include "tools/minimum_cells_window.h"

#include "widgets/chart_export.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>

namespace orbela {

namespace {

// The group box below fits this size with a margin of 8: 8 + 604 leaves 8 of the 620 in width, and
// 38 + 514 leaves 8 of the 560 in height.
constexpr QSize kClientSize(620, 560);

// Puts the label at x and the edit 190 to its right, so x = 16 places the edit at 206, in line
// with the Count button. Returning the edit's own type lets a FilteredLineEdit be assigned without
// a cast.
template<typename Edit>
Edit *labelled(Edit *edit, QWidget *parent, const char *name, const QString &label, int x, int y)
{
    auto *caption = new QLabel(label, parent);
    caption->move(x, y + 3);
    caption->adjustSize();
    named(edit, name)->setGeometry(x + 190, y, 140, 21);
    caption->setBuddy(edit);
    return edit;
}

} // namespace

TForm5::TForm5(MainFields main, CommandUi &mainUi, McellCoefficients copy)
    : SecondaryWindow(WindowKind::MinimumCells, WindowFrame::DialogNoButtons, kClientSize,
                      QString())
    , coefficients(copy)
    , m_main(main)
    , m_mainUi(mainUi)
{
    setObjectName(QStringLiteral("Form5"));

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Close"), QRect(8, 6, 80, 25));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Minimized"), QRect(92, 6, 80, 25));
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("Clear"), QRect(184, 6, 80, 25));

    GroupBox1 = named(new QGroupBox(QStringLiteral("MCELL - minimal number of cells"), this),
                      "GroupBox1");
    GroupBox1->setGeometry(8, 38, 604, 514);

    Edit1 = labelled(new FilteredLineEdit(CharacterFilter::Real, GroupBox1), GroupBox1, "Edit1",
                     QStringLiteral("Dose [Gy]:"), 16, 28);
    Edit2 = labelled(new FilteredLineEdit(CharacterFilter::Whole, GroupBox1), GroupBox1, "Edit2",
                     QStringLiteral("Number of cells scored: "), 16, 58);
    BitBtn2 = makeButton(GroupBox1, "BitBtn2", QStringLiteral("Count"), QRect(206, 88, 140, 27));
    Edit3 = labelled(new QLineEdit(GroupBox1), GroupBox1, "Edit3",
                     QStringLiteral("Aberrations per cell: "), 16, 126);
    Edit4 = labelled(new QLineEdit(GroupBox1), GroupBox1, "Edit4",
                     QStringLiteral("95% LCL of dose (Gy):"), 16, 156);
    Edit5 = labelled(new QLineEdit(GroupBox1), GroupBox1, "Edit5",
                     QStringLiteral("95% UCL of dose (Gy):"), 16, 186);
    // Count reads these texts back as numbers to place the marker lines, so the user must not be
    // able to type in them.
    for (QLineEdit *result : {Edit3, Edit4, Edit5})
        result->setReadOnly(true);

    QChart *chart = makeCalibrationChart();
    // The curve is filled once on opening. The other four series are the marks of a Count: red for
    // the typed dose and its yield, green for the two limits.
    Series2 = addLineSeries(chart, "Series2", QColor(128, 0, 0), 3, Qt::SolidLine);
    Series1 = addLineSeries(chart, "Series1", QColor(255, 0, 0), 1, Qt::DashDotDotLine);
    Series3 = addLineSeries(chart, "Series3", QColor(255, 0, 0), 1, Qt::DashDotDotLine);
    Series4 = addLineSeries(chart, "Series4", QColor(0, 128, 0), 2, Qt::SolidLine);
    Series5 = addLineSeries(chart, "Series5", QColor(0, 128, 0), 2, Qt::SolidLine);
    Chart1 = named(new ZoomChartView(chart, GroupBox1), "Chart1");
    // Marker lines may run on to 10, past this view, and the part outside it is not seen.
    Chart1->setFullView(0, 6.5, 0, 1.3);
    Chart1->setGeometry(16, 220, 572, 282);
    Chart1->setAccessibleName(QStringLiteral("Chart of the dose and its limits"));
    offerChartSaving(Chart1);

    // The casts give the list a single element type, which the loop over mixed edit classes needs.
    for (QLineEdit *edit :
         {static_cast<QLineEdit *>(Edit1), static_cast<QLineEdit *>(Edit2), Edit3, Edit4, Edit5})
        edit->setText(QStringLiteral("0"));
    // Needs BitBtn2 to exist, and must itself exist before a click can reach BitBtn2Click, which
    // dereferences it.
    m_ui = std::make_unique<WindowCommandUi>(this, BitBtn2);

    // The count can throw on unreadable or overflowing input, and Qt does not support exceptions
    // leaving a slot, hence connectGuarded rather than a plain connect.
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TForm5::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TForm5::BitBtn4Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm5::BitBtn2Click);
}

TForm5::~TForm5() = default;

TForm5 *TForm5::openFrom(QWidget *opener, MainFields main, CommandUi &mainUi)
{
    if (!minimumCellsMayOpen(main, mainUi))
        return nullptr;
    // The copy first: a coefficient that does not read stops here, with the opener still usable.
    const McellCoefficients copy = takeMcellCoefficients(main);
    auto *window = openWindow<TForm5>(WindowKind::MinimumCells, opener,
                                      [&] { return new TForm5(main, mainUi, copy); });
    // Drawing the curve also clears the main window's observation, so it waits until the form
    // exists. A refusal or an unreadable coefficient above leaves that observation as it was.
    McellFields mcell = window->fields();
    mcellOpen(mcell, main);
    window->setWindowTitle(opener->window()->windowTitle());
    return window;
}

McellFields TForm5::fields()
{
    // The result holds references, among them one to this form's own coefficients, so it must not
    // outlive the form. The slots build a new one for each command.
    WidgetFields &f = m_fields;
    return {.Edit1 = f.of(Edit1),
            .Edit2 = f.of(Edit2),
            .Edit3 = f.of(Edit3),
            .Edit4 = f.of(Edit4),
            .Edit5 = f.of(Edit5),
            .Series1 = f.of(Series1),
            .Series2 = f.of(Series2),
            .Series3 = f.of(Series3),
            .Series4 = f.of(Series4),
            .Series5 = f.of(Series5),
            .coefficients = coefficients};
}

void TForm5::BitBtn1Click()
{
    closeAndRestoreMain();
}

void TForm5::BitBtn3Click()
{
    minimizeWithMain();
}

void TForm5::BitBtn4Click()
{
    // Only this form's fields are passed, so Clear leaves the main window alone.
    McellFields mcell = fields();
    mcellClearCommand(mcell);
}

void TForm5::BitBtn2Click()
{
    // Two message targets go along: refusals of the inputs appear through this form's m_ui, while
    // whatever the main window's count has to say goes through m_mainUi. The returned count text
    // is not needed here.
    McellFields mcell = fields();
    mcellCountCommand(mcell, m_main, *m_ui, &m_mainUi);
}

} // namespace orbela
