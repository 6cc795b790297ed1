/*
 * Builds the fixed-size main window and turns its menu, toolbar and button events into commands.
 * The constructor creates the widgets first, then the command interface m_ui, then the
 * connections, and sets the starting values last. The calculation handlers do no arithmetic
 * themselves: fields() bundles the edits, the grid, the chart series and the fit, and the bundle
 * goes to a command function or to a secondary window, in many cases together with m_ui. For the
 * report, captions() adds the texts shown on the labels. Secondary windows are opened from here
 * and are destroyed before this window's own members go.
 */
#include "app/main_window.h"

#include "app/about_window.h"
#include "app/help_window.h"
#include "assessment/batch_window.h"
#include "assessment/characteristic_limits_window.h"
#include "assessment/curve_uncertainty_window.h"
#include "assessment/interlaboratory_window.h"
#include "assessment/micronuclei_window.h"
#include "assessment/mixed_field_window.h"
#include "assessment/translocations_window.h"
#include "calibration/data_file_commands.h"
#include "calibration/fit_command.h"
#include "dose/count_command.h"
#include "reports/report_window.h"
#include "tools/g_function_window.h"
#include "tools/minimum_cells_window.h"
#include "tools/odds_ratio_window.h"
#include "tools/partial_body_window.h"
#include "widgets/chart_export.h"
#include "widgets/dialog_services.h"
#include "widgets/form_printing.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/string_grid.h"
#include "widgets/toolbar_icons.h"
#include "widgets/widget_builders.h"
#include "widgets/window_lifecycle.h"
#include "widgets/zoom_chart_view.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

