/*
 * Builds the help window and prints its third text. The constructor lays the window out by fixed
 * coordinates: a toolbar on top and, below it, a panel with a centred version line and three
 * headings, each followed by a read-only text from help_texts.h. The small helpers make the
 * headings and texts, and fullHeight measures the second text so that the third can take what is
 * left of the panel. The Close button closes the window, and the print button sends the third
 * text's document to the printer chosen in the dialog.
 */
#include "app/help_window.h"

#include "app/help_texts.h"
#include "common/version.h"
#include "widgets/dialog_services.h"
#include "widgets/form_printing.h"
#include "widgets/guarded.h"
#include "widgets/toolbar_icons.h"
#include "widgets/widget_builders.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <cmath>
#include <memory>

namespace orbela {

const QString TForm4::kPrintJobName = QStringLiteral("Working with TESSOL");

namespace {

constexpr QSize kClientSize(771, 545);
constexpr int kToolBarHeight = 29;
constexpr int kMargin = 8;
constexpr int kHeadingGap = 4; // between a heading and its text
constexpr int kTextIHeight = 62;
constexpr qreal kPrintMarginCm = 1.5;
const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);

// The size is in pixels, so the text keeps its place in the fixed layout whatever the screen's
// logical resolution. The style hint lets Qt choose another serif face where the named one is not
// installed.
QFont textFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(16);
    return font;
}

QFont headingFont()
{
    QFont font = textFont();
    font.setBold(true);
    return font;
}

// Sets the role for the active, inactive and disabled states alike, so a heading coloured here
// does not grey out when the window is disabled.
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QLabel *makeHeading(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(headingFont());
    setColour(label, QPalette::WindowText, kNavy);
    // A label placed without a layout keeps a default size until told otherwise. The constructor
    // centres and stacks the headings by their width and height, so the size has to be settled
    // here, after the font.
    label->adjustSize();
    return label;
}

QTextEdit *makeText(QWidget *parent, const char *name, const std::vector<HelpParagraph> &text,
                    bool scrolls)
{
    auto *edit = new QTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    // Has to follow setReadOnly, which resets these flags to selection by mouse alone. With the
    // keyboard flag the reader can also move through the text and select it without a mouse.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setFont(textFont());
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setLineWrapMode(QTextEdit::WidgetWidth);
    QPalette palette = edit->palette();
    // Base is the colour behind the text; the application's button colour replaces that of an
    // input field.
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    palette.setColor(QPalette::Text, kMaroon);
    edit->setPalette(palette);
    writeHelpText(*edit->document(), text, {textFont(), kMaroon});
    edit->moveCursor(QTextCursor::Start); // shown from its beginning
    return edit;
}

// The height at which `edit` shows all of its text at `width`.
int fullHeight(QTextEdit *edit, int width)
{
    // The edit is resized first because the viewport's width follows from it, and the lines have
    // to wrap at that width to give the true height. The height is rounded up, so 100.2 becomes
    // 101 and the last line is not cut. The constructor then has to use the same width in
    // setGeometry.
    edit->resize(width, edit->height());
    QTextDocument *document = edit->document();
    document->setTextWidth(edit->viewport()->width());
    return static_cast<int>(std::ceil(document->size().height())) + 2 * edit->frameWidth();
}

} // namespace

TForm4::TForm4()
    : SecondaryWindow(WindowKind::Help, WindowFrame::NoButtons, kClientSize,
                      QStringLiteral("ORBELA - Brevimark"))
{
    setObjectName(QStringLiteral("Form4"));
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, Qt::white);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setGeometry(0, 0, kClientSize.width(), kToolBarHeight);
    ToolBar1->setAutoFillBackground(true);
    ToolBar1->setPalette(QApplication::palette());

    BitBtn1 = new QPushButton(QStringLiteral("Close"), ToolBar1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(75, 23);
    ToolBar1->addWidget(BitBtn1);
    addToolBarGap(ToolBar1);
    BitBtn2 = new QPushButton(ToolBar1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(printIcon());
    BitBtn2->setFixedSize(27, 23);
    BitBtn2->setAccessibleName(QStringLiteral("Print"));
    ToolBar1->addWidget(BitBtn2);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Leaves 4 pixels at the left, right and bottom: the panel is 771 - 8 = 763 wide and 545 - 29
    // - 6 = 510 high, from y = 31 to 541.
    Panel1->setGeometry(4, kToolBarHeight + 2, kClientSize.width() - 8,
                        kClientSize.height() - kToolBarHeight - 6);
    const int width = Panel1->width() - 2 * kMargin;

    Label2 = makeHeading(Panel1, "Label2",
                         QStringLiteral("ORBELA version ") + QLatin1String(kShortVersion));
    Label1 = makeHeading(Panel1, "Label1", QStringLiteral("I.    Description of ORBELA"));
    RichEdit2 = makeText(Panel1, "RichEdit2", descriptionText(), true);
    Label3 = makeHeading(Panel1, "Label3", QStringLiteral("II.  Installation of ORBELA"));
    RichEdit3 = makeText(Panel1, "RichEdit3", installationText(), false);
    Label4 = makeHeading(Panel1, "Label4", QStringLiteral("III.  Working with ORBELA"));
    RichEdit1 = makeText(Panel1, "RichEdit1", workingText(), true);
    RichEdit1->setAccessibleName(QStringLiteral("Working with ORBELA"));

    // Top to bottom: text I in a fixed height, text II in the height that shows all of it (it
    // has no scroll bar), and text III in what is left.
    int y = 6;
    Label2->move((Panel1->width() - Label2->width()) / 2, y);
    y += Label2->height() + 6;
    Label1->move(kMargin, y);
    y += Label1->height() + kHeadingGap;
    RichEdit2->setGeometry(kMargin, y, width, kTextIHeight);
    y += kTextIHeight + 6;
    Label3->move(kMargin, y);
    y += Label3->height() + kHeadingGap;
    const int textIIHeight = fullHeight(RichEdit3, width);
    RichEdit3->setGeometry(kMargin, y, width, textIIHeight);
    y += textIIHeight + 6;
    Label4->move(kMargin, y);
    y += Label4->height() + kHeadingGap;
    // Takes the rest of the panel down to the margin: with y at 250 the height is 510 - 8 - 250 =
    // 252. A taller text II therefore shortens this one.
    RichEdit1->setGeometry(kMargin, y, width, Panel1->height() - kMargin - y);

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm4::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm4::BitBtn2Click);
}

void TForm4::BitBtn1Click()
{
    close();
}

void TForm4::BitBtn2Click()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kPrintJobName);
    if (!dialogs().print(this, printer))
        return;
    // Set once more after the dialog, so the job has this name whatever the dialog left in the
    // printer.
    printer.setDocName(kPrintJobName);
    // Text III alone, as it shows, at the size it has on the screen.
    printTextAtScreenSize(*RichEdit1->document(), printer, RichEdit1->logicalDpiX(),
                          kPrintMarginCm);
}

TForm4 *TForm4::openFrom(QWidget *opener)
{
    return openWindow<TForm4>(WindowKind::Help, opener, [] { return new TForm4; });
}

} // namespace orbela
