/*
 * Builds the odds-ratio window from code and ties its buttons to the calculations in
 * tools/odds_ratio.h. The constructor makes the widgets, places them, connects them and writes the
 * start texts; openFrom checks the main window, shows this one and copies the inputs across. No
 * arithmetic is done here: a slot that calculates, clears or reports calls fields(), which
 * presents the widgets as an OddsRatioFields, and passes that to a free function. The widgets'
 * texts are thus the state shared between Count, Clear and the report.
 */
#include "tools/odds_ratio_window.h"

#include "reports/report_window.h"
#include "widgets/chart_export.h"
#include "widgets/guarded.h"
#include "widgets/key_filter.h"
#include "widgets/widget_builders.h"
#include "widgets/zoom_chart_view.h"

#include <QChart>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QShowEvent>
#include <QValueAxis>

namespace orbela {

namespace {

// Fits the fixed geometry below: GroupBox1 ends at 8 + 744 = 752 across and 38 + 594 = 632 down,
// which leaves a margin of 8. A change here means moving the boxes too.
constexpr QSize kClientSize(760, 640);
// Wide enough for a count of 18 digits with its separators and decimals; a longer text (a number
// beyond that, in the general format) is drawn smaller rather than cut.
constexpr int kNumberWidth = 230;
constexpr int kChanceWidth = 80;
constexpr int kFieldHeight = 21;

// A label beside a field whose top is at y.
QLabel *fieldLabel(QWidget *parent, const char *name, const char *text, int x, int y)
{
    // The 3 pixels bring the label's text level with the text inside the taller field.
    return makeLabel(parent, name, QString::fromUtf8(text), QPoint(x, y + 3));
}

// Keeps the whole text of a read-only field in view: when it does not fit at the field's own
// font, the font shrinks until it does.
void keepTextWhole(QLineEdit *edit)
{
    // The font is taken once, at this call, and every later text starts from it. A font set on the
    // field afterwards would be lost at the next change of text, so call this only when the field
    // has its final font.
    const QFont base = edit->font();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, base](const QString &text) {
        QFont font = base;
        const int room = edit->contentsRect().width() - 8; // the frame's and the text's margins
        // Starting again from the base font lets a short text return to full size after a long
        // one. The steps are half a point and end at 4 points, so the loop ends even for a text
        // that never fits.
        while (font.pointSizeF() > 4 && QFontMetrics(font).horizontalAdvance(text) > room)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        edit->setFont(font);
        // Shows the beginning of the number, its leading digits, if it is still too wide at the
        // smallest font.
        edit->setCursorPosition(0);
    });
}

} // namespace