namespace orbela {

namespace {

const QString kCaption = QStringLiteral("ORBELA - Brevimark");
// The layout below is in absolute pixels within this area. The right panel ends at 456 + 305 =
// 761, which leaves a margin of 8, and both panels end at 40 + 473 = 513 of 524. Changing the size
// means moving the panels too.
constexpr QSize kClientSize(769, 524);
const QColor kMaroon(128, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

// The size is in pixels, not points, because the widgets sit at fixed pixel positions: a point
// size would grow with the screen's resolution and overrun them.
QFont defaultFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(false); // set, not inherited, so a bold parent does not pass it on
    return font;
}

QFont boldFont(int pixelSize)
{
    QFont font = defaultFont();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// The colour of an enabled window; a disabled one greys its texts out as usual.
void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    // Works on a copy of the widget's palette, so roles set earlier stay. Setting it back also
    // marks the widget with WA_SetPalette, the mark by which keepWindowLook tells that a colour
    // was chosen on purpose.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

QLineEdit *makeResultField(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setGeometry(geometry);
    // Read-only rather than disabled: the user cannot type into a result but can still select and
    // copy it, and it is not greyed out.
    edit->setReadOnly(true);
    return edit;
}

QFrame *makePanel(QWidget *parent, const char *name, const QRect &geometry, QFrame::Shadow shadow)
{
    auto *panel = named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setGeometry(geometry);
    return panel;
}

// Fills the parent panel except for a narrow edge, so the panel must already have its geometry.
// For Panel1, 441 by 473, the group becomes 433 by 467 at (4, 2). The large maroon look set here
// passes down to the children, so each builder ends with keepWindowLook.
QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &title)
{
    auto *group = named(new QGroupBox(title, parent), name);
    group->setGeometry(QRect(QPoint(4, 2), parent->size() - QSize(8, 6)));
    group->setFont(boldFont(16));
    setTextColour(group, QPalette::WindowText, kMaroon);
    return group;
}

// The caption alone of a group is maroon, bold and large: its contents keep the window's look,
// unless they were given their own.
void keepWindowLook(QGroupBox *group)
{
    // Taken from the application, not from the group, whose own text colour is already maroon.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    // Direct children are enough: what is set on an inner panel such as Panel3 passes on to the
    // labels and fields inside it.
    for (QWidget *child : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // WA_SetFont is set by an explicit setFont, so the bold labels and Button3 keep their
        // font, while a font merely inherited from the group is replaced.
        if (!child->testAttribute(Qt::WA_SetFont))
            child->setFont(defaultFont());
        // Any palette of its own exempts a child, whichever role was coloured: Edit1 set only its
        // Text role and is skipped as a whole.
        if (!child->testAttribute(Qt::WA_SetPalette))
            setTextColour(child, QPalette::WindowText, text);
    }
    // This search goes to every depth, unlike the one above, because labels inside the inner
    // panels change font by inheritance and need a new size too. Without it they would keep the
    // size measured with an earlier font.
    for (QLabel *label : group->findChildren<QLabel *>())
        label->adjustSize();
}

// The tools' buttons carry their caption; the toolbar never takes the focus from the table.
QPushButton *addToolBarTextButton(QToolBar *bar, const char *name, const QString &hint)
{
    auto *button = named(new QPushButton(bar), name);
    // The hint may be empty, as for BitBtn4 and BitBtn5; the button then shows no tooltip.
    button->setToolTip(hint);
    button->setFixedHeight(23);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

} // namespace

// The order of the steps matters. The builders set the widget pointers that everything after them
// uses: m_ui takes Button3, connectHandlers needs each sender, and FormCreate calls fields(),
// which reads the edits, the grid and the series. The flags leave out the maximise button, as the
// window cannot grow.
TForm1::TForm1()
    : QMainWindow(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                      | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                      | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFont(defaultFont());

    ClientArea = named(new QWidget(this), "ClientArea");
    ClientArea->setFixedSize(kClientSize);
    setCentralWidget(ClientArea);

    buildMenu();
    buildToolBar();
    buildCalibrationPanel();
    buildAberrationPanel();

    // Must follow buildAberrationPanel, which creates Button3; before that the pointer would not
    // yet refer to the button.
    m_ui = std::make_unique<WindowCommandUi>(this, Button3);

    connectHandlers();

    // Fixed frame: the client area below the menu bar is the window's fixed size.
    setFixedSize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
    // A first placement from the size just fixed; showEvent repeats it once when the window is
    // really shown.
    centreOnScreen(this);
    setMainWindow(this);

    FormCreate();
}

TForm1::~TForm1()
{
    // The secondary windows were handed this window's fields and a reference to m_ui. The
    // destructor's body runs before the members are destroyed, so they go while both still exist.
    // After a close through closeEvent this is a second call.
    destroySecondaryWindows();
}

// Bundles what the commands may read and change in this window. It is made afresh for each command
// and can be called only after the builders have run, since StringGrid1 is dereferenced here.
MainFields TForm1::fields()
{
    WidgetFields &f = m_fields;
    // Designated initialisers must follow the order in which MainFields declares its members; a
    // new field has to be added at the matching place in both.
    return {.Edit1 = f.of(Edit1),
            .Edit2 = f.of(Edit2),
            .Edit3 = f.of(Edit3),
            .Edit4 = f.of(Edit4),
            .Edit5 = f.of(Edit5),
            .Edit6 = f.of(Edit6),
            .Edit7 = f.of(Edit7),
            .Edit8 = f.of(Edit8),
            .Edit9 = f.of(Edit9),
            .Edit10 = f.of(Edit10),
            .Edit11 = f.of(Edit11),
            .Edit12 = f.of(Edit12),
            .StringGrid1 = *StringGrid1,
            .Series1 = f.of(Series1),
            .Series2 = f.of(Series2),
            .Series3 = f.of(Series3),
            .Series4 = f.of(Series4),
            .Series5 = f.of(Series5),
            .Series6 = f.of(Series6),
            .Series7 = f.of(Series7),
            .fit = fit};
}

// Only creates the entries; what they do is decided in connectHandlers, so a new entry stays
// without effect until it is connected there. The "&" marks the letter that opens a menu with Alt.
void TForm1::buildMenu()
{
    File1 = named(menuBar()->addMenu(QStringLiteral("&File")), "File1");
    Selectfile1 = named(File1->addAction(QStringLiteral("Select file")), "Selectfile1");
    Savedataas1 = named(File1->addAction(QStringLiteral("Save data as...")), "Savedataas1");
    Closeprogram1 = named(File1->addAction(QStringLiteral("Close program")), "Closeprogram1");

    Report1 = named(menuBar()->addMenu(QStringLiteral("&Report")), "Report1");
    View1 = named(Report1->addAction(QStringLiteral("View report")), "View1");
    Printthisform1 = named(Report1->addAction(QStringLiteral("Print this form")), "Printthisform1");

    Assessment1 = named(menuBar()->addMenu(QStringLiteral("&Assessment")), "Assessment1");
    CurveUncertainty1
        = named(Assessment1->addAction(QStringLiteral("Dose with curve uncertainty...")),
                "CurveUncertainty1");
    CharacteristicLimits1
        = named(Assessment1->addAction(QStringLiteral("Decision threshold and detection limit...")),
                "CharacteristicLimits1");
    Batch1 = named(Assessment1->addAction(QStringLiteral("Batch of samples...")), "Batch1");
    Translocations1 = named(Assessment1->addAction(QStringLiteral("Translocations (FISH)...")),
                            "Translocations1");
    Interlaboratory1
        = named(Assessment1->addAction(QStringLiteral("Interlaboratory comparison...")),
                "Interlaboratory1");
    Micronuclei1 = named(Assessment1->addAction(QStringLiteral("Dose from micronuclei (CBMN)...")),
                         "Micronuclei1");
    MixedField1 = named(Assessment1->addAction(QStringLiteral("Mixed neutron and gamma field...")),
                        "MixedField1");

    Help1 = named(menuBar()->addMenu(QStringLiteral("&Help")), "Help1");
    A1 = named(Help1->addAction(QStringLiteral("Help about...")), "A1");
    AboutKLVR1 = named(Help1->addAction(QStringLiteral("About ORBELA")), "AboutKLVR1");
}

void TForm1::buildToolBar()
{
    // A child of ClientArea placed by hand, not docked in the QMainWindow. It therefore takes its
    // 33 pixels from the client area, where the panels start at 40, and belongs to the widget that
    // Printthisform1Click hands to the printing.
    ToolBar1 = named(new QToolBar(ClientArea), "ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setGeometry(0, 0, kClientSize.width(), 33);

    SpeedButton1 = addToolBarButton(ToolBar1, "SpeedButton1", QStringLiteral("Select file"));
    SpeedButton1->setIcon(openFileIcon());
    SpeedButton2 = addToolBarButton(ToolBar1, "SpeedButton2", QStringLiteral("Save data as..."));
    SpeedButton2->setIcon(saveFileIcon());
    SpeedButton3 = addToolBarButton(ToolBar1, "SpeedButton3", QStringLiteral("Print this form"));
    SpeedButton3->setIcon(printIcon());
    for (QToolButton *button : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(23);
        // A picture-only button is known by its hint.
        button->setAccessibleName(button->toolTip());
    }
    addToolBarGap(ToolBar1);

    BitBtn1 = addToolBarTextButton(ToolBar1, "BitBtn1", QStringLiteral("Clear data"));
    BitBtn1->setText(QStringLiteral("Clear data"));
    BitBtn1->setIcon(clearIcon());
    addToolBarGap(ToolBar1);

    BitBtn3 = addToolBarTextButton(ToolBar1, "BitBtn3", QStringLiteral("Partial body exposure"));
    BitBtn3->setText(QStringLiteral("PBE"));
    BitBtn2 = addToolBarTextButton(ToolBar1, "BitBtn2", QStringLiteral("Minimal number of cells"));
    BitBtn2->setText(QStringLiteral("MCELL"));
    BitBtn4 = addToolBarTextButton(ToolBar1, "BitBtn4", QString());
    BitBtn4->setText(QStringLiteral("GF"));
    BitBtn5 = addToolBarTextButton(ToolBar1, "BitBtn5", QString());
    BitBtn5->setText(QStringLiteral("OR"));
    // Wider than the four buttons after it because it carries an icon beside its text.
    BitBtn1->setFixedWidth(84);
    for (QPushButton *button : {BitBtn3, BitBtn2, BitBtn4, BitBtn5})
        button->setFixedWidth(56);
}

// Builds the left half: the coefficients, the calibration table and the chart. The chart is placed
// below the table, which ends at 50 + 164 = 214, while the chart starts at 220.
void TForm1::buildCalibrationPanel()
{
    Panel1 = makePanel(ClientArea, "Panel1", QRect(8, 40, 441, 473), QFrame::Raised);
    GroupBox1 = makeGroup(Panel1, "GroupBox1", QStringLiteral("Fit coefficients"));

    Label5 = makeLabel(GroupBox1, "Label5", QStringLiteral("aberrations/cell = aD^2+bD+c,"),
                       QPoint(12, 28));
    Label6 = makeLabel(GroupBox1, "Label6", QStringLiteral("where D is the dose"), QPoint(12, 44));

    // One row of the form. The first two members are references to the window's own pointers, so
    // the loop below fills Label1 to Label3 and Edit1 to Edit3 themselves, not copies.
    struct Coefficient
    {
        QLabel *&label;
        FilteredLineEdit *&edit;
        const char *labelName;
        const char *editName;
        const char *text;
        int y;
    };
    // The constant term comes first: Edit1 holds c, Edit2 b and Edit3 a, the reverse of the order
    // in the formula above. For c = 0.001, b = 0.03 and a = 0.06 that formula gives 0.24 + 0.06 +
    // 0.001 = 0.301 at a dose of 2.
    const Coefficient coefficients[] = {
        {Label1, Edit1, "Label1", "Edit1", "c =", 70},
        {Label2, Edit2, "Label2", "Edit2", "b =", 100},
        {Label3, Edit3, "Label3", "Edit3", "a =", 130},
    };
    for (const auto &c : coefficients) {
        // The label sits 3 pixels lower than its field so that their texts line up: for c, the
        // field is at 70 and the label at 73.
        c.label = makeLabel(GroupBox1, c.labelName, QLatin1String(c.text), QPoint(12, c.y + 3));
        c.label->setFont(boldFont(11));
        setTextColour(c.label, QPalette::WindowText, kNavy);
        c.edit = named(new FilteredLineEdit(CharacterFilter::Real, GroupBox1), c.editName);
        c.edit->setGeometry(40, c.y, 136, 21);
        setTextColour(c.edit, QPalette::Text, kMaroon);
        // Ties the label to its field for accessibility tools, which can then announce the field
        // by the label's text.
        c.label->setBuddy(c.edit);
    }

    Button4 = named(new QPushButton(QStringLiteral("Fit coefficients / Plot graph"), GroupBox1),
                    "Button4");
    Button4->setGeometry(12, 164, 164, 27);

    Edit12 = named(new QLineEdit(GroupBox1), "Edit12");
    Edit12->setGeometry(186, 24, 240, 21);
    setTextColour(Edit12, QPalette::Text, kMaroon);
    // No label stands beside this field to serve as its buddy, so its name is given directly.
    Edit12->setAccessibleName(QStringLiteral("File Name"));

    StringGrid1 = named(new StringGrid(3, 20, GroupBox1), "StringGrid1");
    StringGrid1->setGeometry(186, 50, 240, 164);
    // The three widths add up to 206 of the grid's 240 pixels; the rest is left for the frame and
    // a scroll bar.
    StringGrid1->setColumnWidth(0, 73);
    StringGrid1->setColumnWidth(1, 85);
    StringGrid1->setColumnWidth(2, 48);
    setTextColour(StringGrid1, QPalette::Text, kMaroon);
    StringGrid1->setAccessibleName(QStringLiteral("Calibration table"));

    buildChart(GroupBox1, QRect(8, 220, 418, 240));
    // Has to come after the last child is made, because it restyles only the children that exist
    // at the time.
    keepWindowLook(GroupBox1);
    // The header is a child of the grid, not of the group, so keepWindowLook does not set it
    // directly. It copies the grid's font only now, when that font is final.
    StringGrid1->horizontalHeader()->setFont(StringGrid1->font());
}

// Creates the seven series that fields() later hands to the commands. Series2 stands out as the
// thick solid line; the others are thin and broken, two in red and four in green.
void TForm1::buildChart(QWidget *parent, const QRect &geometry)
{
    QChart *chart = makeCalibrationChart();
    chart->setObjectName(QStringLiteral("Chart2Chart"));
    Series1 = addLineSeries(chart, "Series1", kRed, 1, Qt::DashDotDotLine);
    Series2 = addLineSeries(chart, "Series2", kMaroon, 3, Qt::SolidLine);
    Series3 = addLineSeries(chart, "Series3", kRed, 1, Qt::DashDotDotLine);
    Series4 = addLineSeries(chart, "Series4", kGreen, 1, Qt::DashDotDotLine);
    Series5 = addLineSeries(chart, "Series5", kGreen, 1, Qt::DashDotDotLine);
    Series6 = addLineSeries(chart, "Series6", kGreen, 1, Qt::DashDotDotLine);
    Series7 = addLineSeries(chart, "Series7", kGreen, 1, Qt::DashDotDotLine);

    Chart2 = named(new ZoomChartView(chart, parent), "Chart2");
    Chart2->setFullView(0, 6.5, 0, 1.3);
    Chart2->setGeometry(geometry);
    Chart2->setAccessibleName(QStringLiteral("Calibration chart"));
    offerChartSaving(Chart2);
}

// Builds the right half, from top to bottom: the two counts the user enters, the button that
// starts the calculation, and the read-only results.
void TForm1::buildAberrationPanel()
{
    Panel2 = makePanel(ClientArea, "Panel2", QRect(456, 40, 305, 473), QFrame::Raised);
    GroupBox2 = makeGroup(Panel2, "GroupBox2", QStringLiteral("Aberration data"));

    // Left edge of the field column, measured in the group. The inner panels start at x = 6, so
    // their fields use fieldX - 6 = 166, and 6 + 166 = 172 puts all fields in one column.
    constexpr int fieldX = 172;
    constexpr int fieldWidth = 110;

    Label8
        = makeLabel(GroupBox2, "Label8", QStringLiteral("Aberrations observed:"), QPoint(12, 39));
    Edit4 = named(new FilteredLineEdit(CharacterFilter::Whole, GroupBox2), "Edit4");
    Edit4->setGeometry(fieldX, 36, fieldWidth, 21);
    Label10 = makeLabel(GroupBox2, "Label10", QStringLiteral("Cells scored:"), QPoint(12, 69));
    Edit5 = named(new FilteredLineEdit(CharacterFilter::Whole, GroupBox2), "Edit5");
    Edit5->setGeometry(fieldX, 66, fieldWidth, 21);
    // The two labels of the input fields get a font and a palette of their own here, and so come
    // through keepWindowLook unchanged.
    for (QLabel *label : {Label8, Label10}) {
        label->setFont(boldFont(11));
        label->adjustSize();
        setTextColour(label, QPalette::WindowText, kNavy);
    }
    Label8->setBuddy(Edit4);
    Label10->setBuddy(Edit5);

    Button3 = named(new QPushButton(QStringLiteral("Count"), GroupBox2), "Button3");
    Button3->setGeometry(fieldX, 98, fieldWidth, 27);
    Button3->setFont(boldFont(11));
    setTextColour(Button3, QPalette::ButtonText, kMaroon);

    // The yield and dose steps are buttons of their own that the user never sees.
    Button1 = named(new QPushButton(QStringLiteral("Count"), GroupBox2), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("Count"), GroupBox2), "Button2");
    // Hidden explicitly, since otherwise they would appear together with their parent. They have
    // no geometry but are connected like the others, so a click() made from code still runs
    // Button1Click or Button2Click.
    Button1->hide();
    Button2->hide();

    Label14
        = makeLabel(GroupBox2, "Label14", QStringLiteral("Aberrations per cell:"), QPoint(12, 145));
    Edit9 = makeResultField(GroupBox2, "Edit9", QRect(fieldX, 142, fieldWidth, 21));
    Label14->setBuddy(Edit9);

    Panel3 = makePanel(GroupBox2, "Panel3", QRect(6, 176, 285, 74), QFrame::Sunken);
    Label15
        = makeLabel(Panel3, "Label15", QStringLiteral("95% LCL of aberrations:"), QPoint(6, 13));
    Edit10 = makeResultField(Panel3, "Edit10", QRect(fieldX - 6, 10, fieldWidth, 21));
    Label16
        = makeLabel(Panel3, "Label16", QStringLiteral("95% UCL of aberrations:"), QPoint(6, 45));
    Edit11 = makeResultField(Panel3, "Edit11", QRect(fieldX - 6, 42, fieldWidth, 21));
    Label15->setBuddy(Edit10);
    Label16->setBuddy(Edit11);

    Panel4 = makePanel(GroupBox2, "Panel4", QRect(6, 262, 285, 106), QFrame::Sunken);
    Label11 = makeLabel(Panel4, "Label11", QStringLiteral("Estimated dose [Gy]: "), QPoint(6, 13));
    Edit6 = makeResultField(Panel4, "Edit6", QRect(fieldX - 6, 10, fieldWidth, 21));
    Label12 = makeLabel(Panel4, "Label12", QStringLiteral("95% LCL (Gy):"), QPoint(6, 45));
    Edit7 = makeResultField(Panel4, "Edit7", QRect(fieldX - 6, 42, fieldWidth, 21));
    Label13 = makeLabel(Panel4, "Label13", QStringLiteral("95% UCL (Gy):"), QPoint(6, 77));
    Edit8 = makeResultField(Panel4, "Edit8", QRect(fieldX - 6, 74, fieldWidth, 21));
    Label11->setBuddy(Edit6);
    Label12->setBuddy(Edit7);
    Label13->setBuddy(Edit8);
    // Last for the same reason as in the calibration panel: Panel3 and Panel4 must exist to
    // receive the window's font and colour and pass them on.
    keepWindowLook(GroupBox2);
}

// Where a menu entry and a toolbar button offer the same command, both lead to one handler, so a
// change to Selectfile1Click, Savedataas1Click or Printthisform1Click affects both ways in.
void TForm1::connectHandlers()
{
    connectGuarded(Selectfile1, &QAction::triggered, this, &TForm1::Selectfile1Click);
    connectGuarded(SpeedButton1, &QToolButton::clicked, this, &TForm1::Selectfile1Click);
    connectGuarded(Savedataas1, &QAction::triggered, this, &TForm1::Savedataas1Click);
    connectGuarded(SpeedButton2, &QToolButton::clicked, this, &TForm1::Savedataas1Click);
    connectGuarded(Printthisform1, &QAction::triggered, this, &TForm1::Printthisform1Click);
    connectGuarded(SpeedButton3, &QToolButton::clicked, this, &TForm1::Printthisform1Click);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connectGuarded(Closeprogram1, &QAction::triggered, this, &TForm1::Closeprogram1Click);
    connectGuarded(View1, &QAction::triggered, this, &TForm1::View1Click);
    connectGuarded(CurveUncertainty1, &QAction::triggered, this, &TForm1::CurveUncertainty1Click);
    connectGuarded(CharacteristicLimits1, &QAction::triggered, this,
                   &TForm1::CharacteristicLimits1Click);
    connectGuarded(Batch1, &QAction::triggered, this, &TForm1::Batch1Click);
    connectGuarded(Translocations1, &QAction::triggered, this, &TForm1::Translocations1Click);
    connectGuarded(Interlaboratory1, &QAction::triggered, this, &TForm1::Interlaboratory1Click);
    connectGuarded(Micronuclei1, &QAction::triggered, this, &TForm1::Micronuclei1Click);
    connectGuarded(MixedField1, &QAction::triggered, this, &TForm1::MixedField1Click);
    connectGuarded(A1, &QAction::triggered, this, &TForm1::A1Click);
    connectGuarded(AboutKLVR1, &QAction::triggered, this, &TForm1::AboutKLVR1Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TForm1::partialbodyexposure1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connectGuarded(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connectGuarded(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connectGuarded(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

// Runs once, at the end of the constructor, and sets the starting values through the same bundle
// that the commands use.
void TForm1::FormCreate()
{
    MainFields main = fields();
    setUpMainFields(main);
}

// Called by changeEvent each time the enabled window becomes active, so the focus returns to the
// calibration table after another window was in front, not only at the start.
void TForm1::FormActivate()
{
    StringGrid1->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::Selectfile1Click()
{
    MainFields main = fields();
    loadDataFileCommand(main, *m_ui);
}

void TForm1::Savedataas1Click()
{
    MainFields main = fields();
    saveDataFileCommand(main, *m_ui);
}

void TForm1::BitBtn1Click()
{
    MainFields main = fields();
    clearDataCommand(main);
}

// Handler of the hidden Button1: the yield step on its own. Button2Click does the same for the
// dose step, while the visible Button3 runs countCommand.
void TForm1::Button1Click()
{
    MainFields main = fields();
    yieldStep(main, *m_ui);
}

void TForm1::Button2Click()
{
    MainFields main = fields();
    doseStep(main, *m_ui);
}

void TForm1::Button3Click()
{
    MainFields main = fields();
    countCommand(main, *m_ui);
}

void TForm1::Button4Click()
{
    MainFields main = fields();
    fitCommand(main, *m_ui);
}

void TForm1::Printthisform1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    // When the dialog does not return true, nothing is printed.
    if (!dialogs().print(this, printer))
        return;
    // Only the client area is passed on, so the menu bar and the window frame stay off the page.
    printFormImage(ClientArea, printer);
}

void TForm1::Closeprogram1Click()
{
    // Goes through closeEvent like the button in the title bar, and is therefore refused in the
    // same way while the window is disabled.
    close();
}

// Copies the texts from the widgets themselves, so the report is given the wording on the screen,
// and rewording a label changes what it receives. Texts are taken as they stand: the blank at the
// end of Label11 goes along.
MainCaptions TForm1::captions() const
{
    auto text = [](const QLabel *label) { return label->text().toStdString(); };
    MainCaptions k;
    k.caption = windowTitle().toStdString();
    k.GroupBox1 = GroupBox1->title().toStdString();
    k.GroupBox2 = GroupBox2->title().toStdString();
    k.Label1 = text(Label1);
    k.Label2 = text(Label2);
    k.Label3 = text(Label3);
    k.Label5 = text(Label5);
    k.Label6 = text(Label6);
    k.Label8 = text(Label8);
    k.Label10 = text(Label10);
    k.Label11 = text(Label11);
    k.Label12 = text(Label12);
    k.Label13 = text(Label13);
    k.Label14 = text(Label14);
    k.Label15 = text(Label15);
    k.Label16 = text(Label16);
    return k;
}

// The pattern of the window-opening handlers below: the opener, a fresh bundle of fields and the
// shared m_ui. The opened window may use them for as long as it lives, hence its destruction
// before this window's members.
void TForm1::partialbodyexposure1Click()
{
    TForm3::openFrom(this, fields(), *m_ui);
}

void TForm1::BitBtn2Click()
{
    TForm5::openFrom(this, fields(), *m_ui);
}

void TForm1::BitBtn4Click()
{
    TForm7::openFrom(this, fields(), *m_ui);
}

void TForm1::BitBtn5Click()
{
    TForm8::openFrom(this, fields(), *m_ui);
}

void TForm1::CurveUncertainty1Click()
{
    CurveUncertaintyWindow::openFrom(this, fields(), *m_ui);
}

void TForm1::CharacteristicLimits1Click()
{
    CharacteristicLimitsWindow::openFrom(this, fields(), *m_ui);
}

void TForm1::Batch1Click()
{
    BatchWindow::openFrom(this, fields(), *m_ui);
}

void TForm1::Translocations1Click()
{
    TranslocationsWindow::openFrom(this, fields(), *m_ui);
}

void TForm1::Interlaboratory1Click()
{
    // Receives neither the fields nor m_ui, so this window is not given the main window's data.
    InterlaboratoryWindow::openFrom(this);
}

void TForm1::Micronuclei1Click()
{
    MicronucleiWindow::openFrom(this, fields(), *m_ui);
}

void TForm1::MixedField1Click()
{
    MixedFieldWindow::openFrom(this, fields(), *m_ui);
}

void TForm1::View1Click()
{
    MainFields main = fields();
    // The standard deviations first: a negative variance ends the command before anything
    // changes.
    const MainReport report(main);
    // The report is complete before openFrom runs, so a failure in its constructor opens no
    // window. captions() reads only label texts and titles, so it does not matter which of the two
    // arguments is evaluated first.
    report.write(captions(), *TForm2::openFrom(this));
}

void TForm1::A1Click()
{
    TForm4::openFrom(this);
}

void TForm1::AboutKLVR1Click()
{
    TAboutBox::openFrom(this);
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // ActivationChange is sent on losing activation as well as on gaining it; isActiveWindow()
    // lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (isEnabled())
            guarded(this, [this] { FormActivate(); });
        else
            passActivationOn(this);
    }
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events can come again, for instance when a minimised window is restored. The flag
    // limits the centring to the first one, so a window the user has moved stays where it was put.
    if (!m_placed) {
        m_placed = true;
        centreOnScreen(this);
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // While another window of the program holds it disabled, the main window stays.
    if (!isEnabled()) {
        // Ignoring the event is what keeps the window open; a QCloseEvent left accepted would let
        // it close.
        event->ignore();
        return;
    }
    event->accept();
    // The other windows go before quit() ends the event loop, while the fields they were given
    // still exist. main() then returns from exec(), and the destructor runs as mainWindow leaves
    // its scope.
    destroySecondaryWindows();
    QApplication::quit();
}

} // namespace orbela
