/*
 * Builds the window that takes t and t0 and shows x, G(x), the scaled coefficients and the dose
 * with and without the factor. The widgets hold the inputs and results: each command binds them
 * into a GFunctionFields and passes it to the functions of g_function.cpp, which check, calculate
 * and write the texts back. openFrom is the way in: it checks the main window's coefficients,
 * constructs the window, then copies the main texts into it. Count also writes to the main
 * window's fields through m_main, so those fields must outlive this window.
 */
#include "tools/g_function_window.h"

#include "reports/report_window.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace orbela {

namespace {

// GroupBox1 leaves an 8-pixel margin inside this size: 8 + 704 + 8 = 720 across, and 38 + 424 + 8
// = 470 down. Change the two together.
constexpr QSize kClientSize(720, 470);

// `at` is in the parent's coordinates, so the inner groups are placed relative to GroupBox1, not
// to the window.
QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &title, const QRect &at)
{
    auto *group = named(new QGroupBox(title, parent), name);
    group->setGeometry(at);
    return group;
}

// The captions hold a subscript (t0).
QLabel *richLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    QLabel *label = makeLabel(parent, name, text, QPoint(x, y));
    // The format is set before the resize, because the size hint depends on how the text is
    // rendered.
    label->setTextFormat(Qt::RichText);
    label->adjustSize();
    return label;
}

} // namespace

TForm7::TForm7(MainFields main, CommandUi &mainUi, const QString &mainCaption)
    : SecondaryWindow(WindowKind::GFunction, WindowFrame::DialogNoButtons, kClientSize, mainCaption)
    , m_main(main)
    , m_mainUi(mainUi)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("Form7"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Close"), QRect(8, 6, 80, 25));
    BitBtn5 = makeButton(this, "BitBtn5", QStringLiteral("Minimized"), QRect(92, 6, 80, 25));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Clear"), QRect(184, 6, 80, 25));
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("View report"), QRect(268, 6, 90, 25));

    GroupBox1 = makeGroup(this, "GroupBox1", QStringLiteral("G-function"), QRect(8, 38, 704, 424));
    GroupBox3 = makeGroup(GroupBox1, "GroupBox3", QStringLiteral("Input"), QRect(10, 22, 220, 90));
    GroupBox4 = makeGroup(GroupBox1, "GroupBox4", QStringLiteral("Data on observed aberrations"),
                          QRect(240, 22, 220, 90));
    GroupBox6 = makeGroup(GroupBox1, "GroupBox6", QStringLiteral("Values of G-function"),
                          QRect(470, 22, 224, 120));
    GroupBox5 = makeGroup(GroupBox1, "GroupBox5",
                          QStringLiteral("Fit coefficients calculated with G-function"),
                          QRect(10, 150, 330, 140));
    GroupBox7
        = makeGroup(GroupBox1, "GroupBox7", QStringLiteral("Dose estimated without G-funtion"),
                    QRect(10, 300, 330, 112));
    GroupBox2 = makeGroup(GroupBox1, "GroupBox2", QStringLiteral("Dose estimated with G-function"),
                          QRect(364, 300, 330, 112));
    BitBtn1 = makeButton(GroupBox1, "BitBtn1", QStringLiteral("Count"), QRect(470, 160, 120, 27));

    // t and t0 are typed; the others show results. The saved coefficients stay out of sight.
    auto result = [this](const char *name) {
        auto *edit = named(new QLineEdit(this), name);
        // Read-only stops typing, not setText, so the commands can still write results here.
        edit->setReadOnly(true);
        return edit;
    };
    Edit1 = result("Edit1");
    Edit2 = result("Edit2");
    Edit3 = result("Edit3");
    Edit4 = named(new FilteredLineEdit(CharacterFilter::Real, this), "Edit4");
    Edit5 = named(new FilteredLineEdit(CharacterFilter::Real, this), "Edit5");
    Edit6 = result("Edit6");
    Edit7 = result("Edit7");
    Edit8 = result("Edit8");
    Edit9 = result("Edit9");
    Edit10 = result("Edit10");
    Edit11 = result("Edit11");
    Edit12 = result("Edit12");
    Edit13 = result("Edit13");
    Edit14 = result("Edit14");
    Edit15 = result("Edit15");
    Edit16 = result("Edit16");
    Edit17 = result("Edit17");
    Edit18 = result("Edit18");
    // These three are left out of the table below, whose loop would show them again. Count reads
    // them to put the main window's coefficients back.
    for (QLineEdit *saved : {Edit1, Edit2, Edit3})
        saved->hide();

    struct Place
    {
        QLineEdit *edit;
        QGroupBox *group;
        // The label's object name; its caption is `text`.
        const char *label;
        const char *text;
        // Top of the row inside its group.
        int y;
        // Null where no unit follows the field.
        const char *unit;
    };
    const Place places[] = {
        {Edit4, GroupBox3, "Label1", "t  = ", 26, "h"},
        {Edit5, GroupBox3, "Label2", "t<sub>0</sub>  = ", 56, "h"},
        {Edit11, GroupBox4, "Label16", "Aberrations observed:", 26, nullptr},
        {Edit12, GroupBox4, "Label17", "Cells scored:", 56, nullptr},
        {Edit6, GroupBox6, "Label9", "x =", 50, nullptr},
        {Edit7, GroupBox6, "Label10", "G(x) =", 80, nullptr},
        {Edit8, GroupBox5, "Label13", "c = ", 50, nullptr},
        {Edit9, GroupBox5, "Label14", "b = ", 80, nullptr},
        {Edit10, GroupBox5, "Label15", "a = ", 110, nullptr},
        {Edit16, GroupBox7, "Label6", "Estimated dose [Gy]: ", 24, nullptr},
        {Edit17, GroupBox7, "Label11", "95% LCL (Gy):", 52, nullptr},
        {Edit18, GroupBox7, "Label12", "95% UCL (Gy):", 80, nullptr},
        {Edit13, GroupBox2, "Label23", "Estimated dose [Gy]: ", 24, nullptr},
        {Edit14, GroupBox2, "Label24", "95% LCL (Gy):", 52, nullptr},
        {Edit15, GroupBox2, "Label25", "95% UCL (Gy):", 80, nullptr},
    };
    for (const auto &p : places) {
        QLineEdit *edit = p.edit;
        // setParent hides the widget and moves it to the new parent's origin, so the geometry is
        // set after it and show() is called last.
        edit->setParent(p.group);
        QLabel *label = richLabel(p.group, p.label, QString::fromUtf8(p.text), 10, p.y + 3);
        label->setBuddy(edit);
        // The default fits the 330-pixel groups: 150 + 160 = 310. The narrower groups get their
        // own rectangles below.
        QRect at(150, p.y, 160, 21); // the coefficients and the doses
        if (p.group == GroupBox3)
            at = QRect(60, p.y, 100, 21);
        else if (p.group == GroupBox4)
            at = QRect(150, p.y, 60, 21);
        else if (p.group == GroupBox6)
            at = QRect(60, p.y, 154, 21);
        edit->setGeometry(at);
        // QRect::right() is left + width - 1, so for t the unit starts at 60 + 100 - 1 + 6 = 165.
        if (p.unit)
            richLabel(p.group, "", QString::fromUtf8(p.unit), at.right() + 6, p.y + 3);
        edit->show();
    }
    Edit4->setAccessibleName(QStringLiteral("t"));
    Edit5->setAccessibleName(QStringLiteral("t0"));
    richLabel(GroupBox5, "Label20", QStringLiteral("Y = aD^2+bD+c"), 10, 24);
    richLabel(GroupBox6, "Label21", QStringLiteral("Y = aG(x)D^2 + bD + c"), 10, 24);

    // Created before the buttons are connected, since the Count handler dereferences it.
    m_ui = std::make_unique<WindowCommandUi>(this, BitBtn1);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm7::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm7::BitBtn2Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &TForm7::BitBtn5Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TForm7::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TForm7::BitBtn4Click);

    // Needs all the line edits to exist. It puts "2" in t0 and "0" in the rest.
    GFunctionFields gf = fields();
    setUpGFunctionFields(gf);
}

