#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;

namespace orbela {

// The small pieces every window builds itself from. Each widget gets its name as its objectName,
// so tests and the accessibility tree find it by the name the program's documents give it.

template<typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A push button at a fixed place.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, const QRect &at);

// A label of plain text at a place, as wide as its text.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QPoint &at);

// A field of a number: after every write of the program it shows the text from its first
// character (what the user types keeps its cursor); with `fifteenDigits` it is at least wide
// enough for a number of 15 significant digits with its sign and exponent; its tooltip says what
// it holds and, when it holds a text, the whole text.
void setUpNumberField(QLineEdit *field, const QString &what, bool fifteenDigits = true);

// The least width of a field that shows a number of 15 significant digits whole, in its font.
int numberFieldWidth(const QWidget *field);

// A toolbar's picture button: its hint is its tooltip and its accessible name.
QToolButton *addToolBarButton(QToolBar *bar, const char *name, const QString &hint);

// The narrow gap between groups of toolbar buttons.
void addToolBarGap(QToolBar *bar);

} // namespace orbela
