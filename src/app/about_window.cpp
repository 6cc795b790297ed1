/*
 * Builds a fixed-size About window whose child widgets are placed by pixel coordinates, without a
 * layout. The constructor creates a raised panel on a white ground and puts the picture, the
 * lettering, a dividing line and the button inside it, so their coordinates count from the panel's
 * corner. The button's click and the Enter keys both end in OKButtonClick, which closes the
 * window. openFrom hands creation and opening to the shared window code.
 */
#include "app/about_window.h"

#include "common/version.h"
#include "widgets/guarded.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace orbela {

namespace {

constexpr QSize kClientSize(478, 264);
const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);

// Sized in pixels, not points, so the lettering keeps its proportion to the fixed boxes whatever
// the screen's resolution. The serif hint guides the substitute when the named family is not
// installed.
QFont timesFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The About box's own lettering: a fixed box, a Times font and a colour.
QLabel *letteredLabel(QWidget *parent, const char *name, const QString &text, const QRect &at,
                      const QFont &font, const QColor &colour)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(at);
    label->setFont(font);
    // A copy of the label's palette is changed and set back, so only the text colour differs and
    // the other roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

TAboutBox::TAboutBox()
    : SecondaryWindow(WindowKind::About, WindowFrame::CloseOnly, kClientSize,
                      QStringLiteral("About ORBELA"))
{
    setObjectName(QStringLiteral("AboutBox"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    // Leaves a margin of 8 pixels on each side: 478 x 264 gives a panel of 462 x 248. The widths
    // below are taken from the panel, so this must come before them.
    Panel1->setGeometry(8, 8, kClientSize.width() - 16, kClientSize.height() - 16);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 193, 177);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/orbela/about.jpg")));
    ProgramIcon->setScaledContents(true); // stretched to the frame
    ProgramIcon->setAccessibleName(QStringLiteral("ORBELA"));

    // The product's name across the lower part of the picture.
    ProductName = letteredLabel(Panel1, "ProductName", QStringLiteral("Brevi\nmark"),
                                QRect(8, 8 + 177 - 52, 193, 52), timesFont(21, true), Qt::white);
    ProductName->setAlignment(Qt::AlignCenter);
    ProductName->setAutoFillBackground(true);
    // Taken from the label after letteredLabel has coloured it, so the white text survives when
    // the background turns black.
    QPalette black = ProductName->palette();
    black.setColor(QPalette::Window, Qt::black);
    ProductName->setPalette(black);
    // The shown text is broken over two lines; assistive tools get the name as one word.
    ProductName->setAccessibleName(QStringLiteral("Brevimark"));

    // The text column starts 12 pixels right of the picture, at 213, and is 462 - 213 - 10 = 239
    // wide.
    const int right = 8 + 193 + 12;
    const int rightWidth = Panel1->width() - right - 10;
    Version = letteredLabel(Panel1, "Version",
                            QStringLiteral("ORBELA  Version ") + QLatin1String(kShortVersion),
                            QRect(right, 8, rightWidth, 30), timesFont(17, true), kMaroon);
    Version->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Version->setAlignment(Qt::AlignCenter);

    Copyright = letteredLabel(Panel1, "Copyright",
                              QStringLiteral("Written by the ORBELA developers for cytogenetics "
                                             "laboratories doing biological dosimetry."),
                              QRect(right, 52, rightWidth, 72), timesFont(15, false), kNavy);
    Copyright->setWordWrap(true);
    Copyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments = letteredLabel(Panel1, "Comments",
                             QStringLiteral("Contact: your laboratory's ORBELA administrator."),
                             QRect(right, 130, rightWidth, 52), timesFont(15, false), kNavy);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(8, 193, Panel1->width() - 16, 2);

    OKButton = new QPushButton(QStringLiteral("OK"), Panel1);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // Centred in the panel: (462 - 75) / 2 = 193 in whole pixels. Its lower edge at 230 stays
    // inside the panel's height of 248.
    OKButton->setGeometry((Panel1->width() - 75) / 2, 205, 75, 25);

    connectGuarded(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick()
{
    close();
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main Enter key and the keypad's as different keys, so both are tested. The
    // event ends here for them; other keys go on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        guarded(this, [this] { OKButtonClick(); });
        return;
    }
    SecondaryWindow::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    SecondaryWindow::showEvent(event);
    // Focus is given on every showing, after the base class has handled the event, so the space
    // bar also presses the button.
    OKButton->setFocus();
}

TAboutBox *TAboutBox::openFrom(QWidget *opener)
{
    // Passes a function that makes the window, not a finished one, so nothing is built before
    // openWindow asks for it.
    return openWindow<TAboutBox>(WindowKind::About, opener, [] { return new TAboutBox; });
}

} // namespace orbela