TForm7::~TForm7() = default;

// Returns null, with no window made, when the coefficients are refused, so callers must check the
// result.
TForm7 *TForm7::openFrom(QWidget *opener, MainFields main, CommandUi &mainUi)
{
    if (!gFunctionMayOpen(main, mainUi))
        return nullptr;
    const QString caption = opener->window()->windowTitle();
    auto *window = openWindow<TForm7>(WindowKind::GFunction, opener,
                                      [&] { return new TForm7(main, mainUi, caption); });
    GFunctionFields gf = window->fields();
    // Copied after construction, because the constructor's start texts would otherwise overwrite
    // the values with "0".
    gFunctionOpen(gf, main);
    return window;
}

// The members are references, so every one must be bound here, and designated initializers must
// keep the order of declaration in GFunctionFields.
GFunctionFields TForm7::fields()
{
    WidgetFields &f = m_fields;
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
            .Edit13 = f.of(Edit13),
            .Edit14 = f.of(Edit14),
            .Edit15 = f.of(Edit15),
            .Edit16 = f.of(Edit16),
            .Edit17 = f.of(Edit17),
            .Edit18 = f.of(Edit18)};
}

void TForm7::showEvent(QShowEvent *event)
{
    // The base class handles the event first, so the focus set here comes last.
    SecondaryWindow::showEvent(event);
    Edit4->setFocus(); // the exposure time first
}

void TForm7::BitBtn1Click()
{
    // Messages about t, t0 and the observation go to this window's m_ui, while the two dose runs
    // report through m_mainUi. For t = 4 and t0 = 2, x is 2 and G is (e^-2 + 1) * 2 / 4, about
    // 0.568, which multiplies the saved a.
    GFunctionFields gf = fields();
    gFunctionCountCommand(gf, m_main, *m_ui, &m_mainUi);
}

void TForm7::BitBtn2Click()
{
    closeAndRestoreMain();
}

void TForm7::BitBtn5Click()
{
    minimizeWithMain();
}

void TForm7::BitBtn3Click()
{
    // Puts t0 back to "2" and the other input and results to "0"; the observation, the saved
    // coefficients and the dose without the factor stay, as they were copied at opening.
    GFunctionFields gf = fields();
    gFunctionClearCommand(gf);
}

void TForm7::BitBtn4Click()
{
    GFunctionFields gf = fields();
    TForm2 *report = TForm2::openFrom(this);
    // The report is headed by the caption taken at opening, and its values are the fields' texts
    // as they stand; nothing is recalculated.
    writeGFunctionReport(gf, m_mainCaption, *report);
}

} // namespace orbela