TForm8::TForm8(const QString &mainCaption)
    : SecondaryWindow(WindowKind::OddsRatio, WindowFrame::DialogNoButtons, kClientSize, mainCaption)
    , m_mainCaption(mainCaption.toStdString())
{
    setObjectName(QStringLiteral("Form8"));
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Close"), QRect(8, 6, 80, 25));
    BitBtn5 = makeButton(this, "BitBtn5", QStringLiteral("Minimized"), QRect(92, 6, 80, 25));
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Clear"), QRect(184, 6, 80, 25));
    BitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("View report"), QRect(268, 6, 90, 25));

    GroupBox1 = named(new QGroupBox(QString::fromUtf8(kOrGroupCaption), this), "GroupBox1");
    GroupBox1->setGeometry(8, 38, 744, 594);
    auto *panel = named(new QFrame(GroupBox1), "Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(10, 22, 724, 214);

    // Only the suspected dose is typed; the others show results or keep the copies.
    auto result = [panel](const char *name) {
        auto *edit = named(new QLineEdit(panel), name);
        edit->setReadOnly(true);
        return edit;
    };
    Edit1 = result("Edit1");
    Edit2 = result("Edit2");
    Edit3 = result("Edit3");
    Edit4 = result("Edit4");
    Edit5 = result("Edit5");
    Edit6 = result("Edit6");
    Edit7 = result("Edit7");
    Edit8 = result("Edit8");
    Edit11 = result("Edit11");
    Edit12 = result("Edit12");
    Edit13 = named(new FilteredLineEdit(CharacterFilter::Real, panel), "Edit13");
    Edit14 = result("Edit14");
    Edit15 = result("Edit15");

    // The inputs copied from the main window are kept, not shown.
    GroupBox2
        = named(new QGroupBox(QStringLiteral("Data on observed aberrations"), panel), "GroupBox2");
    fieldLabel(GroupBox2, "Label16", "Aberrations observed:", 8, 20);
    fieldLabel(GroupBox2, "Label17", "Cells scored:", 8, 46);
    // Both move into the group so that hiding it hides them as well; Edit1 to Edit3 stay on the
    // panel and are hidden one by one. Hidden fields still hold their texts and are still handed
    // out by fields().
    Edit11->setParent(GroupBox2);
    Edit12->setParent(GroupBox2);
    GroupBox2->hide();
    for (QLineEdit *copy : {Edit1, Edit2, Edit3})
        copy->hide();

    constexpr int kColumn = 370;
    Label8 = fieldLabel(panel, "Label8", kOrObservedLabel, 12, 12);
    Edit7->setGeometry(kColumn, 12, kNumberWidth, kFieldHeight);
    Label23 = fieldLabel(panel, "Label23", kOrDoseLabel, 12, 42);
    Edit13->setGeometry(kColumn, 42, 100, kFieldHeight);
    // Centred on the dose field: 39 + 27 / 2 and 42 + 21 / 2 both give 52.5.
    BitBtn1 = makeButton(panel, "BitBtn1", QStringLiteral("Count"), QRect(484, 39, 100, 27));
    Label25 = fieldLabel(panel, "Label25", kOrExpectedLabel, 12, 72);
    Edit15->setGeometry(kColumn, 72, kNumberWidth, kFieldHeight);

    // The chances read as sentences: "Chance of observing" n "dicentric(s) per 1000 cells: " P ".".
    QFont bold = font();
    bold.setBold(true);
    QPalette buttonFace = palette();
    // A field without a frame, on the button colour, reads as part of the sentence rather than as
    // a box to type in.
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    auto sentence
        = [&](QLabel *&first, const char *firstName, const char *firstText, QLineEdit *number,
              QLabel *&second, const char *secondName, QLineEdit *chance, int y) {
              first = fieldLabel(panel, firstName, firstText, 12, y);
              // Each piece is placed from the real width of the label before it, so the sentence
              // closes up whatever the font. With a first label covering 12 to 131, the number
              // starts at 137 and the second label at 137 + 230 + 6 = 373.
              int x = first->geometry().right() + 6;
              number->setGeometry(x, y, kNumberWidth, kFieldHeight);
              x += kNumberWidth + 6;
              second = fieldLabel(panel, secondName, kOrPerCellsLabel, x, y);
              x = second->geometry().right() + 6;
              chance->setGeometry(x, y, kChanceWidth, kFieldHeight);
              fieldLabel(panel, "", ".", x + kChanceWidth + 4, y);
              for (QLineEdit *edit : {number, chance}) {
                  edit->setFont(bold);
                  edit->setPalette(buttonFace);
                  edit->setFrame(false);
                  edit->setAlignment(Qt::AlignCenter);
              }
          };
    sentence(Label7, "Label7", kOrChanceLabel, Edit4, Label5, "Label5", Edit5, 114);
    sentence(Label24, "Label24", kOrChanceSuspectedLabel, Edit8, Label6, "Label6", Edit14, 144);
    Label1 = fieldLabel(panel, "Label1", kOrRatioLabel, 12, 180);
    Edit6->setGeometry(kColumn, 180, kNumberWidth, kFieldHeight);

    // Drawn at the end of every Count; it has no button of its own on the window.
    Button1 = makeButton(panel, "Button1", QStringLiteral("Plot"), QRect(610, 178, 100, 25));
    Button1->hide();

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Probability distribution"));
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    useFieldNumbers(chart);
    // The axes show only part of the computed curve, which runs from D = -5 to 5.999. The same
    // four limits are given to setFullView below and have to change together with these.
    chart->addAxis(makeFixedAxis(QStringLiteral("dose  D"), -0.03, 2.5), Qt::AlignBottom);
    chart->addAxis(makeFixedAxis(QStringLiteral("probability "), -0.03, 0.35), Qt::AlignLeft);
    Series2 = addLineSeries(chart, "Series2", QColor(128, 0, 0), 3, Qt::SolidLine);
    Chart2 = named(new ZoomChartView(chart, GroupBox1), "Chart2");
    Chart2->setFullView(-0.03, 2.5, -0.03, 0.35);
    Chart2->setGeometry(10, 244, 724, 340);
    Chart2->setAccessibleName(QStringLiteral("Chart of the probability distribution of the dose"));
    offerChartSaving(Chart2);

    // Made before the connections, because the Count and Plot slots dereference it.
    m_ui = std::make_unique<WindowCommandUi>(this, BitBtn1);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm8::BitBtn1Click);
    connectGuarded(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm8::BitBtn2Click);
    connectGuarded(BitBtn5, &QPushButton::clicked, this, &TForm8::BitBtn5Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TForm8::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TForm8::BitBtn4Click);

    // Comes after the sentences have set their bold font, which keepTextWhole takes as its base,
    // and before the start texts are written. Edit13 is left out because the user types in it.
    for (QLineEdit *edit : {Edit4, Edit5, Edit6, Edit7, Edit8, Edit14, Edit15})
        keepTextWhole(edit);
    // Named by the labels the user reads beside them; the two chance sentences tell which line.
    const std::pair<QLineEdit *, const char *> accessibleNames[] = {
        {Edit7, kOrObservedLabel},
        {Edit13, kOrDoseLabel},
        {Edit15, kOrExpectedLabel},
        {Edit4, "Chance of observing: observed dicentric(s) per 1000 cells"},
        {Edit5, "dicentric(s) per 1000 cells: chance at the observed frequency"},
        {Edit8, "Chance of observing: expected dicentric(s) per 1000 cells"},
        {Edit14, "dicentric(s) per 1000 cells: chance at the suspected dose"},
        {Edit6, kOrRatioLabel},
    };
    // Trimming drops the blank that ends some captions: "Odds ratio: " becomes "Odds ratio:".
    for (const auto &[edit, name] : accessibleNames)
        edit->setAccessibleName(QString::fromUtf8(name).trimmed());

    // Last, since fields() needs every widget and the series to exist.
    OddsRatioFields odds = fields();
    setUpOddsRatioFields(odds);
}

TForm8::~TForm8() = default;

// The checks come before anything is created, so a refusal leaves no new window behind. The copies
// are made once the window is open; an aberrations text that does not read therefore raises its
// conversion error from oddsRatioOpen with the window already there.
TForm8 *TForm8::openFrom(QWidget *opener, MainFields main, CommandUi &mainUi)
{
    if (!oddsRatioMayOpen(main, mainUi))
        return nullptr;
    const QString caption = opener->window()->windowTitle();
    auto *window
        = openWindow<TForm8>(WindowKind::OddsRatio, opener, [&] { return new TForm8(caption); });
    OddsRatioFields odds = window->fields();
    oddsRatioOpen(odds, main);
    return window;
}

// Gathers the widgets anew at each call. The result holds references, not texts: it reads and
// writes the live window and must not be kept beyond it. The designated initialisers have to
// follow the order of the members in OddsRatioFields.
OddsRatioFields TForm8::fields()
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
            .Edit11 = f.of(Edit11),
            .Edit12 = f.of(Edit12),
            .Edit13 = f.of(Edit13),
            .Edit14 = f.of(Edit14),
            .Edit15 = f.of(Edit15),
            .Series2 = f.of(Series2)};
}

void TForm8::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    Edit13->setFocus(); // the suspected dose first
}

void TForm8::BitBtn1Click()
{
    OddsRatioFields odds = fields();
    oddsRatioCountCommand(odds, *m_ui);
}

// Draws the curve alone, from the observed count now in the fields, and leaves the chances and the
// ratio as they are.
void TForm8::Button1Click()
{
    OddsRatioFields odds = fields();
    oddsRatioPlot(odds, *m_ui);
}

void TForm8::BitBtn2Click()
{
    closeAndRestoreMain();
}

void TForm8::BitBtn5Click()
{
    minimizeWithMain();
}

// The observed count and the copied inputs survive, so another dose can be counted without opening
// the window again.
void TForm8::BitBtn3Click()
{
    OddsRatioFields odds = fields();
    oddsRatioClearCommand(odds);
}

// Reports the texts as they stand, without counting first: before a Count these are the start
// texts and the copies. The caption is the main window's title as it was when this window was
// built.
void TForm8::BitBtn4Click()
{
    OddsRatioFields odds = fields();
    TForm2 *report = TForm2::openFrom(this);
    writeOddsRatioReport(odds, m_mainCaption, *report);
}

} // namespace orbela
